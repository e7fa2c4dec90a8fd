/*
 * Opens a file for reading after checking by name that it is a regular file, then checks again
 * through the descriptor, since the name may change in between. A file of kFileSizeLimit bytes or
 * more is refused. Every failure raises a file-open error that carries the path. The object owns
 * its descriptor and closes it once; moving transfers it.
 */
#include "scan/ReadOnlyFile.h"

#include "base/FileAccessProbe.h"

#include "base/Errors.h"
#include "base/PathRules.h"
#include "scan/TextCodec.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

QString notRegularReason(mode_t mode)
{
    // A folder gets the system's own wording; every other kind gets a fixed sentence.
    if (S_ISDIR(mode))
        return base::EInOutError::systemText(EISDIR);
    return QStringLiteral("Ce n'est pas un fichier ordinaire.");
}

} // namespace

ReadOnlyFile ReadOnlyFile::open(const QString& path)
{
    QByteArray name;
    // A text that names no file must not be bent into one that names another.
    if (!base::PathRules::encodePath(path, name) || name.isEmpty())
        ThrowFileOpenError(
            path, QStringLiteral("Le nom du fichier ne peut pas être codé pour le système."));
    // Relative to the current directory, as any plain path is.
    return openAt(AT_FDCWD, name, path);
}

ReadOnlyFile ReadOnlyFile::openAt(int folderFd, const QByteArray& name, const QString& path,
                                  struct stat* given, bool seenRegular)
{
    FileAccessProbe::note("open");
    struct stat own;
    // When the caller passes a stat, it receives what the opened descriptor reports.
    struct stat& info = given ? *given : own;
    // Checked before opening so that a FIFO or a device is never even opened.
    if (!seenRegular) {
        if (::fstatat(folderFd, name.constData(), &info, 0) != 0)
            ThrowFileOpenError(path, base::EInOutError::systemText(errno));
        if (!S_ISREG(info.st_mode))
            ThrowFileOpenError(path, notRegularReason(info.st_mode));
    }
    ReadOnlyFile file(
        ::openat(folderFd, name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY), path,
        0);
    if (file.m_fd < 0)
        ThrowFileOpenError(path, base::EInOutError::systemText(errno));
    // The name may have been given to another kind of file since the first look.
    if (::fstat(file.m_fd, &info) != 0)
        ThrowFileOpenError(path, base::EInOutError::systemText(errno));
    if (!S_ISREG(info.st_mode))
        ThrowFileOpenError(path, notRegularReason(info.st_mode));
    if (info.st_size >= kFileSizeLimit)
        ThrowFileOpenError(path, FileTooLargeReason());
    file.m_size = info.st_size;
    return file;
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_size(other.m_size)
{
}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept
{
    // A self-move would otherwise close the descriptor it keeps.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_size = other.m_size;
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}
