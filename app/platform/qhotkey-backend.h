#pragma once

#include <QKeyCombination>

class QHotkey;

// Where hotkeys are grabbed: the X11 desktop, or a fake that tests install. A backend is asked to
// grab a combination once, however many hotkeys share it, and to release it when the last of them
// unregisters. GUI thread only.
class QHotkeyBackend {
public:
    virtual ~QHotkeyBackend(); // hotkeys still registered with this backend become unregistered

    // The backend new registrations use: the installed one, else the X11 desktop's.
    static QHotkeyBackend* current();

protected:
    QHotkeyBackend() = default;

    // Tests install a fake; null returns to the X11 desktop. Registered hotkeys keep their backend.
    static void install(QHotkeyBackend* backend);

    // True when this process now receives the combination.
    virtual bool grab(QKeyCombination combination) = 0;
    virtual void release(QKeyCombination combination) = 0;

    // The user pressed a grabbed combination: every hotkey registered with it fires.
    // Returns false when no hotkey of this backend holds the combination.
    bool deliver(QKeyCombination combination);

private:
    friend class QHotkey;

    QHotkeyBackend(const QHotkeyBackend&) = delete;
    QHotkeyBackend& operator=(const QHotkeyBackend&) = delete;

    bool registerHotkey(QHotkey* hotkey, QKeyCombination combination);
    void unregisterHotkey(QHotkey* hotkey, QKeyCombination combination);
};
