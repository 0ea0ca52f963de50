// The real program as a user starts it, in a new account's home, on Xvfb with openbox (and, in the
// second run of this test, xcompmgr): what floats over the desktop opens where the user sees and
// reaches it. Each flow is driven by the default hotkeys and by clicks at the place where the control
// shows on screen, and checked by the screen's pixels and the files the program writes. Screenshots
// of each step go to <build>/tests/<test>/screenshots/ for a person to look at.

#include "foundation/sc-hotkeys.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);
const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
constexpr int kWaitMs = 20000;        // a start with the engine, or a 3 s countdown and the settling pause
constexpr int kRecordedMs = 2000;     // what the recording holds
constexpr int kTooltipWaitMs = 5000;  // the usual hover delay is 700 ms
const QSize kScreen(1920, 1080);
// What lies under the program's windows: a plain colour no window of the program paints.
const QColor kDesk(46, 139, 87);
// The message window's content background and its white title.
const QColor kMessageBackground(0x1D, 0x1E, 0x23);
constexpr int kMessageTitleHeight = 40;
// The screenshot bar's draw button: its centre right of the Capture button's right edge.
constexpr int kCaptureToDraw = 33;
// The height of a region bar's window below its painted body.
constexpr int kBarShadowBottom = 14;
// The main window's minimise button, from its top-left corner.
const QPoint kMinimiseButton(37, 21);

using SCProgramDesktop::click;
using SCProgramDesktop::drag;
using SCProgramDesktop::holdsText;
using SCProgramDesktop::key;
using SCProgramDesktop::listedFiles;
using SCProgramDesktop::logCount;
using SCProgramDesktop::moveTo;
using SCProgramDesktop::picturesFolder;
using SCProgramDesktop::programWindows;
using SCProgramDesktop::recordingsFolder;
using SCProgramDesktop::searchWindows;
using SCProgramDesktop::Window;
using SCProgramDesktop::windowNamed;
using SCTestEnv::xWindowGeometry;

// Waits for a window of the program that was not on screen before and matches `test`.
QRect waitForNewWindow(const QStringList& before, const std::function<bool(const QRect&)>& test, int timeoutMs = kWaitMs)
{
    QRect found;
    SCTestEnv::waitFor([&] {
        for (const Window& window : programWindows()) {
            if (!before.contains(window.id) && test(window.geometry)) {
                found = window.geometry;
                return true;
            }
        }
        return false;
    }, timeoutMs);
    return found;
}

QStringList programWindowIds()
{
    QStringList ids;
    for (const Window& window : programWindows())
        ids << window.id;
    return ids;
}

// The full-screen toolbar: a bar at the top edge of the screen.
QRect fullScreenToolbar()
{
    for (const Window& window : programWindows()) {
        if (window.geometry.top() == 0 && window.geometry.height() < 100 && window.geometry.width() > 200)
            return window.geometry;
    }
    return {};
}

bool mainWindowShown()
{
    const auto windows = programWindows();
    return std::any_of(windows.cbegin(), windows.cend(), [](const Window& window) { return window.geometry.size() == QSize(760, 400); });
}

bool composited()
{
    return !searchWindows({ QStringLiteral("--name"), QStringLiteral("^xcompmgr$") }).isEmpty();
}

QString hotkey(SCHotkeys::Action action)
{
    return SCHotkeys::defaultSequence(action).toString(QKeySequence::PortableText);
}

// The whole screen as the user sees it (composited, when a compositing manager runs).
QImage grabScreen()
{
    const QString file = SCTestEnv::sandbox() + QStringLiteral("/screen.png");
    QFile::remove(file);
    SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
            QStringLiteral("-draw_mouse"), QStringLiteral("0"),
            QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(kScreen.width()).arg(kScreen.height()),
            QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"), file });
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

void keepScreenshot(const QImage& image, const QString& step)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/app-overlays/screenshots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + step + (composited() ? QStringLiteral("-compositor") : QStringLiteral("-plain")) + QStringLiteral(".png"));
}

bool isButtonRed(const QColor& colour)
{
    return colour.red() > 180 && colour.green() < 120 && colour.blue() < 110 && colour.red() - colour.green() > 90;
}

// The red buttons (record, capture, stop) the user sees inside `area` of the screen, left to right: runs
// of columns holding red pixels, at least a button wide and high (the status dot is smaller).
QList<QRect> redButtons(const QImage& screen, const QRect& area)
{
    QList<QRect> buttons;
    QRect run;
    const QRect clipped = area & screen.rect();
    for (int x = clipped.left(); x <= clipped.right() + 1; ++x) {
        QRect column;
        for (int y = clipped.top(); x <= clipped.right() && y <= clipped.bottom(); ++y) {
            if (isButtonRed(screen.pixelColor(x, y)))
                column |= QRect(x, y, 1, 1);
        }
        if (!column.isNull()) {
            run |= column;
            continue;
        }
        if (run.width() >= 16 && run.height() >= 16)
            buttons << run;
        run = QRect();
    }
    return buttons;
}

QRect redButton(const QImage& screen, const QRect& area)
{
    const QList<QRect> buttons = redButtons(screen, area);
    return buttons.size() == 1 ? buttons.first() : QRect();
}

// Rests the pointer on `at` and waits for the tool tip: a window of the program, new or moved there
// (the program reuses one for all its tips), just below the pointer (above it near the screen's
// bottom), with light text on it. Null when none shows.
QRect showToolTip(const QPoint& at)
{
    const QList<Window> before = programWindows();
    if (!moveTo(at) || !moveTo(at + QPoint(1, 1)))
        return {};
    QRect tip;
    SCTestEnv::waitFor([&] {
        for (const Window& window : programWindows()) {
            const QRect& g = window.geometry;
            const bool shownBefore = std::any_of(before.cbegin(), before.cend(),
                [&](const Window& old) { return old.id == window.id && old.geometry == g; });
            if (!shownBefore && g.height() < 60 && qAbs(g.center().y() - at.y()) < 60 && qAbs(g.left() - at.x()) < 40) {
                tip = g;
                return true;
            }
        }
        return false;
    }, kTooltipWaitMs);
    return tip.isValid() && holdsText(grabScreen(), tip, 200) ? tip : QRect();
}

bool near(const QColor& a, const QColor& b, int tolerance)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance && qAbs(a.blue() - b.blue()) <= tolerance;
}

// The record card's size list and screen switch, from the main window's top-left corner.
const QPoint kSizeList(285, 245);
const QPoint kScreenSwitch(470, 73);
const QPoint kMenuButton(736, 21); // the menu button at the title bar's right end
constexpr int kSizeListToName = 35; // up to the screen's name above the list
// The size list's drop-down: its padding, the height of one entry, and at least the width of " (16:9)".
constexpr int kListPadding = 4;
constexpr int kEntryHeight = 30;
constexpr int kRatioSuffix = 25;

QRect mainWindow()
{
    for (const Window& shown : programWindows()) {
        if (shown.geometry.size() == QSize(760, 400))
            return shown.geometry;
    }
    return {};
}

// The horizontal extent of a framed control at `inside` (its 1 px border, #3E3E42), on that row.
QRect framedWidth(const QImage& screen, const QPoint& inside)
{
    int left = -1;
    int right = -1;
    for (int x = inside.x() - 150; x <= inside.x() + 150; ++x) {
        if (near(screen.pixelColor(x, inside.y()), QColor(0x3E, 0x3E, 0x42), 8)) {
            if (left < 0)
                left = x;
            right = x;
        }
    }
    return left >= 0 && right > left ? QRect(left, inside.y(), right - left + 1, 1) : QRect();
}

// The columns of `area` that hold light text.
QRect textSpan(const QImage& screen, const QRect& area)
{
    QRect span;
    for (int x = area.left(); x <= area.right(); ++x) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (qGray(screen.pixel(x, y)) > 150) {
                span |= QRect(x, area.top(), 1, 1);
                break;
            }
        }
    }
    return span;
}

// Whether the desk shows at `at`: no black box of a window's transparent part (drawn opaque where no
// compositing manager runs) lies over it, at most a faint shadow.
bool showsDesk(const QImage& screen, const QPoint& at)
{
    return near(screen.pixelColor(at), kDesk, 40);
}

// Set in the environment of this test's second process, which only shows the desk.
const char* const kDeskVariable = "APP_OVERLAYS_DESK";

// A plain desktop under everything, so that any pixel of the program shows against it. It runs in a
// process of its own: this one is blocked while it waits for the X tools, and a window whose owner
// does not answer can stall the program's requests to the X server.
class Desk : public QRasterWindow {
public:
    Desk()
    {
        setFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        setGeometry(QRect(QPoint(0, 0), kScreen));
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), kDesk); }
};

// The program started as a user starts it.
class Program {
public:
    Program()
        : m_program(kProgram)
    {
    }

    // Its 760x400 window is on screen and has said so in its log.
    bool waitUntilShown()
    {
        return SCTestEnv::waitFor(mainWindowShown, kWaitMs)
            && SCTestEnv::waitFor([] { return SCTestEnv::logText().contains(QStringLiteral("Info: Main window displayed")); }, kWaitMs);
    }

private:
    SCTestEnv::ProgramProcess m_program;
};

// Stops the recording with its hotkey and waits until the program says it stopped cleanly.
void stopWithHotkey()
{
    QVERIFY(key(hotkey(SCHotkeys::StartStopRecording)));
    QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording stopped... 0")) == 1; }, kWaitMs),
        qPrintable(SCTestEnv::logText().right(2000)));
}

// The "Screenshot Saved" message: on screen, fully visible (its background and white title not dimmed
// or covered), and closed by Enter.
void checkSavedMessage(const QString& step)
{
    QRect message;
    QVERIFY2(SCTestEnv::waitFor([&] { return (message = windowNamed(QStringLiteral("Screenshot Saved"), false)).isValid(); }, kWaitMs),
        qPrintable(SCTestEnv::logText().right(2000)));
    QImage screen;
    const QPoint background = message.topLeft() + QPoint(8, kMessageTitleHeight + 8);
    const QRect title(message.left(), message.top(), message.width(), kMessageTitleHeight);
    const bool visible = SCTestEnv::waitFor([&] {
        screen = grabScreen();
        return near(screen.pixelColor(background), kMessageBackground, 2) && holdsText(screen, title, 235);
    }, kWaitMs);
    keepScreenshot(screen, step);
    QVERIFY2(visible, qPrintable(QStringLiteral("message at %1,%2 %3x%4 shows %5")
                                     .arg(message.x()).arg(message.y()).arg(message.width()).arg(message.height())
                                     .arg(screen.pixelColor(background).name())));
    QVERIFY(key(QStringLiteral("Return")));
    QVERIFY(SCTestEnv::waitFor([] { return !windowNamed(QStringLiteral("Screenshot Saved"), false).isValid(); }, kWaitMs));
}

// Opens the area selector of `action` with its hotkey and drags `area`: the bar above the area shows
// exactly one red button, in sight, and that button is clicked. The screen before the click is kept
// as `step`.
void dragAreaAndClickItsRedButton(SCHotkeys::Action action, const QRect& area, const QString& step, const char* missing)
{
    const QStringList before = programWindowIds();
    QVERIFY(key(hotkey(action)));
    // The area selector covers the screen.
    QVERIFY(waitForNewWindow(before, [](const QRect& window) { return window.size() == kScreen; }).isValid());
    const QStringList withSelector = programWindowIds();
    QVERIFY(drag(area.topLeft(), area.bottomRight()));
    const QRect bar = waitForNewWindow(withSelector, [&](const QRect& window) {
        return window.width() > 100 && window.height() > 30 && window.height() < 100 && window.bottom() < area.top() + 10
            && window.bottom() > area.top() - 30;
    });
    QVERIFY(bar.isValid());
    QImage screen;
    QRect button;
    SCTestEnv::waitFor([&] { return (button = redButton((screen = grabScreen()), bar)).isValid(); }, kWaitMs);
    keepScreenshot(screen, step);
    QVERIFY2(button.isValid(), missing);
    QVERIFY(click(button.center()));
}

// The floating bar the program shows just above `area` (a region or window frame's inner edge).
QRect barAbove(const QRect& area)
{
    for (const Window& window : programWindows(true)) {
        const QRect& g = window.geometry;
        if (g.width() > 100 && g.height() > 30 && g.height() < 100 && g.bottom() < area.top() + 10 && g.bottom() > area.top() - 30)
            return g;
    }
    return {};
}

// The quick record bar: the program's low, wide window in the lower half of the screen.
QRect quickRecordBar()
{
    for (const Window& window : programWindows(true)) {
        if (window.geometry.height() < 100 && window.geometry.width() > 100 && window.geometry.top() > kScreen.height() / 2)
            return window.geometry;
    }
    return {};
}

// Minimises the main window with its title bar's minimise button; the quick record bar stands in for it.
QRect minimiseToQuickRecordBar()
{
    QRect window;
    for (const Window& shown : programWindows()) {
        if (shown.geometry.size() == QSize(760, 400))
            window = shown.geometry;
    }
    if (!window.isValid() || !click(window.topLeft() + kMinimiseButton))
        return {};
    QRect bar;
    SCTestEnv::waitFor([&] { return !mainWindowShown() && (bar = quickRecordBar()).isValid(); }, kWaitMs);
    return bar;
}

// The width and height of the first video stream of a file, by ffprobe.
QSize videoSize(const QString& file)
{
    const QString text = SCTestEnv::runText(kTools + QStringLiteral("/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("stream=width,height"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0:s=x"), file });
    const QStringList parts = text.trimmed().split(u'x');
    return parts.size() == 2 ? QSize(parts.at(0).toInt(), parts.at(1).toInt()) : QSize();
}

// A window of another program: xmessage, whose "okay" button closes it as soon as it is pressed (by
// default at the release, which a window mapped under the pointer in between would cancel).
class Message {
public:
    Message()
    {
        m_process.start(QStringLiteral("xmessage"),
            { QStringLiteral("-geometry"), QStringLiteral("+1400+100"), QStringLiteral("-xrm"),
                QStringLiteral("*okay.translations: #override <Btn1Down>: set() notify()"), QStringLiteral("Pick this window") });
    }
    ~Message()
    {
        m_process.kill();
        m_process.waitForFinished(kWaitMs);
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    // Its frame on screen (the window manager's decorations included), once shown.
    QRect frame()
    {
        QRect found;
        SCTestEnv::waitFor([&] {
            const QStringList ids = searchWindows({ QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^xmessage$") });
            if (ids.isEmpty())
                return false;
            m_client = xWindowGeometry(ids.first());
            const QStringList extents = SCTestEnv::runText(QStringLiteral("xprop"), { QStringLiteral("-id"), ids.first(), QStringLiteral("_NET_FRAME_EXTENTS") })
                                            .section(u'=', 1).split(u',');
            if (!m_client.isValid() || extents.size() != 4)
                return false;
            found = m_client.adjusted(-extents.at(0).trimmed().toInt(), -extents.at(2).trimmed().toInt(),
                extents.at(1).trimmed().toInt(), extents.at(3).trimmed().toInt());
            return true;
        }, kWaitMs);
        return found;
    }

    // The middle of its "okay" button (below the text, at the left; read off a screenshot).
    QPoint okayButton() const { return m_client.topLeft() + QPoint(29, 50); }

private:
    QProcess m_process;
    QRect m_client;
};

}

class AppOverlaysTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SCTestEnv::useProgramSettings();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kDeskVariable), QStringLiteral("1"));
        m_desk.setProcessEnvironment(environment);
        m_desk.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_desk.start(QCoreApplication::applicationFilePath(), {});
        QColor shown;
        QVERIFY2(SCTestEnv::waitFor([&] { return near((shown = grabScreen().pixelColor(kScreen.width() / 2, kScreen.height() / 2)), kDesk, 0); }, kWaitMs),
            qPrintable(shown.name()));
    }

    void cleanupTestCase()
    {
        m_desk.kill();
        m_desk.waitForFinished(kWaitMs);
    }

    // A new account each time: no settings, no file list, no pictures or videos, no logs.
    void init()
    {
        SCProgramDesktop::clearAccount();
        QVERIFY(moveTo(QPoint(kScreen.width() / 2, kScreen.height() - 40)));
    }

    // Ctrl+F10 over the main window and its full-screen toolbar: the bar with the red Capture button
    // opens at the top centre, in sight, and a click on it saves the whole screen and lists it.
    void fullScreenScreenshot_captureIsInSightAndSaves()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QStringList before = programWindowIds();
        QVERIFY(key(hotkey(SCHotkeys::FullScreenScreenshot)));
        const QRect bar = waitForNewWindow(before, [](const QRect& window) {
            return window.top() < 20 && window.height() < 100 && qAbs(window.center().x() - kScreen.width() / 2) < 4;
        });
        QVERIFY(bar.isValid());
        QRect capture;
        QImage screen;
        SCTestEnv::waitFor([&] { return (capture = redButton((screen = grabScreen()), bar)).isValid(); }, kWaitMs);
        keepScreenshot(screen, QStringLiteral("full-screen-capture-bar"));
        QVERIFY2(capture.isValid(), "no red Capture button in sight on the bar");
        // The bar never becomes the active window; its buttons explain themselves all the same, the draw
        // button too (disabled without a compositing manager, saying why).
        QVERIFY2(showToolTip(capture.center()).isValid(), "no tool tip on the Capture button");
        const QPoint draw(capture.right() + kCaptureToDraw, capture.center().y());
        const QRect drawTip = showToolTip(draw);
        keepScreenshot(grabScreen(), QStringLiteral("full-screen-draw-tooltip"));
        QVERIFY2(drawTip.isValid(), "no tool tip on the draw button");

        QVERIFY(click(capture.center()));
        QStringList shots;
        QVERIFY2(SCTestEnv::waitFor([&] { return !(shots = SCTestEnv::filesIn(picturesFolder(), QStringLiteral("*.png"))).isEmpty(); }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        QCOMPARE(shots.size(), 1);
        const QString shot = picturesFolder() + u'/' + shots.first();
        // Once written out.
        QImage image;
        QVERIFY(SCTestEnv::waitFor([&] { return image.load(shot); }, kWaitMs));
        QCOMPARE(image.size(), kScreen);
        QVERIFY(SCTestEnv::waitFor([&] { return listedFiles().contains(shot); }, kWaitMs));
        checkSavedMessage(QStringLiteral("full-screen-saved-message"));
        QCOMPARE(logCount(QStringLiteral("Info: Recording started...")), 0);
    }

    // F10, a dragged area: its Capture button in sight over the dim, a PNG of the area, and the
    // "Screenshot Saved" message above the dim, closed with Enter.
    void regionScreenshot_captureAndMessageAreInSight()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        // Away from the main window.
        const QRect dragged(QPoint(1000, 550), QPoint(1499, 899));
        dragAreaAndClickItsRedButton(SCHotkeys::RegionScreenshot, dragged, QStringLiteral("region-capture-bar"),
            "no red Capture button in sight above the area");
        if (QTest::currentTestFailed())
            return;

        QStringList shots;
        QVERIFY2(SCTestEnv::waitFor([&] { return !(shots = SCTestEnv::filesIn(picturesFolder(), QStringLiteral("*.png"))).isEmpty(); }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        const QString shot = picturesFolder() + u'/' + shots.first();
        QImage image;
        QVERIFY(SCTestEnv::waitFor([&] { return image.load(shot); }, kWaitMs));
        image = image.convertToFormat(QImage::Format_RGB32);
        // The area inside the frame's line.
        QVERIFY2(qAbs(image.width() - dragged.width()) <= 10 && qAbs(image.height() - dragged.height()) <= 10,
            qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
        // Nothing of the program in it: the desk only.
        QVERIFY(near(image.pixelColor(image.width() / 2, 0), kDesk, 2));
        QVERIFY(near(image.pixelColor(image.width() / 2, image.height() / 2), kDesk, 2));
        QVERIFY(SCTestEnv::waitFor([&] { return listedFiles().contains(shot); }, kWaitMs));
        checkSavedMessage(QStringLiteral("region-saved-message"));
    }

    // A region recording started from the region's title bar: the video's first rows show the desk,
    // none of the bar's pixels (its shadow margin, drawn black without a compositing manager).
    void regionRecording_firstRowsHoldNothingOfTheProgram()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        // Away from the main window in the middle of the screen.
        const QRect dragged(QPoint(200, 600), QPoint(599, 899));
        dragAreaAndClickItsRedButton(SCHotkeys::RecordRegion, dragged, QStringLiteral("region-recording-bar"),
            "no red Start Recording button in sight above the area");
        if (QTest::currentTestFailed())
            return;
        // The pointer and its highlight out of the area.
        QVERIFY(moveTo(QPoint(kScreen.width() - 20, 20)));
        QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording started...")) == 1; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        keepScreenshot(grabScreen(), QStringLiteral("region-recording"));
        QTest::qWait(kRecordedMs);
        stopWithHotkey();
        if (QTest::currentTestFailed())
            return;
        const QStringList videos = SCTestEnv::filesIn(recordingsFolder(), QStringLiteral("*.mp4"));
        QCOMPARE(videos.size(), 1);

        const QString frameFile = SCTestEnv::sandbox() + QStringLiteral("/frame.png");
        QCOMPARE(SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
                     { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"), QStringLiteral("1"),
                         QStringLiteral("-i"), recordingsFolder() + u'/' + videos.first(), QStringLiteral("-frames:v"), QStringLiteral("1"), frameFile }),
            0);
        const QImage frame = QImage(frameFile).convertToFormat(QImage::Format_RGB32);
        QVERIFY(!frame.isNull());
        keepScreenshot(frame, QStringLiteral("region-recording-frame"));
        QVERIFY(qAbs(frame.width() - dragged.width()) <= 12);
        // Away from the edges, where the encoder's blocks blur the colour a little.
        for (int y = 0; y < 8; ++y) {
            for (int x = 8; x < frame.width() - 8; ++x)
                QVERIFY2(near(frame.pixelColor(x, y), kDesk, 40),
                    qPrintable(QStringLiteral("row %1, column %2: %3").arg(y).arg(x).arg(frame.pixelColor(x, y).name())));
        }
    }

    // Hovering over the full-screen toolbar's record button shows its tool tip, though the toolbar
    // never becomes the active window.
    void fullScreenToolbar_showsToolTips()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QRect toolbar;
        QVERIFY(SCTestEnv::waitFor([&] { return (toolbar = fullScreenToolbar()).isValid(); }, kWaitMs));
        QRect record;
        SCTestEnv::waitFor([&] { return (record = redButton(grabScreen(), toolbar)).isValid(); }, kWaitMs);
        QVERIFY(record.isValid());

        const QRect tip = showToolTip(record.center());
        keepScreenshot(grabScreen(), QStringLiteral("toolbar-tooltip"));
        QVERIFY2(tip.isValid(), "no tool tip under the pointer");
    }

    // Pausing from the full-screen toolbar widens it ("Paused"); the pause button stays under the
    // pointer, so a second click at the same place resumes instead of opening the main window.
    void fullScreenToolbar_pauseAndResumeAtOnePlace()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QRect toolbar;
        QVERIFY(SCTestEnv::waitFor([&] { return (toolbar = fullScreenToolbar()).isValid(); }, kWaitMs));
        QRect record;
        SCTestEnv::waitFor([&] { return (record = redButton(grabScreen(), toolbar)).isValid(); }, kWaitMs);
        QVERIFY(record.isValid());
        QVERIFY(click(record.center()));
        QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording started...")) == 1; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));

        // Recording: the red stop button, the pause button on its left.
        QRect stop;
        QVERIFY(SCTestEnv::waitFor([&] {
            toolbar = fullScreenToolbar();
            return toolbar.isValid() && !mainWindowShown() && (stop = redButton(grabScreen(), toolbar)).isValid();
        }, kWaitMs));
        const QPoint pause(stop.left() - 4 - 16, stop.center().y());
        const int recordingWidth = toolbar.width();
        QVERIFY(click(pause));
        // "Paused" widens it by far more than the running time's digits ever do.
        constexpr int kPausedLabel = 20;
        QVERIFY(SCTestEnv::waitFor([&] { return fullScreenToolbar().width() > recordingWidth + kPausedLabel; }, kWaitMs));
        keepScreenshot(grabScreen(), QStringLiteral("toolbar-paused"));
        QVERIFY(click(pause));
        QVERIFY(SCTestEnv::waitFor([&] { return fullScreenToolbar().width() < recordingWidth + kPausedLabel; }, kWaitMs));
        QVERIFY(!mainWindowShown());

        stopWithHotkey();
    }

    // The toolbar's schedule button opens the schedule window in the middle of the toolbar's screen.
    void scheduleWindow_opensCentredOnTheBarsScreen()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QRect toolbar;
        QVERIFY(SCTestEnv::waitFor([&] { return (toolbar = fullScreenToolbar()).isValid(); }, kWaitMs));
        // The second button from the right end: margin 16, the pin, a divider between spacings.
        QVERIFY(click(QPoint(toolbar.left() + toolbar.width() - 82, toolbar.top() + 28)));
        QRect schedule;
        QVERIFY(SCTestEnv::waitFor([&] { return (schedule = windowNamed(QStringLiteral("Schedule"), false)).isValid(); }, kWaitMs));
        keepScreenshot(grabScreen(), QStringLiteral("schedule-window"));
        QVERIFY2((schedule.center() - QRect(QPoint(0, 0), kScreen).center()).manhattanLength() <= 2,
            qPrintable(QStringLiteral("%1,%2 %3x%4").arg(schedule.x()).arg(schedule.y()).arg(schedule.width()).arg(schedule.height())));
    }

    // With the main window minimised the quick record bar stands in for it, and the pinned full-screen
    // toolbar goes: one recording control floats at a time.
    void minimisedMainWindow_oneFloatingControl()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(SCTestEnv::waitFor([] { return fullScreenToolbar().isValid(); }, kWaitMs));
        const QStringList before = programWindowIds();
        QRect window;
        for (const Window& shown : programWindows()) {
            if (shown.geometry.size() == QSize(760, 400))
                window = shown.geometry;
        }
        // The yellow button at the title bar's left end.
        QVERIFY(click(window.topLeft() + kMinimiseButton));
        QRect quickBar;
        QVERIFY(SCTestEnv::waitFor([&] {
            quickBar = waitForNewWindow(before, [](const QRect& bar) { return bar.height() < 100 && bar.top() > kScreen.height() / 2; }, 0);
            return !mainWindowShown() && quickBar.isValid() && !fullScreenToolbar().isValid();
        }, kWaitMs));
        keepScreenshot(grabScreen(), QStringLiteral("quick-record-bar"));
        // Its buttons explain themselves though it never becomes the active window.
        const QRect tip = showToolTip(quickBar.center());
        keepScreenshot(grabScreen(), QStringLiteral("quick-record-bar-tooltip"));
        QVERIFY2(tip.isValid(), "no tool tip on the quick record bar");
    }

    // Shift+F9 and a click on another program's window, four times in a row: each click picks the
    // window (its frame shows around it) and acts on nothing in it, though it lands on the window's
    // "okay" button. The recording then holds that window's size.
    void windowPick_fourPicksOfAnotherProgram_thenRecordsItsSize()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        Message message;
        const QRect frame = message.frame();
        QVERIFY(frame.isValid());
        for (int pick = 1; pick <= 4; ++pick) {
            QVERIFY(key(hotkey(SCHotkeys::RecordWindow)));
            QVERIFY(moveTo(message.okayButton()));
            // The highlight stands on the message's frame before the click.
            QList<Window> windows;
            const bool highlighted = SCTestEnv::waitFor([&] {
                windows = programWindows(true);
                return std::any_of(windows.cbegin(), windows.cend(), [&](const Window& window) { return window.geometry == frame; });
            }, kWaitMs);
            if (!highlighted) {
                keepScreenshot(grabScreen(), QStringLiteral("window-pick-no-highlight"));
                for (const Window& window : programWindows())
                    qWarning() << window.id << window.geometry;
                qWarning() << "frame" << frame << SCTestEnv::logText().right(3000);
            }
            QVERIFY(highlighted);
            QVERIFY(click(message.okayButton()));
            QRect bar;
            SCTestEnv::waitFor([&] { return (bar = barAbove(frame)).isValid() || !message.running(); }, kWaitMs);
            keepScreenshot(grabScreen(), QStringLiteral("window-pick-%1").arg(pick));
            QVERIFY2(message.running(), qPrintable(QStringLiteral("pick %1 pressed the window's button").arg(pick)));
            QVERIFY2(bar.isValid(), qPrintable(QStringLiteral("pick %1: no bar above the picked window").arg(pick)));
        }

        QVERIFY(moveTo(QPoint(20, kScreen.height() - 20)));
        QVERIFY(key(hotkey(SCHotkeys::StartStopRecording)));
        QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording started...")) == 1; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        QTest::qWait(kRecordedMs);
        stopWithHotkey();
        if (QTest::currentTestFailed())
            return;
        const QStringList videos = SCTestEnv::filesIn(recordingsFolder(), QStringLiteral("*.mp4"));
        QCOMPARE(videos.size(), 1);
        const QSize recorded = videoSize(recordingsFolder() + u'/' + videos.first());
        // The encoder takes sizes in steps of 4.
        QVERIFY2(recorded.width() >= frame.width() && recorded.width() < frame.width() + 4 && recorded.height() >= frame.height()
                && recorded.height() < frame.height() + 4,
            qPrintable(QStringLiteral("recorded %1x%2, window %3x%4").arg(recorded.width()).arg(recorded.height()).arg(frame.width()).arg(frame.height())));
    }

    // Pausing from the region recording bar widens it ("Paused"); the pause button stays under the
    // pointer (the stop button beside it stays put), so a second click at the same place resumes.
    void regionRecordingBar_pauseAndResumeAtOnePlace()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QRect dragged(QPoint(200, 600), QPoint(599, 899));
        dragAreaAndClickItsRedButton(SCHotkeys::RecordRegion, dragged, QStringLiteral("region-pause-ready"),
            "no red Start Recording button in sight above the area");
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording started...")) == 1; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));

        // Recording: the red stop button, the pause button on its left. Only the bar's body: the red
        // frame may show through below it.
        QRect bar;
        QRect stop;
        const auto body = [](const QRect& bar) { return bar.adjusted(0, 0, 0, -kBarShadowBottom); };
        QVERIFY(SCTestEnv::waitFor([&] {
            bar = barAbove(dragged);
            return bar.isValid() && (stop = redButton(grabScreen(), body(bar))).isValid();
        }, kWaitMs));
        const QPoint pause(stop.left() - 4 - 16, stop.center().y());
        const int recordingWidth = bar.width();
        QVERIFY(click(pause));
        constexpr int kPausedLabel = 20;
        QImage screen;
        QVERIFY(SCTestEnv::waitFor([&] { return (bar = barAbove(dragged)).width() > recordingWidth + kPausedLabel; }, kWaitMs));
        QRect stopPaused;
        QVERIFY(SCTestEnv::waitFor([&] { return (stopPaused = redButton((screen = grabScreen()), body(bar))).isValid(); }, kWaitMs));
        keepScreenshot(screen, QStringLiteral("region-bar-paused"));
        // The bar's rounded corner and the band outside the frame's line show the desk.
        QVERIFY2(showsDesk(screen, bar.topLeft() + QPoint(3, 3)), qPrintable(screen.pixelColor(bar.topLeft() + QPoint(3, 3)).name()));
        const QPoint outsideLine(dragged.left() - 8, dragged.center().y());
        QVERIFY2(showsDesk(screen, outsideLine), qPrintable(screen.pixelColor(outsideLine).name()));
        QVERIFY2(qAbs(stopPaused.left() - stop.left()) <= 1,
            qPrintable(QStringLiteral("the stop button moved from x=%1 to x=%2").arg(stop.left()).arg(stopPaused.left())));
        QVERIFY(click(pause));
        QVERIFY(SCTestEnv::waitFor([&] { return barAbove(dragged).width() < recordingWidth + kPausedLabel; }, kWaitMs));

        stopWithHotkey();
    }

    // Ctrl+F10 while the quick record bar stands in for the minimised main window: the Capture bar
    // takes its place (never both at once); once that bar is closed the quick record bar is back.
    void quickRecordBar_givesWayToTheCaptureBar()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(minimiseToQuickRecordBar().isValid());
        QVERIFY(key(hotkey(SCHotkeys::FullScreenScreenshot)));
        QRect bar;
        QRect capture;
        QImage screen;
        QVERIFY(SCTestEnv::waitFor([&] {
            bar = barAbove(QRect(0, 80, kScreen.width(), 1));
            return bar.isValid() && (capture = redButton((screen = grabScreen()), bar)).isValid();
        }, kWaitMs));
        keepScreenshot(screen, QStringLiteral("capture-bar-without-quick-bar"));
        QVERIFY2(showsDesk(screen, bar.topLeft() + QPoint(3, 3)), qPrintable(screen.pixelColor(bar.topLeft() + QPoint(3, 3)).name()));
        QVERIFY2(!quickRecordBar().isValid(), "the quick record bar shows beside the Capture bar");

        // The shot taken, the Capture bar stays until its close button is clicked; then the quick
        // record bar is back.
        QVERIFY(click(capture.center()));
        checkSavedMessage(QStringLiteral("capture-bar-saved-message"));
        QVERIFY(SCTestEnv::waitFor([&] { return barAbove(QRect(0, 80, kScreen.width(), 1)) == bar; }, kWaitMs));
        QVERIFY(!quickRecordBar().isValid());
        QVERIFY(click(QPoint(bar.right() - 31, bar.top() + 28)));
        QRect quickBar;
        QVERIFY(SCTestEnv::waitFor([&] { return !barAbove(QRect(0, 80, kScreen.width(), 1)).isValid() && (quickBar = quickRecordBar()).isValid(); }, kWaitMs));
        QVERIFY(moveTo(QPoint(20, 20))); // the bar at rest, not under the pointer
        QVERIFY(SCTestEnv::waitFor([&] { return showsDesk((screen = grabScreen()), quickBar.topLeft() + QPoint(2, 2)); }, kWaitMs));
    }

    // The record card's size list: its drop-down shows every entry whole, though the list itself is
    // only as wide as the chosen entry, and the list keeps its width when the screen switch goes off
    // and on again.
    void sizeList_entriesWhole_widthSteadyWithTheScreenSwitch()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QRect window = mainWindow();
        const QPoint sizeList = window.topLeft() + kSizeList;
        QRect list;
        QVERIFY(SCTestEnv::waitFor([&] { return (list = framedWidth(grabScreen(), sizeList)).isValid(); }, kWaitMs));

        const QStringList before = programWindowIds();
        QVERIFY(click(sizeList));
        const QRect popup = waitForNewWindow(before, [&](const QRect& shown) { return shown.top() >= list.bottom() - 2 && shown.height() > 90; });
        QVERIFY(popup.isValid());
        QImage screen;
        // The first entry, "1920 × 1080", and the second, the same size with " (16:9)" after it.
        QRect first;
        QRect second;
        QVERIFY(SCTestEnv::waitFor([&] {
            screen = grabScreen();
            first = textSpan(screen, QRect(popup.left(), popup.top() + kListPadding, popup.width(), kEntryHeight));
            second = textSpan(screen, QRect(popup.left(), popup.top() + kListPadding + kEntryHeight, popup.width(), kEntryHeight));
            return first.isValid() && second.isValid();
        }, kWaitMs));
        keepScreenshot(screen, QStringLiteral("size-list-open"));
        QVERIFY2(second.width() > first.width() + kRatioSuffix,
            qPrintable(QStringLiteral("entries %1 and %2 px wide").arg(first.width()).arg(second.width())));
        QVERIFY(key(QStringLiteral("Escape")));
        QVERIFY(SCTestEnv::waitFor([&] {
            const auto windows = programWindows(true);
            return std::none_of(windows.cbegin(), windows.cend(), [&](const Window& shown) { return shown.geometry == popup; });
        }, kWaitMs));

        const QPoint screenSwitch = window.topLeft() + kScreenSwitch;
        for (const char* step : { "off", "on" }) {
            QVERIFY(click(screenSwitch));
            // The card greys out (or lights up again): the screen name's label changes colour.
            const QColor name = screen.pixelColor(sizeList - QPoint(0, kSizeListToName));
            QVERIFY(SCTestEnv::waitFor([&] { return (screen = grabScreen()).pixelColor(sizeList - QPoint(0, kSizeListToName)) != name; }, kWaitMs));
            const QRect now = framedWidth(screen, sizeList);
            keepScreenshot(screen, QStringLiteral("size-list-switch-%1").arg(QLatin1String(step)));
            QVERIFY2(now.width() == list.width(), qPrintable(QStringLiteral("switch %1: the list spans %2..%3, before %4..%5")
                                            .arg(QLatin1String(step)).arg(now.left()).arg(now.right()).arg(list.left()).arg(list.right())));
        }
    }

    // The main window's menu opens as a rounded panel: where it reaches out over the desk, its
    // corner shows the desk, not the square black box of its transparent part.
    void appMenu_roundedCornerShowsTheDesk()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QRect window = mainWindow();
        const QStringList before = programWindowIds();
        QVERIFY(click(window.topLeft() + kMenuButton));
        const QRect menu = waitForNewWindow(before, [&](const QRect& shown) { return shown.top() > window.top() + 20 && shown.height() > 100; });
        QVERIFY(menu.isValid());
        QVERIFY2(menu.right() > window.right() + 10, "the menu does not reach out over the desk");
        QImage screen;
        const QPoint inside = QPoint(menu.right() - 20, menu.top() + 20);
        // Shown once its body is drawn.
        QVERIFY(SCTestEnv::waitFor([&] { return !near((screen = grabScreen()).pixelColor(inside), kDesk, 40); }, kWaitMs));
        keepScreenshot(screen, QStringLiteral("app-menu"));
        // Its lower corner: the full-screen toolbar may stand over the upper one.
        const QPoint corner = menu.bottomRight() - QPoint(1, 1);
        QVERIFY2(showsDesk(screen, corner), qPrintable(screen.pixelColor(corner).name()));
        QVERIFY(key(QStringLiteral("Escape")));
    }

private:
    QProcess m_desk;
};

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (qEnvironmentVariableIsSet(kDeskVariable)) {
        Desk desk;
        desk.show();
        return QGuiApplication::exec();
    }
    AppOverlaysTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst-app-overlays.moc"
