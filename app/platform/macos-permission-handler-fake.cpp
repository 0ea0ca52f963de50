#include "platform/macos-permission-handler-fake.h"

#include <QMutexLocker>

FakePermissionHandler::FakePermissionHandler()
{
    install(this);
}

void FakePermissionHandler::setMediaStatus(MediaType type, AuthorizationStatus status)
{
    QMutexLocker lock(&m_mutex);
    (type == MediaType::Video ? m_camera : m_microphone) = status;
}

void FakePermissionHandler::setScreenRecordingGranted(bool granted)
{
    QMutexLocker lock(&m_mutex);
    m_screenRecording = granted;
}

void FakePermissionHandler::setAccessibilityTrusted(bool trusted)
{
    QMutexLocker lock(&m_mutex);
    m_accessibility = trusted;
}

QStringList FakePermissionHandler::requests() const
{
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QStringList FakePermissionHandler::prompts() const
{
    QMutexLocker lock(&m_mutex);
    return m_prompts;
}

QStringList FakePermissionHandler::openedPanes() const
{
    QMutexLocker lock(&m_mutex);
    return m_panes;
}

void FakePermissionHandler::record(const QString& request, bool prompted)
{
    m_requests << request;
    if (prompted)
        m_prompts << request;
}

PermissionHandler::AuthorizationStatus FakePermissionHandler::authorizationStatus(MediaType type)
{
    QMutexLocker lock(&m_mutex);
    return type == MediaType::Video ? m_camera : m_microphone;
}

PermissionHandler::AuthorizationStatus FakePermissionHandler::requestPermissionForMediaType(MediaType type)
{
    QMutexLocker lock(&m_mutex);
    const AuthorizationStatus status = type == MediaType::Video ? m_camera : m_microphone;
    record(type == MediaType::Video ? QStringLiteral("camera") : QStringLiteral("microphone"), status == NotDetermined);
    return status;
}

bool FakePermissionHandler::screenCaptureAccess()
{
    QMutexLocker lock(&m_mutex);
    return m_screenRecording;
}

bool FakePermissionHandler::requestScreenCaptureAccess()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("screenRecording"), !m_screenRecording);
    return m_screenRecording;
}

bool FakePermissionHandler::isTrustedForAccessibility()
{
    QMutexLocker lock(&m_mutex);
    return m_accessibility;
}

bool FakePermissionHandler::requestAccessibilityTrust()
{
    QMutexLocker lock(&m_mutex);
    record(QStringLiteral("accessibility"), !m_accessibility);
    return m_accessibility;
}

void FakePermissionHandler::openPrivacyPane(const QString& pane)
{
    QMutexLocker lock(&m_mutex);
    m_panes << pane;
}
