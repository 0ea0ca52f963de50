#pragma once

#include "sc-test-env.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPoint>
#include <QScreen>
#include <QStringList>

// Helpers of the overlay tests on a real X display (overlays-desktop, overlays-compositor).
namespace OverlayDesktopTest {

// Runs xdotool with these arguments; true when it succeeded.
inline bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::run(QStringLiteral("xdotool"), arguments) == 0;
}

inline QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
}

inline QColor screenPixel(const QPoint& global)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, global.x(), global.y(), 1, 1).toImage().pixelColor(0, 0);
}

}
