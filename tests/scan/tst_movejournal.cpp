// The journal of moves: what is read back from damaged, cut or foreign files, where it is made,
// how many are kept, and that a move it cannot record does not happen.
#include "shell/MoveJournal.h"
#include "shell/RecycleBin.h"
#include "shell/TrashRestore.h"
#include "support/FifoTrap.h"
#include "support/OtherUser.h"
#include "support/TempFolder.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using State = JournalMove::State;

namespace {

// Paths and names are put into journal fields Base64-encoded, as the parser expects them; plain
// numbers and keywords are not.
QByteArray b64(const QByteArray& bytes)
{
    return bytes.toBase64();
}

// A version-1 header: the keyword, the format version, the scan's start in milliseconds since the
// epoch, and the folder. readBack checks the last two come back as 1700000000000 and "/mails".
QByteArray header()
{
    return MoveJournal::line({"twindrop-journal", "1", "1700000000000", b64("/mails")});
}

// Fields in the order moveLine below fills them: sequence, folder, folder device 1 and inode 2,
// name, trash root, name in the trash, trashed file's device 1 and inode 100 + sequence, size 17,
// modification time 5 ns, reference. move(3) gives inode 103, so no two records share an inode.
QByteArray move(int sequence, const QByteArray& name = "a.eml")
{
    return MoveJournal::line({"move", QByteArray::number(sequence), b64("/mails"), "1", "2",
                              b64(name), b64("/home/u/.local/share/Trash"), b64(name), "1",
                              QByteArray::number(100 + sequence), "17", "5", b64("ref.eml")});
}

// A mark line names a record only by its sequence number; the state read for a move comes from the
// marks that follow it.
QByteArray mark(const QByteArray& kind, int sequence)
{
    return MoveJournal::line({kind, QByteArray::number(sequence)});
}

} // namespace

// Each test runs with XDG_STATE_HOME pointed at a fresh temporary folder, so journals made or
// cleared here stay inside it.
class TestMoveJournal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init();
    // Some tests point XDG_STATE_HOME elsewhere, so it is dropped after each one; the next init
    // sets it again.
    void cleanup() { qunsetenv("XDG_STATE_HOME"); }

    void readBack_data();
    void readBack();
    void madeAtTheFirstMoveOnly();
    void keepsTheNewestScans();
    void moveNotRecordedDoesNotHappen();
    void journalAnotherUserMayHaveWrittenIsNotFollowed_data();
    void journalAnotherUserMayHaveWrittenIsNotFollowed();
    void fifoNamedLikeAJournalStopsNothing();

private:
    // Replaced in each init, which destroys the previous test's folder.
    std::unique_ptr<TempFolder> m_state;
};

void TestMoveJournal::init()
{
    m_state = std::make_unique<TempFolder>();
    // MoveJournal::folder() follows this variable: journals go under <state>/twindrop/, as
    // madeAtTheFirstMoveOnly checks.
    qputenv("XDG_STATE_HOME", QFile::encodeName(m_state->path()));
}

void TestMoveJournal::readBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QList<int>>("states"); // State of each move read, in order
    QTest::addColumn<bool>("closed");

    // Move 1 has a done mark and move 2 none, so they read Done and Pending.
    const QByteArray two = header() + move(1) + mark("done", 1) + move(2, "b.eml");
    QTest::newRow("whole: one done, one announced")
        << two << true << QList<int>{int(State::Done), int(State::Pending)} << false;
    // Moves are listed by sequence: move 1 was restored after its done mark, and move 2 failed.
    // The closed line sets closed.
    QTest::newRow("failed, then restored and closed")
        << two + mark("failed", 2) + mark("restored", 1) + MoveJournal::line({"closed"}) << true
        << QList<int>{int(State::Restored), int(State::Failed)} << true;
    QByteArray cutDone = header() + move(1) + mark("done", 1);
    // Dropping the last 3 bytes spoils the done mark, so it is ignored and move 1 stays Pending.
    // The journal is still valid.
    cutDone.chop(3);
    QTest::newRow("confirmation cut in the middle")
        << cutDone << true << QList<int>{int(State::Pending)} << false;
    QByteArray cutMove = header() + move(1) + mark("done", 1) + move(2);
    // Only the final line break goes. A record without its break is not taken, so move 2
    // disappears and move 1 stays Done.
    cutMove.chop(1);
    QTest::newRow("announcement without its line break")
        << cutMove << true << QList<int>{int(State::Done)} << false;
    QByteArray flipped = header() + move(1) + move(2, "b.eml");
    // One bit flipped 20 bytes into move 1's line makes that line unreadable. Move 2 after it is
    // still read as Pending, so one bad line does not end the reading.
    flipped[header().size() + 20] = flipped[header().size() + 20] ^ 1;
    QTest::newRow("one byte changed in a line")
        << flipped << true << QList<int>{int(State::Pending)} << false;
    // A mark for sequence 7, which was never announced, adds no move. Once move 1 is marked
    // failed, the later restored and done marks leave it Failed.
    QTest::newRow("marks of unknown and failed moves")
        << header() + mark("done", 7) + move(1) + mark("failed", 1) + mark("restored", 1) +
               mark("done", 1)
        << true << QList<int>{int(State::Failed)} << false;
    // The second record with sequence 1 (b.eml) is dropped. The done mark applies to the first
    // one.
    QTest::newRow("one number twice: the first kept")
        << header() + move(1, "a.eml") + move(1, "b.eml") + mark("done", 1) << true
        << QList<int>{int(State::Done)} << false;
    // Names "../x" and ".." are dropped, which leaves no moves, but the journal stays valid.
    QTest::newRow("a move whose name climbs out of its folder")
        << header() + move(1, "../x") + move(2, "..") << true << QList<int>{} << false;
    // Binary bytes, blank lines and a move line with too few fields are all skipped.
    QTest::newRow("garbage after the header")
        << header() + QByteArrayLiteral("\x00\xff\n\n  \nmove 1 2 3\n") << true << QList<int>{}
        << false;
    QTest::newRow("empty file") << QByteArray() << false << QList<int>{} << false;
    // A header cut to 20 bytes makes the whole journal invalid, like an empty file.
    QTest::newRow("header cut") << header().left(20) << false << QList<int>{} << false;
    QByteArray glued = header() + move(1) + mark("done", 1) + move(2).left(30);
    // Move 2, cut at 30 bytes, has no line break, so move 3 continues on the same line. The two
    // Done moves expected are 1 and 3: the cut record is lost and the one glued after it is still
    // read.
    glued += move(3, "c.eml") + mark("done", 3);
    QTest::newRow("a record glued to one a full disk cut")
        << glued << true << QList<int>{int(State::Done), int(State::Done)} << false;
    // Version 3 is refused, and the move after it is not read.
    QTest::newRow("another version")
        << MoveJournal::line({"twindrop-journal", "3", "1700000000000", b64("/mails")}) + move(1)
        << false << QList<int>{} << false;
    QTest::newRow("not a journal")
        << QByteArray("[Trash Info]\nPath=/a\n") << false << QList<int>{} << false;
}

void TestMoveJournal::readBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(QList<int>, states);
    QFETCH(bool, closed);
    const JournalContents contents = MoveJournal::parse(bytes);
    QCOMPARE(contents.valid, valid);
    QList<int> read;
    for (const JournalMove& m : contents.moves)
        read.append(int(m.state));
    QCOMPARE(read, states);
    QCOMPARE(contents.closed, closed);
    // Every valid row starts with header(), so folder and start time are the same for all of them.
    if (valid) {
        QCOMPARE(contents.folder, QByteArray("/mails"));
        QCOMPARE(contents.started.toMSecsSinceEpoch(), 1700000000000);
    }
}

void TestMoveJournal::madeAtTheFirstMoveOnly()
{
    TempFolder mails;
    mails.write(QStringLiteral("a.eml"), "text");
    // An O_PATH descriptor of the mail folder. aboutToMove takes names relative to it, so the file
    // it records is the one in that folder.
    const int fd = ::open(QFile::encodeName(mails.path()).constData(), O_PATH | O_DIRECTORY);
    QVERIFY(fd >= 0);
    MoveJournal journal;
    journal.begin(mails.path());
    journal.end();
    // A scan that ends without any move leaves no journal.
    QVERIFY(MoveJournal::journals().isEmpty());

    journal.begin(mails.path());
    QString why;
    // Arguments: folder descriptor, file name, reference, trash root, name in the trash, and where
    // to put the reason on failure. Nothing is actually moved, so a.eml stays in place.
    QVERIFY(journal.aboutToMove(fd, "a.eml", "b.eml", "/trash", "a.eml", &why));
    journal.moved();
    QCOMPARE(MoveJournal::journals(), QStringList{journal.path()});
    QVERIFY(journal.path().startsWith(m_state->path() + QStringLiteral("/twindrop/")));
    const JournalContents contents = MoveJournal::read(journal.path());
    QCOMPARE(contents.moves.size(), 1);
    const JournalMove& m = contents.moves[0];
    struct stat st;
    QCOMPARE(::fstatat(fd, "a.eml", &st, 0), 0);
    // The recorded inode and size (4, the length of "text") come from the file as it was before
    // the move.
    QCOMPARE(m.inode, quint64(st.st_ino));
    QCOMPARE(m.size, 4);
    QCOMPARE(m.originalPath(), QFile::encodeName(mails.path()) + "/a.eml");
    QCOMPARE(m.reference, QByteArray("b.eml"));
    // The moved() call after aboutToMove turns the announced move into Done.
    QCOMPARE(m.state, State::Done);
    ::close(fd);
}

void TestMoveJournal::keepsTheNewestScans()
{
    TempFolder mails;
    mails.write(QStringLiteral("a.eml"), "text");
    const int fd = ::open(QFile::encodeName(mails.path()).constData(), O_PATH | O_DIRECTORY);
    QStringList made;
    // Each scan records a move, so each one makes its own journal, kKept + 5 in all.
    for (int scan = 0; scan < MoveJournal::kKept + 5; ++scan) {
        MoveJournal journal;
        journal.begin(mails.path());
        QVERIFY(journal.aboutToMove(fd, "a.eml", "b.eml", "/trash", "a.eml", nullptr));
        made.append(journal.path());
    }
    ::close(fd);
    // Only the newest kKept journals remain, listed in the order they were made; the first five
    // are gone.
    QCOMPARE(MoveJournal::journals(), made.mid(5));
}

void TestMoveJournal::moveNotRecordedDoesNotHappen()
{
    // The state folder cannot be made: a file stands where it would go.
    TempFolder data;
    // The state folder is removed, so the environment must name a replacement before the journal
    // is opened.
    QVERIFY(QFile::remove(m_state->path()) || QDir(m_state->path()).removeRecursively());
    TempFolder blocker;
    const QString blocked = blocker.write(QStringLiteral("state"), "not a folder");
    qputenv("XDG_STATE_HOME", QFile::encodeName(blocked));
    // The trash then lies under a temporary data folder, so its contents can be inspected and
    // nothing reaches the user's trash.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    TempFolder mails;
    mails.write(QStringLiteral("a.eml"), "text");
    const int fd = ::open(QFile::encodeName(mails.path()).constData(), O_PATH | O_DIRECTORY);

    MoveJournal journal;
    journal.begin(mails.path());
    QString reason;
    // The last argument is called with the trash root and name before the file is moved; when it
    // returns false, the move is not made and its reason is passed up.
    const bool moved = SendToRecycleBinAt(
        fd, mails.path(), "a.eml", TrashVerify(), &reason, nullptr,
        [&](const QByteArray& root, const QByteArray& trashName, QString* why) {
            return journal.aboutToMove(fd, "a.eml", "b.eml", root, trashName, why);
        });
    ::close(fd);
    // cleanup only unsets XDG_STATE_HOME, so this variable is removed here.
    qunsetenv("XDG_DATA_HOME");
    QVERIFY(!moved);
    // The reason is compared in the scan's own French wording, with the blocked path filled in.
    QCOMPARE(reason, QStringLiteral("Le journal des déplacements ne peut pas être écrit : Le "
                                    "dossier \"%1/twindrop\" ne peut pas être ouvert : Un élément "
                                    "du chemin n'est pas un dossier.")
                         .arg(blocked));
    QVERIFY(QFile::exists(mails.filePath(QStringLiteral("a.eml"))));
    // Neither a trash info entry nor a trashed file was made.
    QCOMPARE(QDir(data.path() + QStringLiteral("/Trash/info")).entryList(QDir::Files),
             QStringList());
    QCOMPARE(QDir(data.path() + QStringLiteral("/Trash/files")).entryList(QDir::Files),
             QStringList());
}

void TestMoveJournal::journalAnotherUserMayHaveWrittenIsNotFollowed_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("refusal"); // %1 is the journals' folder, %2 the journal's name

    QTest::newRow("the state folder made first by another user, open to all, their journal in it")
        << "their-folder"
        << QStringLiteral("Le dossier \"%1\" appartient à un autre utilisateur, il n'est pas "
                          "utilisé.");
    QTest::newRow("a journal another user put in the user's own folder while it was open")
        << "planted"
        << QStringLiteral("Le fichier \"%1/%2\" appartient à un autre utilisateur, il n'est pas "
                          "utilisé.");
    QTest::newRow("a journal of the user's own that others may write")
        << "writable"
        << QStringLiteral("Le fichier \"%1/%2\" peut être modifié par d'autres utilisateurs, il "
                          "n'est pas utilisé.");
}

// $XDG_STATE_HOME on a shared sticky folder, as /tmp is. The journal another user wrote would
// have the restore bring their file into the private mail folder and send one of the user's
// trashed mails into their folder; it is never followed, and the user's scans never write there.
void TestMoveJournal::journalAnotherUserMayHaveWrittenIsNotFollowed()
{
    QFETCH(QString, setup);
    QFETCH(QString, refusal);

    const OtherUser other;
    if (!other.isAvailable())
        QSKIP(qPrintable(other.whyNot()));
    // Sticky and writable by everyone, like /tmp, so another user can make the twindrop folder
    // there first.
    QCOMPARE(::chmod(QFile::encodeName(m_state->path()).constData(), 01777), 0);
    TempFolder data;
    TempFolder mails;
    TempFolder theirs;
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const auto local = [](const QString& path) { return QFile::encodeName(path); };
    // lstat does not follow a symlink at the path. On failure the zeroed stat is returned.
    const auto statOf = [&](const QString& path) {
        struct stat st = {};
        ::lstat(local(path).constData(), &st);
        return st;
    };
    // Builds a record with the real device, inode, size and nanosecond modification time of the
    // trashed file, followed by its done mark, so checks against the disk would match. For 1 s and
    // 5 ns the time field is 1000000005.
    const auto moveLine = [&](int sequence, const QString& folder, const QByteArray& name,
                              const QString& trashRoot, const QByteArray& trashName) {
        const struct stat f = statOf(folder);
        const struct stat t = statOf(trashRoot + "/files/" + QString::fromLatin1(trashName));
        return MoveJournal::line(
                   {"move", QByteArray::number(sequence), b64(local(folder)),
                    QByteArray::number(quint64(f.st_dev)), QByteArray::number(quint64(f.st_ino)),
                    b64(name), b64(local(trashRoot)), b64(trashName),
                    QByteArray::number(quint64(t.st_dev)), QByteArray::number(quint64(t.st_ino)),
                    QByteArray::number(qint64(t.st_size)),
                    QByteArray::number(qint64(t.st_mtim.tv_sec) * 1000000000 + t.st_mtim.tv_nsec),
                    b64("mine.eml")}) +
               mark("done", sequence);
    };
    mails.write(QStringLiteral("mine.eml"), "the user's mail");
    QVERIFY(QDir(data.path()).mkpath(QStringLiteral("Trash/files")));
    data.write(QStringLiteral("Trash/files/old.eml"), "the user's trashed mail");
    QVERIFY(QDir(theirs.path()).mkpath(QStringLiteral("trash/files")));
    theirs.write(QStringLiteral("trash/files/planted.eml"), "their file");
    QCOMPARE(::chmod(local(theirs.path()).constData(), 0777), 0);
    // Their folder, trash and planted file become the other user's.
    for (const QString& path :
         {theirs.path(), theirs.filePath("trash"), theirs.filePath("trash/files"),
          theirs.filePath("trash/files/planted.eml")})
        QCOMPARE(::chown(local(path).constData(), other.uid(), other.gid()), 0);
    // Record 1 would restore their planted.eml into the user's mail folder. Record 2 would send
    // the user's trashed old.eml into their folder as stolen.eml.
    const QByteArray journal =
        MoveJournal::line({"twindrop-journal", "1",
                           QByteArray::number(QDateTime::currentMSecsSinceEpoch()),
                           b64(local(mails.path()))}) +
        moveLine(1, mails.path(), "planted.eml", theirs.filePath("trash"), "planted.eml") +
        moveLine(2, theirs.path(), "stolen.eml", data.filePath("Trash"), "old.eml");

    const QString folder = MoveJournal::folder();
    // The name has the shape of a scan's journal, so lastWithMoves takes it into account.
    const QByteArray name = "scan-99999999-999999-999-1-000.journal";
    const QByteArray folderBytes = local(folder);
    const QByteArray file = folderBytes + '/' + name;
    const OtherUser::Laid laid = setup == "their-folder" ? OtherUser::Laid::TheirFolder
                                 : setup == "planted"    ? OtherUser::Laid::Planted
                                                         : OtherUser::Laid::OpenFile;
    // Places the folder and the file as the row says. An empty result means this process cannot
    // act as the other user.
    const std::optional<bool> laidOut = other.lay(laid, folderBytes, file, journal);
    if (!laidOut)
        QSKIP("cannot act as another user here (setresuid to an unused uid refused)");
    QVERIFY(*laidOut);

    QStringList refused;
    // Each journal that is passed over adds its message to refused.
    const JournalContents last = MoveJournal::lastWithMoves(folder, &refused);
    QVERIFY(!last.valid);
    QCOMPARE(refused, QStringList{refusal.arg(folder, QString::fromLatin1(name))});
    QString why;
    QVERIFY(!MoveJournal::read(folder + '/' + QString::fromLatin1(name), &why).valid);
    QCOMPARE(why, refused.value(0));
    // No restored mark may be appended to that file either.
    QVERIFY(!MoveJournal::appendRestored(folder + '/' + QString::fromLatin1(name), {1}, true));
    // Restoring an invalid journal moves nothing. The checks below confirm that neither folder
    // gained a file and both trashed files stayed put.
    const TrashRestore::Result result = TrashRestore::restore(last);
    QCOMPARE(result.restored, 0);
    QCOMPARE(QDir(mails.path()).entryList(QDir::Files), QStringList{"mine.eml"});
    QCOMPARE(QDir(theirs.path()).entryList(QDir::Files), QStringList());
    QVERIFY(QFile::exists(theirs.filePath("trash/files/planted.eml")));
    QVERIFY(QFile::exists(data.filePath("Trash/files/old.eml")));

    // A scan of the user's: its journal goes nowhere another user may read or change it.
    const int fd = ::open(local(mails.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    MoveJournal scan;
    scan.begin(mails.path());
    const bool recorded = scan.aboutToMove(fd, "mine.eml", "b.eml", "/trash", "mine.eml", &why);
    ::close(fd);
    scan.end();
    struct stat st;
    QCOMPARE(::stat(folderBytes.constData(), &st), 0);
    if (setup == "their-folder") {
        QVERIFY(!recorded);
        QCOMPARE(why, QStringLiteral("Le journal des déplacements ne peut pas être écrit : ") +
                          refused.value(0));
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QString::fromLatin1(name)});
        QCOMPARE(st.st_uid, other.uid());
    } else {
        QVERIFY2(recorded, qPrintable(why));
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(st.st_mode & 07777, mode_t(0700));
    }
}

// Whoever made it, a FIFO is never opened: the restore would wait for a writer that never comes.
void TestMoveJournal::fifoNamedLikeAJournalStopsNothing()
{
    const QString folder = MoveJournal::folder();
    // The journals' folder is made first, so the FIFO can be placed in it.
    QVERIFY(QDir().mkpath(folder));
    const QString name = QStringLiteral("scan-99999999-999999-999-1-000.journal");
    const QByteArray fifo = QFile::encodeName(folder + '/' + name);
    // A FIFO with no writer: opening it for reading would block.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);

    JournalContents last;
    QStringList refused;
    // endsOnItsOwn is expected to return true when the call finishes by itself.
    QVERIFY2(
        FifoTrap::endsOnItsOwn(fifo, [&] { last = MoveJournal::lastWithMoves(folder, &refused); }),
        "reading the journals waits on a FIFO");
    QVERIFY(!last.valid);
    QCOMPARE(refused, QStringList{QStringLiteral("Le fichier \"%1/%2\" n'est pas un fichier "
                                                 "ordinaire, il n'est pas utilisé.")
                                      .arg(folder, name)});
}

// Runs without a GUI application. The moc include supplies the meta-object code for the Q_OBJECT
// class defined in this .cpp.
QTEST_GUILESS_MAIN(TestMoveJournal)
#include "tst_movejournal.moc"
