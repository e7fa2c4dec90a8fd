#pragma once

#include "scan/NotMovedReason.h"
#include "scan/ScanSummary.h"
#include "shell/RecycleBin.h"

#include <QString>
#include <QtGlobal>

// The words of a scan, for every front that shows one (the window and the command line): the
// question about a duplicate, the warning for a duplicate the trash did not take, the elapsed
// time, and the stable codes of what was done with each duplicate.
class ScanWords {
public:
    // What became of one duplicate.
    enum class Fate { Moved, WouldMove, Kept, Left, NotMoved };

    // The nineteen lines of the manual question.
    static QString DuplicateQuestion(const QString& referenceName, const QString& candidateName);
    // Elapsed time as hh:mm:ss (hours are not cut at one day).
    static QString FormatElapsed(qint64 milliseconds);
    // The warning for a duplicate the trash did not take, in the window's words.
    static QString NotMovedText(TrashRefusal refusal, const QString& path, const QString& detail);
    static QString NotMovedText(const QString& path, const NotMovedReason& reason)
    {
        return NotMovedText(reason.refusal(), path, reason.text());
    }
    // Why a duplicate stays, as the scan finds it: reference is the reference's name as shown,
    // detail the system's or the trash's own words where the kind has them.
    static QString notMovedSentence(NotMovedReason::Kind kind, const QString& reference,
                                    const QString& detail = QString());

    // A stable code for a fate, and for the reason a duplicate stayed: for programs that read a
    // report.
    static QString fateCode(Fate fate);
    static QString reasonCode(Fate fate, const NotMovedReason& reason);
    // Why a duplicate stayed, in French, when nothing more precise was said.
    static QString reasonText(Fate fate);
    // The summary of a run that moved nothing on purpose: what it would have placed in the
    // trash.
    static QString dryRunSummary(const ScanSummary& summary, int wouldMove, const QString& elapsed);
};
