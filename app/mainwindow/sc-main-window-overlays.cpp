#include "mainwindow/sc-main-window-overlays.h"

namespace {

constexpr int kLineThickness = 10;

}

SCAreaSelectorStandIn::SCAreaSelectorStandIn(QWidget* parent, QScreen* screen)
    : QWidget(parent)
    , targetScreen(screen)
{
}

QScreen* SCAreaSelectorStandIn::selectorScreen() const
{
    return targetScreen;
}

void SCScreenshotRegionWindowStandIn::setRegion(const QRect& rect)
{
    framed = rect;
}

QRect SCScreenshotRegionWindowStandIn::region() const
{
    return framed;
}

void SCScreenshotRegionWindowStandIn::setScreen(QScreen* screen)
{
    fullScreenScreen = screen;
}

void SCScreenshotRegionWindowStandIn::setFullScreen(bool on)
{
    fullScreen = on;
}

bool SCScreenshotRegionWindowStandIn::isFullScreenMode() const
{
    return fullScreen;
}

void SCScreenshotRegionWindowStandIn::setTitleBarVisible(bool visible)
{
    titleBarVisible = visible;
}

bool SCScreenshotRegionWindowStandIn::isTitleBarVisible() const
{
    return titleBarVisible;
}

int SCScreenshotRegionWindowStandIn::lineThickness() const
{
    return kLineThickness;
}

void SCRecorderRegionWindowStandIn::setLockRatio(bool locked)
{
    ratioLocked = locked;
}

bool SCRecorderRegionWindowStandIn::isRatioLocked() const
{
    return ratioLocked;
}

void SCRecorderRegionWindowStandIn::resizeContent(int w, int h)
{
    resize(w + 2 * (kLineThickness / 2), h + 2 * (kLineThickness / 2));
}

int SCRecorderRegionWindowStandIn::lineThickness() const
{
    return kLineThickness;
}
