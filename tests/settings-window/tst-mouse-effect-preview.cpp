// The mouse-effect preview on a driven clock, the colour swatches, and the panel's round trip.

#include "settings-window-test.h"

#include "widgets/sc-switch-widget.h"
#include "windows/sc-color-swatches.h"
#include "windows/sc-mouse-effect-preview.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

using namespace SettingsTest;

namespace {

const QColor kBackground(23, 24, 28);

// A preview on a clock the test moves by hand.
struct DrivenPreview {
    qint64 now = 0;
    SCMouseEffectPreview preview;

    DrivenPreview()
    {
        preview.setClock([this] { return now; });
        preview.resize(240, 190);
    }
    void tickAt(qint64 t)
    {
        now = t;
        preview.frameTick();
    }
    void enter(const QPointF& pos)
    {
        QEnterEvent event(pos, pos, preview.mapToGlobal(pos));
        QApplication::sendEvent(&preview, &event);
    }
    void leave()
    {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(&preview, &event);
    }
    void setSides(bool left, bool right)
    {
        SCMouseEffect::Settings s = SCMouseEffect::defaults();
        s.leftClick = left;
        s.rightClick = right;
        preview.setEffect(s);
    }
};

QList<bool> ringSides(const SCMouseEffectPreview& preview)
{
    QList<bool> sides;
    for (const auto& ring : preview.liveRings())
        sides << ring.right;
    return sides;
}

bool near(const QColor& a, const QColor& b, int tolerance = 3)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

QColor blend(const QColor& over, qreal alpha, const QColor& under)
{
    return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
        over.greenF() * alpha + under.greenF() * (1 - alpha), over.blueF() * alpha + under.blueF() * (1 - alpha));
}

}

class MouseEffectPreviewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyThirdAutomaticRing_isRight();
    void switchedOffRings_stillCount();
    void firstTickAfterLongPause_spawnsRing();
    void leaving_waitsFullIntervalAndReturnsToPath();
    void hovering_spawnsNoAutomaticRings();
    void manualPresses_data();
    void manualPresses();
    void speedChange_expiresOlderRings();
    void hiding_dropsRings();
    void painting_showsHighlightAtCursor();
    void painting_allOff_showsOnlyArrow();
    void setColor_data();
    void setColor();
    void swatches_emitOnlyForClicks();
    void swatchNames_fallBackToColour();
    void panel_roundTripsThroughStore_data();
    void panel_roundTripsThroughStore();
    void panelControls_updatePreviewAndNotStore();
};

void MouseEffectPreviewTest::everyThirdAutomaticRing_isRight()
{
    DrivenPreview p;
    p.preview.setEffect([] {
        SCMouseEffect::Settings s = SCMouseEffect::defaults();
        s.speed = SCMouseEffect::Slow;
        return s;
    }());
    QList<bool> sides;
    for (int i = 1; i <= 9; ++i) {
        p.tickAt(i * 1701);
        p.tickAt(i * 1701 + 1); // no second ring within the interval
        sides << p.preview.liveRings().last().right;
        QCOMPARE(p.preview.liveRings().size(), i);
        QCOMPARE(p.preview.liveRings().last().pos, p.preview.cursorPosition(i * 1701));
        QVERIFY(p.preview.liveRings().last().automatic);
    }
    QCOMPARE(sides, (QList<bool> { false, false, true, false, false, true, false, false, true }));
}

void MouseEffectPreviewTest::switchedOffRings_stillCount()
{
    DrivenPreview p;
    p.setSides(false, false);
    p.tickAt(1701);
    p.tickAt(3402);
    QVERIFY(p.preview.liveRings().isEmpty());
    QCOMPARE(p.preview.automaticRingCount(), 2);
    p.setSides(false, true);
    p.tickAt(5103); // the third attempt: a right ring
    QCOMPARE(ringSides(p.preview), QList<bool> { true });
    p.tickAt(6804);
    p.tickAt(8505);
    QCOMPARE(ringSides(p.preview), QList<bool> { true }); // 4th and 5th are left rings, switched off
    p.tickAt(10206);
    QCOMPARE(ringSides(p.preview), (QList<bool> { true, true }));
}

void MouseEffectPreviewTest::firstTickAfterLongPause_spawnsRing()
{
    DrivenPreview p;
    p.tickAt(60000);
    QCOMPARE(p.preview.automaticRingCount(), 1);
    p.tickAt(61700);
    QCOMPARE(p.preview.automaticRingCount(), 1);
    p.tickAt(61701);
    QCOMPARE(p.preview.automaticRingCount(), 2);
}

void MouseEffectPreviewTest::leaving_waitsFullIntervalAndReturnsToPath()
{
    DrivenPreview p;
    p.now = 500;
    p.enter(QPointF(40, 50));
    QCOMPARE(p.preview.cursorPosition(700), QPointF(40, 50));
    p.now = 5000;
    p.leave();
    QCOMPARE(p.preview.cursorPosition(5000),
        QPointF(240 * (0.55 + 0.2 * std::cos(5000 / 1400.0)), 190 * (0.52 + 0.22 * std::sin(1.3 * 5000 / 1400.0))));
    p.tickAt(6700);
    QCOMPARE(p.preview.automaticRingCount(), 0);
    p.tickAt(6701);
    QCOMPARE(p.preview.automaticRingCount(), 1);
}

void MouseEffectPreviewTest::hovering_spawnsNoAutomaticRings()
{
    DrivenPreview p;
    p.enter(QPointF(10, 10));
    for (qint64 t = 2000; t < 20000; t += 2000)
        p.tickAt(t);
    QCOMPARE(p.preview.automaticRingCount(), 0);
    QVERIFY(p.preview.liveRings().isEmpty());
}

void MouseEffectPreviewTest::manualPresses_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("rings");
    QTest::addColumn<bool>("right");
    QTest::newRow("left") << Qt::LeftButton << 1 << false;
    QTest::newRow("right") << Qt::RightButton << 1 << true;
    QTest::newRow("middle") << Qt::MiddleButton << 0 << false;
}

void MouseEffectPreviewTest::manualPresses()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, rings);
    QFETCH(bool, right);
    DrivenPreview p;
    p.enter(QPointF(5, 5));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(70, 80), p.preview.mapToGlobal(QPointF(70, 80)), button,
        button, Qt::NoModifier);
    press.ignore();
    QApplication::sendEvent(&p.preview, &press);
    QVERIFY(press.isAccepted());
    QCOMPARE(p.preview.cursorPosition(0), QPointF(70, 80));
    QCOMPARE(p.preview.liveRings().size(), rings);
    if (rings) {
        QCOMPARE(p.preview.liveRings()[0].right, right);
        QCOMPARE(p.preview.liveRings()[0].pos, QPointF(70, 80));
        QVERIFY(!p.preview.liveRings()[0].automatic);
    }
}

void MouseEffectPreviewTest::speedChange_expiresOlderRings()
{
    DrivenPreview p;
    p.now = 1000;
    p.preview.addRing(QPointF(50, 50), false, false);
    p.now = 1200;
    p.preview.addRing(QPointF(60, 60), false, false);
    p.now = 1450; // ages 450 and 250: both alive at normal speed (500 ms)
    p.preview.grab();
    QCOMPARE(p.preview.liveRings().size(), 2);
    SCMouseEffect::Settings fast = SCMouseEffect::defaults();
    fast.speed = SCMouseEffect::Fast; // 300 ms: the older ring is past its end
    p.preview.setEffect(fast);
    p.preview.grab();
    QCOMPARE(p.preview.liveRings().size(), 1);
    QCOMPARE(p.preview.liveRings()[0].pos, QPointF(60, 60));
}

void MouseEffectPreviewTest::hiding_dropsRings()
{
    DrivenPreview p;
    p.preview.show();
    p.tickAt(2000);
    QCOMPARE(p.preview.liveRings().size(), 1);
    p.preview.hide();
    QVERIFY(p.preview.liveRings().isEmpty());
}

void MouseEffectPreviewTest::painting_showsHighlightAtCursor()
{
    DrivenPreview p;
    p.enter(QPointF(150, 120));
    const QImage image = p.preview.grab().toImage();
    const QColor highlight = SCMouseEffect::highlightColors()[0];
    const QColor left = image.pixelColor(150 - 8, 120);
    QVERIFY2(near(left, blend(highlight, 0.3, kBackground)), qPrintable(left.name()));
    QCOMPARE(image.pixelColor(150 + 2, 120 + 8), QColor(Qt::white)); // inside the arrow
    QVERIFY(near(image.pixelColor(150 - 30, 120), kBackground));
}

void MouseEffectPreviewTest::painting_allOff_showsOnlyArrow()
{
    DrivenPreview p;
    p.now = 100;
    p.enter(QPointF(150, 120));
    p.preview.addRing(QPointF(100, 100), false, false);
    p.preview.addRing(QPointF(180, 60), true, false);
    SCMouseEffect::Settings off = SCMouseEffect::defaults();
    off.highlight = off.leftClick = off.rightClick = false;
    p.preview.setEffect(off);
    const QImage withRings = p.preview.grab().toImage();
    QCOMPARE(p.preview.liveRings().size(), 2); // kept, undrawn, until they expire

    // Moving the cursor changes only the pixels of the two arrows.
    p.enter(QPointF(60, 150));
    const QImage moved = p.preview.grab().toImage();
    const QRect arrows[] = { QRect(148, 118, 17, 25), QRect(58, 148, 17, 25) };
    int changed = 0;
    for (int y = 0; y < withRings.height(); ++y) {
        for (int x = 0; x < withRings.width(); ++x) {
            if (withRings.pixel(x, y) == moved.pixel(x, y))
                continue;
            ++changed;
            QVERIFY2(arrows[0].contains(x, y) || arrows[1].contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }
    QVERIFY(changed > 0);
    QVERIFY(near(withRings.pixelColor(150 - 8, 120), kBackground));
}

void MouseEffectPreviewTest::setColor_data()
{
    QTest::addColumn<QList<QColor>>("palette");
    QTest::addColumn<QColor>("set");
    QTest::addColumn<int>("checked");
    const QList<QColor> palette = SCMouseEffect::leftClickColors();
    QTest::newRow("absent colour checks first") << palette << QColor("#123456") << 0;
    QTest::newRow("entry") << palette << QColor("#3ce08c") << 2;
    QTest::newRow("entry with other alpha") << palette << QColor(0xff, 0xd6, 0x0a, 40) << 3;
    QTest::newRow("invalid colour checks first") << palette << QColor() << 0;
    QTest::newRow("duplicates: last wins")
        << QList<QColor> { QColor("#ff0000"), QColor("#00ff00"), QColor("#ff0000") } << QColor("#ff0000") << 2;
}

void MouseEffectPreviewTest::setColor()
{
    QFETCH(QList<QColor>, palette);
    QFETCH(QColor, set);
    QFETCH(int, checked);
    SCColorSwatches swatches(palette, {}, nullptr);
    QSignalSpy changed(&swatches, &SCColorSwatches::colorChanged);
    swatches.setColor(palette.value(1));
    swatches.setColor(set);
    const QList<QAbstractButton*> buttons = swatches.findChildren<QAbstractButton*>();
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons[i]->isChecked(), i == checked);
    QCOMPARE(swatches.color(), palette[checked]);
    QCOMPARE(changed.size(), 0);
}

void MouseEffectPreviewTest::swatches_emitOnlyForClicks()
{
    SCColorSwatches swatches(SCMouseEffect::rightClickColors(), {}, nullptr);
    QSignalSpy changed(&swatches, &SCColorSwatches::colorChanged);
    QTest::mouseClick(swatches.findChildren<QAbstractButton*>()[2], Qt::LeftButton);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(changed[0][0].value<QColor>(), QColor("#b07cff"));
    QCOMPARE(swatches.color(), QColor("#b07cff"));

    SCColorSwatches empty({}, {}, nullptr);
    QVERIFY(!empty.color().isValid());
}

void MouseEffectPreviewTest::swatchNames_fallBackToColour()
{
    SCColorSwatches swatches(SCMouseEffect::highlightColors(), { QStringLiteral("Green") }, nullptr);
    const QList<QAbstractButton*> buttons = swatches.findChildren<QAbstractButton*>();
    QCOMPARE(buttons[0]->toolTip(), QStringLiteral("Green"));
    QCOMPARE(buttons[1]->toolTip(), QStringLiteral("#ffd60a"));
    QCOMPARE(buttons[3]->accessibleName(), QStringLiteral("#ffffff"));
}

void MouseEffectPreviewTest::panel_roundTripsThroughStore_data()
{
    QTest::addColumn<QVariantMap>("effect");
    QTest::newRow("defaults") << QVariantMap { { "mouse/effect/highlight", true }, { "mouse/effect/highlightColor", "#00ff80" },
        { "mouse/effect/size", "medium" }, { "mouse/effect/leftClick", true }, { "mouse/effect/leftClickColor", "#0000ff" },
        { "mouse/effect/rightClick", true }, { "mouse/effect/rightClickColor", "#ff0000" }, { "mouse/effect/speed", "normal" } };
    QTest::newRow("every field changed") << QVariantMap { { "mouse/effect/highlight", false },
        { "mouse/effect/highlightColor", "#ffffff" }, { "mouse/effect/size", "large" }, { "mouse/effect/leftClick", false },
        { "mouse/effect/leftClickColor", "#ffd60a" }, { "mouse/effect/rightClick", false },
        { "mouse/effect/rightClickColor", "#ff4fa3" }, { "mouse/effect/speed", "fast" } };
    QTest::newRow("small and slow") << QVariantMap { { "mouse/effect/highlight", true },
        { "mouse/effect/highlightColor", "#4da3ff" }, { "mouse/effect/size", "small" }, { "mouse/effect/leftClick", true },
        { "mouse/effect/leftClickColor", "#00c2ff" }, { "mouse/effect/rightClick", false },
        { "mouse/effect/rightClickColor", "#ff8a00" }, { "mouse/effect/speed", "slow" } };
}

void MouseEffectPreviewTest::panel_roundTripsThroughStore()
{
    QFETCH(QVariantMap, effect);
    prepareStore(effect);
    auto window = openWindow();
    auto* preview = window->findChild<SCMouseEffectPreview*>();
    const SCMouseEffect::Settings shown = preview->currentEffect();
    QCOMPARE(shown.highlight, effect.value("mouse/effect/highlight").toBool());
    QCOMPARE(shown.rightClickColor.name(), effect.value("mouse/effect/rightClickColor").toString());
    saveButton(*window)->click();
    for (auto it = effect.cbegin(); it != effect.cend(); ++it)
        QCOMPARE(storeText(it.key()), it.value().toString());
}

void MouseEffectPreviewTest::panelControls_updatePreviewAndNotStore()
{
    prepareStore();
    auto window = openWindow();
    const QVariantMap before = storeContents();
    auto* preview = window->findChild<SCMouseEffectPreview*>();
    QCOMPARE(preview->accessibleName(), QStringLiteral("Mouse effect preview"));

    QList<SCSwitchWidget*> switches;
    QList<SCColorSwatches*> swatches;
    QList<QComboBox*> combos;
    for (auto* sw : window->findChildren<SCSwitchWidget*>())
        if (sw->accessibleName() == QLatin1String("Right click"))
            switches << sw;
    for (auto* s : window->findChildren<SCColorSwatches*>())
        if (s->accessibleName() == QLatin1String("Left click"))
            swatches << s;
    for (auto* c : window->findChildren<QComboBox*>())
        if (c->accessibleName() == QLatin1String("Ring speed"))
            combos << c;
    QCOMPARE(switches.size(), 1);
    QCOMPARE(swatches.size(), 1);
    QCOMPARE(combos.size(), 1);

    switches[0]->setChecked(!switches[0]->isChecked());
    QCOMPARE(preview->currentEffect().rightClick, switches[0]->isChecked());
    QTest::mouseClick(swatches[0]->findChildren<QAbstractButton*>()[1], Qt::LeftButton);
    QCOMPARE(preview->currentEffect().leftClickColor, QColor("#00c2ff"));
    combos[0]->setCurrentIndex(2);
    QCOMPARE(preview->currentEffect().speed, SCMouseEffect::Slow);
    QCOMPARE(storeContents(), before);
}

int runMouseEffectPreviewTests(int argc, char** argv)
{
    MouseEffectPreviewTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-mouse-effect-preview.moc"
