#pragma once

#include "platform/qhotkey-backend.h"

#include <QAbstractNativeEventFilter>
#include <QHash>
#include <QObject>
#include <QSet>

#include <cstdint>

struct xcb_connection_t;

// Hotkeys on the X11 desktop: passive key grabs on the root window, one per lock-key variant
// (NumLock and CapsLock on or off), on Qt's own X connection; presses come back through one
// native event filter. Without an X11 desktop every grab fails. GUI thread only.
class X11HotkeyBackend : public QObject, public QHotkeyBackend, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Created on first use as a child of the application; null without an application.
    static X11HotkeyBackend* instance();
    ~X11HotkeyBackend() override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

protected:
    bool grab(QKeyCombination combination) override;
    void release(QKeyCombination combination) override;

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        friend bool operator==(const Grab&, const Grab&) = default;
    };
    friend size_t qHash(const Grab& grab, size_t seed) { return qHashMulti(seed, grab.keycode, grab.modifiers); }

    explicit X11HotkeyBackend(QObject* parent);

    bool toGrab(QKeyCombination combination, Grab* grab) const;
    std::uint16_t numLockMask() const;
    void ungrabVariants(const Grab& grab);

    xcb_connection_t* m_connection = nullptr;
    std::uint32_t m_root = 0;
    QHash<Grab, QKeyCombination> m_grabs;
    QSet<std::uint8_t> m_held;                        // keycodes of grabbed combinations held down
    QHash<std::uint8_t, std::uint32_t> m_lastRelease; // server time of each keycode's last release
};
