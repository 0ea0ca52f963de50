// The settings window's snapshot: loading it from the store into the widgets, and Save.

#include "windows/sc-settings-window.h"

#include "ui_sc-settings-window.h"

#include "engine/sc-recording-quality.h"
#include "foundation/sc-format-tables.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"

#include <QComboBox>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

namespace {

int indexOrFallback(int index, int fallback)
{
    return index >= 0 ? index : fallback;
}

// Why a folder cannot take files, or an empty string when it can (it is created when missing).
QString folderProblem(const QString& folder, const QString& notAbsolute, const QString& notCreatable)
{
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        return notAbsolute;
    if (!QDir().mkpath(folder))
        return notCreatable.arg(folder);
    return QString();
}

}

void SCSettingsWindow::loadSettings()
{
    for (SCHotkeys::Action action : SCHotkeys::allActions())
        cache.hotkeys.insert(action, SCHotkeys::load(settings, action));
    cache.recordingFormat = settings.value(QStringLiteral("recording/format")).toString();
    cache.recordingSaveLocation = settings.value(QStringLiteral("recording/saveLocation")).toString();
    cache.screenshotFormat = settings.value(QStringLiteral("screenshot/format")).toString();
    cache.screenshotSaveLocation = settings.value(QStringLiteral("screenshot/saveLocation")).toString();
    cache.videoEncoder = settings.value(QStringLiteral("recording/videoEncoder"), QStringLiteral("auto")).toString();
    cache.quality = SCRecordingQuality::settingValue(
        SCRecordingQuality::fromSetting(settings.value(QStringLiteral("recording/quality")).toString()));
    cache.recordingFps = SCRecordingQuality::frameRateFromSetting(settings.value(QStringLiteral("recording/fps"), 30).toInt());
    cache.customBitrateKbps = SCRecordingQuality::customBitrateFromSetting(
        settings.value(QStringLiteral("recording/customBitrateKbps"), 0).toInt());
    cache.countdownSeconds = countdownSecondsFromSetting(
        settings.value(QStringLiteral("recording/countdownSeconds"), DEFAULT_RECORDING_COUNTDOWN_SECONDS));
    cache.floatingBar = settings.value(QStringLiteral("recording/floatingBar"), true).toBool();
    cache.showCursor = settings.value(QStringLiteral("mouse/showCursor"), false).toBool();
    cache.showHighlight = settings.value(QStringLiteral("mouse/showHighlight"), false).toBool();
    cache.mouseEffect = SCMouseEffect::load(settings);
    cache.lastPart = settings.value(QStringLiteral("recording/lastPart"), false).toBool();
    cache.lastSecond = settings.value(QStringLiteral("recording/lastSecond"), 0).toInt();
    const bool cameraSeparate = settings.value(QStringLiteral("recording/cameraSeparate"), false).toBool();

    for (auto it = hotkeyEdits.cbegin(); it != hotkeyEdits.cend(); ++it) {
        const QSignalBlocker blocker(it.value());
        it.value()->setKeySequence(cache.hotkeys.value(it.key()));
    }
    hotkeyErrorLabel->hide();
    updateHotkeyClearButtons();

    const QString mp4 = OUTPUT_FORMAT_STRINGS.value(OutputFormat::MP4);
    ui->recordingFormatComboBox->setCurrentIndex(indexOrFallback(
        ui->recordingFormatComboBox->findText(cache.recordingFormat, Qt::MatchExactly | Qt::MatchCaseSensitive),
        ui->recordingFormatComboBox->findText(mp4, Qt::MatchExactly | Qt::MatchCaseSensitive)));
    ui->recordingFileLocationLE->setText(cache.recordingSaveLocation);
    const auto screenshotFormat = SCREENSHOT_FORMAT_MAP.constFind(cache.screenshotFormat);
    ui->screenshotFormatComboBox->setCurrentIndex(
        screenshotFormat != SCREENSHOT_FORMAT_MAP.cend() ? static_cast<int>(*screenshotFormat) : 0);
    ui->screenshotFileLocationLE->setText(cache.screenshotSaveLocation);
    videoEncoderComboBox->setCurrentIndex(indexOrFallback(videoEncoderComboBox->findData(cache.videoEncoder),
        indexOrFallback(videoEncoderComboBox->findData(QStringLiteral("software")), 0)));

    ui->showCursorCheckBox->setChecked(cache.showCursor);
    updateQualityEstimate();
    recordingCountdownComboBox->setCurrentIndex(recordingCountdownComboBox->findData(cache.countdownSeconds));
    floatingRecordingBarSwitch->setChecked(cache.floatingBar);
    ui->highlightCursorCheckBox->setChecked(cache.showHighlight);
    setMouseEffectControls(cache.mouseEffect);
    mouseEffectCard->setVisible(cache.showHighlight);

    ui->lastPartCheckBox->setChecked(cache.lastPart);
    ui->lastSecondLineEdit->setText(QString::number(cache.lastSecond));
    ui->cameraSeparateCheckBox->setChecked(cameraSeparate);
    if (cache.lastSecond <= 0)
        ui->lastSecondLineEdit->clear();
    ui->lastSecondLineEdit->setReadOnly(!cache.lastPart);
}

// Values that would lose recordings if stored: a folder that cannot take files, and a "Record Last"
// length that would keep almost nothing. Empty when Save may go ahead.
QString SCSettingsWindow::refusalToSave() const
{
    QString problem = folderProblem(ui->recordingFileLocationLE->text(),
        tr("The recordings folder must be a full path, such as /home/you/Videos."),
        tr("The recordings folder cannot be created: %1"));
    if (problem.isEmpty())
        problem = folderProblem(ui->screenshotFileLocationLE->text(),
            tr("The screenshots folder must be a full path, such as /home/you/Pictures."),
            tr("The screenshots folder cannot be created: %1"));
    if (problem.isEmpty() && ui->lastPartCheckBox->isChecked()) {
        bool ok = false;
        const int seconds = ui->lastSecondLineEdit->text().toInt(&ok);
        if (!ok || seconds <= 0)
            problem = tr("Enter a whole number of seconds above 0 for Record Last.");
    }
    return problem;
}

bool SCSettingsWindow::saveSettings()
{
    const QString problem = refusalToSave();
    if (!problem.isEmpty()) {
        SCMessageWindow::warning(this, tr("Settings not saved"), problem, SCMessageWindow::Ok);
        return false;
    }

    cache.recordingFormat = ui->recordingFormatComboBox->currentText();
    cache.recordingSaveLocation = ui->recordingFileLocationLE->text();
    cache.screenshotFormat = SCREENSHOT_FORMAT_STRINGS.value(
        static_cast<ScreenshotFormat>(ui->screenshotFormatComboBox->currentIndex()));
    cache.screenshotSaveLocation = ui->screenshotFileLocationLE->text();
    cache.videoEncoder = videoEncoderComboBox->currentData().toString();
    cache.showCursor = ui->showCursorCheckBox->isChecked();
    const QString quality = videoQualityComboBox->currentData().toString();
    if (quality != QLatin1String("custom"))
        cache.quality = quality;
    cache.countdownSeconds = recordingCountdownComboBox->currentData().toInt();
    cache.floatingBar = floatingRecordingBarSwitch->isChecked();
    cache.showHighlight = ui->highlightCursorCheckBox->isChecked();
    cache.mouseEffect = mouseEffectFromControls();
    cache.lastPart = ui->lastPartCheckBox->isChecked();
    cache.lastSecond = ui->lastSecondLineEdit->text().toInt(); // not a number: 0
    const bool cameraSeparate = ui->cameraSeparateCheckBox->isChecked();

    for (auto it = cache.hotkeys.cbegin(); it != cache.hotkeys.cend(); ++it)
        SCHotkeys::save(settings, it.key(), it.value());
    settings.setValue(QStringLiteral("recording/format"), cache.recordingFormat);
    settings.setValue(QStringLiteral("recording/saveLocation"), cache.recordingSaveLocation);
    settings.setValue(QStringLiteral("screenshot/format"), cache.screenshotFormat);
    settings.setValue(QStringLiteral("screenshot/saveLocation"), cache.screenshotSaveLocation);
    settings.setValue(QStringLiteral("recording/videoEncoder"), cache.videoEncoder);
    settings.setValue(QStringLiteral("recording/quality"), cache.quality);
    settings.setValue(QStringLiteral("recording/fps"), cache.recordingFps);
    settings.setValue(QStringLiteral("recording/customBitrateKbps"), cache.customBitrateKbps);
    settings.setValue(QStringLiteral("recording/countdownSeconds"), cache.countdownSeconds);
    settings.setValue(QStringLiteral("recording/floatingBar"), cache.floatingBar);
    settings.setValue(QStringLiteral("mouse/showCursor"), cache.showCursor);
    settings.setValue(QStringLiteral("mouse/showHighlight"), cache.showHighlight);
    SCMouseEffect::save(settings, cache.mouseEffect);
    settings.setValue(QStringLiteral("recording/lastPart"), cache.lastPart);
    settings.setValue(QStringLiteral("recording/lastSecond"), cache.lastSecond);
    settings.setValue(QStringLiteral("recording/cameraSeparate"), cameraSeparate);
    Q_EMIT updateSettings();
    return true;
}
