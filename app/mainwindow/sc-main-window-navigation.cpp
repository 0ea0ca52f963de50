// Navigation to the secondary windows.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-screenshot-region-window.h"
#include "platform/macos-permission-handler.h"
#include "platform/qhotkey.h"
#include "widgets/sc-switch-widget.h"
#include "windows/sc-review-app-permissions-window.h"

#include "ui_sc-main-window.h"

#include <QPushButton>

void SCMainWindow::onSettingsClicked()
{
    QWidget* window = services.secondaryWindows->createSettingsWindow();
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    for (QHotkey* hotkey : std::as_const(hotkeys))
        hotkey->setRegistered(false);
    connect(window, &QObject::destroyed, this, [this] { initHotkeys(); });
    // The settings window's class is the factory's choice; it announces a save by this signal's name.
    connect(window, SIGNAL(updateSettings()), this, SLOT(onSettingsSaved()));
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    centerChildWindow(window);
}

void SCMainWindow::onAboutClicked()
{
    QWidget* window = services.secondaryWindows->createAboutWindow();
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    centerChildWindow(window);
}

void SCMainWindow::onSidebarTabClicked()
{
    auto* button = qobject_cast<QPushButton*>(sender());
    if (!button)
        return;
    const bool busy = isRecording || isExternalRecorderActive() || countdownWidget
        || (obsWrapper && obsWrapper->isRecordingStart());
    QPushButton* target = button;
    if (busy && (button == ui->recordingTab || button == ui->phoneTab || button == ui->virtualDisplayTab))
        target = isPhoneCaptureEnabled() ? ui->phoneTab : ui->recordingTab;

    for (QPushButton* tab : { ui->recordingTab, ui->screenshotTab, ui->fileTab, ui->phoneTab })
        tab->setChecked(false);
    target->setChecked(true);
    if (screenshotRegionWindow && target != ui->screenshotTab)
        screenshotRegionWindow->hide();
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    if (recorderRegionWindow)
        recorderRegionWindow->hide();

    if (target == ui->phoneTab) {
        if (phoneChosen && !busy) {
            if (phoneKind == SCPhoneConnectionDialog::Android)
                setAndroidCaptureEnabled(true);
            else
                setAirPlayCaptureEnabled(true);
        }
        ui->mainFunctionPages->setCurrentWidget(phoneChosen ? ui->phoneCapturePage : ui->phonePage);
        updateOutputSummary();
    } else if (target == ui->recordingTab) {
        ui->mainFunctionPages->setCurrentWidget(ui->recordingPage);
        if (!busy) {
            androidCaptureEnabled = false;
            airPlayCaptureEnabled = false;
        }
        // With the screen switched off there is no screen to offer a recording of.
        if (screenCaptureEnabled && fullscreenToolbar && recordingMode == FullScreenMode)
            fullscreenToolbar->showToolbar();
        else if (screenCaptureEnabled && recorderRegionWindow && (recordingMode == WindowMode || recordingMode == RegionMode))
            recorderRegionWindow->show();
    } else if (target == ui->screenshotTab) {
        ui->mainFunctionPages->setCurrentWidget(ui->screenshotPage);
    } else if (target == ui->fileTab) {
        ui->mainFunctionPages->setCurrentWidget(ui->filesPage);
    }
}

void SCMainWindow::initReviewPermissionsWindow()
{
    if (reviewPermissionsWindow)
        return;
    SCReviewAppPermissionsWindow* window = services.secondaryWindows->createReviewPermissionsWindow(this);
    if (!window)
        return;
    reviewPermissionsWindow = window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    connect(window, &QObject::destroyed, this, [this] {
        reviewPermissionsWindow = nullptr;
        if (!checkMicrophonePermission() && ui->microphoneSwitch->isChecked())
            ui->microphoneSwitch->setChecked(false);
        if (!checkCameraPermission() && ui->cameraSwitch->isChecked())
            ui->cameraSwitch->setChecked(false);
    });
    connect(window, &SCReviewAppPermissionsWindow::audioDriverInstalled, this, [this] {
        loopbackDriverInstalled = true;
        ui->playerSwitch->setChecked(false);
        ui->playerSwitch->setChecked(true);
        if (!ui->microphoneSwitch->isChecked()) {
            ui->microphoneSwitch->setChecked(true);
            ui->microphoneSwitch->setChecked(false);
        }
    });
    connect(window, &SCReviewAppPermissionsWindow::audioDriverNotInstalled, this, [this] {
        if (ui->playerSwitch->isChecked())
            ui->playerSwitch->setChecked(false);
    });
    connect(window, &SCReviewAppPermissionsWindow::cameraPermissionGranted, this, [this] {
        if (cameraWantedAfterPermission && !ui->cameraSwitch->isChecked()) {
            ui->cameraSwitch->setChecked(true);
            cameraWantedAfterPermission = false;
        }
    });
}

void SCMainWindow::showReviewPermissionsWindow()
{
    initReviewPermissionsWindow();
    if (!reviewPermissionsWindow)
        return;
    reviewPermissionsWindow->show();
    reviewPermissionsWindow->raise();
    reviewPermissionsWindow->activateWindow();
}
