#pragma once

#include "platform/macos-permission-handler.h"

// Permissions on the X11 desktop, which asks no per-application consent: camera and microphone
// are authorised; screen recording is granted while the program runs on a reachable X display
// (not offscreen, not Wayland); accessibility is granted when the X server has the input extension
// (XInput 2) that global click tracking listens with. Nothing prompts, and there is no settings
// pane to open. Any thread.
class X11PermissionHandler : public PermissionHandler {
public:
    static X11PermissionHandler* instance();

    AuthorizationStatus authorizationStatus(MediaType type) override;
    AuthorizationStatus requestPermissionForMediaType(MediaType type) override;
    bool screenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    bool isTrustedForAccessibility() override;
    bool requestAccessibilityTrust() override;
    void openPrivacyPane(const QString& pane) override;

private:
    X11PermissionHandler() = default;
};
