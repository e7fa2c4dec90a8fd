/*
 * Builds the expected texts of the scan's dialogs, plus varied file bytes for tests to write.
 * Summary::text() gives a complete or a stopped count line, depending on whether analysed equals
 * files, then the duplicate lines. It drops the kept, left and not-moved lines when they are zero.
 * The time is always 00:00:00, and withoutTime() brings real output to the same form.
 */
#include "ScanTexts.h"

#include <QRegularExpression>
#include <QStringEncoder>

QString ScanTexts::summary(int files, int duplicates, int notMoved)
{
    return Summary{files, files, duplicates - notMoved, 0, 0, notMoved}.text();
}

QString ScanTexts::Summary::text() const
{
    // found sums every outcome, and the short form is used only when all were moved. E.g. moved 2
    // and notMoved 1 give '3 doublons trouvés, dont 2 placés dans la corbeille' and then the
    // not-moved line.
    const int found = moved + kept + left + notMoved;
    QString text = analysed == files
                       ? QStringLiteral("%1 fichiers analysés en 00:00:00").arg(files)
                       : QStringLiteral("Analyse arrêtée : %1 fichiers analysés sur %2 en 00:00:00")
                             .arg(analysed)
                             .arg(files);
    if (found == moved)
        text +=
            QStringLiteral("\r\n\r\n%1 doublons trouvés et placés dans la corbeille").arg(found);
    else
        text += QStringLiteral("\r\n\r\n%1 doublons trouvés, dont %2 placés dans la corbeille")
                    .arg(found)
                    .arg(moved);
    if (kept > 0)
        text += QStringLiteral("\r\n%1 doublons gardés à votre demande").arg(kept);
    if (left > 0)
        text += QStringLiteral("\r\n%1 doublons laissés en place à l'arrêt de l'analyse").arg(left);
    if (notMoved > 0)
        text += QStringLiteral("\r\n%1 doublons n'ont pas pu être placés dans la corbeille")
                    .arg(notMoved);
    return text;
}

QString ScanTexts::question(const QString& reference, const QString& candidate)
{
    const QString eq(40, QLatin1Char('=')), dash(40, QLatin1Char('-'));
    return eq + "\r\nD O U B L O N   T R O U V E !!! \r\n" + eq +
           "\r\n\r\nVoulez vous le supprimer ?\r\n\r\n"
           "Ces 2 fichiers contiennent exactement le même texte\r\n"
           "Et la même présentation : mot pour mot, ligne pour ligne !\r\n"
           "Seul leur NOM est différent\r\n\r\n" +
           dash + "\r\n\r\n" + reference + "\r\n&&\r\n" + candidate + "\r\n\r\n" + dash +
           "\r\n\r\nSUPPRIMER | GARDER | ANNULER";
}

// Every hh:mm:ss time in the text becomes 00:00:00, so real output can be compared with these
// texts.
QString ScanTexts::withoutTime(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d:\\d\\d")),
                        QStringLiteral("00:00:00"));
}

// Gives one of 45 variants of the text. Line ends stay CRLF or become LF or CR. The case is kept,
// raised or lowered. The bytes are then UTF-8, UTF-8 with BOM, windows-1252, or UTF-16 little or
// big endian with a BOM, written one QChar at a time.
QByteArray ScanTexts::randomEncoding(QString text, QRandomGenerator& random)
{
    switch (random.bounded(3)) {
    case 0:
        break;
    case 1:
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        break;
    default:
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
        break;
    }
    switch (random.bounded(3)) {
    case 0:
        break;
    case 1:
        text = text.toUpper();
        break;
    default:
        text = text.toLower();
        break;
    }
    switch (random.bounded(5)) {
    case 0:
        return text.toUtf8();
    case 1:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case 2: {
        QStringEncoder cp1252("windows-1252");
        return cp1252(text);
    }
    case 3: {
        QByteArray out("\xFF\xFE");
        for (QChar c : text)
            out.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        return out;
    }
    default: {
        QByteArray out("\xFE\xFF");
        for (QChar c : text)
            out.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        return out;
    }
    }
}
