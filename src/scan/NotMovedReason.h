#pragma once

#include "shell/RecycleBin.h"

#include <QMetaType>
#include <QString>

// Why a duplicate stayed where it was: what kind of reason, as a stable code for programs that
// read a report, and its words as the scan gives them.
class NotMovedReason {
public:
    enum class Kind {
        Unreadable,            // the duplicate could not be opened or read again
        ReferenceUnreadable,   // nor could the reference
        IsReference,           // the duplicate's name now leads to the reference itself
        ReferenceChanged,      // the reference's text changed since the comparison
        Changed,               // one of the two texts changed since the comparison
        ReferenceIsLink,       // the reference became a link, the duplicate a real file
        BeingWritten,          // another program writes the duplicate
        ReferenceBeingWritten, // another program writes the reference
        Replaced,              // what reached the trash is another file
        ReferenceGone,         // the reference left or changed while the duplicate moved
        Trash,                 // the trash, or the journal of moves, refused it
    };

    NotMovedReason() = default;
    NotMovedReason(Kind kind, QString text, TrashRefusal refusal = TrashRefusal::File)
        : m_kind(kind), m_text(std::move(text)), m_refusal(refusal)
    {
    }

    Kind kind() const { return m_kind; }
    // In French, a sentence or more.
    const QString& text() const { return m_text; }
    // Whether it holds for this file alone or for every file of the folder.
    TrashRefusal refusal() const { return m_refusal; }
    // Stable: a new kind gets a new code, an old one never changes.
    QString code() const;

    bool operator==(const NotMovedReason&) const = default;

private:
    Kind m_kind = Kind::Trash;
    QString m_text;
    TrashRefusal m_refusal = TrashRefusal::File;
};

Q_DECLARE_METATYPE(NotMovedReason)
