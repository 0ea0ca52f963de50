// Region screenshots on either of two monitors (the Xvfb screen split with xrandr), with the real
// saver and no compositor: the saved picture holds exactly the pattern under the picked region.

#include "sc-main-window-fixture.h"

#include "foundation/sc-hotkeys.h"
#include "widgets/sc-message-window.h"

#include <QImage>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

namespace {

constexpr int kWaitMs = 10000;
const QColor kPattern(0x20, 0xC0, 0x40);

bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::run(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList moveTo(const QPoint& global)
{
    return { QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()) };
}

}

class MainWindowScreensDesktopTest : public QObject {
    Q_OBJECT

private:
    SCFakeEngine::Log log;

private Q_SLOTS:
    void init()
    {
        clearStore();
        SCMessageWindow::setResponder([](SCMessageWindow&) { return SCMessageWindow::Ok; });
    }

    void cleanup() { SCMessageWindow::setResponder({}); }

    void regionShot_onEitherMonitor_data()
    {
        QTest::addColumn<int>("left");
        QTest::newRow("left monitor") << 0;
        QTest::newRow("right monitor") << 960;
    }

    void regionShot_onEitherMonitor()
    {
        QFETCH(int, left);
        QScreen* screen = QGuiApplication::screenAt(QPoint(left + 10, 10));
        QVERIFY(screen);
        QCOMPARE(screen->geometry(), QRect(left, 0, 960, 1080));
        const QString folder = SCTestEnv::sandbox() + QStringLiteral("/shots-%1").arg(left);
        QSettings().setValue("screenshot/saveLocation", folder);
        QSettings().setValue("screenshot/copyToClipboard", false);
        auto window = std::make_unique<SCTestMainWindow>(fakeServices(log));
        QCoreApplication::processEvents();

        // A 200 x 100 block of one colour at (300, 200) on that monitor, on a black backdrop.
        QWidget backdrop;
        backdrop.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        backdrop.setStyleSheet(QStringLiteral("background: #000000;"));
        backdrop.setGeometry(screen->geometry().adjusted(100, 100, -100, -100));
        QWidget block(&backdrop);
        block.setStyleSheet(QStringLiteral("background: #20C040;"));
        block.setGeometry(200, 100, 200, 100);
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
        QVERIFY(SCTestEnv::waitFor([&] {
            return screen->grabWindow(0, 350, 250, 1, 1).toImage().pixelColor(0, 0) == kPattern;
        }, kWaitMs));

        // The region screenshot hotkey, pressed on the keyboard, opens the selector on that monitor.
        window->recordTargetScreen = screen;
        QVERIFY(xdotool(moveTo(QPoint(left + 150, 150))));
        QVERIFY(xdotool({ QStringLiteral("key"), SCHotkeys::defaultSequence(SCHotkeys::RegionScreenshot).toString() }));
        QVERIFY(SCTestEnv::waitFor([&] {
            AreaSelector* selector = window->hotkeyAreaSelector.get();
            return selector && selector->isVisible() && selector->windowHandle() && selector->windowHandle()->isExposed();
        }, kWaitMs));
        // A drag over the block, frame line included; the selector reports it relative to its monitor.
        QVERIFY(xdotool(moveTo(QPoint(left + 295, 195)) + QStringList { QStringLiteral("mousedown"), QStringLiteral("1") }));
        QVERIFY(xdotool(moveTo(QPoint(left + 400, 250))));
        QVERIFY(xdotool(moveTo(QPoint(left + 504, 304)) + QStringList { QStringLiteral("mouseup"), QStringLiteral("1") }));
        const QRect picked(left + 295, 195, 210, 110);
        SCTestEnv::waitFor([&] { return window->screenshotRegionWindow && window->screenshotRegionWindow->region() == picked; }, kWaitMs);
        QVERIFY(window->screenshotRegionWindow);
        QCOMPARE(window->screenshotRegionWindow->region(), QRect(left + 295, 195, 210, 110));
        QPushButton* capture = captureButton(kWaitMs);
        QVERIFY(capture);
        QVERIFY(xdotool(moveTo(capture->mapToGlobal(capture->rect().center()))
            + QStringList { QStringLiteral("click"), QStringLiteral("1") }));

        // The title bar is out of the way first, so the shot lands a moment later.
        QVERIFY(SCTestEnv::waitFor([&] { return QDir(folder).entryList({ QStringLiteral("*.png") }).size() == 1; }, kWaitMs));
        const QStringList shots = QDir(folder).entryList({ QStringLiteral("*.png") });
        const QImage shot(folder + QLatin1Char('/') + shots.first());
        QCOMPARE(shot.size(), QSize(200, 100));
        for (const QPoint& point : { QPoint(0, 0), QPoint(199, 0), QPoint(0, 99), QPoint(199, 99), QPoint(100, 50) })
            QCOMPARE(shot.pixelColor(point), kPattern);
    }
};

int main(int argc, char** argv)
{
    // Two monitors side by side, set before the toolkit reads the screens.
    for (const auto& [name, geometry] : { std::pair { "left", "960/254x1080/286+0+0" }, std::pair { "right", "960/254x1080/286+960+0" } }) {
        if (SCTestEnv::run(QStringLiteral("xrandr"),
                { QStringLiteral("--setmonitor"), QString::fromLatin1(name), QString::fromLatin1(geometry), QStringLiteral("none") })
            != 0)
            return 1;
    }
    return runMainWindowTest<MainWindowScreensDesktopTest>(argc, argv, "xcb");
}

#include "tst-main-window-screens-desktop.moc"
