/*
 * Holds one open folder descriptor and reaches every file by name relative to it, so the files
 * come from the folder as it was opened and not from a path looked up again. open() closes any
 * earlier folder first, then either keeps the descriptor and path or reports why it failed.
 * openFile() refuses names that would leave the folder, notes whether the name itself is a
 * symbolic link (with the link's own stamp), and returns a File that owns the descriptor it
 * opened. A File hands its descriptor over when moved and closes it when destroyed, and sameFile()
 * tells two stamps apart only by device and inode.
 */
#include "scan/ScanFolder.h"

#include "base/FileAccessProbe.h"

#include "base/Errors.h"
#include "base/PathRules.h"
#include "scan/ReadOnlyFile.h"
#include "scan/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

ScanFolder::File::~File()
{
    close();
}

// The source is left with -1, so only one of the two objects ever closes the descriptor.
ScanFolder::File::File(File&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_name(std::move(other.m_name)),
      m_localName(std::move(other.m_localName)), m_stamp(other.m_stamp), m_isLink(other.m_isLink),
      m_linkStamp(other.m_linkStamp)
{
}

ScanFolder::File& ScanFolder::File::operator=(File&& other) noexcept
{
    // A self-move would otherwise close the very descriptor it is about to take back.
    if (this != &other) {
        // The descriptor held so far is closed before the other's is taken, else it would stay
        // open with no owner.
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
        m_localName = std::move(other.m_localName);
        m_stamp = other.m_stamp;
        m_isLink = other.m_isLink;
        m_linkStamp = other.m_linkStamp;
    }
    return *this;
}

void ScanFolder::File::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Reset to -1 so a second close() or the destructor after it does nothing.
    m_fd = -1;
}

FileStamp ScanFolder::File::stampNow() const
{
    struct stat info;
    // A closed File, or an fstat that fails, gives a default FileStamp.
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return FileStamp();
    return FileStamp::of(info);
}

ScanFolder::~ScanFolder()
{
    close();
}

bool ScanFolder::open(const QString& path, QString* reason)
{
    // Closing first means a failed open leaves no folder open and an empty path, not the previous
    // folder.
    close();
    FileAccessProbe::note("folder");
    const QByteArray local = base::PathRules::localPath(path);
    // O_DIRECTORY makes the open fail on anything but a folder; O_CLOEXEC keeps the descriptor out
    // of child processes; a path that converts to nothing is never passed to the system.
    const int fd =
        local.isEmpty() ? -1 : ::open(local.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // errno is read before any other call can change it; an empty converted path is reported
        // as if the folder did not exist.
        const int err = local.isEmpty() ? ENOENT : errno;
        if (reason)
            *reason =
                QStringLiteral("Impossible d'ouvrir le dossier \"%1\". %2")
                    .arg(base::PathRules::shownName(path), base::EInOutError::systemText(err));
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void ScanFolder::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_path.clear();
}

QString ScanFolder::fullName(const QString& name) const
{
    return base::PathRules::fullName(m_path, name);
}

FileStamp ScanFolder::stamp() const
{
    struct stat info;
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return FileStamp();
    return FileStamp::of(info);
}

ScanFolder::File ScanFolder::openFile(const QString& name) const
{
    const QString path = fullName(name);
    QByteArray local;
    // A listed name never holds "/": one that does would reach outside the folder.
    if (!base::PathRules::encodePath(name, local) || local.isEmpty() || local.contains('/') ||
        local == "." || local == "..")
        ThrowFileOpenError(path, base::EInOutError::systemText(ENOENT));
    File file;
    struct stat own;
    // AT_SYMLINK_NOFOLLOW looks at the name itself, so a link is seen as a link and not as its
    // target.
    const bool looked = ::fstatat(m_fd, local.constData(), &own, AT_SYMLINK_NOFOLLOW) == 0;
    if (looked && S_ISLNK(own.st_mode)) {
        file.m_isLink = true;
        // The link's own stamp is kept apart from m_stamp, which is taken for what was opened.
        file.m_linkStamp = FileStamp::of(own);
    }
    struct stat info;
    // Whether the name, not followed, was a regular file is false when the first look failed;
    // release() hands the descriptor to the File, which closes it from then on.
    file.m_fd =
        ReadOnlyFile::openAt(m_fd, local, path, &info, looked && S_ISREG(own.st_mode)).release();
    file.m_stamp = FileStamp::of(info);
    file.m_name = name;
    file.m_localName = local;
    return file;
}

FileStamp ScanFolder::stampOf(const QByteArray& localName) const
{
    struct stat info;
    // Flag 0 follows links, unlike openFile's first look, so a link name gets its target's stamp.
    if (m_fd < 0 || ::fstatat(m_fd, localName.constData(), &info, 0) != 0)
        return FileStamp();
    return FileStamp::of(info);
}

bool ScanFolder::sameFile(const FileStamp& a, const FileStamp& b)
{
    // A hard link to the same file has the same device and inode and so counts as the same file;
    // two invalid stamps never do.
    return a.isValid() && b.isValid() && a.device == b.device && a.inode == b.inode;
}
