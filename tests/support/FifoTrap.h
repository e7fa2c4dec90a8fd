#pragma once

#include <QByteArray>

#include <functional>

// For tests that a FIFO found where a file of twindrop's own should be is never opened: opening
// one waits for a writer that never comes.
class FifoTrap {
public:
    // Runs action on a thread of its own and waits up to ten seconds for it to end; if it has not,
    // the FIFO at path is opened for writing to let it go. Whether it ended on its own.
    static bool endsOnItsOwn(const QByteArray& path, const std::function<void()>& action);
};
