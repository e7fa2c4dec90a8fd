/*
 * Finds, locks and undoes the last scan that moved files to the trash, and builds the French texts
 * each front shows for the outcome. find() picks the last journal with moves, locks it through
 * openIdle and settles what a stopped scan left. Its result and m_refused then drive foundText()
 * and question(). restore() puts files back through TrashRestore and appends the restored
 * sequences to the journal, and reportText() turns that outcome into a summary. The lock stays in
 * m_locked until the destructor closes it.
 */
#include "scan/LastScanRestore.h"

#include "base/Errors.h"
#include "scan/DescriptorText.h"

#include <cerrno>
#include <unistd.h>

namespace {

// The journals, or their folder, that were not followed, each with its reason: one that another
// user may have written is never followed, and a newer one passed over means the scan offered is
// not the last one made.
QString notFollowed(const QStringList& refused, const LastScanRestore::Plain& plain)
{
    QString text = QStringLiteral("Journaux non suivis :");
    for (const QString& reason : refused)
        text += QStringLiteral("\r\n") + plain(reason);
    return text;
}

} // namespace

LastScanRestore::~LastScanRestore()
{
    if (m_locked >= 0)
        ::close(m_locked);
}

LastScanRestore::Found LastScanRestore::find()
{
    // At most kKept + 1 rounds. A round whose settling drops moves that were announced but never
    // made closes its lock and looks again, since the last journal with moves may now be an older
    // one.
    for (int round = 0; round <= MoveJournal::kKept; ++round) {
        m_refused.clear();
        m_journal = MoveJournal::lastWithMoves(MoveJournal::folder(), &m_refused);
        if (!m_journal.valid)
            break;
        m_locked = MoveJournal::openIdle(m_journal.path);
        // Only EWOULDBLOCK is read as another holder of the lock, meaning a running scan; any
        // other open failure ends the loop and is judged on the journal alone.
        if (m_locked < 0 && errno == EWOULDBLOCK)
            return Found::ScanRunning;
        // Moves a stopped scan announced but never made are no longer counted, their trash
        // records gone; the last journal with moves is then looked for again.
        if (m_locked < 0 || m_journal.closed || m_journal.ended ||
            TrashRestore::settle(m_locked, m_journal.path).neverMoved == 0)
            break;
        ::close(m_locked);
        // Reset before the next round so that, if no valid journal turns up, the destructor does
        // not close a descriptor already closed.
        m_locked = -1;
    }
    // An invalid journal with refused entries means journals existed but none could be followed;
    // with none refused, nothing was ever moved.
    if (!m_journal.valid)
        return m_refused.isEmpty() ? Found::NothingMoved : Found::NoSafeJournal;
    // A closed journal, or one whose files are no longer in the trash, leaves nothing to put back.
    if (m_journal.closed || count() == 0)
        return Found::AlreadyRestored;
    return Found::Ready;
}

QString LastScanRestore::scanDate() const
{
    return m_journal.started.toLocalTime().toString(QStringLiteral("dd/MM/yyyy 'à' HH:mm:ss"));
}

QString LastScanRestore::passedOver(const Plain& plain) const
{
    return m_refused.isEmpty() ? QString()
                               : notFollowed(m_refused, plain) + QStringLiteral("\r\n\r\n");
}

QString LastScanRestore::scanRunningText()
{
    return QStringLiteral("Une analyse est en cours : la restauration n'est possible qu'une fois "
                          "l'analyse terminée.");
}

QString LastScanRestore::foundText(Found found, const Plain& plain) const
{
    switch (found) {
    case Found::ScanRunning:
        return scanRunningText();
    case Found::NoSafeJournal:
        return QStringLiteral("Aucun journal sûr n'indique de fichiers placés dans la "
                              "corbeille : rien n'est restauré.\r\n\r\n") +
               notFollowed(m_refused, plain);
    case Found::NothingMoved:
        return QStringLiteral("Aucune analyse n'a placé de fichiers dans la corbeille : il n'y a "
                              "rien à restaurer.");
    case Found::AlreadyRestored:
        return passedOver(plain) +
               QStringLiteral("Les fichiers placés dans la corbeille par l'analyse du %1 ont "
                              "déjà été restaurés : il n'y a plus rien à restaurer.")
                   .arg(scanDate());
    case Found::Ready:
        break;
    }
    return question(plain);
}

QString LastScanRestore::question(const Plain& plain) const
{
    return passedOver(plain) +
           QStringLiteral("Restaurer %1 fichiers placés dans la corbeille par l'analyse du %2 ?")
               .arg(count())
               .arg(scanDate());
}

LastScanRestore::Outcome LastScanRestore::restore()
{
    Outcome outcome;
    outcome.result = TrashRestore::restore(m_journal, [](int fd) {
        try {
            // Each restored file's fingerprint is read from its open descriptor; a base::Exception
            // yields an empty text rather than stopping the whole restore.
            return DescriptorFingerprint(fd, QString()).text();
        } catch (const base::Exception&) {
            return QByteArray();
        }
    });
    // Written even when nothing was restored; a false result only adds the closing warning in
    // reportText().
    outcome.noted =
        MoveJournal::appendRestored(m_journal.path, outcome.result.restoredSequences, true);
    return outcome;
}

QString LastScanRestore::reportText(const Outcome& outcome, const Plain& plain)
{
    const TrashRestore::Result& result = outcome.result;
    QString summary = QStringLiteral("%1 fichiers restaurés.").arg(result.restored);
    if (!result.failures.isEmpty()) {
        summary += QStringLiteral("\r\n\r\n%1 fichiers n'ont pas pu être restaurés :")
                       .arg(result.failures.size());
        // Each failure is listed with its path and reason, both passed through plain so the front
        // can escape them.
        for (const TrashRestore::Failure& failure : result.failures)
            summary +=
                QStringLiteral("\r\n\"%1\" : %2").arg(plain(failure.path), plain(failure.reason));
    }
    if (!outcome.noted)
        summary += QStringLiteral("\r\n\r\nLe journal de l'analyse n'a pas pu être mis à jour.");
    return summary;
}
