// Records the screen, a region of it, or one window at the screen's size, with Zentravo's engine
// (MP4, quality "high", 30 fps) for the given number of seconds and prints what the recording cost
// and how long the stop took. Run by run-engine-bench; ZENTRAVO_FRAME_PATH picks the frame path.
//     bench-engine-record <output path without extension> <seconds> [window=<X window id> | region=<x>,<y>,<w>,<h>]
#include "foundation/sc-logger.h"
#include "engine/sc-obs-wrapper.h"
#include "platform/obs-source-ids.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRect>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

namespace {

class BenchEngine : public OBSWrapper {
public:
    using OBSWrapper::captureSource;
    using OBSWrapper::output;
};

double cpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// "x,y,w,h" inside the screen, else an empty rect.
QRect parseRegion(const QString& text, const QSize& screen)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return {};
    const QRect region(parts[0].toInt(), parts[1].toInt(), parts[2].toInt(), parts[3].toInt());
    return QRect(QPoint(0, 0), screen).contains(region) ? region : QRect();
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const char* usage = "usage: %s <output path without extension> <seconds> [window=<id> | region=<x>,<y>,<w>,<h>]\n";
    if (argc < 3) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int seconds = QString::fromLocal8Bit(argv[2]).toInt();
    SCLogger::instance()->initialize(path + QStringLiteral(".log"));

    BenchEngine engine;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (!engine.initOBSLib())
        return 1;
    engine.initOBSPath();
    if (!engine.initOBSVideo(screen.width(), screen.height(), 30) || !engine.initOBSAudio() || !engine.loadOBSModules())
        return 1;
    const QString target = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    const QByteArray window = target.startsWith(QLatin1String("window=")) ? target.mid(7).toLatin1() : QByteArray();
    QRect region(QPoint(0, 0), screen);
    if (target.startsWith(QLatin1String("region=")))
        region = parseRegion(target.mid(7), screen);
    if (region.isEmpty() || (!target.isEmpty() && window.isEmpty() && !target.startsWith(QLatin1String("region=")))) {
        std::fprintf(stderr, usage, argv[0]);
        return 2;
    }
    if (engine.addSceneSource(window.isEmpty() ? RECORD_TYPE_DISPLAY : RECORD_TYPE_WINDOW) != 0)
        return 1;
    if (window.isEmpty()) {
        engine.searchRecordTargets(RECORD_TYPE_DISPLAY);
        const QString screenTarget = engine.getRecordTargets().value(0);
        engine.updateRecordItem(screenTarget.toUtf8().constData(), RECORD_TYPE_DISPLAY, false, region.left(),
            screen.width() - region.right() - 1, region.top(), screen.height() - region.bottom() - 1);
        if (region.size() != screen
            && engine.resetVideo(region.width(), region.height(), region.width(), region.height(), 30) != 0)
            return 1;
    } else {
        // The engine lists no windows: the capture's own setting names it.
        OBSDataAutoRelease settings = obs_source_get_settings(engine.captureSource);
        obs_data_set_string(settings, SCObsSourceIds::kWindowSetting, (window + "\r\n\r\n").constData());
        obs_source_update(engine.captureSource, settings);
    }
    // Let the renderer settle before measuring.
    runEventLoop(2000);

    engine.setupFFmpeg(path, region.width(), region.height(), 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
        QStringLiteral("auto"), 0);
    // The video the recording takes: libobs's canvas or the software frame path's own.
    video_t* video = obs_output_video(engine.output);
    const uint32_t laggedBefore = obs_get_lagged_frames();
    const uint32_t renderedBefore = obs_get_total_frames();
    const uint32_t skippedBefore = video_output_get_skipped_frames(video);
    const uint32_t videoBefore = video_output_get_total_frames(video);
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    if (engine.startRecording() != 0)
        return 1;
    runEventLoop(seconds * 1000);
    const int outputFrames = obs_output_get_total_frames(engine.output);
    const int droppedFrames = obs_output_get_frames_dropped(engine.output);
    const uint32_t lagged = obs_get_lagged_frames() - laggedBefore;
    const uint32_t rendered = obs_get_total_frames() - renderedBefore;
    const uint32_t skipped = video_output_get_skipped_frames(video) - skippedBefore;
    const uint32_t videoFrames = video_output_get_total_frames(video) - videoBefore;
    QElapsedTimer stopping;
    stopping.start();
    const int stopped = engine.stopRecording(false);
    const double stopSeconds = stopping.elapsed() / 1000.0;
    const double cpu = cpuSeconds() - cpuBefore;
    const double elapsed = wall.elapsed() / 1000.0;

    std::printf("zentravo.wall_seconds=%.2f\n", elapsed);
    std::printf("zentravo.cpu_seconds=%.2f\n", cpu);
    std::printf("zentravo.peak_rss_kb=%ld\n", peakKilobytes());
    std::printf("zentravo.output_frames=%d\n", outputFrames);
    std::printf("zentravo.output_fps=%.1f\n", outputFrames / (seconds > 0 ? double(seconds) : 1.0));
    std::printf("zentravo.output_dropped=%d\n", droppedFrames);
    std::printf("zentravo.render_lagged=%u/%u\n", lagged, rendered);
    std::printf("zentravo.encode_skipped=%u/%u\n", skipped, videoFrames);
    std::printf("zentravo.stop_result=%d\n", stopped);
    std::printf("zentravo.stop_seconds=%.2f\n", stopSeconds);
    return stopped == 0 ? 0 : 1;
}
