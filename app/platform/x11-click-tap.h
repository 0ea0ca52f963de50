#pragma once

#include "platform/click-tap.h"

#include <QByteArray>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

// Mouse-button presses from XInput2 raw events, read on an X connection of its own through a
// socket notifier on the GUI thread. Raw events reach us whatever client has the pointer grabbed;
// they carry no position, so the pointer is queried when one arrives. X root coordinates are
// physical pixels already.
class X11ClickTap final : public SCClickTap {
    Q_OBJECT

public:
    // `displayName` empty: the DISPLAY of the environment.
    explicit X11ClickTap(const QByteArray& displayName = QByteArray(), QObject* parent = nullptr);
    ~X11ClickTap() override;

    // False, with a warning, without a reachable display or without XInput 2.2.
    bool start() override;
    void stop() override;

private:
    void readEvents();
    void handleRawPress(uint32_t xButton);

    QByteArray m_displayName;
    xcb_connection_t* m_connection = nullptr;
    uint32_t m_root = 0;
    uint8_t m_xinputOpcode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
};
