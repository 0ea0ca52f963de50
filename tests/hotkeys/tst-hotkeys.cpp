// Global hotkeys on a real X server, pressed with xdotool; the fake desktop for later window tests.

#include "platform/qhotkey-fake-backend.h"
#include "platform/qhotkey.h"
#include "sc-test-env.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <xcb/xcb.h>

#include <memory>

namespace {

constexpr int kWaitMs = 5000;
const QKeySequence kCtrlF9(QStringLiteral("Ctrl+F9"));
const QKeySequence kMarker(QStringLiteral("Ctrl+F10"));

bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::run(QStringLiteral("xdotool"), arguments) == 0;
}

bool lockIsOn(const QString& label)
{
    QString output;
    SCTestEnv::run(QStringLiteral("xset"), { QStringLiteral("q") }, &output);
    const qsizetype at = output.indexOf(label + QLatin1Char(':'));
    return at >= 0 && output.mid(at + label.size() + 1).trimmed().startsWith(QStringLiteral("on"));
}

bool setLock(const QString& label, const QString& keysym, bool on)
{
    if (lockIsOn(label) != on)
        xdotool({ QStringLiteral("key"), keysym });
    return lockIsOn(label) == on;
}

// Presses a second, registered combination and waits for it: every key event sent before has
// been handled by then.
class Marker {
public:
    Marker()
        : m_hotkey(kMarker, true)
        , m_spy(&m_hotkey, &QHotkey::activated)
    {
    }
    bool isRegistered() const { return m_hotkey.isRegistered(); }
    bool flush()
    {
        const qsizetype before = m_spy.size();
        return xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F10") })
            && SCTestEnv::waitFor([&] { return m_spy.size() > before; }, kWaitMs);
    }

private:
    QHotkey m_hotkey;
    QSignalSpy m_spy;
};

// Counts the key presses the X server sends to this process for grabbed combinations.
class GrabbedPressCounter : public QAbstractNativeEventFilter {
public:
    int presses = 0;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType == "xcb_generic_event_t"
            && (static_cast<xcb_generic_event_t*>(message)->response_type & ~0x80) == XCB_KEY_PRESS)
            ++presses;
        return false;
    }
};

// The grab helper: another X client holding Ctrl+F9 until it is stopped.
class OtherClient {
public:
    QString start()
    {
        m_process.start(QStringLiteral(GRAB_HELPER), { QStringLiteral("0xffc6") }); // XK_F9
        if (!m_process.waitForStarted(kWaitMs))
            return QStringLiteral("not started");
        SCTestEnv::waitFor([&] { return m_process.canReadLine(); }, kWaitMs);
        return QString::fromLatin1(m_process.readLine()).trimmed();
    }
    bool stop()
    {
        m_process.closeWriteChannel();
        return m_process.waitForFinished(kWaitMs);
    }
    ~OtherClient()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(kWaitMs);
        }
    }

private:
    QProcess m_process;
};

} // namespace

class HotkeysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();

    void keyPress_firesOnce_data();
    void keyPress_firesOnce();
    void unregistered_doesNotFire();
    void heldKeys_autoRepeat_fireOnce();
    void ownWindowFocused_everyPressFires();
    void combinationHeldByAnotherClient_isNotRegistered();
    void sharedCombination_firesEveryHolder_releasedWithTheLast();
    void resetShortcut_unregistersAndClears();
    void ungrabbableSequences_areNotRegistered_data();
    void ungrabbableSequences_areNotRegistered();
    void fakeDesktop_triggersAndRefuses();
};

void HotkeysTest::cleanup()
{
    setLock(QStringLiteral("Num Lock"), QStringLiteral("Num_Lock"), false);
    setLock(QStringLiteral("Caps Lock"), QStringLiteral("Caps_Lock"), false);
    SCTestEnv::run(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("rate") });
}

void HotkeysTest::keyPress_firesOnce_data()
{
    QTest::addColumn<bool>("numLock");
    QTest::addColumn<bool>("capsLock");
    QTest::newRow("no lock keys") << false << false;
    QTest::newRow("NumLock on") << true << false;
    QTest::newRow("CapsLock on") << false << true;
    QTest::newRow("both on") << true << true;
}

void HotkeysTest::keyPress_firesOnce()
{
    QFETCH(bool, numLock);
    QFETCH(bool, capsLock);
    QVERIFY(setLock(QStringLiteral("Num Lock"), QStringLiteral("Num_Lock"), numLock));
    QVERIFY(setLock(QStringLiteral("Caps Lock"), QStringLiteral("Caps_Lock"), capsLock));

    QHotkey hotkey(kCtrlF9, true);
    QVERIFY(hotkey.isRegistered());
    QCOMPARE(hotkey.shortcut(), kCtrlF9);
    Marker marker;
    QVERIFY(marker.isRegistered());
    QSignalSpy activated(&hotkey, &QHotkey::activated);

    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
    QVERIFY(marker.flush());
    QCOMPARE(activated.size(), 1);

    // Without its modifier the key is not the hotkey.
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("F9") }));
    QVERIFY(marker.flush());
    QCOMPARE(activated.size(), 1);
}

void HotkeysTest::unregistered_doesNotFire()
{
    QHotkey hotkey(kCtrlF9, true);
    QVERIFY(hotkey.isRegistered());
    Marker marker;
    QSignalSpy activated(&hotkey, &QHotkey::activated);

    QVERIFY(hotkey.setRegistered(false));
    QVERIFY(!hotkey.isRegistered());
    QCOMPARE(hotkey.shortcut(), kCtrlF9);
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
    QVERIFY(marker.flush());
    QCOMPARE(activated.size(), 0);

    QVERIFY(hotkey.setRegistered(true));
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
    QVERIFY(marker.flush());
    QCOMPARE(activated.size(), 1);
}

void HotkeysTest::heldKeys_autoRepeat_fireOnce()
{
    QVERIFY(SCTestEnv::run(QStringLiteral("xset"), { QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("30"),
                QStringLiteral("50") })
        == 0);
    QHotkey hotkey(kCtrlF9, true);
    QVERIFY(hotkey.isRegistered());
    Marker marker;
    QSignalSpy activated(&hotkey, &QHotkey::activated);
    GrabbedPressCounter counter;
    qApp->installNativeEventFilter(&counter);

    QVERIFY(xdotool({ QStringLiteral("keydown"), QStringLiteral("ctrl+F9") }));
    const bool repeated = SCTestEnv::waitFor([&] { return counter.presses >= 4; }, kWaitMs);
    QVERIFY(xdotool({ QStringLiteral("keyup"), QStringLiteral("ctrl+F9") }));
    qApp->removeNativeEventFilter(&counter);
    QVERIFY2(repeated, "the server sent no repeated presses");
    QVERIFY(marker.flush());
    QCOMPARE(activated.size(), 1);

    // A new press after the release fires again.
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
    QVERIFY(marker.flush());
    QCOMPARE(activated.size(), 2);
}

// Fault mended: with a window of the program focused, the server reports the release to that window,
// so the key stayed held and every second press was taken for a repeat.
void HotkeysTest::ownWindowFocused_everyPressFires()
{
    QWidget window;
    window.setGeometry(100, 100, 200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(xdotool({ QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window.winId()) }));
    QHotkey hotkey(kCtrlF9, true);
    QVERIFY(hotkey.isRegistered());
    QSignalSpy activated(&hotkey, &QHotkey::activated);

    for (int presses = 1; presses <= 3; ++presses) {
        QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
        QVERIFY2(SCTestEnv::waitFor([&] { return activated.size() == presses; }, kWaitMs), qPrintable(QString::number(presses)));
    }
}

void HotkeysTest::combinationHeldByAnotherClient_isNotRegistered()
{
    OtherClient other;
    QCOMPARE(other.start(), QStringLiteral("grabbed"));

    QHotkey hotkey(kCtrlF9, true);
    QVERIFY(!hotkey.isRegistered());
    QVERIFY(!hotkey.setRegistered(true));
    QHotkey unrelated(QKeySequence(QStringLiteral("Ctrl+Shift+F9")), true);
    QVERIFY(unrelated.isRegistered());

    QVERIFY(other.stop());
    QVERIFY(hotkey.setRegistered(true));
}

void HotkeysTest::sharedCombination_firesEveryHolder_releasedWithTheLast()
{
    auto first = std::make_unique<QHotkey>(kCtrlF9, true);
    auto second = std::make_unique<QHotkey>(kCtrlF9, true);
    QVERIFY(first->isRegistered());
    QVERIFY(second->isRegistered());
    Marker marker;
    QSignalSpy firstFired(first.get(), &QHotkey::activated);
    QSignalSpy secondFired(second.get(), &QHotkey::activated);

    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
    QVERIFY(marker.flush());
    QCOMPARE(firstFired.size(), 1);
    QCOMPARE(secondFired.size(), 1);

    first.reset();
    QVERIFY(xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+F9") }));
    QVERIFY(marker.flush());
    QCOMPARE(secondFired.size(), 2);
    {
        OtherClient other;
        QCOMPARE(other.start(), QStringLiteral("refused"));
    }

    second.reset();
    OtherClient other;
    QCOMPARE(other.start(), QStringLiteral("grabbed"));
}

void HotkeysTest::resetShortcut_unregistersAndClears()
{
    QHotkey hotkey(kCtrlF9, true);
    QVERIFY(hotkey.isRegistered());
    QVERIFY(hotkey.resetShortcut());
    QVERIFY(!hotkey.isRegistered());
    QVERIFY(hotkey.shortcut().isEmpty());
    QVERIFY(!hotkey.setRegistered(true));

    OtherClient other;
    QCOMPARE(other.start(), QStringLiteral("grabbed"));
}

void HotkeysTest::ungrabbableSequences_areNotRegistered_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    QTest::newRow("empty") << QKeySequence();
    QTest::newRow("two keys") << QKeySequence(QStringLiteral("Ctrl+A, Ctrl+B"));
    QTest::newRow("modifier alone") << QKeySequence(Qt::CTRL | Qt::Key_Control);
    QTest::newRow("no such key") << QKeySequence(Qt::CTRL | Qt::Key_LaunchMedia);
}

void HotkeysTest::ungrabbableSequences_areNotRegistered()
{
    QFETCH(QKeySequence, sequence);
    QHotkey hotkey(sequence, true);
    QVERIFY(!hotkey.isRegistered());
    QCOMPARE(hotkey.shortcut(), sequence);
}

void HotkeysTest::fakeDesktop_triggersAndRefuses()
{
    const QKeySequence record(QStringLiteral("Ctrl+Shift+R"));
    const QKeySequence taken(QStringLiteral("Ctrl+Shift+S"));
    auto desktop = std::make_unique<QHotkeyFakeBackend>();
    desktop->refuse(taken);

    QHotkey refused(taken, true);
    QVERIFY(!refused.isRegistered());
    QHotkey hotkey(record, true);
    QHotkey sharing(record, true);
    QVERIFY(hotkey.isRegistered());
    QCOMPARE(desktop->grabbed(), QList<QKeySequence> { record });
    QSignalSpy activated(&hotkey, &QHotkey::activated);

    QVERIFY(desktop->trigger(record));
    QCOMPARE(activated.size(), 1);
    QVERIFY(!desktop->trigger(taken));

    QVERIFY(hotkey.setRegistered(false));
    QVERIFY(desktop->trigger(record)); // still held by the second object
    QCOMPARE(activated.size(), 1);
    QVERIFY(sharing.setRegistered(false));
    QVERIFY(desktop->grabbed().isEmpty());
    QVERIFY(!desktop->trigger(record));

    QVERIFY(sharing.setRegistered(true));
    desktop.reset();
    QVERIFY(!sharing.isRegistered());
    QVERIFY(sharing.setRegistered(true)); // the X11 desktop again
}

QTEST_MAIN(HotkeysTest)
#include "tst-hotkeys.moc"
