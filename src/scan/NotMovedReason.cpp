/*
 * Turns a reason a duplicate stayed into the stable code a report carries: one fixed string per
 * kind, except that a trash refusal is split by how far it reaches.
 */
#include "scan/NotMovedReason.h"

QString NotMovedReason::code() const
{
    switch (m_kind) {
    case Kind::Unreadable:
        return QStringLiteral("unreadable");
    case Kind::ReferenceUnreadable:
        return QStringLiteral("reference-unreadable");
    case Kind::IsReference:
        return QStringLiteral("is-reference");
    case Kind::ReferenceChanged:
        return QStringLiteral("reference-changed");
    case Kind::Changed:
        return QStringLiteral("changed");
    case Kind::ReferenceIsLink:
        return QStringLiteral("reference-is-link");
    case Kind::BeingWritten:
        return QStringLiteral("being-written");
    case Kind::ReferenceBeingWritten:
        return QStringLiteral("reference-being-written");
    case Kind::Replaced:
        return QStringLiteral("replaced");
    case Kind::ReferenceGone:
        return QStringLiteral("reference-gone");
    // A trash refusal leaves the switch so that its code comes from the refusal: Folder gives
    // trash-refused-folder, anything else trash-refused-file.
    case Kind::Trash:
        break;
    }
    return m_refusal == TrashRefusal::Folder ? QStringLiteral("trash-refused-folder")
                                             : QStringLiteral("trash-refused-file");
}
