#include "overlays/sc-region-piece.h"

#include "overlays/sc-overlay-kit.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

SCRegionPiece::SCRegionPiece(Qt::CursorShape cursorShape, QWidget* parent)
    : QWidget(parent,
          Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint
              | SCOverlayKit::kOverlayStacking)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setAttribute(Qt::WA_TranslucentBackground);
    setMouseTracking(true);
    setCursor(cursorShape);
}

void SCRegionPiece::setFramePainter(std::function<void(QPainter&)> painter)
{
    framePainter = std::move(painter);
}

void SCRegionPiece::setResizeEnabled(bool enabled)
{
    resizeEnabled = enabled;
}

void SCRegionPiece::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !resizeEnabled)
        return;
    dragging = true;
    grabMouse();
}

void SCRegionPiece::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = false;
    releaseMouse();
}

void SCRegionPiece::mouseMoveEvent(QMouseEvent*)
{
    if (dragging)
        positionDragged(QCursor::pos());
}

void SCRegionPiece::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Almost transparent, so the piece looks empty but still receives the mouse.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (framePainter) {
        painter.translate(-mapToGlobal(QPoint(0, 0)));
        framePainter(painter);
    }
}
