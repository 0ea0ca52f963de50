#include "engine/sc-obs-wrapper.h"

#include "engine/sc-flac-length.h"
#include "engine/sc-software-frame-path.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-wait.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <malloc.h>

namespace {

constexpr int kRecording = 0;
constexpr int kPaused = 1;
constexpr int kStopped = 2;
// The frames that push out what the encoder holds arrive within a few frame intervals; a frame source
// that stalls is not waited for longer than this.
constexpr int kHeldFramesWaitMs = 1000;
// A stop waits on the output's threads at this step: each of its waits is over within milliseconds.
constexpr std::chrono::microseconds kStopPoll { 500 };
// The writer takes each packet as soon as it is queued: once the written byte count stood still for
// this long, nothing is left in its queue.
constexpr int kWriterQuietMs = 30;
constexpr int kWriterDrainMs = 2000;

// Polls until the output is inactive; false when timeoutMs passed first.
bool waitForOutputInactive(obs_output_t* output, int timeoutMs)
{
    return SCWait::until([output] { return !obs_output_active(output); }, timeoutMs, kStopPoll);
}

QString lastError(obs_output_t* output, const QString& fallback)
{
    const char* error = output ? obs_output_get_last_error(output) : nullptr;
    return error && *error ? QString::fromUtf8(error) : fallback;
}

}

void OBSWrapper::connectStopSignal()
{
    ++stopConnectionGeneration;
    stopSignal.Connect(obs_output_get_signal_handler(output), "stop", outputStopedCallback, this);
}

void OBSWrapper::disconnectStopSignal()
{
    ++stopConnectionGeneration;
    stopSignal.Disconnect();
}

int OBSWrapper::startRecording()
{
    Q_EMIT recordStatusChanged(kRecording);
    qDebug() << "Starting recording...";
    if (!output) {
        qDebug() << "Failed to start recording. Error: no output";
        recordingStarted = false;
        Q_EMIT recordStatusChanged(kStopped);
        return -1;
    }
    setRecordingError(QString());
    stopReported = false;
    failedBySelf = false;
    recordingClock.invalidate();
    peakBytesPerSecond = 0;
    const QString problem = outputPathProblem();
    if (!problem.isEmpty()) {
        setRecordingError(problem);
        recordingStarted = false;
        Q_EMIT recordStatusChanged(kStopped);
        return -1;
    }
    connectStopSignal();
    recordingStarted = true;
    paused = false;
    if (obs_output_start(output)) {
        qDebug() << "Recording started successfully";
        startDiskWatch();
        return 0;
    }

    const char* error = obs_output_get_last_error(output);
    qDebug() << "Failed to start recording. Error:" << (error ? error : "No error message");
    if (usingHardwareEncoder && !softwareRetryDone) {
        softwareRetryDone = true;
        SCLogger::instance()->warning(QStringLiteral("[encoder] Hardware H.264 failed to start; retrying with x264: %1")
                                          .arg(lastError(output, QStringLiteral("unknown encoder error"))));
        disconnectStopSignal();
        QMetaObject::invokeMethod(this, &OBSWrapper::retryRecordingWithSoftwareEncoder, Qt::QueuedConnection);
        startDiskWatch();
        return 0;
    }
    disconnectStopSignal();
    const QString reason = lastError(output, QStringLiteral("unknown error"));
    SCLogger::instance()->error(QStringLiteral("[recording] the recording could not start: %1").arg(reason));
    setRecordingError(tr("The recording could not start: %1").arg(reason));
    recordingStarted = false;
    Q_EMIT recordStatusChanged(kStopped);
    return -1;
}

void OBSWrapper::outputStopedCallback(void* data, calldata_t* params)
{
    auto* engine = static_cast<OBSWrapper*>(data);
    if (!engine)
        return;
    const long long code = calldata_int(params, "code");
    if (code != 0 && engine->usingHardwareEncoder && !engine->softwareRetryDone.exchange(true)) {
        const char* error = calldata_string(params, "last_error");
        SCLogger::instance()->warning(
            QStringLiteral("[encoder] Hardware H.264 failed; retrying with x264: %1")
                .arg(error && *error ? QString::fromUtf8(error) : QStringLiteral("unknown encoder error")));
        QMetaObject::invokeMethod(engine, &OBSWrapper::retryRecordingWithSoftwareEncoder, Qt::QueuedConnection);
        return;
    }
    // A write or encoder error (a full disk, a folder gone): said in the log and to the caller.
    if (code != 0) {
        const char* error = calldata_string(params, "last_error");
        const QString reason = error && *error ? QString::fromUtf8(error) : QStringLiteral("error code %1").arg(code);
        SCLogger::instance()->error(QStringLiteral("[recording] the output stopped by itself: %1").arg(reason));
        // A disk filled faster than its watch looks: the file holds what was written before, as when
        // the watch stops the recording.
        engine->setRecordingError(engine->recordingDiskFull()
                ? tr("The disk is almost full, so the recording was stopped. What was recorded until then is kept.")
                : tr("The recording stopped because of an error: %1").arg(reason));
        engine->failedBySelf = true;
    }
    // State first, so a receiver of the status already sees a stopped engine. The connection is
    // dropped on the GUI thread, never from inside the signal that is being delivered.
    const quint64 generation = engine->stopConnectionGeneration;
    engine->recordingStarted = false;
    engine->stopReported = true;
    Q_EMIT engine->recordStatusChanged(kStopped);
    QMetaObject::invokeMethod(
        engine,
        [engine, generation] {
            engine->stopDiskWatch();
            if (engine->stopConnectionGeneration == generation)
                engine->disconnectStopSignal();
        },
        Qt::QueuedConnection);
}

QString OBSWrapper::freshPathBeside(const QString& path)
{
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1_%2%3").arg(stem).arg(n).arg(suffix);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

void OBSWrapper::retryRecordingWithSoftwareEncoder()
{
    // Stopped by the user while the restart was waiting: that stop already reported itself.
    if (!recordingStarted)
        return;
    if (!output || !outputSettings) {
        disconnectStopSignal();
        recordingStarted = false;
        Q_EMIT recordStatusChanged(kStopped);
        return;
    }
    // Always a fresh raw-frame output: releasing the failed one (texture path or GPU FFmpeg encoder)
    // lets it close what it already wrote.
    if (!releaseStoppedOutput()) {
        SCLogger::instance()->warning(
            QStringLiteral("[encoder] the failed output did not close its file within %1 ms").arg(waits.forcedMs));
    }
    if (!createOutputMode()) {
        recordingStarted = false;
        Q_EMIT recordStatusChanged(kStopped);
        return;
    }

    // What the failed encoder already wrote stays; the restart continues in a file beside it.
    const QString url = QString::fromUtf8(obs_data_get_string(outputSettings, "url"));
    const QFileInfo written(url);
    if (written.exists() && written.size() > 0) {
        const QString next = freshPathBeside(url);
        obs_data_set_string(outputSettings, "url", next.toUtf8().constData());
        writtenFiles.append(next);
    }

    connectStopSignal();
    applySoftwareEncoder(outputSettings);
    usingHardwareEncoder = false;
    usingTexturePath = false;
    obs_output_set_mixers(output, mixers);
    obs_output_set_media(output, recordingVideo(), obs_get_audio());
    obs_output_update(output, outputSettings);
    if (obs_output_start(output)) {
        SCLogger::instance()->info(QStringLiteral("[encoder] Recording restarted with software x264"));
        recordingStarted = true;
        paused = false;
        return;
    }
    SCLogger::instance()->warning(QStringLiteral("[encoder] Failed to retry recording with x264: %1")
                                      .arg(lastError(output, QStringLiteral("unknown encoder error"))));
    disconnectStopSignal();
    recordingStarted = false;
    Q_EMIT recordStatusChanged(kStopped);
}

int OBSWrapper::pauseRecording()
{
    if (!recordingStarted)
        return -1;
    if (output && obs_output_pause(output, !paused)) {
        paused = !paused;
        Q_EMIT recordStatusChanged(paused ? kPaused : kRecording);
        return 0;
    }
    SCLogger::instance()->warning(QStringLiteral("[recording] could not %1 the recording")
                                      .arg(paused ? QStringLiteral("resume") : QStringLiteral("pause")));
    return -1;
}

int OBSWrapper::stopRecording(bool force)
{
    stopDiskWatch();
    // A recording that stopped by itself already reported its 2; one that failed is not a clean stop.
    const bool reported = stopReported.exchange(false);
    const bool failed = failedBySelf.exchange(false);
    const int result = finishOutput(force);
    recordingStarted = false;
    paused = false;
    if (result == 0)
        completeFlacLengths();
    // Not while an output that never stopped may still hold libobs's video thread: the reset would
    // wait for it. The canvas shrinks once the stop is reported (the file is complete by then; a
    // reset of libobs's video waits up to a frame), unless a recording was set up in the meantime.
    if (result == 0 && abandonedOutputs.isEmpty()) {
        showCaptureOnCanvas(false);
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (output || !abandonedOutputs.isEmpty())
                    return;
                canvas.idle();
                // The recording's encoders, frames and threads are gone by now; what they freed
                // goes back to the system, so a session of many recordings costs no more than one.
                malloc_trim(0);
            },
            Qt::QueuedConnection);
    }
    if (!reported)
        Q_EMIT recordStatusChanged(kStopped);
    return failed ? -1 : result;
}

int OBSWrapper::finishOutput(bool force)
{
    int result = 0;
    if (output) {
        disconnectStopSignal();
        bool ok = true;
        const bool encoded = obs_output_get_flags(output) & OBS_OUTPUT_ENCODED;
        if (!encoded && obs_output_active(output)) {
            if (!force)
                pushOutHeldFrames();
            obs_output_end_data_capture(output);
            ok = waitForOutputInactive(output, waits.dataCaptureMs);
            if (ok && !force)
                waitForWriterToDrain();
        }
        bool forced = false;
        if (ok) {
            if (force)
                obs_output_force_stop(output);
            else
                obs_output_stop(output);
            forced = force;
            ok = waitForOutputInactive(output, force ? waits.forcedMs : waits.stopMs);
        }
        if (!ok && !forced) {
            if (!force) {
                SCLogger::instance()->warning(
                    QStringLiteral("[recording] output did not stop within %1 ms, forcing stop").arg(waits.stopMs));
            }
            obs_output_force_stop(output);
            ok = waitForOutputInactive(output, waits.forcedMs);
        }
        if (!ok) {
            SCLogger::instance()->error(QStringLiteral("[recording] output is still active after a forced stop; "
                                                       "abandoning it, the recording file may be incomplete"));
            abandonOutput();
            output = nullptr;
            releaseRecordingEncoders();
            result = -1;
        } else if (!releaseOutputWithin(waits.forcedMs)) {
            SCLogger::instance()->error(QStringLiteral("[recording] output did not close its file within %1 ms; "
                                                       "abandoning it, the recording file may be incomplete")
                                            .arg(waits.forcedMs));
            result = -1;
        }
    } else {
        releaseRecordingEncoders();
    }
    return result;
}

void OBSWrapper::completeFlacLengths()
{
    // The FLAC writer closes its file without the length in the header; players then show none.
    for (const QString& file : recordingFiles()) {
        if (file.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive) && !SCFlacLength::complete(file))
            SCLogger::instance()->warning(QStringLiteral("[recording] %1 carries no length").arg(file));
    }
}

void OBSWrapper::pushOutHeldFrames()
{
    const int held = encoderHeldFrames();
    if (held <= 0)
        return;
    // A paused output takes no frames; the ones after the resume only push the last ones out and
    // stay in the encoder themselves.
    if (paused)
        obs_output_pause(output, false);
    const int target = obs_output_get_total_frames(output) + held;
    // The software frame path hands its frames over at once; libobs's canvas gives them in time.
    if (framePath && obs_output_video(output) == framePath->video())
        framePath->pushOut(held);
    SCWait::until([this, target] { return obs_output_get_total_frames(output) >= target; }, kHeldFramesWaitMs,
        kStopPoll);
}

void OBSWrapper::waitForWriterToDrain()
{
    uint64_t written = obs_output_get_total_bytes(output);
    QElapsedTimer quiet;
    quiet.start();
    SCWait::until(
        [&] {
            const uint64_t now = obs_output_get_total_bytes(output);
            if (now != written) {
                written = now;
                quiet.restart();
            }
            return quiet.elapsed() >= kWriterQuietMs;
        },
        kWriterDrainMs, kStopPoll);
}

bool OBSWrapper::releaseStoppedOutput()
{
    disconnectStopSignal();
    if (!output) {
        releaseRecordingEncoders();
        return true;
    }
    // An output that stopped by itself may still be ending its data capture, with a frame on its
    // way to the writer: destroying it now would free the writer under that frame. One that never
    // finishes is set aside, never destroyed under its own threads.
    if (!waitForOutputInactive(output, waits.stopMs)) {
        abandonOutput();
        output = nullptr;
        releaseRecordingEncoders();
        return true;
    }
    return releaseOutputWithin(waits.forcedMs);
}

bool OBSWrapper::releaseOutputWithin(int timeoutMs)
{
    // The last reference goes on a worker: the output writes its trailer and closes the file
    // there, and a plug-in that hangs doing so cannot hang the caller past the bound. The worker
    // keeps the encoders until the output is gone.
    obs_output_t* last = obs_output_get_ref(output);
    output = nullptr;
    ++*pendingReleases;
    QThread* releaser = QThread::create(
        [last, video = videoEncoder, audio = audioEncoders, pending = pendingReleases]() mutable {
            obs_output_release(last);
            video = nullptr;
            for (OBSEncoder& encoder : audio)
                encoder = nullptr;
            --*pending;
        });
    releaseRecordingEncoders();
    connect(releaser, &QThread::finished, releaser, &QObject::deleteLater);
    releaser->start();
    return releaser->wait(QDeadlineTimer(timeoutMs));
}

void OBSWrapper::abandonOutput()
{
    // Never destroy an output (or its encoders) while it is still active.
    abandonedOutputs.append({ output, videoEncoder, audioEncoders });
}

void OBSWrapper::releaseInactiveAbandoned()
{
    abandonedOutputs.removeIf([](const AbandonedOutput& abandoned) { return !obs_output_active(abandoned.output); });
}

QStringList OBSWrapper::recordingFiles() const
{
    QStringList existing;
    for (const QString& file : writtenFiles) {
        if (QFileInfo(file).isFile())
            existing.append(file);
    }
    return existing;
}

QString OBSWrapper::recordingError() const
{
    QMutexLocker lock(&errorMutex);
    return lastRecordingError;
}

void OBSWrapper::setRecordingError(const QString& reason)
{
    QMutexLocker lock(&errorMutex);
    lastRecordingError = reason;
}

void OBSWrapper::setStopWaits(const StopWaits& stopWaits)
{
    waits = stopWaits;
}

OBSWrapper::StopWaits OBSWrapper::stopWaits() const
{
    return waits;
}
