#pragma once

#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

// What the tests that drive the real program on the test's display share: its windows as xdotool finds
// them, the pointer and keys, and the files and folders a user's account holds.
namespace SCProgramDesktop {

struct Window {
    QString id;
    QRect geometry;
};

// The windows `xdotool search` finds with `arguments`, by their ids. A search fails when a window goes
// while it looks (an X error, its text in the output): that search finds nothing, the caller's next
// poll tries again.
QStringList searchWindows(const QStringList& arguments);

// The program's windows on screen, with where they are; tool tips and override-redirect bars included.
// With `onlyVisible`, xdotool's --onlyvisible narrows the search.
QList<Window> programWindows(bool onlyVisible = false);
// Where the window whose title is `title` stands; null when there is none. With `onlyVisible`, only a
// window on screen counts.
QRect windowNamed(const QString& title, bool onlyVisible = true);

bool moveTo(const QPoint& at);
bool click(const QPoint& at, int button = 1);
bool key(const QString& keys);
// Drags with the left button held, in steps, as a hand does: each step is an xdotool run of its own.
bool drag(const QPoint& from, const QPoint& to);

// Whether `area` of a dark screen image holds pixels lighter than `lightness`, as a line of text there does.
bool holdsText(const QImage& image, const QRect& area, int lightness = 160);

// The program's data folder below the test's XDG data folder, and its file list there.
QString dataFolder();
QString fileListPath();
// The paths the file list holds; with `type` ("video", "screenshot", ...), only its entries of that type.
QStringList listedFiles(const QString& type = {});

// Where the program saves recordings and screenshots by default.
QString recordingsFolder();
QString picturesFolder();

// How often `line` stands in the program's run logs.
int logCount(const QString& line);

// A new account: no settings, no file list, no videos or pictures, no logs.
void clearAccount();
// A new account whose recordings start at once (no countdown) into `folder`, made empty; false when
// the folder cannot be made.
bool clearAccountRecordingAtOnceInto(const QString& folder);

}
