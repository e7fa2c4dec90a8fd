/*
 * Runs a scan without a window by acting as the ScanEngine's listener in this thread. exec checks
 * the options, picks the mode, folder and file list, and makes sure the move journal's folder
 * exists unless this is a dry run; then it runs the engine and prints the report. duplicateFound
 * keeps the current pair in m_pending. Its fate is settled by askDuplicate, or by resolvePending
 * once the engine's moved or not-moved counts rise; a pair still pending when the next one
 * arrives, or at the end, becomes Left. Settled pairs are printed at once or kept for the JSON
 * report. A dry run lets the engine keep everything and records in m_wouldGo what would have gone.
 */
#include "cli/CliScan.h"

#include "base/Errors.h"
#include "base/FolderListing.h"
#include "base/MaskMatcher.h"
#include "base/PathRules.h"
#include "base/PrivateFolder.h"
#include "cli/Console.h"
#include "cli/StopSignals.h"
#include "scan/TextCodec.h"
#include "settings/SettingsHelpers.h"
#include "shell/MoveJournal.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A terminal's progress line is written again at most this often.
constexpr qint64 kProgressEveryMs = 100;
// Width of the progress bar in characters.
constexpr int kBarWidth = 20;
// Links followed at most, as the system does.
constexpr int kMaxLinkDepth = 40;

// Puts the shown form of a name in double quotes.
QString shown(const QString& name)
{
    return QStringLiteral("\"%1\"").arg(base::PathRules::shownName(name));
}

// Builds the one line printed for each settled duplicate. NotMoved falls through to the text after
// the switch.
QString lineOf(ScanWords::Fate fate, const QString& candidate, const QString& reference)
{
    const QString pair =
        QStringLiteral("%1 (identique à %2)").arg(shown(candidate), shown(reference));
    switch (fate) {
    case ScanWords::Fate::Moved:
        return QStringLiteral("Placé dans la corbeille : ") + pair;
    case ScanWords::Fate::WouldMove:
        return QStringLiteral("Serait placé dans la corbeille : ") + pair;
    case ScanWords::Fate::Kept:
        return QStringLiteral("Gardé : ") + pair;
    case ScanWords::Fate::Left:
        return QStringLiteral("Laissé en place : ") + pair;
    case ScanWords::Fate::NotMoved:
        break;
    }
    return QStringLiteral("Non déplacé : ") + pair;
}

// Takes the text after the last '/'. With no slash, lastIndexOf gives -1, so the whole string
// comes back.
QString baseName(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

// The engine gets this object as its listener and calls back into it during run.
CliScan::CliScan(const CommandLine& line) : m_line(line), m_engine(*this) {}

CliScan::~CliScan()
{
    // Only a dry run opens the folder descriptor.
    if (m_folderFd >= 0)
        ::close(m_folderFd);
}

// Both panes use the same kTextPaneCapacity.
qsizetype CliScan::referenceCapacity() const
{
    return kTextPaneCapacity;
}

qsizetype CliScan::candidateCapacity() const
{
    return kTextPaneCapacity;
}

// A caught signal or the "annuler" answer ends the scan, through the engine's polling.
bool CliScan::stopRequested()
{
    return StopSignals::caught() != 0 || m_cancelled;
}

int CliScan::exec()
{
    // --interactive reads each answer from standard input, so it is refused up front, with exit 2,
    // when that is not a terminal.
    if (m_line.moves == CommandLine::Moves::Interactive && !Console::inputIsTerminal()) {
        CommandLine usage;
        usage.error = QStringLiteral("l'option « --interactive » demande un terminal sur l'entrée "
                                     "standard");
        Console::err(usage.usageText());
        return 2;
    }
    m_mode = m_line.mode;
    // A negative mode means --mode was not given.
    if (m_mode < 0) {
        // The mode the window would scan in; the settings file is only read.
        try {
            m_mode = IniReadInteger(QStringLiteral("OPTIONS"), QStringLiteral("MODE"), 0);
        } catch (const base::Exception& e) {
            Console::err(QStringLiteral("twindrop : la configuration ne peut être lue : %1\n")
                             .arg(e.message()));
            return 1;
        }
        // A stored value outside 0..2 falls back to rapide (0).
        if (m_mode < 0 || m_mode > 2)
            m_mode = 0;
    }
    m_folder = base::PathRules::resolveFolder(m_line.folder);
    QStringList patterns;
    try {
        // The '*' is appended to the whole mask before splitting, so the mask matches names that
        // begin with it. An empty mask becomes "*".
        patterns = base::MaskMatcher::splitMask(m_line.mask + QLatin1Char('*'));
        // An empty piece, as from ";;", is rejected instead of being allowed to match
        // unexpectedly.
        if (patterns.contains(QString()))
            throw base::Exception(QStringLiteral("masque vide entre deux « ; »"));
        // The folder is listed inside this try, so a listing exception is reported as an invalid
        // mask and exits with 2.
        m_names = base::FolderListing::list(m_folder, patterns, base::FolderListing::ftNormal);
    } catch (const base::Exception& e) {
        CommandLine usage;
        usage.error =
            QStringLiteral("masque invalide %1 : %2").arg(shown(m_line.mask), e.message());
        Console::err(usage.usageText());
        return 2;
    }
    // Opening the journal folder here, and creating it if missing, turns a journal problem into
    // one error and exit 1 before any scanning.
    if (m_line.moves != CommandLine::Moves::DryRun) {
        // Without its journal no file may move, and the restore could not undo the scan: said
        // once, before anything is scanned, rather than for every duplicate.
        const base::PrivateFolder journals(MoveJournal::folder(),
                                           base::PrivateFolder::Missing::Create);
        if (!journals.isOpen()) {
            Console::err(QStringLiteral("twindrop : le journal des déplacements ne peut être "
                                        "tenu : %1\n")
                             .arg(journals.error()));
            return 1;
        }
    } else {
        // Only goneInDryRun needs this descriptor. An empty local path or a failed open leaves -1,
        // and links are then not followed.
        const QByteArray path = base::PathRules::localPath(m_folder);
        m_folderFd =
            path.isEmpty() ? -1 : ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    // Progress is drawn only when stderr is a terminal, so a redirected stderr gets no status
    // lines.
    m_progress = Console::errorIsTerminal();
    m_clock.start();
    QString error;
    // Engine exceptions become an error message. The partial report is still printed, with exit 1.
    try {
        m_engine.run(m_folder, m_names, base::FolderListing::ftNormal);
    } catch (const base::Exception& e) {
        error = e.message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    }
    // The last move or refusal may show only in the final counts. Whatever is still unresolved
    // then counts as Left.
    resolvePending();
    if (m_pending)
        settle(ScanWords::Fate::Left);
    // The status line is cleared so the report does not print over it.
    Console::clearStatus();

    ScanSummary summary = m_engine.summary();
    int status = 0;
    // Priority: an unavailable folder or an error gives 1. Otherwise a caught signal's status is
    // used. Otherwise 0, which includes a stop on "annuler".
    if (m_unavailable || !error.isEmpty())
        status = 1;
    else if (const int signal = StopSignals::caught())
        status = StopSignals::exitStatus(signal);
    if (!error.isEmpty())
        Console::err(QStringLiteral("twindrop : %1\n").arg(Console::safeLines(error)));
    printReport(summary, error, status);
    return status;
}

void CliScan::showProgress(bool force)
{
    if (!m_progress)
        return;
    // Redraws at most once per kProgressEveryMs unless forced. The timer is invalid before the
    // first draw, so the first call always draws.
    if (!force && m_sinceShown.isValid() && m_sinceShown.elapsed() < kProgressEveryMs)
        return;
    m_sinceShown.start();
    const ScanSummary& summary = m_engine.summary();
    const int total = summary.total;
    const int done = summary.analysed;
    // Example: 13 of 40 files analysed gives 13*20/40 = 6 '#' and 14 '-'. With total 0 the bar is
    // all '-'.
    const int filled = total > 0 ? int(qint64(done) * kBarWidth / total) : 0;
    const QString bar =
        QString(filled, QLatin1Char('#')) + QString(kBarWidth - filled, QLatin1Char('-'));
    // At least 1 ms, so the rate below never divides by zero.
    const qint64 ms = qMax<qint64>(1, m_clock.elapsed());
    // In a dry run the engine keeps every duplicate, so the count shown is what would have gone.
    const int found =
        m_line.moves == CommandLine::Moves::DryRun ? int(m_wouldGo.size()) : summary.found;
    // A negative position is shown as the folder still being read.
    const QString phase =
        m_engine.view().position < 0 ? QStringLiteral(" (lecture du dossier)") : QString();
    Console::status(QStringLiteral("[%1] %2/%3 fichiers, %4 doublons, %5 fichiers/s%6")
                        .arg(bar)
                        .arg(done)
                        .arg(total)
                        .arg(found)
                        .arg(qint64(done) * 1000 / ms)
                        .arg(phase));
}

void CliScan::keepAlive(bool)
{
    resolvePending();
    // Only the counts tell what was moved: the list for the window is not kept.
    m_engine.view().moved.clear();
    showProgress(false);
}

void CliScan::loadFailed(const QString& notice)
{
    Console::err(Console::safeLines(notice) + QStringLiteral("\n"));
}

void CliScan::folderUnavailable(const QString& reason)
{
    m_unavailable = true;
    Console::err(QStringLiteral("twindrop : %1\n").arg(Console::safeLines(reason)));
}

void CliScan::duplicateFound(bool)
{
    // The engine's counts may already tell the previous pair's fate. If they do not, the previous
    // pair is closed as Left before the new one replaces it.
    resolvePending();
    if (m_pending)
        settle(ScanWords::Fate::Left);
    const ScanEngine::View& view = m_engine.view();
    Duplicate duplicate;
    duplicate.candidate = view.candidatePath;
    duplicate.reference = view.referencePath;
    // For the report only: the size the scan has just seen, without asking the disk again.
    if (const FingerprintIndex::Entry* entry = m_engine.index().find(duplicate.candidate))
        duplicate.size = entry->stamp.size;
    m_pending = duplicate;
    showProgress(false);
}

ScanListener::Answer CliScan::askDuplicate(const QString& candidateName)
{
    // With nothing in hand there is nothing to decide, and the file stays.
    if (!m_pending)
        return Answer::Keep;
    if (m_line.moves == CommandLine::Moves::DryRun) {
        // What an automatic scan would do: a file it would have moved is no longer there for a
        // later pass, neither as a candidate nor as a reference.
        const QString reference = baseName(m_pending->reference);
        // A pair touching a gone file is dropped without being settled, so it is neither reported
        // nor counted as found.
        if (goneInDryRun(candidateName) || goneInDryRun(reference)) {
            m_pending.reset();
            return Answer::Keep;
        }
        m_wouldGo.insert(candidateName);
        // The engine is still told Keep, so nothing moves. Only m_wouldGo and the report record
        // it.
        settle(ScanWords::Fate::WouldMove);
        return Answer::Keep;
    }
    Console::err(QStringLiteral("Doublon trouvé : ces 2 fichiers contiennent exactement le même "
                                "texte.\n  référence : %1\n  doublon   : %2\n")
                     .arg(shown(m_pending->reference), shown(m_pending->candidate)));
    const std::optional<QChar> answer =
        Console::ask(QStringLiteral("Placer le doublon dans la corbeille ? (o)ui / (n)on / "
                                    "(a)nnuler : "),
                     {QStringLiteral("oui"), QStringLiteral("non"), QStringLiteral("annuler")});
    // End of input or an interrupted read stops the scan and leaves the pair in place.
    if (!answer) {
        Console::err(QStringLiteral("\n"));
        settle(ScanWords::Fate::Left);
        return Answer::End;
    }
    // The pair stays pending until resolvePending sees the moved or not-moved count rise.
    if (*answer == u'o')
        return Answer::Move;
    if (*answer == u'n') {
        settle(ScanWords::Fate::Kept);
        return Answer::Keep;
    }
    // Makes stopRequested true from now on, so the engine ends the scan.
    m_cancelled = true;
    settle(ScanWords::Fate::Left);
    return Answer::End;
}

bool CliScan::notMoved(const QString& path, const NotMovedReason& reason)
{
    // Kept so that resolvePending can give the refused pair its reason.
    m_lastRefusal = reason;
    Console::err(Console::safeLines(ScanWords::NotMovedText(path, reason)) + QStringLiteral("\n"));
    resolvePending();
    // The scan goes on, as after OK in the window.
    return true;
}

// Settles the pending pair only when a count has risen past the value last seen, with moved
// checked before not-moved. If neither rose, the pair stays pending.
void CliScan::resolvePending()
{
    if (!m_pending)
        return;
    const ScanSummary& summary = m_engine.summary();
    if (summary.moved > m_movedSeen) {
        m_movedSeen = summary.moved;
        settle(ScanWords::Fate::Moved);
    } else if (summary.notMoved > m_notMovedSeen) {
        m_notMovedSeen = summary.notMoved;
        // A refusal of the whole folder is told once; the later ones share its reason.
        settle(ScanWords::Fate::NotMoved, m_lastRefusal);
    }
}

void CliScan::settle(ScanWords::Fate fate, const NotMovedReason& reason)
{
    if (!m_pending)
        return;
    // The pair is copied and m_pending reset first, so each pair is settled and recorded once.
    Duplicate duplicate = *m_pending;
    m_pending.reset();
    duplicate.fate = fate;
    duplicate.notMoved = reason;
    // A non-empty refusal text wins for NotMoved. Every other case uses the fate's standard
    // reason.
    duplicate.reason = fate == ScanWords::Fate::NotMoved && !reason.text().isEmpty()
                           ? reason.text()
                           : ScanWords::reasonText(fate);
    m_duplicates.append(duplicate);
    // In JSON mode the pairs are only gathered for printReport.
    if (!m_line.json)
        Console::out(lineOf(fate, baseName(duplicate.candidate), baseName(duplicate.reference)) +
                     QStringLiteral("\n"));
}

bool CliScan::goneInDryRun(const QString& name, int depth) const
{
    // Names the dry run already counted are gone, whatever their type.
    if (m_wouldGo.contains(name))
        return true;
    // Without a descriptor, or after 40 links, the name counts as still there.
    if (m_folderFd < 0 || depth >= kMaxLinkDepth)
        return false;
    // A link whose target would have gone would lead nowhere: the scan would pass it by.
    QByteArray local;
    if (!base::PathRules::encodePath(name, local) || local.isEmpty())
        return false;
    struct stat st;
    // The entry itself is examined, not followed. Only a symbolic link is looked into further.
    if (::fstatat(m_folderFd, local.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISLNK(st.st_mode))
        return false;
    QByteArray target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(m_folderFd, local.constData(), target.data(), target.size());
    // A target that fills the whole buffer may have been cut short, so it is treated like a failed
    // read.
    if (n <= 0 || n >= target.size())
        return false;
    target.truncate(n);
    // Examples: "sub/x" gives folder "sub" and name "x"; "x" gives "." and "x"; "/x" gives an
    // empty left part, which becomes "/".
    const qsizetype slash = target.lastIndexOf('/');
    QByteArray folderPart = slash < 0 ? QByteArray(".") : target.left(slash);
    if (folderPart.isEmpty())
        folderPart = "/";
    const QByteArray targetName = target.mid(slash + 1);
    // The target's folder is this one when it is the same folder, whatever the path to it.
    struct stat here;
    struct stat there;
    // A relative folder part is resolved from the scanned folder. An absolute one ignores the
    // descriptor.
    const int dir = ::openat(m_folderFd, folderPart.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return false;
    // The same device and inode identify the same folder, whatever path reaches it.
    const bool same = ::fstat(dir, &there) == 0 && ::fstat(m_folderFd, &here) == 0 &&
                      here.st_dev == there.st_dev && here.st_ino == there.st_ino;
    ::close(dir);
    // Only a target in this folder can be among the scanned names. That name is checked in turn,
    // so chains of links are followed.
    return same && goneInDryRun(base::PathRules::decodeName(targetName), depth + 1);
}

void CliScan::printReport(const ScanSummary& engineSummary, const QString& error, int status)
{
    const qint64 ms = m_clock.elapsed();
    const QString elapsed = ScanWords::FormatElapsed(ms);
    const bool dryRun = m_line.moves == CommandLine::Moves::DryRun;
    ScanSummary summary = engineSummary;
    // The engine's found, kept and left figures describe a scan that moved nothing. They are
    // replaced by what would have moved.
    if (dryRun) {
        // The engine was told to keep every duplicate; what counts is what would have gone.
        summary.found = int(m_wouldGo.size());
        summary.kept = 0;
        summary.left = 0;
    }
    const QString summaryText =
        dryRun ? ScanWords::dryRunSummary(summary, summary.found, elapsed) : summary.text(elapsed);
    if (!m_line.json) {
        // When the folder was unavailable its error was already printed, so no summary follows.
        if (!m_unavailable)
            Console::out(summaryText + QStringLiteral("\n"));
        return;
    }
    QJsonArray duplicates;
    for (const Duplicate& d : std::as_const(m_duplicates)) {
        QJsonObject item{{QStringLiteral("candidate"), d.candidate},
                         {QStringLiteral("reference"), d.reference},
                         {QStringLiteral("size"), d.size},
                         {QStringLiteral("action"), ScanWords::fateCode(d.fate)}};
        // A moved file needs no reason. Every other fate gets a reason code and a reason text.
        if (d.fate != ScanWords::Fate::Moved) {
            item.insert(QStringLiteral("reason_code"), ScanWords::reasonCode(d.fate, d.notMoved));
            item.insert(QStringLiteral("reason"), d.reason);
        }
        duplicates.append(item);
    }
    // Interactive is the remaining case, since dry run and auto are tested first.
    const QString action = dryRun ? QStringLiteral("dry-run")
                           : m_line.moves == CommandLine::Moves::Auto
                               ? QStringLiteral("auto")
                               : QStringLiteral("interactive");
    QJsonObject counts{{QStringLiteral("files"), summary.total},
                       {QStringLiteral("analysed"), summary.analysed},
                       {QStringLiteral("found"), summary.found},
                       {QStringLiteral("moved"), summary.moved},
                       {QStringLiteral("kept"), summary.kept},
                       {QStringLiteral("left"), summary.left},
                       {QStringLiteral("not_moved"), summary.notMoved}};
    QJsonObject root{{QStringLiteral("folder"), m_folder},
                     {QStringLiteral("mode"), CommandLine::modeName(m_mode)},
                     {QStringLiteral("mask"), m_line.mask},
                     {QStringLiteral("action"), action},
                     {QStringLiteral("duplicates"), duplicates},
                     {QStringLiteral("counts"), counts},
                     {QStringLiteral("stopped"), summary.stopped},
                     {QStringLiteral("elapsed_ms"), ms},
                     {QStringLiteral("elapsed"), elapsed},
                     {QStringLiteral("exit_status"), status}};
    // Mirrors the text mode: no summary for an unavailable folder.
    if (!m_unavailable)
        root.insert(QStringLiteral("summary"), Console::lines(summaryText));
    if (!error.isEmpty())
        root.insert(QStringLiteral("error"), error);
    Console::out(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
}
