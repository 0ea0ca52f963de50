// Recording options panel.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-screenshot-saver.h"
#include "files/sc-file-manager.h"

#include "ui_sc-main-window.h"

#include <QComboBox>

void SCMainWindow::setComboBoxByText(QComboBox* combo, const QString& text)
{
    const int index = combo->findText(text);
    if (index >= 0)
        combo->setCurrentIndex(index);
}

void SCMainWindow::setupUIConnections()
{
    connect(ui->menuBtn, &QPushButton::clicked, this, &SCMainWindow::onMenuClicked);
    connect(ui->settingsBtn, &QPushButton::clicked, this, &SCMainWindow::onSettingsClicked);
    for (QPushButton* tab : { ui->recordingTab, ui->phoneTab, ui->screenshotTab, ui->fileTab })
        connect(tab, &QPushButton::clicked, this, &SCMainWindow::onSidebarTabClicked);
    connect(ui->videoTab, &QPushButton::clicked, this, &SCMainWindow::onVideoTabClicked);
    connect(ui->audioTab, &QPushButton::clicked, this, &SCMainWindow::onAudioTabClicked);
    connect(ui->imageTab, &QPushButton::clicked, this, &SCMainWindow::onImageTabClicked);
    connect(ui->openTypeFolderBtn, &QPushButton::clicked, this, &SCMainWindow::onOpenTypeFolderClicked);
    connect(ui->deleteFilesBtn, &QPushButton::clicked, this, [this] {
        if (fileManager)
            fileManager->deleteSelectedFiles(ui->fileListView);
    });
    connect(ui->fileOrderBtn, &QPushButton::clicked, this, [this] {
        if (fileManager)
            fileManager->reverseFileOrder();
    });
    connect(screenshotSaver.get(), &SCScreenshot::error, this, &SCMainWindow::handleScreenshotError);
}

// Stand-ins until the options panel lands.
void SCMainWindow::updateOutputSummary() { }
void SCMainWindow::highlightActiveRecordingMode(QWidget*) { }
