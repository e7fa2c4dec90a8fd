/*
 * Runs an action on its own thread and, if it is still running after ten seconds, opens the FIFO
 * for writing to release a reader blocked opening it.
 */
#include "support/FifoTrap.h"

#include <chrono>
#include <fcntl.h>
#include <future>
#include <unistd.h>

bool FifoTrap::endsOnItsOwn(const QByteArray& path, const std::function<void()>& action)
{
    std::future<void> done = std::async(std::launch::async, action);
    const bool onItsOwn = done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    if (!onItsOwn) {
        // Non-blocking, so if no reader is waiting this open fails at once instead of hanging.
        const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0)
            ::close(fd);
    }
    done.wait();
    return onItsOwn;
}
