// Recording control: the scheduled range, which starts a recording when the clock enters it and
// stops it when the clock leaves it.

#include "mainwindow/sc-main-window.h"

#include "foundation/sc-logger.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-recorder-region-window.h"

#include "ui_sc-main-window.h"

#include <QDateTime>
#include <QTimer>

#include <utility>

namespace {

constexpr int kScheduleTickMs = 1000;

}

void SCMainWindow::setScheduledRange(std::pair<int, int> range)
{
    clearScheduledRange();
    if (range.second < range.first) {
        SCLogger::instance()->warning(QStringLiteral("Scheduled range refused: its stop lies before its start"));
        if (recorderRegionWindow)
            recorderRegionWindow->scheduleRecordingStop();
        if (fullscreenToolbar)
            fullscreenToolbar->scheduleRecordingStop();
        return;
    }
    scheduledRange = range;
    scheduleRefusalTold = false;
    SCLogger::instance()->info(QStringLiteral("Scheduled recording from %1 to %2")
                                   .arg(QDateTime::fromSecsSinceEpoch(range.first).toString(Qt::ISODate),
                                       QDateTime::fromSecsSinceEpoch(range.second).toString(Qt::ISODate)));
    if (!isRecording && !isExternalRecorderActive())
        settings.setValue(QStringLiteral("recording/lastPart"), false);
    scheduleTimer = new QTimer(this);
    connect(scheduleTimer, &QTimer::timeout, this, &SCMainWindow::scheduleTick);
    scheduleTimer->start(kScheduleTickMs);
}

void SCMainWindow::clearScheduledRange()
{
    if (scheduleTimer) {
        scheduleTimer->stop();
        scheduleTimer->deleteLater();
        scheduleTimer = nullptr;
    }
    scheduledRange = { 0, 0 };
}

void SCMainWindow::scheduleTick()
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const qint64 start = scheduledRange.first;
    const qint64 stop = scheduledRange.second;
    if (start <= now && now <= stop) {
        // Nothing to record is told once per range; a source switched on later starts at the next tick.
        const bool toldNothing = nothingToRecord() && !isPhoneCaptureEnabled() && std::exchange(scheduleRefusalTold, true);
        if (!toldNothing && !isRecording && !isExternalRecorderActive() && !countdownWidget && !isPhoneCaptureEnabled()
            && ui->mainFunctionPages->currentWidget() != ui->phonePage)
            startRecording(false);
        return;
    }
    if (now > stop) {
        // The range is over: stop its recording and forget it, so later recordings run on.
        const bool stopIt = isRecording && !isPhoneCaptureEnabled();
        clearScheduledRange();
        if (stopIt) {
            stopRecording();
            if (recorderRegionWindow)
                recorderRegionWindow->scheduleRecordingStop();
            if (fullscreenToolbar)
                fullscreenToolbar->scheduleRecordingStop();
        }
        return;
    }
    if (isRecording && !isPhoneCaptureEnabled()) {
        // A stop asked for by the range keeps the range: its start is still to come.
        QTimer* timer = std::exchange(scheduleTimer, nullptr);
        const std::pair<int, int> range = scheduledRange;
        stopRecording();
        scheduleTimer = timer;
        scheduledRange = range;
        if (recorderRegionWindow)
            recorderRegionWindow->scheduleRecordingStop();
        if (fullscreenToolbar)
            fullscreenToolbar->scheduleRecordingStop();
    }
}
