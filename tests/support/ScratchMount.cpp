/*
 * Gives a test its own small tmpfs inside a private mount namespace, with helpers that bind
 * folders, make them read-only, fill the file system or show a folder through bindfs. The
 * namespace is entered once per process and shared by every later ScratchMount; the constructor
 * then mounts the tmpfs. Each bind and FUSE view is recorded, so the destructor detaches them in
 * reverse order before detaching the tmpfs itself.
 */
#include "support/ScratchMount.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QString why(const char* what)
{
    // Gives 'what: reason', with the reason taken from errno right after the failed call.
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

bool ScratchMount::enterOwnNamespace()
{
    // Shared by all instances, so unshare is tried at most once: -1 before the attempt, 1 after
    // success, 0 after failure, whose text then lands in every later instance's m_error.
    static int entered = -1;
    static QString failure;
    if (entered < 0) {
        // Mounts made after this stay in this process; "/" private so none leaks back out.
        if (::unshare(CLONE_NEWNS) != 0)
            failure = why("unshare(CLONE_NEWNS)");
        else if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            failure = why("making / private");
        entered = failure.isEmpty() ? 1 : 0;
    }
    m_error = failure;
    return entered == 1;
}

ScratchMount::ScratchMount(const QString& path, int kilobytes) : m_path(path)
{
    if (!enterOwnNamespace())
        return;
    // The mount point must exist; mkpath also creates missing parent folders.
    QDir().mkpath(path);
    // For example, 64 kilobytes gives "size=64k,mode=0755".
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("twindrop-test", QFile::encodeName(path).constData(), "tmpfs", 0,
                options.constData()) != 0) {
        m_error = why("mounting a tmpfs");
        return;
    }
    m_mounted = true;
}

ScratchMount::~ScratchMount()
{
    // Reverse order, so a mount stacked on an earlier one is detached first; MNT_DETACH lets each
    // go even while files in it are still open.
    for (auto it = m_binds.crbegin(); it != m_binds.crend(); ++it)
        ::umount2(QFile::encodeName(*it).constData(), MNT_DETACH);
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
}

bool ScratchMount::remountReadOnly()
{
    return ::mount(nullptr, QFile::encodeName(m_path).constData(), nullptr, MS_REMOUNT | MS_RDONLY,
                   nullptr) == 0;
}

bool ScratchMount::fill()
{
    const QByteArray filler = QFile::encodeName(m_path + QStringLiteral("/filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray block(4096, 'x');
    bool full = false;
    for (;;) {
        const ssize_t n = ::write(fd, block.constData(), size_t(block.size()));
        // A short write is followed by one that says whether anything is left.
        if (n < 0) {
            // Only ENOSPC counts as full; any other error ends the loop and returns false.
            full = errno == ENOSPC;
            break;
        }
    }
    ::close(fd);
    return full;
}

bool ScratchMount::bindToItself(const QString& folder)
{
    return bind(folder, folder);
}

bool ScratchMount::bind(const QString& from, const QString& to)
{
    // Refused until the tmpfs is mounted; only a successful bind is recorded for the destructor.
    if (!m_mounted || ::mount(QFile::encodeName(from).constData(),
                              QFile::encodeName(to).constData(), nullptr, MS_BIND, nullptr) != 0)
        return false;
    m_binds << to;
    return true;
}

bool ScratchMount::bindReadOnly(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // A bind mount ignores MS_RDONLY when it is made, so the folder is bound first and then
    // remounted read-only.
    return bindToItself(folder) && ::mount(nullptr, path.constData(), nullptr,
                                           MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

bool ScratchMount::fuseView(const QString& from, const QString& to)
{
    if (!m_mounted)
        return false;
    // bindfs returns once its file system is mounted, its server left running in the background
    // until the mount goes.
    QProcess bindfs;
    bindfs.start(QStringLiteral("bindfs"), {from, to});
    // Allows thirty seconds; a timeout, a crash or a non-zero exit is reported with the process's
    // error text and stderr.
    if (!bindfs.waitForFinished(30000) || bindfs.exitStatus() != QProcess::NormalExit ||
        bindfs.exitCode() != 0) {
        m_error =
            QStringLiteral("bindfs: %1 %2")
                .arg(bindfs.errorString(), QString::fromLocal8Bit(bindfs.readAllStandardError()));
        return false;
    }
    // Recorded like a bind, so the destructor detaches the FUSE mount too.
    m_binds << to;
    return true;
}
