#pragma once

#include <QString>

// The process-wide logger: one time-stamped, immediately flushed log file per run, each message
// echoed to the console. Any thread may log, also while or after the application object is being
// destroyed (libobs threads do): the logger lives as long as the process and is never freed.
class SCLogger {
public:
    // Never null, valid until the process ends. The first call (start-up, GUI thread) creates the logger;
    // the application's destruction closes its file.
    static SCLogger* instance();

    // Closes the file and forgets the initialisation: later messages reach only the console until
    // initialize() opens a file again. Safe while other threads log.
    static void shutdown();

    // Opens the run's log file (empty path: the default name in defaultLogDirectory()). True on success
    // and on every call after a success; a later call never changes the file.
    bool initialize(const QString& path);

    // The per-user application-data folder followed by "/logs". Creates nothing.
    static QString defaultLogDirectory();

    void debug(const QString& message);
    void info(const QString& message);
    void warning(const QString& message);
    void error(const QString& message);

    SCLogger(const SCLogger&) = delete;
    SCLogger& operator=(const SCLogger&) = delete;

private:
    SCLogger() = default;
    ~SCLogger() = default;

    void writeToLog(const QString& text);
};
