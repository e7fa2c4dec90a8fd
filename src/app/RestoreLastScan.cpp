/*
 * Brings back from the trash the files the last scan moved there, as its journal records them,
 * once the user confirms. It refuses while a scan runs and reports any reason there is nothing to
 * restore. After restoring, it refreshes the main list if that list shows the journal's folder,
 * then drops each restored file from the duplicates list.
 */
#include "app/RestoreLastScan.h"

#include "app/ScanRun.h"
#include "app/TForm1.h"
#include "base/PathRules.h"
#include "dialogs/MessageDialogs.h"
#include "scan/LastScanRestore.h"
#include "widgets/TJvFileListBox.h"

#include <QListWidget>

namespace {

void showScanRunning()
{
    ShowMessageDialog(LastScanRestore::scanRunningText(), mtWarning, buttonBit(mbOK), 0, -1, -1,
                      QString());
}

} // namespace

void RestoreLastScan::Execute()
{
    // A scan in progress is writing the journal and moving files: the two never mix.
    if (m_form.scan()->isRunning() || m_form.scan()->isEngineBusy()) {
        showScanRunning();
        return;
    }
    const LastScanRestore::Plain plain = [](const QString& text) { return PlainDialogText(text); };
    LastScanRestore last;
    const LastScanRestore::Found found = last.find();
    switch (found) {
    case LastScanRestore::Found::ScanRunning:
        showScanRunning();
        return;
    case LastScanRestore::Found::NoSafeJournal:
        ShowMessageDialog(last.foundText(found, plain), mtWarning, buttonBit(mbOK), 0, -1, -1,
                          QString());
        return;
    case LastScanRestore::Found::NothingMoved:
    case LastScanRestore::Found::AlreadyRestored:
        ShowInfo(last.foundText(found, plain));
        return;
    case LastScanRestore::Found::Ready:
        break;
    }
    const int answer =
        ShowMessageDialog(last.question(plain), mtConfirmation, mbYes | mbNo, 0, -1, -1, QString());
    if (answer != mrYes)
        return;

    const LastScanRestore::Outcome outcome = last.restore();
    const TrashRestore::Result& result = outcome.result;
    const JournalContents& journal = last.journal();

    // The main list shows the restored files when it lists their folder.
    TJvFileListBox* list = m_form.JvFileListBox1();
    // Folders are compared as encoded byte paths, the form the journal keeps. A path that fails to
    // encode never matches, and the list is then left as it is.
    QByteArray listed;
    if (result.restored > 0 && base::PathRules::encodePath(list->directory(), listed) &&
        listed == journal.folder)
        list->Update();

    // The duplicates list names what the last scan put in the trash: what came back leaves it.
    QByteArray scanned;
    // The duplicates list only holds names from this journal when the window's last scan walked
    // the journal's folder.
    if (result.restored > 0 && base::PathRules::encodePath(m_form.scan()->folder(), scanned) &&
        scanned == journal.folder) {
        QListWidget* moved = m_form.ListBox1();
        for (const JournalMove& move : journal.moves) {
            if (!result.restoredSequences.contains(move.sequence))
                continue;
            const QString name = base::PathRules::decodeName(move.name);
            // Removes one row per restored move, the last one that matches, so two moves of the
            // same name each take away one row.
            for (int row = moved->count() - 1; row >= 0; --row) {
                if (moved->item(row)->text() == name) {
                    delete moved->takeItem(row);
                    break;
                }
            }
        }
    }

    ShowInfo(LastScanRestore::reportText(outcome, plain));
}
