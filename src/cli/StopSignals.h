#pragma once

// SIGINT and SIGTERM as a stop request, as Escape is in the window: the handler only notes the
// signal and wakes whoever waits on wakeFd(); the scan ends at its next stop test, after the step
// in hand.
class StopSignals {
public:
    // Installs the handlers (once); false when the wake-up pipe cannot be made.
    static bool install();
    // The signal that asked to stop, 0 while none did.
    static int caught();
    // Readable once a stop was asked: a wait on the terminal polls it beside its input.
    static int wakeFd();
    // The exit status a stop by that signal gives: 128 + its number.
    static int exitStatus(int signal) { return 128 + signal; }
};
