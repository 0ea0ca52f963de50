#include "overlays/sc-screenshot-region-window.h"

#include "overlays/sc-draw-overlay.h"
#include "overlays/sc-overlay-kit.h"
#include "overlays/sc-region-window.h"
#include "overlays/sc-screenshot-title-widget.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

constexpr int kFullScreenTopGap = 4;

}

SCScreenshotRegionWindow::SCScreenshotRegionWindow(QWidget* parent)
    : QObject(parent)
    , regionWindow(new SCRegionWindow(nullptr))
    , titleWidget(new SCScreenshotTitleWidget(nullptr))
{
    connect(regionWindow, &SCRegionWindow::regionChanged, this, &SCScreenshotRegionWindow::onRegionChanged);
    connect(titleWidget, &SCScreenshotTitleWidget::closeClicked, this, [this] {
        hide();
        emit closeClicked();
    });
    connect(titleWidget, &SCScreenshotTitleWidget::dragged, this, &SCScreenshotRegionWindow::onTitleDragged);
    connect(titleWidget, &SCScreenshotTitleWidget::drawToggled, this, &SCScreenshotRegionWindow::onDrawToggled);
    connect(titleWidget, &SCScreenshotTitleWidget::clearClicked, this, &SCScreenshotRegionWindow::onClearClicked);
    connect(titleWidget, &SCScreenshotTitleWidget::captureClicked, this, &SCScreenshotRegionWindow::captureClicked);
}

SCScreenshotRegionWindow::~SCScreenshotRegionWindow()
{
    delete regionWindow;
    delete titleWidget;
}

void SCScreenshotRegionWindow::setRegion(const QRect& region)
{
    regionWindow->setRegion(region);
    updateTitlePosition();
}

QRect SCScreenshotRegionWindow::region() const
{
    return regionWindow->region();
}

int SCScreenshotRegionWindow::lineThickness() const
{
    return regionWindow->lineThickness();
}

void SCScreenshotRegionWindow::setFullScreen(bool on)
{
    fullScreen = on;
}

bool SCScreenshotRegionWindow::isFullScreen() const
{
    return fullScreen;
}

void SCScreenshotRegionWindow::setScreen(QScreen* screen)
{
    targetScreen = screen;
}

void SCScreenshotRegionWindow::show()
{
    if (fullScreen)
        regionWindow->hide();
    else
        regionWindow->show();
    showTitleWidget();
}

void SCScreenshotRegionWindow::hide()
{
    regionWindow->hide();
    titleWidget->hide();
}

bool SCScreenshotRegionWindow::isVisible() const
{
    return titleWidget->isVisible();
}

void SCScreenshotRegionWindow::hideTitleWidget()
{
    titleWidget->hide();
}

void SCScreenshotRegionWindow::showTitleWidget()
{
    titleWidget->show();
    updateTitlePosition();
    // Above the frame's dim, which may have been shown (and so stacked) after the bar.
    titleWidget->raise();
}

void SCScreenshotRegionWindow::updateTitlePosition()
{
    titleWidget->adjustSize();
    if (!fullScreen) {
        titleWidget->move(SCOverlayKit::titleBarPosition(
            region(), regionWindow->contentRect().top(), titleWidget->size(), titleWidget->shadowBottom()));
        return;
    }
    const QScreen* screen = targetScreen ? targetScreen : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect g = screen->geometry();
    titleWidget->move(g.x() + (g.width() - titleWidget->width()) / 2, g.y() + kFullScreenTopGap);
}

void SCScreenshotRegionWindow::onRegionChanged(const QRect& region)
{
    if (!titleWidget->isDragging())
        updateTitlePosition();
    emit windowGeometryChanged(titleWidget->isDragging(), region.topLeft(), region.bottomRight());
    emit regionChanged(region);
}

void SCScreenshotRegionWindow::onTitleDragged(const QPoint& delta)
{
    // In full-screen mode the whole screen is grabbed: the bar moves alone, the hidden frame stays.
    if (!fullScreen)
        regionWindow->moveRegion(delta);
}

void SCScreenshotRegionWindow::onDrawToggled(bool checked)
{
    regionWindow->setDrawingEnabled(checked);
    // The overlay takes every press over the frame; the bar stays above it in both modes, so a bar
    // placed inside the frame can still switch drawing off.
    if (checked)
        titleWidget->raise();
    if (fullScreen && checked) {
        if (regionWindow->drawOverlay() && !drawingFinishedConnection)
            drawingFinishedConnection = connect(regionWindow->drawOverlay(), &SCDrawOverlay::drawingFinished, this,
                &SCScreenshotRegionWindow::onDrawingFinished);
    }
    if (!checked && drawingFinishedConnection) {
        disconnect(drawingFinishedConnection);
        drawingFinishedConnection = {};
    }
}

void SCScreenshotRegionWindow::onClearClicked()
{
    regionWindow->clearDrawing();
}

void SCScreenshotRegionWindow::onDrawingFinished()
{
    if (!fullScreen)
        return;
    titleWidget->raise();
    titleWidget->activateWindow();
}
