// The main window's hotkeys and tray on a real X display (Xvfb, openbox and a system tray): keys pressed
// with xdotool, a combination held by another X client, and closing the window to the tray.

#include "sc-main-window-fixture.h"

#include "foundation/sc-hotkeys.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-settings-format.h"
#include "platform/qhotkey.h"
#include "sc-test-env.h"
#include "widgets/sc-message-window.h"
#include "windows/sc-settings-window.h"

#include <algorithm>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QProcess>
#include <QTest>

namespace {

constexpr int kWaitMs = 10000;

// Another X client holding Ctrl+F9 until it is stopped.
class OtherClient {
public:
    QString start()
    {
        m_process.start(QStringLiteral(GRAB_HELPER), { QStringLiteral("0xffc6") }); // XK_F9
        if (!m_process.waitForStarted(kWaitMs))
            return QStringLiteral("not started");
        SCTestEnv::waitFor([&] { return m_process.canReadLine(); }, kWaitMs);
        return QString::fromLatin1(m_process.readLine()).trimmed();
    }
    ~OtherClient()
    {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(kWaitMs)) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

private:
    QProcess m_process;
};

// The secondary windows with the real settings window, so that Save is its own button.
class RealSettingsWindows : public SCTestWindows {
public:
    QPointer<SCSettingsWindow> real;
    QWidget* createSettingsWindow() override
    {
        real = new SCSettingsWindow(QStringList {}, nullptr);
        return real;
    }
};

bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::run(QStringLiteral("xdotool"), arguments) == 0;
}

bool clickAt(const QPoint& global, int button = 1)
{
    return xdotool({ QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
        QStringLiteral("click"), QString::number(button) });
}

// Clicks the middle of `widget`, placing the pointer relative to its window where the X server has
// that window: a window the window manager is still placing is clicked where it is, not where this
// process last heard it was.
bool clickOn(const QWidget* widget)
{
    if (!widget)
        return false;
    const QWidget* window = widget->window();
    const QPoint inside = widget->mapTo(window, widget->rect().center());
    return xdotool({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window->winId()),
        QString::number(inside.x()), QString::number(inside.y()), QStringLiteral("click"), QStringLiteral("1") });
}

// Opens the tray icon's menu with a right click on the icon in the tray and clicks its row `action`.
bool chooseInTrayMenu(SCTestMainWindow& window, QAction* action)
{
    const QRect icon = window.trayIcon->geometry();
    if (icon.isEmpty() || !clickAt(icon.center(), 3))
        return false;
    QMenu* menu = window.trayMenu;
    if (!SCTestEnv::waitFor([menu] { return menu->isVisible(); }, kWaitMs) || !action->isVisible())
        return false;
    return clickAt(menu->mapToGlobal(menu->actionGeometry(action).center()))
        && SCTestEnv::waitFor([menu] { return !menu->isVisible(); }, kWaitMs);
}

}

class MainWindowShellDesktopTest : public QObject {
    Q_OBJECT

private:
    SCFakeEngine::Log log;
    std::shared_ptr<SCTestWindows> windows;
    QStringList messages;

    std::unique_ptr<SCTestMainWindow> makeWindow()
    {
        auto window = std::make_unique<SCTestMainWindow>(fakeServices(log, {}, windows));
        QCoreApplication::processEvents();
        return window;
    }

private Q_SLOTS:
    void init()
    {
        clearStore();
        // Starts go straight to recording: no test here is about the countdown.
        QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 0);
        log = {};
        windows = std::make_shared<SCTestWindows>();
        messages.clear();
        answerAllMessages([this](SCMessageWindow& box) {
            for (QLabel* label : box.findChildren<QLabel*>())
                messages << label->text();
            messages << box.windowTitle();
        });
    }

    void cleanup()
    {
        SCMessageWindow::setResponder({});
        // Whatever a row left on screen (a selector, a highlighter, a deferred delete not yet run)
        // would stand over the next row's clicks.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top->isVisible()) {
                qInfo() << "left on screen:" << top->metaObject()->className() << top->geometry();
                top->hide();
            }
        }
        QVERIFY(SCTestEnv::waitFor([] {
            const QWidgetList tops = QApplication::topLevelWidgets();
            return std::none_of(tops.cbegin(), tops.cend(), [](const QWidget* top) { return top->isVisible(); });
        }, kWaitMs));
    }

    void keys_reachTheirActions_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("effect");
        QTest::newRow("F9 starts recording") << "F9" << "recording";
        QTest::newRow("F10 opens the region selector") << "F10" << "selector";
        QTest::newRow("Alt+F9 enters region mode") << "alt+F9" << "mode 2";
        QTest::newRow("Shift+F9 enters window mode") << "shift+F9" << "mode 1";
        QTest::newRow("Ctrl+F9 records the full screen") << "ctrl+F9" << "mode 0, recording";
        QTest::newRow("Ctrl+F10 full-screen screenshot") << "ctrl+F10" << "fullScreenShotWidget";
        QTest::newRow("Alt+F10 window screenshot") << "alt+F10" << "selectWindowShotWidget";
    }

    void keys_reachTheirActions()
    {
        QFETCH(QString, keys);
        QFETCH(QString, effect);
        auto window = makeWindow();
        for (QHotkey* hotkey : std::as_const(window->hotkeys))
            QVERIFY2(hotkey->isRegistered(), qPrintable(hotkey->shortcut().toString()));
        window->recordingMode = -1;

        QCOMPARE(SCTestEnv::run(QStringLiteral("xdotool"), { QStringLiteral("key"), keys }), 0);
        SCTestEnv::waitFor([&] { return hotkeyEffect(*window) == effect; }, kWaitMs);
        QCOMPARE(hotkeyEffect(*window), effect);
    }

    void grabbedElsewhere_loggedAndListedAfterSave()
    {
        OtherClient other;
        QCOMPARE(other.start(), QStringLiteral("grabbed"));
        auto settingsWindows = std::make_shared<RealSettingsWindows>();
        windows = settingsWindows;
        auto window = makeWindow();
        QVERIFY(!window->hotkeys.value(SCHotkeys::RecordFullScreen)->isRegistered());
        QVERIFY(window->hotkeys.value(SCHotkeys::StartStopRecording)->isRegistered());
        QVERIFY(loggedText().contains(QStringLiteral("Could not register the hotkeys/recordFullScreen hotkey (Ctrl+F9)")));
        QVERIFY(messages.isEmpty());

        window->onSettingsClicked();
        QPointer<SCSettingsWindow> settings = settingsWindows->real;
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowActive(settings.data(), kWaitMs));
        QVERIFY(clickOn(settings->findChild<QPushButton*>(QStringLiteral("saveSettingsButton"))));
        const QString listed = QStringLiteral("These shortcuts are already used by another app or the system. Choose "
                                              "different keys in Settings:\n\nRecord Full Screen (Ctrl+F9)");
        QVERIFY2(SCTestEnv::waitFor([&] { return messages.contains(listed); }, kWaitMs), qPrintable(messages.join(u'|')));
        if (settings)
            settings->close();
    }

    // The screenshot flows with the real saver: a full-screen shot, and a region over a window of known colour.
    void screenshots_reachTheFolderAndTheFilesPage()
    {
        const QString folder = SCTestEnv::sandbox() + QStringLiteral("/shots");
        QSettings().setValue("screenshot/saveLocation", folder);
        QSettings().setValue("screenshot/copyToClipboard", false);
        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        window->startFullScreenScreenshot();
        QVERIFY(window->screenshotRegionWindow && window->screenshotRegionWindow->isFullScreen());
        // The bar is out of the picture: hidden by the time the click is handled.
        int clicks = 0;
        bool hiddenOnClick = true;
        connect(window->screenshotRegionWindow.get(), &SCScreenshotRegionWindow::captureClicked, this, [&] {
            ++clicks;
            hiddenOnClick = hiddenOnClick && !window->screenshotRegionWindow->isVisible();
        });
        QVERIFY(clickOn(captureButton(kWaitMs)));
        QVERIFY2(SCTestEnv::waitFor([&] { return QDir(folder).entryList({ QStringLiteral("*.png") }).size() == 1; }, kWaitMs), qPrintable(messages.join(u'|')));
        QCOMPARE(clicks, 1);
        QVERIFY(hiddenOnClick);
        const QString full = folder + QLatin1Char('/') + QDir(folder).entryList({ QStringLiteral("*.png") }).first();
        QCOMPARE(QImage(full).size(), QSize(1920, 1080));
        QVERIFY(SCTestEnv::waitFor([&] { return window->screenshotRegionWindow->isVisible(); }, kWaitMs));
        QVERIFY(messages.contains(QStringLiteral("Screenshot saved to: %1").arg(full)));
        QVERIFY(SCTestEnv::waitFor([&] { return window->findChild<QWidget*>("filesPage")->isVisible(); }, kWaitMs));
        auto* list = window->findChild<QListView*>("fileListView");
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->currentIndex().data(SCFileManager::kPathRole).toString(), full);

        // A region: a window of one colour, framed with the 10 px line around it.
        QWidget pattern;
        pattern.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        pattern.setStyleSheet(QStringLiteral("background: #20C040;"));
        pattern.setGeometry(300, 200, 200, 100);
        pattern.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pattern));
        QVERIFY(SCTestEnv::waitFor([&] {
            return QGuiApplication::primaryScreen()->grabWindow(0, 350, 250, 1, 1).toImage().pixelColor(0, 0) == QColor(0x20, 0xC0, 0x40);
        }, kWaitMs));
        window->screenshotRegionWindow->setRegion(QRect(295, 195, 210, 110));
        window->screenshotRegionWindow->setFullScreen(false);
        QVERIFY(clickOn(captureButton(kWaitMs)));
        QVERIFY(SCTestEnv::waitFor([&] { return QDir(folder).entryList({ QStringLiteral("*.png") }).size() == 2; }, kWaitMs));
        const QImage region(window->fileManager->getAllFiles().first().filepath);
        QCOMPARE(region.size(), QSize(200, 100));
        for (const QPoint& point : { QPoint(0, 0), QPoint(199, 99), QPoint(100, 50) })
            QCOMPARE(region.pixelColor(point), QColor(0x20, 0xC0, 0x40));
    }

    void tray_closeHidesAndActionsRecord()
    {
        QVERIFY(QSystemTrayIcon::isSystemTrayAvailable());
        auto window = makeWindow();
        QVERIFY(window->trayIcon && window->trayIcon->isVisible());
        QVERIFY(!QGuiApplication::quitOnLastWindowClosed());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        window->close();
        QVERIFY(window->isHidden());
        QVERIFY(!window->quitting);

        QVERIFY(chooseInTrayMenu(*window, window->trayRecordFullScreenAction));
        QVERIFY(SCTestEnv::waitFor([&] { return window->isRecording; }, kWaitMs));
        QVERIFY(window->isVisible());
        QVERIFY(window->trayStopRecordingAction->isVisible());
        QVERIFY(!window->trayRecordFullScreenAction->isVisible());
        QCOMPARE(window->trayIcon->toolTip(), QStringLiteral("Zentravo - recording in progress"));

        QVERIFY(chooseInTrayMenu(*window, window->trayStopRecordingAction));
        QVERIFY(SCTestEnv::waitFor([&] { return !window->isRecording; }, kWaitMs));
        QVERIFY(log.calls.contains(QStringLiteral("stopRecording")));
        QCOMPARE(window->trayIcon->toolTip(), QStringLiteral("Zentravo - ready to record"));
    }
};

int main(int argc, char** argv)
{
    return runMainWindowTest<MainWindowShellDesktopTest>(argc, argv, "xcb");
}

#include "tst-main-window-shell-desktop.moc"
