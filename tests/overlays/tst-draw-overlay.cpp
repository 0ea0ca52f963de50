#include "overlay-test-support.h"
#include "overlays/sc-draw-overlay.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// How many pure red pixels the overlay paints.
int redPixels(SCDrawOverlay& overlay)
{
    const QImage image = overlay.grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).red() > 200 && image.pixelColor(x, y).green() < 60)
                ++count;
    return count;
}

}

class TestDrawOverlay : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A shown overlay with a left-button stroke under way from (20, 20) to (120, 60).
    void init()
    {
        overlay = std::make_unique<SCDrawOverlay>(nullptr);
        overlay->setGeometry(100, 100, 200, 120);
        overlay->show();
        finished = std::make_unique<QSignalSpy>(overlay.get(), &SCDrawOverlay::drawingFinished);
        QTest::mousePress(overlay.get(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 20));
        OverlayTest::moveMouse(overlay.get(), QPoint(120, 60));
    }

    void cleanup()
    {
        finished.reset();
        overlay.reset();
    }

    void stroke_isDrawnAndReported()
    {
        SCDrawOverlay& overlay = *this->overlay;
        QSignalSpy& finished = *this->finished;
        QCOMPARE(finished.size(), 0);
        QVERIFY(redPixels(overlay) > 60); // the stroke under way is drawn too
        QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(120, 60));
        QCOMPARE(finished.size(), 1);
        const int drawn = redPixels(overlay);

        // A right button neither starts nor ends a stroke, and adds nothing.
        QTest::mousePress(&overlay, Qt::RightButton, Qt::NoModifier, QPoint(20, 100));
        OverlayTest::moveMouse(&overlay, QPoint(180, 100), Qt::RightButton);
        QTest::mouseRelease(&overlay, Qt::RightButton, Qt::NoModifier, QPoint(180, 100));
        QCOMPARE(finished.size(), 1);
        QCOMPARE(redPixels(overlay), drawn);

        // A release without a press reports nothing.
        QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QCOMPARE(finished.size(), 1);

        // A click without movement is a stroke of one point.
        QTest::mouseClick(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(150, 20));
        QCOMPARE(finished.size(), 2);
    }

    void clear_duringAStroke_endsIt()
    {
        SCDrawOverlay& overlay = *this->overlay;
        QSignalSpy& finished = *this->finished;
        overlay.clearDrawing();
        OverlayTest::moveMouse(&overlay, QPoint(180, 100));
        QCOMPARE(redPixels(overlay), 0);
        QTest::mouseRelease(&overlay, Qt::LeftButton, Qt::NoModifier, QPoint(180, 100));
        QCOMPARE(finished.size(), 0);
    }

private:
    std::unique_ptr<SCDrawOverlay> overlay;
    std::unique_ptr<QSignalSpy> finished;
};

int runDrawOverlayTests(int argc, char** argv)
{
    TestDrawOverlay test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-draw-overlay.moc"
