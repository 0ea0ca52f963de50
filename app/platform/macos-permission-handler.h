#pragma once

#include <QString>

// The program's one interface to the privacy permissions recording needs: screen recording,
// microphone, camera and accessibility (global click tracking and hotkeys). Checks never prompt;
// requests may show the desktop's prompt but never wait for the user's answer. Any thread.

bool checkCameraPermission();
bool checkMicrophonePermission();
bool checkScreenRecordingPermission();
bool checkAccessibilityPermission();

// True when the status read was authorised, or not yet determined (the prompt has just been started).
bool requestCameraPermission();
bool requestMicrophonePermission();
// True when access is already granted; otherwise the desktop's answer to the request, made at once.
bool requestScreenRecordingPermission();
bool requestAccessibilityPermission();

// Opens the desktop's privacy settings for "ScreenCapture", "Camera", "Microphone" or "Accessibility".
void openSystemPreferences(const char* pane);

// Where the answers come from: the desktop, or a fake that tests install.
class PermissionHandler {
public:
    enum AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };
    enum class MediaType { Video, Audio };

    virtual ~PermissionHandler();

    // The installed handler, else the desktop's. Never null.
    static PermissionHandler* current();

    virtual AuthorizationStatus authorizationStatus(MediaType type) = 0;
    // Reads the status and, when it is not determined, starts the desktop's request without
    // waiting for it. Returns the status read.
    virtual AuthorizationStatus requestPermissionForMediaType(MediaType type) = 0;

    // The requests answer true at once when access is already granted; otherwise they may show the
    // desktop's prompt and return the answer at the moment of the call.
    virtual bool screenCaptureAccess() = 0;
    virtual bool requestScreenCaptureAccess() = 0;
    virtual bool isTrustedForAccessibility() = 0;
    virtual bool requestAccessibilityTrust() = 0;

    virtual void openPrivacyPane(const QString& pane) = 0;

protected:
    PermissionHandler() = default;
    // Installs a handler in place of the desktop's; null returns to the desktop's.
    static void install(PermissionHandler* handler);

private:
    PermissionHandler(const PermissionHandler&) = delete;
    PermissionHandler& operator=(const PermissionHandler&) = delete;
};
