// SCAndroidRecorder: the live preview. A second, small H.264 stream of the phone's screen (from
// SCAndroidPreviewSource) is decoded by ffmpeg into fixed-size RGBA frames; the newest frame of each
// burst is cropped to the phone's picture and emitted.
#include "phones/sc-android-recorder.h"

#include "foundation/sc-logger.h"
#include "phones/sc-android-preview-source.h"

#include <QRect>

namespace {

constexpr int kCanvas = 960; // side of the decoded canvas
constexpr int kLineBytes = kCanvas * 4;
constexpr qsizetype kFrameBytes = qsizetype(kLineBytes) * kCanvas;
constexpr qint64 kReadChunk = 262144;
constexpr qint64 kMaxPendingInput = 8388608; // bytes waiting for the decoder before the attempt fails
constexpr int kOldDecoderPollMs = 50;
constexpr int kMaxRetryExponent = 4;
constexpr int kProbeLine = kCanvas / 2; // the row and column searched for the picture's edges

bool opaqueAt(const uchar* pixels, int x, int y)
{
    return pixels[qsizetype(y) * kLineBytes + x * 4 + 3] == 255;
}

QStringList decoderArguments()
{
    const QString filter = QStringLiteral(
        "scale=w='max(2,trunc(iw*sar*min(1,%1/max(iw*sar,ih))/2)*2)':h='max(2,trunc(ih*min(1,%1/max(iw*sar,ih))/2)*2)'"
        ":eval=frame,setsar=1,format=rgba,pad=%1:%1:(ow-iw)/2:(oh-ih)/2:color=black@0:eval=frame")
                               .arg(kCanvas);
    return { QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostdin"), QStringLiteral("-probesize"), QStringLiteral("65536"),
        QStringLiteral("-analyzeduration"), QStringLiteral("100000"), QStringLiteral("-flags"),
        QStringLiteral("low_delay"), QStringLiteral("-threads"), QStringLiteral("2"), QStringLiteral("-framerate"),
        QStringLiteral("30"), QStringLiteral("-f"), QStringLiteral("h264"), QStringLiteral("-i"), QStringLiteral("pipe:0"),
        QStringLiteral("-an"), QStringLiteral("-filter_threads"), QStringLiteral("1"), QStringLiteral("-vf"), filter,
        QStringLiteral("-c:v"), QStringLiteral("rawvideo"), QStringLiteral("-threads"), QStringLiteral("1"),
        QStringLiteral("-pix_fmt"), QStringLiteral("rgba"), QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
        QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("pipe:1") };
}

}

void SCAndroidRecorder::setPreviewEnabled(bool enabled)
{
    if (enabled == previewEnabled)
        return;
    previewEnabled = enabled;
    ++previewGeneration;
    previewRestartTimer.stop();
    previewWatchdogTimer.stop();
    if (previewSource)
        previewSource->stop();
    previewBuffer.clear();
    previewRetryCount = 0;
    previewUnavailableSent = false;
    if (previewDecoderProcess.state() != QProcess::NotRunning)
        previewDecoderProcess.kill();
    if (enabled && active && !stopping)
        previewRestartTimer.start(0);
}

void SCAndroidRecorder::startPreviewStream()
{
    if (!previewEnabled || !active || stopping || serial.isEmpty())
        return;
    if (previewDecoderProcess.state() != QProcess::NotRunning) {
        previewRestartTimer.start(kOldDecoderPollMs); // an old decoder is still ending
        return;
    }
    decoderGeneration = previewGeneration;
    previewFailed = false;
    previewBuffer.clear();
    if (previewDecoderProcess.isOpen())
        previewDecoderProcess.readAllStandardOutput();

    const QString ffmpeg = ffmpegExecutable();
    const bool scrcpyFound = !scrcpyExecutable().isEmpty() && !scrcpyServerPath().isEmpty();
    if (ffmpeg.isEmpty() || !scrcpyFound) {
        if (!previewToolsNoted) {
            previewToolsNoted = true;
            SCLogger::instance()->info(QStringLiteral("[android] Live preview unavailable: %1 not found")
                                           .arg(ffmpeg.isEmpty() ? QStringLiteral("ffmpeg")
                                                                 : QStringLiteral("scrcpy or scrcpy-server")));
        }
        failPreviewStream();
        return;
    }
    previewWatchdogTimer.start();
    previewDecoderProcess.start(ffmpeg, decoderArguments());
}

void SCAndroidRecorder::previewDecoderStarted()
{
    if (!previewEnabled || !active || stopping || decoderGeneration != previewGeneration) {
        previewDecoderProcess.kill();
        return;
    }
    previewSource->start(adbExecutable(), scrcpyExecutable(), scrcpyServerPath(), serial, adbPort);
}

void SCAndroidRecorder::previewDataReceived(const QByteArray& bytes)
{
    if (!previewEnabled || !active || stopping || previewFailed || decoderGeneration != previewGeneration)
        return;
    if (previewDecoderProcess.bytesToWrite() + bytes.size() > kMaxPendingInput
        || previewDecoderProcess.write(bytes) < 0)
        failPreviewStream();
}

void SCAndroidRecorder::readPreviewOutput()
{
    QByteArray newest;
    while (previewDecoderProcess.bytesAvailable() > 0) {
        const QByteArray chunk = previewDecoderProcess.read(kReadChunk);
        if (chunk.isEmpty())
            break;
        if (!previewEnabled || !active || stopping || previewFailed || decoderGeneration != previewGeneration)
            continue;
        previewBuffer.append(chunk);
        const qsizetype wholeFrames = previewBuffer.size() / kFrameBytes;
        if (wholeFrames == 0)
            continue;
        newest = previewBuffer.mid((wholeFrames - 1) * kFrameBytes, kFrameBytes);
        previewBuffer.remove(0, wholeFrames * kFrameBytes);
    }
    if (!newest.isEmpty())
        emitNewestFrame(newest);
}

void SCAndroidRecorder::emitNewestFrame(const QByteArray& frame)
{
    const auto* pixels = reinterpret_cast<const uchar*>(frame.constData());
    if (!opaqueAt(pixels, kProbeLine, kProbeLine)) {
        // The phone shows no picture yet.
        if (!previewUnavailableSent) {
            previewUnavailableSent = true;
            emit previewUnavailable();
        }
        return;
    }
    int left = 0;
    int right = kCanvas - 1;
    int top = 0;
    int bottom = kCanvas - 1;
    while (left < right && !opaqueAt(pixels, left, kProbeLine))
        ++left;
    while (right > left && !opaqueAt(pixels, right, kProbeLine))
        --right;
    while (top < bottom && !opaqueAt(pixels, kProbeLine, top))
        ++top;
    while (bottom > top && !opaqueAt(pixels, kProbeLine, bottom))
        --bottom;

    previewWatchdogTimer.stop();
    previewRetryCount = 0;
    previewUnavailableSent = false;
    const QImage view(pixels, kCanvas, kCanvas, kLineBytes, QImage::Format_RGBA8888);
    emit previewFrameReady(view.copy(QRect(QPoint(left, top), QPoint(right, bottom))));
}

void SCAndroidRecorder::previewDecoderError(QProcess::ProcessError processError)
{
    if (processError == QProcess::FailedToStart)
        failPreviewStream();
}

void SCAndroidRecorder::previewDecoderFinished()
{
    if (!previewEnabled || !active || stopping)
        return;
    if (decoderGeneration == previewGeneration)
        failPreviewStream(); // the current decoder died
    else
        previewRestartTimer.start(0); // an earlier decoder has now ended
}

void SCAndroidRecorder::failPreviewStream()
{
    if (!previewEnabled || !active || stopping || previewFailed)
        return;
    previewFailed = true;
    previewWatchdogTimer.stop();
    previewSource->stop();
    previewBuffer.clear();
    if (previewDecoderProcess.state() != QProcess::NotRunning)
        previewDecoderProcess.kill();
    if (!previewUnavailableSent) {
        previewUnavailableSent = true;
        emit previewUnavailable();
    }
    previewRetryCount = qMin(previewRetryCount + 1, kMaxRetryExponent);
    const int delayMs = qMin(timings.previewRetryCapMs, timings.previewRetryBaseMs << previewRetryCount);
    SCLogger::instance()->debug(QStringLiteral("[android] Preview attempt failed; retrying in %1 ms").arg(delayMs));
    previewRestartTimer.start(delayMs);
}
