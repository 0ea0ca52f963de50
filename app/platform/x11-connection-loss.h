#pragma once

#include <functional>

// The X server going away (it ended, or the connection broke) while the program runs. The toolkit
// and the X library would end the process there and then, with libobs's threads still running
// through the static destructors. Instead `onLoss` runs once, on the GUI thread, and the process then
// ends with exit code 1 without running destructors or exit handlers.
namespace X11ConnectionLoss {

// Call once, on the GUI thread, after the logger set up its message handling and libobs started.
// libobs's own threads fault on a dead connection (its hotkey thread reads the keyboard every 25 ms
// and does not check the reply): such a fault is not reported as a crash, the thread waits for the end.
void install(std::function<void()> onLoss);

}
