#include "platform/x11-display.h"

#include <xcb/xcb.h>

namespace X11Display {

namespace {

xcb_connection_t* probe = nullptr;

}

bool reachable()
{
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith(QLatin1String("xcb")))
        return true;
    releaseProbe();
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    probe = connection;
    return true;
}

void releaseProbe()
{
    if (probe)
        xcb_disconnect(probe);
    probe = nullptr;
}

QString name()
{
    const QString display = qEnvironmentVariable("DISPLAY");
    return display.isEmpty() ? QStringLiteral("(not set)") : display;
}

}
