/*
 * Runs --restore-last. LastScanRestore finds the last scan's journal. States where nothing can be
 * restored are reported at once: exit 1 while a scan runs or no safe journal exists, exit 0 when
 * nothing moved or it was already undone. Otherwise confirmation is asked on the terminal unless
 * --yes was given, then the restore runs. The outcome is reported as text, or as one JSON object
 * that gathers the journal, folder, counts and failures.
 */
#include "cli/CliRestore.h"

#include "base/PathRules.h"
#include "cli/Console.h"
#include "cli/StopSignals.h"
#include "scan/LastScanRestore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Gives the JSON "state" field. Ready falls through to "restored" after the switch, so every
// enumerator yields a code.
QString foundCode(LastScanRestore::Found found)
{
    switch (found) {
    case LastScanRestore::Found::ScanRunning:
        return QStringLiteral("scan-running");
    case LastScanRestore::Found::NoSafeJournal:
        return QStringLiteral("no-safe-journal");
    case LastScanRestore::Found::NothingMoved:
        return QStringLiteral("nothing-moved");
    case LastScanRestore::Found::AlreadyRestored:
        return QStringLiteral("already-restored");
    case LastScanRestore::Found::Ready:
        break;
    }
    return QStringLiteral("restored");
}

} // namespace

int CliRestore::exec()
{
    // Every file name in LastScanRestore's texts is shown the same way the scan shows names.
    const LastScanRestore::Plain plain = [](const QString& text) {
        return base::PathRules::shownName(text);
    };
    LastScanRestore last;
    const LastScanRestore::Found found = last.find();
    QJsonObject root;
    // Both the early returns and the final report go through this. In JSON mode it adds state,
    // message and exit status to root, which may already hold the restore fields, and prints the
    // whole object. In text mode success goes to stdout and failure to stderr, after the
    // program-name prefix.
    const auto finish = [&](const QString& text, int status) {
        if (m_line.json) {
            root.insert(QStringLiteral("state"), foundCode(found));
            root.insert(QStringLiteral("message"), Console::lines(text));
            root.insert(QStringLiteral("exit_status"), status);
            Console::out(QString::fromUtf8(QJsonDocument(root).toJson(QJsonDocument::Indented)));
        } else if (status == 0) {
            Console::out(text + QStringLiteral("\n"));
        } else {
            Console::err(QStringLiteral("twindrop : ") + text + QStringLiteral("\n"));
        }
        return status;
    };
    switch (found) {
    case LastScanRestore::Found::ScanRunning:
    case LastScanRestore::Found::NoSafeJournal:
        return finish(last.foundText(found, plain), 1);
    case LastScanRestore::Found::NothingMoved:
    case LastScanRestore::Found::AlreadyRestored:
        return finish(last.foundText(found, plain), 0);
    case LastScanRestore::Found::Ready:
        break;
    }
    // Without --yes the user must confirm, and that needs a terminal on standard input to read the
    // answer.
    if (!m_line.yes) {
        if (!Console::inputIsTerminal()) {
            CommandLine usage;
            usage.error = QStringLiteral("sans terminal, « --restore-last » demande « --yes »");
            Console::err(usage.usageText());
            // A usage error, the same status the parser gives for bad options.
            return 2;
        }
        const std::optional<QChar> answer =
            Console::ask(Console::lines(last.question(plain)) + QStringLiteral(" (o)ui / (n)on : "),
                         {QStringLiteral("oui"), QStringLiteral("non")});
        // No answer: the newline ends the prompt line. A caught Ctrl+C or SIGTERM gives its signal
        // status; otherwise the exit is 0 with nothing done.
        if (!answer) {
            Console::err(QStringLiteral("\n"));
            const int signal = StopSignals::caught();
            return signal ? StopSignals::exitStatus(signal) : 0;
        }
        // A refusal is not a failure, so the status is 0. Any other accepted answer goes on to the
        // restore.
        if (*answer == u'n')
            return finish(QStringLiteral("Rien n'a été restauré."), 0);
    }
    // Here the JSON gets its restore fields, before finish adds state, message and status to the
    // same object.
    const LastScanRestore::Outcome outcome = last.restore();
    if (m_line.json) {
        root.insert(QStringLiteral("journal"), last.journal().path);
        root.insert(QStringLiteral("folder"), base::PathRules::decodeName(last.journal().folder));
        root.insert(QStringLiteral("restored"), outcome.result.restored);
        QJsonArray failures;
        for (const TrashRestore::Failure& failure : outcome.result.failures)
            failures.append(QJsonObject{{QStringLiteral("path"), failure.path},
                                        {QStringLiteral("reason"), failure.reason}});
        root.insert(QStringLiteral("failures"), failures);
        root.insert(QStringLiteral("journal_updated"), outcome.noted);
    }
    // The status is 1 when the journal could not be updated, even if files came back, since the
    // restore could not be recorded.
    return finish(LastScanRestore::reportText(outcome, plain), outcome.noted ? 0 : 1);
}
