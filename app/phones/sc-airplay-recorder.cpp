#include "phones/sc-airplay-recorder.h"

#include "phones/sc-airplay-receiver.h"

#include "foundation/sc-logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QUuid>

namespace {

constexpr int kProcessStartWaitMs = 5000; // the receiver and the finalizer start at once when they can
constexpr int kShutdownKillWaitMs = 1500; // the destructor waits this long for each killed process

const QString kErrorPrefix = QStringLiteral("*** ERROR: ");
const QString kRecordingErrorStart = QStringLiteral("Recording error:");
const QString kStoppedRecording = QStringLiteral("Stopped recording");
const QString kTempBasePrefix = QStringLiteral(".zentravo-airplay-");

const QString kPluginsFolder = QStringLiteral("plugins"); // the receiver's own GStreamer plug-ins

SCLogger* logger()
{
    return SCLogger::instance();
}

// The application's environment with the receiver's folder first on PATH, its own GStreamer plug-ins
// and scanner when it brings them, a GStreamer registry of our own and stdin control on.
QProcessEnvironment receiverEnvironment(const QDir& receiverDir)
{
    const QString pluginsDir = receiverDir.filePath(kPluginsFolder);
    const QString scannerPath = receiverDir.filePath(QStringLiteral("gst-plugin-scanner"));
    const QString registryDir =
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/airplay");
    QDir().mkpath(registryDir);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
        receiverDir.absolutePath() + QDir::listSeparator() + environment.value(QStringLiteral("PATH")));
    if (QFileInfo(pluginsDir).isDir()) {
        environment.insert(QStringLiteral("GST_PLUGIN_PATH"), pluginsDir);
        environment.insert(QStringLiteral("GST_PLUGIN_SYSTEM_PATH_1_0"), pluginsDir);
    }
    if (QFileInfo(scannerPath).isFile())
        environment.insert(QStringLiteral("GST_PLUGIN_SCANNER"), scannerPath);
    environment.insert(QStringLiteral("GST_REGISTRY_1_0"), QDir(registryDir).filePath(QStringLiteral("registry.bin")));
    environment.insert(QStringLiteral("UXPLAY_STDIN_CONTROL"), QStringLiteral("1"));
    return environment;
}

}

SCAirPlayRecorder::SCAirPlayRecorder(QObject* parent, const QString& toolsFolder)
    : QObject(parent)
    , toolsFolder(toolsFolder)
{
    receiverProcess.setProcessChannelMode(QProcess::MergedChannels);
    finalizerProcess.setProcessChannelMode(QProcess::MergedChannels);
    connectionTimer.setSingleShot(true);
    stopGraceTimer.setSingleShot(true);
    probeTimer.setSingleShot(true);
    probeTimer.setInterval(intervals.probeMs);

    connect(&receiverProcess, &QProcess::readyReadStandardOutput, this,
        [this] { handleOutput(receiverProcess.readAllStandardOutput()); });
    connect(&receiverProcess, &QProcess::errorOccurred, this, &SCAirPlayRecorder::handleReceiverError);
    connect(&receiverProcess, &QProcess::finished, this, &SCAirPlayRecorder::handleReceiverFinished);
    connect(&previewServer, &QTcpServer::newConnection, this, &SCAirPlayRecorder::acceptPreviewConnections);
    connect(&finalizerProcess, &QProcess::readyReadStandardOutput, this, &SCAirPlayRecorder::readFinalizerOutput);
    connect(&finalizerProcess, &QProcess::readyReadStandardError, this, &SCAirPlayRecorder::readFinalizerOutput);
    connect(&finalizerProcess, &QProcess::finished, this, &SCAirPlayRecorder::handleFinalizerFinished);
    connect(&probeTimer, &QTimer::timeout, this, [this] {
        if (probing)
            finalizerProcess.kill();
    });
    connect(&connectionTimer, &QTimer::timeout, this, [this] {
        if (active && !recording)
            fail(tr("No iPhone connected to Zentravo. Make sure the iPhone and this computer are on the same network, allow local network access, then choose Zentravo from Screen Mirroring."));
    });
    connect(&stopGraceTimer, &QTimer::timeout, this, &SCAirPlayRecorder::handleStopGraceTimeout);
}

SCAirPlayRecorder::~SCAirPlayRecorder()
{
    // The receiver's end handling below runs the normal code, which could emit; a recorder being
    // destroyed reports nothing.
    blockSignals(true);
    probeTimer.stop();
    finalizerProcess.disconnect(this);
    if (finalizerProcess.state() != QProcess::NotRunning) {
        finalizerProcess.kill();
        finalizerProcess.waitForFinished(kShutdownKillWaitMs);
        if (!convertedFilePath.isEmpty())
            QFile::remove(convertedFilePath);
    }
    if (receiverProcess.state() != QProcess::NotRunning) {
        receiverProcess.kill();
        receiverProcess.waitForFinished(kShutdownKillWaitMs);
    }
    if (active && recording && moveRecordingToDestination(findRecordedFile()))
        logger()->info(QStringLiteral("[airplay] Recording preserved during shutdown: %1").arg(destinationPath));
    closePreview();
}

void SCAirPlayRecorder::setIntervals(const Intervals& newIntervals)
{
    intervals = newIntervals;
    probeTimer.setInterval(intervals.probeMs);
}

QString SCAirPlayRecorder::executable() const
{
    return SCAirPlayReceiver::locate(toolsFolder);
}

QString SCAirPlayRecorder::receiverProblem() const
{
    const QString receiver = executable();
    if (receiver.isEmpty())
        return tr("The AirPlay receiver %1 was not found. Install %1 to record an iPhone.")
            .arg(QString::fromLatin1(SCAirPlayReceiver::kProgramName));
    if (!SCAirPlayReceiver::canRecord(receiver)) {
        logger()->warning(QStringLiteral("[airplay] Receiver %1 has no %2 option")
                              .arg(receiver, QString::fromLatin1(SCAirPlayReceiver::kRecordOption)));
        return tr("The AirPlay receiver %1 cannot record: it has no %2 option. Install a version of it that records to MP4.")
            .arg(receiver, QString::fromLatin1(SCAirPlayReceiver::kRecordOption));
    }
    return {};
}

bool SCAirPlayRecorder::start(const QString& outputPath, QString* error)
{
    const auto refuse = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    if (active)
        return refuse(tr("An AirPlay recording is already active."));
    const QString problem = receiverProblem();
    if (!problem.isEmpty())
        return refuse(problem);
    const QString receiver = executable();

    resetState(); // the attempt starts from clean paths, buffers, offset and flags
    // Absolute: the receiver runs in its own folder, so a relative base would land there.
    destinationPath = QDir::cleanPath(QFileInfo(outputPath).absoluteFilePath());
    const QString destinationDir = QFileInfo(destinationPath).absolutePath();
    QDir().mkpath(destinationDir);
    QFile::remove(destinationPath);
    outputBasePath = QDir(destinationDir).filePath(kTempBasePrefix + QUuid::createUuid().toString(QUuid::Id128));
    active = true;

    const QDir receiverDir = QFileInfo(receiver).absoluteDir();
    receiverProcess.setProcessEnvironment(receiverEnvironment(receiverDir));
    receiverProcess.setWorkingDirectory(receiverDir.absolutePath());

    const QString videoSink = preparePreview(receiverDir.filePath(kPluginsFolder));
    logger()->info(QStringLiteral("[airplay] Starting receiver named Zentravo"));
    launching = true;
    receiverProcess.start(receiver,
        { QStringLiteral("-n"), QStringLiteral("Zentravo"), QStringLiteral("-nh"), QStringLiteral("-avdec"),
            QStringLiteral("-vs"), videoSink, QStringLiteral("-as"), QStringLiteral("fakesink"),
            QStringLiteral("-mp4"), outputBasePath },
        QIODevice::ReadWrite);
    const bool launched = receiverProcess.waitForStarted(kProcessStartWaitMs);
    launching = false;
    if (!launched) {
        const QString reason = receiverProcess.errorString();
        logger()->warning(QStringLiteral("[airplay] Receiver could not start: %1").arg(reason));
        resetState();
        return refuse(tr("The AirPlay receiver could not start: %1").arg(reason));
    }

    connectionTimer.start(intervals.connectionMs);
    if (previewEnabled && !previewAvailable) {
        QTimer::singleShot(0, this, [this] {
            if (active && previewEnabled && !previewAvailable)
                emit previewUnavailable();
        });
    }
    return true;
}

void SCAirPlayRecorder::stop()
{
    // While finalizing the receiver has already ended; the conversion finishes the run.
    if (!active || stopping || finalizing)
        return;
    stopping = true;
    connectionTimer.stop();
    logger()->info(QStringLiteral("[airplay] Stopping receiver"));
    if (receiverProcess.state() != QProcess::NotRunning) {
        receiverProcess.terminate();
        stopGraceTimer.start(intervals.stopGraceMs);
    } else {
        finishProcess();
    }
}

void SCAirPlayRecorder::handleOutput(const QByteArray& output)
{
    if (output.isEmpty())
        return;
    outputBuffer.append(output);
    for (qsizetype newline = outputBuffer.indexOf('\n'); newline >= 0; newline = outputBuffer.indexOf('\n')) {
        const QString line = QString::fromUtf8(outputBuffer.left(newline)).trimmed();
        outputBuffer.remove(0, newline + 1);
        handleLine(line);
    }
}

void SCAirPlayRecorder::handleLine(const QString& line)
{
    static const QRegularExpression startedPattern(QStringLiteral("^Started recording to:\\s*(.+\\.mp4)$"));
    static const QRegularExpression audioOffsetPattern(QStringLiteral("^Recording audio offset ns: (-?\\d+)$"));
    if (line.isEmpty())
        return;
    logger()->info(QStringLiteral("[airplay] %1").arg(line));

    const QString errorText = line.startsWith(kErrorPrefix) ? line.mid(kErrorPrefix.size()) : line;
    if (errorText.startsWith(kRecordingErrorStart) && failureMessage.isEmpty()) {
        failureMessage = errorText;
        QTimer::singleShot(0, this, &SCAirPlayRecorder::stop);
    }

    const QRegularExpressionMatch startedMatch = startedPattern.match(line);
    const QRegularExpressionMatch offset = audioOffsetPattern.match(line);
    if (recording && !audioOffsetKnown && offset.hasMatch()) {
        bool ok = false;
        const qint64 value = offset.captured(1).toLongLong(&ok);
        if (ok) {
            audioOffsetNs = value;
            audioOffsetKnown = true;
        }
    }
    if (startedMatch.hasMatch() && !recording) {
        acceptRecordedPath(startedMatch.captured(1));
        recording = true;
        connectionTimer.stop();
        emit started();
    } else if (recording && !stopping && line.contains(kStoppedRecording, Qt::CaseInsensitive)) {
        QTimer::singleShot(0, this, &SCAirPlayRecorder::stop);
    }
}

void SCAirPlayRecorder::acceptRecordedPath(const QString& path)
{
    // The recorder deletes and moves this file later: take it only where this run's file belongs.
    const QString cleaned = QDir::cleanPath(path);
    const QFileInfo reported(cleaned);
    const QFileInfo base(outputBasePath);
    const QString name = reported.fileName();
    if (QDir::isAbsolutePath(cleaned) && reported.absolutePath() == base.absolutePath()
        && name.startsWith(base.fileName() + u'.') && name.endsWith(QStringLiteral(".mp4"))) {
        recordedFilePath = cleaned;
        return;
    }
    logger()->warning(
        QStringLiteral("[airplay] Ignoring reported recording path outside this run's files: %1").arg(cleaned));
}

void SCAirPlayRecorder::handleReceiverError(QProcess::ProcessError processError)
{
    // A failed launch is start()'s to report; a time-out is one of our own waits, not the receiver's
    // failure; a crash is handled by the end handling alone.
    if (launching || processError == QProcess::Crashed || processError == QProcess::Timedout)
        return;
    if (active && !stopping)
        fail(tr("The AirPlay receiver could not start: %1").arg(receiverProcess.errorString()));
}

void SCAirPlayRecorder::handleReceiverFinished()
{
    closePreview();
    if (!active)
        return;
    handleOutput(receiverProcess.readAllStandardOutput());
    finishProcess();
}

void SCAirPlayRecorder::handleStopGraceTimeout()
{
    if (receiverProcess.state() == QProcess::NotRunning)
        return;
    logger()->warning(QStringLiteral("[airplay] Receiver did not stop in time; ending it now"));
    receiverProcess.kill();
}

void SCAirPlayRecorder::finishProcess()
{
    if (!active)
        return;
    closePreview();
    stopGraceTimer.stop();
    connectionTimer.stop();
    const bool wasRecording = recording;
    const QString file = findRecordedFile();
    const QString unfinished = tr("Zentravo could not finish the AirPlay recording file.");

    if (!failureMessage.isEmpty()) {
        logger()->warning(QStringLiteral("[airplay] %1; recovery file retained at %2").arg(failureMessage, file));
        resetState();
        emit error(unfinished);
        return;
    }
    if (!wasRecording) {
        const bool wasStopping = stopping;
        resetState();
        if (wasStopping)
            emit cancelled();
        else
            emit error(tr("The AirPlay receiver stopped before an iPhone connected."));
        return;
    }
    if (file.isEmpty() || QFileInfo(file).size() < 1) {
        resetState();
        emit error(unfinished);
        return;
    }
    if (startFinalization(file))
        return;
    logger()->warning(QStringLiteral("[airplay] Finalizer unavailable; original retained at %1").arg(file));
    resetState();
    emit error(unfinished);
}

void SCAirPlayRecorder::fail(const QString& message)
{
    if (!active)
        return;
    logger()->error(QStringLiteral("[airplay] %1").arg(message));
    connectionTimer.stop();
    stopGraceTimer.stop();
    if (receiverProcess.state() != QProcess::NotRunning)
        receiverProcess.kill();
    const QString file = findRecordedFile();
    resetState();
    if (!file.isEmpty())
        QFile::remove(file);
    emit error(message);
}

void SCAirPlayRecorder::resetState()
{
    // While the receiver still runs, its end handling closes the preview later.
    if (receiverProcess.state() == QProcess::NotRunning)
        closePreview();
    failureMessage.clear();
    audioOffsetNs = 0;
    audioOffsetKnown = false;
    probeTimer.stop();
    probing = false;
    connectionTimer.stop();
    stopGraceTimer.stop();
    outputBuffer.clear();
    finalizerOutput.clear();
    probeErrors.clear();
    destinationPath.clear();
    outputBasePath.clear();
    recordedFilePath.clear();
    convertedFilePath.clear();
    active = false;
    recording = false;
    stopping = false;
    finalizing = false;
}

QString SCAirPlayRecorder::findRecordedFile() const
{
    if (!recordedFilePath.isEmpty() && QFileInfo(recordedFilePath).isFile())
        return recordedFilePath;
    if (outputBasePath.isEmpty())
        return {};
    const QFileInfo base(outputBasePath);
    const QFileInfoList candidates = QDir(base.absolutePath())
                                         .entryInfoList({ base.fileName() + QStringLiteral(".*.mp4") },
                                             QDir::Files | QDir::Hidden, QDir::Time);
    return candidates.isEmpty() ? QString() : candidates.first().absoluteFilePath();
}

bool SCAirPlayRecorder::moveRecordingToDestination(const QString& source)
{
    const QFileInfo info(source);
    if (source.isEmpty() || !info.isFile() || info.size() < 1)
        return false;
    QFile::remove(destinationPath);
    if (QFile::rename(source, destinationPath))
        return true;
    if (!QFile::copy(source, destinationPath))
        return false;
    QFile::remove(source);
    return true;
}
