#pragma once

#include <QList>
#include <QPolygonF>
#include <QWidget>

// Freehand drawing over a region: a transparent window that takes every press over the region
// frame and draws red 2 px strokes until cleared. Owned by the region frame. GUI thread only.
class SCDrawOverlay : public QWidget {
    Q_OBJECT

public:
    explicit SCDrawOverlay(QWidget* parent);

    // Removes every stroke and ends a stroke under way.
    void clearDrawing();

signals:
    // After each left-button stroke, also a click without movement.
    void drawingFinished();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QPolygonF> strokes;
    QPolygonF currentStroke;
    bool dragging = false;
};
