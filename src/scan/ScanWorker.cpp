/*
 * Runs the engine's scan on the thread the worker lives in, serving as the engine's listener, and
 * turns the engine's view into ScanProgress values and other signals for the window. The window's
 * calls (requestStop, answer, acknowledge, prepare) meet the scan's waits through m_mutex and the
 * m_answered condition. For a question, notice or warning, the scan clears the old answer, emits,
 * then blocks in waitForAnswer until answer() or requestStop(). In lockstep, each progress and
 * each duplicate also blocks until acknowledge(). prepare() comes before the run is queued.
 */
#include "scan/ScanWorker.h"

#include "base/Errors.h"
#include "scan/TextCodec.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

// The window is brought up to date at most this often while the scan does not wait.
constexpr qint64 kSendEveryMs = 33;

struct MetaTypes {
    MetaTypes()
    {
        qRegisterMetaType<ScanProgress>();
        qRegisterMetaType<ScanSummary>();
        qRegisterMetaType<std::exception_ptr>();
        qRegisterMetaType<NotMovedReason>();
    }
};

// The pane's text, or nothing where the pane would refuse it or the file cannot be read: the
// pane then keeps what it had.
std::optional<QString> paneText(const QString& path, qsizetype capacity)
{
    // Only base::Exception is swallowed; other exceptions, such as std::bad_alloc, still leave.
    try {
        QString text;
        if (LoadTextFileWithin(path, capacity, text))
            return text;
    } catch (const base::Exception&) {
    }
    return std::nullopt;
}

} // namespace

// The worker hands itself to the engine as the listener it calls back.
ScanWorker::ScanWorker(QObject* parent) : QObject(parent), m_engine(*this)
{
    // A function-local static, so the types are registered once, by whichever worker is built
    // first; queued signals need their argument types registered.
    static const MetaTypes registered;
}

void ScanWorker::setCapacities(qsizetype reference, qsizetype candidate)
{
    m_referenceCapacity = reference;
    m_candidateCapacity = candidate;
}

void ScanWorker::requestStop()
{
    QMutexLocker lock(&m_mutex);
    m_stop = true;
    // Wakes every wait, so both waitForAnswer and a lockstep wait in send return at once.
    m_answered.wakeAll();
}

void ScanWorker::answer(int value)
{
    QMutexLocker lock(&m_mutex);
    m_answer = value;
    m_answered.wakeAll();
}

void ScanWorker::acknowledge()
{
    QMutexLocker lock(&m_mutex);
    m_acknowledged = true;
    m_answered.wakeAll();
}

void ScanWorker::prepare()
{
    QMutexLocker lock(&m_mutex);
    m_stop = false;
    m_listChanged = false;
    m_answer.reset();
    // Set here and cleared only at the end of run, so isBusy also covers the time the run sits in
    // the queue.
    m_busy = true;
}

void ScanWorker::run(quint64 run, const QString& folder, const QStringList& names, int kinds)
{
    m_run = run;
    m_names = names;
    m_sinceSent.invalidate();
    // A false m_sentCandidates and a position of -1 make the first progress with a valid position
    // carry the candidate list.
    m_sentCandidates = false;
    m_sentPosition = -1;
    std::exception_ptr error;
    // The engine's exception is held rather than left to escape, so the run still reaches finished
    // and hands the error to the window.
    try {
        m_engine.run(folder, names, base::FolderListing::FileKinds(kinds));
    } catch (...) {
        error = std::current_exception();
    }
    try {
        sendProgress();
    } catch (...) {
        // What is shown is for the eye; the end of the scan matters more.
    }
    ScanEngine::View& view = m_engine.view();
    view.referenceText.clear();
    view.candidatePath.clear();
    // Cleared before finished is emitted, so a receiver of finished already sees the worker idle.
    m_busy = false;
    emit finished(run, m_engine.summary(), m_engine.lastTrash(), error);
}

void ScanWorker::sendMoved()
{
    QStringList& moved = m_engine.view().moved;
    for (const QString& name : std::as_const(moved))
        emit duplicateMoved(m_run, name);
    // Emptied after sending, so no name is announced twice.
    moved.clear();
}

void ScanWorker::keepAlive(bool)
{
    sendMoved();
    // Moved names go out on every call; progress is throttled. With lockstep off, a call 10 ms
    // after the last send returns, and one 40 ms after sends. The first call of a run sends, since
    // run invalidated the timer.
    if (!m_lockstep && m_sinceSent.isValid() && m_sinceSent.elapsed() < kSendEveryMs)
        return;
    sendProgress();
}

void ScanWorker::sendProgress()
{
    sendMoved();
    // Restarted by every send, including those before a question, so the throttle counts from the
    // last send of any kind.
    m_sinceSent.start();
    ScanEngine::View& view = m_engine.view();
    ScanProgress p;
    p.run = m_run;
    p.position = view.position;
    p.caption = view.caption;
    p.summary = m_engine.summary();
    // A position outside the names, such as -1, sends no pane or candidate change.
    if (view.position < 0 || view.position >= m_names.size()) {
        send(p);
        return;
    }
    // The panes' texts are read here, so that the window never opens a file of the scan.
    if (view.referencePane == ScanEngine::Pane::Show) {
        // Text the engine already read is reused; otherwise the file is read here within the
        // reference capacity.
        const std::optional<QString> text = view.referenceTextRead
                                                ? std::optional<QString>(view.referenceText)
                                                : paneText(view.referencePath, m_referenceCapacity);
        if (text) {
            p.referencePane = ScanProgress::Pane::Show;
            p.referenceText = *text;
        }
    } else if (view.referencePane == ScanEngine::Pane::Clear) {
        p.referencePane = ScanProgress::Pane::Clear;
    }
    // Pane requests fall back to Keep after each send, so a Show or Clear is acted on once.
    view.referencePane = ScanEngine::Pane::Keep;
    if (view.candidatePane == ScanEngine::Pane::Show) {
        if (const std::optional<QString> text = paneText(view.candidatePath, m_candidateCapacity)) {
            p.candidatePane = ScanProgress::Pane::Show;
            p.candidateText = *text;
        }
    } else if (view.candidatePane == ScanEngine::Pane::Clear) {
        p.candidatePane = ScanProgress::Pane::Clear;
    }
    view.candidatePane = ScanEngine::Pane::Keep;

    const ScanListing& listing = m_engine.listing();
    // The candidate list is rebuilt only when the listing's version, the mask or the position
    // differs from what was last sent, or nothing was sent yet this run.
    if (!m_sentCandidates || m_sentListing != listing.version() ||
        m_sentMask != view.candidateMask || m_sentPosition != view.position) {
        m_sentCandidates = true;
        m_sentListing = listing.version();
        m_sentMask = view.candidateMask;
        m_sentPosition = view.position;
        QList<int> matching;
        bool failed = view.candidatesFailed;
        try {
            if (!failed)
                matching = listing.matching(view.candidateMask);
        } catch (const base::Exception&) {
            // A file listed since the candidates were chosen reaches an empty pattern: shown
            // as a failed re-read, an empty list.
            failed = true;
        }
        const qsizetype counted = matching.size();
        const QString& reference = m_names[view.position];
        // Rows naming the reference are dropped: a mask matching 5 names, the reference among
        // them, gives 4 rows and a count of 5.
        matching.removeIf([&](int i) { return listing.names()[i] == reference; });
        p.candidatesChanged = true;
        p.candidateMask = view.candidateMask;
        p.candidateNames = listing.names();
        p.candidateRows = matching;
        // Counted before the reference leaves the list, as after a re-read.
        p.candidateCount = failed ? -1 : int(counted);
    }
    p.currentCandidate = view.currentCandidate;
    send(p);
}

void ScanWorker::send(const ScanProgress& progress)
{
    if (!m_lockstep) {
        emit progressed(progress);
        return;
    }
    // The lock is held across the emit and released only by wait, so an acknowledge() from the
    // window's thread cannot slip in between and be lost.
    QMutexLocker lock(&m_mutex);
    m_acknowledged = false;
    emit progressed(progress);
    while (!m_acknowledged && !m_stop)
        m_answered.wait(&m_mutex);
}

void ScanWorker::expectAnswer()
{
    QMutexLocker lock(&m_mutex);
    // Cleared before the signal goes out; clearing after it could erase an answer that came
    // quickly.
    m_answer.reset();
}

std::optional<int> ScanWorker::waitForAnswer()
{
    QMutexLocker lock(&m_mutex);
    while (!m_answer && !m_stop)
        m_answered.wait(&m_mutex);
    // A stop wins even over an answer already given.
    if (m_stop)
        return std::nullopt;
    const int value = *m_answer;
    // Consumed, so the next wait needs a fresh answer.
    m_answer.reset();
    return value;
}

void ScanWorker::loadFailed(const QString& notice)
{
    // The answer's value is ignored here; the call only waits for it, or for a stop.
    sendProgress();
    expectAnswer();
    emit loadFailedNotice(m_run, notice);
    waitForAnswer();
}

void ScanWorker::duplicateFound(bool automatic)
{
    if (!m_lockstep) {
        emit duplicateCounted(m_run, automatic, m_engine.duplicates());
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_acknowledged = false;
    emit duplicateCounted(m_run, automatic, m_engine.duplicates());
    while (!m_acknowledged && !m_stop)
        m_answered.wait(&m_mutex);
}

ScanListener::Answer ScanWorker::askDuplicate(const QString& candidateName)
{
    sendProgress();
    expectAnswer();
    emit questionAsked(m_run, candidateName);
    const std::optional<int> answer = waitForAnswer();
    // A stop ends the scan; any other value is taken as an Answer.
    if (!answer)
        return Answer::End;
    return Answer(*answer);
}

bool ScanWorker::notMoved(const QString& path, const NotMovedReason& reason)
{
    sendProgress();
    expectAnswer();
    emit duplicateNotMoved(m_run, path, reason);
    const std::optional<int> answer = waitForAnswer();
    // Only a nonzero answer goes on; a stop gives false.
    return answer && *answer != 0;
}

void ScanWorker::folderUnavailable(const QString& reason)
{
    // Nothing waits here, unlike the questions above.
    sendProgress();
    emit folderRefused(m_run, reason);
}
