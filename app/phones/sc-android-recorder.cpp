#include "phones/sc-android-recorder.h"

#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-logger.h"
#include "phones/sc-android-preview-source.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>

namespace {

const QString kAdbName = QStringLiteral("adb");
const QString kFfmpegName = QStringLiteral("ffmpeg");
const QString kScrcpyName = QStringLiteral("scrcpy");
const QString kScrcpyServerName = QStringLiteral("scrcpy-server");
const QString kMobileRoot = QStringLiteral("../Resources/platform-tools/android/");
constexpr quint16 kDefaultAdbPort = 5037;

QString existingFile(const QString& path)
{
    return !path.isEmpty() && QFileInfo(path).isFile() ? QDir::cleanPath(path) : QString();
}

}

SCAndroidRecorder::SCAndroidRecorder(QObject* parent, const QString& toolsFolder)
    : QObject(parent)
    , previewSource(new SCAndroidPreviewSource(this))
    , toolsFolder(toolsFolder)
{
    previewDecoderProcess.setStandardErrorFile(QProcess::nullDevice());

    for (QTimer* timer : { &previewRestartTimer, &previewWatchdogTimer, &discoveryTimeoutTimer, &stopGraceTimer,
             &finalizeTimer, &startTimeoutTimer })
        timer->setSingleShot(true);
    startPollTimer.setInterval(250);
    setTimings(timings);

    connect(&previewRestartTimer, &QTimer::timeout, this, &SCAndroidRecorder::startPreviewStream);
    connect(&previewWatchdogTimer, &QTimer::timeout, this, &SCAndroidRecorder::failPreviewStream);
    connect(&previewDecoderProcess, &QProcess::started, this, &SCAndroidRecorder::previewDecoderStarted);
    connect(previewSource, &SCAndroidPreviewSource::dataReceived, this, &SCAndroidRecorder::previewDataReceived);
    connect(previewSource, &SCAndroidPreviewSource::failed, this, &SCAndroidRecorder::failPreviewStream);
    connect(&previewDecoderProcess, &QProcess::readyReadStandardOutput, this, &SCAndroidRecorder::readPreviewOutput);
    connect(&previewDecoderProcess, &QProcess::errorOccurred, this, &SCAndroidRecorder::previewDecoderError);
    connect(&previewDecoderProcess, &QProcess::finished, this, &SCAndroidRecorder::previewDecoderFinished);
    connect(&discoveryTimeoutTimer, &QTimer::timeout, &discoveryProcess, &QProcess::kill);
    connect(&discoveryProcess, &QProcess::finished, this, &SCAndroidRecorder::discoveryFinished);
    connect(&discoveryProcess, &QProcess::errorOccurred, this, &SCAndroidRecorder::discoveryError);
    connect(&deviceStreamProcess, &QProcess::readyReadStandardOutput, this, &SCAndroidRecorder::readDeviceStream);
    connect(&deviceStreamProcess, &QProcess::errorOccurred, this, &SCAndroidRecorder::deviceStreamError);
    connect(&deviceStreamProcess, &QProcess::finished, this, &SCAndroidRecorder::deviceStreamFinished);
    connect(&muxerProcess, &QProcess::finished, this, &SCAndroidRecorder::muxerFinished);
    connect(&scrcpyProcess, &QProcess::readyReadStandardOutput, this, &SCAndroidRecorder::readScrcpyOutput);
    connect(&scrcpyProcess, &QProcess::readyReadStandardError, this, &SCAndroidRecorder::readScrcpyOutput);
    connect(&scrcpyProcess, &QProcess::errorOccurred, this, &SCAndroidRecorder::scrcpyError);
    connect(&scrcpyProcess, &QProcess::finished, this, &SCAndroidRecorder::scrcpyFinished);
    connect(&stopGraceTimer, &QTimer::timeout, this, &SCAndroidRecorder::stopGraceExpired);
    connect(&finalizeTimer, &QTimer::timeout, this, &SCAndroidRecorder::finalizeExpired);
    connect(&startPollTimer, &QTimer::timeout, this, &SCAndroidRecorder::pollOutputFile);
    connect(&startTimeoutTimer, &QTimer::timeout, this, &SCAndroidRecorder::startTimedOut);
    connect(&keptFileCheck, &QFutureWatcher<bool>::finished, this, &SCAndroidRecorder::keptFileChecked);
}

SCAndroidRecorder::~SCAndroidRecorder()
{
    setPreviewEnabled(false);
    if (previewDecoderProcess.state() != QProcess::NotRunning)
        previewDecoderProcess.waitForFinished(1000);

    discoveryTimeoutTimer.stop();
    if (discoveryProcess.state() != QProcess::NotRunning) {
        discoveryProcess.kill();
        discoveryProcess.waitForFinished(1000);
    }

    const auto endProcess = [](QProcess& process, int graceMs) {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(graceMs)) {
            process.kill();
            process.waitForFinished(500);
        }
    };
    endProcess(stopCommandProcess, 500);
    endProcess(deviceStreamProcess, 1000);
    endProcess(scrcpyProcess, 3000);
    if (muxerProcess.state() != QProcess::NotRunning) {
        muxerProcess.closeWriteChannel();
        if (!muxerProcess.waitForFinished(3000)) {
            muxerProcess.kill();
            muxerProcess.waitForFinished(500);
        }
    }

    delete previewSource;
    previewSource = nullptr;
    // A recording that failed as its programs were ended above is reported now, its file checked.
    if (checkingKeptFile) {
        keptFileCheck.waitForFinished();
        keptFileChecked();
    }
    stopOwnedAdbServer();
}

void SCAndroidRecorder::setTimings(const Timings& newTimings)
{
    timings = newTimings;
    discoveryTimeoutTimer.setInterval(timings.discoveryTimeoutMs);
    previewWatchdogTimer.setInterval(timings.previewWatchdogMs);
}

QString SCAndroidRecorder::findTool(const QString& name) const
{
    if (!toolsFolder.isEmpty())
        return existingFile(SCBundledTools::path(name, toolsFolder));
    const QString beside = existingFile(SCBundledTools::path(name));
    if (!beside.isEmpty())
        return beside;
    return QStandardPaths::findExecutable(name);
}

QString SCAndroidRecorder::findMobileTool(const QString& name) const
{
    if (toolsFolder.isEmpty()) {
        const QString bundled = existingFile(QDir(SCBundledTools::folder()).filePath(kMobileRoot + name));
        if (!bundled.isEmpty())
            return bundled;
    }
    return findTool(name);
}

QString SCAndroidRecorder::adbExecutable() const
{
    return findMobileTool(kAdbName);
}

QString SCAndroidRecorder::scrcpyExecutable() const
{
    return findMobileTool(kScrcpyName);
}

QString SCAndroidRecorder::scrcpyServerPath() const
{
    if (!toolsFolder.isEmpty())
        return existingFile(SCBundledTools::path(kScrcpyServerName, toolsFolder));
    for (const QString& candidate : { QDir(SCBundledTools::folder()).filePath(kMobileRoot + kScrcpyServerName),
             SCBundledTools::path(kScrcpyServerName) }) {
        const QString found = existingFile(candidate);
        if (!found.isEmpty())
            return found;
    }
    const QString scrcpy = scrcpyExecutable();
    if (scrcpy.isEmpty())
        return QString();
    // A packaged scrcpy keeps its server in <prefix>/share/scrcpy.
    return existingFile(QFileInfo(scrcpy).dir().filePath(QStringLiteral("../share/scrcpy/") + kScrcpyServerName));
}

QString SCAndroidRecorder::ffmpegExecutable() const
{
    return findTool(kFfmpegName);
}

quint16 SCAndroidRecorder::adbServerPort() const
{
    return adbPort;
}

bool SCAndroidRecorder::ownsAdbServer() const
{
    return ownsAdbServerFlag;
}

quint16 SCAndroidRecorder::standardAdbPort()
{
    // adb's own setting for the port its server listens on when none is named.
    bool ok = false;
    const uint port = QProcessEnvironment::systemEnvironment().value(QStringLiteral("ANDROID_ADB_SERVER_PORT")).toUInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultAdbPort;
}

void SCAndroidRecorder::initializeAdbServer()
{
    if (adbServerInitialized)
        return;
    adbServerInitialized = true;

    // A server that already answers belongs to the user (or another program), whichever adb it runs:
    // it is used and left running. Otherwise the first adb call starts a server of our own on a port
    // of our own, and only that one is stopped at the end.
    const quint16 standardPort = standardAdbPort();
    QTcpSocket probe;
    probe.connectToHost(QHostAddress(QHostAddress::LocalHost), standardPort);
    const bool serverRunning = probe.waitForConnected(100);
    probe.abort();
    adbPort = standardPort;
    ownsAdbServerFlag = !serverRunning;
    if (!serverRunning) {
        QTcpServer listener;
        if (listener.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
            adbPort = listener.serverPort();
            listener.close();
        }
    }
    SCLogger::instance()->info(QStringLiteral("[android] Using %1 ADB server on port %2")
                                   .arg(ownsAdbServerFlag ? QStringLiteral("owned") : QStringLiteral("shared"))
                                   .arg(adbPort));
}

QStringList SCAndroidRecorder::adbArguments(const QStringList& arguments) const
{
    return QStringList { QStringLiteral("-P"), QString::number(adbPort) } + arguments;
}

int SCAndroidRecorder::androidSdkLevel(const QString& adbPath, const QString& deviceSerial, QString* error) const
{
    QProcess query;
    query.start(adbPath,
        adbArguments({ QStringLiteral("-s"), deviceSerial, QStringLiteral("shell"), QStringLiteral("getprop"),
            QStringLiteral("ro.build.version.sdk") }));
    if (!query.waitForStarted(3000) || !query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished(500);
        if (error)
            *error = tr("The Android phone did not report its OS version.");
        return -1;
    }
    bool ok = false;
    const int level = QString::fromUtf8(query.readAllStandardOutput()).trimmed().toInt(&ok);
    // A negative level is no version either.
    if (!ok || level < 0 || query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) {
        if (error)
            *error = tr("The Android phone did not report a valid OS version.");
        return -1;
    }
    return level;
}

void SCAndroidRecorder::stopOwnedAdbServer()
{
    if (!ownsAdbServerFlag)
        return;
    const QString adb = adbExecutable();
    if (adb.isEmpty())
        return;
    QProcess killer;
    killer.start(adb, adbArguments({ QStringLiteral("kill-server") }), QIODevice::ReadOnly);
    if (killer.waitForStarted(1000) && killer.waitForFinished(3000)) {
        SCLogger::instance()->info(QStringLiteral("[android] Owned ADB server on port %1 stopped").arg(adbPort));
        ownsAdbServerFlag = false;
        return;
    }
    killer.kill();
    killer.waitForFinished(500);
    SCLogger::instance()->warning(QStringLiteral("[android] Could not stop owned ADB server on port %1").arg(adbPort));
}

void SCAndroidRecorder::refreshDevices()
{
    if (active || discoveryProcess.state() != QProcess::NotRunning)
        return;
    const QString adb = adbExecutable();
    if (adb.isEmpty()) {
        emit deviceDiscoveryFailed(adbMissingText());
        return;
    }
    initializeAdbServer();
    discoveryProcess.start(adb, adbArguments({ QStringLiteral("devices"), QStringLiteral("-l") }));
    discoveryTimeoutTimer.start();
}

void SCAndroidRecorder::discoveryFinished(int exitCode, QProcess::ExitStatus status)
{
    discoveryTimeoutTimer.stop();
    if (status != QProcess::NormalExit || exitCode != 0) {
        emit deviceDiscoveryFailed(tr("Could not find Android phones. Check the USB connection and try again."));
        return;
    }
    emit devicesRefreshed(parseDevices(discoveryProcess.readAllStandardOutput()));
}

void SCAndroidRecorder::discoveryError(QProcess::ProcessError processError)
{
    discoveryTimeoutTimer.stop();
    if (processError == QProcess::FailedToStart)
        emit deviceDiscoveryFailed(tr("Could not start Android device discovery. Reinstall Zentravo."));
}

QList<SCAndroidRecorder::Device> SCAndroidRecorder::parseDevices(const QByteArray& output)
{
    static const QRegularExpression lineBreaks(QStringLiteral("[\r\n]+"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    static const QString modelPrefix = QStringLiteral("model:");

    QList<Device> devices;
    const QStringList lines = QString::fromUtf8(output).split(lineBreaks, Qt::SkipEmptyParts);
    for (const QString& rawLine : lines) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1String("List of devices")) || line.startsWith(QLatin1Char('*')))
            continue;
        const QStringList words = line.split(blanks, Qt::SkipEmptyParts);
        if (words.size() < 2)
            continue;
        Device device { words.at(0), words.at(0), words.at(1) };
        for (qsizetype i = 2; i < words.size(); ++i) {
            if (words.at(i).startsWith(modelPrefix)) {
                device.name = words.at(i).mid(modelPrefix.size()).replace(QLatin1Char('_'), QLatin1Char(' '));
                break;
            }
        }
        devices.append(device);
    }
    return devices;
}

QString SCAndroidRecorder::adbMissingText()
{
    return tr("adb (Android Platform-Tools) was not found. Install the adb package or place adb next to Zentravo.");
}

bool SCAndroidRecorder::isActive() const
{
    return active || checkingKeptFile;
}

QString SCAndroidRecorder::keptRecording() const
{
    return keptFile;
}
