#include "app/StartUp.h"
#include "app/TwindropApplication.h"
#include "cli/CommandLineRun.h"

int main(int argc, char** argv)
{
    // Decided before any application object: --help, --version and the runs without a window
    // need no display.
    const CommandLine line = CommandLine::parse(argc, argv);
    if (!CommandLineRun::wantsWindow(line))
        return CommandLineRun::exec(line, argc, argv);
    TwindropApplication app(argc, argv);
    return RunTwindrop(line.folder);
}
