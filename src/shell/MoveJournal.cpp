#include "shell/MoveJournal.h"

#include "base/Errors.h"
#include "base/PathRules.h"
#include "base/PrivateFolder.h"
#include "base/WriteAll.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>

#include <xxhash.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kMagic = "twindrop-journal";
// Version 2 adds the fingerprint of the moved text to each move; version 1 is still read.
const QByteArray kVersion = "2";
constexpr qint64 kCommitEveryMs = 1000;
constexpr qint64 kLargestJournal = qint64(64) * 1024 * 1024;

QByteArray checksum(const QByteArray& text)
{
    return QByteArray::number(quint64(XXH64(text.constData(), size_t(text.size()), 0)), 16)
        .rightJustified(16, '0');
}

QByteArray encoded(const QByteArray& bytes)
{
    return bytes.toBase64();
}

bool decoded(const QByteArray& field, QByteArray* out)
{
    const auto result =
        QByteArray::fromBase64Encoding(field, QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *out = *result;
    return true;
}

bool number(const QByteArray& field, quint64* out)
{
    bool ok = false;
    *out = field.toULongLong(&ok);
    return ok;
}

bool number(const QByteArray& field, qint64* out)
{
    bool ok = false;
    *out = field.toLongLong(&ok);
    return ok;
}

QString cannotWrite(const QString& why)
{
    return QStringLiteral("Le journal des déplacements ne peut pas être écrit : %1").arg(why);
}

QString cannotWrite(int err)
{
    return cannotWrite(base::EInOutError::systemText(err));
}

bool isJournalName(const QByteArray& name)
{
    return name.startsWith("scan-") && name.endsWith(".journal");
}

// The journal names of the folder, oldest first.
QByteArrayList journalNames(const base::PrivateFolder& folder)
{
    QByteArrayList names = folder.names();
    names.removeIf([](const QByteArray& name) { return !isJournalName(name); });
    std::sort(names.begin(), names.end());
    return names;
}

// The journal name of the folder, read only when it is the user's own and no one else may write
// it; invalid otherwise, with why (when given) saying why it was not followed.
JournalContents readIn(const base::PrivateFolder& folder, const QByteArray& name, QString* why)
{
    const int fd = folder.openFile(name, O_RDONLY, why);
    if (fd < 0)
        return JournalContents();
    JournalContents contents = MoveJournal::readOpen(
        fd, base::PathRules::fullName(folder.path(), base::PathRules::decodeName(name)));
    ::close(fd);
    return contents;
}

// The folder that holds path, and the path's last element.
base::PrivateFolder folderOf(const QString& path, QByteArray* name)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    *name = base::PathRules::localPath(path.mid(slash + 1));
    const QString folder = slash == 0  ? QStringLiteral("/")
                           : slash < 0 ? QStringLiteral(".")
                                       : path.left(slash);
    return base::PrivateFolder(folder, base::PrivateFolder::Missing::Leave);
}

qint64 monotonicMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

QList<QByteArray> fieldsIfSound(QByteArrayView line)
{
    const qsizetype space = line.lastIndexOf(' ');
    if (space <= 0 || line.size() - space - 1 != 16)
        return {};
    const QByteArray body = line.first(space).toByteArray();
    if (checksum(body) != line.sliced(space + 1))
        return {};
    return body.split(' ');
}

// The fields of a line whose checksum holds; empty for any other line. Earlier versions could
// leave a record cut by a full disk with the next one glued to it: that next one still counts.
QList<QByteArray> checkedFields(const QByteArray& line)
{
    QList<QByteArray> fields = fieldsIfSound(line);
    if (!fields.isEmpty())
        return fields;
    // The record starts at the first word of its kind after the cut (fields hold no spaces); a
    // second try covers a cut field that ended as such a word. No more, whatever the line holds.
    for (const char* kind : {"move ", "done ", "failed ", "restored ", "closed ", "ended "}) {
        qsizetype at = line.indexOf(kind, 1);
        for (int tries = 0; tries < 2 && at > 0; ++tries, at = line.indexOf(kind, at + 1)) {
            fields = fieldsIfSound(QByteArrayView(line).sliced(at));
            if (!fields.isEmpty())
                return fields;
        }
    }
    return {};
}

bool parseMove(const QList<QByteArray>& f, int version, JournalMove* move)
{
    if (f.size() != (version == 1 ? 13 : 14))
        return false;
    if (version > 1 && !decoded(f[13], &move->print))
        return false;
    return number(f[1], &move->sequence) && decoded(f[2], &move->folder) &&
           number(f[3], &move->folderDevice) && number(f[4], &move->folderInode) &&
           decoded(f[5], &move->name) && decoded(f[6], &move->trashRoot) &&
           decoded(f[7], &move->trashName) && number(f[8], &move->device) &&
           number(f[9], &move->inode) && number(f[10], &move->size) &&
           number(f[11], &move->modifiedNs) && decoded(f[12], &move->reference) &&
           move->size >= 0 && move->folder.startsWith('/') && move->trashRoot.startsWith('/') &&
           !move->name.isEmpty() && !move->name.contains('/') && !move->name.contains('\0') &&
           move->name != "." && move->name != ".." && !move->trashName.isEmpty() &&
           !move->trashName.contains('/') && !move->trashName.contains('\0') &&
           move->trashName != "." && move->trashName != ".." && !move->folder.contains('\0') &&
           !move->trashRoot.contains('\0');
}

} // namespace

qsizetype JournalContents::inTrash() const
{
    return std::count_if(moves.cbegin(), moves.cend(),
                         [](const JournalMove& m) { return m.mayBeInTrash(); });
}

MoveJournal::MoveJournal() = default;

MoveJournal::~MoveJournal()
{
    end();
}

QString MoveJournal::folder()
{
    QString state = base::PathRules::decodeName(qgetenv("XDG_STATE_HOME"));
    if (state.isEmpty() || !QDir::isAbsolutePath(state)) {
        state = QStandardPaths::isTestModeEnabled()
                    ? QDir::homePath() + QStringLiteral("/.qttest/state")
                    : QDir::homePath() + QStringLiteral("/.local/state");
    }
    return QDir::cleanPath(state + QStringLiteral("/twindrop"));
}

QByteArray MoveJournal::line(const QList<QByteArray>& fields)
{
    const QByteArray body = fields.join(' ');
    return body + ' ' + checksum(body) + '\n';
}

void MoveJournal::begin(const QString& folderPath)
{
    end();
    if (!base::PathRules::encodePath(folderPath, m_folder))
        m_folder.clear();
    m_sequence = 0;
}

bool MoveJournal::open(QString* why)
{
    // Made private and checked before anything is written: a folder another user made first
    // could hand them the journal, or let them plant one.
    const base::PrivateFolder dir(folder(), base::PrivateFolder::Missing::Create);
    if (!dir.isOpen()) {
        *why = cannotWrite(dir.error());
        return false;
    }
    m_size = 0;
    m_cut = false;
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz"));
    for (int n = 0; n < 1000 && m_fd < 0; ++n) {
        const QString name = QStringLiteral("scan-%1-%2-%3.journal")
                                 .arg(stamp)
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(n, 3, 10, QLatin1Char('0'));
        m_fd = ::openat(dir.fd(), name.toLatin1().constData(),
                        O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd >= 0) {
            m_path = dir.path() + QLatin1Char('/') + name;
            // Held while the scan runs: a start or restore elsewhere leaves a live journal be.
            ::flock(m_fd, LOCK_EX | LOCK_NB);
            m_committedMs = monotonicMs();
        } else if (errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        *why = cannotWrite(errno);
        return false;
    }
    if (!write({kMagic, kVersion,
                QByteArray::number(QDateTime::currentDateTimeUtc().toMSecsSinceEpoch()),
                encoded(m_folder)},
               why)) {
        // A journal without its first line would never be read: no moves go into it.
        ::unlinkat(dir.fd(),
                   m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1).toLatin1().constData(), 0);
        ::close(m_fd);
        m_fd = -1;
        m_path.clear();
        return false;
    }
    // The oldest journals beyond the newest kept go.
    const QByteArrayList all = journalNames(dir);
    for (qsizetype i = 0; i + kKept < all.size(); ++i)
        ::unlinkat(dir.fd(), all[i].constData(), 0);
    return true;
}

bool MoveJournal::write(const QList<QByteArray>& fields, QString* why)
{
    // Written through with no buffer of ours, before the move: a program that is killed leaves
    // every record in the kernel's hands. A flush to the disk per record would cost a disk
    // round trip per duplicate; commit() flushes them in groups.
    QByteArray text = line(fields);
    if (m_cut)
        text.prepend('\n');
    if (!base::WriteAll(m_fd, text)) {
        const int err = errno;
        // Part of the line may have gone in before the disk filled up: taken back, so that the
        // next record is not glued to it.
        m_cut = ::ftruncate(m_fd, m_size) != 0;
        if (why)
            *why = cannotWrite(err);
        return false;
    }
    m_size += text.size();
    m_cut = false;
    m_dirty = true;
    return true;
}

bool MoveJournal::aboutToMove(int folderFd, const QByteArray& name, const QByteArray& referenceName,
                              const QByteArray& trashRoot, const QByteArray& trashName,
                              QString* why, const QByteArray& print)
{
    m_announced = false;
    QString ignored;
    if (!why)
        why = &ignored;
    if (m_fd < 0 && !open(why))
        return false;
    struct stat folderStat;
    struct stat entry;
    if (::fstat(folderFd, &folderStat) != 0 ||
        ::fstatat(folderFd, name.constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        *why = base::EInOutError::systemText(errno);
        return false;
    }
    const qint64 modified = qint64(entry.st_mtim.tv_sec) * 1000000000 + entry.st_mtim.tv_nsec;
    ++m_sequence;
    if (!write({"move", QByteArray::number(m_sequence), encoded(m_folder),
                QByteArray::number(quint64(folderStat.st_dev)),
                QByteArray::number(quint64(folderStat.st_ino)), encoded(name), encoded(trashRoot),
                encoded(trashName), QByteArray::number(quint64(entry.st_dev)),
                QByteArray::number(quint64(entry.st_ino)),
                QByteArray::number(qint64(entry.st_size)), QByteArray::number(modified),
                encoded(referenceName), encoded(print)},
               why))
        return false;
    if (!m_unsynced.contains(trashRoot))
        m_unsynced.append(trashRoot);
    m_announced = true;
    return true;
}

void MoveJournal::moved()
{
    if (m_announced)
        write({"done", QByteArray::number(m_sequence)}, nullptr);
    m_announced = false;
}

void MoveJournal::notMoved()
{
    if (m_announced)
        write({"failed", QByteArray::number(m_sequence)}, nullptr);
    m_announced = false;
}

void MoveJournal::commitIfDue()
{
    if (m_dirty && monotonicMs() - m_committedMs >= kCommitEveryMs)
        commit();
}

void MoveJournal::commit()
{
    if (m_fd < 0)
        return;
    // One flush of each trash's file system writes every record and entry moved since the last
    // commit in one go: a flush per record costs a disk round trip each, even when they are
    // started together. The trash first: the journal never names an entry the disk may lose.
    QList<dev_t> flushed;
    for (const QByteArray& trashRoot : std::as_const(m_unsynced)) {
        const int root = ::open(trashRoot.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        if (root >= 0 && ::fstat(root, &st) == 0 && !flushed.contains(st.st_dev)) {
            flushed.append(st.st_dev);
            ::syncfs(root);
        }
        if (root >= 0)
            ::close(root);
    }
    m_unsynced.clear();
    ::fdatasync(m_fd);
    m_dirty = false;
    m_committedMs = monotonicMs();
}

void MoveJournal::end()
{
    if (m_fd >= 0) {
        write({"ended"}, nullptr);
        commit();
        ::close(m_fd);
    }
    m_unsynced.clear();
    m_dirty = false;
    m_fd = -1;
    m_path.clear();
    m_announced = false;
}

JournalContents MoveJournal::parse(const QByteArray& bytes)
{
    JournalContents contents;
    QList<QByteArray> lines = bytes.split('\n');
    // What follows the last line break is a line the writer did not finish.
    lines.removeLast();
    QHash<quint64, qsizetype> bySequence;
    bool header = true;
    int version = 0;
    for (const QByteArray& text : std::as_const(lines)) {
        const QList<QByteArray> f = checkedFields(text);
        if (header) {
            qint64 ms = 0;
            if (f.size() != 4 || f[0] != kMagic || (f[1] != "1" && f[1] != kVersion) ||
                !number(f[2], &ms) || !decoded(f[3], &contents.folder))
                return JournalContents();
            version = f[1].toInt();
            contents.started = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
            contents.valid = contents.started.isValid();
            if (!contents.valid)
                return JournalContents();
            header = false;
            continue;
        }
        if (f.isEmpty())
            continue;
        if (f[0] == "move") {
            JournalMove move;
            if (parseMove(f, version, &move) && !bySequence.contains(move.sequence)) {
                bySequence.insert(move.sequence, contents.moves.size());
                contents.moves.append(move);
            }
            continue;
        }
        if (f[0] == "closed" && f.size() == 1) {
            contents.closed = true;
            continue;
        }
        if (f[0] == "ended" && f.size() == 1) {
            contents.ended = true;
            continue;
        }
        quint64 sequence = 0;
        if (f.size() != 2 || !number(f[1], &sequence) || !bySequence.contains(sequence))
            continue;
        JournalMove& move = contents.moves[bySequence.value(sequence)];
        if (f[0] == "done" && move.state == JournalMove::State::Pending)
            move.state = JournalMove::State::Done;
        else if (f[0] == "failed" && move.state == JournalMove::State::Pending)
            move.state = JournalMove::State::Failed;
        else if (f[0] == "restored" && move.mayBeInTrash())
            move.state = JournalMove::State::Restored;
    }
    return contents;
}

JournalContents MoveJournal::read(const QString& path, QString* why)
{
    QByteArray name;
    const base::PrivateFolder folder = folderOf(path, &name);
    return readIn(folder, name, why);
}

JournalContents MoveJournal::readOpen(int fd, const QString& path)
{
    QByteArray bytes;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kLargestJournal;
    if (ok) {
        char buffer[65536];
        for (off_t offset = 0;;) {
            const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            bytes.append(buffer, n);
            offset += n;
            if (bytes.size() > kLargestJournal) {
                ok = false;
                break;
            }
        }
    }
    if (!ok)
        return JournalContents();
    JournalContents contents = parse(bytes);
    if (contents.valid)
        contents.path = path;
    return contents;
}

QStringList MoveJournal::journals(const QString& folder)
{
    const base::PrivateFolder dir(folder, base::PrivateFolder::Missing::Leave);
    QStringList paths;
    for (const QByteArray& name : journalNames(dir))
        paths.append(base::PathRules::fullName(dir.path(), base::PathRules::decodeName(name)));
    return paths;
}

JournalContents MoveJournal::lastWithMoves(const QString& folder, QStringList* refused)
{
    const base::PrivateFolder dir(folder, base::PrivateFolder::Missing::Leave);
    if (!dir.isOpen()) {
        if (refused && !dir.isMissing())
            refused->append(dir.error());
        return JournalContents();
    }
    const QByteArrayList all = journalNames(dir);
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        QString why;
        JournalContents contents = readIn(dir, all[i], &why);
        if (!contents.valid) {
            // Damaged or cut journals are passed over silently; one another user may have
            // written is named.
            if (refused && !why.isEmpty())
                refused->append(why);
            continue;
        }
        const bool moved =
            std::any_of(contents.moves.cbegin(), contents.moves.cend(),
                        [](const JournalMove& m) { return m.state != JournalMove::State::Failed; });
        if (moved)
            return contents;
    }
    return JournalContents();
}

bool MoveJournal::appendRestored(const QString& path, const QList<quint64>& sequences, bool closing)
{
    QByteArray name;
    const base::PrivateFolder folder = folderOf(path, &name);
    const int fd = folder.openFile(name, O_RDWR | O_APPEND);
    if (fd < 0)
        return false;
    QByteArray text;
    for (const quint64 sequence : sequences)
        text += line({"restored", QByteArray::number(sequence)});
    if (closing)
        text += line({"closed"});
    // A line the previous writer left unfinished must not swallow the first one here.
    struct stat st;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            text.prepend('\n');
    }
    const bool ok = base::WriteAll(fd, text) && ::fdatasync(fd) == 0;
    ::close(fd);
    return ok;
}

int MoveJournal::openIdle(const QString& path)
{
    // Only a journal of the user's own, in their private folder, is ever acted on.
    QByteArray name;
    const base::PrivateFolder folder = folderOf(path, &name);
    const int fd = folder.openFile(name, O_RDWR | O_APPEND);
    if (fd < 0) {
        // Not to be taken for a journal another scan holds.
        if (errno == EWOULDBLOCK)
            errno = EACCES;
        return -1;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

bool MoveJournal::endsSettled(int fd)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 2)
        return false;
    char buffer[256];
    const off_t from = std::max<off_t>(0, st.st_size - off_t(sizeof buffer));
    const ssize_t n = ::pread(fd, buffer, size_t(st.st_size - from), from);
    if (n <= 0 || buffer[n - 1] != '\n')
        return false;
    QByteArray tail(buffer, n - 1);
    tail = tail.mid(tail.lastIndexOf('\n') + 1);
    const QList<QByteArray> f = fieldsIfSound(tail);
    return f.size() == 1 && (f[0] == "ended" || f[0] == "closed");
}

bool MoveJournal::appendNotMoved(int fd, const QList<quint64>& sequences, bool ending)
{
    QByteArray text;
    for (const quint64 sequence : sequences)
        text += line({"failed", QByteArray::number(sequence)});
    if (ending)
        text += line({"ended"});
    if (text.isEmpty())
        return true;
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    if (st.st_size > 0) {
        char last = '\n';
        if (::pread(fd, &last, 1, st.st_size - 1) == 1 && last != '\n')
            text.prepend('\n');
    }
    const off_t before = st.st_size;
    if (!base::WriteAll(fd, text)) {
        // Never a cut line for the next writer to glue its record to.
        if (::ftruncate(fd, before) != 0)
            base::WriteAll(fd, "\n");
        return false;
    }
    return ::fdatasync(fd) == 0;
}
