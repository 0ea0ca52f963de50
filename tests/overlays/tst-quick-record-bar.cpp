#include "overlay-test-support.h"
#include "overlays/sc-quick-record-bar.h"
#include "sc-test-env.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

using namespace OverlayTest;

namespace {

QToolButton* button(SCQuickRecordBar& bar, const char* name)
{
    return bar.findChild<QToolButton*>(QLatin1String(name));
}

QRect availableOf(int index)
{
    return QGuiApplication::screens().at(index)->availableGeometry();
}

}

class TestQuickRecordBar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstPlacement_leaves20PxToTheEdges_data()
    {
        QTest::addColumn<int>("screenIndex"); // -1: no screen given, -2: a screen no longer attached
        QTest::addColumn<QPoint>("pointer");
        QTest::addColumn<int>("expectedScreen");
        QTest::newRow("first screen") << 0 << QPoint(10, 10) << 0;
        QTest::newRow("second screen") << 1 << QPoint(10, 10) << 1;
        QTest::newRow("no screen: the one under the pointer") << -1 << QPoint(2500, 500) << 1;
        QTest::newRow("detached screen: the one under the pointer") << -2 << QPoint(2500, 500) << 1;
    }

    void firstPlacement_leaves20PxToTheEdges()
    {
        QFETCH(int, screenIndex);
        QFETCH(QPoint, pointer);
        QFETCH(int, expectedScreen);
        QCursor::setPos(pointer);
        SCQuickRecordBar bar;
        QVERIFY(!bar.isVisible());
        QScreen* screen = screenIndex >= 0 ? QGuiApplication::screens().at(screenIndex) : nullptr;
        if (screenIndex == -2)
            screen = reinterpret_cast<QScreen*>(&bar); // never dereferenced: not among the screens
        bar.showBar(screen);
        QVERIFY(bar.isVisible());
        const QRect a = availableOf(expectedScreen);
        QCOMPARE(a.right() - bar.geometry().right(), 20);
        QCOMPARE(a.bottom() - bar.geometry().bottom(), 20);
        QCOMPARE(bar.windowOpacity(), 1.0);
    }

    void clamping_data()
    {
        QTest::addColumn<QPoint>("restored");
        QTest::addColumn<QString>("expected"); // top-left, bottom-right of the first screen, unchanged
        QTest::newRow("far above and left") << QPoint(-5000, -5000) << "top-left";
        QTest::newRow("far below and right of the first screen") << QPoint(1900, 1070) << "bottom-right";
        QTest::newRow("inside") << QPoint(300, 300) << "unchanged";
    }

    void clamping()
    {
        QFETCH(QPoint, restored);
        QFETCH(QString, expected);
        SCQuickRecordBar bar;
        bar.restorePosition(restored);
        QCOMPARE(bar.pos(), restored); // taken as it is
        bar.showBar(nullptr);
        const QRect a = availableOf(0);
        if (expected == QLatin1String("top-left"))
            QCOMPARE(bar.pos(), a.topLeft());
        else if (expected == QLatin1String("bottom-right"))
            QCOMPARE(bar.geometry().bottomRight(), a.bottomRight());
        else
            QCOMPARE(bar.pos(), restored);
    }

    void drag_followsThePointerOntoTheOtherScreen()
    {
        SCQuickRecordBar bar;
        bar.showBar(QGuiApplication::screens().at(0));
        QSignalSpy moved(&bar, &SCQuickRecordBar::positionChanged);
        QWidget* handle = bar.findChild<QWidget*>(QStringLiteral("quickRecordDragHandle"));
        const QPoint from = handle->mapToGlobal(handle->rect().center());

        dragWithCursor(handle, from, from, 1); // press and release without moving
        QCOMPARE(moved.size(), 1);
        QCOMPARE(moved.last().first().toPoint(), bar.pos());

        // The pointer crosses onto the second screen while the bar's top-left would stay on the first.
        const QPoint onSecond(1925, 500);
        dragWithCursor(handle, from, onSecond);
        QVERIFY(availableOf(1).contains(bar.geometry()));
        QCOMPARE(bar.x(), 1920);
        QCOMPARE(moved.size(), 2);
        QCOMPARE(moved.last().first().toPoint(), bar.pos());
    }

    void tooltips_showTheShortcutOnOneLine()
    {
        SCQuickRecordBar bar;
        QCOMPARE(button(bar, "quickRecordFullScreenButton")->toolTip(), QStringLiteral("Record Full Screen"));
        QCOMPARE(button(bar, "quickRecordScreenshotButton")->toolTip(), QStringLiteral("Screenshot"));
        bar.setShortcutHints(QKeySequence(QStringLiteral("Alt+F9")), {}, {}, {});
        const QString tip = button(bar, "quickRecordFullScreenButton")->toolTip();
        QVERIFY(tip.contains(QStringLiteral("white-space:pre")));
        QVERIFY(tip.contains(QStringLiteral("Record Full Screen&nbsp;&nbsp;&nbsp;")));
        QVERIFY(tip.contains(QStringLiteral(">Alt+F9</span>")));
        QCOMPARE(button(bar, "quickRecordWindowButton")->toolTip(), QStringLiteral("Record Window"));
        QCOMPARE(button(bar, "quickRecordFullScreenButton")->accessibleName(), QStringLiteral("Record Full Screen"));
    }

    void modeButtons_hideTheBarBeforeReporting_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("mode"); // -1: screenshot
        QTest::newRow("full screen") << "quickRecordFullScreenButton" << int(SCQuickRecordBar::FullScreen);
        QTest::newRow("window") << "quickRecordWindowButton" << int(SCQuickRecordBar::Window);
        QTest::newRow("region") << "quickRecordRegionButton" << int(SCQuickRecordBar::Region);
        QTest::newRow("screenshot") << "quickRecordScreenshotButton" << -1;
    }

    void modeButtons_hideTheBarBeforeReporting()
    {
        QFETCH(QString, name);
        QFETCH(int, mode);
        SCQuickRecordBar bar;
        bar.showBar(nullptr);
        int reported = -2;
        bool hiddenFirst = false;
        connect(&bar, &SCQuickRecordBar::recordRequested, this, [&](SCQuickRecordBar::Mode m) {
            reported = m;
            hiddenFirst = !bar.isVisible();
        });
        connect(&bar, &SCQuickRecordBar::screenshotRequested, this, [&] {
            reported = -1;
            hiddenFirst = !bar.isVisible();
        });
        button(bar, name.toLatin1().constData())->click();
        QCOMPARE(reported, mode);
        QVERIFY(hiddenFirst);
    }

    void close_dismissesWithoutQuitting()
    {
        SCQuickRecordBar bar;
        bar.showBar(nullptr);
        QSignalSpy dismissed(&bar, &SCQuickRecordBar::dismissed);
        QSignalSpy quitting(qApp, &QCoreApplication::aboutToQuit);
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        button(bar, "quickRecordHideButton")->click();
        QVERIFY(!bar.isVisible());
        QCOMPARE(dismissed.size(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(lastClosed.size(), 0);
        QCOMPARE(quitting.size(), 0);
    }

    void idle_fadesOnlyWithThePointerAway()
    {
        SCQuickRecordBar bar;
        bar.findChild<QTimer*>()->setInterval(20); // the idle time, shortened
        bar.showBar(nullptr);
        QCursor::setPos(bar.geometry().center());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&bar, &leave);
        QTest::qWait(150);
        QCOMPARE(bar.windowOpacity(), 1.0); // the pointer is over it

        QCursor::setPos(10, 10);
        QApplication::sendEvent(&bar, &leave);
        QVERIFY(SCTestEnv::waitFor([&] { return qAbs(bar.windowOpacity() - 0.55) < 0.01; }, 4000));
        bar.showBar(nullptr);
        QCOMPARE(bar.windowOpacity(), 1.0); // at once
    }
};

int runQuickRecordBarTests(int argc, char** argv)
{
    TestQuickRecordBar test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-quick-record-bar.moc"
