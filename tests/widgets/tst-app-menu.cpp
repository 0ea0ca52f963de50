#include "widgets/app-menu.h"
#include "sc-test-env.h"
#include "widget-pixels.h"

#include <QApplication>
#include <QGraphicsBlurEffect>
#include <QGraphicsDropShadowEffect>
#include <QTest>

namespace {

const QColor kTrailing(138, 144, 156);
const QColor kIconGrey(163, 169, 182);
constexpr int kHintPx = 12;

int advance(const QFont& font, const QString& text, int pixelSize = -1)
{
    QFont copy = font;
    if (pixelSize > 0)
        copy.setPixelSize(pixelSize);
    return QFontMetrics(copy).horizontalAdvance(text);
}

QImage grabMenu(AppMenu& menu)
{
    menu.popup(QPoint(40, 40));
    if (!QTest::qWaitForWindowExposed(&menu))
        return {};
    return WidgetPixels::render(menu);
}

// The rightmost pixel of the row, left of `limit`, that differs clearly from the row's background.
int rightmostInk(const QImage& image, const QRect& row, int limit)
{
    const QColor background = image.pixelColor(row.left() + 4, row.center().y());
    for (int x = limit; x > row.left(); --x)
        for (int y = row.top() + 2; y < row.bottom() - 1; ++y)
            if (!WidgetPixels::near(image.pixelColor(x, y), background, 24))
                return x;
    return -1;
}

bool rowHasColour(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (WidgetPixels::near(image.pixelColor(x, y), colour, tolerance))
                return true;
    return false;
}

}

class TestAppMenu : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void construction_themesTheMenu()
    {
        AppMenu menu(QStringLiteral("Menu"));
        QCOMPARE(menu.title(), QStringLiteral("Menu"));
        QVERIFY(menu.windowFlags().testFlag(Qt::FramelessWindowHint));
        QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
        QCOMPARE(menu.font().pixelSize(), 13);
        QVERIFY(menu.styleSheet().contains(QStringLiteral("border-radius: 12px;")));
        QCOMPARE(menu.minimumWidth(), 0);
    }

    void nullAction_changesNothing()
    {
        AppMenu menu;
        menu.addAction(QStringLiteral("Record"));
        menu.setTrailingText(nullptr, QStringLiteral("Ctrl+R"));
        menu.setSwitch(nullptr, true);
        QCOMPARE(menu.minimumWidth(), 0);
    }

    void minimumWidth_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("hint");
        QTest::addColumn<bool>("withSwitch");
        QTest::addColumn<bool>("submenu");
        QTest::newRow("hint") << QStringLiteral("Record full screen") << QStringLiteral("Ctrl+Shift+F") << false
                              << false;
        QTest::newRow("switch") << QStringLiteral("Floating recording bar") << QString() << true << false;
        QTest::newRow("submenu with hint") << QStringLiteral("Language") << QStringLiteral("English") << false << true;
        QTest::newRow("switch wins over hint") << QStringLiteral("Bar") << QStringLiteral("A very long hint text")
                                               << true << false;
    }

    void minimumWidth()
    {
        QFETCH(QString, label);
        QFETCH(QString, hint);
        QFETCH(bool, withSwitch);
        QFETCH(bool, submenu);

        AppMenu menu;
        menu.addAction(QStringLiteral("No hint here, but a very long label that must not count"));
        QAction* action = submenu ? menu.addMenu(label)->menuAction() : menu.addAction(label);
        if (!hint.isEmpty())
            menu.setTrailingText(action, hint);
        if (withSwitch)
            menu.setSwitch(action, false);

        int expected = advance(menu.font(), label) + 40 + 28;
        expected += withSwitch ? 28 : advance(menu.font(), hint, kHintPx);
        expected += 14 + (submenu ? 16 : 0);
        QCOMPARE(menu.minimumWidth(), expected + 12 + 2);
    }

    void minimumWidth_takesTheWidestRow()
    {
        AppMenu menu;
        QAction* shortRow = menu.addAction(QStringLiteral("A"));
        QAction* longRow = menu.addAction(QStringLiteral("A much longer label"));
        menu.setTrailingText(shortRow, QStringLiteral("X"));
        menu.setTrailingText(longRow, QStringLiteral("Ctrl+Alt+Shift+F12"));
        const int expected = advance(menu.font(), longRow->text()) + 68
            + advance(menu.font(), QStringLiteral("Ctrl+Alt+Shift+F12"), kHintPx) + 14 + 14;
        QCOMPARE(menu.minimumWidth(), expected);
    }

    void trailingText_isRightAlignedInTheHintGrey_data()
    {
        QTest::addColumn<bool>("submenu");
        QTest::addColumn<int>("rightInset");
        QTest::newRow("plain row") << false << 14;
        QTest::newRow("submenu row, left of the arrow") << true << 30;
    }

    void trailingText_isRightAlignedInTheHintGrey()
    {
        QFETCH(bool, submenu);
        QFETCH(int, rightInset);

        AppMenu menu;
        menu.addAction(QStringLiteral("Open"));
        QAction* action = submenu ? menu.addMenu(QStringLiteral("Language"))->menuAction()
                                  : menu.addAction(QStringLiteral("Record"));
        menu.setTrailingText(action, QStringLiteral("HH"));
        const QImage image = grabMenu(menu);
        QVERIFY(!image.isNull());
        const QRect row = menu.actionGeometry(action);
        const int hintEnd = row.right() - rightInset;
        const int found = rightmostInk(image, row, submenu ? row.right() - 24 : row.right() - 2);
        QVERIFY2(found <= hintEnd && found >= hintEnd - 3, qPrintable(QString::number(found - hintEnd)));
        QVERIFY(rowHasColour(image, QRect(hintEnd - 20, row.top(), 21, row.height()), kTrailing, 6));
        menu.close();
    }

    void switch_drawsTrackAndKnob_data()
    {
        QTest::addColumn<bool>("on");
        QTest::addColumn<QColor>("track");
        QTest::newRow("on") << true << QColor(217, 83, 79);
        QTest::newRow("off") << false << QColor(58, 59, 68);
    }

    void switch_drawsTrackAndKnob()
    {
        QFETCH(bool, on);
        QFETCH(QColor, track);

        AppMenu menu;
        QAction* action = menu.addAction(QStringLiteral("Floating recording bar"));
        menu.setSwitch(action, on);
        const QImage image = grabMenu(menu);
        QVERIFY(!image.isNull());
        const QRect row = menu.actionGeometry(action);
        const int trackLeft = row.right() - 41;
        const int y = row.center().y();
        const int knobX = on ? trackLeft + 28 - 8 : trackLeft + 8;
        const int freeX = on ? trackLeft + 3 : trackLeft + 25;
        QVERIFY_COLOR(image.pixelColor(knobX, y), QColor(244, 245, 247), 3);
        QVERIFY_COLOR(image.pixelColor(freeX, y), track, 3);
        menu.close();
    }

    void switchSetToFalse_staysAsAGreySwitch()
    {
        AppMenu menu;
        QAction* action = menu.addAction(QStringLiteral("Bar"));
        menu.setSwitch(action, true);
        menu.setSwitch(action, false);
        QVERIFY(action->property("appMenuSwitch").isValid());
        QCOMPARE(action->property("appMenuSwitch").toBool(), false);
    }

    void checkedActionWithIcon_getsAPaintedCheckMark()
    {
        AppMenu menu;
        QAction* action = menu.addAction(AppMenu::tintedIcon(QStringLiteral("check.svg")), QStringLiteral("Checked"));
        action->setCheckable(true);
        action->setChecked(true);
        const QImage image = grabMenu(menu);
        QVERIFY(!image.isNull());
        const QRect row = menu.actionGeometry(action);
        const QRect box(row.right() - 25, row.top() + (row.height() - 14) / 2, 14, 14);
        QVERIFY(rowHasColour(image, box, QColor(QStringLiteral("#E0E2E7")), 30));
        menu.close();
    }

    void dropShadow_isRemovedOtherEffectsStay_data()
    {
        QTest::addColumn<int>("type");
        QTest::newRow("polish") << int(QEvent::Polish);
        QTest::newRow("style change") << int(QEvent::StyleChange);
    }

    void dropShadow_isRemovedOtherEffectsStay()
    {
        QFETCH(int, type);
        AppMenu menu;
        menu.setGraphicsEffect(new QGraphicsDropShadowEffect);
        QEvent event(static_cast<QEvent::Type>(type));
        QApplication::sendEvent(&menu, &event);
        QVERIFY(!menu.graphicsEffect());

        auto* blur = new QGraphicsBlurEffect;
        menu.setGraphicsEffect(blur);
        QApplication::sendEvent(&menu, &event);
        QCOMPARE(menu.graphicsEffect(), blur);
    }

    void tintedIcon_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("expected");
        const QString square = QStringLiteral(
            "  <svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\"><rect width=\"4\" height=\"4\" "
            "fill=\"#123456\"/></svg>");
        QTest::newRow("inline text, invalid colour") << square << QColor() << kIconGrey;
        QTest::newRow("inline text, explicit colour") << square << QColor(111, 191, 142) << QColor(111, 191, 142);
        QTest::newRow("resource path") << QStringLiteral(":/res/forms/images/critical.svg") << QColor(232, 116, 111)
                                       << QColor(232, 116, 111);
        QTest::newRow("bare name") << QStringLiteral("info.svg") << QColor(232, 116, 111) << QColor(232, 116, 111);
    }

    void tintedIcon()
    {
        QFETCH(QString, icon);
        QFETCH(QColor, colour);
        QFETCH(QColor, expected);

        const QIcon result = AppMenu::tintedIcon(icon, colour);
        QCOMPARE(result.availableSizes(), (QList<QSize> { QSize(16, 16), QSize(32, 32), QSize(48, 48) }));
        const QImage image = result.pixmap(QSize(48, 48), 1.0).toImage();
        QVERIFY_COLOR(image.pixelColor(24, 10), expected, 2);
    }

    void tintedIcon_glyphOverAShape_isCutOut_data()
    {
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QPoint>("glyph"); // a point of the glyph at 48 x 48
        QTest::newRow("question") << QStringLiteral("question.svg") << QPoint(24, 35);
        QTest::newRow("info") << QStringLiteral("info.svg") << QPoint(24, 15);
        QTest::newRow("critical") << QStringLiteral("critical.svg") << QPoint(24, 24);
        QTest::newRow("warning") << QStringLiteral("warning.svg") << QPoint(24, 36);
    }

    // The disc takes the colour and its glyph is a hole in it, so the icon still says what it is.
    void tintedIcon_glyphOverAShape_isCutOut()
    {
        QFETCH(QString, icon);
        QFETCH(QPoint, glyph);
        const QImage image = AppMenu::tintedIcon(icon).pixmap(QSize(48, 48), 1.0).toImage();
        QCOMPARE(image.pixelColor(glyph).alpha(), 0);
        QVERIFY_COLOR(image.pixelColor(24, 40), kIconGrey, 2);
    }

    void tintedIcon_missingFile_fallsBackToThePlainName()
    {
        QVERIFY(AppMenu::tintedIcon(QStringLiteral("no-such-icon.svg")).isNull());
        QVERIFY(AppMenu::tintedIcon(QStringLiteral("<svg broken")).availableSizes().isEmpty());
    }
};

int runAppMenuTests(int argc, char** argv)
{
    TestAppMenu test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-app-menu.moc"
