#pragma once

#include <QMetaType>
#include <QString>

// What a scan did, as its summary tells it: every duplicate found was moved, kept, left where it
// was when the scan ended, or not taken by the trash.
struct ScanSummary {
    int total = 0;    // files of the list the scan walked
    int analysed = 0; // of those, files whose pass went to its end
    bool stopped = false;
    int found = 0;
    int moved = 0;
    int kept = 0; // answered "Non"
    int left = 0; // in hand when the scan was ended
    int notMoved = 0;

    // The summary's text, with the elapsed time as shown. Where the scan went to its end and
    // every duplicate found is in the trash, its two lines are the ones the tool always showed.
    QString text(const QString& elapsed) const;
};

Q_DECLARE_METATYPE(ScanSummary)
