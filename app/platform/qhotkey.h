#pragma once

#include <QKeySequence>
#include <QObject>

class QHotkeyBackend;

// A system-wide keyboard shortcut: `activated()` fires when the user presses the combination,
// whichever application has the keyboard focus. Holding the keys down fires it once.
// Several objects may hold the same combination; each of them fires. GUI thread only.
class QHotkey : public QObject {
    Q_OBJECT

public:
    // With `autoRegister`, registration is attempted at once; `isRegistered()` tells the outcome.
    explicit QHotkey(const QKeySequence& shortcut, bool autoRegister = false, QObject* parent = nullptr);
    ~QHotkey() override; // unregisters

    QKeySequence shortcut() const;
    bool isRegistered() const;

    // Registers or unregisters the shortcut with the desktop; answered at once. Registration fails
    // for an empty or multi-key sequence, a key the desktop cannot grab, and a combination another
    // application holds. True when the hotkey is in the requested state afterwards.
    bool setRegistered(bool registered);

    // Unregisters the hotkey and clears its shortcut. True when it is no longer registered.
    bool resetShortcut();

Q_SIGNALS:
    void activated();

private:
    friend class QHotkeyBackend;

    QKeySequence m_shortcut;
    QHotkeyBackend* m_backend = nullptr; // the backend holding the grab while registered
};
