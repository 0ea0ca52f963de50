// Recording control: the last-part finalisation, which cuts the last seconds of a segment recording
// into one file beside the other recordings, on a pool thread behind a progress dialog.

#include "mainwindow/sc-main-window.h"

#include "files/sc-file-manager.h"
#include "foundation/sc-bundled-tools.h"
#include "foundation/sc-format-tables.h"
#include "foundation/sc-logger.h"
#include "widgets/sc-message-window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace {

constexpr int kSettleMs = 500;
constexpr int kProbeMs = 5000;

struct LastPartJob {
    QString listPath;
    QString saveFolder;
    int seconds = 0;
    OutputFormat format = OutputFormat::MP4;
    QString ffmpeg;
    QString ffprobe;
};

// What the cut left for the GUI thread: the finished file, or why there is none.
struct LastPartResult {
    QString finishedFile;
    QString problem;
};

QString runProbe(const QString& ffprobe, const QStringList& arguments)
{
    QProcess probe;
    probe.start(ffprobe, arguments, QIODevice::ReadWrite);
    probe.waitForFinished(kProbeMs);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

LastPartResult cutLastPart(const LastPartJob& job)
{
    const QString ext = OUTPUT_FORMAT_STRINGS.value(job.format).toLower();
    const QFileInfo list(job.listPath);
    const QString segmentFolder = list.absolutePath();
    const QString cutFile = segmentFolder + QStringLiteral("/") + list.completeBaseName() + QStringLiteral("_trimmed.") + ext;
    const QString finished = job.saveFolder + QStringLiteral("/") + QFileInfo(segmentFolder).fileName() + QStringLiteral(".") + ext;
    const QString nativeList = QDir::toNativeSeparators(job.listPath);
    QThread::msleep(kSettleMs);

    const QString durationText = runProbe(job.ffprobe,
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
            QStringLiteral("-of"), QStringLiteral("default=noprint_wrappers=1:nokey=1"), nativeList });
    SCLogger::instance()->info(QStringLiteral("M3U8 Duration: %1").arg(durationText));
    const double start = qMax(0.0, durationText.toDouble() - job.seconds - 2);

    QStringList arguments { QStringLiteral("-ss"), QString::number(start, 'f', 3), QStringLiteral("-i"), nativeList };
    if (job.format == OutputFormat::GIF) {
        arguments << QStringLiteral("-filter_complex")
                  << QStringLiteral("[0:v:0]split[palette_source][gif_source];[palette_source]palettegen=stats_mode=diff[palette];"
                                    "[gif_source][palette]paletteuse=dither=sierra2_4a[gif]")
                  << QStringLiteral("-map") << QStringLiteral("[gif]") << QStringLiteral("-an") << QStringLiteral("-c:v") << QStringLiteral("gif");
    } else if (int(job.format) >= int(OutputFormat::MP3)) {
        QStringList streams = runProbe(job.ffprobe,
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a"),
                QStringLiteral("-show_entries"), QStringLiteral("stream=index"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), nativeList })
                                  .split(QRegularExpression(QStringLiteral("[\r\n]+")), Qt::SkipEmptyParts);
        streams.removeDuplicates();
        if (streams.isEmpty()) {
            SCLogger::instance()->info(QStringLiteral("Failed to process the last recording segment: no audio stream was found"));
            return { {}, QCoreApplication::translate("SCMainWindow", "The recording holds no sound to keep. The recorded segments were kept in %1.").arg(segmentFolder) };
        }
        if (streams.size() == 1) {
            arguments << QStringLiteral("-map") << QStringLiteral("0:a:0");
        } else {
            QString labels;
            for (int i = 0; i < streams.size(); ++i)
                labels += QStringLiteral("[0:a:%1]").arg(i);
            arguments << QStringLiteral("-filter_complex")
                      << QStringLiteral("%1amix=inputs=%2:duration=longest:dropout_transition=0:normalize=0,alimiter=limit=0.95[audio]").arg(labels).arg(streams.size())
                      << QStringLiteral("-map") << QStringLiteral("[audio]");
        }
        arguments << QStringLiteral("-vn");
        if (job.format == OutputFormat::MP3)
            arguments << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a") << QStringLiteral("192k");
        else if (job.format == OutputFormat::AAC)
            arguments << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("192k");
        else
            arguments << QStringLiteral("-c:a") << QStringLiteral("flac");
    } else {
        arguments << QStringLiteral("-c") << QStringLiteral("copy");
    }
    arguments << QStringLiteral("-avoid_negative_ts") << QStringLiteral("make_zero") << QStringLiteral("-y") << QDir::toNativeSeparators(cutFile);

    SCLogger::instance()->info(QStringLiteral("Last-part FFmpeg arguments: %1").arg(arguments.join(QLatin1Char(' '))));
    QProcess ffmpeg;
    ffmpeg.start(job.ffmpeg, arguments, QIODevice::ReadWrite);
    ffmpeg.waitForFinished(-1);
    if (ffmpeg.error() == QProcess::FailedToStart || ffmpeg.exitStatus() != QProcess::NormalExit || ffmpeg.exitCode() != 0) {
        SCLogger::instance()->info(QStringLiteral("Failed to trim video. Error: %1").arg(QString::fromUtf8(ffmpeg.readAllStandardError())));
        return { {}, QCoreApplication::translate("SCMainWindow", "The last part of the recording could not be cut. The recorded segments were kept in %1.").arg(segmentFolder) };
    }
    SCLogger::instance()->info(QStringLiteral("Successfully trimmed video: %1").arg(cutFile));
    // The segments go only once the finished file holds their content.
    if (!QFile::copy(cutFile, finished)) {
        SCLogger::instance()->warning(QStringLiteral("Could not copy %1 to %2").arg(cutFile, finished));
        return { {}, QCoreApplication::translate("SCMainWindow", "The cut recording could not be saved as %1. It was kept as %2.").arg(finished, cutFile) };
    }
    QDir(segmentFolder).removeRecursively();
    return { finished, {} };
}

}

void SCMainWindow::startLastPartFinalisation(const QString& listPath, int seconds, int format)
{
    auto* dialog = new QProgressDialog(tr("Processing video..."), QString(), 0, 0, this);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setMinimumDuration(0);
    dialog->setCancelButton(nullptr);
    dialog->setWindowTitle(tr("Please Wait"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowFlags(dialog->windowFlags() & ~Qt::WindowCloseButtonHint);
    dialog->show();

    LastPartJob job;
    job.listPath = listPath;
    job.saveFolder = saveLocation();
    job.seconds = seconds;
    job.format = OutputFormat(format);
    job.ffmpeg = SCBundledTools::path(QStringLiteral("ffmpeg"), toolsFolder);
    job.ffprobe = SCBundledTools::path(QStringLiteral("ffprobe"), toolsFolder);
    // The task reaches the window and the dialog only on the GUI thread, through these guards.
    QPointer<SCMainWindow> window(this);
    QPointer<QProgressDialog> progress(dialog);
    (void)QtConcurrent::run([job, window, progress] {
        const LastPartResult result = cutLastPart(job);
        const bool audio = int(job.format) >= int(OutputFormat::MP3);
        QMetaObject::invokeMethod(qApp, [window, progress, result, audio] {
            if (progress)
                progress->close();
            if (!window || window->quitting)
                return;
            if (!result.finishedFile.isEmpty()) {
                if (window->fileManager)
                    window->fileManager->addFile(result.finishedFile, audio ? QStringLiteral("audio") : QStringLiteral("video"));
                window->showFilesPageAfterRecording(audio);
                return;
            }
            SCMessageWindow::notify(SCMessageWindow::Warning, window, tr("Recording Not Saved"), result.problem);
        }, Qt::QueuedConnection);
    });
}
