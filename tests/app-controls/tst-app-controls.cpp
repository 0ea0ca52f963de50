// The real program as a user drives it, with its default settings in a new account's home, on Xvfb with
// openbox, a compositor and a sound server: the record card's capture sizes, the region bar's and the full-screen
// toolbar's screenshot buttons, the recording hotkey during a countdown, a region recording after a
// settings save and a click on the title all do what they show. Screenshots of what the user sees are
// written to <build>/tests/app-controls/screenshots/ for a person to look at.

#include "foundation/sc-hotkeys.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFileInfo>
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
// A region dragged with the area selector: 400 x 300 pixels from (600, 300), frame line included.
const QPoint kDragFrom(600, 300);
const QPoint kDragTo(1000, 600);

using SCProgramDesktop::click;
using SCProgramDesktop::drag;
using SCProgramDesktop::fileListPath;
using SCProgramDesktop::key;
using SCProgramDesktop::listedFiles;
using SCProgramDesktop::logCount;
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
};

QTEST_GUILESS_MAIN(AppControlsTest)
#include "tst-app-controls.moc"
