/*
 * Static helpers turn a scan's outcomes into French text and into stable codes. Each switch over
 * Fate or NotMovedReason::Kind returns early for the cases with words of their own; the cases that
 * break out fall to the line after the switch, which gives the general answer (the reason's code,
 * its detail or "Raison inconnue."). Texts of several lines are joined with "\r\n".
 */
#include "scan/ScanWords.h"

#include "base/PathRules.h"
#include "scan/ScanWorker.h"

#include <QStringList>

QString ScanWords::DuplicateQuestion(const QString& referenceName, const QString& candidateName)
{
    // Forty "=" and forty "-" frame the question.
    const QString equals(40, QLatin1Char('='));
    const QString dashes(40, QLatin1Char('-'));
    // Nineteen entries, the empty strings giving blank lines once joined.
    const QStringList lines{
        equals,
        QStringLiteral("D O U B L O N   T R O U V E !!! "),
        equals,
        QString(),
        QStringLiteral("Voulez vous le supprimer ?"),
        QString(),
        QStringLiteral("Ces 2 fichiers contiennent exactement le même texte"),
        QStringLiteral("Et la même présentation : mot pour mot, ligne pour ligne !"),
        QStringLiteral("Seul leur NOM est différent"),
        QString(),
        dashes,
        QString(),
        base::PathRules::shownName(referenceName),
        QStringLiteral("&&"),
        base::PathRules::shownName(candidateName),
        QString(),
        dashes,
        QString(),
        QStringLiteral("SUPPRIMER | GARDER | ANNULER")};
    return lines.join(QStringLiteral("\r\n"));
}

QString ScanWords::FormatElapsed(qint64 milliseconds)
{
    // Milliseconds below a second are dropped: 3,725,500 ms gives 3725 s, then 01:02:05; hours are
    // not taken modulo 24, so 90,000 s gives 25:00:00, and width 2 is only a minimum.
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString ScanWords::NotMovedText(TrashRefusal refusal, const QString& path, const QString& detail)
{
    // An empty detail is replaced so the warning never ends on a bare line.
    const QString why = detail.isEmpty() ? QStringLiteral("Raison inconnue.") : detail;
    // A Folder refusal takes the once-per-folder wording; every other refusal takes the per-file
    // one.
    const QString text =
        refusal == TrashRefusal::Folder
            ? QStringLiteral("Aucun doublon de ce dossier ne peut être placé dans la corbeille.\r\n"
                             "%2\r\nLes doublons restent à leur place, à commencer par \"%1\" ; "
                             "l'analyse continue sans le signaler de nouveau.")
            : QStringLiteral("Impossible de placer le fichier \"%1\" dans la corbeille.\r\n"
                             "%2\r\nLe fichier reste à sa place.");
    // %1 is the shown name and %2 the reason, though the folder wording puts %2 first.
    return text.arg(base::PathRules::shownName(path), why);
}

QString ScanWords::fateCode(Fate fate)
{
    switch (fate) {
    case Fate::Moved:
        return QStringLiteral("moved");
    case Fate::WouldMove:
        return QStringLiteral("would-move");
    case Fate::Kept:
        return QStringLiteral("kept");
    case Fate::Left:
        return QStringLiteral("left");
    case Fate::NotMoved:
        // NotMoved breaks to the line after the switch, as would any value outside the
        // enumerators.
        break;
    }
    return QStringLiteral("not-moved");
}

QString ScanWords::reasonCode(Fate fate, const NotMovedReason& reason)
{
    switch (fate) {
    case Fate::Moved:
        // A moved duplicate has no reason, so its code is empty.
        return QString();
    case Fate::WouldMove:
        return QStringLiteral("dry-run");
    case Fate::Kept:
        return QStringLiteral("kept-by-user");
    case Fate::Left:
        return QStringLiteral("scan-stopped");
    case Fate::NotMoved:
        break;
    }
    // A duplicate the trash did not take carries the code of its own reason.
    return reason.code();
}

QString ScanWords::notMovedSentence(NotMovedReason::Kind kind, const QString& reference,
                                    const QString& detail)
{
    using Kind = NotMovedReason::Kind;
    switch (kind) {
    case Kind::Unreadable:
    // These kinds break out of the switch and are told by the detail alone, unchanged.
    case Kind::Trash:
        break;
    case Kind::ReferenceUnreadable:
        return QStringLiteral("Le fichier de référence ne peut plus être lu : ") + detail;
    case Kind::IsReference:
        return QStringLiteral("C'est maintenant le fichier de référence lui-même.");
    case Kind::ReferenceChanged:
        // The reference is inserted as given; the caller passes it already as shown.
        return QStringLiteral("Le texte de \"%1\" a changé depuis la comparaison.").arg(reference);
    case Kind::Changed:
        return QStringLiteral("Son texte, ou celui de \"%1\", a changé depuis la comparaison.")
            .arg(reference);
    case Kind::ReferenceIsLink:
        return QStringLiteral("\"%1\" est maintenant un lien symbolique : le fichier lui-même "
                              "reste.")
            .arg(reference);
    case Kind::BeingWritten:
        return QStringLiteral("Il est en cours d'écriture par un autre programme.");
    case Kind::ReferenceBeingWritten:
        return QStringLiteral("Le fichier de référence \"%1\" est en cours d'écriture par un "
                              "autre programme.")
            .arg(reference);
    case Kind::Replaced:
        return QStringLiteral("Il a été remplacé par un autre fichier depuis la comparaison.");
    case Kind::ReferenceGone:
        return QStringLiteral("Le fichier de référence \"%1\" a disparu ou changé au moment du "
                              "déplacement.")
            .arg(reference);
    }
    return detail;
}

QString ScanWords::reasonText(Fate fate)
{
    switch (fate) {
    case Fate::Moved:
        return QString();
    case Fate::WouldMove:
        return QStringLiteral("Simulation : rien n'est placé dans la corbeille.");
    case Fate::Kept:
        return QStringLiteral("Gardé à votre demande.");
    case Fate::Left:
        return QStringLiteral("Laissé en place à l'arrêt de l'analyse.");
    case Fate::NotMoved:
        break;
    }
    // NotMoved, and any value outside the enumerators, end here.
    return QStringLiteral("Raison inconnue.");
}

QString ScanWords::dryRunSummary(const ScanSummary& summary, int wouldMove, const QString& elapsed)
{
    // The first line matches ScanSummary::text(); the second counts wouldMove instead of comparing
    // found with moved.
    QString text =
        summary.stopped
            ? QStringLiteral("Analyse arrêtée : %1 fichiers analysés sur %2 en %3")
                  .arg(summary.analysed)
                  .arg(summary.total)
                  .arg(elapsed)
            : QStringLiteral("%1 fichiers analysés en %2").arg(summary.total).arg(elapsed);
    text += QStringLiteral("\r\n\r\n%1 doublons trouvés, qui seraient placés dans la corbeille "
                           "(simulation : rien n'a été déplacé)")
                .arg(wouldMove);
    return text;
}
