#pragma once

#include "engine/sc-frame-settings.h"
#include "platform/x11-frame-grabber.h"

#include <QList>
#include <QPointF>
#include <QRegion>

#include <cstdint>

class QImage;

// The cursor, its highlight circle and the click rings, painted on the CPU into a captured picture
// with the geometry and colours of the screen capture's own cursor effects: the circle is filled
// around the cursor's hot spot; each ring grows from the click point to its largest radius and fades
// out over the animation's duration. Used by one thread.
class SCCursorOverlay {
public:
    // A press at `at` (picture coordinates) at `nowNs`; kept only when its button's rings are on.
    void addPress(X11FrameGrabber::Button button, QPointF at, uint64_t nowNs, const SCFrameSettings& settings);
    // Paints into `picture`, whose top-left is `origin` in root coordinates. Finished rings go.
    // Returns the part of the picture it may have changed.
    QRegion paint(QImage& picture, QPoint origin, const X11FrameGrabber::Cursor& cursor, uint64_t nowNs,
        const SCFrameSettings& settings);

private:
    struct Ring {
        QPointF centre;
        uint64_t startNs;
        bool left;
    };
    // More clicks within one ring's life push out the oldest.
    static constexpr int kMaxRings = 16;
    QList<Ring> m_rings;
};
