#pragma once

#include "shell/MoveJournal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

// Puts the files a scan moved to the trash back under their own names, from its journal. A file
// comes back only when the trash still holds that very file (its device, inode, size and
// modification time as they were when it left) and its name in its own folder is free: nothing
// is ever overwritten. Its trash record goes with it, so trash clients no longer list it.
class TrashRestore {
public:
    struct Failure {
        QString path;   // the original path, as shown
        QString reason; // a French sentence
    };
    struct Result {
        int restored = 0;
        QList<quint64> restoredSequences;
        QList<Failure> failures;
        // Announced but never made (the scan stopped between its record and the move): the
        // file is in its folder, and the trash record made for it is removed.
        QList<quint64> neverMovedSequences;
    };
    // The fingerprint of the text of an open file, as the scan wrote it in the journal; empty when
    // it cannot be read.
    using TextPrint = std::function<QByteArray(int fd)>;

    // Every move of the journal that may be in the trash (confirmed, or announced by a scan that
    // stopped before it could confirm it). Each folder and trash is opened once; the files are
    // named only relative to those descriptors. With print, a file whose move recorded the
    // fingerprint of its text comes back only if it still holds that text.
    static Result restore(const JournalContents& journal, const TextPrint& print = TextPrint());

    struct Settled {
        int neverMoved = 0;
        int recordsWritten = 0;
    };
    // What a scan that did not end (killed, or the power lost) left behind, in a journal no scan
    // holds: the trash records of moves that never happened are removed and the moves marked so;
    // a file in the trash whose trash record is missing, empty or unreadable gets it back. The
    // journal is then marked settled. journalFd is the journal, open and locked (openIdle).
    static Settled settle(int journalFd, const QString& journalPath);
    // settle() for every journal of the folder not yet settled.
    static Settled settleAll(const QString& folder);
};
