#include "mainwindow/sc-main-window.h"

#include "engine/sc-mouse-tracker.h"
#include "engine/sc-obs-wrapper.h"
#include "engine/sc-screenshot-saver.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-google-analytics.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-startup-notices.h"
#include "foundation/sc-translator.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-quick-record-bar.h"
#include "overlays/sc-screenshot-region-window.h"
#include "overlays/sc-window-highlighter.h"
#include "phones/sc-airplay-recorder.h"
#include "phones/sc-android-recorder.h"
#include "phones/sc-phone-preview-window.h"
#include "platform/qwk-widget-window-agent.h"
#include "widgets/sc-helpers.h"
#include "widgets/sc-message-window.h"

#include "ui_sc-main-window.h"

#include <algorithm>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// A services value with every part present: missing parts get the program's own.
SCMainWindowServices completed(SCMainWindowServices services)
{
    if (!services.engineFactory)
        services.engineFactory = SCMainWindowServices::defaults().engineFactory;
    if (!services.secondaryWindows)
        services.secondaryWindows = std::make_shared<SCSecondaryWindowsDefault>(services.endpoints);
    return services;
}

}

SCMainWindow::SCMainWindow(QWidget* parent)
    : SCMainWindow(SCMainWindowServices::defaults(), parent)
{
}

SCMainWindow::SCMainWindow(SCMainWindowServices servicesIn, QWidget* parent)
    : QMainWindow(parent)
    , ui(new Ui_SCMainWindow)
    , services(completed(std::move(servicesIn)))
    , obsWrapper(services.engineFactory())
    , androidRecorder(std::make_unique<SCAndroidRecorder>(nullptr, services.phoneToolsFolder))
    , airPlayRecorder(std::make_unique<SCAirPlayRecorder>(nullptr, services.phoneToolsFolder))
    , screenshotSaver(std::make_unique<SCScreenshot>(this))
    , fileManager(services.secondaryWindows->createFileList())
    , recordTargetScreen(QGuiApplication::primaryScreen())
    , desktopCaptureBackend(settings, {})
    , analytics(new SCGoogleAnalytics(services.endpoints.analyticsEndpoint, this))
{
    ui->setupUi(this);

    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    agent->setTitleBar(ui->titleFrame);
    agent->setHitTestVisible(ui->menuWidget);

    setWindowTitle(QStringLiteral("Zentravo"));
    SCLogger::instance()->initialize(QString());
    loadStyleSheet();
    setupDefaultSettings();
    setupAndroidUi();
    setupVirtualDisplayUi();
    initUIStatus();
    setupUpgradeCheck();
    setupUIConnections();
    setupRecordTargetsMenu();
    initHotkeys();
    initTrayIcon();

    qApp->installEventFilter(new SCMainWindowInternal::ApplicationQuitFilter(this, [this] {
        quitting = true;
        startPendingOnPermissions = false;
    }));
    connect(qApp, &QCoreApplication::aboutToQuit, this, &SCMainWindow::stopRecordingBeforeExit);

    if (settings.value(QStringLiteral("general/firstRun")).toBool()) {
        // Cleared first, so a page that fails to open is not tried again at every start.
        settings.setValue(QStringLiteral("general/firstRun"), false);
        const QUrl page(services.endpoints.postInstallUrl);
        if (page.isValid() && !page.isEmpty())
            QDesktopServices::openUrl(page);
    }

    ui->winCtrlWidget->hide();
    ui->logoLabel->hide();
    if (auto* titleLayout = qobject_cast<QHBoxLayout*>(ui->titleFrame->layout()))
        Helpers::centerTitleWidgetForMacOS(titleLayout);
    setupMacOSMenuBar();

    initializeOBS();
    initRecordingTimer();
    setupOBSConnection();
    QTimer::singleShot(0, this, [this] { initSettingsToUI(); });
    initQuickRecordBar();
    recoverUnfinishedRecordings();

    analytics->initialize(services.endpoints.analyticsMeasurementId, services.endpoints.analyticsApiSecret);
    analytics->trackEvent(QStringLiteral("app_startup"),
        { { QStringLiteral("version"), QCoreApplication::applicationVersion() },
            { QStringLiteral("platform"), SCGoogleAnalytics::platformName() },
            { QStringLiteral("timestamp"), QDateTime::currentDateTime().toString(Qt::ISODate) } });
}

SCMainWindow::~SCMainWindow()
{
    quitting = true;
    if (quickRecordVisibilityFilter)
        qApp->removeEventFilter(quickRecordVisibilityFilter);
    quickRecordBar.reset();
    hidePhonePreview();

    // Nothing that goes down with the window may call back into it half destroyed: the review window's
    // destruction handler reads the form's switches, which are gone before the base class deletes it.
    for (QObject* sender : { static_cast<QObject*>(androidRecorder.get()), static_cast<QObject*>(airPlayRecorder.get()),
             static_cast<QObject*>(phonePreviewWindow.data()), static_cast<QObject*>(reviewPermissionsWindow) }) {
        if (sender)
            QObject::disconnect(sender, nullptr, this, nullptr);
    }

    if (mouseTracker && mouseTracker->isTracking()) {
        mouseTracker->stopTracking();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir(folder).mkpath(QStringLiteral("."));
        const QString path = folder + QStringLiteral("/mouse_tracking_data.json");
        mouseTracker->saveToJson(path);
        qDebug() << "Mouse tracking data saved to:" << path;
    }
    delete ui;
}

void SCMainWindow::setTranslator(std::shared_ptr<SCTranslator> translatorIn)
{
    translator = std::move(translatorIn);
}

void SCMainWindow::stopRecordingBeforeExit()
{
    quitting = true;
    updateQuickRecordBar();
    if (isRecording || isExternalRecorderActive())
        stopRecording();
}

void SCMainWindow::quitApplication()
{
    if (isRecording || isExternalRecorderActive()) {
        SCMessageWindow box(this);
        box.setCompactLayout();
        box.setMessageType(SCMessageWindow::Question);
        box.setTitle(tr("Quit Zentravo"));
        box.setMessage(tr("A recording is in progress.") + QStringLiteral("\n")
            + tr("Quitting will stop it and save what has been captured so far."));
        box.setStandardButtons(SCMessageWindow::Ok | SCMessageWindow::Cancel);
        box.setButtonText(SCMessageWindow::Ok, tr("Stop and Quit"));
        box.setButtonText(SCMessageWindow::Cancel, tr("Keep Recording"));
        box.adjustSize();
        centerChildWindow(&box);
        box.exec();
        if (box.clickedButton() != SCMessageWindow::Ok)
            return;
    }
    quitting = true;
    updateQuickRecordBar();
    close();
    QCoreApplication::quit();
}

void SCMainWindow::closeEvent(QCloseEvent* event)
{
    if (screenshotRegionWindow)
        screenshotRegionWindow->hide();
    if (trayIcon && !quitting) {
        hide();
        event->ignore();
        return;
    }
    if (isRecording || isExternalRecorderActive())
        stopRecording();
    quitting = true;
    updateQuickRecordBar();
    event->accept();
}

bool SCMainWindow::nativeEvent(const QByteArray& eventType, void* message, qintptr* result)
{
    return QWidget::nativeEvent(eventType, message, result);
}

void SCMainWindow::centerChildWindow(QWidget* child)
{
    if (!child)
        return;
    const QPoint centre = geometry().center();
    QRect placed(QPoint(centre.x() - child->width() / 2, centre.y() - child->height() / 2), child->size());
    // Whole on the main window's screen, so that its title bar stays within reach.
    if (const QScreen* screen = QGuiApplication::screenAt(centre)) {
        const QRect room = screen->availableGeometry();
        placed.moveLeft(std::clamp(placed.left(), room.left(), std::max(room.left(), room.right() + 1 - placed.width())));
        placed.moveTop(std::clamp(placed.top(), room.top(), std::max(room.top(), room.bottom() + 1 - placed.height())));
    }
    child->move(placed.topLeft());
}

void SCMainWindow::showStartupNotices()
{
    for (const SCStartupNotices::Notice& notice : SCStartupNotices::take())
        SCMessageWindow::warning(this, notice.title, notice.text, SCMessageWindow::Ok);
}

namespace SCMainWindowInternal {

ApplicationQuitFilter::ApplicationQuitFilter(QObject* parent, std::function<void()> onQuitIn)
    : QObject(parent)
    , onQuit(std::move(onQuitIn))
{
}

ApplicationQuitFilter::~ApplicationQuitFilter() = default;

bool ApplicationQuitFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::Quit && onQuit)
        onQuit();
    return false;
}

}
