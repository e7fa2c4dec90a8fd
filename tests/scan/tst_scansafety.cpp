#include "OwnTrash.h"
#include "ScanRecorder.h"
#include "ScanTexts.h"

#include "scan/ScanEngine.h"
#include "shell/RecycleBin.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"
#include "support/WaitingWriter.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QtTest>
#include <QUrl>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// What a scan may send to the trash when names are links, second names or paths through a bind
// mount, when files or the folder change at the very moment of the move, and when the trash
// refuses every file: the engine alone, with a recorder where the window would be.
class TestScanSafety : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void sameFileIsNoCopy_data();
    void sameFileIsNoCopy();
    void linkNeverStandsForTheLastCopy_data();
    void linkNeverStandsForTheLastCopy();
    void referenceBecomesLinkToCandidateWhileAsked();
    void changeAtTheMomentOfTheMove_data();
    void changeAtTheMomentOfTheMove();
    void folderSwappedAtTheMomentOfTheMove();
    void unwritableTrash_data();
    void unwritableTrash();
};

namespace {

const QByteArray kMail = "From: a@example.org\r\nSubject: Réunion\r\n\r\nÀ demain.\r\n";

bool isLink(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

quint64 inodeOf(const QString& path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : 0;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

bool rewrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

bool symlinkTo(const QString& target, const QString& link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

// Every entry of a folder as it is, links and trash records included.
QStringList entriesOf(const QString& folder)
{
    QStringList names;
    if (DIR* dir = opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << QFile::decodeName(name);
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

void TestScanSafety::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestScanSafety::cleanup()
{
    RecycleBinSeam::trashOpened = {};
}

void TestScanSafety::sameFileIsNoCopy_data()
{
    QTest::addColumn<QString>("second");
    QTest::newRow("a hard link") << "hard link";
    QTest::newRow("a link by name") << "link";
    QTest::newRow("a link by absolute path") << "absolute link";
    QTest::newRow("a link through a bind mount of the folder") << "bind mount";
}

void TestScanSafety::sameFileIsNoCopy()
{
    QFETCH(QString, second);
    OwnTrash trash;
    TempFolder mails;
    const QString a = mails.write("a.eml", kMail);
    const QString z = mails.filePath("z.eml");
    TempFolder scratchPlace;
    ScratchMount scratch(scratchPlace.path() + "/tmp", 64);
    if (second == "hard link") {
        QCOMPARE(::link(QFile::encodeName(a).constData(), QFile::encodeName(z).constData()), 0);
    } else if (second == "link") {
        QVERIFY(symlinkTo("a.eml", z));
    } else if (second == "absolute link") {
        QVERIFY(symlinkTo(a, z));
    } else {
        if (!scratch.isMounted())
            QSKIP(qPrintable("no bind mount here: " + scratch.error()));
        QVERIFY(QDir(mails.path()).mkdir("view"));
        QVERIFY(scratch.bind(mails.path(), mails.path() + "/view"));
        QVERIFY(symlinkTo("view/a.eml", z));
    }
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    const QStringList dialogs = recorder.run(engine, mails.path(), {"a.eml", "z.eml"});

    // Two names of one file: no copy, so nothing is found and nothing moves.
    QCOMPARE(dialogs.last(), ScanTexts::summary(2, 0));
    QCOMPARE(engine.duplicates(), 0);
    QCOMPARE(entriesOf(trash.files()), QStringList());
    QCOMPARE(contentOf(a), kMail);
}

void TestScanSafety::linkNeverStandsForTheLastCopy_data()
{
    QTest::addColumn<QString>("linkName");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<bool>("absolute");
    // The reference comes from the end of the list: the link is the first reference or the first
    // candidate.
    QTest::newRow("link named after the file") << "z.eml"
                                               << "a.eml" << false;
    QTest::newRow("link named before the file") << "a.eml"
                                                << "z.eml" << false;
    QTest::newRow("link by absolute path, named after") << "z.eml"
                                                        << "a.eml" << true;
}

void TestScanSafety::linkNeverStandsForTheLastCopy()
{
    QFETCH(QString, linkName);
    QFETCH(QString, fileName);
    QFETCH(bool, absolute);
    OwnTrash trash;
    TempFolder mails;
    TempFolder outside;
    const QString target = outside.write("o.eml", kMail.toUpper());
    const QString file = mails.write(fileName, kMail);
    QVERIFY(symlinkTo(absolute ? target : QDir(mails.path()).relativeFilePath(target),
                      mails.filePath(linkName)));
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    recorder.run(engine, mails.path(), {"a.eml", "z.eml"});

    QCOMPARE(engine.duplicates(), 1);
    QCOMPARE(entriesOf(mails.path()), QStringList{fileName});
    QVERIFY(!isLink(file));
    QCOMPARE(contentOf(file), kMail);
    QCOMPARE(entriesOf(trash.files()), QStringList{linkName});
    QVERIFY(isLink(trash.files() + "/" + linkName));
    QCOMPARE(contentOf(target), kMail.toUpper());
}

void TestScanSafety::referenceBecomesLinkToCandidateWhileAsked()
{
    OwnTrash trash;
    TempFolder mails;
    const QString x1 = mails.write("x1.txt", kMail);
    const QString x2 = mails.write("x2.txt", kMail);
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.automaticValue = false;
    recorder.answers = {ScanModel::Yes};
    // x2, the reference, becomes a link to x1, its candidate, while the question is open.
    bool asked = false;
    recorder.onAsk = [&] {
        if (std::exchange(asked, true))
            return;
        QVERIFY(QFile::remove(x2));
        QVERIFY(symlinkTo("x1.txt", x2));
    };
    const QStringList dialogs = recorder.run(engine, mails.path(), {"x1.txt", "x2.txt"});

    QVERIFY(asked);
    QVERIFY2(dialogs.size() >= 3 && dialogs[2].startsWith("<not moved> " + x1 + ": "),
             qPrintable(dialogs.join("\n")));
    QCOMPARE(entriesOf(trash.files()), QStringList());
    QCOMPARE(contentOf(x1), kMail);
    QVERIFY(engine.duplicates() >= 1);
}

void TestScanSafety::changeAtTheMomentOfTheMove_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("another program rewrites the candidate in place")
        << "rewritten" << QStringLiteral("Il est en cours d'écriture par un autre programme.");
    QTest::newRow("the candidate is replaced by another file")
        << "replaced" << QStringLiteral("remplacé");
    QTest::newRow("the reference becomes a link to the candidate")
        << "reference link" << QStringLiteral("Le fichier de référence");
    QTest::newRow("the reference is removed")
        << "reference removed" << QStringLiteral("Le fichier de référence");
}

void TestScanSafety::changeAtTheMomentOfTheMove()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    OwnTrash trash;
    TempFolder mails;
    const QString x1 = mails.write("x1.txt", kMail);
    const QString x2 = mails.write("x2.txt", kMail);
    // After the last comparison, once the trash is ready and just before the rename.
    bool fired = false;
    bool heldUp = false;
    std::unique_ptr<WaitingWriter> writer;
    RecycleBinSeam::trashOpened = [&](const QString&) {
        if (std::exchange(fired, true))
            return;
        if (fault == "rewritten") {
            // Another program's save: it waits until the scan lets go of the file.
            writer = std::make_unique<WaitingWriter>(x1, "Tout autre chose.\r\n");
            heldUp = writer->waitUntilHeldUp();
        } else if (fault == "replaced") {
            QVERIFY(QFile::remove(x1));
            QVERIFY(rewrite(x1, "Un autre message.\r\n"));
        } else if (fault == "reference link") {
            QVERIFY(QFile::remove(x2));
            QVERIFY(symlinkTo("x1.txt", x2));
        } else {
            QVERIFY(QFile::remove(x2));
        }
    };
    ScanRecorder recorder;
    // The writer's save lands before the scan goes on, as a quick program's would: the next
    // reference would otherwise race with it and meet a file still open for writing.
    recorder.onNotMoved = [&] {
        if (writer)
            writer->finish();
    };
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    const QStringList dialogs = recorder.run(engine, mails.path(), {"x1.txt", "x2.txt"});

    QVERIFY(fired);
    QVERIFY2(dialogs.size() >= 3 && dialogs[1].startsWith("<not moved> " + x1 + ": "),
             qPrintable(dialogs.join("\n")));
    QVERIFY2(dialogs[1].contains(reason), qPrintable(dialogs[1]));
    QCOMPARE(engine.notMoved(), 1);
    // Put back under its own name, with no record left behind.
    QCOMPARE(entriesOf(trash.files()), QStringList());
    QCOMPARE(entriesOf(trash.info()), QStringList());
    QVERIFY(QFile::exists(x1));
    if (fault == "rewritten") {
        QVERIFY(heldUp);
        QVERIFY(writer->finish());
        QCOMPARE(contentOf(x1), QByteArray("Tout autre chose.\r\n"));
    }
    if (fault == "replaced")
        QCOMPARE(contentOf(x1), QByteArray("Un autre message.\r\n"));
}

void TestScanSafety::folderSwappedAtTheMomentOfTheMove()
{
    OwnTrash trash;
    TempFolder place;
    TempFolder elsewhere;
    const QString folder = place.filePath("mails");
    QVERIFY(QDir().mkpath(folder));
    const QString x1 = folder + "/x1.txt";
    QVERIFY(rewrite(x1, kMail));
    QVERIFY(rewrite(folder + "/x2.txt", kMail));
    const QString theirs = elsewhere.write("x1.txt", kMail);
    const quint64 compared = inodeOf(x1);
    const QString moved = folder + ".moved";
    bool fired = false;
    // The folder's path now leads to another folder holding a file of the same name and text.
    RecycleBinSeam::trashOpened = [&](const QString&) {
        if (std::exchange(fired, true))
            return;
        QVERIFY(QDir().rename(folder, moved));
        QVERIFY(symlinkTo(elsewhere.path(), folder));
    };
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.run(engine, folder, {"x1.txt", "x2.txt"});

    QVERIFY(fired);
    // The other folder's file never moves; what went to the trash is the file compared.
    QCOMPARE(contentOf(theirs), kMail);
    QCOMPARE(entriesOf(elsewhere.path()), QStringList{"x1.txt"});
    QCOMPARE(entriesOf(trash.files()), QStringList{"x1.txt"});
    QCOMPARE(inodeOf(trash.files() + "/x1.txt"), compared);
    QCOMPARE(entriesOf(moved), QStringList{"x2.txt"});
    // The record sends it back where it really came from.
    const QByteArray record = contentOf(trash.info() + "/x1.txt.trashinfo");
    QVERIFY2(record.contains("Path=" + QUrl::toPercentEncoding(moved + "/x1.txt", "/")),
             record.constData());
    QCOMPARE(engine.duplicates(), 1);
}

void TestScanSafety::unwritableTrash_data()
{
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<int>("found");
    QTest::addColumn<int>("analysed");
    // Two pairs; each duplicate is found from both sides. No trash can be had for any of them:
    // that is told once, for the whole folder.
    QTest::newRow("going on after the refusal reaches the end") << true << 4 << 4;
    // y2's pass, the first, was through when its one duplicate was refused.
    QTest::newRow("ending at the refusal ends the scan") << false << 1 << 1;
}

void TestScanSafety::unwritableTrash()
{
    QFETCH(bool, goOn);
    QFETCH(int, found);
    QFETCH(int, analysed);
    OwnTrash trash;
    TempFolder mails;
    mails.write("x1.txt", kMail);
    mails.write("x2.txt", kMail);
    mails.write("y1.txt", "Autre chose.\r\n");
    mails.write("y2.txt", "Autre chose.\r\n");
    // A file where the trash should be: it can never be created.
    QVERIFY(rewrite(trash.dataHome() + "/Trash", "pas un dossier"));
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.goOnAfterNotMoved = goOn;
    const QStringList names{"x1.txt", "x2.txt", "y1.txt", "y2.txt"};
    const QStringList dialogs = recorder.run(engine, mails.path(), names);

    QCOMPARE(dialogs.size(), 3);
    QVERIFY2(dialogs[1].startsWith("<not moved> "), qPrintable(dialogs[1]));
    QCOMPARE(recorder.refusals, QList<TrashRefusal>{TrashRefusal::Folder});
    QCOMPARE(recorder.reasons, QStringList{"trash-refused-folder"});
    QCOMPARE(dialogs.last(), (ScanTexts::Summary{4, analysed, 0, 0, 0, found}.text()));
    QCOMPARE(engine.duplicates(), found);
    QCOMPARE(engine.notMoved(), found);
    QCOMPARE(entriesOf(mails.path()), names);
    QCOMPARE(engine.view().moved, QStringList());
}

QTEST_MAIN(TestScanSafety)
#include "tst_scansafety.moc"
