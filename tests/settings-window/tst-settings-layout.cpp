// The restyled window: size restore, switch couplings, the added lists, pages, cards and rows.

#include "settings-window-test.h"

#include "widgets/sc-switch-widget.h"

#include <QFrame>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

using namespace SettingsTest;

namespace {

QList<QWidget*> cardsOf(const QWidget& page)
{
    QList<QWidget*> cards;
    for (QWidget* widget : page.findChildren<QWidget*>())
        if (widget->property("settingsCard").toBool())
            cards << widget;
    return cards;
}

int directDividers(const QWidget& parent)
{
    int count = 0;
    for (QFrame* frame : parent.findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        count += frame->property("settingsDivider").toBool() ? 1 : 0;
    return count;
}

SCSwitchWidget* switchNamed(const QWidget& window, const QString& name)
{
    return child<SCSwitchWidget>(window, name);
}

}

class SettingsLayoutTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void storedSize_isRestoredWithinMinimum_data();
    void storedSize_isRestoredWithinMinimum();
    void hiding_storesSizeOnlyInNormalState_data();
    void hiding_storesSizeOnlyInNormalState();
    void switchCouplings_data();
    void switchCouplings();
    void encoderItems_followOfferedProviders_data();
    void encoderItems_followOfferedProviders();
    void countdownItems();
    void pageButtons_showTheirPagesExclusively();
    void pages_haveTitlesCardsAndDividers();
    void hotkeyErrorLabel_sitsBelowLastCard();
    void hiddenClearButton_keepsItsSlot();
};

void SettingsLayoutTest::storedSize_isRestoredWithinMinimum_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QSize>("opened");
    QTest::newRow("too small") << QVariant(QSize(400, 300)) << QSize(560, 440);
    QTest::newRow("large") << QVariant(QSize(900, 700)) << QSize(900, 700);
    QTest::newRow("none") << QVariant() << QSize(600, 520);
    QTest::newRow("not a size") << QVariant(QStringLiteral("wide")) << QSize(600, 520);
}

void SettingsLayoutTest::storedSize_isRestoredWithinMinimum()
{
    QFETCH(QVariant, stored);
    QFETCH(QSize, opened);
    prepareStore({ { "settingsWindow/size", stored } });
    auto window = openWindow();
    QCOMPARE(window->size(), opened);
    QCOMPARE(window->minimumSize(), QSize(560, 440));
}

void SettingsLayoutTest::hiding_storesSizeOnlyInNormalState_data()
{
    QTest::addColumn<Qt::WindowState>("state");
    QTest::addColumn<bool>("stored");
    QTest::newRow("normal") << Qt::WindowNoState << true;
    QTest::newRow("minimised") << Qt::WindowMinimized << false;
    QTest::newRow("maximised") << Qt::WindowMaximized << false;
}

void SettingsLayoutTest::hiding_storesSizeOnlyInNormalState()
{
    QFETCH(Qt::WindowState, state);
    QFETCH(bool, stored);
    prepareStore({ { "settingsWindow/size", QSize(700, 600) } });
    auto window = openWindow();
    window->show();
    window->resize(720, 610);
    window->setWindowState(state);
    window->hide();
    QCOMPARE(storeContents().value(QStringLiteral("settingsWindow/size")).toSize(),
        stored ? QSize(720, 610) : QSize(700, 600));
}

void SettingsLayoutTest::switchCouplings_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("toggle");
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("cursor");
    QTest::addColumn<bool>("highlight");
    QTest::addColumn<bool>("cardVisible");

    QTest::newRow("cursor off switches highlight off")
        << QVariantMap { { "mouse/showCursor", true }, { "mouse/showHighlight", true } } << "showCursorCheckBox"
        << false << false << false << false;
    QTest::newRow("highlight on switches cursor on")
        << QVariantMap { { "mouse/showCursor", false }, { "mouse/showHighlight", false } }
        << "highlightCursorCheckBox" << true << true << true << true;
    QTest::newRow("highlight off keeps cursor")
        << QVariantMap { { "mouse/showCursor", true }, { "mouse/showHighlight", true } } << "highlightCursorCheckBox"
        << false << true << false << false;
    QTest::newRow("cursor on leaves highlight off")
        << QVariantMap { { "mouse/showCursor", false }, { "mouse/showHighlight", false } } << "showCursorCheckBox"
        << true << true << false << false;
}

void SettingsLayoutTest::switchCouplings()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, toggle);
    QFETCH(bool, on);
    QFETCH(bool, cursor);
    QFETCH(bool, highlight);
    QFETCH(bool, cardVisible);

    prepareStore(stored);
    auto window = openWindow();
    window->show();
    child<QStackedWidget>(*window, QStringLiteral("settingsPages"))->setCurrentIndex(2);
    switchNamed(*window, toggle)->setChecked(on);
    QCOMPARE(switchNamed(*window, QStringLiteral("showCursorCheckBox"))->isChecked(), cursor);
    QCOMPARE(switchNamed(*window, QStringLiteral("highlightCursorCheckBox"))->isChecked(), highlight);
    QWidget* card = nullptr;
    for (QWidget* c : cardsOf(*child<QWidget>(*window, QStringLiteral("mouseSettingsPage"))))
        if (c->findChild<QLabel*>()->text() == QStringLiteral("Mouse effect"))
            card = c;
    QVERIFY(card);
    QCOMPARE(card->isVisible(), cardVisible);
}

void SettingsLayoutTest::encoderItems_followOfferedProviders_data()
{
    QTest::addColumn<QStringList>("providers");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("data");
    QTest::newRow("none") << QStringList {} << QStringList { "Automatic", "Software (CPU)" }
                          << QStringList { "auto", "software" };
    QTest::newRow("apple only") << QStringList { "apple" }
                                << QStringList { "Automatic", "Software (CPU)", "Apple hardware" }
                                << QStringList { "auto", "software", "apple" };
    QTest::newRow("all four, any order, unknown ignored")
        << QStringList { "apple", "intel", "Nvidia", "nvidia", "amd", "vaapi" }
        << QStringList { "Automatic", "Software (CPU)", "NVIDIA NVENC", "AMD AMF", "Intel Quick Sync", "Apple hardware" }
        << QStringList { "auto", "software", "nvidia", "amd", "intel", "apple" };
}

void SettingsLayoutTest::encoderItems_followOfferedProviders()
{
    QFETCH(QStringList, providers);
    QFETCH(QStringList, items);
    QFETCH(QStringList, data);
    prepareStore();
    auto window = openWindow(providers);
    auto* combo = child<QComboBox>(*window, QStringLiteral("videoEncoderComboBox"));
    QCOMPARE(comboTexts(combo), items);
    for (int i = 0; i < combo->count(); ++i) {
        QCOMPARE(combo->itemData(i).toString(), data[i]);
        const QString tip = combo->itemData(i, Qt::ToolTipRole).toString();
        if (data[i] == QLatin1String("apple"))
            QCOMPARE(tip, QStringLiteral("Encode using Apple VideoToolbox hardware acceleration."));
        else if (i >= 2)
            QVERIFY2(tip.isEmpty(), qPrintable(data[i]));
    }
}

void SettingsLayoutTest::countdownItems()
{
    prepareStore();
    auto window = openWindow();
    auto* combo = child<QComboBox>(*window, QStringLiteral("recordingCountdownComboBox"));
    QCOMPARE(comboTexts(combo), (QStringList { "Off", "3 seconds", "5 seconds", "10 seconds" }));
    QList<int> data;
    for (int i = 0; i < combo->count(); ++i)
        data << combo->itemData(i).toInt();
    QCOMPARE(data, (QList<int> { 0, 3, 5, 10 }));
}

void SettingsLayoutTest::pageButtons_showTheirPagesExclusively()
{
    prepareStore();
    auto window = openWindow();
    window->show();
    auto* pages = child<QStackedWidget>(*window, QStringLiteral("settingsPages"));
    const QStringList buttons = { "recordingSettingsTab", "screenshotSettingsTab", "mouseSettingsTab",
        "hotkeysSettingsTab" };
    const QStringList pageNames = { "recorderSettingsPage", "screenshotSettingsPage", "mouseSettingsPage",
        "hotkeysSettingsPage" };
    const QStringList tips = { "Recording", "Screenshot", "Mouse", "Hotkeys" };

    QCOMPARE(pages->currentIndex(), 0);
    QVERIFY(child<QPushButton>(*window, buttons[0])->isChecked());
    QWidget* rail = child<QWidget>(*window, QStringLiteral("tabWidget"));
    for (int i = 0; i < buttons.size(); ++i) {
        auto* button = child<QPushButton>(*window, buttons[i]);
        QCOMPARE(rail->layout()->indexOf(button), i); // top to bottom: Recording, Screenshot, Mouse, Hotkeys
        QVERIFY(button->text().isEmpty());
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->toolTip(), tips[i]);
        QCOMPARE(pages->widget(i)->objectName(), pageNames[i]);
    }
    for (int i : { 3, 1, 2, 0 }) {
        QTest::mouseClick(child<QPushButton>(*window, buttons[i]), Qt::LeftButton);
        QCOMPARE(pages->currentIndex(), i);
        int checked = 0;
        for (const QString& name : buttons)
            checked += child<QPushButton>(*window, name)->isChecked() ? 1 : 0;
        QCOMPARE(checked, 1);
        QVERIFY(child<QPushButton>(*window, buttons[i])->isChecked());
    }
}

void SettingsLayoutTest::pages_haveTitlesCardsAndDividers()
{
    prepareStore();
    auto window = openWindow();
    struct Expected {
        QString page;
        QString title;
        QString subtitle;
        QList<QPair<QString, int>> cards; // title, rows
    };
    const QList<Expected> expected = {
        { "recorderSettingsPage", "Recording", "Configure recording output and capture behavior.",
            { { "Output", 4 }, { "Capture options", 4 } } },
        { "screenshotSettingsPage", "Screenshot", "Choose the image format and save location.", { { "Output", 2 } } },
        { "mouseSettingsPage", "Mouse", "Control cursor visibility and recording effects.",
            { { "Cursor", 2 }, { "Mouse effect", 1 } } },
        { "hotkeysSettingsPage", "Hotkeys", "Assign shortcuts for common actions.",
            { { "Recording", 4 }, { "Screenshot", 3 } } },
    };
    for (const Expected& e : expected) {
        auto* page = child<QWidget>(*window, e.page);
        QWidget* header = nullptr;
        for (QWidget* w : page->findChildren<QWidget*>())
            if (w->property("settingsHeader").toBool())
                header = w;
        QVERIFY(header);
        QCOMPARE(header->toolTip(), e.subtitle);
        const QList<QLabel*> headerLabels = header->findChildren<QLabel*>();
        QCOMPARE(headerLabels.size(), 1); // the subtitle is never a visible line
        QCOMPARE(headerLabels[0]->text(), e.title);

        const QList<QWidget*> cards = cardsOf(*page);
        QCOMPARE(cards.size(), e.cards.size());
        for (int i = 0; i < cards.size(); ++i) {
            QCOMPARE(cards[i]->findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)->text(), e.cards[i].first);
            int rows = 0;
            for (QWidget* w : cards[i]->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
                rows += w->property("settingsRow").toBool() ? 1 : 0;
            QCOMPARE(rows, e.cards[i].second);
            QCOMPARE(directDividers(*cards[i]), e.cards[i].second - 1);
        }
    }
    QCOMPARE(cardsOf(*child<QWidget>(*window, "recorderSettingsPage"))[0]->objectName(), "recordingOutputCard");
    QCOMPARE(cardsOf(*child<QWidget>(*window, "recorderSettingsPage"))[1]->objectName(), "recordingOptionsCard");

    // The hotkey rows, in card order.
    QStringList labels;
    for (int action : { 0, 4, 2, 3, 5, 1, 6 })
        labels << child<QWidget>(*window, QStringLiteral("hotkeyEdit%1").arg(action))
                      ->parentWidget()
                      ->findChild<QLabel*>()
                      ->text();
    QCOMPARE(labels, (QStringList { "Start/Stop Recording", "Record Full Screen", "Record Region", "Record Window",
                         "Full Screen Screenshot", "Region Screenshot", "Window Screenshot" }));

    // The mouse-effect panel: five rows with four dividers between them, then empty space.
    QWidget* panel = child<QWidget>(*window, QStringLiteral("mouseSettingsPage"));
    QWidget* effectCard = cardsOf(*panel)[1];
    QWidget* rows = effectCard->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).value(1);
    QVERIFY(rows);
    QCOMPARE(directDividers(*rows), 4);
}

void SettingsLayoutTest::hotkeyErrorLabel_sitsBelowLastCard()
{
    prepareStore();
    auto window = openWindow();
    auto* label = child<QLabel>(*window, QStringLiteral("hotkeyErrorLabel"));
    QVERIFY(label);
    QVERIFY(label->isHidden());
    auto* scroll = child<QWidget>(*window, QStringLiteral("hotkeysSettingsPage"))
                       ->findChild<QScrollArea*>(QStringLiteral("settingsScrollArea"));
    QLayout* content = scroll->widget()->layout();
    const int index = content->indexOf(label);
    QCOMPARE(index, content->count() - 2);
    QVERIFY(content->itemAt(index - 1)->widget()->property("settingsCard").toBool());
    QVERIFY(content->itemAt(index + 1)->spacerItem());
}

void SettingsLayoutTest::hiddenClearButton_keepsItsSlot()
{
    prepareStore({ { "hotkeys/recordWindow", "Shift+F9" } });
    auto window = openWindow();
    window->show();
    child<QStackedWidget>(*window, QStringLiteral("settingsPages"))->setCurrentIndex(3);
    auto* edit = child<QKeySequenceEdit>(*window, QStringLiteral("hotkeyEdit3"));
    auto* other = child<QKeySequenceEdit>(*window, QStringLiteral("hotkeyEdit2"));
    auto* clear = edit->parentWidget()->findChild<QToolButton*>(QStringLiteral("hotkeyClearButton"));
    QVERIFY(clear->isVisible());
    QVERIFY(clear->sizePolicy().retainSizeWhenHidden());
    const int x = edit->mapTo(window.get(), QPoint()).x();
    QCOMPARE(other->mapTo(window.get(), QPoint()).x(), x);

    QTest::mouseClick(clear, Qt::LeftButton);
    QVERIFY(!clear->isVisible());
    QCoreApplication::processEvents();
    QCOMPARE(edit->mapTo(window.get(), QPoint()).x(), x);
}

int runLayoutTests(int argc, char** argv)
{
    SettingsLayoutTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-settings-layout.moc"
