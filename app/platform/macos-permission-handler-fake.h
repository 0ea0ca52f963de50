#pragma once

#include "platform/macos-permission-handler.h"

#include <QMutex>
#include <QStringList>

// Permission answers for tests: while it exists (one at a time), every permission function asks it.
// Statuses start as on a machine nobody has asked yet; tests set them as the user would answer.
// Requests, prompts and opened panes are recorded. Any thread.
class FakePermissionHandler : public PermissionHandler {
public:
    FakePermissionHandler();

    void setMediaStatus(MediaType type, AuthorizationStatus status);
    void setScreenRecordingGranted(bool granted);
    void setAccessibilityTrusted(bool trusted);

    // Each request in call order: "camera", "microphone", "screenRecording", "accessibility".
    QStringList requests() const;
    // The requests that showed the desktop's prompt, same names.
    QStringList prompts() const;
    // Panes passed to openSystemPreferences, in order.
    QStringList openedPanes() const;

    AuthorizationStatus authorizationStatus(MediaType type) override;
    AuthorizationStatus requestPermissionForMediaType(MediaType type) override;
    bool screenCaptureAccess() override;
    bool requestScreenCaptureAccess() override;
    bool isTrustedForAccessibility() override;
    bool requestAccessibilityTrust() override;
    void openPrivacyPane(const QString& pane) override;

private:
    void record(const QString& request, bool prompted);

    mutable QMutex m_mutex;
    AuthorizationStatus m_camera = NotDetermined;
    AuthorizationStatus m_microphone = NotDetermined;
    bool m_screenRecording = false;
    bool m_accessibility = false;
    QStringList m_requests;
    QStringList m_prompts;
    QStringList m_panes;
};
