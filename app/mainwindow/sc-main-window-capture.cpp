// Recording mode and capture target.

#include "mainwindow/sc-main-window.h"

#include "ui_sc-main-window.h"

#include <QButtonGroup>

void SCMainWindow::setupVirtualDisplayUi()
{
    auto* tabs = new QButtonGroup(this);
    tabs->setExclusive(true);
    for (QAbstractButton* tab : { ui->recordingTab, ui->virtualDisplayTab, ui->phoneTab, ui->screenshotTab, ui->fileTab })
        tabs->addButton(tab);
    ui->virtualDisplayTab->hide();
}

// Stand-ins until the capture unit lands.
void SCMainWindow::setupRecordTargetsMenu() { }
void SCMainWindow::updateScreenPreview() { }
void SCMainWindow::centerCaptureRatioEditor() { }
void SCMainWindow::onFullScreenClicked() { }
void SCMainWindow::selectWindowForRecording() { }
