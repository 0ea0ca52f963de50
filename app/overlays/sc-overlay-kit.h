#pragma once

#include <QPoint>
#include <Qt>
#include <QString>
#include <QStringList>

#include <utility>

class QAbstractButton;
class QLabel;
class QPushButton;
class QRect;
class QSize;
class QWidget;

// Small pieces shared by the floating bars of the capture overlays. GUI thread only.
namespace SCOverlayKit {

// Added to the window flags of the floating overlays that must stay above other windows without
// ever taking the focus: the region frame's windows (edges, corners, dim, badge, drawing overlay),
// the two title bars, the countdown and the quick record bar. A window manager treats tool windows
// as transients of the application and may stack them under the window that has the focus (the dim
// over the frame and its title bar, the countdown under the window of another application); left
// unmanaged, they stack in the order the program shows and raises them.
inline constexpr Qt::WindowFlags kOverlayStacking = Qt::BypassWindowManagerHint;

// A 32 x 32 push button with the icon ":/res/forms/images/<iconFile>" at iconSize x iconSize, no
// keyboard focus and the pointing-hand cursor.
QPushButton* makeToolButton(QWidget* parent, const char* objectName, const char* iconFile, int iconSize = 16);

// A push button with text and a 16 x 16 icon (":/res/forms/images/<iconFile>"), 32 px high, no
// keyboard focus, the pointing-hand cursor; fitTextButton() sets its width once it has its text.
QPushButton* makeTextButton(QWidget* parent, const char* objectName, const char* iconFile);
// Width = icon width + text width in the button's own (styled) font + 34.
void fitTextButton(QPushButton* button);

// The recording state on a bar: the status dot's "state" property ("ready", "recording" or
// "paused", re-polished so the style sheet applies) and the pause button's icon and tool tip.
void showRecordingState(QLabel* statusDot, QPushButton* pauseButton, bool recording, bool paused);

// The texts of the style resources, in order; a resource that cannot be read adds nothing.
QString readStyleSheets(const QStringList& resourcePaths);

// An elapsed time "hh:mm:ss" under one hour as "mm:ss"; any other text unchanged.
QString compactTime(const QString& text);

// Where a title bar of `barSize` sits over a region frame: centred above it with its painted body
// at least 6 px above the frame and its whole window (shadow included) above `capturedTop`, the first
// captured row; or 6 px inside the frame's top when that would leave the available area of the screen
// under the frame's centre; kept inside that area sideways.
QPoint titleBarPosition(const QRect& frame, int capturedTop, const QSize& barSize, int shadowBottom);

// The schedule button's tool tip for a set range {start, stop} (seconds since the Unix epoch).
QString scheduleTooltip(std::pair<int, int> range);

// Drawing needs translucent windows: without a compositing manager the drawing overlay would hide
// the area under an opaque sheet. Enables or disables the draw and clear buttons accordingly (a
// checked draw button is unchecked) and, when disabled, gives both a tool tip saying why. Returns
// whether drawing is available.
bool applyDrawingAvailability(QAbstractButton* drawToggle, QAbstractButton* clearButton);

}
