// Shortcut editing with the fake hotkey desktop: each check's message, acceptance, restore and clear.

#include "settings-window-test.h"

#include "platform/qhotkey-fake-backend.h"

#include <QApplication>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace SettingsTest;

namespace {

const QVariantMap kDefaultShortcuts = {
    { "hotkeys/recording", "F9" },
    { "hotkeys/screenshot", "F10" },
    { "hotkeys/recordRegion", "Alt+F9" },
    { "hotkeys/recordWindow", "Shift+F9" },
    { "hotkeys/recordFullScreen", "Ctrl+F9" },
    { "hotkeys/screenshotFullScreen", "Ctrl+F10" },
    { "hotkeys/screenshotWindow", "Alt+F10" },
};

QKeySequenceEdit* editor(const QWidget& window, int action)
{
    return child<QKeySequenceEdit>(window, QStringLiteral("hotkeyEdit%1").arg(action));
}

QToolButton* clearButton(const QWidget& window, int action)
{
    return editor(window, action)->parentWidget()->findChild<QToolButton*>(QStringLiteral("hotkeyClearButton"));
}

QLabel* errorLine(const QWidget& window)
{
    return child<QLabel>(window, QStringLiteral("hotkeyErrorLabel"));
}

// Types one combination into the editor as the user would: a click for focus, then the keys.
void type(QKeySequenceEdit* edit, const QKeySequence& sequence)
{
    edit->setFocus(Qt::MouseFocusReason);
    const QKeyCombination combination = sequence[0];
    QTest::keyClick(edit, combination.key(), combination.keyboardModifiers());
}

}

class SettingsHotkeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        prepareStore(kDefaultShortcuts);
    }

    void typedShortcut_isCheckedAtOnce_data();
    void typedShortcut_isCheckedAtOnce();
    void typingEndsEditAfterFirstCombination();
    void emptyEdit_restoresPendingShortcut();
    void clear_emptiesAndSaveStoresNoShortcut();
    void acceptedEdit_hidesEarlierError();
    void closingWithFocusedEditor_isSafe();
};

void SettingsHotkeysTest::typedShortcut_isCheckedAtOnce_data()
{
    QTest::addColumn<int>("action");
    QTest::addColumn<QKeySequence>("typed");
    QTest::addColumn<QString>("error"); // empty: accepted
    QTest::addColumn<QString>("stored");

    const int recordWindow = SCHotkeys::RecordWindow;
    QTest::newRow("free function key") << recordWindow << QKeySequence(Qt::Key_F5) << "" << "F5";
    QTest::newRow("start/stop's shortcut")
        << recordWindow << QKeySequence(Qt::Key_F9) << "F9: This shortcut is already used for Start/Stop Recording."
        << "Shift+F9";
    QTest::newRow("own shortcut") << recordWindow << QKeySequence(Qt::SHIFT | Qt::Key_F9) << "" << "Shift+F9";
    QTest::newRow("shift and letter")
        << recordWindow << QKeySequence(Qt::SHIFT | Qt::Key_A)
        << "Shift+A: Use a function key (F1-F12) or combine a key with Ctrl, Alt or Super." << "Shift+F9";
    QTest::newRow("common app shortcut")
        << recordWindow << QKeySequence(Qt::CTRL | Qt::Key_A)
        << "Ctrl+A: Most apps use this shortcut, so it would stop working in them." << "Shift+F9";
    QTest::newRow("system shortcut") << recordWindow << QKeySequence(Qt::ALT | Qt::Key_Tab)
                                     << "Alt+Tab: Your desktop uses this shortcut." << "Shift+F9";
    QTest::newRow("taken by another program")
        << int(SCHotkeys::RegionScreenshot) << QKeySequence(Qt::CTRL | Qt::Key_F7)
        << "Ctrl+F7: Another app or the system is already using this shortcut." << "F10";
}

void SettingsHotkeysTest::typedShortcut_isCheckedAtOnce()
{
    QFETCH(int, action);
    QFETCH(QKeySequence, typed);
    QFETCH(QString, error);
    QFETCH(QString, stored);

    QHotkeyFakeBackend desktop;
    desktop.refuse(QKeySequence(Qt::CTRL | Qt::Key_F7));
    auto window = openWindow();
    window->show();
    const QString before = editor(*window, action)->keySequence().toString();

    type(editor(*window, action), typed);
    QCOMPARE(errorLine(*window)->isHidden(), error.isEmpty());
    if (!error.isEmpty()) {
        QCOMPARE(errorLine(*window)->text(), error);
        QCOMPARE(editor(*window, action)->keySequence().toString(), before);
    } else {
        QCOMPARE(editor(*window, action)->keySequence(), typed);
        QVERIFY(!clearButton(*window, action)->isHidden());
    }
    QVERIFY(desktop.grabbed().isEmpty()); // the trial registration is released at once
    saveButton(*window)->click();
    QCOMPARE(storeText(SCHotkeys::settingsKey(SCHotkeys::Action(action))), stored);
}

void SettingsHotkeysTest::typingEndsEditAfterFirstCombination()
{
    QHotkeyFakeBackend desktop;
    auto window = openWindow();
    window->show();
    QKeySequenceEdit* edit = editor(*window, SCHotkeys::RecordWindow);
    int finished = 0;
    connect(edit, &QKeySequenceEdit::editingFinished, this, [&] { ++finished; });
    type(edit, QKeySequence(Qt::ALT | Qt::Key_F5));
    QCOMPARE(finished, 1);
    type(edit, QKeySequence(Qt::Key_F6)); // a new edit replaces, never appends
    QCOMPARE(finished, 2);
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::Key_F6));
}

void SettingsHotkeysTest::emptyEdit_restoresPendingShortcut()
{
    QHotkeyFakeBackend desktop;
    auto window = openWindow();
    window->show();
    type(editor(*window, SCHotkeys::RecordRegion), QKeySequence(Qt::SHIFT | Qt::Key_B)); // shows an error
    QVERIFY(!errorLine(*window)->isHidden());
    QKeySequenceEdit* edit = editor(*window, SCHotkeys::RecordRegion);
    // A modifier pressed and let go alone: the editor starts a new combination, then ends the edit
    // with none.
    QSignalSpy finished(edit, &QKeySequenceEdit::editingFinished);
    edit->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(edit, Qt::Key_Control, Qt::ControlModifier);
    QVERIFY(finished.wait(5000));
    QCOMPARE(edit->keySequence(), QKeySequence(Qt::ALT | Qt::Key_F9));
    QVERIFY(!errorLine(*window)->isHidden()); // left as it was
    saveButton(*window)->click();
    QCOMPARE(storeText(QStringLiteral("hotkeys/recordRegion")), QStringLiteral("Alt+F9"));
}

void SettingsHotkeysTest::clear_emptiesAndSaveStoresNoShortcut()
{
    QHotkeyFakeBackend desktop;
    auto window = openWindow();
    window->show();
    type(editor(*window, SCHotkeys::RecordWindow), QKeySequence(Qt::Key_F9)); // conflict message
    QVERIFY(!errorLine(*window)->isHidden());

    QTest::mouseClick(clearButton(*window, SCHotkeys::RecordFullScreen), Qt::LeftButton);
    QVERIFY(editor(*window, SCHotkeys::RecordFullScreen)->keySequence().isEmpty());
    QVERIFY(clearButton(*window, SCHotkeys::RecordFullScreen)->isHidden());
    QVERIFY(errorLine(*window)->isHidden());

    // The freed combination can now go to another action.
    type(editor(*window, SCHotkeys::RecordWindow), QKeySequence(Qt::CTRL | Qt::Key_F9));
    QVERIFY(errorLine(*window)->isHidden());
    saveButton(*window)->click();
    QCOMPARE(storeText(QStringLiteral("hotkeys/recordFullScreen")), QString());
    QCOMPARE(storeText(QStringLiteral("hotkeys/recordWindow")), QStringLiteral("Ctrl+F9"));
}

void SettingsHotkeysTest::acceptedEdit_hidesEarlierError()
{
    QHotkeyFakeBackend desktop;
    auto window = openWindow();
    window->show();
    type(editor(*window, SCHotkeys::WindowScreenshot), QKeySequence(Qt::CTRL | Qt::Key_C));
    QVERIFY(!errorLine(*window)->isHidden());
    type(editor(*window, SCHotkeys::WindowScreenshot), QKeySequence(Qt::Key_F4));
    QVERIFY(errorLine(*window)->isHidden());
}

void SettingsHotkeysTest::closingWithFocusedEditor_isSafe()
{
    QHotkeyFakeBackend desktop;
    auto window = openWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    QKeySequenceEdit* edit = editor(*window, SCHotkeys::RecordRegion);
    edit->setFocus(Qt::MouseFocusReason);
    QVERIFY(edit->hasFocus());
    window.reset(); // the editor reports a finished edit as it loses the focus
    QVERIFY(desktop.grabbed().isEmpty());
}

int runHotkeyTests(int argc, char** argv)
{
    SettingsHotkeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-settings-hotkeys.moc"
