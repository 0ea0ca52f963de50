#include "platform/macos-permission-handler.h"

#include "platform/x11-permission-handler.h"

#include <atomic>

namespace {

std::atomic<PermissionHandler*> g_installedHandler { nullptr };

bool mediaRequestAccepted(PermissionHandler::AuthorizationStatus status)
{
    return status == PermissionHandler::Authorized || status == PermissionHandler::NotDetermined;
}

} // namespace

PermissionHandler::~PermissionHandler()
{
    PermissionHandler* self = this;
    g_installedHandler.compare_exchange_strong(self, nullptr);
}

PermissionHandler* PermissionHandler::current()
{
    if (PermissionHandler* installed = g_installedHandler.load())
        return installed;
    return X11PermissionHandler::instance();
}

void PermissionHandler::install(PermissionHandler* handler)
{
    g_installedHandler.store(handler);
}

bool checkCameraPermission()
{
    return PermissionHandler::current()->authorizationStatus(PermissionHandler::MediaType::Video)
        == PermissionHandler::Authorized;
}

bool checkMicrophonePermission()
{
    return PermissionHandler::current()->authorizationStatus(PermissionHandler::MediaType::Audio)
        == PermissionHandler::Authorized;
}

bool checkScreenRecordingPermission()
{
    return PermissionHandler::current()->screenCaptureAccess();
}

bool checkAccessibilityPermission()
{
    return PermissionHandler::current()->isTrustedForAccessibility();
}

bool requestCameraPermission()
{
    return mediaRequestAccepted(
        PermissionHandler::current()->requestPermissionForMediaType(PermissionHandler::MediaType::Video));
}

bool requestMicrophonePermission()
{
    return mediaRequestAccepted(
        PermissionHandler::current()->requestPermissionForMediaType(PermissionHandler::MediaType::Audio));
}

bool requestScreenRecordingPermission()
{
    return PermissionHandler::current()->requestScreenCaptureAccess();
}

bool requestAccessibilityPermission()
{
    return PermissionHandler::current()->requestAccessibilityTrust();
}

void openSystemPreferences(const char* pane)
{
    PermissionHandler::current()->openPrivacyPane(QString::fromUtf8(pane ? pane : ""));
}
