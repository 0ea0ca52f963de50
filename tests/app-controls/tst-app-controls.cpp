// The real program as a user drives it, with its default settings in a new account's home, on Xvfb with
// openbox, a compositor and a sound server: the record card's capture sizes, the region bar's and the full-screen
// toolbar's screenshot buttons, the recording hotkey during a countdown, a region recording after a
// settings save and a click on the title all do what they show. Screenshots of what the user sees are
// written to <build>/tests/app-controls/screenshots/ for a person to look at.

#include "foundation/sc-hotkeys.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <functional>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);
const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
constexpr int kWaitMs = 20000;    // a start with the engine, or a 3 s countdown and the settling pause
constexpr int kRecordedMs = 1500; // what each recording holds
constexpr int kPausedMs = 3000;   // how long a paused recording waits
const QSize kMainWindow(760, 400);
// Places in the main window, from its top-left corner.
const QPoint kRecordButton(636, 359); // "Start Recording" / "Stop Recording", bottom right
const QPoint kRatioCombo(285, 252);   // the record card's capture size, under the screen's name
const QPoint kRegionCard(287, 295);   // "Region", between "Full" and "Window"
const QPoint kSettingsButton(705, 21); // the gear in the title bar
const QPoint kTitleText(380, 21);      // "Zentravo", centred in the title bar
const QPoint kFilesTab(31, 200);       // the fourth sidebar button
const QPoint kRecordingTab(31, 69);    // the first sidebar button
const QPoint kPhoneTab(31, 113);       // the second
const QPoint kCameraSwitch(720, 233);  // the Sources card's camera switch, its track's centre
const QPoint kMenuButton(736, 21);     // the in-window menu's button, right of the gear
const QPoint kScreenSelector(285, 210); // the record card's screen name, which opens the screen menu
constexpr int kScreenMenuHeight = 87;   // three screens: two monitors and the display's own output
const QPoint kScreenMenuSecond(71, 43); // its second row
const QRect kRecordLabel(590, 350, 130, 20); // the text of "Start Recording"
// The in-window menu, its Language item, and the language menu's rows, from their top-left corners.
constexpr int kMenuHeight = 256;
const QPoint kMenuLanguage(70, 55);
constexpr int kLanguageMenuHeight = 293;
const QPoint kLanguageEnglish(60, 22);
const QPoint kLanguageDeutsch(60, 53);
// The capture-size popup opens under the combo: its first row's centre, then one row after another.
constexpr int kPopupFirstRow = 32;
constexpr int kPopupRow = 30;
// The settings window and its Save button, from its top-left corner.
const QSize kSettingsWindow(600, 520);
const QPoint kSaveButton(478, 489);
// The region's title bar and the full-screen toolbar: their screenshot buttons, from their right edges.
constexpr int kRegionTitleBarHeight = 66;
constexpr int kRegionShotFromRight = 198;
constexpr int kToolbarHeight = 64;
constexpr int kToolbarShotFromRight = 118;
constexpr int kButtonRowY = 27;
// The region title bar's other buttons, from its right edge: close, schedule, and while recording pause.
constexpr int kRegionCloseFromRight = 34;
constexpr int kRegionScheduleFromRight = 72;
constexpr int kRegionRecordFromRight = 281;
constexpr int kRegionPauseFromLeft = 135; // in the recording look
const QSize kScheduleWindow(290, 180);
const QPoint kScheduleClose(17, 19); // its red close button, from its top-left corner
const QPoint kScheduleStart(146, 68); // its "Start on" and "Stop on" fields and its Set button
const QPoint kScheduleStop(146, 113);
const QPoint kScheduleSet(233, 156);
// How long after the stop is typed the range ends: room for the clicks that set it, on a loaded machine too.
constexpr int kScheduledSeconds = 10;
// The quick record bar and its buttons, from its top-left corner.
const QSize kQuickBar(298, 74);
const QSize kScreenshotBar(288, 64); // the title bar of a region framed for a screenshot
const QPoint kScreenshotCapture(85, 28); // its Capture button, from its top-left corner
// "Screenshot Saved": its height follows the lines the file's path takes, so it is found by its title.
const QString kSavedMessage = QStringLiteral("Screenshot Saved");
const QPoint kSavedOkFromBottomLeft(350, -28); // its OK button
constexpr int kQuickBarRowY = 37;
constexpr int kQuickRecord = 50;
constexpr int kQuickFull = 102;
constexpr int kQuickRegion = 140;
constexpr int kQuickWindow = 178;
constexpr int kQuickScreenshot = 228;
constexpr int kQuickClose = 266;
// A region dragged with the area selector: 400 x 300 pixels from (600, 300), frame line included.
const QPoint kDragFrom(600, 300);
const QPoint kDragTo(1000, 600);

using SCProgramDesktop::click;
using SCProgramDesktop::drag;
using SCProgramDesktop::fileListPath;
using SCProgramDesktop::key;
using SCProgramDesktop::listedFiles;
using SCProgramDesktop::logCount;
using SCProgramDesktop::windowNamed;
using SCTestEnv::runText;

// Where a visible window of the program that passes `test` is; null when none is on screen.
QRect programWindow(const std::function<bool(const QRect&)>& test)
{
    for (const auto& [id, geometry] : SCProgramDesktop::programWindows(true)) {
        if (test(geometry))
            return geometry;
    }
    return {};
}

QRect windowOfSize(const QSize& size)
{
    return programWindow([size](const QRect& geometry) { return geometry.size() == size; });
}

// The floating title bar of a recording region; its width follows the size it shows.
QRect regionTitleBar()
{
    return programWindow([](const QRect& geometry) { return geometry.height() == kRegionTitleBarHeight; });
}

QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/app-controls/screenshots");
    QDir().mkpath(folder);
    return folder + u'/' + name + QStringLiteral(".png");
}

// The screen as the user sees it; also saved under `name` for a person to look at.
QImage grabScreen(const QString& name)
{
    const QString file = screenshotPath(name);
    SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
            QStringLiteral("-video_size"), QStringLiteral("1920x1080"), QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
            QStringLiteral("-frames:v"), QStringLiteral("1"), file });
    return QImage(file);
}

// The width and height of a recording's first video stream.
QSize videoSize(const QString& path)
{
    const QJsonObject probed = QJsonDocument::fromJson(runText(kTools + QStringLiteral("/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_streams"), path })
                                                           .toUtf8())
                                   .object();
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject video = stream.toObject();
        if (video.value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
            return QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt());
    }
    return {};
}

// The quick record bar once it is drawn in full (it fades in and ignores clicks until then): its red
// record button at full strength; null while it is not.
QRect shownQuickBar()
{
    const QRect bar = windowOfSize(kQuickBar);
    if (!bar.isValid())
        return {};
    const QColor record = grabScreen(QStringLiteral("quick-bar")).pixelColor(bar.topLeft() + QPoint(kQuickRecord, kQuickBarRowY + 8));
    return record.red() > 180 && record.red() > record.green() + 80 ? bar : QRect();
}

// A recording's duration, from its container.
qint64 durationMs(const QString& path)
{
    const QString seconds = runText(kTools + QStringLiteral("/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path });
    return qRound64(seconds.toDouble() * 1000);
}

// The checked sidebar button sits on a lighter square than the phone button, which is never checked
// here: compared beside the icons, inside the square.
bool tabChecked(const QImage& screen, const QPoint& window, const QPoint& tab)
{
    const QPoint beside(10, 10);
    return screen.pixelColor(window + tab + beside).lightness() > screen.pixelColor(window + kPhoneTab + beside).lightness() + 4;
}

// The program started as a user starts it, and its main window.
class Program {
public:
    Program()
        : m_program(kProgram)
    {
    }

    bool waitUntilShown()
    {
        return SCTestEnv::waitFor([this] { return (m_window = windowOfSize(kMainWindow)).isValid(); }, kWaitMs)
            && SCTestEnv::waitFor([] { return SCTestEnv::logText().contains(QStringLiteral("Info: Main window displayed")); }, kWaitMs);
    }

    // Where the main window is now; null while it is not on screen (minimised during a recording).
    QRect window() const { return windowOfSize(kMainWindow); }
    bool waitForWindow() { return SCTestEnv::waitFor([this] { return (m_window = window()).isValid(); }, kWaitMs); }
    bool clickInWindow(const QPoint& offset) { return waitForWindow() && click(m_window.topLeft() + offset); }

    // Opens the record card's capture-size popup and clicks its row `row`.
    bool clickCaptureSize(int row)
    {
        if (!clickInWindow(kRatioCombo))
            return false;
        const QPoint item = m_window.topLeft() + kRatioCombo + QPoint(0, kPopupFirstRow + row * kPopupRow);
        const bool open = SCTestEnv::waitFor([&] { return programWindow([&](const QRect& g) { return g.contains(item) && g.height() > kPopupRow; }).isValid(); }, kWaitMs);
        return open && click(item);
    }

    // Opens the popup and takes row `row` with the arrow keys and Return.
    bool chooseCaptureSizeWithKeys(int row)
    {
        if (!clickInWindow(kRatioCombo))
            return false;
        const QPoint below = m_window.topLeft() + kRatioCombo + QPoint(0, kPopupFirstRow);
        const bool open = SCTestEnv::waitFor([&] { return programWindow([&](const QRect& g) { return g.contains(below); }).isValid(); }, kWaitMs);
        for (int i = 0; open && i < row; ++i) {
            if (!key(QStringLiteral("Down")))
                return false;
        }
        return open && key(QStringLiteral("Return"));
    }

    // Picks a region with the area selector the Region card opens; returns the region title bar.
    QRect pickRegion()
    {
        if (!clickInWindow(kRegionCard))
            return {};
        const bool selecting = SCTestEnv::waitFor([] { return windowOfSize(QSize(1920, 1080)).isValid(); }, kWaitMs);
        if (!selecting || !drag(kDragFrom, kDragTo))
            return {};
        QRect bar;
        SCTestEnv::waitFor([&] { return (bar = regionTitleBar()).isValid(); }, kWaitMs);
        return bar;
    }

    // Starts with the Record button and waits until the engine records; false when it never does.
    bool recordFromButton()
    {
        const int started = logCount(QStringLiteral("Info: Recording started..."));
        return clickInWindow(kRecordButton)
            && SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording started...")) > started; }, kWaitMs);
    }

    // Stops with the default hotkey and returns the recording's file once it is listed.
    QString stopWithHotkey()
    {
        const int stopped = logCount(QStringLiteral("Info: Recording stopped... 0"));
        const int videos = int(listedFiles(QStringLiteral("video")).size());
        if (!key(SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText))
            || !SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording stopped... 0")) > stopped; }, kWaitMs)
            || !SCTestEnv::waitFor([&] { return listedFiles(QStringLiteral("video")).size() > videos; }, kWaitMs))
            return {};
        return listedFiles(QStringLiteral("video")).first();
    }

    // Brings the main window to the front, as a click on it in a task bar does, and quits with Ctrl+Q.
    bool quitWithKeys()
    {
        QString id;
        const bool shown = SCTestEnv::waitFor([&] {
            for (const auto& [window, geometry] : SCProgramDesktop::programWindows(true)) {
                if (geometry.size() == kMainWindow)
                    id = window;
            }
            return !id.isEmpty();
        }, kWaitMs);
        return shown && SCTestEnv::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), id })
            && key(QStringLiteral("ctrl+q")) && waitForExit();
    }

    // Minimises the main window, as its title bar's yellow button or a task bar does.
    bool minimise()
    {
        for (const QString& id : SCProgramDesktop::searchWindows({ QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(m_program.process().processId()) })) {
            if (SCTestEnv::xWindowGeometry(id).size() == kMainWindow)
                return SCTestEnv::xdotool({ QStringLiteral("windowminimize"), id });
        }
        return false;
    }

    // Brings the minimised main window back, as a click on it in a task bar does.
    bool restore()
    {
        bool restored = false;
        for (const QString& id : SCProgramDesktop::searchWindows({ QStringLiteral("--pid"),
                 QString::number(m_program.process().processId()), QStringLiteral("--name"), QStringLiteral("^Zentravo$") })) {
            if (QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("windowactivate"), id }) == 0)
                restored = true;
        }
        return restored;
    }

    bool waitForExit()
    {
        QProcess& process = m_program.process();
        return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

private:
    SCTestEnv::ProgramProcess m_program;
    QRect m_window;
};

}

class AppControlsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    // A new account each time.
    void init() { SCProgramDesktop::clearAccount(); }

    void captureSize_recordsThePresetsSize_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<QSize>("size");
        QTest::newRow("1:1 clicked") << 4 << false << QSize(1080, 1080);
        QTest::newRow("9:16 with the keys") << 2 << true << QSize(608, 1080);
    }

    // A preset taken in the record card's popup frames a region of its size, and the recording has it.
    void captureSize_recordsThePresetsSize()
    {
        QFETCH(int, row);
        QFETCH(bool, keyboard);
        QFETCH(QSize, size);
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(keyboard ? program.chooseCaptureSizeWithKeys(row) : program.clickCaptureSize(row));
        QVERIFY(SCTestEnv::waitFor([&] { return regionTitleBar().isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("preset-%1x%2").arg(size.width()).arg(size.height()));

        QVERIFY2(program.recordFromButton(), qPrintable(SCTestEnv::logText().right(2000)));
        QTest::qWait(kRecordedMs);
        const QString recording = program.stopWithHotkey();
        QVERIFY2(!recording.isEmpty(), qPrintable(SCTestEnv::logText().right(2000)));
        QCOMPARE(videoSize(recording), size);
        QVERIFY(program.quitWithKeys());
    }

    void screenshotButton_listsThePictureAndShowsTheFilesPage_data()
    {
        QTest::addColumn<bool>("region");
        QTest::newRow("region title bar") << true;
        QTest::newRow("full-screen toolbar") << false;
    }

    // The camera button of the region's title bar and of the full-screen toolbar: a PNG on the files
    // page, announced, with the files page shown.
    void screenshotButton_listsThePictureAndShowsTheFilesPage()
    {
        QFETCH(bool, region);
        Program program;
        QVERIFY(program.waitUntilShown());
        QPoint button;
        if (region) {
            const QRect bar = program.pickRegion();
            QVERIFY(bar.isValid());
            button = QPoint(bar.right() + 1 - kRegionShotFromRight, bar.top() + kButtonRowY);
        } else {
            QRect toolbar;
            QVERIFY(SCTestEnv::waitFor([&] {
                toolbar = programWindow([](const QRect& g) { return g.top() == 0 && g.height() == kToolbarHeight; });
                return toolbar.isValid();
            }, kWaitMs));
            button = QPoint(toolbar.right() + 1 - kToolbarShotFromRight, toolbar.top() + kButtonRowY);
        }
        QVERIFY(click(button));

        QVERIFY2(SCTestEnv::waitFor([] { return listedFiles(QStringLiteral("screenshot")).size() == 1; }, kWaitMs),
            qPrintable(SCTestEnv::readText(fileListPath())));
        const QString picture = listedFiles(QStringLiteral("screenshot")).first();
        QVERIFY2(picture.endsWith(QStringLiteral(".png")) && QImage(picture).width() > 0, qPrintable(picture));
        // The announcement, answered with Return; then the files page is what the window shows.
        QVERIFY(SCTestEnv::waitFor([] { return windowOfSize(kMainWindow).isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("screenshot-announced-") + (region ? QStringLiteral("region") : QStringLiteral("toolbar")));
        QVERIFY(key(QStringLiteral("Return")));
        QImage screen;
        QVERIFY(SCTestEnv::waitFor([&] {
            const QRect window = windowOfSize(kMainWindow);
            screen = grabScreen(QStringLiteral("screenshot-files-page-") + (region ? QStringLiteral("region") : QStringLiteral("toolbar")));
            return window.isValid() && tabChecked(screen, window.topLeft(), kFilesTab)
                && !tabChecked(screen, window.topLeft(), kRecordingTab);
        }, kWaitMs));
        QVERIFY(program.quitWithKeys());
    }

    // The recording hotkey during the countdown ends it for good: the Record button then starts at once.
    void hotkeyDuringCountdown_thenRecordButtonStarts()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(program.clickInWindow(kRecordButton));
        QVERIFY(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Positioning countdown widget")) == 1; }, kWaitMs));
        QVERIFY(key(SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText)));
        QVERIFY(program.waitForWindow());
        QVERIFY2(program.recordFromButton(), qPrintable(SCTestEnv::logText().right(2000)));
        QCOMPARE(logCount(QStringLiteral("Positioning countdown widget")), 2);
        QCOMPARE(logCount(QStringLiteral("Info: Recording started...")), 1);
        QTest::qWait(kRecordedMs);
        QVERIFY(!program.stopWithHotkey().isEmpty());
        QVERIFY(program.quitWithKeys());
    }

    // A region, the files page, then Settings and Save: the recording page shows the frame again, the
    // countdown sits on it and the recording is of what it frames.
    void regionAfterSettingsSave_recordsWhatTheFrameShows()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(program.pickRegion().isValid());
        QVERIFY(program.clickInWindow(kFilesTab));
        QVERIFY(SCTestEnv::waitFor([] { return !regionTitleBar().isValid(); }, kWaitMs));
        QVERIFY(program.clickInWindow(kSettingsButton));
        QRect settings;
        QVERIFY(SCTestEnv::waitFor([&] { return (settings = windowOfSize(kSettingsWindow)).isValid(); }, kWaitMs));
        QVERIFY(click(settings.topLeft() + kSaveButton));
        QVERIFY(SCTestEnv::waitFor([] { return !windowOfSize(kSettingsWindow).isValid(); }, kWaitMs));

        QVERIFY2(SCTestEnv::waitFor([] { return regionTitleBar().isValid(); }, kWaitMs),
            "the region's title bar is not shown again");
        grabScreen(QStringLiteral("region-after-settings-save"));
        QVERIFY2(program.recordFromButton(), qPrintable(SCTestEnv::logText().right(2000)));
        const QPoint centre = (kDragFrom + kDragTo) / 2;
        QVERIFY2(SCTestEnv::logText().contains(QStringLiteral("Positioning countdown widget at global coordinates: (%1,%2)")
                                                   .arg(centre.x()).arg(centre.y())),
            qPrintable(SCTestEnv::logText().right(2000)));
        QTest::qWait(kRecordedMs);
        const QString recording = program.stopWithHotkey();
        QVERIFY(!recording.isEmpty());
        // The frame's inside, rounded up to even sizes by the encoder.
        QCOMPARE(videoSize(recording), QSize(402, 302));
        QVERIFY(program.quitWithKeys());
    }

    // With no camera on the machine, the camera switch warns and turns itself off again; no webcam
    // window comes up.
    void cameraSwitch_noCamera_warnsAndSwitchesBackOff()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QRect main = program.window();
        // The knob stands at the track's right end when the switch is on.
        const QPoint knobWhenOn = main.topLeft() + kCameraSwitch + QPoint(7, 0);
        const auto red = [](const QColor& colour) { return colour.red() > colour.green() + 60; };
        QVERIFY(!red(grabScreen(QStringLiteral("camera-switch-off")).pixelColor(knobWhenOn)));
        QVERIFY(program.clickInWindow(kCameraSwitch));

        QRect warning;
        QVERIFY(SCTestEnv::waitFor([&] {
            warning = programWindow([&](const QRect& g) {
                return g.size() != kMainWindow && g.height() != kToolbarHeight && g.intersects(main);
            });
            return warning.isValid();
        }, kWaitMs));
        const QImage shown = grabScreen(QStringLiteral("camera-switch-no-camera-warning"));
        QVERIFY(SCProgramDesktop::holdsText(shown, warning.adjusted(20, 40, -20, -20)));
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(SCTestEnv::waitFor([&] { return !programWindow([&](const QRect& g) { return g == warning; }).isValid(); }, kWaitMs));

        QVERIFY(SCProgramDesktop::moveTo(main.bottomLeft() + QPoint(0, 100))); // the pointer off the switch
        QVERIFY(SCTestEnv::waitFor([&] { return !red(grabScreen(QStringLiteral("camera-switch-back-off")).pixelColor(knobWhenOn)); },
            kWaitMs));
        QVERIFY(!windowOfSize(QSize(320, 240)).isValid());
        // Clicked again, it warns again: the switch was off.
        QVERIFY(program.clickInWindow(kCameraSwitch));
        QVERIFY(SCTestEnv::waitFor([&] {
            return programWindow([&](const QRect& g) { return g.size() == warning.size(); }).isValid();
        }, kWaitMs));
        QVERIFY(key(QStringLiteral("Return")));
        QVERIFY(program.quitWithKeys());
    }

    // The region title bar's schedule button opens the schedule window, its pause button pauses the
    // recording it started, and its close button takes the region off the screen.
    void regionBar_scheduleCloseAndPause()
    {
        const QString folder = SCProgramDesktop::recordingsFolder();
        QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(folder));
        Program program;
        QVERIFY(program.waitUntilShown());
        QRect bar = program.pickRegion();
        QVERIFY(bar.isValid());

        QVERIFY(click(QPoint(bar.right() + 1 - kRegionScheduleFromRight, bar.top() + kButtonRowY)));
        QRect schedule;
        QVERIFY(SCTestEnv::waitFor([&] { return (schedule = windowOfSize(kScheduleWindow)).isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("region-bar-schedule"));
        QVERIFY(click(schedule.topLeft() + kScheduleClose));
        QVERIFY(SCTestEnv::waitFor([] { return !windowOfSize(kScheduleWindow).isValid(); }, kWaitMs));

        const int started = logCount(QStringLiteral("Info: Recording started..."));
        QElapsedTimer running;
        running.start();
        QVERIFY(click(QPoint(bar.right() + 1 - kRegionRecordFromRight, bar.top() + kButtonRowY)));
        QVERIFY2(SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording started...")) > started; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        QVERIFY(SCTestEnv::waitFor([&] { return (bar = regionTitleBar()).isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("region-bar-recording"));
        QTest::qWait(kRecordedMs);
        // Paused for a measured while: the recording holds that much less than the time it ran.
        QVERIFY(click(QPoint(bar.left() + kRegionPauseFromLeft, bar.top() + kButtonRowY)));
        QElapsedTimer paused;
        paused.start();
        QTest::qWait(kPausedMs);
        grabScreen(QStringLiteral("region-bar-paused"));
        const qint64 pausedMs = paused.elapsed();
        const QString recording = program.stopWithHotkey();
        const qint64 ranMs = running.elapsed();
        QVERIFY(!recording.isEmpty());
        QCOMPARE(videoSize(recording), QSize(402, 302));
        QVERIFY2(durationMs(recording) < ranMs - pausedMs / 2,
            qPrintable(QStringLiteral("%1 ms recorded of %2 ms, %3 ms paused").arg(durationMs(recording)).arg(ranMs).arg(pausedMs)));

        // The files page shows the recording; back on the recording page (the window brought to the
        // front first, as from a task bar), a region again, then close.
        QVERIFY(program.restore());
        QVERIFY(program.clickInWindow(kRecordingTab));
        bar = program.pickRegion();
        QVERIFY(bar.isValid());
        QVERIFY(click(QPoint(bar.right() + 1 - kRegionCloseFromRight, bar.top() + kButtonRowY)));
        QVERIFY(SCTestEnv::waitFor([] { return !regionTitleBar().isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("region-bar-closed"));
        QVERIFY(program.quitWithKeys());
    }

    // With the main window minimised, the quick record bar's buttons: Region and Window open their
    // pickers, Full records the whole screen, the close button sends the bar away until the window has
    // been back, and the camera takes a screenshot of a dragged area.
    void quickRecordBar_buttons()
    {
        const QString folder = SCProgramDesktop::recordingsFolder();
        QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(folder));
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(program.minimise());
        QRect quickBar;
        QVERIFY(SCTestEnv::waitFor([&] { return (quickBar = shownQuickBar()).isValid(); }, kWaitMs));
        const auto press = [&](int x) { return click(QPoint(quickBar.left() + x, quickBar.top() + kQuickBarRowY)); };

        // Region opens the area selector over the screen, Window the pick of a window (the bar steps
        // aside); Escape gives the bar back.
        QVERIFY(press(kQuickRegion));
        QVERIFY(SCTestEnv::waitFor([] { return windowOfSize(QSize(1920, 1080)).isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("quick-bar-region"));
        QVERIFY(key(QStringLiteral("Escape")));
        QVERIFY(SCTestEnv::waitFor([&] { return (quickBar = shownQuickBar()).isValid(); }, kWaitMs));
        QVERIFY(press(kQuickWindow));
        QVERIFY(SCTestEnv::waitFor([] { return !windowOfSize(kQuickBar).isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("quick-bar-window"));
        QVERIFY(key(QStringLiteral("Escape")));
        QVERIFY(SCTestEnv::waitFor([&] { return (quickBar = shownQuickBar()).isValid(); }, kWaitMs));

        // Full: the whole screen is recorded at once.
        const int started = logCount(QStringLiteral("Info: Recording started..."));
        QVERIFY(press(kQuickFull));
        QVERIFY2(SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording started...")) > started; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        QVERIFY(!windowOfSize(kQuickBar).isValid()); // not while recording
        QTest::qWait(kRecordedMs);
        const QString recording = program.stopWithHotkey();
        QVERIFY(!recording.isEmpty());
        QCOMPARE(videoSize(recording), QSize(1920, 1080));

        // Close: the bar goes and stays away while the main window stays minimised.
        QVERIFY(SCTestEnv::waitFor([&] {
            if (windowOfSize(kMainWindow).isValid())
                program.minimise();
            return (quickBar = shownQuickBar()).isValid();
        }, kWaitMs));
        QVERIFY(press(kQuickClose));
        QVERIFY(SCTestEnv::waitFor([] { return !windowOfSize(kQuickBar).isValid(); }, kWaitMs));
        grabScreen(QStringLiteral("quick-bar-closed"));

        // Back once the main window has been on screen and is minimised again.
        QVERIFY(program.restore());
        // Drawn on screen: the program has seen its window back.
        QVERIFY(SCTestEnv::waitFor([] {
            const QRect main = windowOfSize(kMainWindow);
            return main.isValid()
                && SCProgramDesktop::holdsText(grabScreen(QStringLiteral("quick-bar-window-back")),
                    QRect(main.topLeft() + kTitleText - QPoint(40, 8), QSize(80, 16)));
        }, kWaitMs));
        QVERIFY(program.minimise());
        QVERIFY(SCTestEnv::waitFor([&] { return (quickBar = shownQuickBar()).isValid(); }, kWaitMs));

        // The camera opens the screenshot's area selector; the dragged area, framed, is captured.
        QVERIFY(press(kQuickScreenshot));
        QVERIFY(SCTestEnv::waitFor([] { return windowOfSize(QSize(1920, 1080)).isValid(); }, kWaitMs));
        QVERIFY(drag(kDragFrom, kDragTo));
        QRect shotBar;
        QVERIFY(SCTestEnv::waitFor([&] {
            shotBar = programWindow([](const QRect& g) { return g.size() == kScreenshotBar && g.contains(QPoint(800, g.center().y())); });
            return shotBar.isValid();
        }, kWaitMs));
        grabScreen(QStringLiteral("quick-bar-screenshot-area"));
        QVERIFY(click(shotBar.topLeft() + kScreenshotCapture));
        QVERIFY2(SCTestEnv::waitFor([] { return listedFiles(QStringLiteral("screenshot")).size() == 1; }, kWaitMs),
            qPrintable(SCTestEnv::readText(fileListPath())));
        QVERIFY(QImage(listedFiles(QStringLiteral("screenshot")).first()).width() > 0);
        // The announcement names the file; answered with its button.
        QRect saved;
        QVERIFY(SCTestEnv::waitFor([&] { return (saved = windowNamed(kSavedMessage)).isValid(); }, kWaitMs));
        QVERIFY(SCProgramDesktop::holdsText(grabScreen(QStringLiteral("quick-bar-screenshot-saved")), saved.adjusted(20, 40, -20, -40)));
        QVERIFY(click(saved.bottomLeft() + kSavedOkFromBottomLeft));
        QVERIFY(SCTestEnv::waitFor([&] { return !windowNamed(kSavedMessage).isValid(); }, kWaitMs));
        QVERIFY(program.restore());
        QVERIFY(program.quitWithKeys());
    }

    // Deutsch chosen in the in-window menu: the window's texts change at once (no restart), and
    // English chosen the same way brings back the very same picture.
    void languageMenu_retranslatesTheWindow()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QRect main = program.window();
        const QRect label = kRecordLabel.translated(main.topLeft());
        const QImage english = grabScreen(QStringLiteral("language-english")).copy(label);
        QVERIFY(SCProgramDesktop::holdsText(grabScreen(QStringLiteral("language-english")), label));

        const auto choose = [&](const QPoint& row, const QString& name) {
            if (!program.clickInWindow(kMenuButton))
                return false;
            QRect menu;
            // Their widths follow the language's texts.
            const auto ofHeight = [](int height) {
                return programWindow([height](const QRect& g) { return g.height() == height && g.width() < kMainWindow.width(); });
            };
            if (!SCTestEnv::waitFor([&] { return (menu = ofHeight(kMenuHeight)).isValid(); }, kWaitMs)
                || !click(menu.topLeft() + kMenuLanguage))
                return false;
            QRect languages;
            if (!SCTestEnv::waitFor([&] { return (languages = ofHeight(kLanguageMenuHeight)).isValid(); }, kWaitMs))
                return false;
            grabScreen(QStringLiteral("language-menu-") + name);
            return click(languages.topLeft() + row)
                && SCTestEnv::waitFor([&] { return !ofHeight(kMenuHeight).isValid(); }, kWaitMs);
        };

        QVERIFY(choose(kLanguageDeutsch, QStringLiteral("deutsch")));
        QVERIFY2(SCTestEnv::waitFor([&] { return grabScreen(QStringLiteral("language-deutsch")).copy(label) != english; }, kWaitMs),
            "the record button still reads as before");
        QVERIFY(SCProgramDesktop::holdsText(grabScreen(QStringLiteral("language-deutsch")), label));
        QVERIFY(program.window() == main);
        QSettings settings;
        settings.sync();
        QCOMPARE(settings.value(QStringLiteral("general/language")).toString(), QStringLiteral("de_DE"));

        QVERIFY(choose(kLanguageEnglish, QStringLiteral("english")));
        QVERIFY2(SCTestEnv::waitFor([&] { return grabScreen(QStringLiteral("language-english-again")).copy(label) == english; }, kWaitMs),
            "the record button does not read as it did in English");
        QVERIFY(program.quitWithKeys());
    }

    // A range set in the schedule window from the region's title bar: "Start on" clicked takes now,
    // "Stop on" clicked takes an hour later, typed over with a time a few seconds from now; Set, and
    // the recording starts by itself and stops by itself when the range ends.
    void scheduleWindow_rangeStartsAndStopsARecording()
    {
        QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(SCProgramDesktop::recordingsFolder()));
        Program program;
        QVERIFY(program.waitUntilShown());
        const QRect bar = program.pickRegion();
        QVERIFY(bar.isValid());
        QVERIFY(click(QPoint(bar.right() + 1 - kRegionScheduleFromRight, bar.top() + kButtonRowY)));
        QRect schedule;
        QVERIFY(SCTestEnv::waitFor([&] { return (schedule = windowOfSize(kScheduleWindow)).isValid(); }, kWaitMs));

        QVERIFY(click(schedule.topLeft() + kScheduleStart));
        QVERIFY(click(schedule.topLeft() + kScheduleStop));
        // The stop typed over what the click put there: a few seconds from now, section by section.
        QVERIFY(key(QStringLiteral("Home")));
        QVERIFY(SCTestEnv::xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"),
            QDateTime::currentDateTime().addSecs(kScheduledSeconds).toString(QStringLiteral("MM/dd/yyyy hh:mm:ss")) }));
        grabScreen(QStringLiteral("schedule-range"));
        const int started = logCount(QStringLiteral("Info: Recording started..."));
        const int stopped = logCount(QStringLiteral("Info: Recording stopped... 0"));
        QElapsedTimer sinceSet;
        sinceSet.start();
        QVERIFY(click(schedule.topLeft() + kScheduleSet));
        QVERIFY(SCTestEnv::waitFor([] { return !windowOfSize(kScheduleWindow).isValid(); }, kWaitMs));

        QVERIFY2(SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording started...")) > started; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        const qint64 startedAfterMs = sinceSet.elapsed();
        grabScreen(QStringLiteral("schedule-recording"));
        QVERIFY2(SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording stopped... 0")) > stopped; },
                     kWaitMs + kScheduledSeconds * 1000),
            qPrintable(SCTestEnv::logText().right(2000)));
        const qint64 stoppedAfterMs = sinceSet.elapsed();
        QVERIFY(SCTestEnv::waitFor([] { return listedFiles(QStringLiteral("video")).size() == 1; }, kWaitMs));
        const QString recording = listedFiles(QStringLiteral("video")).first();
        QCOMPARE(videoSize(recording), QSize(402, 302));
        // Stopped by the range's end, which lies a few seconds after the moment of the clicks: not at once,
        // and no longer than the time between the two log lines.
        QVERIFY2(stoppedAfterMs - startedAfterMs > 1000 && durationMs(recording) <= stoppedAfterMs - startedAfterMs + 1000,
            qPrintable(QStringLiteral("started after %1 ms, stopped after %2 ms, %3 ms recorded")
                           .arg(startedAfterMs).arg(stoppedAfterMs).arg(durationMs(recording))));
        QVERIFY(program.quitWithKeys());
    }

    // A plain click on the title leaves the window where it is and the keyboard with the program.
    void titleClick_leavesWindowInPlaceAndKeysWork()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QRect before = program.window();
        QVERIFY(click(before.topLeft() + kTitleText));
        QVERIFY(SCTestEnv::xdotool({ QStringLiteral("mousemove"), QString::number(before.x() + 100), QString::number(before.bottom() + 150) }));
        QCOMPARE(program.window(), before);
        // A window manager still moving the window would keep the keys to itself.
        QVERIFY(key(QStringLiteral("ctrl+q")));
        QVERIFY(program.waitForExit());
    }

    // Two monitors of different widths on the display: the screen menu's second monitor takes the
    // full-screen toolbar there, and the recording is of that monitor. Last: it changes the display.
    void screenMenu_twoMonitors_movesTheCapture()
    {
        const auto xrandr = [](const QStringList& arguments) { return SCTestEnv::run(QStringLiteral("xrandr"), arguments) == 0; };
        const auto removeMonitors = qScopeGuard([&] {
            xrandr({ QStringLiteral("--delmonitor"), QStringLiteral("left") });
            xrandr({ QStringLiteral("--delmonitor"), QStringLiteral("right") });
        });
        QVERIFY(xrandr({ QStringLiteral("--setmonitor"), QStringLiteral("left"), QStringLiteral("1280/338x1080/286+0+0"),
            QStringLiteral("none") }));
        QVERIFY(xrandr({ QStringLiteral("--setmonitor"), QStringLiteral("right"), QStringLiteral("640/169x1080/286+1280+0"),
            QStringLiteral("none") }));
        QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(SCProgramDesktop::recordingsFolder()));
        Program program;
        QVERIFY(program.waitUntilShown());
        const auto toolbarCentre = [] {
            return programWindow([](const QRect& g) { return g.top() == 0 && g.height() == kToolbarHeight; }).center().x();
        };
        QVERIFY(SCTestEnv::waitFor([&] { const int x = toolbarCentre(); return x > 0 && x < 1280; }, kWaitMs));

        QVERIFY(program.clickInWindow(kScreenSelector));
        QRect menu;
        QVERIFY(SCTestEnv::waitFor([&] {
            menu = programWindow([](const QRect& g) { return g.height() == kScreenMenuHeight; });
            return menu.isValid();
        }, kWaitMs));
        grabScreen(QStringLiteral("screen-menu"));
        QVERIFY(click(menu.topLeft() + kScreenMenuSecond));
        QVERIFY2(SCTestEnv::waitFor([&] { return toolbarCentre() == 1280 + 320; }, kWaitMs),
            qPrintable(QStringLiteral("the toolbar is centred at %1").arg(toolbarCentre())));
        grabScreen(QStringLiteral("screen-menu-right-monitor"));

        QVERIFY2(program.recordFromButton(), qPrintable(SCTestEnv::logText().right(2000)));
        QTest::qWait(kRecordedMs);
        const QString recording = program.stopWithHotkey();
        QVERIFY(!recording.isEmpty());
        QCOMPARE(videoSize(recording), QSize(640, 1080));
        QVERIFY(program.quitWithKeys());
    }
};

QTEST_GUILESS_MAIN(AppControlsTest)
#include "tst-app-controls.moc"
