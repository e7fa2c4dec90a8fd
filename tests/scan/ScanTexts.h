#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

// Texts of the scan's own dialogs, for exact comparison, and mails in every encoding.
class ScanTexts {
public:
    // The summary of a scan that went through the whole list and moved every duplicate it
    // found but notMoved, which the trash did not take.
    static QString summary(int files, int duplicates, int notMoved = 0);
    // Any summary. analysed < files: the scan was stopped.
    struct Summary {
        int files = 0;
        int analysed = 0;
        int moved = 0;
        int kept = 0;
        int left = 0;
        int notMoved = 0;
        QString text() const;
    };
    static QString question(const QString& reference, const QString& candidate);
    // The elapsed time depends on the machine: compare the rest exactly.
    static QString withoutTime(QString text);
    // The text with CR, LF or CR LF breaks, in its case, upper or lower case, in UTF-8 with or
    // without a mark, Windows-1252, or UTF-16 of either order with its mark: all equal to it.
    static QByteArray randomEncoding(QString text, QRandomGenerator& random);
};
