// The mouse tracker on an offscreen screen scaled by 2, with a scripted click tap: region
// filtering and scaling, the poll, the tap's lifetime and the mouse-tracking file.

#include "fake-click-tap.h"
#include "foundation/sc-logger.h"
#include "engine/sc-mouse-tracker.h"
#include "sc-test-env.h"

#include <QCursor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>


class TestMouseTracker : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void setRecordingRegion_scalesSizeByScreenRatio_data();
    void setRecordingRegion_scalesSizeByScreenRatio();
    void clicks_insideRegionKeptRelative_outsideDropped_data();
    void clicks_insideRegionKeptRelative_outsideDropped();
    void poll_recordsOnlyMovedPositions_scaledAndRelative();
    void poll_keepsOnlyPositionsInsideRegion();
    void noRegion_keepsGlobalPhysicalCoordinates();
    void tapRefused_warnsAndStillRecordsMoves();
    void startTwice_keepsData_restartClears();
    void stop_removesTapKeepsData_ignoresLaterClicks();
    void stopWithoutStart_doesNothing();
    void destructor_stopsTracking();
    void saveToJson_writesCompactSortedIntegers();
    void saveToJson_replacesExistingFile();
    void saveToJson_unopenablePath_failsWithErrorAndNoFile();
    void saveToJson_failedWrite_reportedNotLoggedAsSaved();

private:
    QJsonObject saved(SCMouseTracker& tracker);
    bool waitForMoves(SCMouseTracker& tracker, int count);

    QString dir_;
    QtMessageHandler previousHandler_ = nullptr;
};

void TestMouseTracker::initTestCase()
{
    QCOMPARE(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    dir_ = SCTestEnv::sandbox() + QStringLiteral("/tracking");
    QVERIFY(QDir().mkpath(dir_));
    QVERIFY(SCLogger::instance()->initialize(SCTestEnv::sandbox() + QStringLiteral("/mouse-tracker.log")));
    previousHandler_ = qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
}

void TestMouseTracker::init()
{
    SCTestEnv::consoleMessages().clear();
    QCursor::setPos(390, 290);
}

void TestMouseTracker::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler_);
}

QJsonObject TestMouseTracker::saved(SCMouseTracker& tracker)
{
    const QString path = dir_ + QStringLiteral("/probe.json");
    if (!tracker.saveToJson(path))
        return {};
    return QJsonDocument::fromJson(SCTestEnv::readFile(path)).object();
}

bool TestMouseTracker::waitForMoves(SCMouseTracker& tracker, int count)
{
    return SCTestEnv::waitFor([&] { return saved(tracker).value("moveData").toArray().size() >= count; }, 5000);
}

void TestMouseTracker::setRecordingRegion_scalesSizeByScreenRatio_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");

    QTest::newRow("100 x 100 at origin") << QRect(0, 0, 100, 100) << 200 << 200;
    QTest::newRow("odd size") << QRect(10, 20, 33, 17) << 66 << 34;
    QTest::newRow("off every screen keeps logical size") << QRect(5000, 5000, 33, 17) << 33 << 17;
}

void TestMouseTracker::setRecordingRegion_scalesSizeByScreenRatio()
{
    QFETCH(QRect, region);
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    QCOMPARE(saved(tracker).value("screenWidth").toInt(-1), 0);

    tracker.setRecordingRegion(region);
    const QJsonObject file = saved(tracker);
    QTEST(file.value("screenWidth").toInt(-1), "width");
    QTEST(file.value("screenHeight").toInt(-1), "height");
}

void TestMouseTracker::clicks_insideRegionKeptRelative_outsideDropped_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QPoint>("physical");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QPoint>("relative");

    const QRect atOrigin(0, 0, 100, 100); // physical 0..198 kept
    QTest::newRow("top-left corner") << atOrigin << QPoint(0, 0) << true << QPoint(0, 0);
    QTest::newRow("last kept pixel") << atOrigin << QPoint(198, 198) << true << QPoint(198, 198);
    QTest::newRow("one past the last") << atOrigin << QPoint(199, 100) << false << QPoint();
    QTest::newRow("logical (100, 50)") << atOrigin << QPoint(200, 100) << false << QPoint();
    const QRect inside(50, 20, 30, 40); // physical x 100..158, y 40..118
    QTest::newRow("offset region, inside") << inside << QPoint(120, 41) << true << QPoint(20, 1);
    QTest::newRow("offset region, left of it") << inside << QPoint(99, 60) << false << QPoint();
    QTest::newRow("offset region, above it") << inside << QPoint(120, 39) << false << QPoint();
    QTest::newRow("offset region, below it") << inside << QPoint(120, 119) << false << QPoint();
    QTest::newRow("offset region, far corner") << inside << QPoint(158, 118) << true << QPoint(58, 78);
}

void TestMouseTracker::clicks_insideRegionKeptRelative_outsideDropped()
{
    QFETCH(QRect, region);
    QFETCH(QPoint, physical);
    QFETCH(bool, kept);
    QFETCH(QPoint, relative);

    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.setRecordingRegion(region);
    tracker.startTracking();
    QVERIFY(taps.last && taps.last->running());

    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    taps.last->press(physical, SCClickTap::Left);
    taps.last->press(physical, SCClickTap::Right);
    taps.last->press(physical, SCClickTap::Other);
    const qint64 after = QDateTime::currentMSecsSinceEpoch();

    const QJsonArray clicks = saved(tracker).value("clickData").toArray();
    if (!kept) {
        QCOMPARE(clicks.size(), 0);
        return;
    }
    QCOMPARE(clicks.size(), 3);
    const QList<int> codes { -1, 1, 0 };
    for (int i = 0; i < 3; ++i) {
        const QJsonArray click = clicks.at(i).toArray();
        QCOMPARE(click.size(), 4);
        QVERIFY(click.at(0).toInteger() >= before && click.at(0).toInteger() <= after);
        QCOMPARE(QPoint(click.at(1).toInt(), click.at(2).toInt()), relative);
        QCOMPARE(click.at(3).toInt(), codes.at(i));
    }
}

void TestMouseTracker::poll_recordsOnlyMovedPositions_scaledAndRelative()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.setRecordingRegion(QRect(10, 20, 200, 100));
    QCursor::setPos(40, 50);
    tracker.startTracking();

    // The position at the start is not a move; the first recorded one is where the cursor went.
    QCursor::setPos(60, 70);
    QVERIFY(waitForMoves(tracker, 1));
    QCursor::setPos(61, 71);
    QVERIFY(waitForMoves(tracker, 2));

    const QJsonArray moves = saved(tracker).value("moveData").toArray();
    QCOMPARE(moves.size(), 2);
    QCOMPARE(moves.at(0).toArray(), (QJsonArray { moves.at(0).toArray().at(0), 100, 100 }));
    QCOMPARE(moves.at(1).toArray(), (QJsonArray { moves.at(1).toArray().at(0), 102, 102 }));
    QVERIFY(moves.at(0).toArray().at(0).toInteger() <= moves.at(1).toArray().at(0).toInteger());
}

void TestMouseTracker::poll_keepsOnlyPositionsInsideRegion()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.setRecordingRegion(QRect(100, 100, 50, 50));
    QCursor::setPos(10, 10);
    tracker.startTracking();

    QCursor::setPos(20, 20); // outside
    QCursor::setPos(120, 130); // inside
    QVERIFY(waitForMoves(tracker, 1));
    const QJsonArray moves = saved(tracker).value("moveData").toArray();
    QCOMPARE(moves.size(), 1);
    QCOMPARE(moves.at(0).toArray().at(1).toInt(), 40);
    QCOMPARE(moves.at(0).toArray().at(2).toInt(), 60);
}

void TestMouseTracker::noRegion_keepsGlobalPhysicalCoordinates()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.startTracking();
    taps.last->press(QPoint(700, 500), SCClickTap::Right);
    QCursor::setPos(123, 45);
    QVERIFY(waitForMoves(tracker, 1));

    const QJsonObject file = saved(tracker);
    QCOMPARE(file.value("screenWidth").toInt(-1), 0);
    QCOMPARE(file.value("screenHeight").toInt(-1), 0);
    const QJsonArray click = file.value("clickData").toArray().at(0).toArray();
    QCOMPARE(QPoint(click.at(1).toInt(), click.at(2).toInt()), QPoint(700, 500));
    const QJsonArray move = file.value("moveData").toArray().at(0).toArray();
    QCOMPARE(QPoint(move.at(1).toInt(), move.at(2).toInt()), QPoint(246, 90));
}

void TestMouseTracker::tapRefused_warnsAndStillRecordsMoves()
{
    FakeClickTapFactory taps;
    taps.refuse = true;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.setRecordingRegion(QRect(0, 0, 300, 200));
    tracker.startTracking();

    QVERIFY(SCTestEnv::consoleMessages().contains(
        QStringLiteral("Failed to create event tap. Make sure accessibility permissions are granted.")));
    QVERIFY(!taps.last); // a refused tap is not kept
    QCursor::setPos(30, 40);
    QVERIFY(waitForMoves(tracker, 1));
    QCOMPARE(saved(tracker).value("clickData").toArray(), QJsonArray());
    QVERIFY(tracker.isTracking());

    tracker.stopTracking();
    QVERIFY(!SCTestEnv::consoleMessages().contains(QStringLiteral("System-wide event tap uninstalled")));
}

void TestMouseTracker::startTwice_keepsData_restartClears()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.setRecordingRegion(QRect(0, 0, 300, 200));
    tracker.startTracking();
    taps.last->press(QPoint(10, 10), SCClickTap::Left);

    tracker.startTracking();
    QCOMPARE(taps.created, 1);
    QCOMPARE(saved(tracker).value("clickData").toArray().size(), 1);

    tracker.stopTracking();
    tracker.startTracking();
    QCOMPARE(taps.created, 2);
    const QJsonObject file = saved(tracker);
    QCOMPARE(file.value("clickData").toArray(), QJsonArray());
    QCOMPARE(file.value("screenWidth").toInt(), 600);
}

void TestMouseTracker::stop_removesTapKeepsData_ignoresLaterClicks()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.setRecordingRegion(QRect(0, 0, 300, 200));
    tracker.startTracking();
    QPointer<FakeClickTap> tap = taps.last;
    tap->press(QPoint(10, 10), SCClickTap::Left);

    tracker.stopTracking();
    QVERIFY(!tracker.isTracking());
    QVERIFY(!tap); // the tap is released at stop
    QCOMPARE(saved(tracker).value("clickData").toArray().size(), 1);
    QVERIFY(SCTestEnv::consoleMessages().contains(QStringLiteral("Mouse tracking stopped")));

    QCursor::setPos(5, 5);
    QCoreApplication::processEvents();
    QCOMPARE(saved(tracker).value("moveData").toArray(), QJsonArray());
}

void TestMouseTracker::stopWithoutStart_doesNothing()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    tracker.stopTracking();
    QVERIFY(!tracker.isTracking());
    QCOMPARE(taps.created, 0);
    QVERIFY(SCTestEnv::consoleMessages().isEmpty());
}

void TestMouseTracker::destructor_stopsTracking()
{
    FakeClickTapFactory taps;
    {
        SCMouseTracker tracker(taps.factory(), nullptr);
        tracker.startTracking();
        QVERIFY(taps.last);
    }
    QVERIFY(!taps.last);
    QVERIFY(SCTestEnv::consoleMessages().contains(QStringLiteral("Mouse tracking stopped")));
}

void TestMouseTracker::saveToJson_writesCompactSortedIntegers()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    const QString path = dir_ + QStringLiteral("/format.json");

    QVERIFY(tracker.saveToJson(path));
    QCOMPARE(SCTestEnv::readFile(path), QByteArray(R"({"clickData":[],"moveData":[],"screenHeight":0,"screenWidth":0})"));

    tracker.setRecordingRegion(QRect(0, 0, 150, 100));
    tracker.startTracking();
    taps.last->press(QPoint(50, 40), SCClickTap::Left);
    taps.last->press(QPoint(51, 41), SCClickTap::Right);
    QCursor::setPos(10, 12);
    QVERIFY(waitForMoves(tracker, 1));
    tracker.stopTracking();

    QVERIFY(tracker.saveToJson(path));
    const QRegularExpression format(QStringLiteral(
        R"(^\{"clickData":\[\[\d{13},50,40,-1\],\[\d{13},51,41,1\]\],"moveData":\[\[\d{13},20,24\]\],)"
        R"("screenHeight":200,"screenWidth":300\}$)"));
    const QString text = QString::fromUtf8(SCTestEnv::readFile(path));
    QVERIFY2(format.match(text).hasMatch(), qPrintable(text));
    QVERIFY(SCTestEnv::consoleMessages().contains(QStringLiteral("Mouse tracking data saved to: \"%1\"").arg(path)));
}

void TestMouseTracker::saveToJson_replacesExistingFile()
{
    const QString path = dir_ + QStringLiteral("/replace.json");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(4096, 'x'));
    old.close();

    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    QVERIFY(tracker.saveToJson(path));
    QCOMPARE(SCTestEnv::readFile(path), QByteArray(R"({"clickData":[],"moveData":[],"screenHeight":0,"screenWidth":0})"));
}

void TestMouseTracker::saveToJson_unopenablePath_failsWithErrorAndNoFile()
{
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);
    const QString path = dir_ + QStringLiteral("/missing/folder/data.json");

    QVERIFY(!tracker.saveToJson(path));
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(!QFileInfo::exists(dir_ + QStringLiteral("/missing")));
    QVERIFY2(SCTestEnv::consoleMessages().contains(QStringLiteral("[ERROR] Failed to open file for writing: %1").arg(path)),
        qPrintable(SCTestEnv::consoleMessages().join('\n')));
    QVERIFY(SCTestEnv::consoleMessages().filter(QStringLiteral("saved to")).isEmpty());
}

void TestMouseTracker::saveToJson_failedWrite_reportedNotLoggedAsSaved()
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        QSKIP("no /dev/full to make a write fail");
    FakeClickTapFactory taps;
    SCMouseTracker tracker(taps.factory(), nullptr);

    QVERIFY(!tracker.saveToJson(QStringLiteral("/dev/full")));
    QVERIFY2(!SCTestEnv::consoleMessages().filter(QStringLiteral("[ERROR] Failed to write mouse tracking data to /dev/full")).isEmpty(),
        qPrintable(SCTestEnv::consoleMessages().join('\n')));
    QVERIFY(SCTestEnv::consoleMessages().filter(QStringLiteral("saved to")).isEmpty());
}

int main(int argc, char** argv)
{
    // Every screen at twice the pixel density, so each logical-to-physical step shows.
    qputenv("QT_SCALE_FACTOR", "2");
    QGuiApplication app(argc, argv);
    TestMouseTracker test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-mouse-tracker.moc"
