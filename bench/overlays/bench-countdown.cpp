// Prints how long a countdown of 1 and of 3 seconds keeps its caller waiting, next to a plain timer
// of the same length waited for in a nested event loop, and the ratio of the two.
#include "overlays/sc-countdown-widget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <cstdio>

namespace {

double countdownMs(int seconds)
{
    SCCountdownWidget countdown;
    QElapsedTimer clock;
    clock.start();
    countdown.startCountdown(seconds);
    countdown.blockUntilFinished();
    return clock.nsecsElapsed() / 1e6;
}

double plainTimerMs(int seconds)
{
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    return clock.nsecsElapsed() / 1e6;
}

}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    std::printf("%-8s %-4s %12s %12s %8s\n", "seconds", "run", "countdown ms", "timer ms", "ratio");
    for (const int seconds : { 1, 3 }) {
        double worst = 0;
        for (int run = 1; run <= runs; ++run) {
            const double countdown = countdownMs(seconds);
            const double timer = plainTimerMs(seconds);
            worst = qMax(worst, qAbs(countdown - seconds * 1000.0));
            std::printf("%-8d %-4d %12.1f %12.1f %8.4f\n", seconds, run, countdown, timer, countdown / timer);
        }
        std::printf("seconds %d: largest distance from %d ms: %.1f ms\n", seconds, seconds * 1000, worst);
    }
    return 0;
}
