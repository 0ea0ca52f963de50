#pragma once

#include <QString>

// Leaves "crash_<time>.log" with the signal number and a stack trace in the log folder when the
// process dies of a fatal signal, then lets the process die as it would have without it.
class SCCrashHandlerMacOS {
public:
    // Call once at start-up, after the application and organisation names are set (they name the folder).
    static void initialize();

    // The signal handler. Runs on the thread that received the signal, on an alternate stack, and makes
    // only async-signal-safe calls.
    static void crashHandler(int signal);

    static QString dumpDirectory;
};
