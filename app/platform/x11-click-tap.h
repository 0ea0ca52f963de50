#pragma once

#include "platform/click-tap.h"

#include <QByteArray>
#include <QPoint>

#include <optional>

class QSocketNotifier;
struct xcb_connection_t;

// Mouse-button presses from XInput2 raw events, read on an X connection of its own through a
// socket notifier on the GUI thread. Raw events reach us whatever other client has the pointer
// grabbed; they carry no position, so the pointer is queried when one arrives. X root coordinates
// are physical pixels already. Holding the pointer is an active grab on that same connection, so
// that it ends with the connection, whatever becomes of the program; while it is held, the grab's
// own presses are reported.
class X11ClickTap final : public SCClickTap {
    Q_OBJECT

public:
    // `displayName` empty: the DISPLAY of the environment.
    explicit X11ClickTap(const QByteArray& displayName = QByteArray(), QObject* parent = nullptr);
    ~X11ClickTap() override;

    // False, with a warning, without a reachable display or without XInput 2.2.
    bool start() override;
    bool holdPointer() override;
    void stop() override;

private:
    void readEvents();
    // `position` empty: the pointer is asked where it is.
    void handlePress(uint32_t xButton, std::optional<QPoint> position);

    QByteArray m_displayName;
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_xinputOpcode = 0;
    bool m_holdingPointer = false;
    // Parentless and deleted later: stop() may run inside its activated().
    QSocketNotifier* m_notifier = nullptr;
};
