#pragma once

#include "scan/ScanProgress.h"
#include "scan/ScanSummary.h"
#include "shell/RecycleBin.h"

#include <QCollator>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <exception>
#include <functional>

class QAction;
class QCheckBox;
class QListWidget;
class QPushButton;
class QWidget;
class ScanWorker;
class TGauge;
class TJvFileListBox;
class TMemo;

// The controls of the window that show a scan or that the scan reads.
struct ScanControls {
    QWidget* window = nullptr;
    TJvFileListBox* mainList = nullptr;
    TJvFileListBox* candidateList = nullptr;
    TMemo* referencePane = nullptr;
    TMemo* candidatePane = nullptr;
    QListWidget* duplicatesList = nullptr;
    TGauge* gauge = nullptr;
    QWidget* gaugePanel = nullptr;
    QPushButton* button = nullptr;
    QCheckBox* automatic = nullptr;
    QAction* beep = nullptr;
    QAction* saveSettings = nullptr;
    std::function<int()> mode;
    std::function<void(int field, const QString& text)> setStatusText;
    // Whether both lists show the folder the folder field names.
    std::function<bool()> foldersAgree;
};

// The scan as the window shows it. The engine runs in a thread of its own and tells what happens
// through queued signals; this side shows it (at most about thirty times a second, and exactly
// whenever the scan waits for the user), asks the questions and shows the messages, and never
// touches a file of the scan.
class ScanRun : public QObject {
    Q_OBJECT
public:
    explicit ScanRun(ScanControls controls, QObject* parent = nullptr);
    // Ends a running scan and waits for its thread to save its state.
    ~ScanRun() override;

    void COMPARERExecute();
    // The close handler's decision: false keeps the window open (a scan runs and is ended);
    // otherwise the settings are saved and the window may close.
    bool FormClose();
    // Escape, a close request or the scan button: the running scan ends at once on the window's
    // side; the engine finishes the step in hand and saves its state.
    void requestStop();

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

    // The nineteen lines of the manual question.
    static QString DuplicateQuestion(const QString& referenceName, const QString& candidateName);
    // Elapsed time as hh:mm:ss (hours are not cut at one day).
    static QString FormatElapsed(qint64 milliseconds);
    // The warning for a duplicate the trash did not take, in the window's words.
    static QString NotMovedText(TrashRefusal refusal, const QString& path, const QString& detail);

signals:
    // Each stop request, whether a scan runs or not.
    void stopRequested();
    // The window shows the scan ended: button back, before the summary is shown.
    void ended();
    // The summary, if any, was answered, and the engine has saved its state.
    void settled();

private:
    void start();
    void showProgress(const ScanProgress& progress);
    void onDuplicateCounted(quint64 run, bool automatic, int found);
    void onDuplicateMoved(quint64 run, const QString& name);
    void onQuestion(quint64 run, const QString& candidateName);
    void onNotMoved(quint64 run, const QString& path, const QString& detail, TrashRefusal refusal);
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
    void insertListed(const QString& name);
    void checkMainList();

    ScanControls m_controls;
    QThread m_thread;
    ScanWorker* m_worker = nullptr;
    QCollator m_collator;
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
    quint64 m_mainListReads = 0;
    bool m_mainListChanged = false;

    QList<int> m_shownRows;
};
