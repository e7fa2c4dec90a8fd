/*
 * Runs the built twindrop binary as a child process under a private home with no display, and
 * checks its exit statuses, its standard output and error, and the files its scans move or leave
 * in place. Home builds the environment that every child gets. runTwindrop collects one finished
 * run. snapshot records a folder closely enough to compare it byte for byte after a dry run or a
 * restore. OnTerminal wraps the program in script(1) for what it does only on a terminal. The
 * model-based cases compare each --json report with a ScanModel trace of a GeneratedFolder, and
 * several cases scan with --auto first so that a later --restore-last has something to bring back.
 */
#include "GeneratedFolder.h"
#include "ScanModel.h"

#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

// The built twindrop run as a real process, with no display in its environment: the scan and
// the restore without a window, their reports and exit statuses, and what they leave on disk.
class TestCli : public QObject {
    Q_OBJECT
private slots:
    // Test mode applies only to this process. The children get their locations from Home's
    // environment.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void helpAndVersionNeedNoDisplay();
    void usageErrors_data();
    void usageErrors();
    void couldNotRun_data();
    void couldNotRun();
    void namesCannotDriveTheTerminal();
    void sameAsModel_data();
    void sameAsModel();
    void restoreBringsBackWhatAutoMoved();
    void stopSignalEndsAtOnce_data();
    void stopSignalEndsAtOnce();
    void interactiveOnATerminal();
    void ctrlCWhileAskingEndsTheScan();
    void restoreAsksOnATerminal();
    void progressOnATerminalAtMostTenTimesASecond();
};

namespace {

// A home of the run's own: trash, journals, fingerprint cache.
struct Home {
    // The default home is the fresh temporary folder root itself.
    Home() : path(root.path()) {}
    // Inside a folder of the test's choice (a scratch mount).
    explicit Home(const QString& at) : path(at) { QDir().mkpath(at); }
    TempFolder root;
    QString path;
    QString data() const { return path + "/data"; }
    QString trashFiles() const { return data() + "/Trash/files"; }
    // Starts from this process's environment and removes every variable through which Qt could
    // find a display, so the child has to work without a window. HOME and each XDG base folder
    // then point inside the home, so the trash (under data), the journals (under state), the cache
    // and the settings of a run stay apart from the user's own.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert("HOME", path);
        env.insert("XDG_DATA_HOME", data());
        env.insert("XDG_STATE_HOME", path + "/state");
        env.insert("XDG_CACHE_HOME", path + "/cache");
        env.insert("XDG_CONFIG_HOME", path + "/config");
        return env;
    }
};

// status stays -1 when the process did not start, outlasted the wait or crashed. out and err stay
// empty in the first two cases.
struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Each call starts a new process and blocks until it ends. input, when given, is written all at
// once before standard input is closed.
Run runTwindrop(const Home& home, const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.start(QStringLiteral(TWINDROP_BINARY), arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input even when nothing was written lets a child that reads it see end of
    // file instead of waiting for the two-minute bound.
    process.closeWriteChannel();
    // A run that outlasts 120000 ms is killed and reported as status -1 with no output, so a hang
    // fails the comparison instead of the whole test run.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash gives -1 as well, so a signal death can never pass for an exit code such as 0 or 1.
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// Everything a scan could change in a folder: each entry's identity, size, time and bytes (the
// target of a link; the bytes of files small enough to read).
QStringList snapshot(const QString& folder)
{
    QStringList state;
    for (const QString& name : GeneratedFolder::entriesOf(folder)) {
        // Names go to lstat as local 8-bit bytes, so a name that is not valid UTF-8 still reaches
        // the file.
        const QByteArray path = QFile::encodeName(folder + "/" + name);
        struct stat st;
        // lstat records a link itself, not its target. A name that was listed but has vanished
        // since is recorded as "gone" rather than failing.
        if (::lstat(path.constData(), &st) != 0) {
            state << name + " gone";
            continue;
        }
        // The inode and the nanosecond mtime change when a file is rewritten or replaced by a
        // copy, so equal snapshots mean the same files, not just the same bytes.
        QString entry = QStringLiteral("%1 ino=%2 size=%3 mtime=%4.%5")
                            .arg(name)
                            .arg(st.st_ino)
                            .arg(st.st_size)
                            .arg(st.st_mtim.tv_sec)
                            .arg(st.st_mtim.tv_nsec);
        if (S_ISDIR(st.st_mode)) {
            // A folder (the bind mount of the folder itself) shows the folder's own time.
            entry = name + " folder";
        } else if (S_ISLNK(st.st_mode)) {
            entry += " -> " + QFile::symLinkTarget(QString::fromLocal8Bit(path));
        } else if (S_ISREG(st.st_mode) && st.st_size < 1024 * 1024) {
            // Only regular files under 1024 × 1024 = 1048576 bytes get their bytes recorded, as
            // hex. A file that fails to open is recorded without them, and larger files rely on
            // size and time.
            QFile file(QString::fromLocal8Bit(path));
            if (file.open(QIODevice::ReadOnly))
                entry += " " + QString::fromLatin1(file.readAll().toHex());
        }
        state << entry;
    }
    return state;
}

// Index 0, 1 or 2 gives the name --mode takes. Any other index gives an empty string through
// QStringList::value.
QString modeArgument(int mode)
{
    return QStringList{"rapide", "modere", "approfondi"}.value(mode);
}

// Keeps only file names and sorts them, so the report's order and its full paths don't matter. A
// comparison with a trace's moved list holds only if that list is sorted the same way.
QStringList baseNames(const QJsonArray& duplicates, const QString& key)
{
    QStringList names;
    for (const QJsonValue& d : duplicates)
        names << QFileInfo(d.toObject().value(key).toString()).fileName();
    std::sort(names.begin(), names.end());
    return names;
}

// twindrop on a terminal of its own (script(1)), for what it does only there.
class OnTerminal {
public:
    // script runs the command on a terminal of its own: -q keeps it quiet, -e returns the child's
    // exit code, -f flushes at once and -c names the command. The transcript file is /dev/null,
    // and the terminal's output comes back on script's standard output. The command passes through
    // a shell, so the binary is single-quoted and callers quote folder paths in arguments
    // themselves.
    OnTerminal(const Home& home, const QString& arguments)
    {
        m_process.setProcessEnvironment(home.environment());
        m_process.start("script",
                        {"-qefc",
                         QStringLiteral("'%1' %2").arg(QStringLiteral(TWINDROP_BINARY), arguments),
                         "/dev/null"});
    }
    // Tests that need a terminal skip when no script is found on PATH.
    static bool available() { return !QStandardPaths::findExecutable("script").isEmpty(); }
    // Until text was shown count times in all; false if it never is.
    bool waitFor(const QByteArray& text, int count = 1)
    {
        // m_seen keeps everything read so far, so count is over the whole transcript. For example,
        // waitFor(prompt, 2) waits for the second prompt even if both prompts came in one read.
        // Each wait for new output is bounded by 20 s.
        while (m_seen.count(text) < count) {
            if (!m_process.waitForReadyRead(20000))
                return false;
            m_seen += m_process.readAll();
        }
        return true;
    }
    // Keys go through the terminal that script opened, so its line discipline applies: a test
    // types "\x03" to reach the program as an interrupt.
    void type(const QByteArray& keys) { m_process.write(keys); }
    // The exit status, or -1 if it did not end.
    int finish(int timeoutMs = 20000)
    {
        // A process still running after timeoutMs gives -1 and is left running. Output read after
        // the end is added so that seen() holds the whole transcript.
        if (!m_process.waitForFinished(timeoutMs))
            return -1;
        m_seen += m_process.readAll();
        return m_process.exitCode();
    }
    const QByteArray& seen() const { return m_seen; }

private:
    QProcess m_process;
    QByteArray m_seen;
};

} // namespace

// With every display variable removed, --help and --version must still succeed: text on standard
// output and nothing on standard error.
void TestCli::helpAndVersionNeedNoDisplay()
{
    Home home;
    const Run help = runTwindrop(home, {"--help"});
    QCOMPARE(help.status, 0);
    QVERIFY(help.out.startsWith("Utilisation : twindrop"));
    QVERIFY(help.out.contains("--restore-last"));
    QVERIFY(help.err.isEmpty());
    const Run version = runTwindrop(home, {"--version"});
    QCOMPARE(version.status, 0);
    QVERIFY(version.out.startsWith("twindrop "));
    QVERIFY(version.err.isEmpty());
}

// Each row gives the arguments and a fragment that the first line on standard error must hold.
void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("an unknown option is refused")
        << QStringList{"--scna", "."} << "option inconnue « --scna »";
    QTest::newRow("an unknown mode is refused")
        << QStringList{"--scan", ".", "--mode", "3"} << "mode inconnu « 3 »";
    QTest::newRow("--scan needs a folder") << QStringList{"--scan"} << "demande un dossier";
    QTest::newRow("--mode needs a value")
        << QStringList{"--scan", ".", "--mode"} << "« --mode » demande une valeur";
    QTest::newRow("a scan option without --scan is refused")
        << QStringList{"--auto"} << "l'option « --auto » ne va qu'avec « --scan »";
    QTest::newRow("--auto and --dry-run exclude each other")
        << QStringList{"--scan", ".", "--auto", "--dry-run"} << "s'excluent";
    QTest::newRow("--yes goes only with --restore-last")
        << QStringList{"--scan", ".", "--yes"} << "« --yes » ne va qu'avec";
    QTest::newRow("a scan and a restore exclude each other")
        << QStringList{"--scan", ".", "--restore-last"} << "s'excluent";
    QTest::newRow("a second folder for the window is refused")
        << QStringList{"a", "b"} << "un seul dossier";
    QTest::newRow("an argument left over after --scan is refused")
        << QStringList{"--scan", ".", "b"} << "argument en trop « b »";
    QTest::newRow("a flag given a value is refused")
        << QStringList{"--scan", ".", "--json=oui"} << "ne prend pas de valeur";
    QTest::newRow("a mask with an empty piece is refused")
        << QStringList{"--scan", ".", "--mask", "a;;b"} << "masque invalide";
    // runTwindrop's standard input is a pipe, not a terminal, so --interactive is refused there.
    QTest::newRow("--interactive needs a terminal on standard input")
        << QStringList{"--scan", ".", "--interactive"} << "demande un terminal";
    // Without a terminal to ask on, a restore needs --yes even though the earlier scan left
    // something to restore.
    QTest::newRow("a restore without a terminal needs --yes")
        << QStringList{"--restore-last"} << "demande « --yes »";
}

void TestCli::usageErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    Home home;
    TempFolder mails;
    mails.write("a1.eml", "Bonjour\r\n");
    mails.write("a2.eml", "Bonjour\r\n");
    // A restore that would have something to restore, so that it is the terminal it lacks.
    QCOMPARE(runTwindrop(home, {"--scan", mails.path(), "--auto", "--mode", "2"}).status, 0);
    // The child inherits this process's current folder, so "." in the rows names the mails folder.
    QDir::setCurrent(mails.path());
    const Run run = runTwindrop(home, arguments);
    // The test expects status 2 for every usage error, nothing on standard output, and exactly two
    // lines on standard error: the message, then the hint to use --help.
    QCOMPARE(run.status, 2);
    QVERIFY(run.out.isEmpty());
    const QStringList lines = QString::fromUtf8(run.err).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("twindrop : ") && lines[0].contains(message),
             qPrintable(lines[0]));
    QCOMPARE(lines[1], QStringLiteral("Essayez « twindrop --help » pour plus d'informations."));
}

void TestCli::couldNotRun_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("journalFault");
    QTest::addColumn<QString>("message");
    QTest::newRow("a folder that does not exist")
        << "absent" << false << "Impossible d'ouvrir le dossier";
    QTest::newRow("a file given as the folder") << "a1.eml" << false << "Impossible d'ouvrir";
    QTest::newRow("a journal folder that cannot be made")
        << "" << true << "le journal des déplacements ne peut être tenu";
}

// Unlike a usage error, a scan that cannot run is expected to end with status 1 and to leave the
// folder untouched.
void TestCli::couldNotRun()
{
    QFETCH(QString, folder);
    QFETCH(bool, journalFault);
    QFETCH(QString, message);
    Home home;
    TempFolder mails;
    mails.write("a1.eml", "Bonjour\r\n");
    mails.write("a2.eml", "Bonjour\r\n");
    // A file where the journals' folder should be.
    if (journalFault) {
        // A regular file named state/twindrop occupies the place where the journals' folder would
        // be made.
        QVERIFY(QDir().mkpath(home.path + "/state"));
        QFile file(home.path + "/state/twindrop");
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // An empty folder in a row means scanning the mails folder itself. Any other value names an
    // entry inside it, such as the file a1.eml.
    const QString path = folder.isEmpty() ? mails.path() : mails.filePath(folder);
    const Run run = runTwindrop(home, {"--scan", path, "--mode", "2", "--auto"});
    QCOMPARE(run.status, 1);
    QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    // Nothing moved: both duplicates are still in the folder.
    QCOMPARE(GeneratedFolder::entriesOf(mails.path()), (QStringList{"a1.eml", "a2.eml"}));
}

void TestCli::namesCannotDriveTheTerminal()
{
    Home home;
    TempFolder mails;
    // A name that would clear the screen and set the terminal's title, and one with a line
    // break that would forge a line of the report.
    const QString clearing = QStringLiteral("a\x1b[2J\x1b]0;titre\x07.eml");
    const QString forging = QStringLiteral("b\nPlacé dans la corbeille : \"x.eml\".eml");
    mails.write(clearing, "Bonjour\r\n");
    mails.write("a0.eml", "Bonjour\r\n");
    mails.write(forging, "Salut\r\n");
    mails.write("b0.eml", "Salut\r\n");
    // --dry-run moves nothing, yet it still reports both pairs, with the odd names among them.
    const Run run = runTwindrop(home, {"--scan", mails.path(), "--mode", "2", "--dry-run"});
    QCOMPARE(run.status, 0);
    // Not one ESC or BEL byte from the names reaches standard output.
    QVERIFY2(!run.out.contains('\x1b') && !run.out.contains('\x07'), run.out.constData());
    QVERIFY(run.out.contains("\xe2\x90\x9b")); // U+241B, the symbol of ESC
    const QStringList lines = QString::fromUtf8(run.out).split('\n', Qt::SkipEmptyParts);
    // If the line break in the name passed through raw, the forged text would stand as a line of
    // its own. A count of 0 shows that it was escaped.
    QCOMPARE(lines.count(QStringLiteral("Placé dans la corbeille : \"x.eml\".eml\" (identique à "
                                        "\"b0.eml\")")),
             0);
    // Exactly two report lines, one for each pair, so no name split a report line into more.
    QCOMPARE(int(lines.filter(QStringLiteral("Serait placé")).size()), 2);
}

// 3 modes × 2 actions × 6 seeds = 36 rows.
void TestCli::sameAsModel_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("automatic");
    QTest::addColumn<quint32>("seed");
    for (int mode : {0, 1, 2}) {
        for (bool automatic : {true, false}) {
            for (quint32 seed = 1; seed <= 6; ++seed) {
                const QByteArray name = QStringLiteral("mode %1, %2, seed %3")
                                            .arg(mode)
                                            .arg(automatic ? "--auto" : "--dry-run")
                                            .arg(seed)
                                            .toLatin1();
                // seed × 7919 + mode gives each row a seed of its own. For example, seed 3 in mode
                // 2 gives 23757 + 2 = 23759.
                QTest::newRow(name.constData())
                    << mode << automatic << seed * 7919u + quint32(mode);
            }
        }
    }
}

void TestCli::sameAsModel()
{
    QFETCH(int, mode);
    QFETCH(bool, automatic);
    QFETCH(quint32, seed);
    Home home;
    TempFolder mails;
    // The model of an automatic scan: what --auto moves and --dry-run says it would move.
    GeneratedFolder generated(mails.path(), seed, mode, true);
    // Skips with the reason that the generated folder gives, when it gives one.
    if (!generated.skipped.isEmpty())
        QSKIP(qPrintable(generated.skipped));
    const ScanModel& model = generated.model;
    const ScanModel::Trace expected = model.run();
    // The model ends without its summary where a file the loader refuses ends the scan.
    const bool endedByError = !expected.dialogs.last().contains("fichiers analysés");
    // before serves the --auto check of which names remain. state serves the dry-run check that
    // nothing at all changed.
    const QStringList before = GeneratedFolder::entriesOf(mails.path());
    const QStringList state = snapshot(mails.path());

    const Run run =
        runTwindrop(home, {"--scan", mails.path(), "--mode", modeArgument(mode), "--mask",
                           model.mainMask, automatic ? "--auto" : "--dry-run", "--json"});
    // Status 1 when the model's trace ends without its summary, otherwise 0.
    QCOMPARE(run.status, endedByError ? 1 : 0);
    // No progress line where standard error is not a terminal.
    QVERIFY(!run.err.contains('\r'));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(run.out, &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject report = document.object();
    // The parse must succeed, so --json writes nothing but the JSON document on standard output.
    QCOMPARE(report.value("folder").toString(), mails.path());
    QCOMPARE(report.value("mode").toString(), modeArgument(mode));
    const QJsonArray duplicates = report.value("duplicates").toArray();
    // The candidates named in the report must be exactly the files that the model moves.
    QCOMPARE(baseNames(duplicates, "candidate"), expected.moved);
    // The files count must equal the size of the model's main list.
    QCOMPARE(report.value("counts").toObject().value("files").toInt(),
             int(model.mainList().size()));

    // Each duplicate as the folder held it: the same text as its reference, its own size.
    for (const QJsonValue& value : duplicates) {
        const QJsonObject d = value.toObject();
        const QString candidate = QFileInfo(d.value("candidate").toString()).fileName();
        const QString reference = QFileInfo(d.value("reference").toString()).fileName();
        QVERIFY(model.files.contains(candidate) && model.files.contains(reference));
        // A link's content is the bytes of the file it points to.
        auto bytes = [&](const QString& name) {
            const ScanModel::File& file = model.files[name];
            return file.linkTo.isEmpty() ? file.bytes : model.files[file.linkTo].bytes;
        };
        QCOMPARE(ScanModel::key(bytes(candidate)), ScanModel::key(bytes(reference)));
        QCOMPARE(d.value("size").toInteger(), qint64(bytes(candidate).size()));
        // No reference is ever among the files moved.
        QVERIFY(!expected.moved.contains(reference));
        QCOMPARE(d.value("action").toString(), automatic ? "moved" : "would-move");
        if (!automatic) {
            QCOMPARE(d.value("reason_code").toString(), "dry-run");
            QVERIFY(!d.value("reason").toString().isEmpty());
        }
    }

    if (automatic) {
        // The trash holds exactly the moved files, under their own names.
        QCOMPARE(GeneratedFolder::entriesOf(home.trashFiles()), expected.moved);
        // What should remain is the folder's entries before the scan, minus one entry for each
        // moved name.
        QStringList left = before;
        for (const QString& name : expected.moved)
            left.removeOne(name);
        QCOMPARE(GeneratedFolder::entriesOf(mails.path()), left);
        QCOMPARE(report.value("counts").toObject().value("moved").toInt(),
                 int(expected.moved.size()));
    } else {
        // A dry run leaves every entry identical: inode, size, time and bytes.
        QCOMPARE(snapshot(mails.path()), state);
        QCOMPARE(GeneratedFolder::entriesOf(home.trashFiles()), QStringList());
    }
    // With --auto, found must equal the model's found count. With --dry-run, it must equal the
    // number of files the model moves.
    QCOMPARE(report.value("counts").toObject().value("found").toInt(),
             automatic ? expected.found : int(expected.moved.size()));
}

void TestCli::restoreBringsBackWhatAutoMoved()
{
    Home home;
    TempFolder mails;
    // A fixed seed in mode 2, so this case always scans the same folder.
    GeneratedFolder generated(mails.path(), 424242u, 2, true);
    if (!generated.skipped.isEmpty())
        QSKIP(qPrintable(generated.skipped));
    const QStringList before = snapshot(mails.path());
    const ScanModel::Trace expected = generated.model.run();
    // The restore check is empty unless the scan actually moves something.
    QVERIFY(!expected.moved.isEmpty());
    const Run scan = runTwindrop(home, {"--scan", mails.path(), "--mode", "2", "--mask",
                                        generated.model.mainMask, "--auto"});
    // Either status is accepted, but the trash must still hold exactly what the model moves.
    QVERIFY(scan.status == 0 || scan.status == 1);
    QCOMPARE(GeneratedFolder::entriesOf(home.trashFiles()), expected.moved);

    const Run restore = runTwindrop(home, {"--restore-last", "--yes"});
    QCOMPARE(restore.status, 0);
    // The whole standard output is one line: the count of files restored.
    QCOMPARE(QString::fromUtf8(restore.out),
             QStringLiteral("%1 fichiers restaurés.\n").arg(expected.moved.size()));
    // The same files, under the same names, with the same bytes.
    QStringList after = snapshot(mails.path());
    // The snapshots include inode and mtime, so equality means the original files are back under
    // their names, not rewritten copies.
    QCOMPARE(after, before);
    QCOMPARE(GeneratedFolder::entriesOf(home.trashFiles()), QStringList());

    // A second restore finds nothing left, and that still counts as success.
    const Run again = runTwindrop(home, {"--restore-last", "--yes"});
    QCOMPARE(again.status, 0);
    QVERIFY(again.out.contains("plus rien à restaurer"));
}

void TestCli::stopSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("status");
    // 130 is 128 + 2 (SIGINT) and 143 is 128 + 15 (SIGTERM), the shell's convention for an end by
    // signal.
    QTest::newRow("Ctrl+C (SIGINT) ends the scan with status 130") << int(SIGINT) << 130;
    QTest::newRow("SIGTERM ends the scan with status 143") << int(SIGTERM) << 143;
}

void TestCli::stopSignalEndsAtOnce()
{
    QFETCH(int, signal);
    QFETCH(int, status);
    // On a file system of the test's own: the end of a stopped scan flushes the journal and
    // the trash records of their file system, and on a disk that other programs keep busy the
    // flush alone can take longer than the bound, which is the program's own.
    TempFolder place;
    ScratchMount scratch(place.path(), 256 * 1024);
    if (!scratch.isMounted())
        QSKIP(qPrintable(scratch.error()));
    // The home, and with it the trash and the journals, sits on the scratch mount too, so the
    // flush after the stop touches only that file system.
    Home home(place.path() + "/home");
    QDir().mkpath(place.path() + "/mails");
    // mails offers the two calls the loop needs, path() and write(), over a folder on the scratch
    // mount. A failed write fails the test.
    struct {
        QString folder;
        QString path() const { return folder; }
        void write(const QString& name, const QByteArray& bytes) const
        {
            QFile file(folder + "/" + name);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
        }
    } mails{place.path() + "/mails"};
    // Many pairs: the scan is well under way when its first move is told.
    const int pairs = 8000;
    for (int i = 0; i < pairs; ++i) {
        // Each b file holds the lowercase of its a file's text. Names are padded to five digits,
        // as in m00042a.eml and m00042b.eml.
        const QByteArray text = "From: a@example.org\r\nSubject: " + QByteArray::number(i) +
                                "\r\n\r\nBonjour " + QByteArray::number(i * 7) + "\r\n";
        mails.write(QStringLiteral("m%1a.eml").arg(i, 5, 10, QLatin1Char('0')), text);
        mails.write(QStringLiteral("m%1b.eml").arg(i, 5, 10, QLatin1Char('0')), text.toLower());
    }
    const QStringList before = snapshot(mails.path());

    QProcess process;
    process.setProcessEnvironment(home.environment());
    process.start(QStringLiteral(TWINDROP_BINARY),
                  {"--scan", mails.path(), "--mode", "0", "--auto"});
    QVERIFY(process.waitForStarted());
    // Waits for a whole line, each wait bounded by 60 s, so that the first move has been told
    // before the signal is sent.
    while (!process.canReadLine())
        QVERIFY2(process.waitForReadyRead(60000), "no duplicate was told");
    QVERIFY(process.readLine().startsWith("Placé dans la corbeille : "));
    // Timing starts before the signal is sent, so took covers the whole way from signal to exit.
    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(10000));
    const qint64 took = sinceSignal.elapsed();
    qInfo("ended %lld ms after the signal", took);
#if !defined(__SANITIZE_ADDRESS__)
    // The bound of 100 ms is skipped in builds with AddressSanitizer, for which GCC defines
    // __SANITIZE_ADDRESS__.
    QVERIFY2(took < 100, qPrintable(QStringLiteral("%1 ms").arg(took)));
#endif
    // NormalExit means that the program handled the signal and exited with the status itself,
    // rather than being killed by it.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), status);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(out.contains("Analyse arrêtée : "), qPrintable(out));
    // One move for the line already read, plus every move told in the rest of the output.
    const int moved = 1 + int(out.count("Placé dans la corbeille : "));
    // The signal stopped the scan before it had gone through every pair.
    QVERIFY(moved < pairs);
    // The trash holds exactly as many files as the output told of, none more.
    QCOMPARE(int(GeneratedFolder::entriesOf(home.trashFiles()).size()), moved);

    // The journal says exactly what moved: the restore brings all of it back.
    const Run restore = runTwindrop(home, {"--restore-last", "--yes"});
    QCOMPARE(restore.status, 0);
    QCOMPARE(QString::fromUtf8(restore.out), QStringLiteral("%1 fichiers restaurés.\n").arg(moved));
    // After the restore, the folder matches its state before the scan in inode, size, time and
    // bytes.
    QCOMPARE(snapshot(mails.path()), before);
}

void TestCli::interactiveOnATerminal()
{
    if (!OnTerminal::available())
        QSKIP("no script(1) to give twindrop a terminal");
    Home home;
    TempFolder mails;
    // Four equal texts: the first question is answered yes, the second no, the third cancels.
    for (const char* name : {"a1.eml", "a2.eml", "a3.eml", "a4.eml"})
        mails.write(name, "Bonjour\r\n");
    // The folder path is single-quoted because the arguments go through script's shell.
    OnTerminal terminal(home,
                        QStringLiteral("--scan '%1' --mode 2 --interactive").arg(mails.path()));
    const QByteArray prompt = "(o)ui / (n)on / (a)nnuler : ";
    QVERIFY2(terminal.waitFor(prompt, 1), terminal.seen().constData());
    terminal.type("o\n");
    QVERIFY2(terminal.waitFor(prompt, 2), terminal.seen().constData());
    // This is not one of the offered answers. The test expects the question to be asked again, so
    // the third prompt still belongs to the second question.
    terminal.type("peut-être\n");
    QVERIFY2(terminal.waitFor(prompt, 3), terminal.seen().constData());
    terminal.type("n\n");
    QVERIFY2(terminal.waitFor(prompt, 4), terminal.seen().constData());
    terminal.type("a\n");
    QCOMPARE(terminal.finish(), 0);
    const QByteArray& seen = terminal.seen();
    // The reference is shown by its absolute path.
    QVERIFY2(seen.contains("référence : \"/"), seen.constData());
    // The "yes" moved a3.eml, whose reference is a4.eml.
    QVERIFY(seen.contains("Placé dans la corbeille : \"a3.eml\" (identique à \"a4.eml\")"));
    // The "no" kept a2.eml.
    QVERIFY(seen.contains("Gardé : \"a2.eml\" (identique à \"a4.eml\")"));
    QVERIFY(seen.contains("1 doublons gardés à votre demande"));
    // After the cancel, the one duplicate not yet asked about stays in place.
    QVERIFY(seen.contains("1 doublons laissés en place à l'arrêt de l'analyse"));
    // On a terminal, the progress line is drawn and written over.
    QVERIFY(seen.contains("\r["));
    QCOMPARE(GeneratedFolder::entriesOf(home.trashFiles()), QStringList{"a3.eml"});
    // Only the duplicate answered "yes" has left the folder.
    QCOMPARE(GeneratedFolder::entriesOf(mails.path()), (QStringList{"a1.eml", "a2.eml", "a4.eml"}));
}

void TestCli::ctrlCWhileAskingEndsTheScan()
{
    if (!OnTerminal::available())
        QSKIP("no script(1) to give twindrop a terminal");
    Home home;
    TempFolder mails;
    for (const char* name : {"a1.eml", "a2.eml"})
        mails.write(name, "Bonjour\r\n");
    OnTerminal terminal(home,
                        QStringLiteral("--scan '%1' --mode 2 --interactive").arg(mails.path()));
    QVERIFY2(terminal.waitFor("(a)nnuler : "), terminal.seen().constData());
    // The terminal's interrupt character: the question waits no longer.
    terminal.type("\x03");
    // The test expects the same status as a SIGINT sent from outside: 128 + 2.
    QCOMPARE(terminal.finish(), 130);
    const QByteArray& seen = terminal.seen();
    QVERIFY2(seen.contains("1 doublons laissés en place à l'arrêt de l'analyse"), seen.constData());
    // The scan stopped at its only question, so nothing moved.
    QCOMPARE(GeneratedFolder::entriesOf(mails.path()), (QStringList{"a1.eml", "a2.eml"}));
}

void TestCli::restoreAsksOnATerminal()
{
    if (!OnTerminal::available())
        QSKIP("no script(1) to give twindrop a terminal");
    Home home;
    TempFolder mails;
    for (const char* name : {"a1.eml", "a2.eml", "a3.eml"})
        mails.write(name, "Bonjour\r\n");
    // Three equal files: the test expects --auto to keep a3.eml and move the two others.
    QCOMPARE(runTwindrop(home, {"--scan", mails.path(), "--mode", "2", "--auto"}).status, 0);
    QCOMPARE(GeneratedFolder::entriesOf(mails.path()), QStringList{"a3.eml"});
    // No, then yes: the first answer restores nothing.
    for (const QByteArray& answer : {QByteArray("n\n"), QByteArray("o\n")}) {
        // A fresh terminal for each answer. After "n", the same restore is still there to be
        // offered again.
        OnTerminal terminal(home, QStringLiteral("--restore-last"));
        QVERIFY2(terminal.waitFor("(o)ui / (n)on : "), terminal.seen().constData());
        // seen refers to the terminal's transcript itself, so after finish() it also holds the
        // lines written after the answer, which the checks below rely on.
        const QByteArray& seen = terminal.seen();
        QVERIFY2(seen.contains("Restaurer 2 fichiers placés dans la corbeille par l'analyse du "),
                 seen.constData());
        terminal.type(answer);
        QCOMPARE(terminal.finish(), 0);
        if (answer.startsWith('n')) {
            QVERIFY2(seen.contains("Rien n'a été restauré."), seen.constData());
            QCOMPARE(GeneratedFolder::entriesOf(mails.path()), QStringList{"a3.eml"});
        } else {
            QVERIFY2(seen.contains("2 fichiers restaurés."), seen.constData());
            QCOMPARE(GeneratedFolder::entriesOf(mails.path()),
                     (QStringList{"a1.eml", "a2.eml", "a3.eml"}));
        }
    }
}

void TestCli::progressOnATerminalAtMostTenTimesASecond()
{
    if (!OnTerminal::available())
        QSKIP("no script(1) to give twindrop a terminal");
    Home home;
    TempFolder mails;
    // 6000 files whose texts repeat from i = 3000 on, so each text is shared by two files, such as
    // m5.eml and m3005.eml.
    for (int i = 0; i < 6000; ++i)
        mails.write(QStringLiteral("m%1.eml").arg(i), "Bonjour " + QByteArray::number(i % 3000));
    // The clock starts before the launch, so took covers the whole run and gives the bound below
    // room.
    QElapsedTimer clock;
    clock.start();
    OnTerminal terminal(home,
                        QStringLiteral("--scan '%1' --mode 2 --dry-run --json").arg(mails.path()));
    QCOMPARE(terminal.finish(60000), 0);
    const qint64 took = clock.elapsed();
    const QByteArray& seen = terminal.seen();
    // Files done of the total, duplicates so far, the rate and a bar, drawn over itself.
    const QRegularExpression line(
        QStringLiteral("\\r\\[[#-]{20}\\] \\d+/6000 fichiers, \\d+ doublons, \\d+ fichiers/s"));
    const qsizetype drawn = QString::fromUtf8(seen).count(line);
    QVERIFY2(drawn >= 1, seen.left(400).constData());
    // At most one drawing per 100 ms, plus one. For example, a run of 850 ms allows 850 / 100 + 1
    // = 9 drawings.
    QVERIFY2(drawn <= took / 100 + 1,
             qPrintable(QStringLiteral("%1 in %2 ms").arg(drawn).arg(took)));
    // The line is cleared before the report, which stays whole.
    QVERIFY(seen.contains("\r\x1b[K{"));
}

// The test process itself needs no GUI application, only a QCoreApplication.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
