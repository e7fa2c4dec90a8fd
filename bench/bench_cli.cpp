// The scan without a window, as cron or a terminal runs it: `twindrop --scan FOLDER --auto` on a
// folder of real mails, timed as a whole process with its peak memory, against `cat` of the same
// folder measured in the same run; then the same command again (nothing left to move, every
// fingerprint in the cache).
//     bench_cli [--dry-run] --from FOLDER [mails [duplicates [mode]]]  (default 40000 4000 2)
// With --dry-run the scans move nothing: what the moves to the trash cost is the difference.
// The mails are taken from the files of FOLDER (see fillFromRealMails), files in the page cache.

#include "MailCorpus.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Child {
    qint64 us = -1;
    double peakMb = 0;
    int status = -1;
};

// The program run to its end with its output thrown away: its time and its own peak memory.
Child runChild(const QStringList& arguments)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : arguments)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    Child child;
    QElapsedTimer clock;
    clock.start();
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return child;
    int status = 0;
    struct rusage usage = {};
    if (wait4(pid, &status, 0, &usage) != pid)
        return child;
    child.us = clock.nsecsElapsed() / 1000;
    child.peakMb = usage.ru_maxrss / 1024.0;
    child.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return child;
}

qint64 catUs(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files);
    for (QString& name : names)
        name = folder + QLatin1Char('/') + name;
    names.prepend(QStringLiteral("--"));
    names.prepend(QStringLiteral("cat"));
    qint64 best = -1;
    for (int i = 0; i < 3; ++i) {
        const qint64 us = runChild(names).us;
        if (us < 0)
            return -1;
        best = best < 0 ? us : std::min(best, us);
    }
    return best;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString from;
    if (const qsizetype at = args.indexOf(QStringLiteral("--from"));
        at >= 0 && at + 1 < args.size()) {
        from = args[at + 1];
        args.remove(at, 2);
    }
    const bool dryRun = args.removeAll(QStringLiteral("--dry-run")) > 0;
    if (from.isEmpty()) {
        std::fprintf(stderr, "usage: bench_cli --from FOLDER [mails [duplicates [mode]]]\n");
        return 2;
    }
    const int mails = args.value(0, QStringLiteral("40000")).toInt();
    const int duplicates = args.value(1, QStringLiteral("4000")).toInt();
    const int mode = args.value(2, QStringLiteral("2")).toInt();

    // A home of the run's own: trash, journal and fingerprint cache start empty.
    QTemporaryDir home;
    QTemporaryDir folder;
    for (const char* name :
         {"XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"})
        qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
    qunsetenv("DISPLAY");
    qunsetenv("QT_QPA_PLATFORM");
    if (!fillFromRealMails(folder.path(), from, mails, duplicates)) {
        std::fprintf(stderr, "no mail in %s\n", qPrintable(from));
        return 1;
    }
    ::sync();
    const QStringList scan{QStringLiteral(TWINDROP_BINARY),
                           QStringLiteral("--scan"),
                           folder.path(),
                           QStringLiteral("--mode"),
                           QString::number(mode),
                           dryRun ? QStringLiteral("--dry-run") : QStringLiteral("--auto")};
    // The first reading brings the folder into the page cache.
    catUs(folder.path());
    const qint64 cat = catUs(folder.path());
    const Child first = runChild(scan);
    const int left = int(QDir(folder.path()).entryList(QDir::Files).size());
    const Child second = runChild(scan);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("twindrop --scan %s, mode %d, real mails: %d files, %d left, load %.2f\n"
                "  cat of the folder: %.3f s\n"
                "  first scan: %.3f s, ratio to cat %.2f, peak memory %.0f MB, status %d\n"
                "  second scan: %.3f s, ratio to cat %.2f, peak memory %.0f MB, status %d\n",
                dryRun ? "--dry-run" : "--auto", mode, mails, left, load[0], cat / 1e6,
                first.us / 1e6, double(first.us) / double(cat), first.peakMb, first.status,
                second.us / 1e6, double(second.us) / double(cat), second.peakMb, second.status);
    return first.status == 0 && second.status == 0 ? 0 : 1;
}
