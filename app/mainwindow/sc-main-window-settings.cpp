// Start defaults, the encoder migration, the initial widget states and the restore of the settings.

#include "mainwindow/sc-main-window.h"

#include "foundation/sc-format-tables.h"
#include "foundation/sc-hotkeys.h"
#include "foundation/sc-settings-format.h"
#include "platform/macos-permission-handler.h"
#include "platform/system-sound-route.h"
#include "widgets/volume-control.h"

#include "ui_sc-main-window.h"

#include <QLineEdit>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QVariant>

namespace {

constexpr int kRatioEditorCentringDelayMs = 100; // the combo has its final width by then

QList<std::pair<QString, QVariant>> startDefaults()
{
    const QString folderName = QStringLiteral("/Zentravo");
    return {
        { QStringLiteral("general/language"), LANGUAGE_STRINGS.value(Language::English) },
        { QStringLiteral("general/firstRun"), true },
        { QStringLiteral("general/closeAction"), QStringLiteral("ask") },
        { QStringLiteral("recording/screenSwitch"), true },
        { QStringLiteral("recording/playerSwitch"), true },
        { QStringLiteral("recording/microphoneSwitch"), false },
        { QStringLiteral("recording/cameraSwitch"), false },
        { QStringLiteral("recording/androidSwitch"), false },
        { QStringLiteral("recording/airPlaySwitch"), false },
        { QStringLiteral("recording/cameraSeparate"), false },
        { QStringLiteral("recording/countdownSeconds"), DEFAULT_RECORDING_COUNTDOWN_SECONDS },
        { QStringLiteral("recording/floatingBar"), true },
        { QStringLiteral("recording/videoEncoder"), QStringLiteral("auto") },
        { QStringLiteral("recording/quality"), QStringLiteral("high") },
        { QStringLiteral("recording/format"), OUTPUT_FORMAT_STRINGS.value(OutputFormat::MP4) },
        { QStringLiteral("recording/saveLocation"),
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + folderName },
        { QStringLiteral("screenshot/format"), SCREENSHOT_FORMAT_STRINGS.value(ScreenshotFormat::PNG) },
        { QStringLiteral("screenshot/saveLocation"),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + folderName },
        { QStringLiteral("mouse/switch"), true },
        { QStringLiteral("mouse/showCursor"), true },
        { QStringLiteral("mouse/showHighlight"), true },
    };
}

}

void SCMainWindow::setupDefaultSettings()
{
    for (const auto& [key, value] : startDefaults()) {
        if (!settings.contains(key))
            settings.setValue(key, value);
    }
    for (SCHotkeys::Action action : SCHotkeys::allActions()) {
        if (!settings.contains(SCHotkeys::settingsKey(action)))
            SCHotkeys::save(settings, action, SCHotkeys::defaultSequence(action));
    }

    // Once only: earlier versions stored "software" as the default, which kept hardware encoders unused.
    const QString marker = QStringLiteral("recording/videoEncoderAutoDefault");
    if (!settings.value(marker).toBool()) {
        const QString encoderKey = QStringLiteral("recording/videoEncoder");
        if (settings.value(encoderKey).toString() == QStringLiteral("software"))
            settings.setValue(encoderKey, QStringLiteral("auto"));
        settings.setValue(marker, true);
    }
    SCSettingsFormat::checkStoreWritable(settings);
}

void SCMainWindow::repolish(QWidget* widget)
{
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void SCMainWindow::initUIStatus()
{
    setupScreenshotPage();

    ui->deleteFilesBtn->hide();
    applyToolTips();

    ui->screenNameLabel->show();

    QComboBox* ratio = ui->captureRatioComboBox;
    ratio->setEditable(true);
    QLineEdit* ratioEditor = ratio->lineEdit();
    ratioEditor->setReadOnly(true);
    ratioEditor->setAlignment(Qt::AlignCenter);
    ratioEditor->setFocusPolicy(Qt::NoFocus);
    ratioEditor->setCursor(Qt::ArrowCursor);
    ratio->installEventFilter(this);
    ratioEditor->installEventFilter(this);
    QTimer::singleShot(kRatioEditorCentringDelayMs, this, [this] { centerCaptureRatioEditor(); });

    ui->screenBtn->hide();
    ui->screenParams->hide();

    // Derived from the switch and the recording rather than reset: this runs again after every save
    // in the settings window, also while a recording runs or is paused.
    ui->screenOptions->setProperty("captureEnabled", ui->screenSwitch->isChecked());
    repolish(ui->screenOptions);
    const char* dotState = !isRecording ? "ready" : recordingPaused ? "paused" : "recording";
    ui->recordingStatusDot->setProperty("state", QString::fromLatin1(dotState));
    repolish(ui->recordingStatusDot);

    updateScreenPreview();

    ui->recordingTab->setChecked(true);
    for (QPushButton* tab : { ui->screenshotTab, ui->fileTab, ui->phoneTab })
        tab->setChecked(false);
    ui->mainFunctionPages->setCurrentWidget(ui->recordingPage);

    for (QPushButton* tab : { ui->videoTab, ui->audioTab, ui->imageTab })
        tab->setCheckable(true);
    ui->videoTab->setChecked(true);
    updateFileTable(QStringLiteral("video"));

    for (QWidget* watched : { static_cast<QWidget*>(ui->titleFrame), ui->fullScreenWidget, ui->selectRegionWidget,
             ui->selectWindowWidget, ui->screenSelectorWidget, ui->recordingControlWidget, ui->fullScreenShotWidget,
             ui->selectRegionShotWidget, ui->selectWindowShotWidget, static_cast<QWidget*>(ui->closeBtn),
             static_cast<QWidget*>(ui->minimizeBtn), static_cast<QWidget*>(ui->settingsBtn),
             static_cast<QWidget*>(ui->menuBtn) })
        watched->installEventFilter(this);
    ui->screenNameLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SCMainWindow::initSettingsToUI()
{
    setComboBoxByText(ui->recordFormatComboBox, settings.value(QStringLiteral("recording/format")).toString());
    updateOutputSummary();

    const QString screenshotFormat = settings.value(QStringLiteral("screenshot/format")).toString();
    ui->screenshotFormatComboBox->setCurrentIndex(
        static_cast<int>(SCREENSHOT_FORMAT_MAP.value(screenshotFormat, ScreenshotFormat::PNG)));
    ui->screenshotFileLocationLineEdit->setText(settings.value(QStringLiteral("screenshot/saveLocation")).toString());

    // Read first: the switch's handler writes both keys as it follows them.
    const bool highlight = settings.value(QStringLiteral("mouse/showHighlight")).toBool();
    ui->mouseSwitch->setChecked(settings.value(QStringLiteral("mouse/switch")).toBool());
    ui->mouseSwitch->setChecked(highlight);
    ui->screenSwitch->setChecked(settings.value(QStringLiteral("recording/screenSwitch")).toBool());

    loopbackDriverInstalled = !systemSoundNeedsLoopbackDriver();
    ui->playerSwitch->setChecked(
        loopbackDriverInstalled && settings.value(QStringLiteral("recording/playerSwitch")).toBool());
    ui->microphoneSwitch->setChecked(
        checkMicrophonePermission() && settings.value(QStringLiteral("recording/microphoneSwitch")).toBool());

    ui->playerMeter->setEnabled(ui->playerSwitch->isChecked());
    ui->microphoneMeter->setEnabled(ui->microphoneSwitch->isChecked());
}
