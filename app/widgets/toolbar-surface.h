#pragma once

#include <Qt>

class QWidget;

// Shared pieces of the floating dark toolbars: the body with its soft shadow, the drag grip,
// the vertical dividers and hover cursors. Each toolbar places the grip and dividers itself.
namespace ToolbarSurface {

// Paints the body onto a translucent widget. The body is inset 10.5 px left and right, 6.5 px at the
// top and 14.5 px at the bottom, which leaves the room for the shadow.
void paint(QWidget* widget);

// Without a compositing manager the window is cut to its body: the shadow would show as a black box.
void shapeToBody(QWidget* window);

// A 10 x 32 grip of six dots named "toolbarGrip". A passive grip lets presses fall through to the
// widget below it; an active one shows the open-hand cursor and takes the mouse.
QWidget* makeGrip(QWidget* parent, bool passive);

void setHoverCursor(QWidget* widget, Qt::CursorShape shape);

// A 1 x 20 divider named "toolbarDivider", coloured by the toolbar's style sheet, blind to the mouse.
QWidget* makeDivider(QWidget* parent);

}
