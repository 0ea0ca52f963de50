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
