#pragma once

#include "shell/MoveJournal.h"
#include "shell/TrashRestore.h"

#include <QString>
#include <QStringList>

#include <functional>

// Undoing the last scan that moved files, for every front (the window's menu item and the
// command line): the journal looked for and locked, what a stopped scan left settled, the files
// put back, and what to tell the user. The journal stays locked from find() until this object
// goes, so that no scan writes to it or moves files meanwhile.
class LastScanRestore {
public:
    enum class Found {
        // A scan holds the journal: the two never mix.
        ScanRunning,
        // Journals there are, but none that is safe to follow.
        NoSafeJournal,
        NothingMoved,
        AlreadyRestored,
        Ready,
    };
    struct Outcome {
        TrashRestore::Result result;
        // Whether the journal now says what came back.
        bool noted = true;
    };
    // How a front shows a name or reason inside its own text (a dialog doubles its "&").
    using Plain = std::function<QString(const QString&)>;

    LastScanRestore() = default;
    ~LastScanRestore();
    LastScanRestore(const LastScanRestore&) = delete;
    LastScanRestore& operator=(const LastScanRestore&) = delete;

    Found find();
    const JournalContents& journal() const { return m_journal; }
    // Files the restore would bring back.
    qsizetype count() const { return m_journal.inTrash(); }
    // What to tell for a state other than Ready.
    QString foundText(Found found, const Plain& plain) const;
    // The confirmation asked before a restore.
    QString question(const Plain& plain) const;
    Outcome restore();
    static QString reportText(const Outcome& outcome, const Plain& plain);
    static QString scanRunningText();

private:
    QString passedOver(const Plain& plain) const;
    QString scanDate() const;

    QStringList m_refused;
    JournalContents m_journal;
    int m_locked = -1;
};
