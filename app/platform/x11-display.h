#pragma once

#include <QString>

// Whether the X display the toolkit is about to use answers, checked before the application object
// is built (the toolkit aborts when it cannot connect). Any thread.
namespace X11Display {

// True when the program runs on another platform (QT_QPA_PLATFORM other than xcb) or the display
// named by DISPLAY accepts a connection.
bool reachable();

// The display name from DISPLAY, or "(not set)".
QString name();

}
