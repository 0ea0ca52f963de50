#include "overlay-test-support.h"
#include "overlays/sc-draw-overlay.h"
#include "overlays/sc-region-corner.h"
#include "overlays/sc-region-line.h"
#include "overlays/sc-region-window.h"
#include "sc-test-env.h"

#include <QCursor>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace OverlayTest;

namespace {

// The edge window at its place around the frame.
SCRegionLine* edgePiece(const SCRegionWindow& frame, SCRegionLine::Edge edge)
{
    const QRect r = frame.region();
    const QPoint at[] = { { r.x() + 2, r.y() - 5 }, { r.x() + 2, r.y() + r.height() - 5 }, { r.x() - 5, r.y() + 5 },
        { r.x() + r.width() - 5, r.y() + 5 } };
    for (SCRegionLine* line : topLevels<SCRegionLine>())
        if (line->pos() == at[edge])
            return line;
    return nullptr;
}

// Emits the piece's drag report as a real drag of that piece would.
void dragEdge(const SCRegionWindow& frame, SCRegionLine::Edge edge, int position)
{
    emit edgePiece(frame, edge)->edgeMoved(edge, position);
}

// The corner piece of the frame at `corner`.
SCRegionCorner* cornerPiece(const SCRegionWindow& frame, SCRegionCorner::Corner corner)
{
    const QRect r = frame.region();
    const QPoint at[] = { { r.x() - 5, r.y() - 5 }, { r.x() + r.width() - 5, r.y() - 5 },
        { r.x() - 5, r.y() + r.height() - 5 }, { r.x() + r.width() - 5, r.y() + r.height() - 5 } };
    for (SCRegionCorner* piece : topLevels<SCRegionCorner>())
        if (piece->pos() == at[corner])
            return piece;
    return nullptr;
}

// One real drag of `piece` with the cursor, from its centre to `to` in a single move.
bool dragPiece(QWidget* piece, const QPoint& to)
{
    if (!piece)
        return false;
    dragWithCursor(piece, piece->geometry().center(), to, 1);
    return true;
}

QWidget* badge()
{
    return topLevelNamed(QStringLiteral("regionSizeBadge"));
}

QWidget* dim()
{
    return topLevelNamed(QStringLiteral("regionDim"));
}

}

class TestRegionWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_showsA400x300FrameCentredOnThePrimaryScreen()
    {
        SCRegionWindow frame(nullptr);
        QCOMPARE(frame.region(), QRect(760, 390, 400, 300));
        QCOMPARE(frame.contentRect(), QRect(765, 395, 390, 290));
        QCOMPARE(topLevels<SCRegionLine>().size(), 4);
        QCOMPARE(topLevels<SCRegionCorner>().size(), 4);
        for (SCRegionLine* line : topLevels<SCRegionLine>())
            QVERIFY(line->isVisible());
        QVERIFY(dim()->isVisible());
        QVERIFY(!badge()->isVisible());
    }

    void pieces_lieOutsideTheContentAndTheDimHoleIsTheContent()
    {
        SCRegionWindow frame(nullptr);
        frame.setRegion(QRect(100, 200, 300, 150));
        const QRect content = frame.contentRect();
        QList<QRect> pieces;
        for (SCRegionLine* line : topLevels<SCRegionLine>())
            pieces << line->geometry();
        for (SCRegionCorner* corner : topLevels<SCRegionCorner>())
            pieces << corner->geometry();
        QRegion band;
        for (const QRect& piece : pieces) {
            QVERIFY2(!piece.intersects(content), qPrintable(QStringLiteral("piece over the area")));
            band += piece;
        }
        // The band closes around the area, 10 px wide, centred on the frame rectangle's edges.
        QCOMPARE(band.boundingRect(), QRect(95, 195, 310, 160));
        QCOMPARE(band, QRegion(QRect(95, 195, 310, 160)) - QRegion(content));

        QCOMPARE(dim()->geometry(), kFirstScreen);
        QVERIFY(!dim()->mask().contains(content.topLeft() - dim()->pos()));
        QVERIFY(!dim()->mask().contains(content.bottomRight() - dim()->pos()));
        QVERIFY(dim()->mask().contains(QPoint(10, 10)));
    }

    void resizeSteps_data()
    {
        QTest::addColumn<QRect>("start");
        QTest::addColumn<bool>("lock");
        QTest::addColumn<int>("edge"); // -1: a corner step
        QTest::addColumn<int>("corner");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QRect>("expected");

        const QRect r(100, 100, 400, 300);
        QTest::newRow("right edge grows") << r << false << int(SCRegionLine::Right) << 0 << QPoint(650, 0) << QRect(100, 100, 550, 300);
        QTest::newRow("left edge keeps the right side") << r << false << int(SCRegionLine::Left) << 0 << QPoint(300, 0) << QRect(300, 100, 200, 300);
        QTest::newRow("top edge at exactly 50") << r << false << int(SCRegionLine::Top) << 0 << QPoint(0, 350) << QRect(100, 350, 400, 50);
        QTest::newRow("top edge below 50 refused") << r << false << int(SCRegionLine::Top) << 0 << QPoint(0, 351) << r;
        QTest::newRow("bottom edge past the top refused") << r << false << int(SCRegionLine::Bottom) << 0 << QPoint(0, 20) << r;
        QTest::newRow("right edge below 50 refused") << r << false << int(SCRegionLine::Right) << 0 << QPoint(149, 0) << r;
        QTest::newRow("locked 16:9, right edge to 810 wide")
            << QRect(100, 100, 1610, 910) << true << int(SCRegionLine::Right) << 0 << QPoint(910, 0) << QRect(100, 100, 810, 460);
        QTest::newRow("locked 16:9, top edge: width follows from the left")
            << QRect(100, 100, 1610, 910) << true << int(SCRegionLine::Top) << 0 << QPoint(0, 560) << QRect(100, 560, 792, 450);
        QTest::newRow("top-left corner") << r << false << -1 << int(SCRegionCorner::TopLeft) << QPoint(150, 120) << QRect(150, 120, 350, 280);
        QTest::newRow("bottom-right corner") << r << false << -1 << int(SCRegionCorner::BottomRight) << QPoint(700, 600) << QRect(100, 100, 600, 500);
        QTest::newRow("bottom-right corner below 50 refused") << r << false << -1 << int(SCRegionCorner::BottomRight) << QPoint(149, 600) << r;
        QTest::newRow("top-right corner below 50 refused") << r << false << -1 << int(SCRegionCorner::TopRight) << QPoint(600, 351) << r;
        QTest::newRow("locked 4:3, top-left corner keeps the bottom-right")
            << QRect(100, 100, 410, 310) << true << -1 << int(SCRegionCorner::TopLeft) << QPoint(200, 0) << QRect(200, 175, 310, 235);
        QTest::newRow("locked 4:3, bottom-left corner keeps the top")
            << QRect(100, 100, 410, 310) << true << -1 << int(SCRegionCorner::BottomLeft) << QPoint(200, 900) << QRect(200, 100, 310, 235);
        QTest::newRow("locked 10:1, corner passes 50 but the height follows the ratio below it")
            << QRect(0, 0, 1010, 110) << true << -1 << int(SCRegionCorner::BottomRight) << QPoint(60, 300) << QRect(0, 0, 60, 15);
    }

    void resizeSteps()
    {
        QFETCH(QRect, start);
        QFETCH(bool, lock);
        QFETCH(int, edge);
        QFETCH(int, corner);
        QFETCH(QPoint, position);
        QFETCH(QRect, expected);

        SCRegionWindow frame(nullptr);
        frame.setRegion(start);
        frame.setLockRatio(lock);
        QSignalSpy changed(&frame, &SCRegionWindow::regionChanged);
        // The piece dragged with the mouse: an edge along its own axis, a corner anywhere.
        if (edge >= 0) {
            const auto e = SCRegionLine::Edge(edge);
            SCRegionLine* line = edgePiece(frame, e);
            QVERIFY(line);
            const QPoint centre = line->geometry().center();
            const bool across = e == SCRegionLine::Top || e == SCRegionLine::Bottom;
            QVERIFY(dragPiece(line, across ? QPoint(centre.x(), position.y()) : QPoint(position.x(), centre.y())));
        } else {
            QVERIFY(dragPiece(cornerPiece(frame, SCRegionCorner::Corner(corner)), position));
        }
        QCOMPARE(frame.region(), expected);
        // Every step reports, a refused one too, and shows the badge.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().toRect(), expected);
        QVERIFY(badge()->isVisible());
    }

    void lock_turnedOnAtHeight10OrLess_keepsThePreviousRatio()
    {
        QTest::failOnWarning(QRegularExpression(QStringLiteral("Negative sizes")));
        SCRegionWindow frame(nullptr);
        frame.setRegion(QRect(0, 0, 400, 10));
        frame.setLockRatio(true); // no ratio yet: the lock has no effect
        dragEdge(frame, SCRegionLine::Right, 300);
        QCOMPARE(frame.region(), QRect(0, 0, 300, 10));

        frame.setRegion(QRect(0, 0, 210, 110)); // 2:1
        frame.setLockRatio(true);
        frame.setLockRatio(false);
        frame.setRegion(QRect(0, 0, 400, 8));
        frame.setLockRatio(true); // keeps 2:1
        dragEdge(frame, SCRegionLine::Right, 410);
        QCOMPARE(frame.region(), QRect(0, 0, 410, 210));
    }

    void badge_showsTheContentSizeBelowTheAreaOrInsideNearTheBottom_data()
    {
        QTest::addColumn<QRect>("frameRect");
        QTest::addColumn<bool>("inside");
        QTest::newRow("room below") << QRect(100, 100, 410, 310) << false;
        QTest::newRow("bottom of the screen") << QRect(100, 760, 410, 310) << true;
        QTest::newRow("exactly room below") << QRect(100, 100, 410, 945) << false;
        QTest::newRow("one pixel short") << QRect(100, 100, 410, 946) << true;
    }

    void badge_showsTheContentSizeBelowTheAreaOrInsideNearTheBottom()
    {
        QFETCH(QRect, frameRect);
        QFETCH(bool, inside);
        SCRegionWindow frame(nullptr);
        frame.setRegion(frameRect);
        dragEdge(frame, SCRegionLine::Right, frameRect.x() + frameRect.width()); // a step that changes nothing
        const QRect content = frame.contentRect();
        QCOMPARE(badge()->accessibleName(), QStringLiteral("%1 × %2").arg(content.width()).arg(content.height()));
        QCOMPARE(badge()->height(), 24);
        QCOMPARE(badge()->geometry().right(), content.right());
        QCOMPARE(badge()->y(), inside ? content.bottom() - 24 - 12 : content.bottom() + 16);
        // It goes 900 ms after the last step.
        QVERIFY(SCTestEnv::waitFor([&] { return !badge()->isVisible(); }, 3000));
    }

    void move_followsWithoutBadgeOrClampingAndTheDimFollowsTheScreen()
    {
        SCRegionWindow frame(nullptr);
        frame.setRegion(QRect(100, 100, 400, 300));
        QSignalSpy changed(&frame, &SCRegionWindow::regionChanged);
        frame.moveRegion(QPoint(2000, -150));
        QCOMPARE(frame.region(), QRect(2100, -50, 400, 300));
        QCOMPARE(changed.size(), 1);
        QVERIFY(!badge()->isVisible());
        QCOMPARE(dim()->geometry(), kSecondScreen);
        QCOMPARE(edgePiece(frame, SCRegionLine::Top)->geometry().topLeft(), QPoint(2102, -55));
    }

    void recordingLook_hidesDimAndBadge_resizeOffIgnoresPresses()
    {
        SCRegionWindow frame(nullptr);
        frame.setRegion(QRect(100, 100, 400, 300));
        dragEdge(frame, SCRegionLine::Right, 520);
        QVERIFY(badge()->isVisible());
        frame.setRecordingLook(true);
        frame.setResizeEnabled(false);
        QVERIFY(!badge()->isVisible());
        QVERIFY(!dim()->isVisible());

        SCRegionLine* right = edgePiece(frame, SCRegionLine::Right);
        QCOMPARE(right->cursor().shape(), Qt::SizeHorCursor);
        QSignalSpy moved(right, &SCRegionLine::edgeMoved);
        dragWithCursor(right, right->geometry().center(), right->geometry().center() + QPoint(40, 0));
        QCOMPARE(moved.size(), 0);

        frame.setRecordingLook(false);
        QVERIFY(dim()->isVisible());
        frame.hide();
        QVERIFY(!dim()->isVisible());
        frame.setRecordingLook(false);
        QVERIFY(!dim()->isVisible());
    }

    void edgeDrag_landsOnTheCursorAndARightButtonReleaseDoesNotEndIt()
    {
        SCRegionWindow frame(nullptr);
        frame.setRegion(QRect(100, 100, 400, 300));
        SCRegionLine* bottom = edgePiece(frame, SCRegionLine::Bottom);
        const QPoint grab = bottom->geometry().center() + QPoint(0, 3);
        QCursor::setPos(grab);
        QTest::mousePress(bottom, Qt::LeftButton, Qt::NoModifier, bottom->mapFromGlobal(grab));
        QTest::mouseRelease(bottom, Qt::RightButton, Qt::NoModifier, bottom->mapFromGlobal(grab));
        moveMouse(bottom, bottom->mapFromGlobal(grab + QPoint(0, 50)));
        // The bottom edge is on the cursor row, not 3 px above it: the grab offset is not kept.
        QCOMPARE(frame.region(), QRect(100, 100, 400, grab.y() + 50 - 100));
        QTest::mouseRelease(bottom, Qt::LeftButton);
    }

    void drawing_overlayCoversTheFrameAndMovesWithIt()
    {
        SCRegionWindow frame(nullptr);
        QVERIFY(!frame.drawOverlay());
        frame.clearDrawing(); // nothing to clear yet
        frame.setRegion(QRect(100, 100, 400, 300));
        frame.setDrawingEnabled(true);
        QVERIFY(frame.drawOverlay());
        QCOMPARE(frame.drawOverlay()->geometry(), QRect(100, 100, 400, 300));
        frame.moveRegion(QPoint(10, 20));
        QCOMPARE(frame.drawOverlay()->geometry(), QRect(110, 120, 400, 300));
        frame.clearDrawing();
        QVERIFY(frame.drawOverlay()->isVisible());
        frame.setDrawingEnabled(false);
        QVERIFY(!frame.drawOverlay()->isVisible());
        frame.clearDrawing();
        QVERIFY(!frame.drawOverlay()->isVisible());
    }
};

int runRegionWindowTests(int argc, char** argv)
{
    TestRegionWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-region-window.moc"
