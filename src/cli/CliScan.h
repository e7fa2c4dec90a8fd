#pragma once

#include "cli/CommandLine.h"
#include "scan/ScanEngine.h"
#include "scan/ScanListener.h"
#include "scan/ScanWords.h"

#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// A scan without a window: the same engine, rules, trash, journal and fingerprint cache as the
// window's, run in this thread; each duplicate told on a line (or gathered for the JSON report),
// progress on a terminal's standard error, the answers of --interactive read from the terminal.
class CliScan : public ScanListener {
public:
    explicit CliScan(const CommandLine& line);
    ~CliScan() override;
    CliScan(const CliScan&) = delete;
    CliScan& operator=(const CliScan&) = delete;

    // Runs the scan and returns the exit status.
    int exec();

private:
    struct Duplicate {
        QString candidate;
        QString reference;
        qint64 size = -1;
        ScanWords::Fate fate = ScanWords::Fate::Left;
        // Why it stayed, when the trash or a last check refused it.
        NotMovedReason notMoved;
        QString reason;
    };

    // ScanListener, in this thread.
    int mode() const override { return m_mode; }
    bool automatic() const override { return m_line.moves == CommandLine::Moves::Auto; }
    qsizetype referenceCapacity() const override;
    qsizetype candidateCapacity() const override;
    void keepAlive(bool now) override;
    bool stopRequested() override;
    bool listChanged() override { return false; }
    void loadFailed(const QString& notice) override;
    void duplicateFound(bool automatic) override;
    Answer askDuplicate(const QString& candidateName) override;
    bool notMoved(const QString& path, const NotMovedReason& reason) override;
    void folderUnavailable(const QString& reason) override;

    // What became of the duplicate in hand, once the engine's counts say it.
    void resolvePending();
    void settle(ScanWords::Fate fate, const NotMovedReason& reason = NotMovedReason());
    void showProgress(bool force);
    // Whether a dry run counts the file as gone: it would have been moved, or it is a link whose
    // target would have been.
    bool goneInDryRun(const QString& name, int depth = 0) const;
    void printReport(const ScanSummary& summary, const QString& error, int status);

    CommandLine m_line;
    ScanEngine m_engine;
    int m_mode = 0;
    QString m_folder;
    QStringList m_names;
    int m_folderFd = -1;

    QElapsedTimer m_clock;
    QElapsedTimer m_sinceShown;
    bool m_progress = false;

    std::optional<Duplicate> m_pending;
    QList<Duplicate> m_duplicates;
    int m_movedSeen = 0;
    int m_notMovedSeen = 0;
    NotMovedReason m_lastRefusal;
    bool m_unavailable = false;
    bool m_cancelled = false;
    // Names a dry run would have moved.
    QSet<QString> m_wouldGo;
};
