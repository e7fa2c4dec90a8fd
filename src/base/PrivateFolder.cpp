/*
 * Opens a folder by walking its path one component at a time through descriptors, creating missing
 * ones 0700 when asked, then checks the last one's owner and mode and closes it to others when it
 * is the user's own. A failure leaves it closed, with a French sentence in m_error or only flagged
 * missing. Once open, files are reached only by name relative to its descriptor, and openFile
 * refuses links, non-regular files, and files that belong to others or that others may write.
 */
#include "base/PrivateFolder.h"

#include "base/Errors.h"
#include "base/PathRules.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace base {

namespace {

// Folders on the way are only looked into.
constexpr int kWayFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Closes its descriptor on destruction or reset; release() hands it over. Copies are deleted so
// nothing is closed twice.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    void reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

QString shown(const QString& path)
{
    return PathRules::shownName(path);
}

QString cannotOpenFolder(const QString& path, int err)
{
    return QStringLiteral("Le dossier \"%1\" ne peut pas être ouvert : %2")
        .arg(shown(path), PrivateFolder::systemText(err));
}

// Why name in parent, which could not be opened as a folder, is not one; looked at only to say so.
QString notAFolder(int parent, const QByteArray& name, const QString& path, int err)
{
    struct stat st;
    // Only ENOTDIR and ELOOP mean something other than a folder is there; it is then looked at
    // without following links, to tell a link from a file.
    if ((err != ENOTDIR && err != ELOOP) ||
        ::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return cannotOpenFolder(path, err);
    if (S_ISLNK(st.st_mode))
        return QStringLiteral("Le dossier \"%1\" est un lien symbolique, il n'est pas utilisé.")
            .arg(shown(path));
    return QStringLiteral("\"%1\" n'est pas un dossier.").arg(shown(path));
}

} // namespace

// Three cases get their own French here; every other errno is worded by EInOutError::systemText.
QString PrivateFolder::systemText(int err)
{
    switch (err) {
    case ENOTDIR:
        return QStringLiteral("Un élément du chemin n'est pas un dossier.");
    case EROFS:
        return QStringLiteral("Le système de fichiers est en lecture seule.");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("Le disque est plein.");
    default:
        return EInOutError::systemText(err);
    }
}

PrivateFolder::Privacy PrivateFolder::makePrivate(int fd, int* err)
{
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        *err = errno;
        return Privacy::Unknown;
    }
    // Another user's folder is reported, never changed.
    if (st.st_uid != ::getuid())
        return Privacy::OtherOwner;
    // 077 keeps the group and other bits: 0700 gives 0 and stays as is, while 0755 gives 055 and
    // is closed to 0700.
    if ((st.st_mode & 077) == 0)
        return Privacy::Private;
    // A descriptor of its own: the one given may be O_PATH, which fchmod refuses.
    const Fd folder(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0 || ::fchmod(folder.get(), 0700) != 0) {
        *err = errno;
        return Privacy::CannotClose;
    }
    return Privacy::Private;
}

PrivateFolder::PrivateFolder(const QString& path, Missing missing) : m_path(path)
{
    const QByteArray local = PathRules::localPath(path);
    // Leading, doubled or trailing slashes leave empty parts, which are dropped: "/a//b/" gives
    // "a" and "b". A path of only slashes leaves none.
    QByteArrayList parts = local.split('/');
    parts.removeAll(QByteArray());
    if (local.isEmpty() || parts.isEmpty()) {
        m_error = cannotOpenFolder(path, ENOENT);
        return;
    }
    // The last part alone is checked for privacy and never followed.
    const QByteArray last = parts.takeLast();
    Fd way(::open(local.startsWith('/') ? "/" : ".", kWayFlags));
    if (way.get() < 0) {
        m_error = cannotOpenFolder(path, errno);
        return;
    }
    for (const QByteArray& part : std::as_const(parts)) {
        int next = ::openat(way.get(), part.constData(), kWayFlags);
        // Leave stops at the first missing part, with no error and no descriptor.
        if (next < 0 && errno == ENOENT) {
            if (missing == Missing::Leave) {
                m_missing = true;
                return;
            }
            // EEXIST is taken as success, since the part appeared after the failed open. The
            // reopen adds O_NOFOLLOW, so a link found there now is refused.
            if (::mkdirat(way.get(), part.constData(), 0700) != 0 && errno != EEXIST) {
                m_error = cannotOpenFolder(path, errno);
                return;
            }
            next = ::openat(way.get(), part.constData(), kWayFlags | O_NOFOLLOW);
        }
        if (next < 0) {
            m_error = cannotOpenFolder(path, errno);
            return;
        }
        way.reset(next);
    }
    // Only Create makes the last folder; when it exists already, its owner and mode are still
    // checked below.
    if (missing == Missing::Create && ::mkdirat(way.get(), last.constData(), 0700) != 0 &&
        errno != EEXIST) {
        m_error = cannotOpenFolder(path, errno);
        return;
    }
    Fd folder(
        ::openat(way.get(), last.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
        const int err = errno;
        // Other errors, a link (ELOOP) or a file (ENOTDIR) included, become the sentence of
        // notAFolder.
        if (err == ENOENT && missing == Missing::Leave)
            m_missing = true;
        else
            m_error = notAFolder(way.get(), last, path, err);
        return;
    }
    int err = 0;
    switch (makePrivate(folder.get(), &err)) {
    case Privacy::Private:
        m_fd = folder.release();
        return;
    case Privacy::OtherOwner:
        m_error =
            QStringLiteral("Le dossier \"%1\" appartient à un autre utilisateur, il n'est pas "
                           "utilisé.")
                .arg(shown(path));
        return;
    case Privacy::CannotClose:
        m_error = QStringLiteral("Le dossier \"%1\" est accessible aux autres utilisateurs et ne "
                                 "peut pas être fermé, il n'est pas utilisé : %2")
                      .arg(shown(path), PrivateFolder::systemText(err));
        return;
    case Privacy::Unknown:
        m_error = cannotOpenFolder(path, err);
        return;
    }
}

PrivateFolder::~PrivateFolder()
{
    reset();
}

// The moved-from object keeps -1, so its destructor closes nothing.
PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_missing(other.m_missing),
      m_path(std::move(other.m_path)), m_error(std::move(other.m_error))
{
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept
{
    if (this != &other) {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        m_missing = other.m_missing;
        m_path = std::move(other.m_path);
        m_error = std::move(other.m_error);
    }
    return *this;
}

void PrivateFolder::reset()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

int PrivateFolder::openFile(const QByteArray& name, int flags, QString* why) const
{
    const QString path = shown(PathRules::fullName(m_path, PathRules::decodeName(name)));
    const auto refuse = [&](const QString& text) {
        if (why)
            *why = text;
        return -1;
    };
    const auto cannotOpen = [&](int err) {
        return refuse(QStringLiteral("Le fichier \"%1\" ne peut pas être ouvert : %2")
                          .arg(path, PrivateFolder::systemText(err)));
    };
    // A closed folder refuses with its own error, or with a missing-folder sentence when it was
    // only missing.
    if (m_fd < 0)
        return refuse(m_error.isEmpty() ? cannotOpenFolder(m_path, ENOENT) : m_error);
    // Only a single entry name is accepted, so the open never leaves the folder: "a/b", "." and
    // ".." are refused as missing.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return cannotOpen(ENOENT);
    const QString notRegular =
        QStringLiteral("Le fichier \"%1\" n'est pas un fichier ordinaire, il n'est pas utilisé.")
            .arg(path);
    // Looked at first so that a FIFO or a device is never opened, and checked again once open.
    struct stat st;
    // When this look fails, for example because the name does not exist, the open below reports
    // the reason.
    if (::fstatat(m_fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode))
        return refuse(S_ISLNK(st.st_mode)
                          ? QStringLiteral("Le fichier \"%1\" est un lien symbolique, il n'est "
                                           "pas utilisé.")
                                .arg(path)
                          : notRegular);
    // O_CREAT is stripped so nothing is created, O_NOFOLLOW refuses a link, and O_NONBLOCK keeps
    // the open from waiting on a FIFO put in place after the look above.
    Fd file(::openat(m_fd, name.constData(),
                     (flags & ~O_CREAT) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        return cannotOpen(errno);
    if (!S_ISREG(st.st_mode))
        return refuse(notRegular);
    if (st.st_uid != ::getuid())
        return refuse(QStringLiteral("Le fichier \"%1\" appartient à un autre utilisateur, il "
                                     "n'est pas utilisé.")
                          .arg(path));
    // 022 keeps the group and other write bits: 0644 passes, 0664 is refused.
    if (st.st_mode & 022)
        return refuse(QStringLiteral("Le fichier \"%1\" peut être modifié par d'autres "
                                     "utilisateurs, il n'est pas utilisé.")
                          .arg(path));
    // Clears O_NONBLOCK so the caller's reads and writes block as usual.
    const int status = ::fcntl(file.get(), F_GETFL);
    if (status != -1)
        ::fcntl(file.get(), F_SETFL, status & ~O_NONBLOCK);
    return file.release();
}

QByteArrayList PrivateFolder::names() const
{
    QByteArrayList names;
    if (m_fd < 0)
        return names;
    // A new descriptor is opened because fdopendir takes over the one it is given and closedir
    // closes it; m_fd stays the folder's.
    const int fd = ::openat(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return names;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.append(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace base
