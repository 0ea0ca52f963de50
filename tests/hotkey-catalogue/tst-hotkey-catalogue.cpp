#include "foundation/sc-hotkeys.h"

#include <QSettings>
#include <QTest>

Q_DECLARE_METATYPE(SCHotkeys::Reservation)

namespace {

const QString kHotkeyRule = QStringLiteral("Use a function key (F1-F12) or combine a key with Ctrl, Alt or Super.");

}

class TestHotkeyCatalogue : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
        QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    }

    void catalogue()
    {
        const QList<SCHotkeys::Action> actions = SCHotkeys::allActions();
        QCOMPARE(actions.size(), 7);
        const QStringList keys = { "hotkeys/recording", "hotkeys/screenshot", "hotkeys/recordRegion",
            "hotkeys/recordWindow", "hotkeys/recordFullScreen", "hotkeys/screenshotFullScreen",
            "hotkeys/screenshotWindow" };
        const QStringList defaults = { "F9", "F10", "Alt+F9", "Shift+F9", "Ctrl+F9", "Ctrl+F10", "Alt+F10" };
        const QStringList labels = { "Start/Stop Recording", "Region Screenshot", "Record Region", "Record Window",
            "Record Full Screen", "Full Screen Screenshot", "Window Screenshot" };
        for (int i = 0; i < actions.size(); ++i) {
            QCOMPARE(static_cast<int>(actions[i]), i);
            QCOMPARE(SCHotkeys::settingsKey(actions[i]), keys[i]);
            QCOMPARE(SCHotkeys::defaultSequence(actions[i]).toString(QKeySequence::PortableText), defaults[i]);
            QCOMPARE(SCHotkeys::label(actions[i]), labels[i]);
        }
        const auto outside = static_cast<SCHotkeys::Action>(7);
        QVERIFY(SCHotkeys::settingsKey(outside).isEmpty());
        QVERIFY(SCHotkeys::defaultSequence(outside).isEmpty());
        QVERIFY(SCHotkeys::label(outside).isEmpty());
    }

    void load_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no key") << QVariant() << "";
        QTest::newRow("spaces only") << QVariant(QStringLiteral("   ")) << "";
        QTest::newRow("two combinations keep the first") << QVariant(QStringLiteral("F9, F10")) << "F9";
        // A stored text that is no acceptable shortcut means the default, not no shortcut.
        QTest::newRow("Shift+A is not acceptable") << QVariant(QStringLiteral("Shift+A")) << "$DEFAULT";
        QTest::newRow("F13") << QVariant(QStringLiteral("F13")) << "F13";
        QTest::newRow("Meta+A") << QVariant(QStringLiteral("Meta+A")) << "Meta+A";
        QTest::newRow("padded") << QVariant(QStringLiteral("  Ctrl+F9 ")) << "Ctrl+F9";
        QTest::newRow("garbage") << QVariant(QStringLiteral("Hyper+Nothing")) << "$DEFAULT";
    }

    void load()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, expected);
        QSettings settings;
        settings.clear();
        if (stored.isValid())
            settings.setValue(QStringLiteral("hotkeys/recording"), stored);
        if (expected == QLatin1String("$DEFAULT"))
            expected = SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText);
        QCOMPARE(SCHotkeys::load(settings, SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText),
            expected);
    }

    void save_roundTripsAndEmptyMeansNone()
    {
        QSettings settings;
        SCHotkeys::save(settings, SCHotkeys::RecordWindow, QKeySequence(QStringLiteral("Ctrl+Alt+R")));
        QCOMPARE(settings.value(QStringLiteral("hotkeys/recordWindow")).toString(), QStringLiteral("Ctrl+Alt+R"));
        QCOMPARE(SCHotkeys::load(settings, SCHotkeys::RecordWindow), QKeySequence(QStringLiteral("Ctrl+Alt+R")));
        SCHotkeys::save(settings, SCHotkeys::RecordWindow, QKeySequence());
        QVERIFY(settings.contains(QStringLiteral("hotkeys/recordWindow")));
        QCOMPARE(settings.value(QStringLiteral("hotkeys/recordWindow")).toString(), QString());
        QVERIFY(SCHotkeys::load(settings, SCHotkeys::RecordWindow).isEmpty());
    }

    void validate_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        QTest::addColumn<QString>("reason");
        QTest::newRow("empty") << QKeySequence() << "";
        QTest::newRow("Shift alone") << QKeySequence(Qt::Key_Shift) << "Add a key to the modifier.";
        QTest::newRow("Ctrl with the Control key") << QKeySequence(Qt::ControlModifier | Qt::Key_Control)
                                                   << "Add a key to the modifier.";
        QTest::newRow("Shift+A") << QKeySequence(QStringLiteral("Shift+A")) << kHotkeyRule;
        QTest::newRow("plain letter") << QKeySequence(QStringLiteral("A")) << kHotkeyRule;
        QTest::newRow("two combinations") << QKeySequence(QStringLiteral("Ctrl+F9, F10"))
                                          << "Use a single key combination.";
        QTest::newRow("F24 with Shift") << QKeySequence(QStringLiteral("Shift+F24")) << "";
        QTest::newRow("Alt+R") << QKeySequence(QStringLiteral("Alt+R")) << "";
        QTest::newRow("Meta+1") << QKeySequence(QStringLiteral("Meta+1")) << "";
    }

    void validate()
    {
        QFETCH(QKeySequence, sequence);
        QFETCH(QString, reason);
        QCOMPARE(SCHotkeys::validate(sequence), reason);
    }

    void findConflict()
    {
        QList<QKeySequence> current;
        for (SCHotkeys::Action action : SCHotkeys::allActions())
            current << SCHotkeys::defaultSequence(action);

        SCHotkeys::Action other = SCHotkeys::StartStopRecording;
        QVERIFY(SCHotkeys::findConflict(current, SCHotkeys::RecordRegion, QKeySequence(Qt::Key_F10), &other));
        QCOMPARE(other, SCHotkeys::RegionScreenshot);
        QVERIFY(!SCHotkeys::findConflict(current, SCHotkeys::RegionScreenshot, QKeySequence(Qt::Key_F10), &other));
        QVERIFY(!SCHotkeys::findConflict(current, SCHotkeys::RegionScreenshot, QKeySequence(), nullptr));
        QVERIFY(SCHotkeys::findConflict(current, SCHotkeys::RecordRegion, QKeySequence(Qt::Key_F9), nullptr));
        // Only the entries present are compared.
        QVERIFY(!SCHotkeys::findConflict(current.mid(0, 3), SCHotkeys::StartStopRecording,
            QKeySequence(QStringLiteral("Alt+F10")), &other));
    }

    void reservation_data()
    {
        QTest::addColumn<QKeySequence>("sequence");
        QTest::addColumn<SCHotkeys::Reservation>("expected");
        QTest::newRow("Alt+Tab") << QKeySequence(QStringLiteral("Alt+Tab")) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Alt+Backtab is Alt+Shift+Tab")
            << QKeySequence(Qt::AltModifier | Qt::Key_Backtab) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Alt+F4") << QKeySequence(QStringLiteral("Alt+F4")) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Ctrl+Alt+Delete") << QKeySequence(QStringLiteral("Ctrl+Alt+Del")) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Ctrl+Alt+T") << QKeySequence(QStringLiteral("Ctrl+Alt+T")) << SCHotkeys::ReservedBySystem;
        QTest::newRow("keypad modifier dropped")
            << QKeySequence(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier | Qt::Key_Delete)
            << SCHotkeys::ReservedBySystem;
        QTest::newRow("Ctrl+Alt+F2 switches the terminal")
            << QKeySequence(QStringLiteral("Ctrl+Alt+F2")) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Super+L") << QKeySequence(QStringLiteral("Meta+L")) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Super+Shift+F9") << QKeySequence(QStringLiteral("Meta+Shift+F9")) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Print") << QKeySequence(Qt::Key_Print) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Shift+Print") << QKeySequence(Qt::ShiftModifier | Qt::Key_Print) << SCHotkeys::ReservedBySystem;
        QTest::newRow("Ctrl+Comma") << QKeySequence(Qt::ControlModifier | Qt::Key_Comma)
                                    << SCHotkeys::CommonAppShortcut;
        QTest::newRow("Ctrl+Shift+Z") << QKeySequence(QStringLiteral("Ctrl+Shift+Z")) << SCHotkeys::CommonAppShortcut;
        QTest::newRow("Ctrl+Shift+A") << QKeySequence(QStringLiteral("Ctrl+Shift+A")) << SCHotkeys::NotReserved;
        QTest::newRow("two combinations") << QKeySequence(QStringLiteral("F9, F10")) << SCHotkeys::NotReserved;
        QTest::newRow("Ctrl+Tab is the programs' own") << QKeySequence(QStringLiteral("Ctrl+Tab")) << SCHotkeys::NotReserved;
        QTest::newRow("Shift+Ctrl+3") << QKeySequence(Qt::ShiftModifier | Qt::ControlModifier | Qt::Key_NumberSign)
                                      << SCHotkeys::NotReserved;
    }

    // The program's own defaults are free on the desktop.
    void reservation_defaultsAreFree()
    {
        for (SCHotkeys::Action action : SCHotkeys::allActions())
            QCOMPARE(SCHotkeys::reservation(SCHotkeys::defaultSequence(action)), SCHotkeys::NotReserved);
    }

    void reservation()
    {
        QFETCH(QKeySequence, sequence);
        QFETCH(SCHotkeys::Reservation, expected);
        QCOMPARE(SCHotkeys::reservation(sequence), expected);
    }

    void reservationText()
    {
        QCOMPARE(SCHotkeys::reservationText(SCHotkeys::NotReserved), QString());
        QCOMPARE(SCHotkeys::reservationText(SCHotkeys::ReservedBySystem), QStringLiteral("Your desktop uses this shortcut."));
        QCOMPARE(SCHotkeys::reservationText(SCHotkeys::CommonAppShortcut),
            QStringLiteral("Most apps use this shortcut, so it would stop working in them."));
    }
};

QTEST_GUILESS_MAIN(TestHotkeyCatalogue)
#include "tst-hotkey-catalogue.moc"
