#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// One file a scan moved (or was about to move) to the trash, as its journal tells it.
struct JournalMove {
    enum class State {
        Pending,  // announced, never confirmed: the program stopped in between
        Done,     // in the trash
        Failed,   // the trash refused it or it was put back: it never left its folder
        Restored, // put back by a restore
    };

    quint64 sequence = 0;
    QByteArray folder; // the folder it was in, as bytes
    quint64 folderDevice = 0;
    quint64 folderInode = 0;
    QByteArray name;      // its name there
    QByteArray trashRoot; // the trash folder that holds files/ and info/
    QByteArray trashName; // its name in files/
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    QByteArray reference; // the name of the file it equalled, in the same folder
    // The fingerprint of the text that moved, as the scan wrote it; empty in journals of
    // version 1 and for a file whose text was not fingerprinted.
    QByteArray print;
    State state = State::Pending;

    QByteArray originalPath() const { return (folder == "/" ? QByteArray() : folder) + '/' + name; }
    // In the trash as far as the journal knows: confirmed, or announced by a scan that stopped.
    bool mayBeInTrash() const { return state == State::Done || state == State::Pending; }
};

// A journal as read back. Lines cut short or damaged are left out; a file that does not start
// as a journal is not valid.
struct JournalContents {
    bool valid = false;
    QString path;
    QDateTime started;
    QByteArray folder;
    QList<JournalMove> moves;
    bool closed = false; // a restore has been made from it
    // Its scan ended and flushed its records, or a later start settled it: nothing of it waits
    // for the disk or for a tidy-up.
    bool ended = false;

    qsizetype inTrash() const;
};

// The journal of one scan's moves to the trash, in $XDG_STATE_HOME/twindrop: every record is one
// line with its own checksum, written whole or not at all before the scan goes on, so that a scan
// that is killed leaves a journal that says which moves happened. The records, and the trash
// records of the files moved, reach the disk together (a group commit) at least once a second
// while moves go on and when the scan ends. The file is created at the first move and locked
// while its scan runs; the newest kKept journals are kept.
class MoveJournal {
public:
    static constexpr int kKept = 20;

    MoveJournal();
    ~MoveJournal();
    MoveJournal(const MoveJournal&) = delete;
    MoveJournal& operator=(const MoveJournal&) = delete;

    // Where journals live: $XDG_STATE_HOME/twindrop, else ~/.local/state/twindrop (a private
    // folder while tests run).
    static QString folder();

    // A new scan of folderPath begins; nothing is written before its first move.
    void begin(const QString& folderPath);
    // Called just before the entry name of the open folder folderFd moves into the trash as
    // trashName of trashRoot; referenceName is the file it equalled. False, with a French
    // sentence in why, when the record cannot be written: the file must then stay.
    // print is the fingerprint of the text that moves, for the restore to check.
    bool aboutToMove(int folderFd, const QByteArray& name, const QByteArray& referenceName,
                     const QByteArray& trashRoot, const QByteArray& trashName, QString* why,
                     const QByteArray& print = QByteArray());
    // The outcome of the move last announced.
    void moved();
    void notMoved();
    // Flushes to the disk what was written since the last commit when a second or more has passed.
    void commitIfDue();
    // Flushes it now: the journal after the trash records, so that no record on the disk speaks
    // of a trash entry whose own record could still be lost.
    void commit();
    // The scan is over: marked ended and committed.
    void end();
    // The file of the running scan, empty before its first move.
    QString path() const { return m_path; }

    // Reading back. A journal is read only from a folder of this user's closed to others, and
    // only when it is this user's own file that no one else may write: another user could have
    // written it. read's why (when given) then says which and why in French.
    static JournalContents parse(const QByteArray& bytes);
    static JournalContents read(const QString& path, QString* why = nullptr);
    // Journal files of the folder, oldest first.
    static QStringList journals(const QString& folder = MoveJournal::folder());
    // The newest journal that moved at least one file (invalid when there is none). refused
    // (when given) receives, for the folder or each newer journal that was not followed, a French
    // sentence naming it and saying why (another user's, open to others, unreadable).
    static JournalContents lastWithMoves(const QString& folder = MoveJournal::folder(),
                                         QStringList* refused = nullptr);
    // Appends that these moves were put back and, when closing, that a restore has been made;
    // to a journal read() would follow only.
    static bool appendRestored(const QString& path, const QList<quint64>& sequences, bool closing);
    // Opens a journal that no running scan holds, locked for the caller until close(); -1 when
    // it cannot be opened, with errno EWOULDBLOCK when a scan holds it.
    static int openIdle(const QString& path);
    // Whether the journal's last line says it is ended or closed, read from its end only.
    static bool endsSettled(int fd);
    static JournalContents readOpen(int fd, const QString& path);
    // Appends that these moves never happened and, when ending, that the journal is settled.
    static bool appendNotMoved(int fd, const QList<quint64>& sequences, bool ending);

    // One record line with its checksum, for tests and the reader's fuzzing.
    static QByteArray line(const QList<QByteArray>& fields);

private:
    bool open(QString* why);
    bool write(const QList<QByteArray>& fields, QString* why);

    QByteArray m_folder;
    QString m_path;
    int m_fd = -1;
    quint64 m_sequence = 0;
    bool m_announced = false;
    // The length of the file up to its last whole line.
    qint64 m_size = 0;
    // A cut line could not be taken back: the next record starts on a line of its own.
    bool m_cut = false;
    bool m_dirty = false;
    qint64 m_committedMs = 0;
    // The trashes that received files since the last commit.
    QList<QByteArray> m_unsynced;
};
