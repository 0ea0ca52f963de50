#include "platform/x11-compositing.h"
#include "platform/x11-xcb-reply.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace X11Compositing {

namespace {

std::optional<bool>& overrideValue()
{
    static std::optional<bool> value;
    return value;
}

} // namespace

bool isActive()
{
    if (overrideValue())
        return *overrideValue();
    if (!qGuiApp || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;

    // The selection names the default screen, the one the application's windows live on.
    Display* display = x11->display();
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(display ? DefaultScreen(display) : 0);
    auto atom = takeReply(xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    auto owner = takeReply(xcb_get_selection_owner_reply(connection,
        xcb_get_selection_owner(connection, atom->atom), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

void setOverride(std::optional<bool> active)
{
    overrideValue() = active;
}

}
