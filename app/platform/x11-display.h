#pragma once

#include <QString>

// Whether the X display the toolkit is about to use answers, checked before the application object
// is built (the toolkit aborts when it cannot connect). Main thread.
namespace X11Display {

// True when the program runs on another platform (QT_QPA_PLATFORM other than xcb) or the display
// named by DISPLAY accepts a connection. That connection stays open until releaseProbe(): an X server
// with no other client resets when its last client leaves, and refuses connections while it does,
// so closing it before the toolkit connects could make the toolkit's own connection fail.
bool reachable();

// Closes the connection reachable() opened, once the toolkit holds its own. Does nothing without one.
void releaseProbe();

// The display name from DISPLAY, or "(not set)".
QString name();

}
