// The switch and the styled menu on a real X display: what reaches the screen, a real mouse click,
// and screenshots (left in the sandbox's screenshots folder) to look at.

#include "widgets/app-menu.h"
#include "widgets/sc-switch-widget.h"
#include "sc-test-env.h"
#include "widgets/tooltip-placement.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

namespace {

QImage grabScreen(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

void saveShot(const QImage& image, const QString& name, int scale = 1)
{
    const QString folder = SCTestEnv::sandbox() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(folder + u'/' + name);
}

QRect globalRect(const QWidget* widget)
{
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

}

class TestWidgetsDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void switch_onScreen_showsKnobColours()
    {
        QWidget host;
        host.setStyleSheet(QStringLiteral("background: #1D1E23;"));
        host.setGeometry(300, 300, 180, 56);
        auto* off = new SCSwitchWidget(&host);
        auto* on = new SCSwitchWidget(&host);
        auto* disabled = new SCSwitchWidget(&host);
        off->move(20, 20);
        on->move(70, 20);
        disabled->move(120, 20);
        on->setChecked(true);
        disabled->setChecked(true);
        disabled->setEnabled(false);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QVERIFY(SCTestEnv::waitFor([&] { return on->position() == 1.0 && disabled->position() == 1.0; }, 2000));

        QImage shot;
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                shot = grabScreen(globalRect(&host));
                return shot.pixelColor(on->x() + 22, on->y() + 8) == QColor(QStringLiteral("#D65A53"));
            },
            3000));
        saveShot(shot, QStringLiteral("switch-x4.png"), 4);
        QCOMPARE(shot.pixelColor(off->x() + 8, off->y() + 8), QColor(QStringLiteral("#D9DCE3")));
        QCOMPARE(shot.pixelColor(off->x() + 15, off->y() + 8), QColor(QStringLiteral("#34363E")));
        QCOMPARE(shot.pixelColor(on->x() + 8, on->y() + 8), QColor(QStringLiteral("#3D3F48")));
        // Disabled: drawn at 45 % over the background, so the knob is a dimmed red.
        const QColor dimmed = shot.pixelColor(disabled->x() + 22, disabled->y() + 8);
        QVERIFY(dimmed.red() < 0xD6 && dimmed.red() > 0x60 && dimmed.red() > dimmed.green());
    }

    void switch_realClick_togglesOnce()
    {
        QWidget host;
        host.setGeometry(300, 400, 120, 56);
        auto* toggle = new SCSwitchWidget(&host);
        toggle->move(40, 20);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QSignalSpy spy(toggle, &SCSwitchWidget::checkedChanged);
        const QPoint target = toggle->mapToGlobal(QPoint(15, 8));
        QString output;
        QCOMPARE(SCTestEnv::run(QStringLiteral("xdotool"),
                     { QStringLiteral("mousemove"), QString::number(target.x()), QString::number(target.y()),
                         QStringLiteral("click"), QStringLiteral("1") },
                     &output),
            0);
        QVERIFY(SCTestEnv::waitFor([&] { return spy.count() >= 1; }, 3000));
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        QVERIFY(toggle->isChecked());
    }

    void styledMenu_onScreen_showsHintsAndSwitch()
    {
        AppMenu menu;
        QAction* full = menu.addAction(AppMenu::tintedIcon(QStringLiteral("info.svg")), QStringLiteral("Record full screen"));
        QAction* region = menu.addAction(QStringLiteral("Record region"));
        menu.addSeparator();
        AppMenu* languages = new AppMenu(QStringLiteral("Language"), &menu);
        languages->addAction(QStringLiteral("English"));
        QAction* language = menu.addMenu(languages);
        QAction* bar = menu.addAction(QStringLiteral("Floating recording bar"));
        QAction* checked = menu.addAction(
            AppMenu::tintedIcon(QStringLiteral("question.svg"), QColor(111, 191, 142)), QStringLiteral("Show cursor"));
        checked->setCheckable(true);
        checked->setChecked(true);
        QAction* disabled = menu.addAction(QStringLiteral("Check for updates"));
        disabled->setEnabled(false);
        menu.setTrailingText(full, QStringLiteral("Ctrl+Shift+F"));
        menu.setTrailingText(region, QStringLiteral("Ctrl+Shift+R"));
        menu.setTrailingText(language, QStringLiteral("English"));
        menu.setSwitch(bar, true);

        menu.popup(QPoint(200, 150));
        QVERIFY(QTest::qWaitForWindowExposed(&menu));

        const QRect barRow = menu.actionGeometry(bar);
        const QPoint knob(barRow.right() - 41 + 20, barRow.center().y());
        QImage shot;
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                shot = grabScreen(menu.geometry());
                return shot.pixelColor(knob) == QColor(244, 245, 247);
            },
            3000));
        saveShot(shot, QStringLiteral("styled-menu-x2.png"), 2);
        QCOMPARE(shot.pixelColor(barRow.right() - 41 + 4, barRow.center().y()), QColor(217, 83, 79));
        QCOMPARE(shot.pixelColor(menu.width() / 2, 7), QColor(QStringLiteral("#212126")));

        // The menu is wide enough for each row's label and its hint side by side: on the widest row,
        // a clear gap of the row's own colour parts the label from the hint.
        const QRect fullRow = menu.actionGeometry(full);
        const QColor rowColour = shot.pixelColor(fullRow.right() - 2, fullRow.top() + 2);
        const auto inked = [&](int x) {
            for (int y = fullRow.top() + 3; y <= fullRow.bottom() - 3; ++y) {
                const QColor c = shot.pixelColor(x, y);
                if (qAbs(c.red() - rowColour.red()) + qAbs(c.green() - rowColour.green()) + qAbs(c.blue() - rowColour.blue()) > 60)
                    return true;
            }
            return false;
        };
        // From the label's first stroke (past the icon) to the hint's last one.
        int x = fullRow.left() + 30;
        while (x < fullRow.right() && !inked(x))
            ++x;
        int widestGap = 0;
        int gap = 0;
        for (; x < fullRow.right(); ++x) {
            if (!inked(x)) {
                ++gap;
                continue;
            }
            widestGap = std::max(widestGap, gap); // a run counts once ink closes it
            gap = 0;
        }
        QVERIFY2(widestGap >= 12, qPrintable(QStringLiteral("widest gap %1 px").arg(widestGap)));
    }

    // Qt on X11 already puts tool tips 16 px below the cursor; the fix leaves that placement and
    // only trims the margin.
    void tooltip_realHover_hasTheTrimmedMargin()
    {
        installTooltipPlacementFix(*qApp);
        QLabel target(QStringLiteral("Hover me"));
        target.setToolTip(QStringLiteral("Select capture ratio"));
        target.setGeometry(600, 300, 200, 60);
        // No window manager activates the window here; Qt shows tool tips of inactive windows only so.
        target.setAttribute(Qt::WA_AlwaysShowToolTips);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        const QPoint cursor = target.mapToGlobal(QPoint(100, 30));
        QCOMPARE(SCTestEnv::run(QStringLiteral("xdotool"),
                     { QStringLiteral("mousemove"), QString::number(cursor.x()), QString::number(cursor.y()) }),
            0);

        QLabel* tip = nullptr;
        QVERIFY(SCTestEnv::waitFor(
            [&] {
                for (QWidget* widget : QApplication::topLevelWidgets())
                    if (widget->inherits("QTipLabel") && widget->isVisible())
                        tip = qobject_cast<QLabel*>(widget);
                return tip != nullptr;
            },
            5000));
        QCOMPARE(tip->margin(), 1);
        QCOMPARE(tip->size(), tip->sizeHint());
        const QPoint offset = tip->pos() - QCursor::pos();
        QCOMPARE(offset.x(), 2);
        QVERIFY2(offset.y() > 0 && offset.y() <= 22, qPrintable(QString::number(offset.y())));
    }
};

QTEST_MAIN(TestWidgetsDesktop)
#include "tst-widgets-desktop.moc"
