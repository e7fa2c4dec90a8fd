#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

namespace base {

// A folder twindrop keeps for itself (its journals, its cache), opened once and then used through
// its descriptor alone. It is used only when it is this user's own and closed to others; one of
// the user's own that others may enter is closed (0700) first. Another user who made it first, or
// who could have put files in it, must never have twindrop read or write what they chose.
class PrivateFolder {
public:
    enum class Missing {
        Create, // missing folders on the way are created 0700
        Leave,  // a missing folder is not an error: isMissing() tells it
    };
    // How an open folder stands towards other users.
    enum class Privacy {
        Private,     // this user's, closed to others (closed just now, perhaps)
        OtherOwner,  // another user's
        CannotClose, // this user's, open to others, and the mode cannot be changed
        Unknown,     // fstat failed
    };

    PrivateFolder() = default;
    // Links on the way are followed (they are the user's own); the folder itself never is one.
    PrivateFolder(const QString& path, Missing missing);
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    bool isMissing() const { return m_missing; }
    int fd() const { return m_fd; }
    const QString& path() const { return m_path; }
    // Why it is not open, a French sentence naming the folder; empty when open or only missing.
    const QString& error() const { return m_error; }

    // Opens the file name of the folder with flags (O_RDONLY, O_RDWR | O_APPEND...): never
    // through a link, never a FIFO or device, and only a regular file of this user's that no one
    // else may write. -1 otherwise, with a French sentence naming the file in why (when given).
    int openFile(const QByteArray& name, int flags, QString* why = nullptr) const;
    // The names the folder holds, "." and ".." left out.
    QByteArrayList names() const;

    // The folder of the open descriptor (O_PATH will do) made private: when it is this user's
    // and open to others, its mode becomes 0700. err receives errno for CannotClose and Unknown.
    static Privacy makePrivate(int fd, int* err);
    // What making, opening or writing in a folder meets beyond the errors the I/O messages speak
    // French for (a full disk, a read-only file system...).
    static QString systemText(int err);

private:
    void reset();

    int m_fd = -1;
    bool m_missing = false;
    QString m_path;
    QString m_error;
};

} // namespace base
