#include "sc-faults-program.h"

#include "foundation/sc-hotkeys.h"
#include "sc-program-desktop.h"

#include <QDir>
#include <QFile>

namespace SCFaultsProgram {

namespace {

// The popup of the capture sizes opens under the combo: its first row's centre, then one row after another.
constexpr int kPopupFirstRow = 32;
constexpr int kPopupRow = 30;
// The toolbar's schedule button: the second from its right end (a margin, the pin, a divider).
constexpr int kScheduleFromRight = 82;
constexpr int kButtonRowY = 28;

}

QList<QRect> shownWindows()
{
    QList<QRect> shown;
    for (const auto& [id, geometry] : SCProgramDesktop::programWindows(true)) {
        // Qt's own helper windows are one pixel; a tray icon is a small square at the top.
        if (geometry.width() > 24 && geometry.height() > 24)
            shown << geometry;
    }
    return shown;
}

QRect fullScreenToolbar()
{
    for (const QRect& window : shownWindows()) {
        if (window.top() == 0 && window.height() < 100 && window.width() > 200)
            return window;
    }
    return {};
}

QRect mainWindow()
{
    for (const QRect& window : shownWindows()) {
        if (window.size() == kMainWindowSize)
            return window;
    }
    return {};
}

QImage grabScreen(const QString& name)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/mainwindow-faults/screenshots");
    QDir().mkpath(folder);
    const QString file = folder + u'/' + name + QStringLiteral(".png");
    QFile::remove(file);
    SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR) + QStringLiteral("/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
            QStringLiteral("-draw_mouse"), QStringLiteral("0"), QStringLiteral("-video_size"), QStringLiteral("1920x1080"),
            QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"), file });
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

int logCount(const QString& line)
{
    return SCProgramDesktop::logCount(line);
}

QString recordingHotkey()
{
    return SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText);
}

Program::Program()
    : m_program(QStringLiteral(ZENTRAVO_PROGRAM))
{
}

bool Program::waitUntilShown()
{
    return SCTestEnv::waitFor([] { return mainWindow().isValid(); }, kWaitMs)
        && SCTestEnv::waitFor([] { return SCTestEnv::logText().contains(QStringLiteral("Info: Main window displayed")); }, kWaitMs);
}

bool Program::clickInWindow(const QPoint& offset)
{
    QRect window;
    return SCTestEnv::waitFor([&] { return (window = mainWindow()).isValid(); }, kWaitMs)
        && SCProgramDesktop::click(window.topLeft() + offset);
}

bool Program::clickCaptureSize(int row)
{
    if (!clickInWindow(kRatioCombo))
        return false;
    const QPoint item = mainWindow().topLeft() + kRatioCombo + QPoint(0, kPopupFirstRow + row * kPopupRow);
    const bool open = SCTestEnv::waitFor([&] {
        const QList<QRect> windows = shownWindows();
        return std::any_of(windows.cbegin(), windows.cend(), [&](const QRect& g) { return g.contains(item) && g.height() > kPopupRow; });
    }, kWaitMs);
    return open && SCProgramDesktop::click(item);
}

QRect Program::openSchedule()
{
    QRect toolbar;
    if (!SCTestEnv::waitFor([&] { return (toolbar = fullScreenToolbar()).isValid(); }, kWaitMs))
        return {};
    if (!SCProgramDesktop::click(QPoint(toolbar.left() + toolbar.width() - kScheduleFromRight, toolbar.top() + kButtonRowY)))
        return {};
    QRect schedule;
    SCTestEnv::waitFor([&] { return (schedule = SCProgramDesktop::windowNamed(QStringLiteral("Schedule"))).isValid(); }, kWaitMs);
    return schedule;
}

}
