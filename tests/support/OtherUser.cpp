/*
 * Picks an unused uid to act as another user and runs actions in a forked child that switches to
 * it. run() turns the child's exit status into the action's result, where status 2 or a signal
 * means the switch failed. lay() builds on run() to create a folder and a file owned by that uid,
 * or by the test, in the three ways Laid names.
 */
#include "support/OtherUser.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

OtherUser::OtherUser()
{
    // Only root can switch to an arbitrary uid; otherwise m_uid stays 0 and isAvailable() is
    // false.
    if (::getuid() != 0) {
        m_whyNot = QStringLiteral("needs to run as root to act as another user");
        return;
    }
    // Nothing of the machine's own accounts is touched as that user.
    for (uid_t uid = 54321; uid < 54421; ++uid) {
        // Both the passwd and the group entry must be free, because gid() reuses the uid's number.
        if (!::getpwuid(uid) && !::getgrgid(gid_t(uid))) {
            m_uid = uid;
            return;
        }
    }
    m_whyNot = QStringLiteral("no unused uid found to act as another user");
}

std::optional<bool> OtherUser::run(const std::function<bool()>& action) const
{
    if (!isAvailable())
        return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    // In the child: the kernel is asked to send it SIGKILL should its parent die.
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Supplementary groups and gid are dropped while the child is still root, since it can no
        // longer change them after setresuid; getuid() confirms the switch.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid(), gid(), gid()) != 0 ||
            ::setresuid(m_uid, m_uid, m_uid) != 0 || ::getuid() != m_uid)
            ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    // Retries when a signal interrupts the wait.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    // Exit status 2 (a failed switch) and death by a signal both give nullopt; 0 and 1 map to true
    // and false.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}

std::optional<bool> OtherUser::lay(Laid laid, const QByteArray& folder, const QByteArray& file,
                                   const QByteArray& contents) const
{
    // O_EXCL refuses an existing file, and fchmod sets the mode again because the umask trims the
    // mode given to open.
    const auto write = [&](mode_t mode) {
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL, mode);
        return fd >= 0 &&
               ::write(fd, contents.constData(), size_t(contents.size())) == contents.size() &&
               ::fchmod(fd, mode) == 0 && ::close(fd) == 0;
    };
    const auto openFolder = [&] {
        // chmod follows mkdir for the same reason: the umask would trim 0777.
        return ::mkdir(folder.constData(), 0777) == 0 && ::chmod(folder.constData(), 0777) == 0;
    };
    switch (laid) {
    case Laid::TheirFolder:
        return run([&] { return openFolder() && write(0644); });
    case Laid::Planted:
        // Planted: the test process makes the folder itself and only the file is made as the other
        // user.
        if (!openFolder())
            return false;
        return run([&] { return write(0644); });
    case Laid::OpenFile:
        break;
    }
    // OpenFile: the test process makes both, the folder private (0700) and the file writable by
    // all (0666).
    return ::mkdir(folder.constData(), 0700) == 0 && write(0666);
}
