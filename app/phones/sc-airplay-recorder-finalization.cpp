// SCAirPlayRecorder: turning the receiver's file into a compatible MP4 with ffprobe and ffmpeg.

#include "phones/sc-airplay-recorder.h"

#include "phones/sc-airplay-conversion.h"

#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace {

constexpr int kProcessStartWaitMs = 5000;
constexpr qsizetype kMaxFinalizerOutput = 65536; // bytes of the finalizer's output kept for the log
constexpr qsizetype kMaxLoggedTail = 1000; // characters of that output written to the log

void appendBounded(QByteArray& buffer, const QByteArray& bytes)
{
    buffer.append(bytes);
    if (buffer.size() > kMaxFinalizerOutput)
        buffer.remove(0, buffer.size() - kMaxFinalizerOutput);
}

}

QString SCAirPlayRecorder::toolPath(const QString& name) const
{
    return SCBundledTools::path(name, toolsFolder);
}

bool SCAirPlayRecorder::startFinalization(const QString& recordedFile)
{
    const QString ffprobe = toolPath(QStringLiteral("ffprobe"));
    if (!QFileInfo(ffprobe).isFile()) {
        SCLogger::instance()->warning(QStringLiteral("[airplay] FFprobe missing; preserving original recording"));
        return false;
    }
    finalizerOutput.clear();
    probeErrors.clear();
    finalizing = true;
    probing = true;
    // ffprobe's JSON comes on standard output; its complaints about a damaged file on standard error
    // must not break the JSON.
    finalizerProcess.setProcessChannelMode(QProcess::SeparateChannels);
    finalizerProcess.start(ffprobe, SCAirPlayConversion::probeArguments(recordedFile), QIODevice::ReadOnly);
    if (!finalizerProcess.waitForStarted(kProcessStartWaitMs)) {
        probing = false;
        finalizing = false;
        return false;
    }
    probeTimer.start();
    return true;
}

void SCAirPlayRecorder::readFinalizerOutput()
{
    appendBounded(finalizerOutput, finalizerProcess.readAllStandardOutput());
    if (finalizerProcess.processChannelMode() == QProcess::SeparateChannels)
        appendBounded(probeErrors, finalizerProcess.readAllStandardError());
}

void SCAirPlayRecorder::handleFinalizerFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!active || !finalizing)
        return;
    readFinalizerOutput();
    if (probing)
        finishProbe(exitCode, exitStatus);
    else
        finishFinalization(exitCode, exitStatus);
}

void SCAirPlayRecorder::finishProbe(int exitCode, QProcess::ExitStatus exitStatus)
{
    probing = false;
    probeTimer.stop();
    const SCAirPlayConversion::Probe probe = SCAirPlayConversion::parseProbe(finalizerOutput);
    if (audioOffsetKnown && !probe.hasAudio) {
        SCLogger::instance()->warning(QStringLiteral(
            "[airplay] Receiver received audio, but the recording has no audio track; preserving recovery file"));
        finishFinalization(-1, QProcess::CrashExit);
        return;
    }
    const std::optional<QSize> size = exitStatus == QProcess::NormalExit && exitCode == 0
        ? SCAirPlayConversion::targetSize(probe)
        : std::nullopt;
    if (!size || !startVideoConversion(findRecordedFile(), size->width(), size->height()))
        finishFinalization(-1, QProcess::CrashExit);
}

bool SCAirPlayRecorder::startVideoConversion(const QString& recordedFile, int width, int height)
{
    const QString ffmpeg = toolPath(QStringLiteral("ffmpeg"));
    if (!QFileInfo(ffmpeg).isFile()) {
        SCLogger::instance()->warning(
            QStringLiteral("[airplay] Bundled FFmpeg is missing; skipping compatibility finalization"));
        return false;
    }
    convertedFilePath = QDir(QFileInfo(destinationPath).absolutePath())
                            .filePath(QStringLiteral(".zentravo-airplay-finalized-%1.mp4")
                                          .arg(QUuid::createUuid().toString(QUuid::Id128)));
    QFile::remove(convertedFilePath);
    finalizerOutput.clear();
    probeErrors.clear();
    finalizing = true;
    const QStringList arguments = SCAirPlayConversion::convertArguments(recordedFile, convertedFilePath,
        QSize(width, height), audioOffsetKnown ? std::optional<qint64>(audioOffsetNs) : std::nullopt);
    SCLogger::instance()->info(QStringLiteral("[airplay] Finalizing compatible BT.709 video and normalized audio"));
    finalizerProcess.setWorkingDirectory(SCBundledTools::folder(toolsFolder));
    finalizerProcess.setProcessChannelMode(QProcess::MergedChannels);
    finalizerProcess.start(ffmpeg, arguments, QIODevice::ReadOnly);
    if (finalizerProcess.waitForStarted(kProcessStartWaitMs))
        return true;
    SCLogger::instance()->warning(
        QStringLiteral("[airplay] Compatibility finalizer could not start: %1").arg(finalizerProcess.errorString()));
    finalizing = false;
    QFile::remove(convertedFilePath);
    convertedFilePath.clear();
    return false;
}

QString SCAirPlayRecorder::finalizerTail() const
{
    return QString::fromUtf8(probeErrors + finalizerOutput).trimmed().right(kMaxLoggedTail);
}

void SCAirPlayRecorder::finishFinalization(int exitCode, QProcess::ExitStatus exitStatus)
{
    const QString recorded = findRecordedFile();
    const QString converted = convertedFilePath;
    const QString destination = destinationPath;
    const QFileInfo convertedInfo(converted);
    SCLogger* logger = SCLogger::instance();
    if (exitStatus == QProcess::NormalExit && exitCode == 0 && !converted.isEmpty() && convertedInfo.isFile()
        && convertedInfo.size() > 0 && moveRecordingToDestination(converted)) {
        if (!recorded.isEmpty() && recorded != converted)
            QFile::remove(recorded);
        logger->info(QStringLiteral("[airplay] Video converted to limited-range BT.709 H.264"));
        logger->info(QStringLiteral("[airplay] Audio timeline normalized from time zero"));
        logger->info(QStringLiteral("[airplay] Recording saved to %1").arg(destination));
        resetState();
        emit completed(destination);
        return;
    }
    logger->warning(QStringLiteral("[airplay] Compatibility finalization failed (exit %1): %2")
                        .arg(QString::number(exitCode), finalizerTail()));
    if (!converted.isEmpty())
        QFile::remove(converted);
    logger->warning(QStringLiteral("[airplay] Finalization failed; original retained at %1").arg(recorded));
    resetState();
    emit error(tr("Zentravo could not finish the AirPlay recording file."));
}
