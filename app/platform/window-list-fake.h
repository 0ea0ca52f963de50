#pragma once

#include "platform/window-list.h"

// A desktop for tests of window picking: the test sets the windows (topmost first), the pointer
// and whether a compositor runs.
class SCFakeWindowList final : public SCWindowList {
public:
    QList<SCDesktopWindow> windows() override { return m_windows; }
    std::optional<QPoint> pointer() override { return m_pointer; }
    bool compositorActive() override { return m_compositor; }

    void setWindows(const QList<SCDesktopWindow>& windows) { m_windows = windows; }
    void setPointer(const std::optional<QPoint>& physical) { m_pointer = physical; }
    void setCompositorActive(bool active) { m_compositor = active; }

private:
    QList<SCDesktopWindow> m_windows;
    std::optional<QPoint> m_pointer;
    bool m_compositor = true;
};
