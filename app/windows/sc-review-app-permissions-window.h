#pragma once

#include <QMainWindow>

#include <memory>

class QPushButton;
class QTimer;

namespace Ui {
class SCReviewAppPermissionsWindow;
}

// The window in which the user grants what recording needs: screen recording, the "Zentravo Speaker"
// output, the microphone, the camera and accessibility. Each row has one button that asks for its
// permission; a granted row's button turns into a disabled, green "Access granted". While open, the
// four permissions are polled once a second. GUI thread only; the output's installation runs on a
// worker thread.
class SCReviewAppPermissionsWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit SCReviewAppPermissionsWindow(QWidget* parent);
    ~SCReviewAppPermissionsWindow() override;

signals:
    void audioDriverInstalled();
    void audioDriverNotInstalled();
    // The camera permission became granted while the window was open.
    void cameraPermissionGranted();
    void closed();

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void onOpenScreenRecordingPreferences();
    void onInstallAudioDriver();
    void onRequestCameraAccess();
    void onRequestMicrophoneAccess();
    void onOpenAccessibilityPreferences();

private:
    void loadStyleSheet();
    void updatePermissionStates();
    void startPermissionCheckTimer();
    void stopPermissionCheckTimer();
    void onInstallProgressTick();
    void onInstallFinished(bool installed);
    bool checkScreenRecordingPermission();
    bool checkCameraPermission();
    bool checkMicrophonePermission();
    bool checkAccessibilityPermission();

    std::unique_ptr<Ui::SCReviewAppPermissionsWindow> ui;
    QTimer* permissionCheckTimer = nullptr;
    QTimer* installProgressTimer = nullptr;
    int installProgressDots = 0;
};
