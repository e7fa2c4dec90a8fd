#include "support/SlowFuse.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

SlowFuse::SlowFuse(const QString& source, const QString& mountPoint, const QString& fileName,
                   Step step, int nth, int delayMs)
    : m_mountPoint(mountPoint)
{
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) {
        m_error = QStringLiteral("/dev/fuse cannot be opened: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    ::close(device);

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_events = ends[0];
    // The helper inherits the write end by its number; no other thread forks meanwhile.
    ::fcntl(ends[1], F_SETFD, 0);
    m_helper.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_helper.start(QStringLiteral(SLOWFUSE_PATH),
                   {source, mountPoint, fileName,
                    step == Step::Open ? QStringLiteral("open") : QStringLiteral("read"),
                    QString::number(nth), QString::number(delayMs), QString::number(ends[1])});
    const bool started = m_helper.waitForStarted(10000);
    ::close(ends[1]);
    if (!started) {
        m_error = QStringLiteral("slowfuse: %1").arg(m_helper.errorString());
        return;
    }
    // The helper says 'R' once the kernel has spoken to it; an end of file means it failed.
    if (!waitFor('R', 10000)) {
        m_helper.waitForFinished(5000);
        m_error = QStringLiteral("slowfuse could not mount its file system at %1: %2")
                      .arg(mountPoint, QString::fromLocal8Bit(m_helper.readAllStandardError()));
        return;
    }
    m_mounted = true;
}

SlowFuse::~SlowFuse()
{
    unmount();
    if (m_events >= 0)
        ::close(m_events);
}

void SlowFuse::unmount()
{
    if (m_helper.state() != QProcess::NotRunning) {
        // SIGTERM: the helper leaves its loop and unmounts, a slow request abandoned.
        m_helper.terminate();
        if (!m_helper.waitForFinished(5000)) {
            m_helper.kill();
            m_helper.waitForFinished(5000);
        }
    }
    // Whatever the helper left: a lazy unmount, which a blocked reader does not hold up.
    ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}

void SlowFuse::arm() const
{
    struct stat st;
    ::lstat(QFile::encodeName(m_mountPoint + QStringLiteral("/.arm")).constData(), &st);
}

bool SlowFuse::waitFor(char event, int timeoutMs) const
{
    if (m_events < 0)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        pollfd p{m_events, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        char got = 0;
        const ssize_t n = ::read(m_events, &got, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n != 1)
            return false;
        if (got == event)
            return true;
    }
}
