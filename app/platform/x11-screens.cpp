#include "platform/x11-screens.h"
#include "platform/x11-xcb-reply.h"

#include <QGuiApplication>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinerama.h>

namespace X11Screens {

namespace {

MonitorSource& monitorSourceOverride()
{
    static MonitorSource source;
    return source;
}

// RandR 1.5 monitors, active ones only; empty when the extension cannot list monitors.
QList<QRect> randrMonitors(xcb_connection_t* connection, xcb_window_t root)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return {};
    auto version = takeReply(xcb_randr_query_version_reply(connection,
        xcb_randr_query_version(connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 5))
        return {};
    auto monitors = takeReply(xcb_randr_get_monitors_reply(connection,
        xcb_randr_get_monitors(connection, root, 1), nullptr));
    if (!monitors)
        return {};
    QList<QRect> result;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem; xcb_randr_monitor_info_next(&it))
        result << QRect(it.data->x, it.data->y, it.data->width, it.data->height);
    return result;
}

QList<QRect> xineramaScreens(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_xinerama_id);
    if (!extension || !extension->present)
        return {};
    auto active = takeReply(xcb_xinerama_is_active_reply(connection, xcb_xinerama_is_active(connection), nullptr));
    if (!active || !active->state)
        return {};
    auto screens = takeReply(xcb_xinerama_query_screens_reply(connection,
        xcb_xinerama_query_screens(connection), nullptr));
    if (!screens)
        return {};
    QList<QRect> result;
    for (auto it = xcb_xinerama_query_screens_screen_info_iterator(screens.get()); it.rem;
         xcb_xinerama_screen_info_next(&it))
        result << QRect(it.data->x_org, it.data->y_org, it.data->width, it.data->height);
    return result;
}

std::optional<QList<QRect>> monitorsOf(xcb_connection_t* connection)
{
    if (!connection || xcb_connection_has_error(connection))
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return std::nullopt;
    const xcb_screen_t* screen = screens.data;

    QList<QRect> monitors = randrMonitors(connection, screen->root);
    if (monitors.isEmpty())
        monitors = xineramaScreens(connection);
    if (monitors.isEmpty())
        monitors << QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
    return monitors;
}

} // namespace

std::optional<QList<QRect>> captureMonitors()
{
    if (monitorSourceOverride())
        return monitorSourceOverride()();

    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        return monitorsOf(x11->connection());

    // Not on Qt's X11 platform: the capture still reads $DISPLAY, so ask that server.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    auto monitors = monitorsOf(connection);
    xcb_disconnect(connection);
    return monitors;
}

void setMonitorSource(MonitorSource source)
{
    monitorSourceOverride() = std::move(source);
}

}
