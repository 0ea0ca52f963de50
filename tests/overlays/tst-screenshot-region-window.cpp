#include "overlay-test-support.h"
#include "overlays/sc-draw-overlay.h"
#include "overlays/sc-region-line.h"
#include "overlays/sc-screenshot-region-window.h"
#include "overlays/sc-screenshot-title-widget.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace OverlayTest;

namespace {

SCScreenshotTitleWidget* titleBar()
{
    return onlyTopLevel<SCScreenshotTitleWidget>();
}

QPushButton* button(const char* name)
{
    return titleBar()->findChild<QPushButton*>(QLatin1String(name));
}

bool frameVisible()
{
    for (SCRegionLine* line : topLevels<SCRegionLine>())
        if (line->isVisible())
            return true;
    return false;
}

void dragTitle(const QPoint& delta)
{
    QWidget* grip = titleBar()->findChild<QWidget*>(QStringLiteral("toolbarGrip"));
    const QPoint from = grip->mapToGlobal(grip->rect().center());
    dragWithCursor(titleBar(), from, from + delta, 3);
}

}

class TestScreenshotRegionWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fullScreen_barAloneCentredAtTheTop_data()
    {
        QTest::addColumn<int>("screenIndex"); // -1: no screen given
        QTest::addColumn<QRect>("screen");
        QTest::newRow("null screen: the primary one") << -1 << kFirstScreen;
        QTest::newRow("second screen") << 1 << kSecondScreen;
    }

    void fullScreen_barAloneCentredAtTheTop()
    {
        QFETCH(int, screenIndex);
        QFETCH(QRect, screen);
        SCScreenshotRegionWindow window;
        window.setFullScreen(true);
        if (screenIndex >= 0)
            window.setScreen(QGuiApplication::screens().at(screenIndex));
        window.show();
        QVERIFY(!frameVisible());
        QVERIFY(window.isVisible());
        const QRect bar = titleBar()->geometry();
        QCOMPARE(bar.top(), screen.top() + 4);
        QCOMPARE(bar.x(), screen.x() + (screen.width() - bar.width()) / 2);
    }

    void fullScreen_titleDragMovesOnlyTheBar()
    {
        SCScreenshotRegionWindow window;
        window.setRegion(QRect(0, 0, 1930, 1090)); // the whole first screen, as the capture handler sets it
        window.setFullScreen(true);
        window.show();
        QSignalSpy changed(&window, &SCScreenshotRegionWindow::regionChanged);
        const QPoint before = titleBar()->pos();
        dragTitle(QPoint(300, 150));
        QCOMPARE(titleBar()->pos(), before + QPoint(300, 150));
        QCOMPARE(window.region(), QRect(0, 0, 1930, 1090));
        QCOMPARE(changed.size(), 0);
    }

    void framed_titleDragMovesTheFrameWithTheBar()
    {
        SCScreenshotRegionWindow window;
        window.setRegion(QRect(400, 400, 400, 300));
        window.show();
        QVERIFY(frameVisible());
        const QPoint offset = titleBar()->pos() - window.region().topLeft();
        QSignalSpy geometry(&window, &SCScreenshotRegionWindow::windowGeometryChanged);
        dragTitle(QPoint(-60, 90));
        QCOMPARE(window.region(), QRect(340, 490, 400, 300));
        QCOMPARE(titleBar()->pos() - window.region().topLeft(), offset);
        QVERIFY(!geometry.isEmpty() && geometry.last().first().toBool());
    }

    void framed_placementMatchesTheRecordingBar()
    {
        SCScreenshotRegionWindow window;
        window.show();
        window.setRegion(QRect(500, 10, 400, 300));
        QCOMPARE(titleBar()->y(), 16); // no room above: inside the frame
        window.setRegion(QRect(-100, 500, 300, 300));
        QCOMPARE(titleBar()->x(), 0);
    }

    void visibility_followsTheBar()
    {
        SCScreenshotRegionWindow window;
        QVERIFY(!window.isVisible());
        window.show();
        window.hideTitleWidget();
        QVERIFY(!window.isVisible());
        QVERIFY(frameVisible());
        window.showTitleWidget();
        QVERIFY(window.isVisible());
        QSignalSpy closed(&window, &SCScreenshotRegionWindow::closeClicked);
        bool hiddenFirst = false;
        connect(&window, &SCScreenshotRegionWindow::closeClicked, this, [&] { hiddenFirst = !window.isVisible() && !frameVisible(); });
        button("closeButton")->click();
        QCOMPARE(closed.size(), 1);
        QVERIFY(hiddenFirst);
    }

    void fullScreenDrawing_overlayOnAndOff()
    {
        SCScreenshotRegionWindow window;
        window.setFullScreen(true);
        window.show();
        QSignalSpy capture(&window, &SCScreenshotRegionWindow::captureClicked);
        button("recordButton")->click();
        QCOMPARE(capture.size(), 1);

        QPushButton* draw = button("drawToggleButton");
        draw->click();
        draw->click();
        draw->click(); // on, off, on
        SCDrawOverlay* overlay = onlyTopLevel<SCDrawOverlay>();
        QVERIFY(overlay && overlay->isVisible());
        // After a stroke the bar comes back above the overlay.
        QTest::mouseClick(overlay, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(titleBar()->isVisible());
        draw->click();
        QVERIFY(!overlay->isVisible());
    }
};

int runScreenshotRegionWindowTests(int argc, char** argv)
{
    TestScreenshotRegionWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-screenshot-region-window.moc"
