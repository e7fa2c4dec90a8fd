#pragma once

#include "cli/CommandLine.h"

// --restore-last: the last scan that moved files undone, as the window's menu item does it,
// after a confirmation on the terminal unless --yes.
class CliRestore {
public:
    explicit CliRestore(const CommandLine& line) : m_line(line) {}
    // Returns the exit status.
    int exec();

private:
    CommandLine m_line;
};
