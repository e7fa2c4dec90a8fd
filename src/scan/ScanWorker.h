#pragma once

#include "scan/ScanEngine.h"
#include "scan/ScanListener.h"
#include "scan/ScanProgress.h"
#include "scan/ScanSummary.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWaitCondition>

#include <atomic>
#include <exception>
#include <optional>

// The scan in the thread it is moved to: it runs the engine there and tells the window what
// happens through queued signals carrying values. A question stops the engine until the window
// answers, or until a stop request ends the wait. The setters below may be called from any
// thread.
class ScanWorker : public QObject, public ScanListener {
    Q_OBJECT
public:
    explicit ScanWorker(QObject* parent = nullptr);

    // Read for each reference.
    void setMode(int mode) { m_mode = mode; }
    void setAutomatic(bool automatic) { m_automatic = automatic; }
    void setCapacities(qsizetype reference, qsizetype candidate);
    // Ends the scan at its next stop test, and any wait for an answer at once.
    void requestStop();
    // The list the scan walks was read again: the scan ends at its next stop test.
    void markListChanged() { m_listChanged = true; }
    // The window's answer to the last question, notice or warning (a ScanListener::Answer for a
    // question, 1 to go on or 0 to end after a warning).
    void answer(int value);
    // From queueing a run until the engine has saved its state after it.
    bool isBusy() const { return m_busy; }
    // Called by whoever queues a run, before it does: the next run starts clear.
    void prepare();

    // For tests: every moment the engine may show, and every duplicate found, is sent, and the
    // engine waits until the window has handled it (acknowledge()), as if the window ran the scan
    // itself.
    void setLockstep(bool on) { m_lockstep = on; }
    bool lockstep() const { return m_lockstep; }
    void acknowledge();

public slots:
    void run(quint64 run, const QString& folder, const QStringList& names, int kinds);

signals:
    void progressed(const ScanProgress& progress);
    void duplicateCounted(quint64 run, bool automatic, int found);
    void duplicateMoved(quint64 run, const QString& name);
    // The scan waits for answer() after each of these three.
    void questionAsked(quint64 run, const QString& candidateName);
    void duplicateNotMoved(quint64 run, const QString& path, const NotMovedReason& reason);
    void loadFailedNotice(quint64 run, const QString& notice);
    void folderRefused(quint64 run, const QString& reason);
    // Once the engine's state is saved. error holds what ended the scan, if anything did.
    void finished(quint64 run, const ScanSummary& summary, const QString& lastTrash,
                  std::exception_ptr error);

private:
    // ScanListener, in the scan's thread.
    int mode() const override { return m_mode; }
    bool automatic() const override { return m_automatic; }
    qsizetype referenceCapacity() const override { return m_referenceCapacity; }
    qsizetype candidateCapacity() const override { return m_candidateCapacity; }
    void keepAlive(bool now) override;
    bool stopRequested() override { return m_stop; }
    bool listChanged() override { return m_listChanged; }
    void loadFailed(const QString& notice) override;
    void duplicateFound(bool automatic) override;
    Answer askDuplicate(const QString& candidateName) override;
    bool notMoved(const QString& path, const NotMovedReason& reason) override;
    void folderUnavailable(const QString& reason) override;

    void sendProgress();
    void sendMoved();
    void send(const ScanProgress& progress);
    void expectAnswer();
    // The answer, or nothing once a stop was asked.
    std::optional<int> waitForAnswer();

    ScanEngine m_engine;
    quint64 m_run = 0;
    QStringList m_names;
    QElapsedTimer m_sinceSent;
    quint64 m_sentListing = 0;
    QString m_sentMask;
    int m_sentPosition = -1;
    bool m_sentCandidates = false;

    std::atomic<int> m_mode{0};
    std::atomic<bool> m_automatic{false};
    std::atomic<qsizetype> m_referenceCapacity{0};
    std::atomic<qsizetype> m_candidateCapacity{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_listChanged{false};
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_lockstep{false};

    QMutex m_mutex;
    QWaitCondition m_answered;
    std::optional<int> m_answer;
    bool m_acknowledged = false;
};

Q_DECLARE_METATYPE(std::exception_ptr)
