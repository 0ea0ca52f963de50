#include "foundation/sc-logger.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QTextStream>

#include <algorithm>

namespace {

constexpr int kKeptLogFiles = 30;
constexpr int kKeptCrashFiles = 3;
const char* const kLineTimeFormat = "yyyy-MM-dd HH:mm:ss.zzz";

// The file side of the logger. Like the logger itself it is never freed: threads that still log
// while the application shuts down find a closed, uninitialised logger instead of freed memory.
struct LogFileState {
    QMutex mutex;
    QFile file;
    QTextStream stream;
    QString path;
    bool initialized = false;
};

LogFileState& state()
{
    static auto* shared = new LogFileState;
    return *shared;
}

QString timeStamp()
{
    return QDateTime::currentDateTime().toString(QString::fromLatin1(kLineTimeFormat));
}

void pruneOldFiles(const QString& folder, const QStringList& patterns, int keep, const QString& currentPath)
{
    QDir dir(folder);
    dir.setNameFilters(patterns);
    dir.setFilter(QDir::Files);
    QFileInfoList files = dir.entryInfoList();
    std::sort(files.begin(), files.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QDateTime ta = a.lastModified();
        const QDateTime tb = b.lastModified();
        return ta != tb ? ta > tb : a.fileName() < b.fileName();
    });
    for (qsizetype i = keep; i < files.size(); ++i) {
        if (files[i].absoluteFilePath() != currentPath)
            QFile::remove(files[i].absoluteFilePath());
    }
}

bool openForAppend(LogFileState& s)
{
    s.file.setFileName(s.path);
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        qCritical() << "Failed to open log file:" << s.path;
        return false;
    }
    s.stream.setDevice(&s.file);
    return true;
}

}

SCLogger* SCLogger::instance()
{
    static SCLogger* const logger = [] {
        qAddPostRoutine(&SCLogger::shutdown);
        return new SCLogger;
    }();
    return logger;
}

void SCLogger::shutdown()
{
    LogFileState& s = state();
    QMutexLocker locker(&s.mutex);
    if (s.file.isOpen()) {
        s.stream.flush();
        s.stream.setDevice(nullptr);
        s.file.close();
    }
    s.initialized = false;
}

QString SCLogger::defaultLogDirectory()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs");
}

bool SCLogger::initialize(const QString& path)
{
    LogFileState& s = state();
    QMutexLocker locker(&s.mutex);
    if (s.initialized)
        return true;

    QString logPath = path;
    if (logPath.isEmpty()) {
        const QString folder = defaultLogDirectory();
        QDir().mkpath(folder);
        logPath = folder + QStringLiteral("/screen-recorder_")
            + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss")) + QStringLiteral(".log");
    }
    s.path = logPath;
    const QFileInfo info(logPath);
    QDir().mkpath(info.absolutePath());

    if (!openForAppend(s))
        return false;

    pruneOldFiles(info.absolutePath(), { QStringLiteral("screen-recorder_*.log") }, kKeptLogFiles,
        info.absoluteFilePath());
    pruneOldFiles(info.absolutePath(), { QStringLiteral("crash_*.dmp"), QStringLiteral("crash_*.log") },
        kKeptCrashFiles, info.absoluteFilePath());

    const QString stamp = timeStamp();
    s.stream << stamp << " - === Application Started ===\n";
    s.stream << stamp << " - Log file initialized: " << s.path << "\n";
    s.stream.flush();
    s.initialized = true;
    return true;
}

void SCLogger::writeToLog(const QString& text)
{
    LogFileState& s = state();
    QMutexLocker locker(&s.mutex);
    if (!s.initialized) {
        qWarning().noquote() << "Logger not initialized, cannot write:" << text;
        return;
    }
    if (!s.file.isOpen() && !openForAppend(s))
        return;
    s.stream << timeStamp() << " - " << text << "\n";
    s.stream.flush();
}

void SCLogger::debug(const QString& message)
{
    writeToLog(QStringLiteral("Debug: %1").arg(message));
    qDebug().noquote() << "[DEBUG]" << message;
}

void SCLogger::info(const QString& message)
{
    writeToLog(QStringLiteral("Info: %1").arg(message));
    qInfo().noquote() << "[INFO]" << message;
}

void SCLogger::warning(const QString& message)
{
    writeToLog(QStringLiteral("Warning: %1").arg(message));
    qWarning().noquote() << "[WARNING]" << message;
}

void SCLogger::error(const QString& message)
{
    writeToLog(QStringLiteral("Error: %1").arg(message));
    qCritical().noquote() << "[ERROR]" << message;
}
