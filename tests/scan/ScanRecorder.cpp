/*
 * Drives a ScanEngine while standing in as its listener. run() records the opening question, then
 * the engine's callbacks append questions, load notices and not-moved lines to dialogs. The
 * summary with a fixed time closes the list, unless a base::Exception ends it with its message
 * instead. Answers come from the answers list in order, and Keep is used once it runs out.
 */
#include "ScanRecorder.h"

#include "ScanTexts.h"

#include "base/Errors.h"
#include "scan/ScanEngine.h"

namespace {

constexpr qsizetype kPane = qsizetype(64) * 1024 * 1024;

} // namespace

QStringList ScanRecorder::run(ScanEngine& engine, const QString& folder, const QStringList& names,
                              base::FolderListing::FileKinds kinds)
{
    dialogs << QStringLiteral("Comparer %1 fichiers ?").arg(names.size());
    try {
        engine.run(folder, names, kinds);
    } catch (const base::Exception& e) {
        dialogs << e.message();
        return dialogs;
    }
    dialogs << engine.summary().text(QStringLiteral("00:00:00"));
    return dialogs;
}

int ScanRecorder::mode() const
{
    // Only the first call stores the keep-alive count, which is why the field is mutable in this
    // const accessor.
    if (keepAlivesBeforeFirstReference < 0)
        keepAlivesBeforeFirstReference = keepAlives;
    return modeValue;
}

qsizetype ScanRecorder::referenceCapacity() const
{
    return kPane;
}

qsizetype ScanRecorder::candidateCapacity() const
{
    return kPane;
}

void ScanRecorder::duplicateFound(bool)
{
    ++found;
    if (onFound)
        onFound();
}

ScanListener::Answer ScanRecorder::askDuplicate(const QString& candidateName)
{
    // The reference is named by the engine's view caption, so an engine must have been set before
    // any question.
    dialogs << ScanTexts::question(m_engine->view().caption, candidateName);
    if (onAsk)
        onAsk();
    const ScanModel::Answer answer = answers.value(m_nextAnswer++, ScanModel::No);
    return answer == ScanModel::Yes  ? Answer::Move
           : answer == ScanModel::No ? Answer::Keep
                                     : Answer::End;
}

bool ScanRecorder::notMoved(const QString& path, const NotMovedReason& reason)
{
    dialogs << notMovedLine(path, reason.text());
    refusals << reason.refusal();
    reasons << reason.code();
    if (onNotMoved)
        onNotMoved();
    return goOnAfterNotMoved;
}

QString ScanRecorder::notMovedLine(const QString& path, const QString& reason)
{
    return QStringLiteral("<not moved> %1: %2").arg(path, reason);
}
