#include "app/RestoreLastScan.h"

#include "app/ScanRun.h"
#include "app/TForm1.h"
#include "base/Errors.h"
#include "base/PathRules.h"
#include "dialogs/MessageDialogs.h"
#include "scan/DescriptorText.h"
#include "shell/MoveJournal.h"
#include "shell/TrashRestore.h"
#include "widgets/TJvFileListBox.h"

#include <QListWidget>
#include <QScopeGuard>

#include <cerrno>
#include <unistd.h>

namespace {

// The journals, or their folder, that were not followed, each with its reason: one that another
// user may have written is never followed, and a newer one passed over means the scan offered is
// not the last one made.
QString notFollowed(const QStringList& refused)
{
    QString text = QStringLiteral("Journaux non suivis :");
    for (const QString& reason : refused)
        text += QStringLiteral("\r\n") + PlainDialogText(reason);
    return text;
}

QString scanDate(const JournalContents& journal)
{
    return journal.started.toLocalTime().toString(QStringLiteral("dd/MM/yyyy 'à' HH:mm:ss"));
}

void showScanRunning()
{
    ShowMessageDialog(QStringLiteral("Une analyse est en cours : la restauration n'est possible "
                                     "qu'une fois l'analyse terminée."),
                      mtWarning, buttonBit(mbOK), 0, -1, -1, QString());
}

} // namespace

void RestoreLastScan::Execute()
{
    // A scan in progress is writing the journal and moving files: the two never mix.
    if (m_form.scan()->isRunning() || m_form.scan()->isEngineBusy()) {
        showScanRunning();
        return;
    }
    // The journal stays locked until the restore is over: a scan of another window cannot write
    // to it meanwhile, nor this restore move files back under a scan that is still running.
    QStringList refused;
    JournalContents journal;
    int locked = -1;
    auto unlock = qScopeGuard([&] {
        if (locked >= 0)
            ::close(locked);
    });
    for (int round = 0; round <= MoveJournal::kKept; ++round) {
        refused.clear();
        journal = MoveJournal::lastWithMoves(MoveJournal::folder(), &refused);
        if (!journal.valid)
            break;
        locked = MoveJournal::openIdle(journal.path);
        if (locked < 0 && errno == EWOULDBLOCK) {
            showScanRunning();
            return;
        }
        // Moves a stopped scan announced but never made are no longer counted, their trash
        // records gone; the last journal with moves is then looked for again.
        if (locked < 0 || journal.closed || journal.ended ||
            TrashRestore::settle(locked, journal.path).neverMoved == 0)
            break;
        ::close(locked);
        locked = -1;
    }
    if (!journal.valid && !refused.isEmpty()) {
        ShowMessageDialog(QStringLiteral("Aucun journal sûr n'indique de fichiers placés dans la "
                                         "corbeille : rien n'est restauré.\r\n\r\n") +
                              notFollowed(refused),
                          mtWarning, buttonBit(mbOK), 0, -1, -1, QString());
        return;
    }
    if (!journal.valid) {
        ShowInfo(QStringLiteral("Aucune analyse n'a placé de fichiers dans la corbeille : il n'y a "
                                "rien à restaurer."));
        return;
    }
    const QString passedOver =
        refused.isEmpty() ? QString() : notFollowed(refused) + QStringLiteral("\r\n\r\n");
    const qsizetype count = journal.inTrash();
    if (journal.closed || count == 0) {
        ShowInfo(passedOver +
                 QStringLiteral("Les fichiers placés dans la corbeille par l'analyse du %1 ont "
                                "déjà été restaurés : il n'y a plus rien à restaurer.")
                     .arg(scanDate(journal)));
        return;
    }
    const int answer = ShowMessageDialog(
        passedOver +
            QStringLiteral("Restaurer %1 fichiers placés dans la corbeille par l'analyse du %2 ?")
                .arg(count)
                .arg(scanDate(journal)),
        mtConfirmation, mbYes | mbNo, 0, -1, -1, QString());
    if (answer != mrYes)
        return;

    const TrashRestore::Result result = TrashRestore::restore(journal, [](int fd) {
        try {
            return DescriptorFingerprint(fd, QString()).text();
        } catch (const base::Exception&) {
            return QByteArray();
        }
    });
    const bool noted = MoveJournal::appendRestored(journal.path, result.restoredSequences, true);

    // The main list shows the restored files when it lists their folder.
    TJvFileListBox* list = m_form.JvFileListBox1();
    QByteArray listed;
    if (result.restored > 0 && base::PathRules::encodePath(list->directory(), listed) &&
        listed == journal.folder)
        list->Update();

    // The duplicates list names what the last scan put in the trash: what came back leaves it.
    QByteArray scanned;
    if (result.restored > 0 && base::PathRules::encodePath(m_form.scan()->folder(), scanned) &&
        scanned == journal.folder) {
        QListWidget* moved = m_form.ListBox1();
        for (const JournalMove& move : journal.moves) {
            if (!result.restoredSequences.contains(move.sequence))
                continue;
            const QString name = base::PathRules::decodeName(move.name);
            for (int row = moved->count() - 1; row >= 0; --row) {
                if (moved->item(row)->text() == name) {
                    delete moved->takeItem(row);
                    break;
                }
            }
        }
    }

    QString summary = QStringLiteral("%1 fichiers restaurés.").arg(result.restored);
    if (!result.failures.isEmpty()) {
        summary += QStringLiteral("\r\n\r\n%1 fichiers n'ont pas pu être restaurés :")
                       .arg(result.failures.size());
        for (const TrashRestore::Failure& failure : result.failures)
            summary += QStringLiteral("\r\n\"%1\" : %2")
                           .arg(PlainDialogText(failure.path), PlainDialogText(failure.reason));
    }
    if (!noted)
        summary += QStringLiteral("\r\n\r\nLe journal de l'analyse n'a pas pu être mis à jour.");
    ShowInfo(summary);
}
