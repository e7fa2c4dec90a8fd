/*
 * Checks the read-ahead cache, which reads named files of a folder before a comparison asks for
 * them and hands a text over only while the file is still as it was read. Each test opens the
 * folder by descriptor, starts a ReadAhead on it and queues names with add. It waits with QTRY
 * until the reads are ready, then takes a text by name with the stamp of the file as it stands
 * now. The tests also cover the names it refuses to read, its bounds on queued files and held
 * bytes, and how beginRound drops what is left.
 */
#include "scan/ComparisonStream.h"
#include "scan/ReadAhead.h"
#include "scan/TextCodec.h"
#include "scan/TextComparer.h"
#include "support/TempFolder.h"

#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The texts read ahead stand for the files only while the files are as they were read; the rows
// change them between the reading ahead and the comparison that uses it.

namespace {

// Owns one read-only descriptor and closes it once, since copying is deleted. A failed open leaves
// m_fd negative: the destructor then skips close, and stamp's fstat fails and yields a default
// FileStamp.
class Descriptor {
public:
    explicit Descriptor(const QString& path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return m_fd; }
    FileStamp stamp() const
    {
        struct stat info;
        // The stamp comes from the open descriptor, so it describes the file opened, even if
        // another file has since taken its name.
        return ::fstat(m_fd, &info) == 0 ? FileStamp::of(info) : FileStamp();
    }

private:
    int m_fd;
};

// Truncates and writes in place, so the file keeps its identity and only its content and stamp
// change, unlike the rename in the "replace" row.
void rewrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestReadAhead : public QObject {
    Q_OBJECT

private slots:
    void comparesWhatTheFileHoldsNow_data();
    void comparesWhatTheFileHoldsNow();
    void skipsWhatItCannotHold();
    void holdsNoMoreThanItsBound();
};

void TestReadAhead::comparesWhatTheFileHoldsNow_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("equal");
    QTest::addColumn<bool>("given");

    // "given" says whether take hands back the text read ahead, and "equal" is the comparer's
    // verdict. In the "same" row the stamp no longer matches, so nothing is given, yet a fresh
    // read still finds the texts equal.
    QTest::newRow("an untouched copy is compared from what was read ahead")
        << QString() << true << true;
    QTest::newRow("a copy rewritten with another text of the same size is read again")
        << "rewrite" << false << false;
    QTest::newRow("a copy replaced by another file under its name is read again")
        << "replace" << false << false;
    QTest::newRow("a copy rewritten with the same text still counts as one")
        << "same" << true << false;
}

void TestReadAhead::comparesWhatTheFileHoldsNow()
{
    QFETCH(QString, change);
    QFETCH(bool, equal);
    QFETCH(bool, given);

    const TempFolder folder;
    const QByteArray text("Objet : Réunion\nà dix heures\n");
    const QByteArray other("Objet : Réunion\nà onze heure\n");
    // Only "dix heures" and "onze heure" differ, in the same number of bytes, so the file's size
    // alone cannot show the rewrite.
    QCOMPARE(other.size(), text.size());
    const QString referencePath = folder.write("reference.eml", text);
    const QString candidatePath = folder.write("copie.eml", text);
    // A name the scan passes over without asking for it.
    folder.write("autre.eml", other);

    const Descriptor dir(folder.path());
    ReadAhead ahead;
    ahead.start(dir.fd(), folder.path());
    // Queued ahead of copie.eml, so taking copie.eml passes over it; the checks at the end expect
    // it dropped then.
    QVERIFY(ahead.add("autre.eml"));
    QVERIFY(ahead.add("copie.eml"));
    // Both reads must finish before the file changes, or the change would be read ahead too.
    QTRY_COMPARE(ahead.readyCount(), 2);

    if (change == "rewrite" || change == "same") {
        rewrite(candidatePath, change == "same" ? text : other);
    } else if (change == "replace") {
        const QString fresh = folder.write("nouveau.eml", other);
        QCOMPARE(::rename(QFile::encodeName(fresh).constData(),
                          QFile::encodeName(candidatePath).constData()),
                 0);
    }

    const Descriptor reference(referencePath);
    const Descriptor candidate(candidatePath);
    // Taken with the stamp of the candidate as it is now. A null result makes the comparer, given
    // nullptr, read the file itself.
    const std::shared_ptr<const ReadAhead::Text> read = ahead.take("copie.eml", candidate.stamp());
    QCOMPARE(bool(read), given);
    if (read)
        QCOMPARE(read->form, ComparisonForm(FileText(text)));
    TextComparer comparer;
    QCOMPARE(
        comparer.equal(reference.fd(), referencePath, candidate.fd(), candidatePath, read.get()),
        equal);
    // What the scan passed over went with it.
    QCOMPARE(ahead.readyCount(), 0);
    QCOMPARE(ahead.heldBytes(), 0);
}

void TestReadAhead::skipsWhatItCannotHold()
{
    const TempFolder folder;
    QVERIFY(::mkfifo(QFile::encodeName(folder.filePath("tube.eml")).constData(), 0600) == 0);
    // One byte past ComparisonStream::kChunk, which the test expects to be too large to hold.
    folder.write("gros.eml", QByteArray(ComparisonStream::kChunk + 1, 'a'));
    QVERIFY(QDir(folder.path()).mkdir("dossier.eml"));
    folder.write("mail.eml", "Bonjour\n");

    const Descriptor dir(folder.path());
    ReadAhead ahead;
    ahead.start(dir.fd(), folder.path());
    // A FIFO would block a reader that opened it; a name with "/" would reach outside the folder.
    for (const char* name :
         {"tube.eml", "gros.eml", "dossier.eml", "absent.eml", "../mail.eml", "mail.eml"})
        QVERIFY(ahead.add(QString::fromUtf8(name)));
    // add accepts every name, but only mail.eml is ever read; a count above one would show a
    // skipped name was held.
    QTRY_COMPARE(ahead.readyCount(), 1);
    const Descriptor mail(folder.filePath("mail.eml"));
    const auto read = ahead.take("mail.eml", mail.stamp());
    QVERIFY(read);
    QCOMPARE(read->bytes, QByteArray("Bonjour\n"));
}

void TestReadAhead::holdsNoMoreThanItsBound()
{
    const TempFolder folder;
    // Just under a chunk each, with its text and its folded form: about 5 MB held per file.
    const QByteArray content(1000 * 1000, 'a');
    const qint64 perFile = content.size() * 5;
    // Four more than the queue can take, so the loop below must stop at the first refusal.
    const int files = ReadAhead::kMaxFiles + 4;
    for (int i = 0; i < files; ++i)
        folder.write(QStringLiteral("m%1.eml").arg(i), content);

    const Descriptor dir(folder.path());
    ReadAhead ahead;
    ahead.start(dir.fd(), folder.path());
    int queued = 0;
    while (queued < files && ahead.add(QStringLiteral("m%1.eml").arg(queued)))
        ++queued;
    QCOMPARE(queued, ReadAhead::kMaxFiles);
    QCOMPARE(ahead.room(), 0);

    // Reading pauses once the texts held weigh the bound, and goes on as they are taken.
    const int fit = int((ReadAhead::kMaxBytes + perFile - 1) / perFile);
    for (int i = 0; i < 3; ++i) {
        QTRY_VERIFY(ahead.isIdle() && ahead.readyCount() > 0);
        QCOMPARE(ahead.readyCount(), fit);
        // The last file read may push the total over the bound, by less than one file.
        QVERIFY(ahead.heldBytes() < ReadAhead::kMaxBytes + perFile);
        const QString name = QStringLiteral("m%1.eml").arg(i);
        const Descriptor file(folder.filePath(name));
        QVERIFY(ahead.take(name, file.stamp()));
        // Nothing new is queued, so each take frees one slot; the reader then reads one more file,
        // which brings readyCount back to fit.
        QCOMPARE(ahead.room(), i + 1);
    }
    // What the caller has left behind is dropped, and makes room.
    ahead.beginRound(1);
    QCOMPARE(ahead.room(), ReadAhead::kMaxFiles);
    QCOMPARE(ahead.readyCount(), 0);
    QCOMPARE(ahead.heldBytes(), 0);
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
