// A full automatic scan, offscreen, of a folder of generated e-mails holding duplicates, then a
// second scan of the same folder, in each mode asked for:
//     bench_scan [--cold] [--user] [--attachments] [--from FOLDER] [mails [duplicates [modes...]]]
//                                                                      (default 4000 400 2)
// Each time is printed with its ratio to reading every file of the folder once, measured in the
// same run, and the peak memory of the process. With --cold (root only) the page cache is dropped
// before the reading and again before the first scan, as for a folder not read since boot.
// With --user the scan runs as a user meets it: on the platform given (an X server: see
// bench_x.sh), with the beep on as at a first start, the first scan compared with `cat` of the
// folder and the second with `jdupes` on it, each measured in the same run. With --attachments
// every mail carries a base64 attachment of 4 to 60 KB and its copies are the same bytes. With
// --from the mails are real ones, taken from the files of FOLDER (see fillFromRealMails).
// During the first scan a 10 ms timer runs on the window's thread: the longest gap between two
// of its ticks is how long the window went without answering.

#include "app/ScanRun.h"
#include "app/TForm1.h"
#include "MailCorpus.h"
#include "scan/FingerprintIndex.h"
#include "settings/SettingsHelpers.h"
#include "support/DialogAnswerer.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

// --attachments: mails as exported with an attachment, their copies the same bytes, as copies
// of real mail mostly are.
bool g_attachments = false;
// --from: a folder of real mails to take the mails from instead of generating them.
QString g_realMails;

// A trash, a settings file and a generated folder of mails of the process's own, the scan
// automatic in the given mode.
void prepare(const QTemporaryDir& home, const QTemporaryDir& data, const QTemporaryDir& folder,
             int mails, int duplicates, int mode)
{
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    SetExecutablePathForTesting(home.filePath("twindrop"));
    if (g_realMails.isEmpty())
        fillMailFolder(folder.path(), mails, duplicates, g_attachments);
    else if (!fillFromRealMails(folder.path(), g_realMails, mails, duplicates))
        qFatal("no mail in %s", qPrintable(g_realMails));
    IniWriteString("OPTIONS", "DOSSIER", folder.path());
    IniWriteString("OPTIONS", "MASQUE", QString());
    IniWriteString("OPTIONS", "AUTO", "1");
    IniWriteString("OPTIONS", "MODE", QString::number(mode));
    // A first scan meets the folder for the first time: no fingerprints kept by earlier runs,
    // whose folders are long gone, are read.
    QFile::remove(FingerprintIndex::cachePath());
    // A user's folder is on the disk, not waiting in the page cache to be written: a scan that
    // flushes its trash records would otherwise pay for writing the generated mails too.
    ::sync();
}

// The baseline: every file of the folder opened and read whole, once.
qint64 readEveryFileUs(const QString& folder)
{
    QElapsedTimer clock;
    clock.start();
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (const QString& name : regularFilesIn(folder)) {
        const int fd = ::open(QFile::encodeName(folder + "/" + name).constData(), O_RDONLY);
        if (fd < 0)
            continue;
        while (::read(fd, buffer.data(), size_t(buffer.size())) > 0) {
        }
        ::close(fd);
    }
    return clock.nsecsElapsed() / 1000;
}

// False when the cache cannot be dropped (not root).
bool dropPageCache()
{
    ::sync();
    QFile control(QStringLiteral("/proc/sys/vm/drop_caches"));
    return control.open(QIODevice::WriteOnly) && control.write("3\n") == 2;
}

double peakMegabytes()
{
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// Another program run over every file of the folder, its output thrown away; -1 when it cannot
// be run.
qint64 programUs(const QString& program, const QStringList& arguments, const QString& folder)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1) ||
        process.exitStatus() != QProcess::NormalExit)
        return -1;
    return clock.nsecsElapsed() / 1000;
}

// The shortest of three runs: a single run of a few milliseconds varies by half.
qint64 bestOfThree(const std::function<qint64()>& run)
{
    qint64 best = -1;
    for (int i = 0; i < 3; ++i) {
        const qint64 us = run();
        if (us < 0)
            return -1;
        best = best < 0 ? us : std::min(best, us);
    }
    return best;
}

qint64 catUs(const QString& folder)
{
    QStringList names = regularFilesIn(folder);
    names.prepend(QStringLiteral("--"));
    return bestOfThree([&] { return programUs(QStringLiteral("cat"), names, folder); });
}

// How long the window's thread goes without answering: a 10 ms timer on that thread, the gaps
// between its ticks kept while a scan runs.
class TickGaps {
public:
    TickGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_gaps.push_back(now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_gaps.clear();
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    // The gap still open when the scan ends counts too.
    void stop()
    {
        m_gaps.push_back(m_clock.nsecsElapsed() - m_last);
        m_timer.stop();
        std::sort(m_gaps.begin(), m_gaps.end());
    }
    double longestMs() const { return m_gaps.empty() ? 0.0 : m_gaps.back() / 1e6; }
    double percentileMs(double p) const
    {
        if (m_gaps.empty())
            return 0.0;
        const auto at = std::min(m_gaps.size() - 1, size_t(p / 100.0 * double(m_gaps.size())));
        return m_gaps[at] / 1e6;
    }
    size_t ticks() const { return m_gaps.size(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::vector<qint64> m_gaps;
};

qint64 scanUs(TForm1& form, TickGaps* gaps = nullptr)
{
    DialogAnswerer answers;
    answers.setDefaultKeys({Qt::Key_Return}, 1);
    QElapsedTimer clock;
    clock.start();
    if (gaps)
        gaps->start();
    QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button1")), Qt::LeftButton);
    // A scan that hands control back while it runs is waited for.
    while (form.findChild<QPushButton*>(QStringLiteral("Button1"))->text() == QLatin1String("STOP"))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    const qint64 us = clock.nsecsElapsed() / 1000;
    if (gaps)
        gaps->stop();
    return us;
}

qint64 startedAt()
{
    static const qint64 at = QDateTime::currentMSecsSinceEpoch();
    return at;
}

// One scan and a second one as a user meets them, each with its ratio to another program.
int runAsUser(const QStringList& args)
{
    const int mails = args.size() > 1 ? args[1].toInt() : 4400;
    const int duplicates = args.size() > 2 ? args[2].toInt() : mails * 3 / 10;
    const int mode = args.size() > 3 ? args[3].toInt() : 2;
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));

    QTemporaryDir home, data, folder;
    prepare(home, data, folder, mails, duplicates, mode);
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) {
        std::fprintf(stderr, "the window was never shown\n");
        return 1;
    }
    QApplication::processEvents();

    // The first reading brings the folder into the page cache.
    catUs(folder.path());
    const qint64 cat = catUs(folder.path());
    if (cat < 0) {
        std::fprintf(stderr, "cat could not be run\n");
        return 1;
    }
    // For a profiler told to wait (perf record -D): what comes before is the folder's making.
    std::fprintf(stderr, "first scan starts %lld ms after the start\n",
                 qlonglong(QDateTime::currentMSecsSinceEpoch() - startedAt()));
    TickGaps firstGaps, secondGaps;
    const qint64 first = scanUs(form, &firstGaps);
    const int found = form.scan()->summary().found;
    const int left = int(regularFilesIn(folder.path()).size());
    const qint64 second = scanUs(form, &secondGaps);
    const qint64 jdupesUs = jdupes.isEmpty() ? -1 : bestOfThree([&] {
        return programUs(jdupes, {QStringLiteral("-q"), folder.path()}, folder.path());
    });

    std::printf("platform %s, beep %s, mode %d%s%s: %d files, %d duplicates found, %d left\n"
                "  cat of the folder: %.3f s\n"
                "  first scan: %.3f s, ratio to cat %.2f\n",
                qPrintable(QGuiApplication::platformName()),
                form.findChild<QAction*>(QStringLiteral("chk_BEEP"))->isChecked() ? "on" : "off",
                mode, g_attachments ? ", mails with attachments" : "",
                g_realMails.isEmpty() ? "" : ", real mails", mails, found, left, cat / 1e6,
                first / 1e6, double(first) / double(cat));
    if (jdupesUs > 0)
        std::printf("  jdupes on the folder: %.3f s\n"
                    "  second scan: %.3f s, ratio to jdupes %.2f\n",
                    jdupesUs / 1e6, second / 1e6, double(second) / double(jdupesUs));
    else
        std::printf("  second scan: %.3f s (no ratio: jdupes %s)\n", second / 1e6,
                    jdupes.isEmpty() ? "is not installed" : "failed");
    std::printf("  window's thread, 10 ms timer: longest gap %.1f ms in the first scan (99th "
                "percentile %.1f ms, %zu ticks), %.1f ms in the second\n",
                firstGaps.longestMs(), firstGaps.percentileMs(99), firstGaps.ticks(),
                secondGaps.longestMs());
    std::printf("  peak memory: %.1f MB\n", peakMegabytes());
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    startedAt();
    bool user = false;
    for (int i = 1; i < argc; ++i)
        user = user || QByteArray(argv[i]) == "--user";
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !user)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    QStringList args = app.arguments();
    const bool cold = args.removeAll(QStringLiteral("--cold")) > 0;
    g_attachments = args.removeAll(QStringLiteral("--attachments")) > 0;
    const qsizetype from = args.indexOf(QStringLiteral("--from"));
    if (from > 0 && from + 1 < args.size()) {
        g_realMails = args[from + 1];
        args.remove(from, 2);
    }
    args.removeAll(QStringLiteral("--user"));
    if (user)
        return runAsUser(args);
    const int mails = args.size() > 1 ? args[1].toInt() : 4000;
    const int duplicates = args.size() > 2 ? args[2].toInt() : mails / 10;
    QList<int> modes;
    for (int i = 3; i < args.size(); ++i)
        modes << args[i].toInt();
    if (modes.isEmpty())
        modes = {2};

    for (int mode : modes) {
        QTemporaryDir home, data, folder;
        prepare(home, data, folder, mails, duplicates, mode);
        TForm1 form;
        form.show();
        // Sounds would measure the sound server, not the scan.
        form.findChild<QAction*>(QStringLiteral("chk_BEEP"))->setChecked(false);
        // A user's window is on screen before the scan starts.
        QApplication::processEvents();
        if (cold && !dropPageCache()) {
            std::fprintf(stderr, "--cold needs root to drop the page cache\n");
            return 1;
        }
        const qint64 baseline = readEveryFileUs(folder.path());
        if (cold)
            dropPageCache();
        TickGaps gaps;
        const qint64 first = scanUs(form, &gaps);
        const int found = form.scan()->summary().found;
        const int left = int(regularFilesIn(folder.path()).size());
        const qint64 second = scanUs(form);
        std::printf("mode %d%s%s: %d files, %d duplicates found, %d left\n"
                    "  reading every file once: %.3f s\n"
                    "  scan: %.3f s, ratio %.2f, window's thread's longest gap %.1f ms (99th "
                    "percentile %.1f ms)\n"
                    "  second scan: %.3f s (%.3f s per 4,000 files)\n"
                    "  peak memory: %.1f MB (%.2f KB per file)\n",
                    mode, cold ? " (cold cache)" : "", g_realMails.isEmpty() ? "" : ", real mails",
                    mails, found, left, baseline / 1e6, first / 1e6,
                    double(first) / double(baseline), gaps.longestMs(), gaps.percentileMs(99),
                    second / 1e6, second / 1e6 * 4000.0 / left, peakMegabytes(),
                    peakMegabytes() * 1024.0 / mails);
        std::fflush(stdout);
    }
    return 0;
}
