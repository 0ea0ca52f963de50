#pragma once

#include <functional>

class QSettings;

// The kind of desktop capture the engine sets up.
enum RECORD_TYPE {
    RECORD_TYPE_WINDOW = 0,
    RECORD_TYPE_DISPLAY = 1,
    RECORD_TYPE_VIRTUAL_DISPLAY = 2, // provided by a driver; the engine creates no capture source
};

// Decides between ordinary display capture and virtual-display capture. Virtual-display capture
// is chosen only when the settings ask for it and the availability test says a driver is there.
class SCDesktopCaptureBackend {
public:
    // `settings` is owned by the caller and must outlive the backend. An empty `virtualDisplayAvailable`
    // means no virtual display is ever available.
    SCDesktopCaptureBackend(QSettings& settings, std::function<bool()> virtualDisplayAvailable);
    ~SCDesktopCaptureBackend();

    SCDesktopCaptureBackend(const SCDesktopCaptureBackend&) = delete;
    SCDesktopCaptureBackend& operator=(const SCDesktopCaptureBackend&) = delete;

    // Reads the settings on every call; logs a warning when a virtual display was asked for but
    // is not available.
    RECORD_TYPE desiredType() const;
    // Records the kind the engine was given.
    void markInstalled(RECORD_TYPE type);
    bool virtualDisplayInstalled() const;

private:
    QSettings& m_settings;
    std::function<bool()> m_virtualDisplayAvailable;
    bool m_virtualDisplayInstalled = false;
};
