// The capture overlays on a real X display with a compositing manager: translucency reaches the
// screen. Each test leaves a screenshot in the sandbox's screenshots folder to look at.

#include "foundation/sc-settings-format.h"
#include "overlays/area-selector.h"
#include "overlays/sc-countdown-widget.h"
#include "overlays/sc-draw-overlay.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-quick-record-bar.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-recording-title-widget.h"
#include "overlays/sc-region-line.h"
#include "overlays/sc-region-window.h"
#include "overlays/sc-screenshot-region-window.h"
#include "overlays/sc-screenshot-title-widget.h"
#include "platform/x11-compositing.h"
#include "../overlays/overlay-desktop-support.h"
#include "../overlays/overlay-test-support.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using namespace OverlayDesktopTest;
using OverlayTest::onlyTopLevel;

namespace {

const QColor kLight(214, 222, 232);
const QColor kDark(120, 140, 170);

QColor backdropAt(const QPoint& p);

// A light chequered window under the overlays, so what is dimmed or translucent shows. It runs in
// a process of its own (this program started with --backdrop), as another application's window.
class Backdrop : public QWidget {
public:
    Backdrop()
    {
        setWindowFlags(Qt::FramelessWindowHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        for (int y = 0; y < height(); y += 60)
            for (int x = 0; x < width(); x += 60)
                painter.fillRect(x, y, 60, 60, backdropAt(QPoint(x, y)));
    }
};

QColor backdropAt(const QPoint& p)
{
    return ((p.x() / 60 + p.y() / 60) % 2) ? kDark : kLight;
}

bool near(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) <= 8 && qAbs(a.green() - b.green()) <= 8 && qAbs(a.blue() - b.blue()) <= 8;
}

// Waits until the screen `shows` what the caller expects (fades and the compositor's repaint take
// their time), then keeps it as `name` for the eye. The caller checks the returned picture again, so
// a picture that never settles fails with the pixel that was wrong.
QImage shoot(const QString& name, const std::function<bool(const QImage&)>& shows)
{
    QImage image;
    SCTestEnv::waitFor([&] { return shows(image = grabScreen()); }, 5000);
    const QString folder = SCTestEnv::sandbox() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    image.save(folder + u'/' + name);
    return image;
}

// The colour of `widget` on `image` (a grab of the whole screen), `inset` pixels in from its left
// edge at half its height: inside the border of a rounded button, clear of its icon and text.
QColor colourOf(const QImage& image, const QWidget* widget, int inset = 3)
{
    return image.pixelColor(widget->mapToGlobal(QPoint(inset, widget->height() / 2)));
}

// A status dot's colour on `image`: its centre.
QColor dotOf(const QImage& image, const QWidget* dot)
{
    return image.pixelColor(dot->mapToGlobal(dot->rect().center()));
}

const QColor kDotReady(0x6F, 0x77, 0x87);
const QColor kDotRecording(0xF0, 0x54, 0x4A);
const QColor kDotPaused(0xE0, 0xB0, 0x50);
const QColor kRedButton(0xD3, 0x48, 0x40);

bool darker(const QColor& dimmed, const QColor& original)
{
    return dimmed.red() < original.red() - 20 && dimmed.red() > 40;
}

}

class TestOverlaysCompositor : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(X11Compositing::isActive());
        backdrop.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--backdrop") });
        QVERIFY(backdrop.waitForStarted(3000));
        QVERIFY(SCTestEnv::waitFor([] { return grabScreen().pixelColor(10, 10) == kLight; }, 5000));
    }

    void cleanupTestCase()
    {
        backdrop.kill();
        backdrop.waitForFinished(3000);
    }

    void regionFrame_dimsAroundTheAreaAndShowsTheSize()
    {
        SCRegionWindow frame(nullptr);
        frame.setRegion(QRect(600, 300, 730, 430)); // content 720 x 420
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* line = qobject_cast<SCRegionLine*>(widget); line && line->pos() == QPoint(1325, 305))
                emit line->edgeMoved(SCRegionLine::Right, 1330);
        const QImage image = shoot(QStringLiteral("region-frame.png"), [](const QImage& shot) {
            return shot.pixelColor(900, 302) == QColor(Qt::white) && darker(shot.pixelColor(10, 10), backdropAt(QPoint(10, 10)))
                && shot.pixelColor(1324, 724) == backdropAt(QPoint(1324, 724));
        });
        for (const QPoint& inside : { QPoint(606, 306), QPoint(700, 500), QPoint(1324, 724) })
            QCOMPARE(image.pixelColor(inside), backdropAt(inside)); // inside the area: untouched
        QVERIFY(darker(image.pixelColor(10, 10), backdropAt(QPoint(10, 10)))); // outside: dimmed, not black
        QCOMPARE(image.pixelColor(900, 302), QColor(Qt::white)); // the band
    }

    void recordingRegionWindow_recordingWithADrawing()
    {
        QSettings().setValue(QStringLiteral("hotkeys/recording"), QStringLiteral("Alt+F9"));
        SCRecorderRegionWindow window(nullptr);
        window.setRegion(QRect(400, 300, 900, 500));
        window.show();
        auto* bar = onlyTopLevel<SCRecordingTitleWidget>();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        auto* dot = bar->findChild<QWidget*>(QStringLiteral("statusDot"));
        auto* record = bar->findChild<QPushButton*>(QStringLiteral("recordButton"));
        auto* stop = bar->findChild<QPushButton*>(QStringLiteral("stopButton"));
        QVERIFY(dot && record && stop);
        // Ready: the grey dot, the red Record button and the white band.
        QImage image = shoot(QStringLiteral("recording-bar-ready.png"), [&](const QImage& shot) {
            return near(dotOf(shot, dot), kDotReady) && near(colourOf(shot, record), kRedButton);
        });
        QVERIFY(near(dotOf(image, dot), kDotReady));
        QVERIFY(near(colourOf(image, record), kRedButton));
        QCOMPARE(image.pixelColor(700, 302), QColor(Qt::white));

        window.setRecordingState(true);
        window.updateTimerLabel(QStringLiteral("00:01:23"));
        QPushButton* draw = bar->findChild<QPushButton*>(QStringLiteral("drawToggleButton"));
        QVERIFY(draw->isEnabled());
        draw->click();
        auto* overlay = onlyTopLevel<SCDrawOverlay>();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QSignalSpy stroke(overlay, &SCDrawOverlay::drawingFinished);
        QVERIFY(xdotool({ "mousemove", "600", "500", "mousedown", "1" }));
        for (int x = 620; x <= 900; x += 40)
            QVERIFY(xdotool({ "mousemove", QString::number(x), QString::number(500 + (x - 600) / 3) }));
        QVERIFY(xdotool({ "mouseup", "1" }));
        QVERIFY(SCTestEnv::waitFor([&] { return stroke.size() == 1; }, 3000));
        // Recording: the red dot, Stop in place of Record, the time and a red band.
        QVERIFY(stop->isVisible() && !record->isVisible());
        QCOMPARE(bar->findChild<QLabel*>(QStringLiteral("timerLabel"))->text(), QStringLiteral("01:23"));
        image = shoot(QStringLiteral("recording-bar-recording-with-drawing.png"), [&](const QImage& shot) {
            return near(dotOf(shot, dot), kDotRecording) && near(shot.pixelColor(700, 302), QColor(226, 76, 68));
        });
        QVERIFY(near(dotOf(image, dot), kDotRecording));
        QVERIFY(near(colourOf(image, stop), kRedButton));
        QVERIFY(near(image.pixelColor(700, 302), QColor(226, 76, 68))); // red band
        // No dim while recording; the drawing overlay over the area is all but transparent.
        QVERIFY(near(image.pixelColor(450, 400), backdropAt(QPoint(450, 400))));

        // Paused: the amber dot and "Paused"; the band stays red.
        window.setPaused(true);
        auto* paused = bar->findChild<QLabel*>(QStringLiteral("pausedLabel"));
        QVERIFY(paused->isVisible());
        QCOMPARE(paused->text(), QStringLiteral("Paused"));
        image = shoot(QStringLiteral("recording-bar-paused.png"),
            [&](const QImage& shot) { return near(dotOf(shot, dot), kDotPaused); });
        QVERIFY(near(dotOf(image, dot), kDotPaused));
        QVERIFY(near(image.pixelColor(700, 302), QColor(226, 76, 68)));
        QSettings().remove(QStringLiteral("hotkeys/recording"));
    }

    void barInsideTheFrame_staysAboveTheDrawingOverlay()
    {
        SCRecorderRegionWindow window(nullptr);
        window.setRegion(QRect(400, 10, 900, 500)); // no room above: the bar sits inside the frame
        window.show();
        auto* bar = onlyTopLevel<SCRecordingTitleWidget>();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QPushButton* draw = bar->findChild<QPushButton*>(QStringLiteral("drawToggleButton"));
        const QPoint at = draw->mapToGlobal(draw->rect().center());
        const QStringList click { "mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1" };
        QVERIFY(xdotool(click));
        QVERIFY(SCTestEnv::waitFor([&] { return draw->isChecked(); }, 3000));
        auto* overlay = onlyTopLevel<SCDrawOverlay>();
        QVERIFY(QTest::qWaitForWindowExposed(overlay));
        QVERIFY(overlay->geometry().contains(at));
        QTest::qWait(200); // the compositor's repaint before the next real click
        QVERIFY(xdotool(click));
        QVERIFY(SCTestEnv::waitFor([&] { return !draw->isChecked(); }, 3000));
        QVERIFY(!overlay->isVisible());
    }

    void screenshotRegionWindow_framed()
    {
        SCScreenshotRegionWindow window;
        window.setRegion(QRect(300, 200, 640, 360)); // content 630 x 350 from (305, 205)
        window.show();
        auto* title = onlyTopLevel<SCScreenshotTitleWidget>();
        QVERIFY(title && QTest::qWaitForWindowExposed(title));
        auto* capture = title->findChild<QPushButton*>(QStringLiteral("recordButton"));
        QVERIFY(capture && capture->isVisible());
        QCOMPARE(capture->text(), QStringLiteral("Capture"));
        const QImage image = shoot(QStringLiteral("screenshot-region-window.png"), [&](const QImage& shot) {
            return shot.pixelColor(600, 202) == QColor(Qt::white) && darker(shot.pixelColor(10, 10), backdropAt(QPoint(10, 10)))
                && near(colourOf(shot, capture), kRedButton);
        });
        // The white frame, the area inside it as it is, the screen around it dimmed, and the bar's
        // red Capture button above the frame.
        for (const QPoint& band : { QPoint(600, 202), QPoint(302, 400), QPoint(937, 400), QPoint(600, 557) })
            QCOMPARE(image.pixelColor(band), QColor(Qt::white));
        for (const QPoint& inside : { QPoint(306, 206), QPoint(620, 380), QPoint(933, 553) })
            QCOMPARE(image.pixelColor(inside), backdropAt(inside));
        for (const QPoint& outside : { QPoint(10, 10), QPoint(1500, 900), QPoint(600, 700) })
            QVERIFY(darker(image.pixelColor(outside), backdropAt(outside)));
        QVERIFY(near(colourOf(image, capture), kRedButton));
        QVERIFY(capture->mapToGlobal(QPoint(0, capture->height())).y() <= 195);
    }

    void areaSelector_whileDragging()
    {
        AreaSelector selector;
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QVERIFY(xdotool({ "mousemove", "500", "300", "mousedown", "1" }));
        QVERIFY(xdotool({ "mousemove", "700", "400" }));
        QVERIFY(xdotool({ "mousemove", "900", "600" }));
        const QImage image = shoot(QStringLiteral("area-selector.png"),
            [](const QImage& shot) { return darker(shot.pixelColor(100, 100), backdropAt(QPoint(100, 100))); });
        QVERIFY(xdotool({ "mouseup", "1" }));
        QVERIFY(darker(image.pixelColor(100, 100), backdropAt(QPoint(100, 100))));
    }

    void countdown_withItsShortcutHint()
    {
        QSettings().setValue(QStringLiteral("hotkeys/recording"), QStringLiteral("Alt+F9"));
        SCCountdownWidget countdown;
        countdown.move(860, 400);
        countdown.startCountdown(3);
        QVERIFY(QTest::qWaitForWindowExposed(&countdown));
        const QImage image = shoot(QStringLiteral("countdown.png"), [](const QImage& shot) {
            return near(shot.pixelColor(860 + 40, 400 + 100), QColor(QStringLiteral("#24252B")));
        });
        QVERIFY(near(image.pixelColor(860 + 40, 400 + 100), QColor(QStringLiteral("#24252B")))); // the face
        countdown.stopCountdown();
        QSettings().remove(QStringLiteral("hotkeys/recording"));
    }

    void fullscreenToolbar_readyAndRecording()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        auto* dot = toolbar.findChild<QWidget*>(QStringLiteral("statusDot"));
        auto* record = toolbar.findChild<QPushButton*>(QStringLiteral("recordButton"));
        auto* stop = toolbar.findChild<QPushButton*>(QStringLiteral("stopButton"));
        auto* pause = toolbar.findChild<QPushButton*>(QStringLiteral("pauseButton"));
        auto* ready = toolbar.findChild<QLabel*>(QStringLiteral("readyLabel"));
        auto* timer = toolbar.findChild<QLabel*>(QStringLiteral("timerLabel"));
        QVERIFY(dot && record && stop && pause && ready && timer);

        // Ready: the grey dot, "Full Screen · <screen>" and the red Record button; no time, no stop.
        QVERIFY(ready->isVisible() && ready->text().startsWith(QStringLiteral("Full Screen · ")));
        QVERIFY(record->isVisible() && !stop->isVisible() && !pause->isVisible() && !timer->isVisible());
        QImage image = shoot(QStringLiteral("fullscreen-toolbar-ready.png"), [&](const QImage& shot) {
            return near(dotOf(shot, dot), kDotReady) && near(colourOf(shot, record), kRedButton);
        });
        QVERIFY(near(dotOf(image, dot), kDotReady));
        QVERIFY(near(colourOf(image, record), kRedButton));

        // Recording: the red dot, the time in minutes and seconds, pause and the red Stop button.
        toolbar.setRecordingState(true);
        toolbar.updateTimerLabel(QStringLiteral("00:12:05"));
        QVERIFY(timer->isVisible() && !ready->isVisible());
        QCOMPARE(timer->text(), QStringLiteral("12:05"));
        QVERIFY(stop->isVisible() && pause->isVisible() && !record->isVisible());
        image = shoot(QStringLiteral("fullscreen-toolbar-recording.png"), [&](const QImage& shot) {
            return near(dotOf(shot, dot), kDotRecording) && near(colourOf(shot, stop), kRedButton);
        });
        QVERIFY(near(dotOf(image, dot), kDotRecording));
        QVERIFY(near(colourOf(image, stop), kRedButton));

        // Paused: the amber dot and "Paused" beside the time.
        toolbar.setPaused(true);
        auto* paused = toolbar.findChild<QLabel*>(QStringLiteral("pausedLabel"));
        QVERIFY(paused->isVisible() && timer->isVisible());
        QCOMPARE(paused->text(), QStringLiteral("Paused"));
        image = shoot(QStringLiteral("fullscreen-toolbar-paused.png"),
            [&](const QImage& shot) { return near(dotOf(shot, dot), kDotPaused); });
        QVERIFY(near(dotOf(image, dot), kDotPaused));
    }

    void quickRecordBar()
    {
        SCQuickRecordBar bar;
        bar.setShortcutHints(QKeySequence(QStringLiteral("Alt+F9")), {}, {}, {});
        bar.showBar(nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        // The translucent body over the backdrop: darker than it, yet not the body's own colour.
        const QPoint body = bar.geometry().topLeft() + QPoint(bar.width() / 2, 14);
        const QImage image = shoot(QStringLiteral("quick-record-bar.png"),
            [&](const QImage& shot) { return darker(shot.pixelColor(body), backdropAt(body)); });
        QVERIFY(darker(image.pixelColor(body), backdropAt(body)));
    }

private:
    QProcess backdrop;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (QCoreApplication::arguments().contains(QStringLiteral("--backdrop"))) {
        Backdrop backdrop;
        backdrop.show();
        return QApplication::exec();
    }
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();
    TestOverlaysCompositor test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-overlays-compositor.moc"
