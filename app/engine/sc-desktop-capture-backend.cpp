#include "engine/sc-desktop-capture-backend.h"

#include "foundation/sc-logger.h"

#include <QSettings>

SCDesktopCaptureBackend::SCDesktopCaptureBackend(QSettings& settings, std::function<bool()> virtualDisplayAvailable)
    : m_settings(settings)
    , m_virtualDisplayAvailable(virtualDisplayAvailable ? std::move(virtualDisplayAvailable) : [] { return false; })
{
}

SCDesktopCaptureBackend::~SCDesktopCaptureBackend() = default;

RECORD_TYPE SCDesktopCaptureBackend::desiredType() const
{
    if (!m_settings.value(QStringLiteral("recording/virtualDisplay"), false).toBool())
        return RECORD_TYPE_DISPLAY;
    if (m_virtualDisplayAvailable())
        return RECORD_TYPE_VIRTUAL_DISPLAY;
    SCLogger::instance()->warning(QStringLiteral(
        "[vdd] virtual display capture requested but the driver is not available; falling back to monitor capture"));
    return RECORD_TYPE_DISPLAY;
}

void SCDesktopCaptureBackend::markInstalled(RECORD_TYPE type)
{
    m_virtualDisplayInstalled = type == RECORD_TYPE_VIRTUAL_DISPLAY;
}

bool SCDesktopCaptureBackend::virtualDisplayInstalled() const
{
    return m_virtualDisplayInstalled;
}
