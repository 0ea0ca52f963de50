#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

// One top-level window on the desktop. `bounds` is its frame rectangle (with the window manager's
// decorations) in X root coordinates, physical pixels.
struct SCDesktopWindow {
    quint64 id = 0;
    QRect bounds;
    QString name;

    bool operator==(const SCDesktopWindow& other) const = default;
};

// The windows on the desktop, for picking one with the mouse. GUI thread only.
class SCWindowList {
public:
    virtual ~SCWindowList();

    // The shown windows, topmost first; hidden and minimised windows are left out. Empty without a
    // reachable display.
    virtual QList<SCDesktopWindow> windows() = 0;
    // The pointer in X root coordinates (physical pixels); nullopt without a reachable display.
    virtual std::optional<QPoint> pointer() = 0;
    // True while a compositing manager draws translucent windows translucent.
    virtual bool compositorActive() = 0;

    // The topmost shown window containing `physical`, passing over the windows in `skipped`.
    std::optional<SCDesktopWindow> windowAt(const QPoint& physical, const QList<quint64>& skipped);
};

// The desktop's own window list (X11 here).
std::unique_ptr<SCWindowList> createSystemWindowList();
