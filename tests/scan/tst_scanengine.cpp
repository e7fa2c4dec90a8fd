#include "GeneratedFolder.h"
#include "OwnTrash.h"
#include "ScanModel.h"
#include "ScanRecorder.h"
#include "ScanTexts.h"

#include "scan/ScanEngine.h"
#include "scan/WriteLease.h"
#include "shell/RecycleBin.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <QStandardPaths>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/capability.h>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// The scan without a window, against the independent model on many generated folders, and the
// listener's part: stop requests, a list read again, a folder that cannot be opened.
class TestScanEngine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void sameAsModel_data();
    void sameAsModel();
    void listenerEndsTheScan_data();
    void listenerEndsTheScan();
    void folderThatCannotBeOpened();
    void windowKeptAliveWhileListingAndFingerprinting();
    void secondNamesAndLinks_data();
    void secondNamesAndLinks();
    void writerHoldsTheFileOpen();
    void linkToAFileBeingWrittenGoes();
    void writerOpensAtTheMomentOfTheMove();
    void changeTimeRuleWithoutLease_data();
    void changeTimeRuleWithoutLease();
};

namespace {

// Another program that has created or truncated a file and holds it open for writing; its text
// comes when told, or never if the test ends first.
class Writer {
public:
    explicit Writer(const QString& path)
    {
        int ready[2];
        int go[2];
        if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0)
            return;
        const QByteArray local = QFile::encodeName(path);
        m_pid = ::fork();
        if (m_pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            char byte = fd >= 0 ? '1' : '0';
            if (::write(ready[1], &byte, 1) != 1 || fd < 0 || ::read(go[0], &byte, 1) != 1)
                ::_exit(1);
            const bool written = ::write(fd, kText, sizeof kText - 1) == sizeof kText - 1;
            ::_exit(::close(fd) == 0 && written ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(go[0]);
        m_go = go[1];
        char byte = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &byte, 1) == 1 && byte == '1';
        ::close(ready[0]);
    }
    ~Writer() { finish(); }
    bool isHolding() const { return m_holding; }
    // Writes the text, closes the file and ends; true when all went well.
    bool finish()
    {
        if (m_pid <= 0)
            return false;
        if (m_go >= 0 && m_holding)
            m_holding = ::write(m_go, "w", 1) == 1;
        if (m_go >= 0)
            ::close(m_go);
        m_go = -1;
        int status = 0;
        const bool ended = ::waitpid(m_pid, &status, 0) == m_pid;
        m_pid = -1;
        return ended && m_holding && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    static constexpr char kText[] = "From: b@example.org\r\nSubject: Nouveau\r\n\r\nLe texte.\r\n";

private:
    pid_t m_pid = -1;
    int m_go = -1;
    bool m_holding = false;
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// CAP_LEASE taken out of this thread's effective set (capabilities are per thread), so that the
// kernel refuses leases on other users' files as it does for an ordinary user.
class WithoutLeaseRight {
public:
    WithoutLeaseRight()
    {
        if (::syscall(SYS_capget, &m_header, m_data) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_data[0], m_data[1]};
        lowered[CAP_LEASE / 32].effective &= ~(1u << (CAP_LEASE % 32));
        m_done = ::syscall(SYS_capset, &m_header, lowered) == 0;
    }
    ~WithoutLeaseRight()
    {
        if (m_done)
            ::syscall(SYS_capset, &m_header, m_data);
    }
    bool isDone() const { return m_done; }

private:
    __user_cap_header_struct m_header = {_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_data[2] = {};
    bool m_done = false;
};

QString writingReason()
{
    return QStringLiteral("Il est en cours d'écriture par un autre programme.");
}

} // namespace

void TestScanEngine::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestScanEngine::sameAsModel_data()
{
    GeneratedFolder::addRows(40, 104729u);
}

void TestScanEngine::sameAsModel()
{
    QFETCH(int, mode);
    QFETCH(bool, automatic);
    QFETCH(quint32, seed);
    OwnTrash trash;
    TempFolder mails;
    GeneratedFolder generated(mails.path(), seed, mode, automatic);
    if (!generated.skipped.isEmpty())
        QSKIP(qPrintable(generated.skipped));
    const ScanModel& model = generated.model;
    const ScanModel::Trace expected = model.run();
    const QStringList before = GeneratedFolder::entriesOf(mails.path());

    ScanRecorder recorder;
    ScanEngine engine(recorder);
    // Read ahead whatever the cores: the texts read ahead must decide nothing the model would
    // not. The other tests scan as the machine's cores have it.
    engine.setReadAhead(true);
    recorder.setEngine(&engine);
    recorder.modeValue = mode;
    recorder.automaticValue = automatic;
    recorder.answers = model.answers;
    const QStringList dialogs = recorder.run(engine, mails.path(), model.mainList());

    QCOMPARE(dialogs, expected.dialogs);
    QCOMPARE(GeneratedFolder::entriesOf(trash.files()), expected.moved);
    QStringList left = before;
    for (const QString& name : expected.moved)
        left.removeOne(name);
    QCOMPARE(GeneratedFolder::entriesOf(mails.path()), left);
    QStringList listed = engine.view().moved;
    ScanModel::sortNames(listed);
    QCOMPARE(listed, expected.listed);
    QCOMPARE(engine.duplicates(), expected.found);
    QCOMPARE(recorder.found, expected.found);
}

void TestScanEngine::listenerEndsTheScan_data()
{
    QTest::addColumn<bool>("stop");
    QTest::addColumn<int>("moved");
    // Three equal files: the first pass finds two duplicates.
    QTest::newRow("a stop request ends it after the candidate in hand") << true << 1;
    QTest::newRow("a list read again ends it at once") << false << 1;
}

void TestScanEngine::listenerEndsTheScan()
{
    QFETCH(bool, stop);
    QFETCH(int, moved);
    OwnTrash trash;
    TempFolder mails;
    for (const char* name : {"m1.eml", "m2.eml", "m3.eml", "n1.eml", "n2.eml"})
        mails.write(name, name[0] == 'm' ? "Bonjour.\r\n" : "Au revoir.\r\n");
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    (stop ? recorder.stopAfter : recorder.changeAfter) = 1;
    const QStringList names{"m1.eml", "m2.eml", "m3.eml", "n1.eml", "n2.eml"};
    const QStringList dialogs = recorder.run(engine, mails.path(), names);

    QCOMPARE(dialogs.size(), 2);
    // Stopped after n2's pass: one file of five analysed.
    QCOMPARE(dialogs.last(), (ScanTexts::Summary{5, 1, 1}.text()));
    QCOMPARE(GeneratedFolder::entriesOf(trash.files()).size(), moved);
    // The pass of n2, the last name, came first and found its duplicate n1.
    QCOMPARE(GeneratedFolder::entriesOf(trash.files()), QStringList{"n1.eml"});
}

void TestScanEngine::folderThatCannotBeOpened()
{
    OwnTrash trash;
    TempFolder place;
    const QString gone = place.path() + "/parti";
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    engine.run(gone, {"a.eml"}, base::FolderListing::ftNormal);
    QCOMPARE(recorder.dialogs.size(), 1);
    QVERIFY2(recorder.dialogs[0].startsWith("Impossible d'ouvrir le dossier \"" + gone + "\"."),
             qPrintable(recorder.dialogs[0]));
    QCOMPARE(engine.duplicates(), 0);
}

void TestScanEngine::windowKeptAliveWhileListingAndFingerprinting()
{
    // Listing and fingerprinting a large folder come before the first reference: the window must
    // answer all along, not only once they are done.
    OwnTrash trash;
    TempFolder mails;
    constexpr int kFiles = 6000;
    QStringList names;
    for (int i = 0; i < kFiles; ++i) {
        const QString name = QStringLiteral("m%1.eml").arg(i, 5, 10, QLatin1Char('0'));
        mails.write(name, QStringLiteral("Message %1.\r\n").arg(i).toUtf8());
        names << name;
    }
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    recorder.run(engine, mails.path(), names);
    // The listing alone gives a chance every few hundred names.
    QVERIFY2(recorder.keepAlivesBeforeFirstReference >= kFiles / 256,
             qPrintable(QString::number(recorder.keepAlivesBeforeFirstReference)));
}

void TestScanEngine::secondNamesAndLinks_data()
{
    QTest::addColumn<QString>("second");
    QTest::addColumn<QStringList>("trashed");
    // a.eml holds the text; z.eml is its second name, or a link, or a link to a copy outside.
    QTest::newRow("hard link: one file, nothing to move") << "hard link" << QStringList();
    QTest::newRow("link to it: one file, nothing to move") << "link" << QStringList();
    QTest::newRow("link to a copy outside: the link goes, never the file")
        << "outside" << QStringList{"z.eml"};
    QTest::newRow("a plain copy: the first of the list goes") << "copy" << QStringList{"a.eml"};
}

void TestScanEngine::secondNamesAndLinks()
{
    QFETCH(QString, second);
    QFETCH(QStringList, trashed);
    OwnTrash trash;
    TempFolder mails;
    TempFolder outside;
    const QByteArray text = "Bonjour.\r\n";
    const QString a = mails.write("a.eml", text);
    const QByteArray z = QFile::encodeName(mails.path() + "/z.eml");
    if (second == "hard link")
        QCOMPARE(::link(QFile::encodeName(a).constData(), z.constData()), 0);
    else if (second == "link")
        QCOMPARE(::symlink("a.eml", z.constData()), 0);
    else if (second == "outside")
        QCOMPARE(
            ::symlink(QFile::encodeName(outside.write("o.eml", text)).constData(), z.constData()),
            0);
    else
        mails.write("z.eml", text);
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    recorder.run(engine, mails.path(), {"a.eml", "z.eml"});

    QCOMPARE(GeneratedFolder::entriesOf(trash.files()), trashed);
    QCOMPARE(engine.duplicates(), int(trashed.size()));
}

void TestScanEngine::writerHoldsTheFileOpen()
{
    OwnTrash trash;
    TempFolder mails;
    const QString vide = mails.write("vide.eml", QByteArray());
    mails.write("a1.eml", "Bonjour.\r\n");
    mails.write("a2.eml", "Bonjour.\r\n");
    const QString nouveau = mails.filePath("nouveau.eml");
    // Saved in place: emptied, its text still to come, while an automatic scan runs.
    Writer writer(nouveau);
    QVERIFY2(writer.isHolding(), "the writing process could not open the file");
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    const QStringList dialogs =
        recorder.run(engine, mails.path(), {"a1.eml", "a2.eml", "nouveau.eml", "vide.eml"});

    // Neither the file being written nor its empty twin moves; the other pair is dealt with.
    QVERIFY2(dialogs.contains("<not moved> " + nouveau + ": " + writingReason()),
             qPrintable(dialogs.join("\n")));
    const QString twin = dialogs.filter("<not moved> " + vide + ": ").value(0);
    QVERIFY2(
        twin.contains(
            QStringLiteral("\"%1\" est en cours d'écriture par un autre programme.").arg(nouveau)),
        qPrintable(dialogs.join("\n")));
    QCOMPARE(engine.notMoved(), 2);
    QCOMPARE(recorder.reasons, (QStringList{"being-written", "reference-being-written"}));
    QCOMPARE(GeneratedFolder::entriesOf(trash.files()), QStringList{"a1.eml"});
    QVERIFY(writer.finish());
    QCOMPARE(contentOf(nouveau), QByteArray(Writer::kText));
    QCOMPARE(contentOf(vide), QByteArray());
}

void TestScanEngine::linkToAFileBeingWrittenGoes()
{
    // The link moves alone: what is written into the file it leads to stays outside the trash.
    OwnTrash trash;
    TempFolder mails;
    TempFolder outside;
    const QString target = outside.filePath("o.eml");
    Writer writer(target);
    QVERIFY2(writer.isHolding(), "the writing process could not open the file");
    mails.write("a.eml", QByteArray());
    QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                       QFile::encodeName(mails.filePath("z.eml")).constData()),
             0);
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    recorder.run(engine, mails.path(), {"a.eml", "z.eml"});

    QCOMPARE(engine.notMoved(), 0);
    QCOMPARE(GeneratedFolder::entriesOf(trash.files()), QStringList{"z.eml"});
    QVERIFY(writer.finish());
    QCOMPARE(contentOf(target), QByteArray(Writer::kText));
}

void TestScanEngine::writerOpensAtTheMomentOfTheMove()
{
    OwnTrash trash;
    TempFolder mails;
    const QByteArray old = "Bonjour.\r\n";
    const QString ref = mails.write("ref.eml", old);
    const QString nouveau = mails.write("nouveau.eml", old);
    const QByteArray local = QFile::encodeName(nouveau);
    // A program saving nouveau.eml in place opens it once the trash is ready, just before the
    // rename; without waiting, which still tells whoever holds a lease on it.
    int writer = -1;
    int openErrno = 0;
    RecycleBinSeam::trashOpened = [&](const QString&) {
        if (writer >= 0 || openErrno != 0)
            return;
        writer = ::open(local.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        openErrno = writer < 0 ? errno : 0;
    };
    auto reset = qScopeGuard([&] {
        RecycleBinSeam::trashOpened = {};
        if (writer >= 0)
            ::close(writer);
    });
    ScanRecorder recorder;
    // The program gets in as soon as the scan lets go of the file, before anyone is told.
    recorder.onNotMoved = [&] {
        if (writer < 0)
            writer = ::open(local.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    };
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    const QStringList dialogs = recorder.run(engine, mails.path(), {"nouveau.eml", "ref.eml"});

    QCOMPARE(openErrno, EWOULDBLOCK);
    QVERIFY2(writer >= 0, "the writer was still kept out once the scan let go of the file");
    // The program's text, written now, lands in the folder, and the old text's copy stayed.
    const QByteArray text = "Un nouveau texte.\r\n";
    QVERIFY(::ftruncate(writer, 0) == 0 &&
            ::write(writer, text.constData(), size_t(text.size())) == ssize_t(text.size()));
    QVERIFY2(dialogs.size() >= 3 && dialogs[1] == "<not moved> " + nouveau + ": " + writingReason(),
             qPrintable(dialogs.join("\n")));
    QCOMPARE(GeneratedFolder::entriesOf(trash.files()), QStringList());
    QCOMPARE(contentOf(nouveau), text);
    QCOMPARE(contentOf(ref), old);
}

void TestScanEngine::changeTimeRuleWithoutLease_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("quietSeconds");
    QTest::addColumn<QStringList>("left");
    const int quiet = WriteLease::kQuietSeconds;
    const QStringList both{"x1.eml", "x2.eml"};
    QTest::newRow("another user's file changed moments ago stays") << "owner" << quiet << both;
    QTest::newRow("another user's file left alone long enough goes")
        << "owner" << 0 << QStringList{"x2.eml"};
    // The kernel grants a lease there, but sees none of the server's own writers.
    QTest::newRow("on FUSE, a file changed moments ago stays") << "fuse" << quiet << both;
    QTest::newRow("on FUSE, a file left alone long enough goes")
        << "fuse" << 0 << QStringList{"x2.eml"};
}

void TestScanEngine::changeTimeRuleWithoutLease()
{
    QFETCH(QString, place);
    QFETCH(int, quietSeconds);
    QFETCH(QStringList, left);
    OwnTrash trash;
    TempFolder scratchPlace;
    ScratchMount scratch(scratchPlace.filePath("disk"), 1024);
    TempFolder mails;
    QString folder = mails.path();
    std::optional<WithoutLeaseRight> refused;
    if (place == "fuse") {
        if (!scratch.isMounted())
            QSKIP(qPrintable("no scratch file system here: " + scratch.error()));
        const QString real = scratch.path() + "/real";
        const QString view = scratch.path() + "/view";
        QVERIFY(QDir().mkpath(real + "/mails") && QDir().mkpath(view));
        if (!scratch.fuseView(real, view))
            QSKIP(qPrintable("no FUSE file system here: " + scratch.error()));
        folder = view + "/mails";
    }
    for (const char* name : {"x1.eml", "x2.eml"}) {
        QFile file(folder + "/" + name);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("Bonjour.\r\n") == 10);
    }
    if (place == "owner") {
        // Another user's files, where an ordinary user is refused a lease.
        uid_t other = 54321;
        while (::getpwuid(other) && other < 54421)
            ++other;
        for (const char* name : {"x1.eml", "x2.eml"}) {
            if (::chown(QFile::encodeName(folder + "/" + name).constData(), other, other) != 0)
                QSKIP("cannot give a file to another user here (not root)");
        }
        refused.emplace();
        if (!refused->isDone())
            QSKIP("cannot give up the right to lease other users' files here");
        QFile probe(folder + "/x1.eml");
        QVERIFY(probe.open(QIODevice::ReadOnly));
        if (::fcntl(probe.handle(), F_SETLEASE, F_RDLCK) == 0 || errno != EACCES)
            QSKIP("the kernel here grants a lease on another user's file");
    }
    WriteLeaseSeam::quietSeconds = quietSeconds;
    auto reset = qScopeGuard([] { WriteLeaseSeam::quietSeconds = WriteLease::kQuietSeconds; });
    ScanRecorder recorder;
    ScanEngine engine(recorder);
    recorder.setEngine(&engine);
    recorder.modeValue = 2;
    const QStringList dialogs = recorder.run(engine, folder, {"x1.eml", "x2.eml"});

    QCOMPARE(GeneratedFolder::entriesOf(folder), left);
    if (left.size() == 2) {
        QVERIFY2(dialogs.contains("<not moved> " + folder + "/x1.eml: " + writingReason()),
                 qPrintable(dialogs.join("\n")));
        QCOMPARE(engine.notMoved(), 2);
    } else {
        QCOMPARE(engine.notMoved(), 0);
    }
}

QTEST_MAIN(TestScanEngine)
#include "tst_scanengine.moc"
