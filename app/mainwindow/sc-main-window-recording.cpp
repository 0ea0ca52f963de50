// Recording control: engine start-up and sources, the start sequence with its countdown, the status
// handling that drives every recording control, the stop with the hand-off of the produced files.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-mouse-effect.h"
#include "engine/sc-mouse-tracker.h"
#include "engine/sc-obs-wrapper.h"
#include "engine/sc-recording-journal.h"
#include "engine/sc-recording-quality.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-format-tables.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-setting-values.h"
#include "overlays/sc-camera-window.h"
#include "overlays/sc-countdown-widget.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-recorder-region-window.h"
#include "phones/sc-airplay-recorder.h"
#include "phones/sc-android-recorder.h"
#include "platform/macos-permission-handler.h"
#include "platform/pulse-sink-table.h"
#include "windows/sc-review-app-permissions-window.h"
#include "widgets/sc-message-window.h"

#include "ui_sc-main-window.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>

#include <limits>

namespace {

constexpr int kRecordingTimerMs = 1000;
constexpr int kDefaultFps = 30;
constexpr int kSettlingMs = 250;
constexpr int kPhoneDurationWidth = 116;

int roundUpTo4(int value)
{
    return (value + 3) & ~3;
}

bool isAudioFormat(int format)
{
    return format >= int(OutputFormat::MP3);
}

QString formatExtension(int format)
{
    return OUTPUT_FORMAT_STRINGS.value(OutputFormat(format), QStringLiteral("MP4")).toLower();
}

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
    if (!obsWrapper->initOBSVideo(qRound(size.width() * ratio), qRound(size.height() * ratio), recordingFps())) {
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
    connect(recordingTimer, &QTimer::timeout, this, &SCMainWindow::updateRecordingTimer);
}

void SCMainWindow::updateRecordingTimer()
{
    recordingElapsed = recordingElapsed.addSecs(1);
    const QString text = recordingElapsed.toString(QStringLiteral("hh:mm:ss"));
    if (phoneDurationWidget && phoneDurationLabel && phoneDurationWidget->isVisible())
        phoneDurationLabel->setText(text);
    if (fullscreenToolbar)
        fullscreenToolbar->updateTimerLabel(text);
    if (recorderRegionWindow)
        recorderRegionWindow->updateTimerLabel(text);
}

void SCMainWindow::setupOBSConnection()
{
    connect(obsWrapper.get(), &OBSWrapper::recordStatusChanged, this, &SCMainWindow::updateRecordingStatus);
    // The levels go out once the window shows its meters.
    if (obsWrapper)
        obsWrapper->setLevelsShown(isVisible());
}

int SCMainWindow::recordingFps() const
{
    return SCSettingValues::numberOf(settings, QStringLiteral("recording/fps"), SCRecordingQuality::frameRateOptions(), kDefaultFps);
}

int SCMainWindow::lastPartSeconds() const
{
    return SCSettingValues::numberInRange(settings, QStringLiteral("recording/lastSecond"), 1, std::numeric_limits<int>::max(), 0);
}

int SCMainWindow::currentOutputFormat() const
{
    const QString text = ui->recordFormatComboBox->currentText();
    return int(OUTPUT_FORMAT_MAP.value(text, OutputFormat::MP4));
}

void SCMainWindow::initOBSScreen()
{
    if (screenSourceReady)
        return;
    QScreen* screen = QGuiApplication::screens().contains(recordTargetScreen) ? recordTargetScreen : QGuiApplication::primaryScreen();
    if (!screen) {
        qWarning() << "Failed to get primary screen";
        return;
    }
    const RECORD_TYPE kind = desktopCaptureBackend.desiredType();
    desktopCaptureBackend.markInstalled(kind);
    if (obsWrapper->addSceneSource(kind) != 0) {
        SCLogger::instance()->warning(QStringLiteral("Failed to initialize the screen capture source"));
        return;
    }
    obsWrapper->searchRecordTargets(RECORD_TYPE_DISPLAY);
    const QString deviceId = getQScreenDeviceId(screen);
    const QStringList names = obsWrapper->getRecordTargets();
    const QStringList ids = obsWrapper->getRecordTargetIds();
    if (!names.isEmpty()) {
        recordTargetId = names.first();
        const int index = ids.indexOf(deviceId);
        if (index >= 0 && index < names.size())
            recordTargetId = names.at(index);
    }
    recordTargetDeviceId = deviceId;
    updateScreenPreview();
    screenSourceReady = true;
    setupRecordingArea();
}

bool SCMainWindow::prepareRecording()
{
    if (recordingMode == FullScreenMode && recordTargetScreen) {
        regionStart = QPoint(0, 0);
        regionEnd = QPoint(recordTargetScreen->geometry().width(), recordTargetScreen->geometry().height());
    }
    setupRecordingArea();
    const int width = roundUpTo4(ui->widthLineEdit->text().toInt());
    const int height = roundUpTo4(ui->heightLineEdit->text().toInt());
    if (obsWrapper->resetVideo(width, height, width, height, recordingFps()) != 0) {
        SCLogger::instance()->warning(QStringLiteral("Failed to reset video"));
        return false;
    }
    // A source never set up has nothing to detach.
    if (microphoneSourceReady || ui->microphoneSwitch->isChecked())
        obsWrapper->recordMicrophoneAudio(ui->microphoneSwitch->isChecked(), QStringLiteral("default"));
    if (playerSourceReady || ui->playerSwitch->isChecked())
        obsWrapper->recordPlayerAudio(ui->playerSwitch->isChecked(), QStringLiteral("default"));
    return true;
}

QString SCMainWindow::generateOutputPath() const
{
    const QString stamp = QStringLiteral("Recording_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_HH-mm-ss"));
    const QString folder = saveLocation();
    // With its missing parents: the default folder sits in the user's videos folder, which a new
    // account may not have yet.
    if (!QFileInfo::exists(folder))
        QDir().mkpath(folder);
    // Two recordings started within one second share the stamp: number the later ones instead of
    // writing over the earlier one or its tracking file.
    QString name = stamp;
    for (int n = 1; recordingNameTaken(folder, name); ++n)
        name = stamp + QStringLiteral("_%1").arg(n);
    return folder + QStringLiteral("/") + name;
}

bool SCMainWindow::recordingNameTaken(const QString& folder, const QString& name)
{
    const QStringList produced = QDir(folder).entryList({ name + QStringLiteral(".*"), name + QStringLiteral("_camera.mp4") },
        QDir::AllEntries | QDir::Hidden | QDir::System);
    return !produced.isEmpty() || QFileInfo::exists(folder + QStringLiteral("/.tmp/") + name)
        || QFileInfo::exists(mouseTrackFilePath(name));
}

QString SCMainWindow::mouseTrackFilePath(const QString& baseName)
{
    return SCMouseTracker::trackFilePath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation), baseName);
}

void SCMainWindow::updateSoundServerNotice(bool starting)
{
    const bool soundWanted = ui->playerSwitch->isChecked() || ui->microphoneSwitch->isChecked();
    const bool missing = soundWanted && pulseSinkTable()->serverName().isEmpty();
    if (missing && !soundServerNotice) {
        soundServerNotice = new QLabel(ui->sourcesHeader);
        soundServerNotice->setObjectName(QStringLiteral("soundServerNotice"));
        soundServerNotice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->sourcesHeaderLayout->addWidget(soundServerNotice, 1);
    }
    if (soundServerNotice) {
        soundServerNotice->setText(tr("No Sound"));
        soundServerNotice->setToolTip(
            tr("No sound server is running, so recordings have no system sound and no microphone until one is started."));
        soundServerNotice->setVisible(missing);
    }
    if (missing && starting && !soundServerWarned) {
        soundServerWarned = true;
        SCLogger::instance()->warning(QStringLiteral("[audio] No sound server could be reached; the recording has no sound"));
    }
}

bool SCMainWindow::nothingToRecord() const
{
    return !screenCaptureEnabled && !ui->playerSwitch->isChecked() && !ui->microphoneSwitch->isChecked();
}

void SCMainWindow::keepRecordingControlVisible()
{
    if (isExternalRecorderActive() || isPhoneCaptureEnabled() || !screenCaptureEnabled)
        return;
    if (recordingMode != WindowMode && recordingMode != RegionMode) {
        initFullscreenToolbar();
        if (!fullscreenToolbar->isVisible() && !fullscreenToolbar->autoHide()) {
            fullscreenToolbar->showToolbar();
            fullscreenToolbar->setRecordingState(true);
        }
        return;
    }
    // A window or region: its frame, hidden when an earlier recording of it ended.
    if (recorderRegionWindow) {
        if (!recorderRegionWindow->isVisible()) {
            recorderRegionWindow->show();
            recorderRegionWindow->setRecordingState(true);
        }
        return;
    }
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void SCMainWindow::startRecording(bool)
{
    if (startInProgress || countdownWidget || isRecording || isExternalRecorderActive())
        return;
    if (phoneConnectionDialog && phoneConnectionDialog->isVisible())
        return;
    QWidget* page = ui->mainFunctionPages->currentWidget();
    if (page == ui->phonePage || (page == ui->phoneCapturePage && !isPhoneCaptureEnabled()))
        return;
    const bool phoneCapture = isPhoneCaptureEnabled();
    const int startPhoneKind = phoneKind;
    const QString startSerial = androidSerial;

    startInProgress = true;
    updateQuickRecordBar();
    // The countdown runs nested event loops: the window may be gone when they return.
    QPointer<SCMainWindow> alive(this);
    const auto done = qScopeGuard([alive] {
        if (!alive)
            return;
        alive->startInProgress = false;
        alive->scheduleQuickRecordBarUpdate();
    });
    if (quitting || startPendingOnPermissions)
        return;
    // Refused before any countdown, saying why.
    if (!phoneCapture && nothingToRecord()) {
        SCLogger::instance()->warning(
            QStringLiteral("Recording refused: the screen, the system sound and the microphone are all switched off"));
        showNotice(tr("Nothing to Record"),
            tr("The screen, the system sound and the microphone are all switched off. Switch one of them on to record."));
        return;
    }
    // A receiver that cannot record is refused before the countdown, not after it.
    if (airPlayCaptureEnabled && !airPlayRecorder->isActive()) {
        const QString problem = airPlayRecorder->receiverProblem();
        if (!problem.isEmpty()) {
            warnPhoneRecording(tr("iPhone Recording"), problem);
            return;
        }
    }
    // So is a scrcpy too old to record the phone.
    if (androidCaptureEnabled && !androidRecorder->isActive()) {
        const QString problem = androidRecorder->scrcpyProblem(androidSerial);
        if (!problem.isEmpty()) {
            warnPhoneRecording(tr("Android Recording"), problem);
            return;
        }
    }

    if (!phoneCapture) {
        const bool missing = !checkScreenRecordingPermission()
            || (ui->microphoneSwitch->isChecked() && !checkMicrophonePermission())
            || (ui->cameraSwitch->isChecked() && !checkCameraPermission());
        if (missing) {
            initReviewPermissionsWindow();
            auto* review = qobject_cast<SCReviewAppPermissionsWindow*>(reviewPermissionsWindow);
            if (!review)
                return;
            startPendingOnPermissions = true;
            connect(review, &SCReviewAppPermissionsWindow::closed, this, [this, phoneCapture, startPhoneKind, startSerial] {
                startPendingOnPermissions = false;
                QTimer::singleShot(0, this, [this, phoneCapture, startPhoneKind, startSerial] {
                    if (isPhoneCaptureEnabled() != phoneCapture)
                        return;
                    if (phoneCapture && (phoneKind != startPhoneKind || androidSerial != startSerial))
                        return;
                    if (!checkScreenRecordingPermission())
                        return;
                    if (ui->microphoneSwitch->isChecked() && !checkMicrophonePermission())
                        return;
                    if (ui->cameraSwitch->isChecked() && !checkCameraPermission())
                        return;
                    startRecording(true);
                });
            }, Qt::SingleShotConnection);
            review->show();
            review->raise();
            review->activateWindow();
            return;
        }
        initOBSScreen();
        if (!screenSourceReady) {
            // Without it nothing would happen at all: libobs did not start (a display it cannot use),
            // or the screen source could not be made.
            SCMessageWindow::notify(SCMessageWindow::Warning, this, tr("Recording Failed"),
                tr("The screen cannot be recorded because the recording engine could not start. The log file has the details."));
            return;
        }
        updateSoundServerNotice(true);
        if (ui->playerSwitch->isChecked())
            initOBSPlayer();
        if (ui->microphoneSwitch->isChecked())
            initOBSMicrophone();
        setWindowState(windowState() | Qt::WindowMinimized);
    }

    QScreen* screen = recordTargetScreen ? recordTargetScreen : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    auto* countdown = new SCCountdownWidget();
    countdownWidget = countdown;
    QPoint centre;
    if (phoneCapture)
        centre = QPoint(screen->geometry().width() / 2, screen->geometry().height() / 2);
    else
        centre = QPoint(regionStart.x() + (regionEnd.x() - regionStart.x()) / 2, regionStart.y() + (regionEnd.y() - regionStart.y()) / 2);
    centre += screen->geometry().topLeft();
    SCLogger::instance()->debug(QStringLiteral("Positioning countdown widget at global coordinates: (%1,%2)").arg(centre.x()).arg(centre.y()));
    countdown->move(centre.x() - countdown->width() / 2, centre.y() - countdown->height() / 2);
    countdown->setScreen(screen);
    updatePhoneCaptureHint();
    countdown->startCountdown(countdownSecondsFromSetting(
        settings.value(QStringLiteral("recording/countdownSeconds"), DEFAULT_RECORDING_COUNTDOWN_SECONDS)));
    QPointer<SCCountdownWidget> countdownAlive(countdown);
    countdown->blockUntilFinished();
    delete countdownAlive.data();
    if (!alive)
        return;
    countdownWidget = nullptr;
    updatePhoneCaptureHint();

    if (!countdownCancelled) {
        QEventLoop settling;
        QTimer::singleShot(kSettlingMs, &settling, &QEventLoop::quit);
        settling.exec(QEventLoop::ExcludeUserInputEvents);
        if (!alive)
            return;
    }
    if (countdownCancelled) {
        countdownCancelled = false;
        return;
    }
    // A quit during the countdown or the settling pause starts nothing.
    if (quitting)
        return;
    // Phone recordings: the phone unit's recorders, which report through the status codes.
    if (androidCaptureEnabled) {
        if (androidRecorder->isActive())
            stopRecording();
        else
            startAndroidRecording();
        return;
    }
    if (airPlayCaptureEnabled) {
        if (airPlayRecorder->isActive())
            stopRecording();
        else
            startAirPlayRecording();
        return;
    }
    // A phone capture switched off meanwhile starts no screen recording unasked.
    if (phoneCapture)
        return;

    if (!obsWrapper) {
        SCLogger::instance()->warning(QStringLiteral("OBS wrapper not initialized"));
        return;
    }
    if (obsWrapper->isRecordingStart()) {
        SCLogger::instance()->info(QStringLiteral("Stopping existing recording"));
        stopRecording();
        return;
    }
    if (!prepareRecording()) {
        SCLogger::instance()->error(QStringLiteral("Failed to prepare recording"));
        showFromTray();
        SCMessageWindow::notify(SCMessageWindow::Warning, this, tr("Recording Failed"), tr("The recording could not be prepared."));
        return;
    }
    obsWrapper->captureMouseCursor(settings.value(QStringLiteral("mouse/showCursor"), true).toBool());
    obsWrapper->enableMouseEffect(settings.value(QStringLiteral("mouse/switch"), false).toBool(), SCMouseEffect::load(settings));

    recordingElapsed = QTime(0, 0, 0);
    if (fullscreenToolbar)
        fullscreenToolbar->updateTimerLabel(QStringLiteral("00:00:00"));
    if (recorderRegionWindow)
        recorderRegionWindow->updateTimerLabel(QStringLiteral("00:00:00"));
    recordingTimer->start();

    const QString path = generateOutputPath();
    SCLogger::instance()->info(QStringLiteral("Starting recording to file: %1").arg(path));
    outputPath = path;

    // The webcam: parked off-screen with a file of its own, or left to be captured with the screen.
    cameraRecordsSeparately = settings.value(QStringLiteral("recording/cameraSeparate"), false).toBool();
    if (SCCameraWindow* camera = webcamWindow()) {
        if (cameraRecordsSeparately) {
            cameraRestoreGeometry = camera->geometry();
            camera->move(-10000, -10000);
        } else if (cameraRestoreGeometry.isValid()) {
            camera->setGeometry(cameraRestoreGeometry);
        }
        if (cameraRecordsSeparately && cameraEnabled) {
            const QFileInfo base(path);
            camera->startRecording(base.absolutePath() + QStringLiteral("/") + base.fileName() + QStringLiteral("_camera.mp4"));
        }
    }
    startRecordingToFile(path);
}

void SCMainWindow::startRecordingToFile(QString path)
{
    int format = currentOutputFormat();
    const int lastSecond = lastPartSeconds();
    if (settings.value(QStringLiteral("recording/lastPart")).toBool()) {
        format = int(OutputFormat::M3U8);
        const QFileInfo info(path);
        const QString segments = info.absolutePath() + QStringLiteral("/.tmp/") + info.fileName();
        QDir().mkpath(segments);
        path = segments + QStringLiteral("/video");
        outputPath = path;
    }
    const int width = ui->widthLineEdit->text().toInt();
    const int height = ui->heightLineEdit->text().toInt();
    obsWrapper->setupFFmpeg(path, width, height, recordingFps(),
        SCRecordingQuality::fromSetting(settings.value(QStringLiteral("recording/quality")).toString()), OutputFormat(format), lastSecond,
        settings.value(QStringLiteral("recording/videoEncoder"), QStringLiteral("auto")).toString(),
        SCSettingValues::numberInRange(settings, QStringLiteral("recording/customBitrateKbps"), 0, std::numeric_limits<int>::max(), 0));
    stopRequested = false;
    // Noted, with the file it creates, so the next start can repair and list the file should this run
    // end before the stop.
    const SCRecordingJournal journal(SCRecordingJournal::defaultFolder(), toolsFolder);
    const QString file = path + QStringLiteral(".") + formatExtension(format);
    const bool journaled = format != int(OutputFormat::M3U8)
        && journal.begin(file, isAudioFormat(format) ? QStringLiteral("audio") : QStringLiteral("video"));
    const int result = obsWrapper->startRecording();
    if (result != 0 || !obsWrapper->isRecordingStart()) {
        // The engine reported 0 then 2: nothing records. Undo what the start did and say why.
        SCLogger::instance()->error(QStringLiteral("Recording failed to start"));
        if (journaled)
            journal.discard(file);
        recordingTimer->stop();
        cameraRecordsSeparately = false;
        if (SCCameraWindow* camera = webcamWindow()) {
            if (camera->isRecording())
                camera->stopRecording();
            if (cameraRestoreGeometry.isValid())
                camera->setGeometry(cameraRestoreGeometry);
        }
        showFromTray();
        const QString reason = obsWrapper->recordingError();
        SCMessageWindow::notify(SCMessageWindow::Warning, this, tr("Recording Failed"),
            reason.isEmpty() ? tr("The recording could not be started.") : reason);
        return;
    }
    SCLogger::instance()->info(QStringLiteral("Recording started..."));

    // One tracker per recording: the previous one has saved its track by now.
    if (mouseTracker)
        mouseTracker->deleteLater();
    mouseTracker = new SCMouseTracker(this);
    const QRect screenGeometry = recordTargetScreen ? recordTargetScreen->geometry() : QRect();
    const QRect region(regionStart.x() + screenGeometry.left(), regionStart.y() + screenGeometry.top(),
        regionEnd.x() - regionStart.x(), regionEnd.y() - regionStart.y());
    mouseTracker->setRecordingRegion(region);
    SCLogger::instance()->debug(QStringLiteral("Mouse tracker region set to: x=%1, y=%2, width=%3, height=%4")
                                    .arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height()));
    mouseTracker->startTracking();
}

void SCMainWindow::updateRecordingStatus(int status)
{
    scheduleQuickRecordBarUpdate();
    if (status == 2)
        QTimer::singleShot(0, this, [this] { scheduleQuickRecordBarUpdate(); });

    if (isPhoneCaptureEnabled()) {
        isRecording = status == 0;
        if (status == 0 && phoneDurationWidget) {
            phoneDurationLabel->setText(recordingElapsed.toString(QStringLiteral("hh:mm:ss")));
            phoneDurationWidget->show();
        } else if (status == 2) {
            hidePhonePreview();
            phoneStopRequested = false;
            recordingTimer->stop();
            if (phoneDurationWidget) {
                phoneDurationWidget->setFixedWidth(kPhoneDurationWidth);
                phoneDurationWidget->hide();
                phoneDurationLabel->setText(QStringLiteral("00:00:00"));
            }
            setWindowState(windowState() & ~Qt::WindowMinimized);
        }
        updatePhoneCaptureHint();
        updateTrayState();
        return;
    }

    const auto setIcon = [this](const QString& resource) {
        ui->recordingIcon->setScaledContents(false);
        const qreal ratio = devicePixelRatioF();
        QPixmap pixmap = QIcon(resource).pixmap(ui->recordingIcon->size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        ui->recordingIcon->setPixmap(pixmap);
    };
    QString dotState;
    switch (status) {
    case 0:
        isRecording = true;
        if (recordingPaused) {
            recordingPaused = false;
            recordingTimer->start();
        }
        if (fullscreenToolbar)
            fullscreenToolbar->setPaused(false);
        if (recorderRegionWindow)
            recorderRegionWindow->setPaused(false);
        ui->otherOptionsWidget->setEnabled(false);
        ui->screenSelectorWidget->setEnabled(false);
        ui->captureRatioComboBox->setEnabled(false);
        setIcon(QStringLiteral(":/res/forms/images/toolbar-stop.svg"));
        ui->recordingLabel->setText(tr("Stop Recording"));
        ui->recordingStatusLabel->setText(tr("Recording in progress"));
        dotState = QStringLiteral("recording");
        if (recorderRegionWindow)
            recorderRegionWindow->setRecordingState(true);
        if (fullscreenToolbar)
            fullscreenToolbar->setRecordingState(true);
        if (!isExternalRecorderActive() && isAudioFormat(currentOutputFormat())) {
            initFullscreenToolbar();
            fullscreenToolbar->showToolbar();
            fullscreenToolbar->setRecordingState(true);
        }
        keepRecordingControlVisible();
        break;
    case 1:
        isRecording = true;
        recordingPaused = true;
        recordingTimer->stop();
        ui->recordingStatusLabel->setText(tr("Recording paused"));
        dotState = QStringLiteral("paused");
        if (fullscreenToolbar)
            fullscreenToolbar->setPaused(true);
        if (recorderRegionWindow)
            recorderRegionWindow->setPaused(true);
        break;
    case 2: {
        const bool wasRecording = isRecording;
        isRecording = false;
        recordingPaused = false;
        if (phoneDurationWidget) {
            phoneDurationWidget->setFixedWidth(kPhoneDurationWidth);
            phoneDurationWidget->hide();
            if (phoneDurationLabel)
                phoneDurationLabel->setText(QStringLiteral("00:00:00"));
        }
        ui->otherOptionsWidget->setEnabled(true);
        ui->screenSelectorWidget->setEnabled(true);
        ui->captureRatioComboBox->setEnabled(true);
        setIcon(QStringLiteral(":/res/forms/images/record-action.svg"));
        ui->recordingLabel->setText(tr("Start Recording"));
        ui->recordingStatusLabel->setText(tr("Ready to record"));
        dotState = QStringLiteral("ready");
        recordingTimer->stop();
        if (fullscreenToolbar) {
            fullscreenToolbar->setRecordingState(false);
            fullscreenToolbar->updateTimerLabel(QStringLiteral("00:00:00"));
        }
        if (recorderRegionWindow) {
            recorderRegionWindow->setRecordingState(false);
            recorderRegionWindow->updateTimerLabel(QStringLiteral("00:00:00"));
        }
        setWindowState(windowState() & ~Qt::WindowMinimized);
        if (wasRecording && recordingMode != FullScreenMode) {
            if (recorderRegionWindow)
                recorderRegionWindow->hide();
            showFromTray();
        }
        // A recording the engine ended by itself (full disk, write or encoder error) gets the
        // hand-off of a stop; a failed start is undone by the start itself.
        if (wasRecording && !stopRequested && !startInProgress) {
            const QString reason = obsWrapper->recordingError();
            SCLogger::instance()->warning(QStringLiteral("Recording stopped by itself: %1").arg(reason));
            finishStoppedRecording(-1);
            SCMessageWindow::notify(SCMessageWindow::Warning, this, tr("Recording Stopped"),
                reason.isEmpty() ? tr("The recording stopped unexpectedly. What was recorded has been kept.") : reason);
        }
        break;
    }
    default:
        return;
    }
    ui->recordingStatusDot->setProperty("state", dotState);
    repolish(ui->recordingStatusDot);
    updatePhoneCaptureHint();
    updateTrayState();
}

void SCMainWindow::stopRecording()
{
    if (isExternalRecorderActive()) {
        phoneStopRequested = true;
        hidePhonePreview();
        ui->phonePreviewBtn->setEnabled(false);
    }
    // The phone recorders report their end through the phone unit's status codes.
    if (airPlayRecorder->isActive()) {
        clearScheduledRange();
        const bool wasRecording = airPlayRecorder->isRecording();
        airPlayRecorder->stop();
        if (airPlayRecorder->isActive()) {
            ui->phoneRecordingStatusLabel->setText(wasRecording ? tr("Finishing iPhone recording") : tr("Stopping AirPlay receiver"));
            ui->phoneStartBtn->setEnabled(false);
        }
        return;
    }
    if (androidRecorder->isActive()) {
        clearScheduledRange();
        androidRecorder->stop();
        if (androidRecorder->isActive()) {
            ui->phoneRecordingStatusLabel->setText(tr("Finishing Android recording"));
            ui->phoneStartBtn->setEnabled(false);
        }
        return;
    }
    if (!obsWrapper || !obsWrapper->isRecordingStart())
        return;
    clearScheduledRange();
    if (recorderRegionWindow)
        recorderRegionWindow->scheduleRecordingStop();
    if (fullscreenToolbar)
        fullscreenToolbar->scheduleRecordingStop();
    stopRequested = true;
    const int result = obsWrapper->stopRecording(false);
    stopRequested = false;
    SCLogger::instance()->info(QStringLiteral("Recording stopped... %1").arg(result));
    finishStoppedRecording(result);
    // An output that had to be abandoned still active may have left an incomplete file.
    if (result < 0 && !quitting)
        SCMessageWindow::notify(SCMessageWindow::Warning, this, tr("Recording Stopped"),
            tr("The recording did not end cleanly, so the file may be incomplete."));
}

void SCMainWindow::finishStoppedRecording(int stopResult)
{
    cameraRecordsSeparately = false;
    if (webcamWindow() && cameraRestoreGeometry.isValid())
        webcamWindow()->setGeometry(cameraRestoreGeometry);

    const int format = currentOutputFormat();
    const bool lastPart = settings.value(QStringLiteral("recording/lastPart")).toBool() && outputPath.endsWith(QStringLiteral("/video"));
    // The tracking file goes with the finished file: in last-part mode that is named after the segment folder.
    const QString trackName = lastPart ? QFileInfo(QFileInfo(outputPath).absolutePath()).fileName() : QFileInfo(outputPath).fileName();
    if (lastPart) {
        startLastPartFinalisation(outputPath + QStringLiteral(".m3u8"), lastPartSeconds(), format);
    } else {
        const QString recorded = outputPath + QStringLiteral(".") + formatExtension(format);
        const SCRecordingJournal journal(SCRecordingJournal::defaultFolder(), toolsFolder);
        // Complete: should this run end before the entry goes, the next start lists it as it is.
        if (stopResult == 0)
            journal.markFinished(recorded);
        QStringList files = obsWrapper->recordingFiles();
        if (files.isEmpty() && QFileInfo::exists(recorded))
            files << recorded;
        if (SCFileManager* list = fileManager.get()) {
            for (const QString& file : files)
                list->addFile(file, isAudioFormat(format) ? QStringLiteral("audio") : QStringLiteral("video"));
        }
        if (stopResult < 0 && !files.isEmpty())
            SCLogger::instance()->warning(QStringLiteral("Recording may be incomplete: %1").arg(files.join(QStringLiteral(", "))));
        if (files.isEmpty())
            SCLogger::instance()->warning(QStringLiteral("The recording left no file: %1").arg(outputPath));
        journal.end(recorded);
        const bool audio = isAudioFormat(format);
        QTimer::singleShot(0, this, [this, audio] { showFilesPageAfterRecording(audio); });
    }
    if (SCCameraWindow* camera = webcamWindow()) {
        if (camera->isRecording())
            camera->stopRecording();
    }
    saveMouseTrack(trackName);
}

void SCMainWindow::saveMouseTrack(const QString& baseName)
{
    if (!mouseTracker || !mouseTracker->isTracking())
        return;
    mouseTracker->stopTracking();
    const QString file = mouseTrackFilePath(baseName);
    QDir().mkpath(QFileInfo(file).path());
    mouseTracker->saveToJson(file);
    qDebug() << "Mouse tracking data saved to:" << file;
}

void SCMainWindow::showFilesPageAfterRecording(bool audio)
{
    ui->phoneTab->setChecked(false);
    ui->recordingTab->setChecked(false);
    ui->screenshotTab->setChecked(false);
    ui->fileTab->setChecked(true);
    ui->mainFunctionPages->setCurrentWidget(ui->filesPage);
    if (audio)
        onAudioTabClicked();
    else
        onVideoTabClicked();
    if (fileManager)
        fileManager->selectListViewItemByIndex(0);
}

void SCMainWindow::showCompletedRecording(const QString& path, const QString& kind)
{
    if (fileManager)
        fileManager->addFile(path, kind);
    const bool audio = kind != QStringLiteral("video");
    QTimer::singleShot(0, this, [this, audio] { showFilesPageAfterRecording(audio); });
}

void SCMainWindow::startRecordingHandler()
{
    startRecording(false);
}
