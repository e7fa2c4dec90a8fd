#pragma once

#include "scan/ScanSummary.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

// What the window shows of a running scan, as values sent from the scan's thread: the window
// never reads the engine's data nor the scan's files itself.
struct ScanProgress {
    enum class Pane { Keep, Show, Clear };

    // The run these values belong to.
    quint64 run = 0;
    // The reference in hand, -1 before the first.
    int position = -1;
    QString caption;
    ScanSummary summary;

    // The candidate list, sent again only when it changed.
    bool candidatesChanged = false;
    QString candidateMask;
    QStringList candidateNames;
    // Rows of candidateNames the list shows, the reference left out.
    QList<int> candidateRows;
    // Files that match the mask, the reference counted; -1 when the list could not be read.
    int candidateCount = -1;
    // The candidate in hand, as an index of candidateNames; -1 none.
    int currentCandidate = -1;

    Pane referencePane = Pane::Keep;
    QString referenceText;
    Pane candidatePane = Pane::Keep;
    QString candidateText;
    // Names moved to the trash since the last values.
    QStringList moved;
};

Q_DECLARE_METATYPE(ScanProgress)
