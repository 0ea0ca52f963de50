#pragma once

#include <optional>

// Whether translucent windows reach the screen translucent. On X11 that needs a compositing manager
// (the owner of _NET_WM_CM_S<screen>); without one, the alpha channel is ignored and a translucent
// window is drawn opaque. GUI thread only.
namespace X11Compositing {

// True while a compositing manager runs on the application's X display, and on platforms that are
// not X11 (they compose every window themselves). Asks the X server each time.
bool isActive();

// For tests: a fixed answer in place of the X server's; an empty value asks the server again.
void setOverride(std::optional<bool> active);

}
