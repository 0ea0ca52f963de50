#include "overlay-test-support.h"
#include "overlays/area-selector.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

using namespace OverlayTest;

class TestAreaSelector : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void coversItsScreen()
    {
        AreaSelector primary;
        QCOMPARE(primary.geometry(), kFirstScreen);
        AreaSelector second(nullptr, QGuiApplication::screens().at(1));
        QCOMPARE(second.geometry(), kSecondScreen);
        QVERIFY(!second.isVisible());
    }

    void drags_data()
    {
        QTest::addColumn<QPoint>("press");
        QTest::addColumn<QPoint>("lastMove");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("down and right") << QPoint(10, 10) << QPoint(110, 60) << QRect(10, 10, 101, 51);
        QTest::newRow("up and left") << QPoint(110, 60) << QPoint(10, 10) << QRect(10, 10, 101, 51);
        QTest::newRow("click") << QPoint(300, 200) << QPoint(300, 200) << QRect(300, 200, 1, 1);
        QTest::newRow("past the screen's edge") << QPoint(1900, 1000) << QPoint(2100, 1200) << QRect(1900, 1000, 201, 201);
    }

    void drags()
    {
        QFETCH(QPoint, press);
        QFETCH(QPoint, lastMove);
        QFETCH(QRect, expected);
        AreaSelector selector;
        selector.show();
        QSignalSpy selected(&selector, &AreaSelector::areaSelected);
        QTest::mousePress(&selector, Qt::LeftButton, Qt::NoModifier, press);
        moveMouse(&selector, lastMove);
        // The release position is not used: the rectangle ends at the last move.
        QTest::mouseRelease(&selector, Qt::LeftButton, Qt::NoModifier, lastMove + QPoint(7, 7));
        QCOMPARE(selected.size(), 1);
        QCOMPARE(selected.first().first().toRect(), expected);
        QVERIFY(selector.isVisible()); // the receiver hides it
    }

    void otherButtonsAndStrayReleases_emitNothing()
    {
        AreaSelector selector;
        selector.show();
        QSignalSpy selected(&selector, &AreaSelector::areaSelected);
        QTest::mouseRelease(&selector, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        QTest::mousePress(&selector, Qt::RightButton, Qt::NoModifier, QPoint(50, 50));
        QTest::mouseRelease(&selector, Qt::RightButton, Qt::NoModifier, QPoint(90, 90));
        QCOMPARE(selected.size(), 0);
    }

    void escape_duringADrag_hidesWithoutAReport()
    {
        AreaSelector selector;
        selector.show();
        QSignalSpy selected(&selector, &AreaSelector::areaSelected);
        QTest::mousePress(&selector, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        moveMouse(&selector, QPoint(150, 150));
        QTest::keyClick(&selector, Qt::Key_Escape);
        QVERIFY(!selector.isVisible());
        selector.show();
        QTest::mouseRelease(&selector, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        QCOMPARE(selected.size(), 0);
    }

    void receiver_mayDeleteTheSelector()
    {
        auto* selector = new AreaSelector;
        selector->show();
        QRect got;
        connect(selector, &AreaSelector::areaSelected, this, [&](const QRect& area) {
            got = area;
            delete selector;
        });
        QTest::mousePress(selector, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        moveMouse(selector, QPoint(60, 70));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(60, 70), QPointF(60, 70), QPointF(60, 70),
            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(selector, &release);
        QCOMPARE(got, QRect(5, 5, 56, 66));
    }
};

int runAreaSelectorTests(int argc, char** argv)
{
    TestAreaSelector test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-area-selector.moc"
