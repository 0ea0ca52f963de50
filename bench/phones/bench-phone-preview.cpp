// Feeds 30 frames/s of 432x960 into the visible phone preview window and, as its peer, into a bare
// widget that only paints the frame scaled (the least any preview must do). Prints, per window, the
// GUI-thread time per frame (the hand-off, the window's fit check and a synchronous paint) and the
// longest delay a 5 ms heartbeat timer saw, and the ratio of the two windows' frame times.
#include "phones/sc-phone-preview-window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

constexpr int kFrameIntervalMs = 33; // 30 frames/s
constexpr int kHeartbeatMs = 5;
constexpr QSize kFrameSize(432, 960);

class BareCanvas : public QWidget {
public:
    void setFrame(const QImage& image)
    {
        frame = image;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        QSizeF scaled = QSizeF(frame.size());
        scaled.scale(QSizeF(size()), Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(QRectF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
                              scaled.height()),
            frame);
    }

private:
    QImage frame;
};

struct Result {
    double meanMs = 0;
    double p99Ms = 0;
    double worstMs = 0;
    double longestDelayMs = 0;
    int frames = 0;
};

std::vector<QImage> makeFrames()
{
    std::vector<QImage> frames;
    for (int i = 0; i < 30; ++i) {
        QImage frame(kFrameSize, QImage::Format_RGB32);
        QPainter painter(&frame);
        painter.fillRect(frame.rect(), QColor::fromHsv(i * 12, 160, 200));
        painter.fillRect(QRect(0, i * 30, kFrameSize.width(), 40), Qt::white);
        frames.push_back(frame);
    }
    return frames;
}

// Hands a frame to `deliver` every 33 ms for `seconds`, timing each hand-off plus a synchronous paint.
Result run(QWidget& window, QWidget& painted, const std::function<void(const QImage&)>& deliver, int seconds)
{
    const std::vector<QImage> frames = makeFrames();
    std::vector<double> times;
    Result result;
    QElapsedTimer heartbeatClock;
    heartbeatClock.start();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        result.longestDelayMs = std::max(result.longestDelayMs, heartbeatClock.nsecsElapsed() / 1e6 - kHeartbeatMs);
        heartbeatClock.restart();
    });
    QTimer feeder;
    feeder.setTimerType(Qt::PreciseTimer);
    int index = 0;
    QObject::connect(&feeder, &QTimer::timeout, [&] {
        QElapsedTimer clock;
        clock.start();
        deliver(frames[size_t(index++) % frames.size()]);
        painted.repaint();
        times.push_back(clock.nsecsElapsed() / 1e6);
    });
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 1000) // the window manager maps the window
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    heartbeatClock.restart();
    heartbeat.start(kHeartbeatMs);
    feeder.start(kFrameIntervalMs);
    QElapsedTimer total;
    total.start();
    while (total.elapsed() < seconds * 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    feeder.stop();
    heartbeat.stop();
    window.hide();

    std::sort(times.begin(), times.end());
    result.frames = int(times.size());
    if (!times.empty()) {
        double sum = 0;
        for (double t : times)
            sum += t;
        result.meanMs = sum / times.size();
        result.p99Ms = times[std::min(times.size() - 1, size_t(times.size() * 0.99))];
        result.worstMs = times.back();
    }
    return result;
}

void print(const char* name, const Result& r)
{
    std::printf("%-16s %7d %10.3f %10.3f %10.3f %14.1f\n", name, r.frames, r.meanMs, r.p99Ms, r.worstMs,
        r.longestDelayMs);
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    SCPhonePreviewWindow preview;
    preview.move(100, 60);
    QWidget* canvas = preview.findChild<QWidget*>(QStringLiteral("phonePreviewCanvas"));
    const Result previewResult
        = run(preview, *canvas, [&](const QImage& frame) { preview.setFrame(frame); }, seconds);

    BareCanvas bare;
    bare.resize(preview.size());
    bare.move(100, 60);
    const Result bareResult = run(bare, bare, [&](const QImage& frame) { bare.setFrame(frame); }, seconds);

    std::printf("%-16s %7s %10s %10s %10s %14s\n", "window", "frames", "mean ms", "p99 ms", "worst ms",
        "max delay ms");
    print("preview window", previewResult);
    print("bare widget", bareResult);
    std::printf("preview / bare mean frame time: %.2f (target: under 8 ms a frame, no delay over 50 ms)\n",
        bareResult.meanMs > 0 ? previewResult.meanMs / bareResult.meanMs : 0.0);
    return 0;
}
