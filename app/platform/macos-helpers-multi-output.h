#pragma once

#include <QString>

// The multi-output device: one output that plays into the current default output and the loopback
// device "Zentravo Speaker" at once, so the user hears what is recorded. It lives in the sound server
// (found again by its name each time) and outlives the application. Any thread; each call blocks
// while it talks to the server.

bool multiOutputDeviceExists();
// The device's UID when it exists afterwards (created now or already there), else an empty text.
QString createMultiOutputDevice();
// True when the device is gone afterwards. When it was the default output, its first member (the
// output it was built over) becomes the default again.
bool removeMultiOutputDevice();
// True when the device became the default output.
bool setMultiOutputDeviceAsDefault();
