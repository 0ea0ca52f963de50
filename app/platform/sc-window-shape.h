#pragma once

#include <QRegion>
#include <QSize>

#include <functional>

class QWidget;

// Translucent windows on a desktop without a compositing manager: the X server draws their alpha
// channel opaque, so the rounded corners and the soft shadow of a floating window show as a black
// box. Such a window is shaped instead (an X shape through the window's mask): only the pixels of its
// shape belong to it. Under a compositing manager the window keeps its whole rectangle and its
// translucency. GUI thread only.
namespace SCWindowShape {

// The window's shape for a given size, in its own coordinates.
using Shape = std::function<QRegion(const QSize&)>;

// Shapes `window` by `shape` whenever it is shown or resized while no compositing manager runs, and
// lifts the shape when one does. Once per window; the shaping goes with the window.
void shapeWithoutCompositor(QWidget* window, Shape shape);
// Applies the shape of a shaped window again now, for a change of look that its size does not show.
void reshape(QWidget* window);

// The pixels of a rounded rectangle.
QRegion roundedRect(const QRectF& rect, qreal radius);

}
