// Hotkeys where no X11 desktop runs: nothing can be grabbed, and the fake desktop still works.

#include "platform/qhotkey-fake-backend.h"
#include "platform/qhotkey.h"

#include <QSignalSpy>
#include <QTest>

class HotkeysOffscreenTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutX11_nothingRegisters();
    void fakeDesktop_worksWithoutX11();
};

void HotkeysOffscreenTest::withoutX11_nothingRegisters()
{
    QHotkey hotkey(QKeySequence(QStringLiteral("Ctrl+F9")), true);
    QVERIFY(!hotkey.isRegistered());
    QVERIFY(!hotkey.setRegistered(true));
    QVERIFY(hotkey.setRegistered(false));
    QCOMPARE(hotkey.shortcut(), QKeySequence(QStringLiteral("Ctrl+F9")));
}

void HotkeysOffscreenTest::fakeDesktop_worksWithoutX11()
{
    QHotkeyFakeBackend desktop;
    QHotkey hotkey(QKeySequence(QStringLiteral("Ctrl+F9")), true);
    QVERIFY(hotkey.isRegistered());
    QSignalSpy activated(&hotkey, &QHotkey::activated);
    QVERIFY(desktop.trigger(QKeySequence(QStringLiteral("Ctrl+F9"))));
    QCOMPARE(activated.size(), 1);
}

QTEST_MAIN(HotkeysOffscreenTest)
#include "tst-hotkeys-offscreen.moc"
