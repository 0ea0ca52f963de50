#include "engine/sc-cursor-overlay.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

QColor scaledAlpha(QColor color, double scale)
{
    color.setAlphaF(float(color.alphaF() * scale));
    return color;
}

// Antialiased edges reach one pixel past a shape's outline.
constexpr int kEdgePixels = 1;

QRect around(QPointF centre, double radius)
{
    const double reach = radius + kEdgePixels;
    return QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach)).toAlignedRect();
}

}

void SCCursorOverlay::addPress(X11FrameGrabber::Button button, QPointF at, uint64_t nowNs,
    const SCFrameSettings& settings)
{
    const bool left = button == X11FrameGrabber::LeftButton;
    if (!(left ? settings.leftRings : settings.rightRings))
        return;
    if (m_rings.size() == kMaxRings)
        m_rings.removeFirst();
    m_rings.append({ at, nowNs, left });
}

QRegion SCCursorOverlay::paint(QImage& picture, QPoint origin, const X11FrameGrabber::Cursor& cursor, uint64_t nowNs,
    const SCFrameSettings& settings)
{
    const uint64_t durationNs = uint64_t(settings.ringDurationMs) * 1000000u;
    m_rings.removeIf([&](const Ring& ring) { return nowNs - ring.startNs >= durationNs; });
    const QPoint at = cursor.position - origin;
    const bool drawCursor = settings.showCursor && cursor.known && !cursor.argb.empty();
    const bool highlight = settings.highlight && cursor.known && settings.highlightRadius > 0;
    QRegion painted;
    if (!drawCursor && !highlight && m_rings.isEmpty())
        return painted;

    QPainter painter(&picture);
    if (drawCursor) {
        const QImage image(reinterpret_cast<const uchar*>(cursor.argb.data()), cursor.size.width(),
            cursor.size.height(), QImage::Format_ARGB32_Premultiplied);
        painter.drawImage(at - cursor.hotSpot, image);
        painted += QRect(at - cursor.hotSpot, cursor.size);
    }
    painter.setPen(Qt::NoPen);
    if (highlight) {
        painter.setBrush(settings.highlightColor);
        painter.drawEllipse(QPointF(at), settings.highlightRadius, settings.highlightRadius);
        painted += around(QPointF(at), settings.highlightRadius);
    }
    painter.setBrush(Qt::NoBrush);
    for (const Ring& ring : std::as_const(m_rings)) {
        const double progress = double(nowNs - ring.startNs) / double(durationNs);
        const double half = settings.ringThickness / 2.0;
        const double radius = std::max(half, settings.ringMaxRadius * progress);
        QPen pen(scaledAlpha(ring.left ? settings.leftColor : settings.rightColor, 1.0 - progress));
        pen.setWidthF(settings.ringThickness);
        painter.setPen(pen);
        painter.drawEllipse(ring.centre, radius, radius);
        painted += around(ring.centre, radius + half);
    }
    return painted & picture.rect();
}

