// Recording control: engine start-up, the recording timer and the record card's status.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "foundation/sc-logger.h"

#include "ui_sc-main-window.h"

#include <QDebug>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kRecordingTimerMs = 1000;
constexpr int kDefaultFps = 30;

}

void SCMainWindow::initializeOBS()
{
    SCLogger* logger = SCLogger::instance();
    if (!obsWrapper->initOBSLib()) {
        logger->warning(QStringLiteral("Failed to initialize OBS lib"));
        return;
    }
    obsWrapper->initOBSPath();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        qWarning() << "Failed to get primary screen";
        return;
    }
    const qreal ratio = devicePixelRatioF();
    const QSize size = screen->size();
    const int fps = settings.value(QStringLiteral("recording/fps"), kDefaultFps).toInt();
    if (!obsWrapper->initOBSVideo(qRound(size.width() * ratio), qRound(size.height() * ratio), fps)) {
        logger->warning(QStringLiteral("Failed to initialize OBS video"));
        return;
    }
    if (!obsWrapper->initOBSAudio()) {
        logger->warning(QStringLiteral("Failed to initialize OBS audio"));
        return;
    }
    if (!obsWrapper->loadOBSModules()) {
        logger->warning(QStringLiteral("Failed to load OBS modules"));
        return;
    }
    regionStart = QPoint(0, 0);
    regionEnd = QPoint(size.width(), size.height());
}

void SCMainWindow::initRecordingTimer()
{
    recordingTimer = new QTimer(this);
    recordingTimer->setInterval(kRecordingTimerMs);
    connect(recordingTimer, &QTimer::timeout, this, [this] { recordingElapsed = recordingElapsed.addSecs(1); });
}

void SCMainWindow::setupOBSConnection()
{
    connect(obsWrapper.get(), &OBSWrapper::recordStatusChanged, this, &SCMainWindow::updateRecordingStatus);
}

void SCMainWindow::updateRecordingStatus(int status)
{
    QString dotState;
    switch (status) {
    case 0:
        isRecording = true;
        recordingPaused = false;
        ui->recordingLabel->setText(tr("Stop Recording"));
        ui->recordingStatusLabel->setText(tr("Recording in progress"));
        dotState = QStringLiteral("recording");
        break;
    case 1:
        recordingPaused = true;
        ui->recordingStatusLabel->setText(tr("Recording paused"));
        dotState = QStringLiteral("paused");
        break;
    case 2:
        isRecording = false;
        recordingPaused = false;
        ui->recordingLabel->setText(tr("Start Recording"));
        ui->recordingStatusLabel->setText(tr("Ready to record"));
        dotState = QStringLiteral("ready");
        break;
    default:
        return;
    }
    ui->recordingStatusDot->setProperty("state", dotState);
    repolish(ui->recordingStatusDot);
    updateTrayState();
}

// Stand-in until recording control lands: stops the engine's recording; the finished file is not yet
// handed to the file list.
void SCMainWindow::stopRecording()
{
    if (obsWrapper->isRecordingStart())
        obsWrapper->stopRecording(false);
}

// Stand-in until recording control lands: refuses while busy, otherwise only remembers the mode.
bool SCMainWindow::activateRecordingMode(int mode)
{
    if (countdownWidget || isRecording || isExternalRecorderActive() || obsWrapper->isRecordingStart())
        return false;
    recordingMode = mode;
    return true;
}

// Stand-in until recording control lands: starts the engine when nothing else is under way.
void SCMainWindow::startRecording(bool)
{
    if (startInProgress || countdownWidget || isRecording || quitting || startPendingOnPermissions)
        return;
    obsWrapper->startRecording();
}
