#pragma once

#include <QObject>
#include <QString>

#include <atomic>

// The process-wide logger: one time-stamped, immediately flushed log file per run, each message
// echoed to the console. Any thread may log, also while or after the application object is being
// destroyed (libobs threads do): the file state lives outside this object and is never freed.
class SCLogger : public QObject {
    Q_OBJECT

public:
    ~SCLogger() override;

    // Never null. The first call (start-up, GUI thread) creates the logger as a child of the application.
    static SCLogger* instance();

    // Opens the run's log file (empty path: the default name in defaultLogDirectory()). True on success
    // and on every call after a success; a later call never changes the file.
    bool initialize(const QString& path);

    // The per-user application-data folder followed by "/logs". Creates nothing.
    static QString defaultLogDirectory();

    void debug(const QString& message);
    void info(const QString& message);
    void warning(const QString& message);
    void error(const QString& message);

private:
    explicit SCLogger(QObject* parent);

    void writeToLog(const QString& text);

    static std::atomic<SCLogger*> m_instance;
};
