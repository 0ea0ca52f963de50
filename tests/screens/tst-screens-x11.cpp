// Screen identifiers on a real X server: the toolkit's screens and the screen capture's monitors agree.

#include "platform/macos-helpers.h"
#include "sc-test-env.h"
#include "platform/x11-screens.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

namespace {

int toolkitScale()
{
    return SCTestEnv::sandbox().endsWith(QStringLiteral("-scaled")) ? 2 : 1;
}

} // namespace

class ScreensX11Test : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void monitors_areTheXvfbScreen();
    void deviceId_ofPrimaryScreen_isCaptureScreenZero();
    void deviceId_ofSecondMonitor_isDisplayTwo();
};

void ScreensX11Test::monitors_areTheXvfbScreen()
{
    const auto monitors = X11Screens::captureMonitors();
    QVERIFY(monitors);
    QCOMPARE(*monitors, QList<QRect> { QRect(0, 0, 1920, 1080) });
}

void ScreensX11Test::deviceId_ofPrimaryScreen_isCaptureScreenZero()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->geometry(), QRect(QPoint(0, 0), QSize(1920, 1080) / toolkitScale()));
    QCOMPARE(getScreenDeviceId(screen->name(), screen->geometry()), screenDeviceIdForDisplayNumber(1));
    QCOMPARE(getScreenDeviceId(screen->name(), screen->geometry()), QStringLiteral("00000001-0001-0000-0000-000000000001"));
}

void ScreensX11Test::deviceId_ofSecondMonitor_isDisplayTwo()
{
    if (toolkitScale() != 1)
        QSKIP("the scaled run covers the primary screen only");
    // Split the screen into two RandR monitors, as a desktop with two displays reports them.
    const auto xrandr = [](const QStringList& arguments) { return SCTestEnv::run(QStringLiteral("xrandr"), arguments); };
    QCOMPARE(xrandr({ QStringLiteral("--setmonitor"), QStringLiteral("left"), QStringLiteral("960/254x1080/286+0+0"),
                 QStringLiteral("none") }),
        0);
    QCOMPARE(xrandr({ QStringLiteral("--setmonitor"), QStringLiteral("right"), QStringLiteral("960/254x1080/286+960+0"),
                 QStringLiteral("none") }),
        0);
    const auto monitors = X11Screens::captureMonitors();
    QVERIFY(monitors);
    QVERIFY2(monitors->contains(QRect(960, 0, 960, 1080)), qPrintable(QDebug::toString(*monitors)));
    const qsizetype index = monitors->indexOf(QRect(960, 0, 960, 1080));
    QCOMPARE(getScreenDeviceId(QStringLiteral("right"), QRect(960, 0, 960, 1080)),
        screenDeviceIdForDisplayNumber(static_cast<quint32>(index + 1)));
    QVERIFY(index >= 1);
}

int main(int argc, char** argv)
{
    if (toolkitScale() != 1)
        qputenv("QT_SCALE_FACTOR", QByteArray::number(toolkitScale()));
    QApplication app(argc, argv);
    ScreensX11Test test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst-screens-x11.moc"
