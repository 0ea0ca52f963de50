// The tray icon, the menu bar, the in-window menu and bringing the window back.

#include "mainwindow/sc-main-window.h"

#include "foundation/sc-format-tables.h"
#include "foundation/sc-logger.h"
#include "overlays/sc-quick-record-bar.h"
#include "platform/macos-helpers.h"
#include "platform/macos-tray-workaround.h"
#include "widgets/app-menu.h"
#include "widgets/sc-message-window.h"

#include "ui_sc-main-window.h"

#include <QActionGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>

namespace {

const QString kGuidePath = QStringLiteral("/guide/get-started-with-zentravo/");
const QString kFaqPath = QStringLiteral("/support-center/");

}

void SCMainWindow::initTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        SCLogger::instance()->debug(QStringLiteral("System tray unavailable; keeping close-to-quit behaviour"));
        return;
    }
    buildTrayIcon();
}

void SCMainWindow::buildTrayIcon()
{
    trayMenu = new QMenu(this);
    trayMenu->setStyleSheet(menuStyleSheet());
    const auto add = [this](const QString& text, auto&& slot) {
        QAction* action = trayMenu->addAction(text);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add(tr("Show Zentravo"), [this] {
        activateApplication();
        showFromTray();
    });
    trayMenu->addSeparator();
    trayRecordFullScreenAction = add(tr("Record Full Screen"), [this] { startRecordingFromTray(FullScreenMode); });
    trayRecordRegionAction = add(tr("Record Region"), [this] { startRecordingFromTray(RegionMode); });
    trayRecordWindowAction = add(tr("Record Window"), [this] { startRecordingFromTray(WindowMode); });
    trayStopRecordingAction = add(tr("Stop Recording"), [this] {
        stopRecording();
        showFromTray();
    });
    trayScreenshotAction = add(tr("Screenshot"), [this] { onScreenshotHotkey(); });
    trayMenu->addSeparator();
    add(tr("Preferences"), [this] { onSettingsClicked(); });
    trayMenu->addSeparator();
    add(tr("Quit Zentravo"), [this] { quitApplication(); });

    // A full-colour icon: the panels here do not recolour mask images, and it must show on dark and light ones.
    const QIcon icon(QStringLiteral(":/res/forms/images/tray.svg"));
    if (!installMacTrayMenuWorkaround())
        SCLogger::instance()->warning(QStringLiteral("Could not install the macOS tray menu compatibility guard"));
    trayIcon = new QSystemTrayIcon(icon, this);
    trayIcon->setContextMenu(trayMenu);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &SCMainWindow::onTrayActivated);
    trayIcon->show();
    updateShortcutHints();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    installDockReopenHandler([this] {
        if (isHidden())
            showFromTray();
    });
    updateTrayState();
}

void SCMainWindow::onTrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
        showFromTray();
}

void SCMainWindow::updateTrayState()
{
    if (!trayIcon)
        return;
    const bool busy = isRecording || isExternalRecorderActive();
    for (QAction* record : { trayRecordFullScreenAction, trayRecordRegionAction, trayRecordWindowAction }) {
        if (record)
            record->setVisible(!busy);
    }
    if (trayStopRecordingAction)
        trayStopRecordingAction->setVisible(busy);
    trayIcon->setToolTip(busy ? tr("Zentravo - recording in progress") : tr("Zentravo - ready to record"));
}

void SCMainWindow::showFromTray()
{
    if (quickRecordBar)
        quickRecordBar->hide();
    show();
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    raise();
    activateWindow();
    updateQuickRecordBar();
}

void SCMainWindow::showNotice(const QString& title, const QString& text)
{
    // One notice at a time.
    if (notice && notice->isVisible()) {
        notice->setTitle(title);
        notice->setMessage(text);
        return;
    }
    showFromTray();
    notice = new SCMessageWindow(this);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->setWindowModality(Qt::NonModal);
    notice->setMessageType(SCMessageWindow::Warning);
    notice->setTitle(title);
    notice->setMessage(text);
    notice->setStandardButtons(SCMessageWindow::Ok);
    notice->adjustSize();
    notice->move(geometry().center() - notice->rect().center());
    notice->show();
    notice->raise();
    notice->activateWindow();
}

void SCMainWindow::activateFromAnotherLaunch()
{
    SCLogger::instance()->info(QStringLiteral("[single-instance] another launch asked this instance to come to the front"));
    activateApplication();
    showFromTray();
}

void SCMainWindow::startRecordingFromTray(int mode)
{
    showFromTray();
    if (activateRecordingMode(mode) && mode == FullScreenMode)
        startRecording(false);
}

void SCMainWindow::setupMacOSMenuBar()
{
    appMenuBar = new QMenuBar(this);
    appMenuBar->setNativeMenuBar(true);

    QMenu* appMenu = appMenuBar->addMenu(QStringLiteral("Zentravo"));
    QAction* about = appMenu->addAction(tr("About") + QStringLiteral(" Zentravo"), this, &SCMainWindow::onAboutClicked);
    about->setMenuRole(QAction::AboutRole);
    appMenu->addSeparator()->setMenuRole(QAction::ApplicationSpecificRole);
    QAction* preferences = appMenu->addAction(tr("Preferences") + QStringLiteral("..."), this, &SCMainWindow::onSettingsClicked);
    preferences->setMenuRole(QAction::PreferencesRole);
    appMenu->addSeparator()->setMenuRole(QAction::ApplicationSpecificRole);
    QAction* quit = appMenu->addAction(tr("Quit") + QStringLiteral(" Zentravo"), this, &SCMainWindow::quitApplication);
    quit->setMenuRole(QAction::QuitRole);
    quit->setShortcut(QKeySequence::Quit);

    QMenu* languageMenu = appMenuBar->addMenu(tr("Language"));
    auto* languages = new QActionGroup(this);
    languages->setExclusive(true);
    const QString current = settings.value(QStringLiteral("general/language")).toString();
    for (auto it = LANGUAGE_STRINGS.cbegin(); it != LANGUAGE_STRINGS.cend(); ++it) {
        const QString code = it.value();
        QAction* action = languageMenu->addAction(LANGUAGE_NAME_STRINGS.value(it.key()));
        action->setCheckable(true);
        action->setChecked(code == current);
        languages->addAction(action);
        connect(action, &QAction::triggered, this, [this, code] { changeLanguage(code); });
    }

    QMenu* helpMenu = appMenuBar->addMenu(tr("Help"));
    helpMenu->addAction(tr("Guide"), this, [this] { openWebPage(kGuidePath); });
    helpMenu->addAction(tr("FAQ"), this, [this] { openWebPage(kFaqPath); });
    helpMenu->addAction(tr("Open Log Folder"), this, &SCMainWindow::openLogFolder);
    helpMenu->addSeparator();
    helpMenu->addAction(tr("Check for Updates") + QStringLiteral("..."), this, [this] { showUpgradeWindow({}); });

    // Without a global-menu service the bar would be a child widget over the title bar: hide it, and
    // keep its Quit shortcut on the window.
    if (!appMenuBar->isNativeMenuBar()) {
        appMenuBar->hide();
        quit->setShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_Q));
        addAction(quit);
    }
}

void SCMainWindow::onMenuClicked()
{
    auto* menu = new AppMenu(this);
    const auto icon = [](const QString& name) { return AppMenu::tintedIcon(QStringLiteral(":/res/forms/images/") + name); };

    menu->addAction(icon(QStringLiteral("settings-white.svg")), tr("Preferences"), this, &SCMainWindow::onSettingsClicked);

    auto* languageMenu = new AppMenu(tr("Language"), menu);
    languageMenu->setIcon(icon(QStringLiteral("menu-language.svg")));
    const QString current = settings.value(QStringLiteral("general/language")).toString();
    QString currentName;
    for (auto it = LANGUAGE_STRINGS.cbegin(); it != LANGUAGE_STRINGS.cend(); ++it) {
        const QString code = it.value();
        const QString name = LANGUAGE_NAME_STRINGS.value(it.key());
        QAction* action = languageMenu->addAction(name);
        action->setCheckable(true);
        action->setChecked(code == current);
        if (code == current)
            currentName = name;
        connect(action, &QAction::triggered, this, [this, code] { changeLanguage(code); });
    }
    QAction* languageItem = menu->addMenu(languageMenu);

    const bool floatingBarOn = settings.value(QStringLiteral("recording/floatingBar"), true).toBool();
    QAction* floatingBar = menu->addAction(icon(QStringLiteral("menu-floating-bar.svg")), tr("Floating recording bar"));
    floatingBar->setObjectName(QStringLiteral("floatingRecordingBarAction"));
    connect(floatingBar, &QAction::triggered, this, [this, floatingBarOn] { toggleFloatingBar(floatingBarOn); });

    menu->addSeparator();
    menu->addAction(icon(QStringLiteral("menu-update.svg")), tr("Check for Updates"), this, [this] { showUpgradeWindow({}); });

    auto* helpMenu = new AppMenu(tr("Help"), menu);
    helpMenu->setIcon(icon(QStringLiteral("question.svg")));
    helpMenu->addAction(tr("Guide"), this, [this] { openWebPage(kGuidePath); });
    helpMenu->addAction(tr("FAQ"), this, [this] { openWebPage(kFaqPath); });
    helpMenu->addAction(tr("Open Log Folder"), this, &SCMainWindow::openLogFolder);
    menu->addMenu(helpMenu);

    QAction* about = menu->addAction(icon(QStringLiteral("info.svg")), tr("About Zentravo"), this, &SCMainWindow::onAboutClicked);
    menu->addSeparator();
    menu->addAction(icon(QStringLiteral("menu-quit.svg")), tr("Quit Zentravo"), this, &SCMainWindow::quitApplication);

    menu->setTrailingText(languageItem, currentName);
    menu->setTrailingText(about, QCoreApplication::applicationVersion());
    menu->setSwitch(floatingBar, floatingBarOn);

    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    menu->popup(ui->menuBtn->mapToGlobal(QPoint(0, ui->menuBtn->height() + 5)));
}

void SCMainWindow::changeLanguage(const QString& code)
{
    settings.setValue(QStringLiteral("general/language"), code);
    onLanguageChanged(code);
}

void SCMainWindow::toggleFloatingBar(bool wasOn)
{
    const bool on = !wasOn;
    settings.setValue(QStringLiteral("recording/floatingBar"), on);
    quickRecordBarRequested = on;
    quickRecordBarDismissed = false;
    updateQuickRecordBar();
}

void SCMainWindow::openWebPage(const QString& path)
{
    QString host = services.endpoints.webHost.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (!host.isEmpty())
        QDesktopServices::openUrl(QUrl(host + path));
}

void SCMainWindow::openLogFolder()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(SCLogger::defaultLogDirectory()));
}
