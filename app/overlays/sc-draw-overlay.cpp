#include "overlays/sc-draw-overlay.h"

#include "overlays/sc-overlay-kit.h"

#include <QMouseEvent>
#include <QPainter>

SCDrawOverlay::SCDrawOverlay(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
          | SCOverlayKit::kOverlayStacking)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
}

void SCDrawOverlay::clearDrawing()
{
    strokes.clear();
    currentStroke.clear();
    dragging = false;
    update();
}

void SCDrawOverlay::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    currentStroke.clear();
    currentStroke << event->position();
    update();
}

void SCDrawOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging)
        return;
    dragging = false;
    if (!currentStroke.isEmpty()) {
        strokes << currentStroke;
        currentStroke.clear();
    }
    update();
    emit drawingFinished();
}

void SCDrawOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    currentStroke << event->position();
    update();
}

void SCDrawOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(QColor(255, 0, 0), 2));
    for (const QPolygonF& stroke : std::as_const(strokes))
        painter.drawPolyline(stroke);
    if (!currentStroke.isEmpty())
        painter.drawPolyline(currentStroke);
}
