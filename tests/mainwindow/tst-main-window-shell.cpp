// The main window's hotkeys, tray, menus and update check on the offscreen platform, with the fake
// hotkey desktop, a fake engine and a loopback HTTP server.

#include "sc-main-window-fixture.h"

#include "foundation/sc-hotkeys.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-settings-format.h"
#include "overlays/sc-countdown-widget.h"
#include "platform/macos-permission-handler-fake.h"
#include "platform/qhotkey-fake-backend.h"
#include "platform/qhotkey.h"
#include "sc-loopback-http-server.h"
#include "sc-test-env.h"
#include "widgets/app-menu.h"
#include "widgets/sc-message-window.h"

#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMenuBar>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTcpServer>
#include <QTimer>
#include <QTest>
#include <QToolButton>

namespace {

QStringList texts(const QList<QAction*>& actions, bool visibleOnly = false)
{
    QStringList result;
    for (QAction* action : actions) {
        if (visibleOnly && !action->isVisible())
            continue;
        result << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return result;
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Clicks the open `menu`'s row of `action` with the mouse; a row with a submenu opens it. False when
// the menu or the submenu is not on screen.
bool clickRow(QMenu* menu, QAction* action)
{
    if (!menu || !action || !SCTestEnv::waitFor([menu] { return menu->isVisible(); }, 5000))
        return false;
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    QMenu* submenu = action->menu();
    return !submenu || SCTestEnv::waitFor([submenu] { return submenu->isVisible(); }, 5000);
}


}

class MainWindowShellTest : public QObject {
    Q_OBJECT

private:
    SCFakeEngine::Log log;
    std::unique_ptr<FakePermissionHandler> permissions;
    std::unique_ptr<QHotkeyFakeBackend> desktop;
    std::shared_ptr<SCTestWindows> windows;
    QStringList messages; // per message box: its title and its label texts, joined by "|"

    std::unique_ptr<SCTestMainWindow> makeWindow(const SCEndpoints& endpoints = {})
    {
        SCMainWindowServices services = fakeServices(log, {}, windows);
        services.endpoints = endpoints;
        auto window = std::make_unique<SCTestMainWindow>(std::move(services));
        QCoreApplication::processEvents();
        return window;
    }

private Q_SLOTS:
    void init()
    {
        clearStore();
        // Starts go straight to recording; the tests about the countdown set its length themselves.
        QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 0);
        log = {};
        permissions = std::make_unique<FakePermissionHandler>();
        permissions->setScreenRecordingGranted(true);
        desktop = std::make_unique<QHotkeyFakeBackend>();
        windows = std::make_shared<SCTestWindows>();
        messages.clear();
        answerAllMessages([this](SCMessageWindow& box) {
            QStringList shown { box.windowTitle() };
            for (QLabel* label : box.findChildren<QLabel*>()) {
                if (!label->text().isEmpty() && label->text() != box.windowTitle())
                    shown << label->text();
            }
            messages << shown.join(u'|');
        });
    }

    void cleanup()
    {
        // Modal windows a test opened must not block the next test's window.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->isModal())
                widget->close();
        }
        SCMessageWindow::setResponder({});
        desktop.reset();
        permissions.reset();
    }

    // ---- Hotkeys ----

    void hotkeys_dispatch_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("effect");
        QTest::newRow("start/stop recording") << int(SCHotkeys::StartStopRecording) << "recording";
        QTest::newRow("region screenshot") << int(SCHotkeys::RegionScreenshot) << "selector";
        QTest::newRow("record region") << int(SCHotkeys::RecordRegion) << "mode 2";
        QTest::newRow("record window") << int(SCHotkeys::RecordWindow) << "mode 1";
        QTest::newRow("record full screen") << int(SCHotkeys::RecordFullScreen) << "mode 0, recording";
        QTest::newRow("full-screen screenshot") << int(SCHotkeys::FullScreenScreenshot) << "fullScreenShotWidget";
        QTest::newRow("window screenshot") << int(SCHotkeys::WindowScreenshot) << "selectWindowShotWidget";
    }

    void hotkeys_dispatch()
    {
        QFETCH(int, action);
        QFETCH(QString, effect);
        auto window = makeWindow();
        window->recordingMode = -1;
        QCOMPARE(window->hotkeys.size(), SCHotkeys::allActions().size());

        QVERIFY(desktop->trigger(SCHotkeys::defaultSequence(SCHotkeys::Action(action))));

        QCOMPARE(hotkeyEffect(*window), effect);
        // Only the recording actions show the main window.
        QCOMPARE(window->isVisible(), effect.startsWith(QStringLiteral("mode")));
    }

    void hotkeys_emptyShortcutHasNoEntry()
    {
        QSettings().setValue(SCHotkeys::settingsKey(SCHotkeys::RegionScreenshot), QString());
        auto window = makeWindow();
        QVERIFY(!window->hotkeys.contains(SCHotkeys::RegionScreenshot));
        QCOMPARE(window->hotkeys.size(), SCHotkeys::allActions().size() - 1);
        QVERIFY(!desktop->grabbed().contains(QKeySequence(Qt::Key_F10)));
        QVERIFY(!loggedText().contains(QStringLiteral("hotkeys/screenshot")));
    }

    void hotkeys_refusedAreLoggedAndListedAfterSave()
    {
        desktop->refuse(QKeySequence(Qt::ControlModifier | Qt::Key_F9));
        desktop->refuse(QKeySequence(Qt::Key_F10));
        auto window = makeWindow();
        QVERIFY(loggedText().contains(QStringLiteral("Could not register the hotkeys/screenshot hotkey (F10)")));
        QVERIFY(loggedText().contains(QStringLiteral("Could not register the hotkeys/recordFullScreen hotkey (Ctrl+F9)")));
        QVERIFY(messages.isEmpty()); // nothing is shown at start
        // A refused hotkey keeps its entry, connected and unregistered.
        QVERIFY(window->hotkeys.contains(SCHotkeys::RegionScreenshot));
        QVERIFY(!window->hotkeys.value(SCHotkeys::RegionScreenshot)->isRegistered());

        window->onSettingsClicked();
        QVERIFY(windows->settingsWindow);
        for (QHotkey* hotkey : std::as_const(window->hotkeys))
            QVERIFY(!hotkey->isRegistered()); // the settings window is open
        Q_EMIT windows->settingsWindow->updateSettings();

        QCOMPARE(messages, QStringList({ QStringLiteral("Hotkeys|These shortcuts are already used by another app or the system. "
                                                        "Choose different keys in Settings:\n\nRegion Screenshot (F10)\n"
                                                        "Record Full Screen (Ctrl+F9)") }));
        QVERIFY(window->hotkeys.value(SCHotkeys::StartStopRecording)->isRegistered());

        // Closing the settings window registers them again, silently.
        windows->settingsWindow->close();
        QVERIFY(SCTestEnv::waitFor([&] { return windows->settingsWindow.isNull(); }, 5000));
        QCOMPARE(messages.size(), 1);
        QVERIFY(window->hotkeys.value(SCHotkeys::RecordWindow)->isRegistered());
        QVERIFY(desktop->trigger(QKeySequence(Qt::Key_F9)));
        QVERIFY(window->isRecording);
    }

    void hotkeys_settingsSaveKeepsFormatAndBarRequest_data()
    {
        QTest::addColumn<bool>("floatingBar");
        QTest::addColumn<bool>("requestedAfter");
        QTest::newRow("bar on keeps the request") << true << true;
        QTest::newRow("bar off clears it") << false << false;
    }

    void hotkeys_settingsSaveKeepsFormatAndBarRequest()
    {
        QFETCH(bool, floatingBar);
        QFETCH(bool, requestedAfter);
        auto window = makeWindow();
        QSettings().setValue("recording/format", "AVI");
        QSettings().setValue("recording/floatingBar", floatingBar);
        window->quickRecordBarRequested = true;
        window->onSettingsSaved();
        QCOMPARE(window->quickRecordBarRequested, requestedAfter);
        QCOMPARE(window->findChild<QComboBox*>("recordFormatComboBox")->currentText(), QStringLiteral("AVI"));
        QCOMPARE(QSettings().value("recording/format").toString(), QStringLiteral("AVI"));
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'/')));
    }

    void hotkeys_recordingHotkey_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("recordingAfter");
        QTest::addColumn<bool>("minimisedAfter");
        QTest::addColumn<bool>("stopCalled");
        QTest::newRow("countdown is cancelled") << "countdown" << false << false << false;
        QTest::newRow("engine recording is stopped") << "engine" << false << false << true;
        QTest::newRow("phone recording is stopped") << "phone" << false << false << false;
        QTest::newRow("idle starts, window untouched") << "idle" << true << true << false;
    }

    void hotkeys_recordingHotkey()
    {
        QFETCH(QString, state);
        QFETCH(bool, recordingAfter);
        QFETCH(bool, minimisedAfter);
        QFETCH(bool, stopCalled);
        auto window = makeWindow();
        window->show();
        window->setWindowState(Qt::WindowMinimized);
        const QKeySequence hotkey = SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording);
        if (state == QStringLiteral("countdown")) {
            // The hotkey pressed while the start's own 3 s countdown is on screen.
            QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 3);
            QPointer<SCCountdownWidget> countdown;
            bool shown = false;
            bool ranOut = false;
            QTimer::singleShot(0, window.get(), [&] {
                countdown = window->countdownWidget;
                shown = countdown && countdown->isVisible();
                if (countdown)
                    connect(countdown, &SCCountdownWidget::countdownFinished, window.get(), [&] { ranOut = true; });
                desktop->trigger(hotkey);
            });
            window->startRecording(false);
            QVERIFY(shown);
            // Stopped, not merely hidden: the start returned without the countdown running out.
            QVERIFY(!ranOut);
            QVERIFY(!countdown);
            QVERIFY(!window->countdownWidget);
            QCOMPARE(window->engine().isRecordingStart(), false);
        } else {
            if (state == QStringLiteral("engine"))
                window->engine().startRecording();
            else if (state == QStringLiteral("phone"))
                window->phoneRecording = true;
            QVERIFY(desktop->trigger(hotkey));
        }

        QCOMPARE(window->isRecording, recordingAfter);
        QCOMPARE(window->isMinimized(), minimisedAfter);
        QCOMPARE(log.calls.contains(QStringLiteral("stopRecording")), stopCalled);
        QVERIFY(!window->countdownCancelled);
    }

    void hotkeys_hintsHiddenWhenRefused()
    {
        desktop->refuse(QKeySequence(Qt::AltModifier | Qt::Key_F9));
        desktop->refuse(QKeySequence(Qt::ControlModifier | Qt::Key_F10));
        auto window = makeWindow();
        window->quickRecordBar = std::make_unique<SCQuickRecordBar>();
        window->initHotkeys();

        // The bar shows each hint in its button's tooltip; a refused shortcut leaves the bare label.
        const auto barHint = [&](const char* button) {
            auto* found = window->quickRecordBar->findChild<QToolButton*>(QLatin1String(button));
            return found ? found->toolTip() : QStringLiteral("(missing)");
        };
        QVERIFY(barHint("quickRecordFullScreenButton").contains(QStringLiteral("Ctrl+F9")));
        QVERIFY(barHint("quickRecordWindowButton").contains(QStringLiteral("Shift+F9")));
        QCOMPARE(barHint("quickRecordRegionButton"), QStringLiteral("Record Region"));
        QVERIFY(barHint("quickRecordScreenshotButton").contains(QStringLiteral("F10")));
        QVERIFY(!barHint("quickRecordScreenshotButton").contains(QStringLiteral("Ctrl+F10")));
        const auto chip = [&](const char* card) {
            return window->screenshotShortcutChips.value(window->findChild<QWidget*>(QLatin1String(card)));
        };
        QVERIFY(chip("fullScreenShotWidget") && chip("selectRegionShotWidget") && chip("selectWindowShotWidget"));
        QVERIFY(chip("fullScreenShotWidget")->isHidden());
        QVERIFY(!chip("selectRegionShotWidget")->isHidden());
        QCOMPARE(chip("selectRegionShotWidget")->text(), QStringLiteral("F10"));
        QCOMPARE(chip("selectWindowShotWidget")->text(), QStringLiteral("Alt+F10"));
    }

    // ---- Tray ----

    void tray_itemsAndTooltip_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<QString>("tooltip");
        const QStringList idle { "Show Zentravo", "-", "Record Full Screen", "Record Region", "Record Window", "Screenshot", "-",
            "Preferences", "-", "Quit Zentravo" };
        const QStringList busy { "Show Zentravo", "-", "Stop Recording", "Screenshot", "-", "Preferences", "-", "Quit Zentravo" };
        QTest::newRow("idle") << "idle" << idle << "Zentravo - ready to record";
        QTest::newRow("engine recording") << "engine" << busy << "Zentravo - recording in progress";
        QTest::newRow("phone recording") << "phone" << busy << "Zentravo - recording in progress";
        QTest::newRow("stopped again") << "stopped" << idle << "Zentravo - ready to record";
    }

    void tray_itemsAndTooltip()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, visible);
        QFETCH(QString, tooltip);
        auto window = makeWindow();
        QVERIFY(!window->trayIcon); // no system tray offscreen
        window->updateTrayState(); // does nothing without an icon
        window->buildTrayIcon();
        QVERIFY(window->trayIcon);
        QCOMPARE(texts(window->trayMenu->actions()).size(), 11);

        if (state == QStringLiteral("engine") || state == QStringLiteral("stopped"))
            window->engine().startRecording();
        if (state == QStringLiteral("stopped"))
            window->engine().stopRecording(false);
        if (state == QStringLiteral("phone")) {
            window->phoneRecording = true;
            window->updateTrayState();
        }
        QCOMPARE(texts(window->trayMenu->actions(), true), visible);
        QCOMPARE(window->trayIcon->toolTip(), tooltip);
    }

    void tray_actions_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("countdown");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("recording");
        QTest::newRow("record full screen starts") << "Record Full Screen" << false << 0 << true;
        QTest::newRow("record region only picks") << "Record Region" << false << 2 << false;
        QTest::newRow("record window only picks") << "Record Window" << false << 1 << false;
        QTest::newRow("full screen during a countdown") << "Record Full Screen" << true << -1 << false;
    }

    void tray_actions()
    {
        QFETCH(QString, item);
        QFETCH(bool, countdown);
        QFETCH(int, mode);
        QFETCH(bool, recording);
        auto window = makeWindow();
        window->buildTrayIcon();
        window->recordingMode = -1;
        if (countdown) {
            // The item chosen while a start's countdown runs; the hotkey then cancels that start.
            QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 3);
            QTimer::singleShot(0, window.get(), [&] {
                actionNamed(window->trayMenu, item)->trigger();
                desktop->trigger(SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording));
            });
            window->startRecording(false);
        } else {
            actionNamed(window->trayMenu, item)->trigger();
        }

        QVERIFY(window->isVisible());
        QCOMPARE(window->recordingMode, mode);
        QCOMPARE(window->isRecording, recording);
    }

    void tray_stopAndScreenshot()
    {
        auto window = makeWindow();
        window->buildTrayIcon();
        window->engine().startRecording();
        window->trayStopRecordingAction->trigger();
        QVERIFY(!window->isRecording);
        QVERIFY(window->isVisible());
        QVERIFY(window->trayRecordFullScreenAction->isVisible());

        window->trayScreenshotAction->trigger();
        QVERIFY(window->hotkeyAreaSelector && window->hotkeyAreaSelector->isVisible());
    }

    void quickBar_screenshotOpensTheRegionSelector()
    {
        auto window = makeWindow();
        QVERIFY(window->quickRecordBar);
        Q_EMIT window->quickRecordBar->screenshotRequested();
        QVERIFY(window->hotkeyAreaSelector && window->hotkeyAreaSelector->isVisible());
    }

    void showFromTray_unminimisesAndHidesTheBar()
    {
        auto window = makeWindow();
        window->quickRecordBar = std::make_unique<SCQuickRecordBar>();
        window->quickRecordBar->show();
        window->show();
        window->setWindowState(Qt::WindowMinimized);
        window->activateFromAnotherLaunch();
        QVERIFY(!window->isMinimized());
        QVERIFY(window->isVisible());
        QVERIFY(!window->quickRecordBar->isVisible());
        QVERIFY(loggedText().contains(QStringLiteral("[single-instance] another launch asked this instance to come to the front")));
    }

    // ---- Menus ----

    void inWindowMenu_items_data()
    {
        QTest::addColumn<QVariant>("language");
        QTest::addColumn<QString>("checked");
        QTest::newRow("German") << QVariant("de_DE") << "Deutsch";
        QTest::newRow("unknown code") << QVariant("xx_XX") << "";
    }

    void inWindowMenu_items()
    {
        QFETCH(QVariant, language);
        QFETCH(QString, checked);
        auto window = makeWindow();
        QSettings().setValue("general/language", language);
        window->show();
        QTest::mouseClick(window->findChild<QPushButton*>("menuBtn"), Qt::LeftButton);
        auto* menu = window->findChild<AppMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(menu);
        QCOMPARE(texts(menu->actions()),
            QStringList({ "Preferences", "Language", "Floating recording bar", "-", "Check for Updates", "Help", "About Zentravo",
                "-", "Quit Zentravo" }));
        QAction* languageItem = actionNamed(menu, QStringLiteral("Language"));
        QCOMPARE(languageItem->property("appMenuTrailingText").toString(), checked);
        QStringList checkedNames;
        for (QAction* action : languageItem->menu()->actions()) {
            if (action->isChecked())
                checkedNames << action->text();
        }
        QCOMPARE(checkedNames.join(u','), checked);
        QCOMPARE(languageItem->menu()->actions().size(), 9);
        QCOMPARE(texts(actionNamed(menu, QStringLiteral("Help"))->menu()->actions()),
            QStringList({ "Guide", "FAQ", "Open Log Folder" }));
        QCOMPARE(actionNamed(menu, QStringLiteral("About Zentravo"))->property("appMenuTrailingText").toString(),
            QCoreApplication::applicationVersion());

        // Choosing a language in its submenu stores it, and the menu closes.
        QPointer<AppMenu> first = menu;
        QVERIFY(clickRow(menu, languageItem));
        QVERIFY(clickRow(languageItem->menu(), actionNamed(languageItem->menu(), QStringLiteral("Français"))));
        QCOMPARE(QSettings().value("general/language").toString(), QStringLiteral("fr_FR"));

        // Each opening builds a new menu; the old one goes once hidden.
        if (first)
            first->hide();
        QVERIFY(SCTestEnv::waitFor([&] { return first.isNull(); }, 5000));
    }

    void inWindowMenu_floatingBar_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shown");
        QTest::newRow("absent shows on") << QVariant() << true;
        QTest::newRow("off") << QVariant(false) << false;
    }

    void inWindowMenu_floatingBar()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        auto window = makeWindow();
        if (stored.isValid())
            QSettings().setValue("recording/floatingBar", stored);
        else
            QSettings().remove("recording/floatingBar");
        window->quickRecordBarDismissed = true;
        window->show();
        QTest::mouseClick(window->findChild<QPushButton*>("menuBtn"), Qt::LeftButton);
        QPointer<AppMenu> menu = window->findChild<AppMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(menu);
        QAction* floating = menu->findChild<QAction*>(QStringLiteral("floatingRecordingBarAction"));
        QVERIFY(floating);
        QCOMPARE(floating->property("appMenuSwitch").toBool(), shown);
        QVERIFY(clickRow(menu, floating));
        QCOMPARE(QSettings().value("recording/floatingBar").toBool(), !shown);
        QCOMPARE(window->quickRecordBarRequested, !shown);
        QVERIFY(!window->quickRecordBarDismissed);
        if (menu)
            menu->hide();
    }

    void menus_targets()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        SCEndpoints endpoints;
        endpoints.webHost = QStringLiteral("https://zentravo.example/");
        auto window = makeWindow(endpoints);
        window->onMenuClicked();
        auto* menu = window->findChild<AppMenu*>(QString(), Qt::FindDirectChildrenOnly);
        QMenu* help = actionNamed(menu, QStringLiteral("Help"))->menu();
        for (const char* item : { "Guide", "FAQ", "Open Log Folder" })
            actionNamed(help, QLatin1String(item))->trigger();
        actionNamed(menu, QStringLiteral("Check for Updates"))->trigger();
        actionNamed(menu, QStringLiteral("About Zentravo"))->trigger();
        menu->hide();

        QCOMPARE(catcher.opened,
            QList<QUrl>({ QUrl("https://zentravo.example/guide/get-started-with-zentravo/"),
                QUrl("https://zentravo.example/support-center/"), QUrl::fromLocalFile(SCLogger::defaultLogDirectory()) }));
        QCOMPARE(windows->upgradeInfos, QList<QJsonObject>({ QJsonObject() }));
        QCOMPARE(windows->aboutWindows, 1);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    void menus_noWebHostOpensNothing()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        auto window = makeWindow();
        window->onMenuClicked();
        auto* menu = window->findChild<AppMenu*>(QString(), Qt::FindDirectChildrenOnly);
        actionNamed(actionNamed(menu, QStringLiteral("Help"))->menu(), QStringLiteral("Guide"))->trigger();
        menu->hide();
        QVERIFY(catcher.opened.isEmpty());
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void menuBar_hiddenWithQuitShortcut()
    {
        QSettings().setValue("general/language", "it_IT");
        // No floating bars: the full-screen toolbar, back once the window shows, would take the activation
        // on this platform, which activates every window it shows.
        QSettings().setValue("recording/floatingBar", false);
        auto window = makeWindow();
        QVERIFY(window->appMenuBar);
        QVERIFY(window->appMenuBar->isHidden());
        QCOMPARE(texts(window->appMenuBar->actions()), QStringList({ "Zentravo", "Language", "Help" }));
        QMenu* languages = window->appMenuBar->actions().at(1)->menu();
        QCOMPARE(languages->actions().size(), 9);
        QCOMPARE(actionNamed(languages, QStringLiteral("Italiano"))->isChecked(), true);
        QCOMPARE(texts(window->appMenuBar->actions().at(2)->menu()->actions()),
            QStringList({ "Guide", "FAQ", "Open Log Folder", "-", "Check for Updates..." }));

        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window->windowHandle(), Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(window->quitting);
    }

    // ---- Update check ----

    void updateCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("opens");
        const auto json = [](const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); };
        const auto document = [json](const char* version, const char* url = "https://x/dl") {
            const QJsonObject entry { { "version", QLatin1String(version) }, { "size", "80 MB" }, { "date", "2026-12-01" },
                { "url", QLatin1String(url) }, { "change", QJsonArray { "a" } } };
            return json({ { "linux", entry }, { "other", 1 } });
        };
        QTest::newRow("newer patch") << 200 << document("4.5.1") << true;
        QTest::newRow("newer minor, fewer segments") << 200 << document("4.6") << true;
        QTest::newRow("numeric, not text order") << 200 << document("4.10.0") << true;
        QTest::newRow("extra segment") << 200 << document("4.5.0.1") << true;
        QTest::newRow("suffix ignored") << 200 << document("4.6.0-beta") << true;
        QTest::newRow("equal") << 200 << document("4.5.0") << false;
        QTest::newRow("fewer segments is older") << 200 << document("4.5") << false;
        QTest::newRow("leading letter") << 200 << document("v4.6") << false;
        QTest::newRow("malformed") << 200 << QByteArray("not json") << false;
        QTest::newRow("array") << 200 << QByteArray("[1]") << false;
        QTest::newRow("macOS member only") << 200 << json({ { "mac", QJsonObject { { "version", "9.0" } } } }) << false;
        QTest::newRow("member not an object") << 200 << json({ { "linux", "9.0" } }) << false;
        QTest::newRow("404") << 404 << document("9.0") << false;
        QTest::newRow("download page over http") << 200 << document("9.0", "http://x/dl") << false;
        QTest::newRow("download page without host") << 200 << document("9.0", "https:dl") << false;
    }

    void updateCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, opens);
        SCLoopbackHttpServer server;
        server.status = status;
        server.body = body;
        SCEndpoints endpoints;
        endpoints.updateHost = server.base() + QStringLiteral("/");
        auto window = makeWindow(endpoints);
        window->checkForUpgrade();
        const auto managers = [&] { return window->findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly); };
        QCOMPARE(managers().size(), 1);
        QVERIFY(SCTestEnv::waitFor([&] { return managers().isEmpty(); }, 10000));

        QCOMPARE(server.requests.size(), 1);
        QCOMPARE(server.requests.first().line, QByteArray("GET /zentravo/upgrade.json HTTP/1.1"));
        QCOMPARE(windows->upgradeInfos.size(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(windows->upgradeInfos.first(), QJsonDocument::fromJson(body).object());
    }

    // A host that accepts the request and never answers: the check gives up within its limit.
    void updateCheck_silentHostTimesOut()
    {
        SCLoopbackHttpServer server;
        server.answer = false;
        SCEndpoints endpoints;
        endpoints.updateHost = server.base();
        auto window = makeWindow(endpoints);
        window->upgradeCheckTimeoutMs = 300;
        window->checkForUpgrade();
        QVERIFY(SCTestEnv::waitFor(
            [&] { return window->findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly).isEmpty(); }, 10000));
        QCOMPARE(server.requests.size(), 1);
        QVERIFY(windows->upgradeInfos.isEmpty());
    }

    void updateCheck_refusedAndNoHost()
    {
        quint16 port = 0;
        {
            QTcpServer closed;
            closed.listen(QHostAddress::LocalHost, 0);
            port = closed.serverPort();
        }
        SCEndpoints endpoints;
        endpoints.updateHost = QStringLiteral("http://127.0.0.1:%1").arg(port);
        auto window = makeWindow(endpoints);
        window->checkForUpgrade();
        QVERIFY(SCTestEnv::waitFor(
            [&] { return window->findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly).isEmpty(); }, 10000));
        QVERIFY(windows->upgradeInfos.isEmpty());

        auto quiet = makeWindow();
        quiet->checkForUpgrade();
        QVERIFY(quiet->findChildren<QNetworkAccessManager*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        QVERIFY(windows->upgradeInfos.isEmpty());
    }
};

int main(int argc, char** argv)
{
    return runMainWindowTest<MainWindowShellTest>(argc, argv, "offscreen");
}

#include "tst-main-window-shell.moc"
