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

void SCCursorOverlay::paint(QImage& picture, QPoint origin, const X11FrameGrabber::Cursor& cursor, uint64_t nowNs,
    const SCFrameSettings& settings)
{
    const uint64_t durationNs = uint64_t(settings.ringDurationMs) * 1000000u;
    m_rings.removeIf([&](const Ring& ring) { return nowNs - ring.startNs >= durationNs; });
    const QPoint at = cursor.position - origin;
    const bool drawCursor = settings.showCursor && cursor.known && !cursor.argb.empty();
    const bool highlight = settings.highlight && cursor.known && settings.highlightRadius > 0;
    if (!drawCursor && !highlight && m_rings.isEmpty())
        return;

    QPainter painter(&picture);
    if (drawCursor) {
        const QImage image(reinterpret_cast<const uchar*>(cursor.argb.data()), cursor.size.width(),
            cursor.size.height(), QImage::Format_ARGB32_Premultiplied);
        painter.drawImage(at - cursor.hotSpot, image);
    }
    painter.setPen(Qt::NoPen);
    if (highlight) {
        painter.setBrush(settings.highlightColor);
        painter.drawEllipse(QPointF(at), settings.highlightRadius, settings.highlightRadius);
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
    }
}

