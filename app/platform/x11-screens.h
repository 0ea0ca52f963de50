#pragma once

#include <QList>
#include <QRect>

#include <functional>
#include <optional>

// The monitors of the X display in the order libobs's screen capture ("xshm_input") numbers its
// "screen" setting: RandR monitors, else Xinerama screens, else the whole screen 0. Bounds are in
// X root coordinates (physical pixels).
namespace X11Screens {

// Any thread that may talk to the X server. nullopt when no X display can be reached.
std::optional<QList<QRect>> captureMonitors();

// Tests replace the X server's answer; an empty function restores it. GUI thread, before use.
using MonitorSource = std::function<std::optional<QList<QRect>>()>;
void setMonitorSource(MonitorSource source);

}
