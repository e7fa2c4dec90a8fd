/*
 * Runs the duplicate scan on a worker thread and turns what the worker reports into signals for
 * the window, dialogs and answers. begin() copies the main list and starts a numbered run; each
 * worker signal carries its run number. Signals from an older run, or arriving after the window
 * has ended the scan, are dropped, or answered with a default so the worker does not wait. A stop
 * ends the scan on the window's side at once, or after a short grace, while the engine finishes on
 * its own; settled() follows once both sides are done.
 */
#include "app/ScanRun.h"

#include "app/HandlerGuard.h"

#include "base/Errors.h"
#include "base/PathRules.h"
#include "desktop/ShellOpen.h"
#include "dialogs/MessageDialogs.h"
#include "dialogs/SystemSound.h"
#include "scan/ScanRules.h"
#include "scan/ScanWords.h"
#include "scan/ScanWorker.h"

#include <QApplication>
#include <QScopeGuard>

#include <algorithm>

namespace {

// How long a stopped scan may take to end on its own before the window ends it on its side:
// the engine may be waiting on a disk.
constexpr int kStopGraceMs = 60;

} // namespace

ScanRun::ScanRun(QObject* parent) : QObject(parent)
{
    m_thread.setObjectName(QStringLiteral("scan"));
    // The worker has no parent so that it can be moved to the thread; the destructor deletes it
    // only after the thread has stopped.
    m_worker = new ScanWorker;
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &ScanWorker::progressed, this, &ScanRun::showProgress);
    connect(m_worker, &ScanWorker::duplicateCounted, this, &ScanRun::onDuplicateCounted);
    connect(m_worker, &ScanWorker::duplicateMoved, this, &ScanRun::onDuplicateMoved);
    connect(m_worker, &ScanWorker::questionAsked, this, &ScanRun::onQuestion);
    connect(m_worker, &ScanWorker::duplicateNotMoved, this, &ScanRun::onNotMoved);
    connect(m_worker, &ScanWorker::loadFailedNotice, this, &ScanRun::onLoadFailed);
    connect(m_worker, &ScanWorker::folderRefused, this, &ScanRun::onFolderRefused);
    connect(m_worker, &ScanWorker::finished, this, &ScanRun::onFinished);
    m_stopGrace.setSingleShot(true);
    // If the engine has not reported its end within the grace time, the window ends the scan with
    // the last summary it received. It counts as stopped when fewer files were analysed than
    // listed, for example 40 of 100.
    connect(&m_stopGrace, &QTimer::timeout, this, [this] {
        if (!m_running)
            return;
        ScanSummary known = m_summary;
        known.stopped = known.analysed < known.total;
        endShown(known, nullptr);
    });
    m_thread.start();
}

ScanRun::~ScanRun()
{
    // The window closes once the engine has finished the step in hand and saved its state.
    m_worker->requestStop();
    // The worker is deleted only after wait() returns, so it is never destroyed while its thread
    // still runs it.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

bool ScanRun::isEngineBusy() const
{
    return m_worker->isBusy();
}

// The options are sent again at each progress and after each question, so a change made during a
// scan applies from its next step.
void ScanRun::pushSettings()
{
    m_worker->setMode(m_mode);
    m_worker->setAutomatic(m_automatic);
}

void ScanRun::setMode(int mode)
{
    m_mode = mode;
}

void ScanRun::setAutomatic(bool on)
{
    m_automatic = on;
}

void ScanRun::setBeep(bool on)
{
    m_beep = on;
}

void ScanRun::setCaption(const QString& caption)
{
    m_caption = caption;
}

void ScanRun::mainListRead(const QString& folder, const QStringList& names)
{
    m_listFolder = folder;
    m_listNames = names;
    // A re-read of the main list under the running scan (new mask, refresh, new folder, even one
    // that failed half-way) makes its indices stale: the scan then ends at its next stop test
    // rather than touch a wrong file.
    if (m_running && !m_mainListChanged &&
        ScanRules::listChanged(m_folder, m_names, folder, names)) {
        m_mainListChanged = true;
        m_worker->markListChanged();
    }
}

void ScanRun::setLockstep(bool on)
{
    m_worker->setLockstep(on);
}

void ScanRun::acknowledgeLater()
{
    // Posted after whatever showing this queued, so that it runs before the engine goes on; a
    // dialog that opened meanwhile holds the engine until it closes, as a handler would.
    if (m_worker->lockstep())
        QTimer::singleShot(0, this, [this] { acknowledgeOnceNoDialog(); });
}

void ScanRun::acknowledgeOnceNoDialog()
{
    // While any modal dialog is open this retries every millisecond, so the engine resumes only
    // once the dialog has closed.
    if (QApplication::activeModalWidget())
        QTimer::singleShot(1, this, [this] { acknowledgeOnceNoDialog(); });
    else
        m_worker->acknowledge();
}

void ScanRun::showProgress(const ScanProgress& p)
{
    // The guard acknowledges on every return, the early ones for a stale run included, so a
    // lockstep engine is never left waiting.
    const auto acknowledge = qScopeGuard([this] { acknowledgeLater(); });
    if (p.run != m_run || !m_running)
        return;
    m_summary = p.summary;
    pushSettings();
    emit mainListCheckDue();
    emit statusTextChanged(3, QString::number(p.summary.found));
    // The user chose another folder: its window shows none of this scan's files.
    if (m_listFolder != m_folder)
        return;
    if (!p.caption.isNull() && m_caption != p.caption)
        emit captionChanged(p.caption);
    // A negative position means no reference is in hand; only the counts and caption above are
    // shown.
    if (p.position < 0)
        return;
    emit gaugeProgressed(p.position + 1);
    emit statusTextChanged(2, QString::number(p.position));
    // Once the main list was re-read, its rows no longer match the scan's indices, so no row is
    // selected.
    if (!m_mainListChanged)
        emit positionShown(p.position);
    if (p.referencePane == ScanProgress::Pane::Show)
        emit referencePaneShown(p.referenceText);
    else if (p.referencePane == ScanProgress::Pane::Clear)
        emit referencePaneCleared();
    if (p.candidatePane == ScanProgress::Pane::Show)
        emit candidatePaneShown(p.candidateText);
    else if (p.candidatePane == ScanProgress::Pane::Clear)
        emit candidatePaneCleared();
    showCandidates(p);
}

void ScanRun::showCandidates(const ScanProgress& p)
{
    if (p.candidatesChanged) {
        m_shownRows = p.candidateRows;
        emit candidatesListed(p.candidateMask, p.candidateNames, m_shownRows);
        if (p.candidateCount >= 0)
            emit statusTextChanged(1, QString::number(p.candidateCount));
    }
    const int current = p.currentCandidate;
    // lower_bound expects m_shownRows in ascending order; the emitted value is the index within
    // it. With rows {2,5,9}, candidate 5 gives row 1, while candidate 6 stops at 9 and gives -1.
    const auto row = std::lower_bound(m_shownRows.cbegin(), m_shownRows.cend(), current);
    if (current >= 0 && row != m_shownRows.cend() && *row == current)
        emit candidateRowShown(int(row - m_shownRows.cbegin()));
    else
        emit candidateRowShown(-1);
}

void ScanRun::onDuplicateMoved(quint64 run, const QString& name)
{
    // Listed even once the window has ended the scan: the file is in the trash.
    if (run == m_run)
        emit duplicateListed(name);
}

void ScanRun::requestStop()
{
    emit stopRequested();
    if (!m_running)
        return;
    m_worker->requestStop();
    // In lockstep no grace timer is started: the window waits for the engine's own finished
    // signal.
    if (!m_stopGrace.isActive() && !m_worker->lockstep())
        m_stopGrace.start(kStopGraceMs);
}

void ScanRun::COMPARERExecute()
{
    // A run while a scan runs only asks that scan to stop.
    if (m_running) {
        requestStop();
        return;
    }
    if (m_worker->isBusy()) {
        // The engine is still ending the scan the window has already ended.
        m_startWhenIdle = true;
        return;
    }
    emit mainListCheckDue();
    if (!AskConfirm(QStringLiteral("Comparer %1 fichiers ?").arg(m_listNames.size()),
                    mtConfirmation))
        return;
    emit startWanted();
}

void ScanRun::begin(bool foldersAgree, qsizetype referenceCapacity, qsizetype candidateCapacity,
                    int candidateKinds)
{
    if (m_running || m_worker->isBusy())
        return;
    if (!foldersAgree) {
        ShowMessageDialog(QStringLiteral("Les listes ne montrent pas le dossier choisi : la "
                                         "comparaison n'est pas lancée.\r\nChoisissez de nouveau "
                                         "le dossier à analyser."),
                          mtWarning, buttonBit(mbOK), 0, -1, -1, QString());
        return;
    }
    emit mainListCheckDue();
    m_summary = ScanSummary();
    m_summary.total = int(m_listNames.size());
    emit statusTextChanged(3, QStringLiteral("0"));
    m_running = true;
    m_clock.start();
    emit duplicatesCleared();
    emit gaugeMaxChanged(int(m_listNames.size()));
    emit runningChanged(true);

    // The copy is taken after mainListCheckDue(), which the window answers with mainListRead(), so
    // the scan walks the freshest list.
    m_folder = m_listFolder;
    m_names = m_listNames;
    m_mainListChanged = false;
    m_folderUnavailable = false;
    m_shownRows.clear();

    m_worker->prepare();
    pushSettings();
    m_worker->setCapacities(referenceCapacity, candidateCapacity);
    // A new run number lets signals still queued from an earlier run be recognised and dropped.
    ++m_run;
    // Captured by value, so the worker thread reads its own copies and never the members this side
    // keeps changing.
    QMetaObject::invokeMethod(
        m_worker,
        [worker = m_worker, run = m_run, folder = m_folder, names = m_names,
         kinds = candidateKinds] { worker->run(run, folder, names, kinds); },
        Qt::QueuedConnection);
}

void ScanRun::onFinished(quint64 run, const ScanSummary& summary, const QString& lastTrash,
                         std::exception_ptr error)
{
    // Opening the trash shows the one this scan's files went to.
    if (!lastTrash.isEmpty())
        RememberTrashUsed(lastTrash);
    if (run == m_run && m_running) {
        endShown(summary, error);
        return;
    }
    if (m_startWhenIdle) {
        m_startWhenIdle = false;
        COMPARERExecute();
    }
    // While endShown waits on its summary dialog, m_ending holds settled() back; endShown emits it
    // itself once the dialog is answered.
    if (!m_ending)
        emit settled();
}

void ScanRun::endShown(const ScanSummary& summary, std::exception_ptr error)
{
    m_stopGrace.stop();
    m_summary = summary;
    emit statusTextChanged(3, QString::number(summary.found));
    m_running = false;
    emit runningChanged(false);
    m_ending = true;
    emit ended();
    // An engine error is rethrown inside RunHandler in place of the summary. A refused folder has
    // already shown its own message, so no summary follows it.
    if (error)
        RunHandler([&] { std::rethrow_exception(error); });
    else if (!m_folderUnavailable)
        ShowInfo(PlainDialogText(summary.text(ScanWords::FormatElapsed(m_clock.elapsed()))));
    m_ending = false;
    if (!m_worker->isBusy())
        emit settled();
}

void ScanRun::onLoadFailed(quint64 run, const QString& notice)
{
    if (run == m_run && m_running)
        ShowNotice(PlainDialogText(notice));
    // The worker waits for this answer even when the notice is not shown.
    m_worker->answer(1);
}

void ScanRun::onDuplicateCounted(quint64 run, bool automatic, int found)
{
    const auto acknowledge = qScopeGuard([this] { acknowledgeLater(); });
    if (run != m_run || !m_running)
        return;
    if (m_beep)
        emit beepRequested(automatic ? MB_ICONASTERISK : MB_ICONEXCLAMATION);
    m_summary.found = found;
}

void ScanRun::onQuestion(quint64 run, const QString& candidateName)
{
    if (run != m_run || !m_running) {
        // A question from a stale run is answered End, so the engine stops instead of waiting.
        m_worker->answer(int(ScanWorker::Answer::End));
        return;
    }
    const int answer = ShowMessageDialog(
        ScanWords::DuplicateQuestion(PlainDialogText(m_caption), PlainDialogText(candidateName)),
        mtConfirmation, mbYes | mbNo | mbCancel, 0, -1, -1, QString());
    pushSettings();
    // Yes moves the file and Cancel ends the scan; No, or any other way of closing the dialog,
    // keeps the file.
    m_worker->answer(int(answer == mrYes      ? ScanWorker::Answer::Move
                         : answer == mrCancel ? ScanWorker::Answer::End
                                              : ScanWorker::Answer::Keep));
}

void ScanRun::onNotMoved(quint64 run, const QString& path, const NotMovedReason& reason)
{
    if (run != m_run || !m_running) {
        m_worker->answer(0);
        return;
    }
    const int answer = ShowMessageDialog(PlainDialogText(ScanWords::NotMovedText(path, reason)),
                                         mtWarning, mbOK | mbCancel, 0, -1, -1, QString(), mbOK);
    m_worker->answer(answer == mrOk ? 1 : 0);
}

void ScanRun::onFolderRefused(quint64 run, const QString& reason)
{
    if (run != m_run || !m_running)
        return;
    // The first flag suppresses the summary; the second stops rows of the main list from being
    // selected.
    m_folderUnavailable = true;
    m_mainListChanged = true;
    ShowMessageDialog(PlainDialogText(reason), mtWarning, buttonBit(mbOK), 0, -1, -1, QString());
}

bool ScanRun::FormClose()
{
    // Closing during a scan only stops it; the window stays open until the caller closes it again.
    if (m_running) {
        requestStop();
        return false;
    }
    return true;
}
