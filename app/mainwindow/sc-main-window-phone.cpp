// Phone unit: the phone pages, the choice of the phone kind, the connection dialog, the preview window,
// the start of the two phone recorders and the status codes their signals turn into.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "foundation/sc-logger.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-recorder-region-window.h"
#include "phones/sc-airplay-recorder.h"
#include "phones/sc-android-recorder.h"
#include "phones/sc-phone-preview-window.h"
#include "widgets/sc-message-window.h"

#include "ui_sc-main-window.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStyle>

namespace {

constexpr int kBadgeWidth = 116;
constexpr int kBadgeHeight = 30;
constexpr int kBadgeSideMargin = 12;
constexpr int kBadgeSpacing = 8;
constexpr int kBadgeDotSize = 8;
constexpr int kBadgeLayoutIndex = 4;
constexpr int kConnectIconSize = 10;

const QString kImages = QStringLiteral(":/res/forms/images/");

}

void SCMainWindow::setupAndroidUi()
{
    captureRatioItemCount = ui->captureRatioComboBox->count();

    phoneDurationWidget = new QWidget(ui->phoneCapturePage);
    phoneDurationWidget->setObjectName(QStringLiteral("androidRecordingDurationWidget"));
    phoneDurationWidget->setAttribute(Qt::WA_StyledBackground);
    phoneDurationWidget->setFixedSize(kBadgeWidth, kBadgeHeight);
    auto* badgeLayout = new QHBoxLayout(phoneDurationWidget);
    badgeLayout->setContentsMargins(kBadgeSideMargin, 0, kBadgeSideMargin, 0);
    badgeLayout->setSpacing(kBadgeSpacing);
    auto* dot = new QLabel(phoneDurationWidget);
    dot->setObjectName(QStringLiteral("androidRecordingDurationDot"));
    dot->setFixedSize(kBadgeDotSize, kBadgeDotSize);
    badgeLayout->addWidget(dot);
    phoneDurationLabel = new QLabel(QStringLiteral("00:00:00"), phoneDurationWidget);
    phoneDurationLabel->setObjectName(QStringLiteral("androidRecordingDurationLabel"));
    phoneDurationLabel->setAlignment(Qt::AlignCenter);
    badgeLayout->addWidget(phoneDurationLabel, 1);
    ui->phonePreviewLayout->insertWidget(kBadgeLayoutIndex, phoneDurationWidget, 0, Qt::AlignHCenter);
    phoneDurationWidget->hide();

    SCAndroidRecorder* android = androidRecorder.get();
    SCAirPlayRecorder* airPlay = airPlayRecorder.get();
    const auto completed = [this](const QString& path) {
        updateRecordingStatus(2);
        showCompletedRecording(path, QStringLiteral("video"));
    };
    connect(android, &SCAndroidRecorder::started, this, &SCMainWindow::onPhoneRecordingStarted);
    connect(android, &SCAndroidRecorder::completed, this, completed);
    connect(android, &SCAndroidRecorder::error, this,
        [this](const QString& message) { onPhoneRecordingFailed(tr("Android Recording"), message); });
    connect(airPlay, &SCAirPlayRecorder::started, this, &SCMainWindow::onPhoneRecordingStarted);
    connect(airPlay, &SCAirPlayRecorder::completed, this, completed);
    connect(airPlay, &SCAirPlayRecorder::cancelled, this, [this] { updateRecordingStatus(2); });
    connect(airPlay, &SCAirPlayRecorder::error, this,
        [this](const QString& message) { onPhoneRecordingFailed(tr("iPhone Recording"), message); });

    connect(ui->recordPhoneBtn, &QPushButton::clicked, this, [this] {
        showPhoneConnectionDialog(androidCaptureEnabled ? SCPhoneConnectionDialog::Android : SCPhoneConnectionDialog::IPhone);
    });
    connect(ui->phonePreviewBtn, &QPushButton::clicked, this, &SCMainWindow::showPhonePreview);

    connect(android, &SCAndroidRecorder::previewFrameReady, this, [this](const QImage& frame) {
        if (phonePreviewWindow && androidCaptureEnabled && isRecording && !phoneStopRequested)
            phonePreviewWindow->setFrame(frame);
    });
    connect(airPlay, &SCAirPlayRecorder::previewFrameReady, this, [this](const QImage& frame) {
        if (phonePreviewWindow && airPlayCaptureEnabled && isRecording && !phoneStopRequested)
            phonePreviewWindow->setFrame(frame);
    });
    connect(android, &SCAndroidRecorder::previewUnavailable, this, [this] {
        if (phonePreviewWindow && androidCaptureEnabled && !phoneStopRequested)
            phonePreviewWindow->showUnavailable();
    });
    connect(airPlay, &SCAirPlayRecorder::previewUnavailable, this, [this] {
        if (phonePreviewWindow && airPlayCaptureEnabled && !phoneStopRequested)
            phonePreviewWindow->showUnavailable();
    });

    connect(ui->phoneStartBtn, &QPushButton::clicked, this, [this] {
        if (countdownWidget || !isPhoneCaptureEnabled())
            return;
        if (isExternalRecorderActive())
            stopRecording();
        else
            startRecording(false);
    });
    connect(ui->phoneOutputLocationBtn, &QPushButton::clicked, ui->outputLocationBtn, &QPushButton::click);
    connect(ui->phoneOpenFolderBtn, &QPushButton::clicked, ui->openFolderBtn, &QPushButton::click);
    connect(ui->connectIPhoneBtn, &QPushButton::clicked, this,
        [this] { showPhoneConnectionDialog(SCPhoneConnectionDialog::IPhone); });
    connect(ui->connectAndroidBtn, &QPushButton::clicked, this,
        [this] { showPhoneConnectionDialog(SCPhoneConnectionDialog::Android); });

    for (QPushButton* button : { ui->connectIPhoneBtn, ui->connectAndroidBtn }) {
        button->setLayoutDirection(Qt::RightToLeft);
        button->setIcon(QIcon(kImages + QStringLiteral("right-arrow.svg")));
        button->setIconSize(QSize(kConnectIconSize, kConnectIconSize));
    }
}

bool SCMainWindow::isExternalRecorderActive() const
{
    return (androidRecorder && androidRecorder->isActive()) || (airPlayRecorder && airPlayRecorder->isActive());
}

bool SCMainWindow::isPhoneCaptureEnabled() const
{
    return androidCaptureEnabled || airPlayCaptureEnabled;
}

void SCMainWindow::setAndroidCaptureEnabled(bool enabled)
{
    if (isBusy() || (enabled && androidSerial.isEmpty()))
        return;
    androidCaptureEnabled = enabled;
    if (enabled) {
        airPlayCaptureEnabled = false;
        phoneChosen = true;
        phoneKind = SCPhoneConnectionDialog::Android;
        settings.setValue(QStringLiteral("recording/androidDevice"), androidSerial);
        showPhoneCapturePage();
    }
    updatePhoneCaptureHint();
}

void SCMainWindow::setAirPlayCaptureEnabled(bool enabled)
{
    if (isBusy())
        return;
    airPlayCaptureEnabled = enabled;
    if (enabled) {
        androidCaptureEnabled = false;
        phoneChosen = true;
        phoneKind = SCPhoneConnectionDialog::IPhone;
        showPhoneCapturePage();
    }
    updatePhoneCaptureHint();
}

void SCMainWindow::showPhoneCapturePage()
{
    ui->recordingTab->setChecked(false);
    ui->phoneTab->setChecked(true);
    ui->screenshotTab->setChecked(false);
    ui->fileTab->setChecked(false);
    ui->mainFunctionPages->setCurrentWidget(ui->phoneCapturePage);
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    if (recorderRegionWindow)
        recorderRegionWindow->hide();
    updateOutputSummary();
}

void SCMainWindow::updatePhoneCaptureHint()
{
    scheduleQuickRecordBarUpdate();
    const bool android = phoneKind == SCPhoneConnectionDialog::Android;
    const bool busy = isExternalRecorderActive();
    const bool recording = isPhoneCaptureEnabled() && isRecording;
    const bool counting = countdownWidget != nullptr;

    if (android)
        ui->phoneDeviceName->setText(androidDeviceName.isEmpty() ? tr("Android Phone") : androidDeviceName);
    else
        ui->phoneDeviceName->setText(tr("iPhone via AirPlay"));
    QLabel* icon = ui->phoneDeviceIcon;
    icon->setScaledContents(false);
    icon->setPixmap(QIcon(kImages + (android ? QStringLiteral("android-phone.svg") : QStringLiteral("iphone-airplay.svg")))
                        .pixmap(icon->size(), devicePixelRatioF()));
    ui->phoneGuidanceWidget->setVisible(!recording);
    if (android)
        ui->phoneCaptureHintLabel->setText(tr("Keep your phone unlocked and connected by USB."));
    else if (busy)
        ui->phoneCaptureHintLabel->setText(tr("On your iPhone (on the same Wi-Fi):"));
    else
        ui->phoneCaptureHintLabel->setText(tr("Click Start Recording, then on your iPhone:"));
    ui->phoneRouteLabel->setText(
        android ? tr("Phone audio is available on Android 11+.") : tr("Control Center  ›  Screen Mirroring  ›  Zentravo"));

    ui->recordPhoneBtn->setEnabled(!busy && !recording && !counting);
    ui->phonePreviewBtn->setEnabled(recording && busy && !phoneStopRequested);
    ui->phoneStartBtn->setEnabled(phoneChosen && !counting && !phoneStopRequested);
    if (recording)
        ui->phoneStartBtn->setText(tr("Stop Recording"));
    else if (busy)
        ui->phoneStartBtn->setText(tr("Cancel"));
    else
        ui->phoneStartBtn->setText(tr("Start Recording"));
    ui->phoneStartBtn->setIcon(
        QIcon(kImages + (busy ? QStringLiteral("toolbar-stop.svg") : QStringLiteral("record-action.svg"))));
    if (recording)
        ui->phoneRecordingStatusLabel->setText(tr("Recording in progress"));
    else if (!busy)
        ui->phoneRecordingStatusLabel->setText(tr("Ready to record"));
    else
        ui->phoneRecordingStatusLabel->setText(android ? tr("Connecting to Android") : tr("Waiting for iPhone"));

    const QString state = recording ? QStringLiteral("recording") : busy ? QStringLiteral("waiting") : QStringLiteral("ready");
    if (ui->phoneStatusWidget->property("state").toString() != state) {
        ui->phoneStatusWidget->setProperty("state", state);
        for (QWidget* widget : { ui->phoneStatusWidget, static_cast<QWidget*>(ui->phoneStatusDot),
                 static_cast<QWidget*>(ui->phoneRecordingStatusLabel) })
            repolish(widget);
    }
    ui->phoneOutputLocationBtn->setEnabled(!busy && !recording && !counting);
}

void SCMainWindow::showPhoneConnectionDialog(SCPhoneConnectionDialog::PhoneType type)
{
    if (isBusy())
        return;
    if (phoneConnectionDialog) {
        phoneConnectionDialog->setPhoneType(type);
        phoneConnectionDialog->raise();
        phoneConnectionDialog->activateWindow();
        return;
    }
    auto* dialog = new SCPhoneConnectionDialog(androidRecorder.get(), this);
    phoneConnectionDialog = dialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setPhoneType(type);
    connect(dialog, &SCPhoneConnectionDialog::androidSelected, this, [this](const QString& serial, const QString& name) {
        if (isRecording || isExternalRecorderActive())
            return;
        androidSerial = serial;
        androidDeviceName = name;
        setAndroidCaptureEnabled(true);
    });
    connect(dialog, &SCPhoneConnectionDialog::iphoneSelected, this, [this] {
        setAirPlayCaptureEnabled(true);
        // The choice stands, but the user learns now that the receiver cannot record.
        if (airPlayCaptureEnabled) {
            const QString problem = airPlayRecorder->receiverProblem();
            if (!problem.isEmpty())
                warnPhoneRecording(tr("iPhone Recording"), problem);
        }
    });
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void SCMainWindow::startAndroidRecording()
{
    phoneStopRequested = false;
    if (androidSerial.isEmpty()) {
        warnPhoneRecording(tr("Android Recording"), tr("Select an authorized Android phone first."));
        return;
    }
    const QString path = generateOutputPath() + QStringLiteral(".mp4");
    outputPath = path;
    QString error;
    if (!androidRecorder->start(androidSerial, path, &error)) {
        warnPhoneRecording(tr("Android Recording"), error);
        return;
    }
    updatePhoneCaptureHint();
    updateTrayState();
    SCLogger::instance()->info(QStringLiteral("[android] Waiting for video from %1").arg(androidSerial));
}

void SCMainWindow::startAirPlayRecording()
{
    phoneStopRequested = false;
    const QString path = generateOutputPath() + QStringLiteral(".mp4");
    outputPath = path;
    QString error;
    if (!airPlayRecorder->start(path, &error)) {
        warnPhoneRecording(tr("iPhone Recording"), error);
        return;
    }
    updatePhoneCaptureHint();
    updateTrayState();
    SCLogger::instance()->info(QStringLiteral("[airplay] Waiting for an iPhone to start Screen Mirroring"));
}

void SCMainWindow::onPhoneRecordingStarted()
{
    recordingElapsed = QTime(0, 0, 0);
    recordingTimer->start();
    updateRecordingStatus(0);
    showPhonePreview();
}

void SCMainWindow::onPhoneRecordingFailed(const QString& title, const QString& message)
{
    updateRecordingStatus(2);
    // A recording cut short keeps what reached its file: it goes to the files page like a finished one.
    // The Android recorder names the file only once it has made sure that it plays.
    if (androidCaptureEnabled) {
        const QString kept = androidRecorder->keptRecording();
        if (!kept.isEmpty())
            showCompletedRecording(QFileInfo(kept).absoluteFilePath(), QStringLiteral("video"));
    } else {
        const QFileInfo file(outputPath);
        if (outputPath.endsWith(QStringLiteral(".mp4")) && file.isFile() && file.size() > 0)
            showCompletedRecording(file.absoluteFilePath(), QStringLiteral("video"));
    }
    warnPhoneRecording(title, message);
}

void SCMainWindow::warnPhoneRecording(const QString& title, const QString& text)
{
    showFromTray();
    SCMessageWindow::notify(SCMessageWindow::Warning, this, title, text);
}

void SCMainWindow::showPhonePreview()
{
    if (!isPhoneCaptureEnabled() || !isRecording || !isExternalRecorderActive() || phoneStopRequested)
        return;
    if (!phonePreviewWindow) {
        phonePreviewWindow = new SCPhonePreviewWindow(this);
        connect(phonePreviewWindow, &SCPhonePreviewWindow::previewVisibilityChanged, this, [this](bool visible) {
            androidRecorder->setPreviewEnabled(visible && androidCaptureEnabled && !phoneStopRequested);
            airPlayRecorder->setPreviewEnabled(visible && airPlayCaptureEnabled && !phoneStopRequested);
        });
        connect(phonePreviewWindow, &SCPhonePreviewWindow::stopRequested, this, [this] {
            if (isPhoneCaptureEnabled() && isExternalRecorderActive())
                stopRecording();
        });
    }
    SCPhonePreviewWindow* window = phonePreviewWindow;
    window->setDeviceName(ui->phoneDeviceName->text());
    if (!window->isVisible())
        window->showWaiting();
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void SCMainWindow::hidePhonePreview()
{
    if (androidRecorder)
        androidRecorder->setPreviewEnabled(false);
    if (airPlayRecorder)
        airPlayRecorder->setPreviewEnabled(false);
    if (phonePreviewWindow) {
        phonePreviewWindow->hide();
        phonePreviewWindow->clearFrame();
    }
}

void SCMainWindow::retranslatePhonePreview()
{
    if (phonePreviewWindow)
        phonePreviewWindow->setDeviceName(ui->phoneDeviceName->text());
}
