#pragma once

#include "scan/NotMovedReason.h"
#include "scan/ScanProgress.h"
#include "scan/ScanSummary.h"
#include "shell/RecycleBin.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <exception>

class ScanWorker;

// The scan as the window shows it. The engine runs in a thread of its own and tells what happens
// through queued signals; this side tells the window what to show through its own signals (at
// most about thirty times a second, and exactly whenever the scan waits for the user), asks the
// questions and shows the messages, and never touches a widget nor a file of the scan.
class ScanRun : public QObject {
    Q_OBJECT
public:
    explicit ScanRun(QObject* parent = nullptr);
    // Ends a running scan and waits for its thread to save its state.
    ~ScanRun() override;

    // The close handler's decision: false keeps the window open (a scan runs and is ended).
    bool FormClose();

    // From the start of a scan until the window shows it ended (the button reads "Comparer").
    bool isRunning() const { return m_running; }
    // Until the engine has ended the last scan and saved its state.
    bool isEngineBusy() const;
    // From the start of a scan until its summary was answered and the engine saved its state;
    // settled() is emitted when this turns false.
    bool isActive() const { return m_running || m_ending || isEngineBusy(); }
    // The folder the last scan walked, empty before any.
    const QString& folder() const { return m_folder; }
    // What the last scan did, as far as the window knows.
    const ScanSummary& summary() const { return m_summary; }

    // For tests: the scan goes step by step with the window, as if the window ran it, and a stop
    // waits for the engine's own end.
    void setLockstep(bool on);

public slots:
    // The scan button: asks to start a scan, or stops the running one.
    void COMPARERExecute();
    // The window's answer to startWanted(): what the scan reads from it at its start.
    void begin(bool foldersAgree, qsizetype referenceCapacity, qsizetype candidateCapacity,
               int candidateKinds);
    // Escape, a close request or the scan button: the running scan ends at once on the window's
    // side; the engine finishes the step in hand and saves its state.
    void requestStop();

    // What the window's options say; the running scan follows them.
    void setMode(int mode);
    void setAutomatic(bool on);
    void setBeep(bool on);
    // The window's title, which the question names as the reference.
    void setCaption(const QString& caption);
    // The main list was read (again): the folder it shows and its names.
    void mainListRead(const QString& folder, const QStringList& names);

signals:
    // Each stop request, whether a scan runs or not.
    void stopRequested();
    // The window shows the scan ended: button back, before the summary is shown.
    void ended();
    // The summary, if any, was answered, and the engine has saved its state.
    void settled();

    // The window answers at once with begin().
    void startWanted();
    // The window answers at once with mainListRead() if its main list was read since it last did.
    void mainListCheckDue();

    // A scan is shown running (the button reads "STOP", the gauge panel shows) or no longer.
    void runningChanged(bool running);
    void statusTextChanged(int field, const QString& text);
    void captionChanged(const QString& caption);
    void gaugeMaxChanged(int maxValue);
    void gaugeProgressed(int progress);
    // The reference in hand, as a row of the main list.
    void positionShown(int row);
    void referencePaneShown(const QString& text);
    void referencePaneCleared();
    void candidatePaneShown(const QString& text);
    void candidatePaneCleared();
    void candidatesListed(const QString& mask, const QStringList& names, const QList<int>& rows);
    // The candidate in hand, as a row of the candidate list; -1 none.
    void candidateRowShown(int row);
    void duplicatesCleared();
    void duplicateListed(const QString& name);
    void beepRequested(unsigned kind);

private:
    void showProgress(const ScanProgress& progress);
    void onDuplicateCounted(quint64 run, bool automatic, int found);
    void onDuplicateMoved(quint64 run, const QString& name);
    void onQuestion(quint64 run, const QString& candidateName);
    void onNotMoved(quint64 run, const QString& path, const NotMovedReason& reason);
    void onLoadFailed(quint64 run, const QString& notice);
    void onFolderRefused(quint64 run, const QString& reason);
    void onFinished(quint64 run, const ScanSummary& summary, const QString& lastTrash,
                    std::exception_ptr error);
    // Ends the scan on the window's side, with what is known of it.
    void endShown(const ScanSummary& summary, std::exception_ptr error);
    void pushSettings();
    void acknowledgeLater();
    void acknowledgeOnceNoDialog();
    void showCandidates(const ScanProgress& progress);

    QThread m_thread;
    ScanWorker* m_worker = nullptr;
    QElapsedTimer m_clock;
    QTimer m_stopGrace;
    bool m_running = false;
    bool m_ending = false;
    bool m_startWhenIdle = false;
    quint64 m_run = 0;
    ScanSummary m_summary;

    // The main list as it was at the start: what the running scan walks.
    QString m_folder;
    QStringList m_names;
    bool m_folderUnavailable = false;
    bool m_mainListChanged = false;
    // The main list as the window last told it.
    QString m_listFolder;
    QStringList m_listNames;

    int m_mode = -1;
    bool m_automatic = false;
    bool m_beep = false;
    QString m_caption;

    QList<int> m_shownRows;
};
