// Region screenshots on either of two monitors (the Xvfb screen split with xrandr), with the real
// saver and no compositor: the saved picture holds exactly the pattern under the picked region.

#include "sc-main-window-fixture.h"

#include "widgets/sc-message-window.h"

#include <QImage>
#include <QScreen>

namespace {

constexpr int kWaitMs = 10000;
const QColor kPattern(0x20, 0xC0, 0x40);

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

        window->recordTargetScreen = screen;
        window->onScreenshotHotkey();
        QVERIFY(window->hotkeyAreaSelector);
        // The selector reports the block, frame line included, relative to its monitor.
        Q_EMIT window->hotkeyAreaSelector->areaSelected(QRect(295, 195, 210, 110));
        QCOMPARE(window->screenshotRegionWindow->region(), QRect(left + 295, 195, 210, 110));
        Q_EMIT window->screenshotRegionWindow->captureClicked();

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
