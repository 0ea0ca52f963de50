// SCAndroidRecorder: recording in scrcpy mode (Android 11 and later, with the phone's sound) and in
// screenrecord mode (older phones: the phone's H.264 stream copied into an MP4 by ffmpeg).
#include "phones/sc-android-recorder.h"

#include "engine/sc-recording-journal.h"
#include "foundation/sc-logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kScrcpyMinimumSdk = 30; // Android 11: the phone can record its own sound output
constexpr qint64 kStartedFileSize = 1024; // a scrcpy file larger than this holds video
constexpr qsizetype kScrcpyLogLimit = 65536;
constexpr int kProgramStartWaitMs = 3000;
constexpr int kVersionWaitMs = 3000;
constexpr int kProbeWaitMs = 60000;

void storeError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool hasData(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > 0;
}

// The version `scrcpy --version` reports on its first line; null when it reports none, with the
// reason in `startError` when scrcpy could not be started at all.
QVersionNumber readScrcpyVersion(const QString& scrcpy, QString* startError)
{
    QProcess query;
    query.setProcessChannelMode(QProcess::MergedChannels);
    query.start(scrcpy, { QStringLiteral("--version") }, QIODevice::ReadOnly);
    if (!query.waitForStarted(kProgramStartWaitMs)) {
        *startError = query.errorString();
        return {};
    }
    // What it printed counts even when it does not end in time.
    if (!query.waitForFinished(kVersionWaitMs)) {
        query.kill();
        query.waitForFinished(500);
    }
    static const QRegularExpression versionLine(QStringLiteral("(?:^|[\r\n])scrcpy\\s+v?([0-9]+(?:\\.[0-9]+)+)"));
    const QRegularExpressionMatch match = versionLine.match(QString::fromUtf8(query.readAll()));
    return match.hasMatch() ? QVersionNumber::fromString(match.captured(1)) : QVersionNumber();
}

// Whether ffprobe reads at least one video packet from `path`. Blocking; any thread.
bool playsVideo(const QString& ffprobe, const QString& path)
{
    QProcess probe;
    probe.start(ffprobe,
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-count_packets"), QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_packets"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path },
        QIODevice::ReadOnly);
    if (!probe.waitForStarted(kProgramStartWaitMs) || !probe.waitForFinished(kProbeWaitMs)) {
        probe.kill();
        probe.waitForFinished(500);
        return false;
    }
    bool ok = false;
    const int packets = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toInt(&ok);
    return probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0 && ok && packets > 0;
}

// A recording that was cut short may lack its index: rewritten by stream copy when it does not play.
// True when the file plays in the end. Blocking; any thread.
bool makePlayable(const QString& path, const QString& ffprobe, const QString& toolsFolder)
{
    if (ffprobe.isEmpty()) {
        SCLogger::instance()->warning(QStringLiteral("[android] ffprobe was not found; %1 cannot be checked").arg(path));
        return false;
    }
    if (playsVideo(ffprobe, path))
        return true;
    const SCRecordingJournal journal(QString(), toolsFolder);
    SCRecordingJournal::Entry cut;
    cut.path = path;
    cut.kind = QStringLiteral("video");
    return journal.repair(cut) && playsVideo(ffprobe, path);
}

}

QVersionNumber SCAndroidRecorder::minimumScrcpyVersion()
{
    return QVersionNumber(2, 0);
}

QString SCAndroidRecorder::scrcpyVersionProblem(const QString& scrcpy, QVersionNumber* version) const
{
    QString startError;
    *version = readScrcpyVersion(scrcpy, &startError);
    const QString needed = minimumScrcpyVersion().toString();
    if (!startError.isEmpty())
        return tr("Android audio recorder could not start: %1").arg(startError);
    if (version->isNull())
        return tr("Android 11 and later phones are recorded with scrcpy %1 or later, but the scrcpy found (%2) did not report its version. Install scrcpy %1 or later to record this phone.")
            .arg(needed, scrcpy);
    if (*version < minimumScrcpyVersion())
        return tr("Android 11 and later phones are recorded with scrcpy %1 or later, but the scrcpy found is version %2. Install scrcpy %1 or later to record this phone.")
            .arg(needed, version->toString());
    return QString();
}

QString SCAndroidRecorder::scrcpyProblem(const QString& deviceSerial)
{
    if (isActive() || deviceSerial.trimmed().isEmpty())
        return QString();
    const QString adb = adbExecutable();
    const QString scrcpy = scrcpyExecutable();
    if (adb.isEmpty() || scrcpy.isEmpty())
        return QString();
    initializeAdbServer();
    if (androidSdkLevel(adb, deviceSerial, nullptr) < kScrcpyMinimumSdk)
        return QString();
    QVersionNumber version;
    return scrcpyVersionProblem(scrcpy, &version);
}

bool SCAndroidRecorder::start(const QString& deviceSerial, const QString& path, QString* error)
{
    initializeAdbServer();
    if (isActive()) {
        storeError(error, tr("An Android recording is already active."));
        return false;
    }
    const QString adb = adbExecutable();
    if (adb.isEmpty()) {
        storeError(error, adbMissingText());
        return false;
    }
    if (deviceSerial.trimmed().isEmpty()) {
        storeError(error, tr("Select an authorized Android phone first."));
        return false;
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);

    const int sdkLevel = androidSdkLevel(adb, deviceSerial, error);
    if (sdkLevel < 0)
        return false;

    serial = deviceSerial;
    outputPath = path;
    active = true;
    stopping = false;
    mediaStarted = false;
    inputFinished = false;
    scrcpyLog.clear();
    scrcpyForced = false;
    pendingFailure.clear();
    startFailure.clear();
    previewToolsNoted = false;
    keptFile.clear();

    // A failure met while the programs start is returned below, never also signalled.
    starting = true;
    bool ok = false;
    if (sdkLevel >= kScrcpyMinimumSdk) {
        mode = 2;
        ok = startScrcpy(error);
    } else {
        mode = 1;
        ok = startScreenrecord(error);
    }
    starting = false;
    if (!ok || !active) {
        if (ok)
            storeError(error, startFailure);
        resetState();
        QFile::remove(path);
        return false;
    }
    if (previewEnabled)
        previewRestartTimer.start(0);
    return true;
}

bool SCAndroidRecorder::startScrcpy(QString* error)
{
    const QString scrcpy = scrcpyExecutable();
    const QString server = scrcpyServerPath();
    if (scrcpy.isEmpty() || server.isEmpty()) {
        storeError(error, tr("Android 11 and later phones are recorded with scrcpy, which was not found (scrcpy and scrcpy-server). Install scrcpy to record this phone."));
        return false;
    }
    QVersionNumber version;
    const QString versionProblem = scrcpyVersionProblem(scrcpy, &version);
    if (!versionProblem.isEmpty()) {
        storeError(error, versionProblem);
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ADB"), adbExecutable());
    environment.insert(QStringLiteral("ADB_SERVER_SOCKET"), QStringLiteral("tcp:127.0.0.1:%1").arg(adbPort));
    environment.insert(QStringLiteral("SCRCPY_SERVER_PATH"), server);
    scrcpyProcess.setProcessEnvironment(environment);
    scrcpyProcess.setWorkingDirectory(QFileInfo(scrcpy).absolutePath());

    QStringList arguments { QStringLiteral("--serial"), serial };
    // 2.5 split "--no-display" into "--no-window" and "--no-playback"; 2.1 brought the choice of the
    // audio source, before which the phone's output was the only one.
    if (version >= QVersionNumber(2, 5))
        arguments << QStringLiteral("--no-window") << QStringLiteral("--no-playback");
    else
        arguments << QStringLiteral("--no-display");
    arguments << QStringLiteral("--no-control") << QStringLiteral("--require-audio");
    if (version >= QVersionNumber(2, 1))
        arguments << QStringLiteral("--audio-source=output");
    arguments << QStringLiteral("--audio-codec=aac") << QStringLiteral("--video-bit-rate=8M")
              << QStringLiteral("--record=%1").arg(outputPath);
    SCLogger::instance()->info(QStringLiteral("[android] Starting synchronized phone audio/video capture from %1").arg(serial));
    startPollTimer.start();
    scrcpyProcess.start(scrcpy, arguments, QIODevice::ReadOnly);
    if (!scrcpyProcess.waitForStarted(kProgramStartWaitMs)) {
        storeError(error, tr("Android audio recorder could not start: %1").arg(scrcpyProcess.errorString()));
        return false;
    }
    startTimeoutTimer.start(timings.startTimeoutMs);
    return true;
}

bool SCAndroidRecorder::startScreenrecord(QString* error)
{
    const QString ffmpeg = ffmpegExecutable();
    if (ffmpeg.isEmpty()) {
        storeError(error, tr("FFmpeg was not found next to Zentravo or on PATH."));
        return false;
    }
    const QStringList arguments { QStringLiteral("-y"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
        QStringLiteral("error"), QStringLiteral("-fflags"), QStringLiteral("+genpts"), QStringLiteral("-f"),
        QStringLiteral("h264"), QStringLiteral("-r"), QStringLiteral("30"), QStringLiteral("-i"), QStringLiteral("pipe:0"),
        QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-c:v"), QStringLiteral("copy"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"), outputPath };
    muxerProcess.start(ffmpeg, arguments);
    if (!muxerProcess.waitForStarted(kProgramStartWaitMs)) {
        storeError(error, tr("FFmpeg could not start: %1").arg(muxerProcess.errorString()));
        return false;
    }
    SCLogger::instance()->info(QStringLiteral("[android] Starting capture from %1").arg(serial));
    startTimeoutTimer.start(timings.startTimeoutMs);
    startDeviceStream();
    return true;
}

void SCAndroidRecorder::startDeviceStream()
{
    if (!active || stopping)
        return;
    const QString adb = adbExecutable();
    if (adb.isEmpty()) {
        fail(tr("ADB became unavailable while recording."));
        return;
    }
    segmentClock.restart();
    deviceStreamProcess.start(adb,
        adbArguments({ QStringLiteral("-s"), serial, QStringLiteral("exec-out"), QStringLiteral("screenrecord"),
            QStringLiteral("--output-format=h264"), QStringLiteral("--bit-rate=8000000"),
            QStringLiteral("--time-limit=180"), QStringLiteral("-") }),
        QIODevice::ReadOnly);
}

void SCAndroidRecorder::markMediaStarted()
{
    mediaStarted = true;
    startTimeoutTimer.stop();
    startPollTimer.stop();
    emit started();
}

void SCAndroidRecorder::readDeviceStream()
{
    const QByteArray bytes = deviceStreamProcess.readAllStandardOutput();
    if (bytes.isEmpty() || !active || inputFinished)
        return;
    if (!mediaStarted)
        markMediaStarted();
    if (muxerProcess.write(bytes) < 0)
        fail(tr("Could not send the Android video stream to FFmpeg."));
}

void SCAndroidRecorder::deviceStreamError(QProcess::ProcessError processError)
{
    if (active && !stopping && processError != QProcess::Crashed)
        fail(tr("Android recording could not start: %1").arg(deviceStreamProcess.errorString()));
}

void SCAndroidRecorder::deviceStreamFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!active)
        return;
    const QByteArray rest = deviceStreamProcess.readAllStandardOutput();
    if (!rest.isEmpty() && !inputFinished) {
        if (!mediaStarted)
            markMediaStarted();
        muxerProcess.write(rest);
    }
    if (stopping) {
        finishInput();
        return;
    }
    if (status != QProcess::NormalExit || exitCode != 0 || segmentClock.elapsed() < timings.segmentMinimumMs) {
        const QString phoneText = QString::fromUtf8(deviceStreamProcess.readAllStandardError()).trimmed();
        fail(phoneText.isEmpty() ? tr("The Android device stopped sending video.")
                                 : tr("The Android device stopped sending video: %1").arg(phoneText));
        return;
    }
    SCLogger::instance()->info(
        QStringLiteral("[android] Device stream reached its time limit; starting the next segment"));
    QTimer::singleShot(timings.segmentGapMs, this, &SCAndroidRecorder::startDeviceStream);
}

void SCAndroidRecorder::readScrcpyOutput()
{
    handleScrcpyOutput(scrcpyProcess.readAllStandardOutput());
    handleScrcpyOutput(scrcpyProcess.readAllStandardError());
}

void SCAndroidRecorder::handleScrcpyOutput(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    scrcpyLog.append(bytes);
    if (scrcpyLog.size() > kScrcpyLogLimit)
        scrcpyLog.remove(0, scrcpyLog.size() - kScrcpyLogLimit);
    if (active && !stopping && !mediaStarted && scrcpyLog.contains("Recording started"))
        markMediaStarted();
}

void SCAndroidRecorder::pollOutputFile()
{
    if (active && !stopping && !mediaStarted && mode == 2 && QFileInfo(outputPath).size() > kStartedFileSize)
        markMediaStarted();
}

void SCAndroidRecorder::scrcpyError(QProcess::ProcessError processError)
{
    if (active && !stopping && processError != QProcess::Crashed)
        fail(tr("Android audio recording could not start: %1").arg(scrcpyProcess.errorString()));
}

void SCAndroidRecorder::scrcpyFinished(int, QProcess::ExitStatus status)
{
    if (!active || mode != 2)
        return;
    handleScrcpyOutput(scrcpyProcess.readAllStandardOutput());
    handleScrcpyOutput(scrcpyProcess.readAllStandardError());
    stopGraceTimer.stop();
    startTimeoutTimer.stop();
    // A scrcpy that had to be ended, or crashed, may have left an unfinished file: no success.
    if (stopping && mediaStarted && hasData(outputPath) && status == QProcess::NormalExit && !scrcpyForced) {
        const QString path = outputPath;
        SCLogger::instance()->info(QStringLiteral("[android] Audio/video recording saved to %1").arg(path));
        resetState();
        emit completed(path);
        return;
    }
    fail(scrcpyForced ? tr("scrcpy did not stop in time and was ended. The recording may be incomplete.")
                      : scrcpyFailureMessage());
}

void SCAndroidRecorder::startTimedOut()
{
    if (active && !mediaStarted)
        fail(tr("The Android phone did not provide video. Make sure it is unlocked and supports screen recording."));
}

void SCAndroidRecorder::stop()
{
    setPreviewEnabled(false);
    if (!active || stopping)
        return;
    stopping = true;
    SCLogger::instance()->info(QStringLiteral("[android] Stopping device capture"));
    const QString adb = adbExecutable();
    const auto sendInterrupt = [&](const QStringList& pkillArguments) {
        if (adb.isEmpty() || stopCommandProcess.state() != QProcess::NotRunning)
            return;
        stopCommandProcess.start(adb,
            adbArguments(QStringList { QStringLiteral("-s"), serial, QStringLiteral("shell"), QStringLiteral("pkill"),
                             QStringLiteral("-INT") }
                + pkillArguments));
    };
    if (mode == 2) {
        if (scrcpyProcess.state() == QProcess::NotRunning)
            return;
        sendInterrupt({ QStringLiteral("-f"), QStringLiteral("com.genymobile.scrcpy.Server") });
        stopGraceTimer.start(timings.scrcpyStopGraceMs);
        return;
    }
    if (deviceStreamProcess.state() == QProcess::NotRunning) {
        finishInput(); // between two segments
        return;
    }
    sendInterrupt({ QStringLiteral("screenrecord") });
    stopGraceTimer.start(timings.screenrecordStopGraceMs);
}

void SCAndroidRecorder::terminateThenKill(QProcess& process)
{
    process.terminate();
    QTimer::singleShot(timings.killDelayMs, &process, [&process] {
        if (process.state() != QProcess::NotRunning)
            process.kill();
    });
}

void SCAndroidRecorder::stopGraceExpired()
{
    if (mode == 2) {
        if (scrcpyProcess.state() == QProcess::NotRunning)
            return;
        SCLogger::instance()->warning(QStringLiteral("[android] scrcpy did not stop gracefully; terminating it"));
        scrcpyForced = true;
        terminateThenKill(scrcpyProcess);
        return;
    }
    if (deviceStreamProcess.state() == QProcess::NotRunning) {
        finishInput();
        return;
    }
    SCLogger::instance()->warning(QStringLiteral("[android] ADB did not stop gracefully; terminating the local stream"));
    terminateThenKill(deviceStreamProcess);
}

void SCAndroidRecorder::finishInput()
{
    if (!active || inputFinished)
        return;
    inputFinished = true;
    stopGraceTimer.stop();
    muxerProcess.closeWriteChannel();
    finalizeTimer.start(timings.finalizeTimeoutMs);
}

void SCAndroidRecorder::finalizeExpired()
{
    if (muxerProcess.state() == QProcess::NotRunning)
        return;
    SCLogger::instance()->warning(QStringLiteral("[android] FFmpeg did not finalize in time; terminating it"));
    terminateThenKill(muxerProcess);
}

void SCAndroidRecorder::muxerFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!active)
        return;
    finalizeTimer.stop();
    if (!pendingFailure.isEmpty()) {
        finishFailure(pendingFailure);
        return;
    }
    const QString ffmpegText = QString::fromUtf8(muxerProcess.readAllStandardError()).trimmed();
    if (stopping && mediaStarted && status == QProcess::NormalExit && exitCode == 0 && hasData(outputPath)) {
        const QString path = outputPath;
        SCLogger::instance()->info(QStringLiteral("[android] Recording saved to %1").arg(path));
        resetState();
        emit completed(path);
        return;
    }
    fail(ffmpegText.isEmpty() ? tr("FFmpeg could not finish the Android recording.")
                              : tr("FFmpeg could not finish the Android recording: %1").arg(ffmpegText));
}

QString SCAndroidRecorder::scrcpyFailureMessage() const
{
    const QString log = QString::fromUtf8(scrcpyLog);
    const auto has = [&log](const char* text) { return log.contains(QLatin1String(text), Qt::CaseInsensitive); };
    if (has("must be started in the foreground"))
        return tr("Android could not start phone audio. Unlock the phone, keep the screen on, and try again.");
    if (has("audio capture not supported"))
        return tr("This Android version does not support internal phone audio capture.");
    if (has("audio stream explicitly disabled") || has("failed to start audio capture"))
        return tr("The phone did not allow internal audio capture. Unlock it and try again.");
    if (has("unauthorized"))
        return tr("Authorize USB debugging on the Android phone and try again.");
    return tr("The Android phone stopped recording unexpectedly.");
}

void SCAndroidRecorder::fail(const QString& message)
{
    if (!active || !pendingFailure.isEmpty())
        return;
    SCLogger::instance()->error(QStringLiteral("[android] %1").arg(message));
    stopGraceTimer.stop();
    startTimeoutTimer.stop();
    if (deviceStreamProcess.state() != QProcess::NotRunning)
        deviceStreamProcess.kill();
    // Video arrived and ffmpeg still runs: let it finish the file so far, then report.
    if (mediaStarted && mode == 1 && muxerProcess.state() != QProcess::NotRunning && !starting) {
        pendingFailure = message;
        stopping = true;
        finishInput();
        return;
    }
    finalizeTimer.stop();
    if (muxerProcess.state() != QProcess::NotRunning)
        muxerProcess.kill();
    if (scrcpyProcess.state() != QProcess::NotRunning)
        scrcpyProcess.kill();
    finishFailure(message);
}

void SCAndroidRecorder::finishFailure(const QString& failure)
{
    const QString message = failure; // may be pendingFailure, which resetState clears
    const QString path = outputPath;
    const bool keepFile = mediaStarted && hasData(path);
    resetState();
    if (!keepFile)
        QFile::remove(path);
    if (starting) {
        startFailure = message;
        return;
    }
    if (!keepFile) {
        emit error(message);
        return;
    }
    // The file is checked (and repaired) on a worker; the recorder counts as active until then.
    checkingKeptFile = true;
    keptFailure = message;
    keptPath = path;
    const QString ffprobe = findTool(QStringLiteral("ffprobe"));
    const QString tools = toolsFolder;
    keptFileCheck.setFuture(QtConcurrent::run([path, ffprobe, tools] { return makePlayable(path, ffprobe, tools); }));
}

void SCAndroidRecorder::keptFileChecked()
{
    if (!checkingKeptFile)
        return;
    checkingKeptFile = false;
    const QString message = keptFailure;
    const QString path = keptPath;
    keptFailure.clear();
    keptPath.clear();
    if (keptFileCheck.result()) {
        keptFile = path;
        SCLogger::instance()->info(QStringLiteral("[android] Recording so far kept at %1").arg(path));
        emit error(message + QLatin1Char(' ')
            + tr("The recording was cut short. What was recorded up to this point was kept in %1.").arg(path));
        return;
    }
    SCLogger::instance()->warning(QStringLiteral("[android] The recording cut short at %1 does not play").arg(path));
    emit error(message + QLatin1Char(' ')
        + tr("The recording was cut short and its file %1 cannot be played, so it was not added to your recordings.")
              .arg(path));
}

void SCAndroidRecorder::resetState()
{
    setPreviewEnabled(false);
    startPollTimer.stop();
    stopGraceTimer.stop();
    finalizeTimer.stop();
    startTimeoutTimer.stop();
    active = false;
    stopping = false;
    mediaStarted = false;
    inputFinished = false;
    scrcpyLog.clear();
    mode = 0;
    serial.clear();
    outputPath.clear();
    pendingFailure.clear();
    scrcpyForced = false;
}
