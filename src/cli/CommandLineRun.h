#pragma once

#include "cli/CommandLine.h"

// The program without a window: --help, --version, a usage error, --scan and --restore-last.
// Creates no application object that needs a display.
class CommandLineRun {
public:
    // Whether the arguments ask for the window (with or without a folder).
    static bool wantsWindow(const CommandLine& line)
    {
        return line.action == CommandLine::Action::Window;
    }
    // Runs what the line asks and returns the exit status.
    static int exec(const CommandLine& line, int& argc, char** argv);
};
