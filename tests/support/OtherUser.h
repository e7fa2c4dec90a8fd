#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

// Another user of the machine, for tests whose fault is what that user may do: an uid that no
// account uses, acted as in a forked child (setresuid), so that what they read or write is tried
// for real. Needs root; whyNot() says why it is not available, for QSKIP.
class OtherUser {
public:
    OtherUser();
    bool isAvailable() const { return m_uid != 0; }
    const QString& whyNot() const { return m_whyNot; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return gid_t(m_uid); }

    // What action returns, run in a child process as this user; nullopt when the child could not
    // become the user. The child of a process with threads: action makes system calls only, on
    // what was prepared before.
    std::optional<bool> run(const std::function<bool()>& action) const;

private:
    uid_t m_uid = 0;
    QString m_whyNot;
};
