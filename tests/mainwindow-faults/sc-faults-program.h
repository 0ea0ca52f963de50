#pragma once

#include "sc-test-env.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>

// What the main window fault tests share: the real program started as a user starts it, its windows as
// the X server shows them, and the screen as the user sees it.
namespace SCFaultsProgram {

constexpr int kWaitMs = 20000; // a start with the engine, a countdown and the settling pause
const QSize kMainWindowSize(760, 400);
// Places in the main window, from its top-left corner.
const QPoint kRecordButton(636, 359); // "Start Recording" / "Stop Recording", bottom right
const QPoint kRatioCombo(285, 252);   // the record card's capture size, under the screen's name
const QPoint kFilesTab(31, 200);      // the fourth sidebar button
const QPoint kRecordingTab(31, 69);   // the first sidebar button

// The visible windows of the program other than its tray icon: what a user can see and click.
QList<QRect> shownWindows();
// The full-screen toolbar: a bar at the top edge of the screen.
QRect fullScreenToolbar();
// The main window, null while it is not on screen (minimised, hidden).
QRect mainWindow();

// The whole screen; also saved as `name` under <build>/tests/mainwindow-faults/screenshots.
QImage grabScreen(const QString& name);
// How often `line` stands in the program's logs.
int logCount(const QString& line);
// The default recording hotkey, as xdotool names it.
QString recordingHotkey();

// The program started as a user starts it; killed at destruction when it still runs.
class Program {
public:
    Program();

    // The main window at its size and its first log line about it.
    bool waitUntilShown();
    bool clickInWindow(const QPoint& offset);
    // Opens the record card's capture-size popup and clicks its row `row`.
    bool clickCaptureSize(int row);
    // Clicks the full-screen toolbar's schedule button; returns the schedule window, null when it
    // does not open.
    QRect openSchedule();

private:
    SCTestEnv::ProgramProcess m_program;
};

}
