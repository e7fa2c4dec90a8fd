/*
 * Builds a summary's text from its counts: a first line for a stopped or complete scan, a line
 * comparing found with moved, then one line for each of kept, left and notMoved above zero.
 */
#include "scan/ScanSummary.h"

QString ScanSummary::text(const QString& elapsed) const
{
    QString summary = stopped
                          ? QStringLiteral("Analyse arrêtée : %1 fichiers analysés sur %2 en %3")
                                .arg(analysed)
                                .arg(total)
                                .arg(elapsed)
                          : QStringLiteral("%1 fichiers analysés en %2").arg(total).arg(elapsed);
    summary += QStringLiteral("\r\n\r\n");
    // With found 5 and moved 3 the line reads "5 doublons trouvés, dont 3 placés dans la
    // corbeille"; with both at 0 it takes the first form.
    if (moved == found)
        summary += QStringLiteral("%1 doublons trouvés et placés dans la corbeille").arg(found);
    else
        summary += QStringLiteral("%1 doublons trouvés, dont %2 placés dans la corbeille")
                       .arg(found)
                       .arg(moved);
    if (kept > 0)
        summary += QStringLiteral("\r\n%1 doublons gardés à votre demande").arg(kept);
    if (left > 0)
        summary +=
            QStringLiteral("\r\n%1 doublons laissés en place à l'arrêt de l'analyse").arg(left);
    if (notMoved > 0)
        summary += QStringLiteral("\r\n%1 doublons n'ont pas pu être placés dans la corbeille")
                       .arg(notMoved);
    return summary;
}
