#pragma once

#include <QWidget>

#include <functional>

// One of the eight frameless windows that make up the region frame's band: an edge or a corner
// handle. It looks empty but takes the mouse, draws its slice of the frame picture (the frame painter
// works in global coordinates) and, while the left button drags it, reports the global cursor
// position through positionDragged(). GUI thread only.
class SCRegionPiece : public QWidget {
    Q_OBJECT

public:
    void setFramePainter(std::function<void(QPainter&)> painter);
    // Off: presses do nothing (the resize cursor stays). A drag under way still ends on release.
    void setResizeEnabled(bool enabled);

protected:
    SCRegionPiece(Qt::CursorShape cursorShape, QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

    // Called for every move of a drag with the global cursor position.
    virtual void positionDragged(const QPoint& globalPos) = 0;

private:
    bool dragging = false;
    bool resizeEnabled = true;
    std::function<void(QPainter&)> framePainter;
};
