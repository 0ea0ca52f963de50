#pragma once

#include "platform/window-list.h"

#include <QByteArray>
#include <QHash>

#include <xcb/xproto.h>

struct xcb_connection_t;

// The window list of an X display, on an X connection of its own. With an EWMH window manager it
// reads `_NET_CLIENT_LIST_STACKING` and widens each client by its `_NET_FRAME_EXTENTS`; without
// one, it takes the root window's mapped children.
class X11WindowList final : public SCWindowList {
public:
    // `displayName` empty: the DISPLAY of the environment.
    explicit X11WindowList(const QByteArray& displayName = QByteArray());
    ~X11WindowList() override;

    QList<SCDesktopWindow> windows() override;
    std::optional<QPoint> pointer() override;
    bool compositorActive() override;

private:
    bool connected() const;
    bool windowManagerRunning();
    QList<xcb_window_t> rootChildren(); // bottom to top
    QList<SCDesktopWindow> describe(const QList<xcb_window_t>& stacking, bool managed);
    QString windowName(xcb_window_t window);
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longLength = 1024);
    xcb_atom_t atom(const QByteArray& name); // interned once per connection

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_NONE;
    int m_screenNumber = 0;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};
