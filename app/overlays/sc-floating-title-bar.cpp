#include "overlays/sc-floating-title-bar.h"

#include "overlays/sc-overlay-kit.h"
#include "widgets/toolbar-surface.h"

#include <QAbstractButton>
#include <QCursor>
#include <QMouseEvent>

namespace {

constexpr int kShadowBottom = 14; // ToolbarSurface paints the body 14.5 px above the lower edge

}

SCFloatingTitleBar::SCFloatingTitleBar(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | SCOverlayKit::kOverlayStacking)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Never the active window: without this its buttons would never show their tool tips.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setAttribute(Qt::WA_TranslucentBackground);
    ToolbarSurface::shapeToBody(this);
}

int SCFloatingTitleBar::shadowBottom()
{
    return kShadowBottom;
}

bool SCFloatingTitleBar::isDragging() const
{
    return dragging;
}

void SCFloatingTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragStarting();
    dragging = true;
    dragAnchor = QCursor::pos();
    grabMouse();
}

void SCFloatingTitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = false;
    releaseMouse();
}

void SCFloatingTitleBar::mouseMoveEvent(QMouseEvent*)
{
    if (!dragging)
        return;
    const QPoint cursor = QCursor::pos();
    const QPoint delta = cursor - dragAnchor;
    if (delta.isNull())
        return;
    dragAnchor = cursor;
    move(pos() + delta);
    emit dragged(delta);
}

void SCFloatingTitleBar::paintEvent(QPaintEvent*)
{
    ToolbarSurface::paint(this);
}

void SCFloatingTitleBar::showEvent(QShowEvent* event)
{
    updateDrawingAvailability();
    QWidget::showEvent(event);
}

void SCFloatingTitleBar::setDrawingButtons(QAbstractButton* drawToggle, QAbstractButton* clear)
{
    drawToggleButton = drawToggle;
    clearButton = clear;
    connect(drawToggle, &QAbstractButton::toggled, this, [this] { updateDrawingAvailability(); });
}

void SCFloatingTitleBar::updateDrawingAvailability()
{
    if (!drawToggleButton || !clearButton)
        return;
    drawToggleButton->setToolTip(drawToggleButton->isChecked() ? tr("Stop Drawing") : tr("Start Drawing"));
    clearButton->setToolTip(tr("Clear Drawing"));
    for (QAbstractButton* button : { drawToggleButton, clearButton })
        button->setAccessibleName(button->toolTip());
    SCOverlayKit::applyDrawingAvailability(drawToggleButton, clearButton);
}
