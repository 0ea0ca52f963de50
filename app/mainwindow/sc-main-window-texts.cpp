// Texts of the window and the live language switch.

#include "mainwindow/sc-main-window.h"

#include "foundation/sc-translator.h"

#include "ui_sc-main-window.h"

#include <QCoreApplication>

void SCMainWindow::retranslateUi()
{
    ui->retranslateUi(this);
    setWindowTitle(QStringLiteral("Zentravo"));
    // The form's texts leave the output folder fields empty.
    updateOutputSummary();
    updateScreenshotPageTexts();
    updatePhoneCaptureHint();
    retranslatePhonePreview();

    applyToolTips();
    if (soundServerNotice)
        updateSoundServerNotice(false);

    if (isRecording && !isPhoneCaptureEnabled()) {
        ui->recordingLabel->setText(tr("Stop Recording"));
        const bool paused = ui->recordingStatusDot->property("state").toString() == QStringLiteral("paused");
        ui->recordingStatusLabel->setText(paused ? tr("Recording paused") : tr("Recording in progress"));
    } else {
        ui->recordingLabel->setText(tr("Start Recording"));
        ui->recordingStatusLabel->setText(tr("Ready to record"));
    }
}

void SCMainWindow::applyToolTips()
{
    ui->captureRatioComboBox->setToolTip(tr("Select capture ratio"));
    ui->deleteFilesBtn->setToolTip(tr("Delete Selected Files"));
    ui->fileOrderBtn->setToolTip(tr("Reverse File Order"));
    for (QWidget* button : { ui->openTypeFolderBtn, ui->openFolderBtn, ui->openScreenshotFileLocationBtn })
        button->setToolTip(tr("Open Folder"));
    ui->recordingTab->setToolTip(tr("Recording"));
    ui->screenshotTab->setToolTip(tr("Screenshot"));
    ui->fileTab->setToolTip(tr("Files"));
    ui->phoneTab->setToolTip(tr("Phone Recording"));
}

void SCMainWindow::onLanguageChanged(const QString& language)
{
    if (translator) {
        // A language without a readable file keeps the texts of the one loaded before.
        translator->load(language);
        QCoreApplication::installTranslator(translator.get());
    }
    retranslateUi();
    updateScreenPreview();
    if (screenCaptureEnabled && recordingMode == FullScreenMode) {
        highlightActiveRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
    }
}
