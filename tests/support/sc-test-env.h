#pragma once

#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

// Shared helpers for the test executables (they run inside tests/harness/run-test).
namespace SCTestEnv {

// The test's private sandbox folder (HOME, XDG folders and service logs live below it).
QString sandbox();

// Polls `condition` while processing events, until it holds or `timeoutMs` passes.
bool waitFor(const std::function<bool()>& condition, int timeoutMs);

// The file's bytes, or empty when it cannot be read.
QByteArray readFile(const QString& path);
QString readText(const QString& path);

// A message handler for qInstallMessageHandler that collects console messages into consoleMessages().
void collectConsoleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
QStringList& consoleMessages();

// The program's log folder below the test's XDG data folder, and the text of all its run logs.
QString logFolder();
QString logText();
// File names in `folder` matching `pattern`, sorted by name.
QStringList filesIn(const QString& folder, const QString& pattern);

// Names the organisation and application as the program does and installs its settings format, so a
// default-constructed QSettings opens the program's store. Call first, in initTestCase.
void useProgramSettings();

// Runs a program to completion; returns its exit code, or -1 when it could not run or timed out.
int run(const QString& program, const QStringList& arguments, QString* output = nullptr, int timeoutMs = 30000);

// Runs a program to completion and returns its output, trimmed; empty when it could not run.
QString runText(const QString& program, const QStringList& arguments, int timeoutMs = 10000);

// Runs xdotool (keys and the mouse on the test's display); false, with its output as a warning, when it fails.
bool xdotool(const QStringList& arguments);

// Where the X server has the window's outer frame, in root coordinates; (0, 0) when it cannot tell.
QPoint xWindowPosition(qulonglong window);

// Where the X server shows the window (its own area, in root coordinates and physical pixels); null when
// it is not on screen.
QRect xWindowGeometry(const QString& window);

// Runs the offscreen platform with the screens `layout` (its JSON screens file) describes: writes the
// file into the sandbox and points QT_QPA_PLATFORM at it. Call before the application object exists;
// false when the file cannot be written.
bool useOffscreenScreens(const QByteArray& layout);

// The folders a launch falls back on under the temporary folder `temp` when the session has no
// runtime folder: the toolkit's, the program's own and its numbered alternatives.
QStringList runtimeFallbackFolders(const QString& temp);

// A program under test started as a user starts it, with no arguments and `environment` added to the
// session's; its errors go to the test's output. Killed at destruction when it still runs.
class ProgramProcess {
public:
    explicit ProgramProcess(const QString& program, const QMap<QString, QString>& environment = {});
    ~ProgramProcess();
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
};

}
