#include "scan/WriteLease.h"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <linux/magic.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/vfs.h>

int WriteLeaseSeam::quietSeconds = WriteLease::kQuietSeconds;

namespace {

void onLeaseBreak(int) {}

// A broken lease is told to its holder with SIGIO, whose default action ends the process. A
// handler that does nothing, rather than SIG_IGN, which the programs twindrop starts would
// inherit; one the process already has is left as it is.
void survivesLeaseBreaks()
{
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current = {};
        if (::sigaction(SIGIO, nullptr, &current) != 0 || current.sa_handler != SIG_DFL ||
            (current.sa_flags & SA_SIGINFO))
            return;
        struct sigaction quiet = {};
        quiet.sa_handler = onLeaseBreak;
        quiet.sa_flags = SA_RESTART;
        sigemptyset(&quiet.sa_mask);
        ::sigaction(SIGIO, &quiet, nullptr);
    });
}

// Where other machines or a user-space server write the files, a lease sees only this machine's
// writers; and an NFS server without a delegation to give refuses every lease as if each file
// were being written.
bool writtenFromElsewhere(int fd)
{
    struct statfs info;
    if (::fstatfs(fd, &info) != 0)
        return true;
    switch (static_cast<unsigned long>(info.f_type)) {
    case NFS_SUPER_MAGIC:
    case SMB_SUPER_MAGIC:
    case CIFS_SUPER_MAGIC:
    case SMB2_SUPER_MAGIC:
    case FUSE_SUPER_MAGIC:
    case V9FS_MAGIC:
    case CEPH_SUPER_MAGIC:
    case AFS_SUPER_MAGIC:
    case AFS_FS_MAGIC:
    case CODA_SUPER_MAGIC:
    case OCFS2_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

bool changedMomentsAgo(int fd)
{
    struct stat info;
    struct timespec now;
    if (::fstat(fd, &info) != 0 || ::clock_gettime(CLOCK_REALTIME, &now) != 0)
        return true;
    const qint64 ageNs = (qint64(now.tv_sec) - qint64(info.st_ctim.tv_sec)) * 1000000000 +
                         (now.tv_nsec - info.st_ctim.tv_nsec);
    // A change time ahead of the clock (a server's clock ahead of ours) is no proof of quiet.
    return ageNs < qint64(WriteLeaseSeam::quietSeconds) * 1000000000;
}

} // namespace

WriteLease::~WriteLease()
{
    release();
}

bool WriteLease::take(int fd)
{
    release();
    if (writtenFromElsewhere(fd))
        return !changedMomentsAgo(fd);
    survivesLeaseBreaks();
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
        m_fd = fd;
        return true;
    }
    if (errno == EAGAIN)
        return false;
    // EINVAL, EACCES, ENOLCK...: this file system or this file's owner offers no lease.
    return !changedMomentsAgo(fd);
}

bool WriteLease::stillAlone() const
{
    // A break leaves the lease on its way to F_UNLCK until it is released.
    return m_fd < 0 || ::fcntl(m_fd, F_GETLEASE) == F_RDLCK;
}

void WriteLease::release()
{
    if (m_fd >= 0)
        ::fcntl(m_fd, F_SETLEASE, F_UNLCK);
    m_fd = -1;
}
