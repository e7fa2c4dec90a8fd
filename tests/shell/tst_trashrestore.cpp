// Files moved to the real trash with the journal written as a scan writes it, then put back from
// the journal read from disk: byte for byte, their records gone, and never over another file.
#include "shell/MoveJournal.h"
#include "shell/RecycleBin.h"
#include "shell/TrashRestore.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// By bytes: one name is not valid UTF-8 and must not go through a lossy decoding.
QByteArray readBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return QByteArray("(missing)");
    QByteArray bytes;
    char buffer[4096];
    // Reads until end of file or an error; an error part-way returns only the bytes read so far.
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, n);
    ::close(fd);
    return bytes;
}

bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    // Creates or truncates the file with owner-only rights; on an existing trash entry or record
    // it rewrites the same inode, which the changed and damaged-record cases rely on.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A single write call; a short write counts as failure, and close is checked too so an error
    // reported only at close is not missed.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

bool exists(const QByteArray& path)
{
    struct stat st;
    // lstat, so a link is not followed and a dangling one still counts as present.
    return ::lstat(path.constData(), &st) == 0;
}

// Names as bytes, sorted.
QList<QByteArray> entries(const QString& folder)
{
    // Read through readdir as raw bytes, since the odd name in kFiles must not be decoded; sorted
    // so comparisons do not depend on directory order.
    QList<QByteArray> names;
    if (DIR* dir = ::opendir(QFile::encodeName(folder).constData())) {
        while (const dirent* entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names.append(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The mails of a folder, one of them with a name that is not valid UTF-8.
const QList<std::pair<QByteArray, QByteArray>> kFiles{
    {"a.eml", "From: a\r\n\r\nbody\r\n"},
    {"caf\xe9.eml", QByteArrayLiteral("bytes \x00\xff kept\n")},
    {"c.eml", "From: c\r\n\r\nother\r\n"},
};

} // namespace

// Before each test, init makes fresh data, state and mail folders and writes kFiles; the tests
// move those mails through the real trash with a MoveJournal, then restore or settle from the
// journal read back from disk.
class TestTrashRestore : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    void cleanup();

    void restoresEveryFileByteForByte();
    void faults_data();
    void faults();
    void journalCutInALine_data();
    void journalCutInALine();
    void diskFullInTheMiddleOfARecord();
    void killedBetweenRecordAndMove_data();
    void killedBetweenRecordAndMove();
    void lostTrashRecordIsWrittenAgain_data();
    void lostTrashRecordIsWrittenAgain();

private:
    // Moves every file of kFiles through the trash as the scan does, journal included.
    void moveAll(MoveJournal& journal);
    // One file through the trash as the scan moves it; killAfterRecord stops the process the
    // moment its record is written.
    bool moveOne(MoveJournal& journal, int folderFd, const QByteArray& name, QString* reason,
                 bool killAfterRecord = false);
    // A scan of kFiles in a forked child that is killed: the moment the last record is written
    // (atLastRecord), or once every move is made, before the scan could end. The child's status.
    int killedScan(bool atLastRecord);
    // The home trash inside the data folder that init points XDG_DATA_HOME at.
    QString trashFiles() const { return m_data->filePath(QStringLiteral("Trash/files")); }
    QString trashInfo() const { return m_data->filePath(QStringLiteral("Trash/info")); }
    QByteArray original(const QByteArray& name) const
    {
        // Built as bytes by hand so the name that is not valid UTF-8 reaches the file system
        // unchanged.
        return QFile::encodeName(m_mails->path()) + '/' + name;
    }

    // Recreated by init for each test, so every test has its own trash, journal folder and mails.
    std::unique_ptr<TempFolder> m_data;
    std::unique_ptr<TempFolder> m_state;
    std::unique_ptr<TempFolder> m_mails;
};

void TestTrashRestore::init()
{
    m_data = std::make_unique<TempFolder>();
    m_state = std::make_unique<TempFolder>();
    m_mails = std::make_unique<TempFolder>();
    // XDG_DATA_HOME places the trash and XDG_STATE_HOME the journals inside the fresh folders;
    // cleanup unsets both.
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_data->path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
    for (const auto& [name, bytes] : kFiles)
        QVERIFY(writeBytes(original(name), bytes));
}

void TestTrashRestore::cleanup()
{
    // QTemporaryDir cannot remove a name that is not valid UTF-8.
    const QByteArray odd = kFiles[1].first;
    // The odd name may be left in the mail folder, in the trash files or as a record, depending on
    // how far a test got; unlinking a name that is not there just returns an error that is
    // ignored.
    for (const QString& folder : {m_mails->path(), trashFiles(), trashInfo()}) {
        ::unlink((QFile::encodeName(folder) + '/' + odd).constData());
        ::unlink((QFile::encodeName(folder) + '/' + odd + ".trashinfo").constData());
    }
    // The folder-replaced row leaves the first mail folder renamed with .old; if it still exists
    // after removeRecursively, the odd name inside it is unlinked by hand.
    QDir(m_mails->path() + QStringLiteral(".old")).removeRecursively();
    if (QDir(m_mails->path() + QStringLiteral(".old")).exists())
        ::unlink(
            (QFile::encodeName(m_mails->path() + QStringLiteral(".old")) + '/' + odd).constData());
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_STATE_HOME");
}

bool TestTrashRestore::moveOne(MoveJournal& journal, int folderFd, const QByteArray& name,
                               QString* reason, bool killAfterRecord)
{
    // The callback runs once the trash has chosen where the file goes (root and trashName) and
    // before the file moves; its result decides whether the move goes on, so a journal line that
    // cannot be written stops the move.
    const bool moved =
        SendToRecycleBinAt(folderFd, m_mails->path(), name, TrashVerify(), reason, nullptr,
                           [&](const QByteArray& root, const QByteArray& trashName, QString* why) {
                               const bool recorded = journal.aboutToMove(folderFd, name, "ref.eml",
                                                                         root, trashName, why);
                               // SIGKILL as soon as the journal line is written, so neither
                               // moved(), notMoved() nor any destructor runs; the trash record is
                               // already there, and the file has not moved.
                               if (recorded && killAfterRecord)
                                   ::kill(::getpid(), SIGKILL);
                               return recorded;
                           });
    // Every attempt is closed in the journal one way or the other.
    if (moved)
        journal.moved();
    else
        journal.notMoved();
    return moved;
}

int TestTrashRestore::killedScan(bool atLastRecord)
{
    // O_PATH is enough because the descriptor only anchors names relative to the folder; it is
    // opened before fork, so the child inherits it.
    const int folderFd =
        ::open(QFile::encodeName(m_mails->path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0)
        return -1;
    // The child runs the scan with its own journal and never returns; the parent only waits and
    // hands back the raw wait status for WIFSIGNALED checks.
    const pid_t child = ::fork();
    if (child == 0) {
        MoveJournal journal;
        journal.begin(m_mails->path());
        QString reason;
        for (qsizetype i = 0; i < kFiles.size(); ++i) {
            // When atLastRecord is set, only the last file's move is killed after its journal
            // line; a failed move exits with 1, which is not a death by signal.
            if (!moveOne(journal, folderFd, kFiles[i].first, &reason,
                         atLastRecord && i == kFiles.size() - 1))
                ::_exit(1);
        }
        // Killed at its last record, it never gets here.
        if (atLastRecord)
            ::_exit(2);
        ::kill(::getpid(), SIGKILL);
        ::_exit(2);
    }
    int status = -1;
    // -1 when fork or waitpid fails.
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        status = -1;
    ::close(folderFd);
    return status;
}

void TestTrashRestore::moveAll(MoveJournal& journal)
{
    const int folderFd =
        ::open(QFile::encodeName(m_mails->path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folderFd >= 0);
    // begin comes before the first move; the journal stays open until the caller reads its path
    // and calls end.
    journal.begin(m_mails->path());
    for (const auto& [name, bytes] : kFiles) {
        QString reason;
        const bool moved = SendToRecycleBinAt(
            folderFd, m_mails->path(), name, TrashVerify(), &reason, nullptr,
            [&](const QByteArray& root, const QByteArray& trashName, QString* why) {
                // Same callback as moveOne without the kill; the reference is always ref.eml,
                // which restoresEveryFileByteForByte reads back.
                return journal.aboutToMove(folderFd, name, "ref.eml", root, trashName, why);
            });
        QVERIFY2(moved, qPrintable(reason));
        journal.moved();
    }
    ::close(folderFd);
    // Every mail has left the folder before any test changes the trash or the journal.
    QVERIFY(entries(m_mails->path()).isEmpty());
}

void TestTrashRestore::restoresEveryFileByteForByte()
{
    MoveJournal journal;
    moveAll(journal);
    // The path is taken before end, because the later read and appendRestored need it.
    const QString path = journal.path();
    journal.end();

    // Read back from the journal folder on disk, as after a restart; lastWithMoves must find this
    // same journal.
    const JournalContents read = MoveJournal::lastWithMoves(MoveJournal::folder());
    QVERIFY(read.valid);
    QCOMPARE(read.path, path);
    QCOMPARE(read.moves.size(), kFiles.size());
    QCOMPARE(read.inTrash(), kFiles.size());
    // Index 1 is the name that is not valid UTF-8, checked to come back from the journal byte for
    // byte.
    QCOMPARE(read.moves[1].name, kFiles[1].first);
    QCOMPARE(read.moves[1].reference, QByteArray("ref.eml"));
    QCOMPARE(read.moves[1].size, kFiles[1].second.size());

    const TrashRestore::Result result = TrashRestore::restore(read);
    QCOMPARE(result.restored, int(kFiles.size()));
    QVERIFY(result.failures.isEmpty());
    for (const auto& [name, bytes] : kFiles)
        QCOMPARE(readBytes(original(name)), bytes);
    QVERIFY(entries(trashFiles()).isEmpty());
    QVERIFY(entries(trashInfo()).isEmpty());

    // Marked in the journal: nothing is left to put back.
    QVERIFY(MoveJournal::appendRestored(path, result.restoredSequences, true));
    // Once closed and marked, the journal counts nothing in the trash, so a second restore puts
    // back nothing.
    const JournalContents after = MoveJournal::read(path);
    QVERIFY(after.closed);
    QCOMPARE(after.inTrash(), 0);
    QCOMPARE(TrashRestore::restore(after).restored, 0);
}

void TestTrashRestore::faults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    QTest::newRow("original name taken by a new file")
        << "name-taken"
        << "Un autre fichier porte maintenant son nom dans le dossier d'origine.";
    QTest::newRow("trash entry emptied") << "emptied"
                                         << "Il n'est plus dans la corbeille.";
    QTest::newRow("trash entry replaced by another file of the same size")
        << "replaced"
        << "La corbeille contient sous son nom un autre fichier que celui qui y a été placé.";
    QTest::newRow("trash entry written to in the trash")
        << "changed"
        << "Il a été modifié depuis qu'il a été placé dans la corbeille.";
    QTest::newRow("original folder replaced by another of the same name")
        << "folder-replaced"
        << "Le dossier d'origine a été remplacé par un autre depuis l'analyse.";
}

void TestTrashRestore::faults()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);
    MoveJournal journal;
    moveAll(journal);
    const QString path = journal.path();
    journal.end();

    // Only the first mail is damaged; the other two must still come back.
    const QByteArray victim = kFiles[0].first;
    const QByteArray inTrash = QFile::encodeName(trashFiles()) + '/' + victim;
    // Same size as the original, so size alone cannot tell the replacement apart.
    const QByteArray other(kFiles[0].second.size(), 'x');
    QString mailsPath = m_mails->path();
    if (fault == "name-taken") {
        QVERIFY(writeBytes(original(victim), "new file"));
    } else if (fault == "emptied") {
        QCOMPARE(::unlink(inTrash.constData()), 0);
    } else if (fault == "replaced") {
        // Written beside it first, so that it cannot take the freed inode.
        QVERIFY(writeBytes(inTrash + ".new", other));
        QCOMPARE(::rename((inTrash + ".new").constData(), inTrash.constData()), 0);
    } else if (fault == "changed") {
        QByteArray changed = kFiles[0].second;
        // One byte changed at the same length, rewritten in place so the inode stays the same.
        changed[0] = 'X';
        QVERIFY(writeBytes(inTrash, changed));
        // The same size, the same inode, a later time: another content all the same.
        timespec times[2] = {{0, UTIME_OMIT}, {2000000000, 0}};
        // UTIME_OMIT leaves the access time alone; only the modification time is set.
        QCOMPARE(::utimensat(AT_FDCWD, inTrash.constData(), times, 0), 0);
    } else if (fault == "folder-replaced") {
        // The moved-away folder keeps the original directory; a new empty one takes its path, so
        // the name matches but the folder is another.
        QVERIFY(QDir().rename(mailsPath, mailsPath + QStringLiteral(".old")));
        QVERIFY(QDir().mkdir(mailsPath));
    }
    // Snapshot of the trash entry after the damage ("(missing)" when emptied), to show the restore
    // left it alone.
    const QByteArray inTrashBefore = readBytes(inTrash);

    const TrashRestore::Result result = TrashRestore::restore(MoveJournal::read(path));
    // With the folder replaced, every file fails, nothing is put into the new folder and all three
    // stay in the trash; the new folder is removed here before returning.
    if (fault == "folder-replaced") {
        QCOMPARE(result.restored, 0);
        QCOMPARE(result.failures.size(), kFiles.size());
        QVERIFY(entries(mailsPath).isEmpty());
        QCOMPARE(entries(trashFiles()).size(), kFiles.size());
        QVERIFY(QDir(mailsPath).removeRecursively());
        return;
    }
    QCOMPARE(result.restored, int(kFiles.size()) - 1);
    QCOMPARE(result.failures.size(), 1);
    // A failure names the original path decoded to a QString.
    QCOMPARE(result.failures[0].path, QFile::decodeName(original(victim)));
    QCOMPARE(result.failures[0].reason, reason);
    // Nothing overwritten, nothing lost: what was in the trash under that name is still there.
    QCOMPARE(readBytes(inTrash), inTrashBefore);
    if (fault == "name-taken")
        QCOMPARE(readBytes(original(victim)), QByteArray("new file"));
    else
        QVERIFY(!exists(original(victim)));
    for (qsizetype i = 1; i < kFiles.size(); ++i)
        QCOMPARE(readBytes(original(kFiles[i].first)), kFiles[i].second);
    // Only the records of the files that came back are gone.
    QCOMPARE(entries(trashInfo()), QList<QByteArray>{victim + ".trashinfo"});
}

void TestTrashRestore::journalCutInALine_data()
{
    // cutInside is the start of the journal line to cut; restored and leftInTrash are what the
    // restore must report after the cut.
    QTest::addColumn<QByteArray>("cutInside");
    QTest::addColumn<int>("restored");
    QTest::addColumn<int>("leftInTrash");
    // Stopped after the second move, before its confirmation was whole: the trash holds it.
    QTest::newRow("cut in the second confirmation") << QByteArray("done 2 ") << 2 << 1;
    // Stopped while announcing the second move: that line is never trusted, and what the trash
    // holds under it stays there.
    QTest::newRow("cut in the second announcement") << QByteArray("move 2 ") << 1 << 2;
}

void TestTrashRestore::journalCutInALine()
{
    QFETCH(QByteArray, cutInside);
    QFETCH(int, restored);
    QFETCH(int, leftInTrash);
    MoveJournal journal;
    moveAll(journal);
    const QString path = journal.path();
    journal.end();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QByteArray bytes = file.readAll();
    // Searched with a leading newline so only a line start matches; for "done 2 " (7 bytes) the
    // file is cut at at+1+7+5, keeping the newline, the prefix and five more bytes, so that line
    // has no end.
    const qsizetype at = bytes.indexOf("\n" + cutInside);
    QVERIFY(at > 0);
    QVERIFY(file.resize(at + 1 + cutInside.size() + 5));
    file.close();

    const JournalContents read = MoveJournal::read(path);
    // The journal must still read as valid with its last line cut.
    QVERIFY(read.valid);
    const TrashRestore::Result result = TrashRestore::restore(read);
    QCOMPARE(result.restored, restored);
    QVERIFY(result.failures.isEmpty());
    QCOMPARE(entries(trashFiles()).size(), leftInTrash);
    // The first restored mails in kFiles order come back whole.
    for (qsizetype i = 0; i < restored; ++i)
        QCOMPARE(readBytes(original(kFiles[i].first)), kFiles[i].second);

    // The marks appended after the cut line still count.
    QVERIFY(MoveJournal::appendRestored(path, result.restoredSequences, true));
    const JournalContents after = MoveJournal::read(path);
    QVERIFY(after.closed);
    QCOMPARE(after.inTrash(), 0);
}

void TestTrashRestore::diskFullInTheMiddleOfARecord()
{
    // The journals go on this small mount so it can be filled; without one the test is skipped,
    // not failed.
    ScratchMount disk(m_state->filePath(QStringLiteral("disk")), 64);
    if (!disk.isMounted())
        QSKIP(qPrintable(QStringLiteral("no tiny file system to fill: ") + disk.error()));
    // Only the state home moves to the disk; the trash stays in the data folder, so the fill
    // reaches the journal alone.
    qputenv("XDG_STATE_HOME", QFile::encodeName(disk.path()));
    const int folderFd =
        ::open(QFile::encodeName(m_mails->path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(folderFd >= 0);
    MoveJournal journal;
    journal.begin(m_mails->path());
    QString reason;
    // The first move and its journal lines go through with room to spare.
    QVERIFY2(moveOne(journal, folderFd, kFiles[0].first, &reason), qPrintable(reason));

    // Twenty bytes left in the journal's last page, and no page beyond: the next record is cut.
    const QByteArray path = QFile::encodeName(journal.path());
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(fd >= 0);
    struct stat st;
    QCOMPARE(::fstat(fd, &st), 0);
    // Pads so the file ends 20 bytes short of a 4096-byte boundary: a size of 300 gives
    // 4096-300-20 = 3776; when the result is under 2, a whole page is added so the pad always
    // holds at least one '#' and its newline.
    qint64 padding = 4096 - st.st_size % 4096 - 20;
    if (padding < 2)
        padding += 4096;
    // padding-1 hash bytes and a newline make one whole line of exactly padding bytes, so the
    // journal stays made of complete lines.
    const QByteArray pad = QByteArray(padding - 1, '#') + '\n';
    QCOMPARE(::write(fd, pad.constData(), size_t(pad.size())), ssize_t(pad.size()));
    ::close(fd);
    // After the fill no new page can be had, so only the 20 bytes left in the last page remain for
    // the next journal line.
    QVERIFY(disk.fill());

    // The second line does not fit, so the move is refused with the journal's own French reason
    // and the mail stays in its folder.
    QVERIFY(!moveOne(journal, folderFd, kFiles[1].first, &reason));
    QVERIFY2(reason.startsWith(QStringLiteral("Le journal des déplacements ne peut pas être "
                                              "écrit")),
             qPrintable(reason));
    // Space comes back; the next move and its record go as usual.
    QCOMPARE(::unlink(QFile::encodeName(disk.path() + QStringLiteral("/filler")).constData()), 0);
    // The third move and its line go through after the cut one.
    QVERIFY2(moveOne(journal, folderFd, kFiles[2].first, &reason), qPrintable(reason));
    ::close(folderFd);
    journal.end();

    const TrashRestore::Result result = TrashRestore::restore(MoveJournal::read(path));
    // Two restored, the first and third; the second never left its folder, so all three are in
    // place.
    QCOMPARE(result.restored, 2);
    QVERIFY(result.failures.isEmpty());
    for (const auto& [name, bytes] : kFiles)
        QCOMPARE(readBytes(original(name)), bytes);
    QVERIFY(entries(trashFiles()).isEmpty());
    QVERIFY(entries(trashInfo()).isEmpty());
}

void TestTrashRestore::killedBetweenRecordAndMove_data()
{
    QTest::addColumn<bool>("settleFirst");
    // settleFirst runs TrashRestore::settle on the journal before restoring, as a later start
    // would.
    QTest::newRow("tidied by the restore") << false;
    QTest::newRow("tidied at the next start") << true;
}

void TestTrashRestore::killedBetweenRecordAndMove()
{
    QFETCH(bool, settleFirst);
    // Killed right after the third file's journal line, before that file moved.
    const int status = killedScan(true);
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the move was not stopped");

    // Three announced, two in the trash: the third has a record and no file.
    const QString path = MoveJournal::journals().value(0);
    QCOMPARE(MoveJournal::read(path).inTrash(), kFiles.size());
    QCOMPARE(entries(trashFiles()).size(), 2);
    QCOMPARE(entries(trashInfo()).size(), 3);
    if (settleFirst) {
        const int fd = MoveJournal::openIdle(path);
        QVERIFY(fd >= 0);
        // Not settled after the kill; settle finds the one record whose file never moved, and the
        // journal then ends settled.
        QVERIFY(!MoveJournal::endsSettled(fd));
        QCOMPARE(TrashRestore::settle(fd, path).neverMoved, 1);
        QVERIFY(MoveJournal::endsSettled(fd));
        ::close(fd);
        // The orphan .trashinfo is gone, and the journal now counts two in the trash.
        QCOMPARE(entries(trashInfo()).size(), 2);
        QCOMPARE(MoveJournal::read(path).inTrash(), 2);
        // Settled once: a later start leaves it be.
        QCOMPARE(TrashRestore::settleAll(MoveJournal::folder()).neverMoved, 0);
    }

    const TrashRestore::Result result = TrashRestore::restore(MoveJournal::read(path));
    QCOMPARE(result.restored, 2);
    QVERIFY(result.failures.isEmpty());
    // Without a settle beforehand, restore itself reports the one that never moved by its
    // sequence.
    QCOMPARE(result.neverMovedSequences.size(), settleFirst ? 0 : 1);
    for (const auto& [name, bytes] : kFiles)
        QCOMPARE(readBytes(original(name)), bytes);
    QVERIFY(entries(trashFiles()).isEmpty());
    QVERIFY(entries(trashInfo()).isEmpty());
}

void TestTrashRestore::lostTrashRecordIsWrittenAgain_data()
{
    QTest::addColumn<QByteArray>("damage");
    QTest::newRow("record missing") << QByteArray("missing");
    QTest::newRow("record empty") << QByteArray("empty");
    QTest::newRow("record of zeros") << QByteArray("zeros");
}

void TestTrashRestore::lostTrashRecordIsWrittenAgain()
{
    QFETCH(QByteArray, damage);
    // A scan that never ended, as after a power loss: no end mark.
    const int status = killedScan(false);
    QVERIFY(WIFSIGNALED(status));

    // The first mail's trash record is the one damaged.
    const QByteArray info = QFile::encodeName(trashInfo()) + "/a.eml.trashinfo";
    // The whole original record, kept to compare with the rewritten one.
    const QByteArray whole = readBytes(info);
    if (damage == "missing")
        QCOMPARE(::unlink(info.constData()), 0);
    else
        QVERIFY(writeBytes(info, damage == "empty" ? QByteArray() : QByteArray(40, '\0')));

    // settleAll on the journal with no end mark writes exactly that one record again; nothing
    // counts as never moved, since all three moves finished before the kill.
    const TrashRestore::Settled settled = TrashRestore::settleAll(MoveJournal::folder());
    QCOMPARE(settled.recordsWritten, 1);
    QCOMPARE(settled.neverMoved, 0);
    const QByteArray again = readBytes(info);
    // The same path; the time is the scan's start.
    QCOMPARE(again.left(again.indexOf("DeletionDate=")),
             whole.left(whole.indexOf("DeletionDate=")));
    QVERIFY(again.contains("\nDeletionDate="));
    // Still one record per file: the rewritten record has no duplicate beside it.
    QCOMPARE(entries(trashInfo()).size(), kFiles.size());
}

QTEST_GUILESS_MAIN(TestTrashRestore)
#include "tst_trashrestore.moc"
