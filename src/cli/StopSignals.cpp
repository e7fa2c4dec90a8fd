#include "cli/StopSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<int> g_caught{0};
int g_pipe[2] = {-1, -1};

void onSignal(int signal)
{
    const int saved = errno;
    int expected = 0;
    g_caught.compare_exchange_strong(expected, signal);
    const char byte = 1;
    // Non-blocking: a full pipe already wakes its reader.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool StopSignals::install()
{
    if (g_pipe[0] >= 0)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a read of the terminal returns at once.
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A reader of the report that went away must not end the scan in the middle of a move.
    ::signal(SIGPIPE, SIG_IGN);
    return true;
}

int StopSignals::caught()
{
    return g_caught.load();
}

int StopSignals::wakeFd()
{
    return g_pipe[0];
}
