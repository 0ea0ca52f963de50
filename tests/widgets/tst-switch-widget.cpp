#include "widgets/sc-switch-widget.h"
#include "sc-test-env.h"
#include "widget-pixels.h"

#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

namespace {

const QColor kKnobOff(QStringLiteral("#D9DCE3"));
const QColor kKnobOn(QStringLiteral("#D65A53"));
const QColor kTrackOff(QStringLiteral("#34363E"));
const QColor kTrackOn(QStringLiteral("#3D3F48"));
// Knob centres at the two ends of a 30 x 16 switch, and a track pixel that the knob never covers.
const QPoint kKnobOffCentre(8, 8);
const QPoint kKnobOnCentre(22, 8);
const QPoint kTrackPixel(15, 8);

bool settle(SCSwitchWidget& widget, double end)
{
    return SCTestEnv::waitFor([&] { return widget.position() == end; }, 2000);
}

}

class TestSwitchWidget : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_isFixed30x16AndOff()
    {
        SCSwitchWidget widget;
        QCOMPARE(widget.size(), QSize(30, 16));
        QCOMPARE(widget.sizeHint(), QSize(30, 16));
        QCOMPARE(widget.minimumSizeHint(), QSize(30, 16));
        QCOMPARE(widget.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(widget.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(widget.focusPolicy(), Qt::StrongFocus);
        QVERIFY(!widget.isChecked());
        QCOMPARE(widget.position(), 0.0);
        QCOMPARE(widget.activeColor(), QColor(QStringLiteral("#D65A53")));
        QCOMPARE(widget.inactiveColor(), QColor(QStringLiteral("#34363E")));
        QCOMPARE(widget.metaObject()->className(), "SCSwitchWidget");
        QCOMPARE(widget.property("checked").toBool(), false);
    }

    void setChecked_emitsOncePerChange()
    {
        SCSwitchWidget widget;
        QSignalSpy spy(&widget, &SCSwitchWidget::checkedChanged);
        widget.setChecked(false);
        QCOMPARE(spy.count(), 0);
        widget.setChecked(true);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).toBool(), true);
        QVERIFY(widget.position() < 1.0);
        widget.setChecked(true);
        QCOMPARE(spy.count(), 1);
        widget.setChecked(false);
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy.at(1).at(0).toBool(), false);
        widget.setProperty("checked", true);
        QCOMPARE(spy.count(), 3);
    }

    void setChecked_slidesTheKnobToTheOnEnd()
    {
        SCSwitchWidget widget;
        widget.setChecked(true);
        auto* animation = widget.findChild<QPropertyAnimation*>();
        QVERIFY(animation);
        QCOMPARE(animation->duration(), 140);
        QCOMPARE(animation->easingCurve().type(), QEasingCurve::OutCubic);
        QCOMPARE(animation->propertyName(), QByteArray("position"));
        QVERIFY(settle(widget, 1.0));
    }

    void setChecked_whileSliding_reversesFromTheCurrentPosition()
    {
        SCSwitchWidget widget;
        widget.setChecked(true);
        QVERIFY(SCTestEnv::waitFor([&] { return widget.position() > 0.2; }, 2000));
        const double reached = widget.position();
        widget.setChecked(false);
        auto* animation = widget.findChild<QPropertyAnimation*>();
        QVERIFY(reached < 1.0);
        QCOMPARE(animation->startValue().toDouble(), reached);
        QCOMPARE(animation->endValue().toDouble(), 0.0);
        QVERIFY(settle(widget, 0.0));
    }

    void knobAndTrack_showTheState()
    {
        SCSwitchWidget widget;
        QImage off = WidgetPixels::render(widget);
        QVERIFY_COLOR(off.pixelColor(kKnobOffCentre), kKnobOff, 2);
        QVERIFY_COLOR(off.pixelColor(kTrackPixel), kTrackOff, 2);
        QCOMPARE(off.pixelColor(0, 0).alpha(), 0);

        widget.setChecked(true);
        QVERIFY(settle(widget, 1.0));
        QImage on = WidgetPixels::render(widget);
        QVERIFY_COLOR(on.pixelColor(kKnobOnCentre), kKnobOn, 2);
        QVERIFY_COLOR(on.pixelColor(kTrackPixel), kTrackOn, 2);
        QVERIFY_COLOR(on.pixelColor(kKnobOffCentre), kTrackOn, 2);
    }

    void customActiveColor_paintsTheKnob()
    {
        SCSwitchWidget widget;
        widget.setActiveColor(QColor(0, 200, 0));
        widget.setChecked(true);
        QVERIFY(settle(widget, 1.0));
        QVERIFY_COLOR(WidgetPixels::render(widget).pixelColor(kKnobOnCentre), QColor(0, 200, 0), 2);
    }

    void disabled_drawsAt45PercentAndIgnoresInput()
    {
        SCSwitchWidget widget;
        widget.setEnabled(false);
        const QColor track = WidgetPixels::render(widget).pixelColor(kTrackPixel);
        QVERIFY2(std::abs(track.alpha() - 115) <= 2, qPrintable(WidgetPixels::describe(track)));

        QSignalSpy spy(&widget, &SCSwitchWidget::checkedChanged);
        widget.show();
        QTest::mouseClick(&widget, Qt::LeftButton);
        QTest::keyClick(&widget, Qt::Key_Space);
        QCOMPARE(spy.count(), 0);
        widget.setChecked(true);
        QCOMPARE(spy.count(), 1);
    }

    void press_darkensTheTrack()
    {
        SCSwitchWidget widget;
        QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(15, 8));
        QVERIFY_COLOR(WidgetPixels::render(widget).pixelColor(kTrackPixel), kTrackOff.darker(106), 1);
        QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(15, 8));
    }

    void focus_turnsTheBorderGreyEvenWhileHovered()
    {
        // The top edge pixel mixes the 1 px border with a little of the track fill, hence the tolerance.
        SCSwitchWidget widget;
        const QPoint border(15, 0);
        const QColor plain = WidgetPixels::render(widget).pixelColor(border);
        QVERIFY_COLOR(QColor(plain.rgb()), QColor(QStringLiteral("#4A4D57")), 8);

        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));

        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(&widget, &enter);
        widget.activateWindow();
        widget.setFocus();
        QVERIFY(SCTestEnv::waitFor([&] { return widget.hasFocus(); }, 2000));
        const QColor focused = WidgetPixels::render(widget).pixelColor(border);
        QVERIFY_COLOR(QColor(focused.rgb()), QColor(QStringLiteral("#858A96")), 8);
    }

    void mouse_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QPoint>("release");
        QTest::addColumn<bool>("leaveBetween");
        QTest::addColumn<bool>("toggles");
        QTest::newRow("left click inside") << Qt::LeftButton << QPoint(15, 8) << false << true;
        QTest::newRow("left release on the edge pixel") << Qt::LeftButton << QPoint(29, 15) << false << true;
        QTest::newRow("left release outside") << Qt::LeftButton << QPoint(31, 8) << false << false;
        QTest::newRow("cursor left before release") << Qt::LeftButton << QPoint(15, 8) << true << false;
        QTest::newRow("right click") << Qt::RightButton << QPoint(15, 8) << false << false;
        QTest::newRow("middle click") << Qt::MiddleButton << QPoint(15, 8) << false << false;
    }

    void mouse()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(QPoint, release);
        QFETCH(bool, leaveBetween);
        QFETCH(bool, toggles);

        SCSwitchWidget widget;
        QSignalSpy spy(&widget, &SCSwitchWidget::checkedChanged);
        QTest::mousePress(&widget, button, {}, QPoint(15, 8));
        if (leaveBetween) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&widget, &leave);
        }
        QTest::mouseRelease(&widget, button, {}, release);
        QCOMPARE(spy.count(), toggles ? 1 : 0);
        QCOMPARE(widget.isChecked(), toggles);
        // The pressed look (a darker track) is gone.
        QVERIFY(settle(widget, toggles ? 1.0 : 0.0));
        QVERIFY_COLOR(WidgetPixels::render(widget).pixelColor(kTrackPixel), toggles ? kTrackOn : kTrackOff, 1);
    }

    void keys_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("toggles");
        QTest::newRow("space") << int(Qt::Key_Space) << 1;
        QTest::newRow("return") << int(Qt::Key_Return) << 1;
        QTest::newRow("keypad enter") << int(Qt::Key_Enter) << 1;
        QTest::newRow("letter") << int(Qt::Key_A) << 0;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0;
    }

    void keys()
    {
        QFETCH(int, key);
        QFETCH(int, toggles);
        SCSwitchWidget widget;
        QSignalSpy spy(&widget, &SCSwitchWidget::checkedChanged);
        QTest::keyClick(&widget, Qt::Key(key));
        QCOMPARE(spy.count(), toggles);
        QCOMPARE(widget.isChecked(), toggles == 1);
    }

    void autoRepeatedSpace_togglesOnEveryRepeat()
    {
        SCSwitchWidget widget;
        QSignalSpy spy(&widget, &SCSwitchWidget::checkedChanged);
        for (int i = 0; i < 3; ++i) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), i > 0);
            QApplication::sendEvent(&widget, &press);
        }
        QCOMPARE(spy.count(), 3);
        QVERIFY(widget.isChecked());
    }
};

int runSwitchWidgetTests(int argc, char** argv)
{
    TestSwitchWidget test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-switch-widget.moc"
