/*
 * Carries out a parsed command line without a window. Help, version and usage errors are printed
 * and answered with an exit status before any application object exists. A scan or a restore first
 * builds a console-only application object and the stop-signal handlers, then hands the line to
 * CliRestore or CliScan.
 */
#include "cli/CommandLineRun.h"

#include "cli/CliRestore.h"
#include "cli/CliScan.h"
#include "cli/Console.h"
#include "cli/StopSignals.h"

#include <QCoreApplication>

int CommandLineRun::exec(const CommandLine& line, int& argc, char** argv)
{
    switch (line.action) {
    case CommandLine::Action::Help:
        Console::out(CommandLine::helpText());
        return 0;
    case CommandLine::Action::Version:
        Console::out(CommandLine::versionText());
        return 0;
    case CommandLine::Action::UsageError:
        Console::err(line.usageText());
        return 2;
    case CommandLine::Action::Window:
        return 2;
    case CommandLine::Action::Scan:
    case CommandLine::Action::RestoreLast:
        break;
    }
    // The settings file's path and the standard folders come from the application object.
    QCoreApplication app(argc, argv);
    // Installed before either run so that a SIGINT during a prompt or a scan is only noted; when
    // the wake-up pipe cannot be made, the run ends with status 1.
    if (!StopSignals::install()) {
        Console::err(QStringLiteral("twindrop : les signaux d'arrêt ne peuvent être suivis\n"));
        return 1;
    }
    if (line.action == CommandLine::Action::RestoreLast)
        return CliRestore(line).exec();
    return CliScan(line).exec();
}
