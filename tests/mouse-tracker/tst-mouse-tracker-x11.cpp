// The mouse tracker on Xvfb with the real X11 click tap, driven by xdotool.

#include "foundation/sc-logger.h"
#include "engine/sc-mouse-tracker.h"
#include "sc-test-env.h"
#include "platform/x11-click-tap.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

class TestMouseTrackerX11 : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void xdotoolClicks_recordedRelativeToRegion_wheelIgnored();
    void tapWithoutDisplay_refusesWithWarning();
    void trackerWithoutClickCapture_recordsMovesOnly();

private:
    QJsonObject saved(SCMouseTracker& tracker);

    QString dir_;
    QtMessageHandler previousHandler_ = nullptr;
};

void TestMouseTrackerX11::initTestCase()
{
    dir_ = SCTestEnv::sandbox() + QStringLiteral("/mouse-tracking");
    QVERIFY(QDir().mkpath(dir_));
    QVERIFY(SCLogger::instance()->initialize(SCTestEnv::sandbox() + QStringLiteral("/mouse-tracker-x11.log")));
    previousHandler_ = qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
}

void TestMouseTrackerX11::init()
{
    SCTestEnv::consoleMessages().clear();
    QVERIFY(SCTestEnv::xdotool({ "mousemove", "1000", "700" }));
}

void TestMouseTrackerX11::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler_);
}

QJsonObject TestMouseTrackerX11::saved(SCMouseTracker& tracker)
{
    const QString path = dir_ + QStringLiteral("/probe.json");
    if (!tracker.saveToJson(path))
        return {};
    return QJsonDocument::fromJson(SCTestEnv::readFile(path)).object();
}

void TestMouseTrackerX11::xdotoolClicks_recordedRelativeToRegion_wheelIgnored()
{
    SCMouseTracker tracker;
    tracker.setRecordingRegion(QRect(100, 50, 640, 480));
    tracker.startTracking();
    QVERIFY2(SCTestEnv::consoleMessages().contains(QStringLiteral("System-wide event tap installed")), qPrintable(SCTestEnv::consoleMessages().join('\n')));

    QVERIFY(SCTestEnv::xdotool({ "mousemove", "150", "90", "click", "1", "click", "3", "click", "4" }));
    QVERIFY(SCTestEnv::waitFor(
        [&] {
            const QJsonObject file = saved(tracker);
            return file.value("clickData").toArray().size() >= 2 && file.value("moveData").toArray().size() >= 1;
        },
        5000));

    const QString path = dir_ + QStringLiteral("/Recording_2026_01_01_10-00-00_mouse_tracking_data.json");
    QVERIFY(tracker.saveToJson(path));
    const QString text = QString::fromUtf8(SCTestEnv::readFile(path));
    const QRegularExpression format(QStringLiteral(
        R"(^\{"clickData":\[\[\d{13},50,40,-1\],\[\d{13},50,40,1\]\],"moveData":\[\[\d{13},50,40\]\],)"
        R"("screenHeight":480,"screenWidth":640\}$)"));
    QVERIFY2(format.match(text).hasMatch(), qPrintable(text));

    // A middle click afterwards must follow the right click directly: the wheel step in between left no entry.
    QVERIFY(SCTestEnv::xdotool({ "click", "2" }));
    QVERIFY(SCTestEnv::waitFor([&] { return saved(tracker).value("clickData").toArray().size() >= 3; }, 5000));
    QList<int> buttons;
    for (const QJsonValue& click : saved(tracker).value("clickData").toArray())
        buttons << click.toArray().at(3).toInt();
    QCOMPARE(buttons, (QList<int> { -1, 1, 0 }));

    tracker.stopTracking();
    QVERIFY(SCTestEnv::consoleMessages().contains(QStringLiteral("System-wide event tap uninstalled")));
    QVERIFY(SCTestEnv::xdotool({ "click", "1" }));
    QCoreApplication::processEvents();
    QCOMPARE(saved(tracker).value("clickData").toArray().size(), 3);
}

void TestMouseTrackerX11::tapWithoutDisplay_refusesWithWarning()
{
    X11ClickTap tap(QByteArrayLiteral(":987"));
    QVERIFY(!tap.start());
    QVERIFY2(!SCTestEnv::consoleMessages().filter(QStringLiteral("Click capture unavailable: cannot open X display")).isEmpty(),
        qPrintable(SCTestEnv::consoleMessages().join('\n')));
    tap.stop();
}

void TestMouseTrackerX11::trackerWithoutClickCapture_recordsMovesOnly()
{
    SCMouseTracker tracker([] { return std::make_unique<X11ClickTap>(QByteArrayLiteral(":987")); }, nullptr);
    tracker.setRecordingRegion(QRect(100, 50, 640, 480));
    tracker.startTracking();
    QVERIFY(SCTestEnv::consoleMessages().contains(
        QStringLiteral("Failed to create event tap. Make sure accessibility permissions are granted.")));

    QVERIFY(SCTestEnv::xdotool({ "mousemove", "300", "200", "click", "1" }));
    QVERIFY(SCTestEnv::waitFor([&] { return saved(tracker).value("moveData").toArray().size() >= 1; }, 5000));
    const QJsonObject file = saved(tracker);
    QCOMPARE(file.value("clickData").toArray(), QJsonArray());
    const QJsonArray move = file.value("moveData").toArray().at(0).toArray();
    QCOMPARE(QPoint(move.at(1).toInt(), move.at(2).toInt()), QPoint(200, 150));
}

QTEST_MAIN(TestMouseTrackerX11)
#include "tst-mouse-tracker-x11.moc"
