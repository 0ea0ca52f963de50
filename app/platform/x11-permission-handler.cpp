#include "platform/x11-permission-handler.h"

#include "foundation/sc-logger.h"

#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <memory>

namespace {

xcb_connection_t* x11Connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

// Asked on a connection of our own: a client may not ask for a lower XInput version than it asked
// before, and the toolkit's connection has already settled on its own.
bool serverHasXInput2()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    bool found = false;
    if (!xcb_connection_has_error(connection)) {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
        if (extension && extension->present) {
            std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&std::free)> version(
                xcb_input_xi_query_version_reply(connection, xcb_input_xi_query_version(connection, 2, 0), nullptr),
                &std::free);
            found = version && version->major_version >= 2;
        }
    }
    xcb_disconnect(connection);
    return found;
}

} // namespace

X11PermissionHandler* X11PermissionHandler::instance()
{
    static X11PermissionHandler handler;
    return &handler;
}

PermissionHandler::AuthorizationStatus X11PermissionHandler::authorizationStatus(MediaType)
{
    return Authorized;
}

PermissionHandler::AuthorizationStatus X11PermissionHandler::requestPermissionForMediaType(MediaType type)
{
    return authorizationStatus(type);
}

bool X11PermissionHandler::screenCaptureAccess()
{
    return x11Connection() != nullptr;
}

bool X11PermissionHandler::requestScreenCaptureAccess()
{
    return screenCaptureAccess();
}

bool X11PermissionHandler::isTrustedForAccessibility()
{
    if (!x11Connection())
        return false;
    static const bool hasXInput2 = serverHasXInput2(); // the server's extensions do not change
    return hasXInput2;
}

bool X11PermissionHandler::requestAccessibilityTrust()
{
    return isTrustedForAccessibility();
}

void X11PermissionHandler::openPrivacyPane(const QString& pane)
{
    SCLogger::instance()->info(
        QStringLiteral("[permissions] this desktop has no privacy settings to open (%1)").arg(pane));
}
