#pragma once

// Whether capturing the system's sound needs the loopback audio driver installed first. Here the
// sound server's monitor of the default output carries it, so no driver is ever needed. Any thread.
bool systemSoundNeedsLoopbackDriver();
