#pragma once

#include <QRect>
#include <QString>

#include <functional>

class QScreen;

// Screen, window and application helpers between the widget toolkit and the desktop. GUI thread only.

// How far below the screen's top edge floating toolbars must stay, in points; 0 for a null screen.
int macScreenTopInset(QScreen* screen);

// The display identifier the capture engine expects for the screen with this name and geometry
// (global coordinates, points): the id of the capture monitor whose bounds equal `geometry`; without
// a match, the id of the first monitor when `screenName` is not empty; otherwise, and when the X
// display cannot be read, the empty text.
QString getScreenDeviceId(const QString& screenName, const QRect& geometry);

// The display identifier of a display number: upper-case hexadecimal, "%1-%2-%3-%4-%5" with the
// number padded to 8 and 4 digits (never shortened), "0000", "0000" and the number padded to 12 digits.
// Capture monitor i (0-based, in the screen capture's own order) has display number i + 1.
QString screenDeviceIdForDisplayNumber(quint32 displayNumber);

// Brings the application's windows to the front.
void activateApplication();

// Accepted for the desktops that reopen an application from a dock icon; no such event exists here,
// so the handler is never called.
void installDockReopenHandler(std::function<void()> handler);
