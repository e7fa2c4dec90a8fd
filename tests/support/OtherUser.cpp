#include "support/OtherUser.h"

#include <cerrno>
#include <csignal>
#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

OtherUser::OtherUser()
{
    if (::getuid() != 0) {
        m_whyNot = QStringLiteral("needs to run as root to act as another user");
        return;
    }
    // Nothing of the machine's own accounts is touched as that user.
    for (uid_t uid = 54321; uid < 54421; ++uid) {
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
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::setgroups(0, nullptr) != 0 || ::setresgid(gid(), gid(), gid()) != 0 ||
            ::setresuid(m_uid, m_uid, m_uid) != 0 || ::getuid() != m_uid)
            ::_exit(2);
        ::_exit(action() ? 0 : 1);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1)
        return std::nullopt;
    return WEXITSTATUS(status) == 0;
}
