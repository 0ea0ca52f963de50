#include "windows/sc-review-app-permissions-window.h"

#include "platform/macos-permission-handler.h"
#include "platform/pulse-speaker-setup.h"
#include "ui_sc-review-app-permissions-window.h"

#include <QCloseEvent>
#include <QFile>
#include <QFutureWatcher>
#include <QStyle>
#include <QTimer>
#include <QtConcurrent>

namespace {

constexpr int kPermissionPollMs = 1000;
constexpr int kInstallTickMs = 400;

// A granted button is disabled, reads "Access granted" and is green by the style sheet's rule on the
// `granted` property; the style is re-applied only when the state changes.
void setGrantedState(QPushButton* button, bool granted, const QString& text)
{
    const bool previous = button->property("granted").toBool();
    button->setProperty("granted", granted);
    button->setEnabled(!granted);
    button->setText(granted ? SCReviewAppPermissionsWindow::tr("Access granted") : text);
    if (previous != granted) {
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
}

}

SCReviewAppPermissionsWindow::SCReviewAppPermissionsWindow(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::SCReviewAppPermissionsWindow>())
{
    ui->setupUi(this);
    setWindowTitle(tr("Review App Permissions"));
    loadStyleSheet();

    connect(ui->openScreenRecordingPreferencesBtn, &QPushButton::clicked, this,
        &SCReviewAppPermissionsWindow::onOpenScreenRecordingPreferences);
    connect(ui->installDriverBtn, &QPushButton::clicked, this, &SCReviewAppPermissionsWindow::onInstallAudioDriver);
    connect(ui->requestMicrophoneAccessBtn, &QPushButton::clicked, this,
        &SCReviewAppPermissionsWindow::onRequestMicrophoneAccess);
    connect(ui->requestCameraAccessBtn, &QPushButton::clicked, this,
        &SCReviewAppPermissionsWindow::onRequestCameraAccess);
    connect(ui->openAccessibilityPreferencesBtn, &QPushButton::clicked, this,
        &SCReviewAppPermissionsWindow::onOpenAccessibilityPreferences);
    connect(ui->continueBtn, &QPushButton::clicked, this, &QWidget::close);

    updatePermissionStates();
    startPermissionCheckTimer();

    // System sound never needs the output here, but recording it without hearing it does: the row is
    // offered whenever there is a sound server to add it to.
    if (!PulseSpeakerSetup::serverAvailable())
        ui->audioWidget->hide();

    ui->mainLayout->activate();
    resize(width(), qMax(minimumHeight(), centralWidget()->sizeHint().height()));

    if (PulseSpeakerSetup::speakerInstalled()) {
        setGrantedState(ui->installDriverBtn, true, tr("Install Driver"));
        ui->installDriverBtn->setText(tr("Driver Installed"));
    }
}

SCReviewAppPermissionsWindow::~SCReviewAppPermissionsWindow() = default;

void SCReviewAppPermissionsWindow::loadStyleSheet()
{
    QFile file(QStringLiteral(":/res/style/review-app-permissions-window.qss"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

void SCReviewAppPermissionsWindow::updatePermissionStates()
{
    const bool screen = checkScreenRecordingPermission();
    const bool camera = checkCameraPermission();
    const bool microphone = checkMicrophonePermission();
    const bool accessibility = checkAccessibilityPermission();
    const bool cameraNewlyGranted = camera && !ui->requestCameraAccessBtn->property("granted").toBool();

    setGrantedState(ui->openScreenRecordingPreferencesBtn, screen, tr("Open Screen Recording Preferences"));
    setGrantedState(ui->requestCameraAccessBtn, camera, tr("Request Access"));
    setGrantedState(ui->requestMicrophoneAccessBtn, microphone, tr("Request Access"));
    setGrantedState(ui->openAccessibilityPreferencesBtn, accessibility, tr("Open Accessibility Preferences"));

    if (cameraNewlyGranted)
        emit cameraPermissionGranted();
}

void SCReviewAppPermissionsWindow::startPermissionCheckTimer()
{
    if (!permissionCheckTimer) {
        permissionCheckTimer = new QTimer(this);
        permissionCheckTimer->setInterval(kPermissionPollMs);
        connect(permissionCheckTimer, &QTimer::timeout, this, &SCReviewAppPermissionsWindow::updatePermissionStates);
    }
    permissionCheckTimer->start();
}

void SCReviewAppPermissionsWindow::stopPermissionCheckTimer()
{
    if (permissionCheckTimer)
        permissionCheckTimer->stop();
}

void SCReviewAppPermissionsWindow::onOpenScreenRecordingPreferences()
{
    if (!requestScreenRecordingPermission())
        openSystemPreferences("ScreenCapture");
    updatePermissionStates();
}

void SCReviewAppPermissionsWindow::onRequestMicrophoneAccess()
{
    if (!requestMicrophonePermission())
        openSystemPreferences("Microphone");
    updatePermissionStates();
}

void SCReviewAppPermissionsWindow::onRequestCameraAccess()
{
    if (!requestCameraPermission())
        openSystemPreferences("Camera");
    updatePermissionStates();
}

void SCReviewAppPermissionsWindow::onOpenAccessibilityPreferences()
{
    if (!requestAccessibilityPermission())
        openSystemPreferences("Accessibility");
    updatePermissionStates();
}

void SCReviewAppPermissionsWindow::onInstallAudioDriver()
{
    onRequestMicrophoneAccess();

    ui->installDriverBtn->setProperty("granted", false);
    ui->installDriverBtn->setEnabled(false);
    ui->installDriverBtn->setText(tr("Installing Driver"));

    installProgressDots = 0;
    if (!installProgressTimer) {
        installProgressTimer = new QTimer(this);
        installProgressTimer->setInterval(kInstallTickMs);
        connect(installProgressTimer, &QTimer::timeout, this, &SCReviewAppPermissionsWindow::onInstallProgressTick);
    }
    installProgressTimer->start();

    // The task shares nothing with the window: closing the window meanwhile takes the watcher along,
    // and the result is then dropped.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        onInstallFinished(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([] { return PulseSpeakerSetup::install(); }));
}

void SCReviewAppPermissionsWindow::onInstallProgressTick()
{
    installProgressDots = (installProgressDots + 1) % 4;
    ui->installDriverBtn->setText(tr("Installing Driver") + QString(installProgressDots, QLatin1Char('.')));
}

void SCReviewAppPermissionsWindow::onInstallFinished(bool installed)
{
    if (installProgressTimer)
        installProgressTimer->stop();
    if (installed) {
        setGrantedState(ui->installDriverBtn, true, tr("Install Driver"));
        ui->installDriverBtn->setText(tr("Driver Installed"));
        emit audioDriverInstalled();
    } else {
        setGrantedState(ui->installDriverBtn, false, tr("Install Driver"));
        emit audioDriverNotInstalled();
    }
}

void SCReviewAppPermissionsWindow::closeEvent(QCloseEvent* event)
{
    stopPermissionCheckTimer();
    emit closed();
    QMainWindow::closeEvent(event);
}

bool SCReviewAppPermissionsWindow::checkScreenRecordingPermission()
{
    return ::checkScreenRecordingPermission();
}

bool SCReviewAppPermissionsWindow::checkCameraPermission()
{
    return ::checkCameraPermission();
}

bool SCReviewAppPermissionsWindow::checkMicrophonePermission()
{
    return ::checkMicrophonePermission();
}

bool SCReviewAppPermissionsWindow::checkAccessibilityPermission()
{
    return ::checkAccessibilityPermission();
}
