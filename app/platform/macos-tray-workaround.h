#pragma once

// Guards the status-item menu against platform versions whose menu tracking misbehaves. Always
// true here: the system tray of this desktop needs no guard. GUI thread only.
bool installMacTrayMenuWorkaround();
