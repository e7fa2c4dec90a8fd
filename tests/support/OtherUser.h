#pragma once

#include <QByteArray>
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

    // Where a file of twindrop's own is found laid by this user, the ways a shared folder lets
    // them:
    enum class Laid {
        TheirFolder, // they made the folder (0777) and the file in it
        Planted,     // the user's folder open to all (0777), the file theirs
        OpenFile,    // the user's private folder, the file the user's but writable by all
    };
    // Makes folder and its file with contents as laid says. false when something failed;
    // nullopt when the child could not become the user.
    std::optional<bool> lay(Laid laid, const QByteArray& folder, const QByteArray& file,
                            const QByteArray& contents) const;

private:
    uid_t m_uid = 0;
    QString m_whyNot;
};
