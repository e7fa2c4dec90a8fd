#pragma once

#include "ScanModel.h"

#include "base/FolderListing.h"
#include "scan/ScanListener.h"

#include <functional>
#include <QList>
#include <QString>
#include <QStringList>

class ScanEngine;

// Stands where the window would: records what it would show, in the words of the scan's own
// dialogs, and answers as told.
class ScanRecorder : public ScanListener {
public:
    explicit ScanRecorder(const ScanEngine* engine = nullptr) : m_engine(engine) {}
    void setEngine(const ScanEngine* engine) { m_engine = engine; }

    // The dialogs of a whole scan as the window shows them, question first; a general error ends
    // them with its message and no summary.
    QStringList run(ScanEngine& engine, const QString& folder, const QStringList& names,
                    base::FolderListing::FileKinds kinds = base::FolderListing::ftNormal);

    int modeValue = 0;
    bool automaticValue = true;
    QList<ScanModel::Answer> answers;
    QStringList dialogs;
    QList<TrashRefusal> refusals;
    // The stable code of each reason told.
    QStringList reasons;
    int found = 0;
    int keepAlives = 0;
    // keepAlives when the candidates of the first reference were chosen.
    mutable int keepAlivesBeforeFirstReference = -1;
    // A stop asked once this many duplicates were found; -1 never.
    int stopAfter = -1;
    // The list the scan walks "read again" once this many duplicates were found; -1 never.
    int changeAfter = -1;
    // The answer to a duplicate not moved: false ends the scan, as Cancel on the warning does.
    bool goOnAfterNotMoved = true;
    // Called while a question is open, before it is answered.
    std::function<void()> onAsk;
    // Called for each duplicate counted: after its comparison, before its move.
    std::function<void()> onFound;
    // Called once a duplicate was not moved, before the answer.
    std::function<void()> onNotMoved;

    int mode() const override;
    bool automatic() const override { return automaticValue; }
    qsizetype referenceCapacity() const override;
    qsizetype candidateCapacity() const override;
    void keepAlive(bool) override { ++keepAlives; }
    bool stopRequested() override { return stopAfter >= 0 && found >= stopAfter; }
    bool listChanged() override { return changeAfter >= 0 && found >= changeAfter; }
    void loadFailed(const QString& notice) override { dialogs << notice; }
    void duplicateFound(bool) override;
    Answer askDuplicate(const QString& candidateName) override;
    bool notMoved(const QString& path, const NotMovedReason& reason) override;
    void folderUnavailable(const QString& reason) override { dialogs << reason; }

    static QString notMovedLine(const QString& path, const QString& reason);

private:
    const ScanEngine* m_engine;
    qsizetype m_nextAnswer = 0;
};
