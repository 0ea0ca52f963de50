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

    // Asked first, inside the handler (so it may make only async-signal-safe calls): true when the
    // fault is a known consequence of something another path is already ending the process for. The
    // faulting thread then leaves no crash log and waits for that end.
    using FaultFilter = bool (*)(int signal);
    static void setFaultFilter(FaultFilter filter);

    static QString dumpDirectory;
};
