#pragma once

class QWidget;

// Stacking of the program's own windows on X11. The floating overlays (bars, region frames, the dim)
// bypass the window manager, and the X server keeps such windows above every managed window, so a
// dialog the window manager places on top still opens under them. GUI thread only.
namespace X11Stacking {

// Puts the program's visible overlays that are stacked above `window` (its window manager frame when
// it has one) directly below it, keeping their order among themselves. Tool tips and popups stay
// where they are. Does nothing off X11 or while `window` is not on screen.
void placeAboveOverlays(QWidget* window);

}
