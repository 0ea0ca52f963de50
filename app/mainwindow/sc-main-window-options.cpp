// Recording options panel: the widgets' wiring, the switches, the format combos, the folder and size editors.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-mouse-effect.h"
#include "engine/sc-obs-wrapper.h"
#include "engine/sc-screenshot-saver.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-format-tables.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-recorder-region-window.h"
#include "platform/macos-permission-handler.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"
#include "widgets/volume-control.h"

#include "ui_sc-main-window.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QScreen>
#include <QUrl>

#include <algorithm>

namespace {

constexpr int kFirstAudioFormat = 5; // MP3; every format from here on records sound only

int formatOf(const QComboBox* combo)
{
    return int(OUTPUT_FORMAT_MAP.value(combo->currentText(), OutputFormat(0)));
}

VolumeControl::Levels copyLevels(const float* values)
{
    VolumeControl::Levels levels {};
    std::copy_n(values, levels.size(), levels.begin());
    return levels;
}

// Connects an engine level signal to a meter, copying the eight values while the engine's buffers live.
template <typename Signal>
QMetaObject::Connection connectLevels(OBSWrapper* engine, Signal signal, VolumeControl* meter)
{
    return QObject::connect(engine, signal, meter, [meter](const float* magnitude, const float* peak, const float* inputPeak) {
        meter->setLevels(copyLevels(magnitude), copyLevels(peak), copyLevels(inputPeak));
    });
}

}

void SCMainWindow::setComboBoxByText(QComboBox* combo, const QString& text)
{
    if (!combo)
        return;
    const int index = combo->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

void SCMainWindow::setupUIConnections()
{
    connect(ui->minimizeBtn, &QPushButton::clicked, this, [this] { setWindowState(windowState() | Qt::WindowMinimized); });
    connect(ui->settingsBtn, &QPushButton::clicked, this, &SCMainWindow::onSettingsClicked);
    connect(ui->menuBtn, &QPushButton::clicked, this, &SCMainWindow::onMenuClicked);
    connect(ui->closeBtn, &QPushButton::clicked, this, &QWidget::close);
    for (QPushButton* tab : { ui->recordingTab, ui->screenshotTab, ui->fileTab, ui->phoneTab })
        connect(tab, &QPushButton::clicked, this, &SCMainWindow::onSidebarTabClicked);
    connect(ui->changeScreenshotFileLocationBtn, &QPushButton::clicked, this, &SCMainWindow::onChangeScreenshotLocationClicked);
    connect(ui->outputLocationBtn, &QPushButton::clicked, this, &SCMainWindow::onOutputLocationClicked);
    connect(ui->screenSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onScreenSwitchChanged);
    connect(ui->playerSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onPlayerSwitchChanged);
    connect(ui->microphoneSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onMicrophoneSwitchChanged);
    for (SCSwitchWidget* sound : { ui->playerSwitch, ui->microphoneSwitch })
        connect(sound, &SCSwitchWidget::checkedChanged, this, [this] { updateSoundServerNotice(false); });
    connect(ui->cameraSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onCameraSwitchChanged);
    connect(ui->mouseSwitch, &SCSwitchWidget::checkedChanged, this, &SCMainWindow::onMouseSwitchChanged);
    ui->lockRadioBtn->setToolTip(tr("Lock Aspect Ratio"));
    connect(ui->lockRadioBtn, &QAbstractButton::toggled, this, [this](bool locked) {
        ui->lockRadioBtn->setIcon(QIcon(locked ? QStringLiteral(":/res/forms/images/lock.svg") : QStringLiteral(":/res/forms/images/unlock.svg")));
        ui->lockRadioBtn->setToolTip(locked ? tr("Unlock Aspect Ratio") : tr("Lock Aspect Ratio"));
        if (recorderRegionWindow)
            recorderRegionWindow->setLockRatio(locked);
    });
    connect(ui->recordFormatComboBox, &QComboBox::currentIndexChanged, this, &SCMainWindow::onRecordFormatChanged);
    connect(ui->screenshotFormatComboBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        settings.setValue(QStringLiteral("screenshot/format"), SCREENSHOT_FORMAT_STRINGS.value(ScreenshotFormat(index)));
    });
    connect(ui->ratioComboBox, &QComboBox::currentTextChanged, this, &SCMainWindow::onRatioSelectionChanged);
    connect(ui->captureRatioComboBox, &QComboBox::activated, this, &SCMainWindow::activateCaptureRatio);
    connect(screenshotSaver.get(), &SCScreenshot::error, this, &SCMainWindow::handleScreenshotError);
    connect(ui->videoTab, &QPushButton::clicked, this, &SCMainWindow::onVideoTabClicked);
    connect(ui->audioTab, &QPushButton::clicked, this, &SCMainWindow::onAudioTabClicked);
    connect(ui->imageTab, &QPushButton::clicked, this, &SCMainWindow::onImageTabClicked);
    connect(ui->openTypeFolderBtn, &QPushButton::clicked, this, &SCMainWindow::onOpenTypeFolderClicked);
    connect(ui->fileOrderBtn, &QPushButton::clicked, this, [this] {
        if (fileManager)
            fileManager->reverseFileOrder();
    });
    connect(ui->deleteFilesBtn, &QPushButton::clicked, this, [this] {
        if (fileManager)
            fileManager->deleteSelectedFiles(ui->fileListView);
    });
    connect(ui->openFolderBtn, &QPushButton::clicked, this, [this] {
        if (!saveLocation().isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(saveLocation()));
    });
    connect(ui->openScreenshotFileLocationBtn, &QPushButton::clicked, this, [this] {
        const QString folder = ui->screenshotFileLocationLineEdit->text();
        if (!folder.isEmpty())
            QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    connect(ui->widthLineEdit, &QLineEdit::textChanged, this, [this](const QString& text) { onSizeEdited(text, true); });
    connect(ui->heightLineEdit, &QLineEdit::textChanged, this, [this](const QString& text) { onSizeEdited(text, false); });
    connect(this, &SCMainWindow::targetScreenChanged, this, &SCMainWindow::onTargetScreenChanged);
}

void SCMainWindow::onScreenSwitchChanged(bool on)
{
    ui->screenOptions->setProperty("captureEnabled", on);
    repolish(ui->screenOptions);
    for (QWidget* child : ui->screenOptions->findChildren<QWidget*>())
        repolish(child);
    ui->screenOptions->update();
    screenCaptureEnabled = on;
    if (on) {
        highlightActiveRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
        if (!isPhoneCaptureEnabled() && fullscreenToolbar)
            fullscreenToolbar->showToolbar();
        if (formatOf(ui->recordFormatComboBox) >= kFirstAudioFormat)
            setComboBoxByText(ui->recordFormatComboBox, QStringLiteral("MP4"));
    } else {
        highlightActiveRecordingMode(nullptr);
        if (fullscreenToolbar)
            fullscreenToolbar->hideToolbar();
        if (recorderRegionWindow)
            recorderRegionWindow->hide();
        if (formatOf(ui->recordFormatComboBox) < kFirstAudioFormat)
            setComboBoxByText(ui->recordFormatComboBox, QStringLiteral("MP3"));
    }
    settings.setValue(QStringLiteral("recording/screenSwitch"), on);
}

void SCMainWindow::onPlayerSwitchChanged(bool on)
{
    // System sound is captured from the sound server's monitor here: no loopback driver is needed.
    if (!playerSourceReady && (!on || !checkScreenRecordingPermission())) {
        settings.setValue(QStringLiteral("recording/playerSwitch"), on);
        ui->playerMeter->setEnabled(false);
        return;
    }
    if (!obsWrapper)
        return;
    if (!playerSourceReady)
        initOBSPlayer();
    obsWrapper->recordPlayerAudio(on, QStringLiteral("default"));
    disconnect(playerLevelsConnection);
    if (on) {
        playerLevelsConnection = connectLevels(obsWrapper.get(), &OBSWrapper::playerVolumeDataChange, ui->playerMeter);
    } else {
        ui->playerMeter->resetLevels();
    }
    ui->playerMeter->setEnabled(on);
    settings.setValue(QStringLiteral("recording/playerSwitch"), on);
}

void SCMainWindow::onMicrophoneSwitchChanged(bool on)
{
    if (!checkMicrophonePermission()) {
        if (on) {
            showReviewPermissionsWindow();
        }
        return;
    }
    if (!obsWrapper)
        return;
    if (!microphoneSourceReady)
        initOBSMicrophone();
    if (on && !obsWrapper->hasMicrophoneDevice()) {
        SCMessageWindow::warning(this, tr("Warning"), tr("No microphone device found!"), SCMessageWindow::Ok);
        ui->microphoneSwitch->setChecked(false);
        return;
    }
    obsWrapper->recordMicrophoneAudio(on, QStringLiteral("default"));
    disconnect(microphoneLevelsConnection);
    if (on)
        microphoneLevelsConnection = connectLevels(obsWrapper.get(), &OBSWrapper::microphoneVolumeDataChange, ui->microphoneMeter);
    else
        ui->microphoneMeter->resetLevels();
    ui->microphoneMeter->setEnabled(on);
    settings.setValue(QStringLiteral("recording/microphoneSwitch"), on);
}

void SCMainWindow::onCameraSwitchChanged(bool on)
{
    if (!checkCameraPermission()) {
        if (on) {
            showReviewPermissionsWindow();
            cameraWantedAfterPermission = true;
        }
        return;
    }
    if (QMediaDevices::videoInputs().isEmpty()) {
        if (on) {
            SCMessageWindow::warning(this, tr("Warning"), tr("No camera device found!"), SCMessageWindow::Ok);
            ui->cameraSwitch->setChecked(false);
        }
        return;
    }
    if (!on)
        hideCamera();
    else if (webcamWindow())
        showCamera();
    else
        initCamera();
}

void SCMainWindow::onMouseSwitchChanged(bool on)
{
    if (obsWrapper)
        obsWrapper->enableMouseEffect(on, SCMouseEffect::load(settings));
    if (on)
        settings.setValue(QStringLiteral("mouse/showCursor"), true);
    settings.setValue(QStringLiteral("mouse/showHighlight"), on);
    settings.setValue(QStringLiteral("mouse/switch"), on);
}

void SCMainWindow::onRecordFormatChanged()
{
    const int format = formatOf(ui->recordFormatComboBox);
    if (format < kFirstAudioFormat && !screenCaptureEnabled) {
        screenCaptureEnabled = true;
        highlightActiveRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
        if (!isPhoneCaptureEnabled() && fullscreenToolbar)
            fullscreenToolbar->showToolbar();
        ui->screenSwitch->setChecked(true);
    } else if (format >= kFirstAudioFormat && screenCaptureEnabled) {
        screenCaptureEnabled = false;
        highlightActiveRecordingMode(nullptr);
        if (fullscreenToolbar)
            fullscreenToolbar->hideToolbar();
        ui->screenSwitch->setChecked(false);
    }
    settings.setValue(QStringLiteral("recording/format"), ui->recordFormatComboBox->currentText());
}

void SCMainWindow::onOutputLocationClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose Save Location"), saveLocation(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    settings.setValue(QStringLiteral("recording/saveLocation"), folder);
    settings.sync();
    updateOutputSummary();
}

void SCMainWindow::onSizeEdited(const QString& text, bool width)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok || value <= 0 || !recorderRegionWindow)
        return;
    QScreen* screen = recordTargetScreen ? recordTargetScreen : QGuiApplication::primaryScreen();
    const int logical = screen ? int(value / screen->devicePixelRatio()) : value;
    const int frame = 2 * (recorderRegionWindow->lineThickness() / 2);
    sizeEditInProgress = true;
    if (width)
        recorderRegionWindow->resizeContent(logical, recorderRegionWindow->height() - frame);
    else
        recorderRegionWindow->resizeContent(recorderRegionWindow->width() - frame, logical);
    sizeEditInProgress = false;
}

void SCMainWindow::highlightActiveRecordingMode(QWidget* card)
{
    ui->screenParams->hide();
    const QList<QWidget*> cards { ui->fullScreenWidget, ui->selectRegionWidget, ui->selectWindowWidget };
    for (QWidget* mode : cards) {
        mode->setProperty("active", false);
        repolish(mode);
        for (QLabel* label : mode->findChildren<QLabel*>())
            repolish(label);
    }
    if (!card || !cards.contains(card))
        return;
    card->setProperty("active", true);
    repolish(card);
    if (!screenCaptureEnabled) {
        screenCaptureEnabled = true;
        if (formatOf(ui->recordFormatComboBox) >= kFirstAudioFormat)
            ui->recordFormatComboBox->setCurrentIndex(0);
    }
}

void SCMainWindow::changeFormatFromAudioToMP4()
{
    if (formatOf(ui->recordFormatComboBox) < kFirstAudioFormat)
        return;
    setComboBoxByText(ui->recordFormatComboBox, QStringLiteral("MP4"));
    settings.setValue(QStringLiteral("recording/format"), OUTPUT_FORMAT_STRINGS.value(OutputFormat(0)));
}

void SCMainWindow::updateOutputSummary()
{
    const QString text = QDir::toNativeSeparators(saveLocation());
    QPushButton* output = ui->outputLocationBtn;
    output->setToolTip(text);
    const int available = output->width() - 16;
    const QFontMetrics metrics(output->font());
    output->setText(available >= metrics.horizontalAdvance(QStringLiteral("...")) ? metrics.elidedText(text, Qt::ElideLeft, available) : text);
    QPushButton* phoneOutput = ui->phoneOutputLocationBtn;
    phoneOutput->setToolTip(text);
    phoneOutput->setText(QFontMetrics(phoneOutput->font()).elidedText(text, Qt::ElideLeft, std::max(40, phoneOutput->width() - 24)));
}

void SCMainWindow::initOBSPlayer()
{
    if (playerSourceReady)
        return;
    playerSourceReady = true;
    obsWrapper->searchPlayerDevice();
    obsWrapper->recordPlayerAudio(true, QStringLiteral("default"));
    obsWrapper->setPlayerVolmeter();
    const int channels = obsWrapper->playerChannelCount();
    ui->playerMeter->setChannelCount(channels < 1 ? obsWrapper->audioChannel() : channels);
    ui->playerMeter->setAudioChannel(obsWrapper->audioChannel());
    ui->playerMeter->setInverting(true);
}

void SCMainWindow::initOBSMicrophone()
{
    if (microphoneSourceReady)
        return;
    microphoneSourceReady = true;
    obsWrapper->searchMicrophoneDevice();
    obsWrapper->recordMicrophoneAudio(true, QStringLiteral("default"));
    obsWrapper->setMicrophoneVolmeter();
    ui->microphoneMeter->setChannelCount(obsWrapper->microphoneChannelCount());
    ui->microphoneMeter->setAudioChannel(obsWrapper->audioChannel());
    ui->microphoneMeter->setInverting(true);
}
