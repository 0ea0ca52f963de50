#include "widgets/toolbar-surface.h"
#include "widget-pixels.h"

#include <QHBoxLayout>
#include <QTest>
#include <QWidget>

namespace {

class Toolbar : public QWidget {
public:
    Toolbar()
    {
        setAttribute(Qt::WA_TranslucentBackground);
        resize(200, 60);
    }

protected:
    void paintEvent(QPaintEvent*) override { ToolbarSurface::paint(this); }
};

// The body's gradient at a given height inside the 200 x 60 toolbar (top 6.5, height 39).
QColor bodyColour(double y)
{
    const double t = (y + 0.5 - 6.5) / 39.0;
    const auto mix = [t](int a, int b) { return int(a + (b - a) * t + 0.5); };
    return QColor(mix(38, 28), mix(42, 31), mix(52, 39), mix(253, 255));
}

}

class TestToolbarSurface : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void body_isInsetAndFilledWithTheGradient_data()
    {
        QTest::addColumn<QPoint>("pixel");
        QTest::newRow("near the top") << QPoint(100, 9);
        QTest::newRow("middle") << QPoint(100, 26);
        QTest::newRow("near the bottom") << QPoint(100, 43);
        QTest::newRow("near the left edge") << QPoint(13, 26);
        QTest::newRow("near the right edge") << QPoint(186, 26);
    }

    void body_isInsetAndFilledWithTheGradient()
    {
        QFETCH(QPoint, pixel);
        Toolbar toolbar;
        const QImage image = WidgetPixels::render(toolbar);
        // No shadow inside the body: the colour is the gradient alone.
        QVERIFY_COLOR(image.pixelColor(pixel), bodyColour(pixel.y()), 3);
    }

    void body_hasItsOutline()
    {
        Toolbar toolbar;
        const QImage image = WidgetPixels::render(toolbar);
        // The 1 px outline straddles x = 10.5 (pixel column 10) and y = 45.5 (pixel row 45).
        const QColor left = image.pixelColor(10, 26);
        const QColor bottom = image.pixelColor(100, 45);
        for (const QColor& edge : { left, bottom }) {
            QVERIFY2(edge.red() > 60 && edge.blue() > 80, qPrintable(WidgetPixels::describe(edge)));
        }
    }

    void shadow_reachesItsBoundsOnly_data()
    {
        QTest::addColumn<QPoint>("pixel");
        QTest::addColumn<bool>("shaded");
        QTest::newRow("left, within 8 px") << QPoint(4, 26) << true;
        QTest::newRow("left, beyond 8 px") << QPoint(1, 26) << false;
        QTest::newRow("right, within 8 px") << QPoint(195, 26) << true;
        QTest::newRow("right, beyond 8 px") << QPoint(198, 26) << false;
        QTest::newRow("above, 1 px") << QPoint(100, 5) << true;
        QTest::newRow("above, 2 px") << QPoint(100, 4) << false;
        QTest::newRow("below, within 9.4 px") << QPoint(100, 53) << true;
        QTest::newRow("below, beyond 9.4 px") << QPoint(100, 56) << false;
    }

    void shadow_reachesItsBoundsOnly()
    {
        QFETCH(QPoint, pixel);
        QFETCH(bool, shaded);
        Toolbar toolbar;
        const QColor colour = WidgetPixels::render(toolbar).pixelColor(pixel);
        if (!shaded) {
            QCOMPARE(colour.alpha(), 0);
            return;
        }
        QVERIFY2(colour.alpha() > 0 && colour.alpha() < 100, qPrintable(WidgetPixels::describe(colour)));
        QCOMPARE(colour.red(), 0);
        QCOMPARE(colour.green(), 0);
        QCOMPARE(colour.blue(), 0);
    }

    void shadow_isDarkestNearTheBody()
    {
        Toolbar toolbar;
        const QImage image = WidgetPixels::render(toolbar);
        QVERIFY(image.pixelColor(100, 50).alpha() > image.pixelColor(100, 54).alpha());
        QVERIFY(image.pixelColor(8, 26).alpha() > image.pixelColor(3, 26).alpha());
    }

    void grip_drawsSixDots_data()
    {
        QTest::addColumn<bool>("hovered");
        QTest::addColumn<QColor>("dot");
        QTest::newRow("idle") << false << QColor(89, 97, 113);
        QTest::newRow("hovered") << true << QColor(157, 166, 183);
    }

    void grip_drawsSixDots()
    {
        QFETCH(bool, hovered);
        QFETCH(QColor, dot);
        QWidget parent;
        QWidget* grip = ToolbarSurface::makeGrip(&parent, false);
        QCOMPARE(grip->objectName(), QStringLiteral("toolbarGrip"));
        QCOMPARE(grip->size(), QSize(10, 32));
        grip->setAttribute(Qt::WA_UnderMouse, hovered);
        const QImage image = WidgetPixels::render(*grip);
        // Dots of radius 0.9 centred at x 2.5 / 6.5 and y 12 / 16 / 20: the pixel above and the pixel
        // below each centre line each hold half a dot.
        for (const int x : { 2, 6 }) {
            for (const int y : { 12, 16, 20 }) {
                const QColor upper = image.pixelColor(x, y - 1);
                const QColor lower = image.pixelColor(x, y);
                QVERIFY2(upper.alpha() > 60 && lower.alpha() > 60, qPrintable(WidgetPixels::describe(upper)));
                QVERIFY_COLOR(QColor(lower.rgb()), dot, 3);
            }
            QCOMPARE(image.pixelColor(x, 14).alpha(), 0);
            QCOMPARE(image.pixelColor(x, 9).alpha(), 0);
            QCOMPARE(image.pixelColor(x, 22).alpha(), 0);
        }
        QCOMPARE(image.pixelColor(4, 16).alpha(), 0);
    }

    void grip_activeTakesTheMousePassiveLetsItThrough()
    {
        QWidget parent;
        parent.resize(100, 40);
        QWidget* active = ToolbarSurface::makeGrip(&parent, false);
        QWidget* passive = ToolbarSurface::makeGrip(&parent, true);
        active->move(0, 0);
        passive->move(50, 0);

        QCOMPARE(active->cursor().shape(), Qt::OpenHandCursor);
        QVERIFY(!active->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(parent.childAt(5, 16), active);

        QVERIFY(!passive->testAttribute(Qt::WA_SetCursor));
        QVERIFY(passive->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(parent.childAt(55, 16), nullptr);
    }

    void divider_isFixedAndBlindToTheMouse()
    {
        QWidget parent;
        auto* layout = new QHBoxLayout(&parent);
        QWidget* divider = ToolbarSurface::makeDivider(&parent);
        layout->addWidget(divider);
        parent.resize(300, 100);
        parent.setStyleSheet(QStringLiteral("#toolbarDivider { background: #FF0000; }"));
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));

        QCOMPARE(divider->objectName(), QStringLiteral("toolbarDivider"));
        QCOMPARE(divider->size(), QSize(1, 20));
        QVERIFY(divider->testAttribute(Qt::WA_StyledBackground));
        QVERIFY(divider->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(parent.childAt(divider->geometry().center()), nullptr);
        QVERIFY_COLOR(WidgetPixels::render(*divider).pixelColor(0, 10), QColor(255, 0, 0), 0);
    }

    void setHoverCursor_setsTheShape()
    {
        QWidget button;
        ToolbarSurface::setHoverCursor(&button, Qt::PointingHandCursor);
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
    }
};

int runToolbarSurfaceTests(int argc, char** argv)
{
    TestToolbarSurface test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-toolbar-surface.moc"
