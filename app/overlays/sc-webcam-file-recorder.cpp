#include "overlays/sc-webcam-file-recorder.h"

#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-logger.h"

#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kStartWaitMs = 3000;
constexpr int kStopWaitMs = 10000; // the encoder drains its input and writes the file's index
constexpr int kKillWaitMs = 1000;
constexpr int kLogEveryFrames = 30;
constexpr int kBytesPerPixel = 3;
// The backlog of the encoder's input kept before pictures are skipped (at least two pictures): a
// few seconds of a small camera, so that a busy machine loses nothing on a short stall.
constexpr qint64 kMaxBacklogBytes = 64 * 1024 * 1024;

// Every picture written to an encoder by this process, over all recordings.
int frameCount = 0;

// The picture as packed RGB rows of `size`, fitted inside it with black bars when its
// proportions differ.
QByteArray packed(const QImage& image, const QSize& size)
{
    QImage picture = image.convertToFormat(QImage::Format_RGB888);
    if (picture.size() != size) {
        QImage fitted(size, QImage::Format_RGB888);
        fitted.fill(Qt::black);
        const QImage scaled = picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPainter(&fitted).drawImage(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
        picture = fitted;
    }
    const qsizetype rowBytes = qsizetype(size.width()) * kBytesPerPixel;
    QByteArray bytes(rowBytes * size.height(), Qt::Uninitialized);
    for (int y = 0; y < size.height(); ++y)
        std::copy_n(reinterpret_cast<const char*>(picture.constScanLine(y)), rowBytes, bytes.data() + rowBytes * y);
    return bytes;
}

}

SCWebcamFileRecorder::SCWebcamFileRecorder(const QString& toolsFolder, QObject* parent)
    : QObject(parent)
    , m_toolsFolder(toolsFolder)
    , m_pacer(new QTimer(this))
    , m_stopTimeoutMs(kStopWaitMs)
{
    m_pacer->setTimerType(Qt::PreciseTimer);
    connect(m_pacer, &QTimer::timeout, this, &SCWebcamFileRecorder::writeDueFrames);
}

SCWebcamFileRecorder::~SCWebcamFileRecorder()
{
    // A killed encoder leaves a file without its index, which no player opens: finish it instead.
    if (m_process)
        stop();
}

QStringList SCWebcamFileRecorder::arguments(const QString& path, const QSize& size, int fps)
{
    return { "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size",
        QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "-framerate", QString::number(fps), "-i", "-",
        "-vf", "scale=-2:720", "-c:v", "libx264", "-b:v", "2M", "-pix_fmt", "yuv420p", "-y", path };
}

bool SCWebcamFileRecorder::start(const QString& path, const QSize& size, int fps)
{
    SCLogger* log = SCLogger::instance();
    if (m_process) {
        log->warning(QStringLiteral("Recording is already in progress"));
        return false;
    }
    const QStringList args = arguments(path, size, fps);
    m_process = new QProcess(this);
    log->info(QStringLiteral("Starting FFmpeg with args: %1").arg(args.join(' ')));
    connect(m_process, &QProcess::readyReadStandardError, this, &SCWebcamFileRecorder::readStandardError);
    connect(m_process, &QProcess::finished, this, &SCWebcamFileRecorder::onFinished);
    connect(m_process, &QProcess::errorOccurred, this, &SCWebcamFileRecorder::onProcessError);
    m_process->start(SCBundledTools::path(QStringLiteral("ffmpeg"), m_toolsFolder), args, QIODevice::ReadWrite);
    if (!m_process->waitForStarted(kStartWaitMs)) {
        const QString reason = m_process->errorString();
        log->error(QStringLiteral("Failed to start FFmpeg process: %1").arg(reason));
        m_process->disconnect(this);
        m_process->kill();
        delete m_process;
        m_process = nullptr;
        emit error(tr("The webcam recording could not start: ffmpeg did not run (%1).").arg(reason));
        return false;
    }

    m_size = size;
    m_fps = fps;
    m_picture.clear();
    m_written = 0;
    m_dropped = 0;
    m_stopping = false;
    m_exited = false;
    m_clock.start();
    m_pacer->start(std::max(1, 1000 / fps));
    log->info(QStringLiteral("Started FFmpeg camera recording to: %1 (resolution: %2x%3, fps: %4)")
                  .arg(path)
                  .arg(size.width())
                  .arg(size.height())
                  .arg(fps));
    return true;
}

void SCWebcamFileRecorder::addFrame(const QImage& image)
{
    if (!m_process || m_exited || image.isNull())
        return;
    m_picture = packed(image, m_size);
    writeDueFrames();
}

void SCWebcamFileRecorder::writeDueFrames()
{
    // Frame slot k covers [k / fps, (k + 1) / fps) seconds after the start; the newest picture
    // fills every slot that began since the last write, also those before the first picture came.
    if (!m_process || m_exited || m_picture.isEmpty())
        return;
    const qint64 due = qRound64(double(m_clock.elapsed()) * m_fps / 1000.0);
    const qint64 backlogLimit = std::max(kMaxBacklogBytes, 2 * qint64(m_picture.size()));
    for (; m_written < due; ++m_written) {
        if (m_process->bytesToWrite() + m_picture.size() > backlogLimit) {
            if (m_dropped == 0)
                SCLogger::instance()->warning(QStringLiteral("FFmpeg falls behind: skipping webcam frames"));
            ++m_dropped;
            continue;
        }
        const qint64 result = m_process->write(m_picture);
        if (result < 0) {
            SCLogger::instance()->warning(QStringLiteral("Failed to write frame to FFmpeg"));
            continue;
        }
        if (++frameCount % kLogEveryFrames == 0) {
            SCLogger::instance()->info(QStringLiteral("Wrote frame %1 (%2 bytes, total written: %3 bytes)")
                                           .arg(frameCount)
                                           .arg(m_picture.size())
                                           .arg(result));
        }
    }
}

void SCWebcamFileRecorder::readStandardError()
{
    const QString text = QString::fromUtf8(m_process->readAllStandardError()).trimmed();
    if (!text.isEmpty())
        SCLogger::instance()->warning(QStringLiteral("FFmpeg stderr: %1").arg(text));
}

QString SCWebcamFileRecorder::exitText() const
{
    return m_process->exitStatus() == QProcess::CrashExit ? QStringLiteral("crashed")
                                                           : QStringLiteral("exit code %1").arg(m_process->exitCode());
}

void SCWebcamFileRecorder::onFinished(int, QProcess::ExitStatus)
{
    if (m_stopping || m_exited)
        return;
    encoderLost(QStringLiteral("FFmpeg exited during the camera recording (%1)").arg(exitText()));
}

void SCWebcamFileRecorder::onProcessError(QProcess::ProcessError processError)
{
    // The encoder's input pipe broke (it died or closed it): nothing more can reach the file.
    if (processError != QProcess::WriteError || m_stopping || m_exited)
        return;
    encoderLost(QStringLiteral("FFmpeg no longer takes the camera's pictures: %1").arg(m_process->errorString()));
}

void SCWebcamFileRecorder::encoderLost(const QString& logText)
{
    m_exited = true;
    m_pacer->stop();
    SCLogger::instance()->error(logText);
    emit error(tr("The webcam recording stopped: ffmpeg exited early."));
}

void SCWebcamFileRecorder::stop()
{
    SCLogger* log = SCLogger::instance();
    if (!m_process) {
        log->warning(QStringLiteral("Recording is not in progress"));
        return;
    }
    m_pacer->stop();
    if (m_exited) {
        // An encoder whose input broke may still be running.
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(kKillWaitMs);
        }
        log->warning(QStringLiteral("FFmpeg had already exited (%1)").arg(exitText()));
    } else {
        writeDueFrames();
        m_stopping = true;
        m_process->closeWriteChannel();
        if (!m_process->waitForFinished(m_stopTimeoutMs)) {
            log->warning(QStringLiteral("FFmpeg did not finish in time, terminating"));
            m_process->kill();
            m_process->waitForFinished(kKillWaitMs);
            emit error(tr("The webcam file may be unplayable: ffmpeg did not finish in time."));
        } else if (m_process->exitStatus() != QProcess::NormalExit || m_process->exitCode() != 0) {
            log->warning(QStringLiteral("FFmpeg failed to finish the camera recording (%1)").arg(exitText()));
            emit error(tr("The webcam file may be unplayable: ffmpeg failed while finishing it."));
        } else {
            log->info(QStringLiteral("Stopped FFmpeg camera recording"));
        }
    }
    if (m_dropped > 0)
        log->warning(QStringLiteral("Skipped %1 webcam frames while FFmpeg fell behind").arg(m_dropped));
    finish();
}

void SCWebcamFileRecorder::finish()
{
    m_process->disconnect(this);
    readStandardError();
    delete m_process;
    m_process = nullptr;
    m_picture.clear();
}
