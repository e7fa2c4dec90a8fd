#include "scan/ScanEngine.h"

#include "base/Errors.h"
#include "base/MaskMatcher.h"
#include "base/PathRules.h"
#include "scan/CandidatePrefix.h"
#include "scan/DescriptorText.h"
#include "scan/ScanListener.h"
#include "scan/ScanWords.h"
#include "scan/TextCodec.h"
#include "scan/WriteLease.h"
#include "shell/RecycleBin.h"
#include "shell/TrashRestore.h"

#include <QScopeGuard>
#include <QThread>

#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <sys/stat.h>

ScanEngine::ScanEngine(ScanListener& listener)
    : m_listener(listener), m_readAheadOn(QThread::idealThreadCount() > 2)
{
}

bool ScanEngine::stopTest()
{
    return m_listener.stopRequested() || m_listener.listChanged() || m_endRequested;
}

void ScanEngine::keepAlive(bool now)
{
    // Between files, so that a quiet stretch leaves no record waiting for the disk either.
    m_journal.commitIfDue();
    m_listener.keepAlive(now);
}

void ScanEngine::run(const QString& folder, const QStringList& names,
                     base::FolderListing::FileKinds kinds)
{
    m_names = names;
    m_summary = ScanSummary();
    m_summary.total = int(names.size());
    m_toldRefusals.clear();
    m_endRequested = false;
    m_view = View();
    auto cleanUp = qScopeGuard([&] {
        m_haveReference = false;
        m_readAhead.stop();
        m_referenceFile.close();
        m_comparer.clear();
        m_trash.close();
        m_visits.clear();
        m_index.setFolder(-1, QString());
        m_journal.end();
        m_index.saveCache();
        m_folder.close();
    });

    // The scan works in the one folder it opens here: whatever is later renamed or swapped on
    // that path, its files are opened and moved relative to this descriptor.
    QString reason;
    if (!m_folder.open(folder, &reason)) {
        m_listener.folderUnavailable(reason);
        return;
    }
    m_index.setFolder(m_folder.fd(), m_folder.path());
    // Fingerprints of earlier runs, read at the first scan only.
    m_index.loadCache();
    // What a scan that did not end left in the trash is tidied before this one adds to it.
    TrashRestore::settleAll(MoveJournal::folder());
    m_journal.begin(m_folder.path());
    // Every file is fingerprinted before the first reference; unchanged files were already.
    m_listing.read(m_folder.fd(), m_folder.path(), kinds, [this] { keepAlive(false); });
    m_index.refresh(m_listing.paths(), [this] {
        keepAlive(true);
        return !stopTest();
    });
    m_listing.group(m_index, m_listener.candidateCapacity());
    // The fingerprinting threads' texts are freed, but each thread's heap keeps its pages until
    // told: for 40,000 mails some 10 MB held for the rest of the scan.
    ::malloc_trim(0);

    const int n = stopTest() ? 0 : int(m_names.size());
    const bool readingAhead = m_readAheadOn;
    if (readingAhead)
        m_readAhead.start(m_folder.fd(), m_folder.path());
    m_aheadNext = n - 1;
    for (int i = n - 1; i >= 0; --i) {
        m_view.position = i;
        m_view.currentCandidate = -1;
        try {
            loadReference(i);
        } catch (const base::Exception& e) {
            m_listener.loadFailed(
                QStringLiteral("ERREUR 346 COMPARERExecute : Appel de Charge1\r\n") + e.message());
        }
        keepAlive(false);
        if (m_listener.listChanged())
            break;

        try {
            chooseCandidates(i);
        } catch (const base::Exception& e) {
            m_listener.loadFailed(
                QStringLiteral("ERREUR 354  COMPARERExecute : Appel de Charge2\r\n") + e.message());
        }
        keepAlive(false);
        if (m_listener.listChanged())
            break;

        if (readingAhead)
            planReadAhead(i);
        m_view.caption = base::PathRules::shownName(m_names[i]);
        // A reference whose file is gone, or could not be read, gets no pass.
        bool complete = true;
        if (m_haveReference && !m_visits.isEmpty()) {
            const bool automatic = m_listener.automatic();
            const bool goOn = pass(automatic, &complete);
            m_summary.analysed += complete ? 1 : 0;
            if (!goOn)
                break;
            // An automatic pass shows nothing that waits for an answer: the window is served
            // every few milliseconds, as between files, rather than after every candidate.
            keepAlive(!automatic);
        } else {
            ++m_summary.analysed;
            keepAlive(false);
        }
        if (stopTest())
            break;
    }
    m_summary.stopped = m_summary.analysed < m_summary.total;
}

void ScanEngine::loadReference(int position)
{
    m_haveReference = false;
    m_view.referenceTextRead = false;
    m_view.referenceText.clear();
    m_referenceFile.close();
    m_visits.clear();
    m_view.referencePath = m_folder.fullName(m_names[position]);
    const FingerprintIndex::Entry& entry = m_index.update(m_view.referencePath);
    // Links are followed; a folder or a file gone since the list was read is no reference, and
    // the pane keeps its text.
    if (!entry.stamp.regular)
        return;
    FingerprintIndex::raiseError(entry);
    // A text too long for the pane is refused as loading it there would refuse it.
    if (entry.textLength > m_listener.referenceCapacity()) {
        QString text;
        if (!LoadTextFileWithin(m_view.referencePath, m_listener.referenceCapacity(), text))
            ThrowTextTooLong();
        m_view.referenceText = text;
        m_view.referenceTextRead = true;
    }
    m_referencePrint = entry.print;
    m_referenceStamp = entry.stamp;
    m_haveReference = true;
    m_view.referencePane = Pane::Show;
}

void ScanEngine::freshenListing()
{
    if (!m_listing.isStale())
        return;
    // Another program added, removed or renamed files: seen from this reference on.
    m_listing.read(m_folder.fd(), m_folder.path(), m_listing.kinds(), [this] { keepAlive(false); });
    m_index.refresh(m_listing.paths(), [this] {
        keepAlive(true);
        return true;
    });
    m_listing.group(m_index, m_listener.candidateCapacity());
}

void ScanEngine::chooseCandidates(int position)
{
    m_visits.clear();
    m_view.candidatesFailed = false;
    const QString& name = m_names[position];
    freshenListing();
    m_mode = m_listener.mode();
    m_view.candidateMask = CandidateMask(name, m_mode);
    m_candidatePatterns = base::MaskMatcher::splitMask(m_view.candidateMask);
    if (m_candidatePatterns.contains(QString())) {
        // Reading the list with an empty pattern fails where a re-read would.
        try {
            m_listing.matching(m_view.candidateMask);
        } catch (const base::Exception&) {
            m_view.candidatesFailed = true;
            throw;
        }
    }
    if (m_haveReference)
        m_visits = m_listing.visits(name, m_referencePrint, m_candidatePatterns);
}

void ScanEngine::planReadAhead(int position)
{
    // Far enough for the few references that have visits among many that have none.
    constexpr int kReferencesAhead = 256;
    // Rounds rise as the references go down the list. What earlier passes did not ask for (moved
    // or changed since it was queued) would otherwise fill the queue for good.
    const auto round = [&](int reference) { return qint64(m_names.size()) - reference; };
    m_readAhead.beginRound(round(position));
    if (m_aheadNext >= position) {
        for (const int index : std::as_const(m_visits))
            m_readAhead.add(m_listing.names()[index], round(position));
        m_aheadNext = position - 1;
    }
    // The next references as the folder was last fingerprinted: a guess, which costs only a
    // read when it is wrong, since what decides is read again from each reference's file.
    while (m_aheadNext >= 0 && m_aheadNext >= position - kReferencesAhead &&
           m_readAhead.room() > 0) {
        const int reference = m_aheadNext--;
        const QString& name = m_names[reference];
        const FingerprintIndex::Entry* entry = m_index.find(m_folder.fullName(name));
        if (!entry || !entry->stamp.regular || entry->error)
            continue;
        const QStringList patterns = base::MaskMatcher::splitMask(CandidateMask(name, m_mode));
        for (const int index : m_listing.visits(name, entry->print, patterns)) {
            if (!m_readAhead.add(m_listing.names()[index], round(reference)))
                break;
        }
    }
}

bool ScanEngine::openReference()
{
    if (m_referenceFile.isOpen())
        return true;
    try {
        m_referenceFile = m_folder.openFile(m_names[m_view.position]);
        return true;
    } catch (const base::Exception& e) {
        // The file became unreadable since it was fingerprinted: no pass, as for a failed load.
        m_referenceFile.close();
        m_haveReference = false;
        m_listener.loadFailed(QStringLiteral("ERREUR 346 COMPARERExecute : Appel de Charge1\r\n") +
                              e.message());
        return false;
    }
}

bool ScanEngine::isDuplicate(int index)
{
    m_view.currentCandidate = index;
    const QString& name = m_listing.names()[index];
    const QString path = m_folder.fullName(name);
    if (!m_haveReference)
        return false;
    const FingerprintIndex::Entry& entry = m_index.update(path);
    // Gone since the folder was read (an earlier pass of this scan may have moved it), or another
    // name of the reference itself: a link, a hard link, a path through a bind mount.
    if (!entry.stamp.regular || ScanFolder::sameFile(entry.stamp, m_referenceStamp))
        return false;
    // A candidate that cannot be read ends the scan, with the loader's own error.
    FingerprintIndex::raiseError(entry);
    if (entry.textLength > m_listener.candidateCapacity()) {
        QString text;
        if (!LoadTextFileWithin(path, m_listener.candidateCapacity(), text))
            ThrowTextTooLong();
    } else if (!(entry.print == m_referencePrint)) {
        return false;
    }
    const ScanFolder::File candidate = m_folder.openFile(name);
    if (!openReference())
        return false;
    if (ScanFolder::sameFile(candidate.stamp(), m_referenceFile.stamp()))
        return false;
    // Of a link and the file it stands beside, the link is the one that may go: a real file is
    // never taken as the copy of a link, which may lead anywhere.
    if (m_referenceFile.isLink() && !candidate.isLink())
        return false;
    const std::shared_ptr<const ReadAhead::Text> ahead = m_readAhead.take(name, candidate.stamp());
    if (!m_comparer.equal(m_referenceFile.fd(), m_view.referencePath, candidate.fd(), path,
                          ahead.get()))
        return false;
    m_comparedCandidate = candidate.stamp();
    // Read for the pane only if it is shown: most duplicates go before the next paint.
    m_view.candidatePath = path;
    m_view.candidatePane = Pane::Show;
    return true;
}

void ScanEngine::clearPanes()
{
    // For the eye only: the remaining candidates are still compared with the reference's text.
    m_view.referencePane = Pane::Clear;
    m_view.candidatePane = Pane::Clear;
    m_view.candidatePath.clear();
}

void ScanEngine::warnNotMoved(const QString& path, const NotMovedReason& reason)
{
    ++m_summary.notMoved;
    // What holds for the whole folder would be the same warning for every duplicate.
    if (reason.refusal() == TrashRefusal::Folder) {
        if (m_toldRefusals.contains(reason))
            return;
        m_toldRefusals.append(reason);
    }
    // A trash that refuses every file would otherwise warn for every duplicate until the end.
    if (!m_listener.notMoved(path, reason))
        m_endRequested = true;
}

bool ScanEngine::referenceChanged(const ScanFolder::File& now)
{
    if (now.stamp() == m_referenceFile.stamp())
        return false;
    // Touched or replaced: it still counts as the same while it holds the text compared.
    return !(DescriptorFingerprint(now.fd(), m_view.referencePath) == m_referencePrint);
}

bool ScanEngine::moveToTrash(int index)
{
    const QString& name = m_listing.names()[index];
    const QString path = m_folder.fullName(name);
    const QString& referencePath = m_view.referencePath;
    // Nothing goes to the trash on the strength of an earlier reading: both files are opened
    // again, compared through those descriptors, and the move is then checked against them.
    const QString shownReference = base::PathRules::shownName(referencePath);
    using Kind = NotMovedReason::Kind;
    const auto because = [&](Kind kind, const QString& detail = QString()) {
        return NotMovedReason(kind, ScanWords::notMovedSentence(kind, shownReference, detail));
    };
    ScanFolder::File candidate;
    try {
        candidate = m_folder.openFile(name);
    } catch (const base::Exception& e) {
        warnNotMoved(path, because(Kind::Unreadable, e.message()));
        return false;
    }
    ScanFolder::File reference;
    try {
        reference = m_folder.openFile(m_names[m_view.position]);
    } catch (const base::Exception& e) {
        warnNotMoved(path, because(Kind::ReferenceUnreadable, e.message()));
        // The rest of the pass would only find copies of a text the reference no longer holds.
        m_haveReference = false;
        return false;
    }
    try {
        if (ScanFolder::sameFile(candidate.stamp(), reference.stamp())) {
            warnNotMoved(path, because(Kind::IsReference));
            return false;
        }
        if (referenceChanged(reference)) {
            warnNotMoved(path, because(Kind::ReferenceChanged));
            m_haveReference = false;
            return false;
        }
        if (reference.isLink() && !candidate.isLink()) {
            warnNotMoved(path, because(Kind::ReferenceIsLink));
            return false;
        }
        // Untouched since the comparison, they are not read again here: the check once in the
        // trash reads them both whatever happens.
        const bool untouched = candidate.stamp() == m_comparedCandidate &&
                               reference.stamp() == m_referenceFile.stamp();
        if (!untouched && !m_comparer.equal(reference.fd(), referencePath, candidate.fd(), path)) {
            warnNotMoved(path, because(Kind::Changed));
            return false;
        }
    } catch (const base::Exception& e) {
        warnNotMoved(path, because(Kind::Unreadable, e.message()));
        return false;
    }

    // A program writing either file would change its text once the candidate is in the trash,
    // and its text would then be there alone. A link moves alone: its target, and whatever is
    // written into it, stays where it is.
    WriteLease candidateLease;
    WriteLease referenceLease;
    if (!candidate.isLink()) {
        if (!candidateLease.take(candidate.fd())) {
            warnNotMoved(path, because(Kind::BeingWritten));
            return false;
        }
        if (!referenceLease.take(reference.fd())) {
            candidateLease.release();
            warnNotMoved(path, because(Kind::ReferenceBeingWritten));
            // Its text is not settled: the rest of the pass would compare with a passing state.
            m_haveReference = false;
            return false;
        }
    }

    // Once in the trash, what sits there must be the file just compared, still holding that
    // text, and the reference must still be in the folder; else it is put back.
    // The trash puts its own words around the reason a check gives; the kind is kept here.
    std::optional<Kind> refusedAs;
    const TrashVerify verify = [&](int filesFd, const QByteArray& trashName, QString* why) {
        const auto refuse = [&](Kind kind, const QString& detail = QString()) {
            refusedAs = kind;
            *why = ScanWords::notMovedSentence(kind, shownReference, detail);
            return false;
        };
        struct stat moved;
        const FileStamp expected = candidate.isLink() ? candidate.linkStamp() : candidate.stamp();
        if (::fstatat(filesFd, trashName.constData(), &moved, AT_SYMLINK_NOFOLLOW) != 0 ||
            bool(S_ISLNK(moved.st_mode)) != candidate.isLink() ||
            !ScanFolder::sameFile(FileStamp::of(moved), expected))
            return refuse(Kind::Replaced);
        try {
            if (!candidate.isLink() &&
                !m_comparer.equal(reference.fd(), referencePath, candidate.fd(), path))
                return refuse(Kind::Changed);
        } catch (const base::Exception& e) {
            return refuse(Kind::Unreadable, e.message());
        }
        if (!ScanFolder::sameFile(m_folder.stampOf(reference.localName()), reference.stamp()))
            return refuse(Kind::ReferenceGone);
        // Checked last: a program that opened either file for writing since the leases were
        // taken is still waiting for them, and writes once the file is back in the folder.
        if (!candidateLease.stillAlone())
            return refuse(Kind::BeingWritten);
        if (!referenceLease.stillAlone()) {
            m_haveReference = false;
            return refuse(Kind::ReferenceBeingWritten);
        }
        return true;
    };
    // The journal records the move just before it happens, and then its outcome.
    const TrashAboutToMove record = [&](const QByteArray& root, const QByteArray& trashName,
                                        QString* why) {
        // Equal to the reference's text: the same fingerprint, unless the reference was too long
        // to be fingerprinted (then the restore checks the file as version 1 journals did).
        return m_journal.aboutToMove(m_folder.fd(), candidate.localName(), reference.localName(),
                                     root, trashName, why,
                                     candidate.isLink() ? QByteArray() : m_referencePrint.text());
    };
    const FileStamp folderBefore = m_listing.folderStamp();
    QString reason;
    QString trash;
    TrashRefusal refusal = TrashRefusal::File;
    const bool moved = SendToRecycleBinAt(m_folder.fd(), m_folder.path(), candidate.localName(),
                                          verify, &reason, &trash, record, &m_trash, &refusal);
    // Nothing of the journal or the listener holds up a waiting writer.
    candidateLease.release();
    referenceLease.release();
    if (!moved) {
        m_journal.notMoved();
        warnNotMoved(path, NotMovedReason(refusedAs.value_or(Kind::Trash), reason, refusal));
        return false;
    }
    m_journal.moved();
    m_lastTrash = trash;
    m_listing.removeOwn(index, folderBefore);
    return true;
}

bool ScanEngine::pass(bool automatic, bool* complete)
{
    bool result = true;
    const QList<int> visits(m_visits);
    *complete = visits.isEmpty();
    for (qsizetype k = 0; k < visits.size(); ++k) {
        const int candidate = visits[k];
        *complete = k + 1 == visits.size();
        if (isDuplicate(candidate)) {
            ++m_summary.found;
            m_listener.duplicateFound(automatic);
            const QString name = m_listing.names()[candidate];
            if (automatic) {
                // Listed once really moved: the list names only what is in the trash.
                if (moveToTrash(candidate)) {
                    ++m_summary.moved;
                    m_view.moved.append(name);
                    keepAlive(false);
                    clearPanes();
                }
            } else {
                const ScanListener::Answer answer = m_listener.askDuplicate(name);
                if (answer == ScanListener::Answer::Move) {
                    if (moveToTrash(candidate)) {
                        ++m_summary.moved;
                        keepAlive(true);
                        clearPanes();
                        m_view.moved.append(name);
                    }
                } else if (answer == ScanListener::Answer::Keep) {
                    ++m_summary.kept;
                    continue;
                } else {
                    ++m_summary.left;
                    *complete = false;
                    result = false;
                    break;
                }
            }
        }
        keepAlive(!automatic);
        if (stopTest())
            break;
    }
    return result;
}
