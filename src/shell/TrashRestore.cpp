/*
 * Puts files that a move journal records as sent to the trash back into their folders, and tidies
 * journals that an interrupted scan left open. Both restore and settle walk the journal's moves
 * and get each origin folder and each trash from one Opened cache, so every folder is opened and
 * checked once and then used only through its descriptor. restore accepts an entry only if its
 * device, inode, size, modification time and, when asked, its text all match the journal; it moves
 * the entry back without replacing anything, checks it again and drops its record. settle removes
 * records for moves that never happened and rewrites missing or unreadable records; settleAll runs
 * it over every open journal in a folder.
 */
#include "shell/TrashRestore.h"

#include "base/Errors.h"
#include "base/PathRules.h"
#include "shell/RecycleBin.h"

#include <QHash>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// O_PATH descriptors serve only as anchors for the *at calls and for fstat, not for reading;
// O_CLOEXEC keeps them out of child processes.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Owns one descriptor and closes it when destroyed. Opened hands it out through shared_ptr, so all
// moves from one folder share a single descriptor.
struct OpenFolder {
    int fd = -1;
    QString error; // why it could not be used, when fd < 0
    ~OpenFolder()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Only a failure to open files/ is reported. When info/ cannot be opened its fd is -1, and
// removing or rewriting records is then skipped.
struct OpenTrash {
    OpenFolder files;
    OpenFolder info;
};

QString shown(const QByteArray& path)
{
    return base::PathRules::shownName(base::PathRules::decodeName(path));
}

// The time is in nanoseconds and is compared exactly with the journal's value: tv_sec 2 and
// tv_nsec 5 give 2000000005.
qint64 modifiedNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Identity is device plus inode as the journal recorded them, so a different file given the same
// name does not match.
bool sameFile(const struct stat& st, const JournalMove& move)
{
    return quint64(st.st_dev) == move.device && quint64(st.st_ino) == move.inode;
}

// Never onto an existing name: where the file system cannot promise that for a rename, a hard
// link does; with neither, the file stays in the trash.
int moveNoReplace(int fromFd, const QByteArray& from, int toFd, const QByteArray& to)
{
    // RENAME_NOREPLACE fails with EEXIST when the target exists. EINVAL or ENOSYS mean the file
    // system or kernel lacks the flag, and only then is the hard-link route tried, since linkat
    // also refuses an existing target.
    if (::renameat2(fromFd, from.constData(), toFd, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    if (::linkat(fromFd, from.constData(), toFd, to.constData(), 0) != 0)
        return -1;
    return ::unlinkat(fromFd, from.constData(), 0) == 0 ? 0 : -1;
}

// The path is reopened, and its device and inode must match those recorded at scan time. A folder
// replaced at the same path is refused, and every move from it gets the same error text.
std::unique_ptr<OpenFolder> openOriginal(const JournalMove& move)
{
    auto folder = std::make_unique<OpenFolder>();
    folder->fd = ::open(move.folder.constData(), kFolderFlags);
    if (folder->fd < 0) {
        folder->error = QStringLiteral("Le dossier d'origine ne peut pas être ouvert : %1")
                            .arg(base::EInOutError::systemText(errno));
        return folder;
    }
    struct stat st;
    if (::fstat(folder->fd, &st) != 0 || quint64(st.st_dev) != move.folderDevice ||
        quint64(st.st_ino) != move.folderInode) {
        ::close(folder->fd);
        folder->fd = -1;
        folder->error =
            QStringLiteral("Le dossier d'origine a été remplacé par un autre depuis l'analyse.");
    }
    return folder;
}

// files and info are opened relative to the root's descriptor, and a symbolic link in their place
// is not followed. Either error is then wrapped with the trash's shown name.
std::unique_ptr<OpenTrash> openTrash(const QByteArray& root)
{
    auto trash = std::make_unique<OpenTrash>();
    const int rootFd = ::open(root.constData(), kFolderFlags);
    if (rootFd >= 0) {
        trash->files.fd = ::openat(rootFd, "files", kFolderFlags | O_NOFOLLOW);
        if (trash->files.fd < 0)
            trash->files.error = base::EInOutError::systemText(errno);
        trash->info.fd = ::openat(rootFd, "info", kFolderFlags | O_NOFOLLOW);
        ::close(rootFd);
    } else {
        trash->files.error = base::EInOutError::systemText(errno);
    }
    if (trash->files.fd < 0)
        trash->files.error = QStringLiteral("La corbeille \"%1\" ne peut pas être ouverte : %2")
                                 .arg(shown(root), trash->files.error);
    return trash;
}

// The folders and trashes of a journal's moves, each opened once.
class Opened {
public:
    std::shared_ptr<OpenFolder> folder(const JournalMove& move)
    {
        // The key joins the path with the recorded identity, and '\0' cannot occur inside a path.
        // The same path recorded with two different identities is therefore opened and checked
        // separately.
        const QByteArray key = move.folder + '\0' + QByteArray::number(move.folderDevice) + ':' +
                               QByteArray::number(move.folderInode);
        if (!m_folders.contains(key))
            m_folders.insert(key, openOriginal(move));
        return m_folders.value(key);
    }
    std::shared_ptr<OpenTrash> trash(const JournalMove& move)
    {
        // Trashes are keyed by their root bytes alone, because the trash side has no recorded
        // identity to check.
        if (!m_trashes.contains(move.trashRoot))
            m_trashes.insert(move.trashRoot, openTrash(move.trashRoot));
        return m_trashes.value(move.trashRoot);
    }

private:
    QHash<QByteArray, std::shared_ptr<OpenFolder>> m_folders;
    QHash<QByteArray, std::shared_ptr<OpenTrash>> m_trashes;
};

// The scan stopped between its record and the move: the file is still in its folder and the
// trash holds nothing under its name. The record made for it is removed, so that no trash client
// lists a file that is not there. A confirmed move found undone was put back by someone else.
bool neverMoved(const JournalMove& move, const OpenFolder& folder, const OpenTrash& trash)
{
    // This holds only for a Pending move whose folder is open and still holds, under its name, the
    // very file the journal recorded.
    struct stat atHome;
    if (move.state != JournalMove::State::Pending || folder.fd < 0 ||
        ::fstatat(folder.fd, move.name.constData(), &atHome, AT_SYMLINK_NOFOLLOW) != 0 ||
        !sameFile(atHome, move))
        return false;
    if (trash.info.fd >= 0)
        ::unlinkat(trash.info.fd, (move.trashName + ".trashinfo").constData(), 0);
    return true;
}

// Whether the trash record of an entry says where it came from, as trash clients read it.
bool recordReadable(int infoFd, const QByteArray& trashName)
{
    // O_NONBLOCK keeps a FIFO placed under the record's name from blocking the open, and the
    // regular-file check stops it from being read.
    const int fd = ::openat(infoFd, (trashName + ".trashinfo").constData(),
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    char buffer[8192];
    // One read of at most 8192 bytes, so a longer record is judged on its first part only.
    ssize_t n = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
        n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    if (n <= 0)
        return false;
    const QByteArray text(buffer, n);
    // Each key must begin a line, and the header must be the first line.
    return text.startsWith("[Trash Info]\n") && text.contains("\nPath=") &&
           text.contains("\nDeletionDate=") && !text.contains('\0');
}

} // namespace

// Each move goes through a fixed chain of checks: trash open, entry present, same identity, same
// size and time, same text, origin folder open, move back, check again. The first check that fails
// records its reason against the shown original path and moves on to the next entry.
TrashRestore::Result TrashRestore::restore(const JournalContents& journal, const TextPrint& print)
{
    Result result;
    Opened opened;
    for (const JournalMove& move : journal.moves) {
        if (!move.mayBeInTrash())
            continue;
        const QString path = shown(move.originalPath());
        auto failed = [&](const QString& reason) { result.failures.append({path, reason}); };

        const std::shared_ptr<OpenFolder> folder = opened.folder(move);
        const std::shared_ptr<OpenTrash> trash = opened.trash(move);
        if (trash->files.fd < 0) {
            failed(trash->files.error);
            continue;
        }

        struct stat inTrash;
        if (::fstatat(trash->files.fd, move.trashName.constData(), &inTrash, AT_SYMLINK_NOFOLLOW) !=
            0) {
            // errno is saved because neverMoved makes system calls that can overwrite it.
            const int err = errno;
            if (err == ENOENT && neverMoved(move, *folder, *trash)) {
                result.neverMovedSequences.append(move.sequence);
                continue;
            }
            failed(err == ENOENT ? QStringLiteral("Il n'est plus dans la corbeille.")
                                 : base::EInOutError::systemText(err));
            continue;
        }
        if (!sameFile(inTrash, move)) {
            failed(QStringLiteral("La corbeille contient sous son nom un autre fichier que celui "
                                  "qui y a été placé."));
            continue;
        }
        if (qint64(inTrash.st_size) != move.size || modifiedNs(inTrash) != move.modifiedNs) {
            failed(QStringLiteral("Il a été modifié depuis qu'il a été placé dans la corbeille."));
            continue;
        }
        // Rewritten in place with the same size and time, it is still that inode: only its text
        // tells.
        if (print && !move.print.isEmpty() && S_ISREG(inTrash.st_mode)) {
            // The text is read only from a descriptor that fstat confirms is the checked inode, so
            // a file swapped in after the fstatat above is never read as this file's text. An
            // empty print counts as unreadable.
            const int fd = ::openat(trash->files.fd, move.trashName.constData(),
                                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            struct stat opened;
            QByteArray now;
            if (fd >= 0 && ::fstat(fd, &opened) == 0 && sameFile(opened, move))
                now = print(fd);
            if (fd >= 0)
                ::close(fd);
            if (now.isEmpty()) {
                failed(QStringLiteral("Son texte ne peut pas être lu dans la corbeille."));
                continue;
            }
            if (now != move.print) {
                failed(QStringLiteral("Son texte a été remplacé par un autre depuis qu'il a été "
                                      "placé dans la corbeille."));
                continue;
            }
        }
        // The origin folder's error is reported only after the entry has passed every check in the
        // trash.
        if (folder->fd < 0) {
            failed(folder->error);
            continue;
        }
        if (moveNoReplace(trash->files.fd, move.trashName, folder->fd, move.name) != 0) {
            failed(errno == EEXIST ? QStringLiteral("Un autre fichier porte maintenant son nom "
                                                    "dans le dossier d'origine.")
                                   : base::EInOutError::systemText(errno));
            continue;
        }
        // Swapped in the trash between the look and the move: back where it was found.
        struct stat arrived;
        if (::fstatat(folder->fd, move.name.constData(), &arrived, AT_SYMLINK_NOFOLLOW) != 0 ||
            !sameFile(arrived, move)) {
            moveNoReplace(folder->fd, move.name, trash->files.fd, move.trashName);
            failed(QStringLiteral("Il a été remplacé dans la corbeille pendant sa restauration."));
            continue;
        }
        // The record is dropped only once the file is confirmed back home, so a failed restore
        // leaves the entry listed in the trash.
        if (trash->info.fd >= 0)
            ::unlinkat(trash->info.fd, (move.trashName + ".trashinfo").constData(), 0);
        ++result.restored;
        result.restoredSequences.append(move.sequence);
    }
    return result;
}

// fd is an open journal. A journal that is invalid, closed or already ended yields zero counts and
// is left untouched.
TrashRestore::Settled TrashRestore::settle(int fd, const QString& journalPath)
{
    Settled settled;
    const JournalContents journal = MoveJournal::readOpen(fd, journalPath);
    if (!journal.valid || journal.closed || journal.ended)
        return settled;
    QList<quint64> notMoved;
    Opened opened;
    for (const JournalMove& move : journal.moves) {
        if (!move.mayBeInTrash())
            continue;
        const std::shared_ptr<OpenFolder> folder = opened.folder(move);
        const std::shared_ptr<OpenTrash> trash = opened.trash(move);
        if (trash->files.fd < 0)
            continue;
        struct stat inTrash;
        if (::fstatat(trash->files.fd, move.trashName.constData(), &inTrash, AT_SYMLINK_NOFOLLOW) !=
            0) {
            // Any other error, or an entry that is gone but not provably unmoved, is passed over
            // without a count.
            if (errno == ENOENT && neverMoved(move, *folder, *trash))
                notMoved.append(move.sequence);
            continue;
        }
        // Only the very file that left, untouched since, gets its record back.
        if (!sameFile(inTrash, move) || qint64(inTrash.st_size) != move.size ||
            modifiedNs(inTrash) != move.modifiedNs || trash->info.fd < 0 ||
            recordReadable(trash->info.fd, move.trashName))
            continue;
        // The journal's start time stands in for the deletion date in the rewritten record.
        if (RewriteTrashRecord(trash->info.fd, move.trashRoot, move.trashName, folder->fd,
                               move.folder, move.name, journal.started))
            ++settled.recordsWritten;
    }
    // neverMoved is counted only when the not-moved marks are appended to the journal.
    if (MoveJournal::appendNotMoved(fd, notMoved, true))
        settled.neverMoved = int(notMoved.size());
    return settled;
}

// Counts from every journal are summed. A journal that cannot be opened, or that already ends
// settled, adds nothing.
TrashRestore::Settled TrashRestore::settleAll(const QString& folder)
{
    Settled all;
    for (const QString& path : MoveJournal::journals(folder)) {
        // Most journals end with their end mark: only their last line is read.
        const int fd = MoveJournal::openIdle(path);
        if (fd < 0)
            continue;
        const Settled one = MoveJournal::endsSettled(fd) ? Settled() : settle(fd, path);
        ::close(fd);
        all.neverMoved += one.neverMoved;
        all.recordsWritten += one.recordsWritten;
    }
    return all;
}
