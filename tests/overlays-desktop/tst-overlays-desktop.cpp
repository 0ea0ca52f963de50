// The capture overlays on a real X display with a window manager and no compositing manager:
// real pointer drags and clicks through xdotool, and what reaches the screen where translucent
// windows are drawn opaque.

#include "foundation/sc-settings-format.h"
#include "overlays/area-selector.h"
#include "overlays/sc-countdown-widget.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-recording-title-widget.h"
#include "overlays/sc-region-window.h"
#include "overlays/sc-screenshot-region-window.h"
#include "overlays/sc-screenshot-title-widget.h"
#include "platform/x11-compositing.h"
#include "../overlays/overlay-desktop-support.h"
#include "../overlays/overlay-test-support.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace OverlayDesktopTest;
using OverlayTest::onlyTopLevel;

namespace {

const QColor kDesktopColour(40, 170, 90);

// A plain coloured window standing for the desktop under the overlays.
class Backdrop : public QWidget {
public:
    explicit Backdrop(const QRect& area)
    {
        setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
        setGeometry(area);
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), kDesktopColour); }
};

bool dragWithPointer(const QPoint& from, const QPoint& to)
{
    const auto at = [](const QPoint& p) { return QStringList { "mousemove", QString::number(p.x()), QString::number(p.y()) }; };
    bool ok = xdotool(at(from)) && xdotool({ "mousedown", "1" });
    for (int i = 1; ok && i <= 4; ++i) {
        ok = xdotool(at(from + (to - from) * i / 4));
        QTest::qWait(30);
    }
    return ok && xdotool({ "mouseup", "1" });
}

bool clickAt(QWidget* widget)
{
    const QPoint p = widget->mapToGlobal(widget->rect().center());
    return xdotool({ "mousemove", QString::number(p.x()), QString::number(p.y()), "click", "1" });
}

QString look(QWidget* bar)
{
    QStringList shown;
    for (const char* name : { "recordButton", "pauseButton", "stopButton" })
        if (bar->findChild<QPushButton*>(QLatin1String(name))->isVisible())
            shown << QLatin1String(name);
    return shown.join(u' ');
}

}

class TestOverlaysDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(!X11Compositing::isActive()); }

    void areaSelector_pointerDrag_emitsTheDraggedRectangle()
    {
        AreaSelector selector;
        QSignalSpy selected(&selector, &AreaSelector::areaSelected);
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        QVERIFY(dragWithPointer(QPoint(300, 200), QPoint(700, 450)));
        QVERIFY(selected.wait(3000) || selected.size() == 1);
        QCOMPARE(selected.first().first().toRect(), QRect(300, 200, 401, 251));
    }

    void areaSelector_withoutACompositor_dimsAPictureOfTheScreen()
    {
        Backdrop desktop(QRect(0, 0, 1920, 1080));
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        QVERIFY(SCTestEnv::waitFor([] { return screenPixel(QPoint(50, 50)) == kDesktopColour; }, 3000));
        AreaSelector selector;
        selector.show();
        QVERIFY(QTest::qWaitForWindowExposed(&selector));
        // Drawn opaque, the selector shows the screen as it was, darkened; not a black sheet.
        QVERIFY(SCTestEnv::waitFor([] { return screenPixel(QPoint(50, 50)) != kDesktopColour; }, 3000));
        const QColor shown = screenPixel(QPoint(50, 50));
        QVERIFY2(shown.green() > 60 && shown.green() < kDesktopColour.green(), qPrintable(shown.name()));
    }

    void fullscreenToolbar_screenshotIsSavedToTheConfiguredFolder()
    {
        const QString folder = SCTestEnv::sandbox() + QStringLiteral("/toolbar-shots");
        QSettings().setValue(QStringLiteral("screenshot/saveLocation"), folder);
        QSettings().setValue(QStringLiteral("screenshot/format"), QStringLiteral("PNG"));
        QSettings().setValue(QStringLiteral("screenshot/copyToClipboard"), false);
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        QSignalSpy started(&toolbar, &SCFullscreenToolbar::screenshotCaptureStarted);
        QSignalSpy saved(&toolbar, &SCFullscreenToolbar::screenshotSaved);
        QSignalSpy finished(&toolbar, &SCFullscreenToolbar::screenshotCaptureFinished);
        QVERIFY(clickAt(toolbar.findChild<QPushButton*>(QStringLiteral("captureButton"))));
        QVERIFY(SCTestEnv::waitFor([&] { return finished.size() == 1; }, 5000));
        QCOMPARE(started.size(), 1);
        QCOMPARE(saved.size(), 1);
        const QString path = saved.first().first().toString();
        QVERIFY2(path.startsWith(folder + QStringLiteral("/Screenshot_")) && path.endsWith(QStringLiteral(".png")), qPrintable(path));
        QCOMPARE(QImage(path).size(), QSize(1920, 1080));
    }

    void framedArea_showsTheDesktopNotTheDim()
    {
        Backdrop desktop(QRect(0, 0, 1920, 1080));
        desktop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&desktop));
        SCRegionWindow frame(nullptr);
        frame.setRegion(QRect(500, 300, 600, 400));
        const QRect content = frame.contentRect();
        // Wait for the frame's band, white between the desktop and the area.
        const QPoint band(content.center().x(), content.top() - 2);
        QVERIFY(SCTestEnv::waitFor([&] { return screenPixel(band) == QColor(Qt::white); }, 3000));
        // Inside the area, at its edges too: the desktop itself.
        for (const QPoint& p : { content.center(), content.topLeft(), content.bottomRight(), content.topLeft() + QPoint(content.width() - 1, 0) })
            QVERIFY2(SCTestEnv::waitFor([&] { return screenPixel(p) == kDesktopColour; }, 3000),
                qPrintable(QStringLiteral("(%1, %2) is %3").arg(p.x()).arg(p.y()).arg(screenPixel(p).name())));
        // Outside it, the dim.
        QVERIFY(SCTestEnv::waitFor([&] { return screenPixel(QPoint(100, 100)) != kDesktopColour; }, 3000));
    }

    void drawButtons_areDisabledWithoutACompositor()
    {
        SCRecorderRegionWindow window(nullptr);
        window.show();
        auto* bar = onlyTopLevel<SCRecordingTitleWidget>();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QPushButton* draw = bar->findChild<QPushButton*>(QStringLiteral("drawToggleButton"));
        QVERIFY(!draw->isEnabled());
        QVERIFY(draw->toolTip().contains(QStringLiteral("compositing manager")));
    }

    void fullScreenShot_titleDragKeepsTheWholeScreen()
    {
        SCScreenshotRegionWindow window;
        const QRect whole = QGuiApplication::primaryScreen()->geometry().adjusted(-5, -5, 5, 5);
        window.setRegion(whole);
        window.setFullScreen(true);
        window.show();
        auto* bar = onlyTopLevel<SCScreenshotTitleWidget>();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QWidget* grip = bar->findChild<QWidget*>(QStringLiteral("toolbarGrip"));
        const QPoint from = grip->mapToGlobal(grip->rect().center());
        const QPoint before = bar->pos();
        QVERIFY(dragWithPointer(from, from + QPoint(400, 300)));
        QVERIFY(SCTestEnv::waitFor([&] { return bar->pos() != before; }, 3000));
        // The capture handler grabs region() shrunk by half the line thickness: still the whole screen.
        QCOMPARE(window.region(), whole);
    }

    void refusedStart_realClicksLeaveBothBarsAsTheyWere()
    {
        SCRecorderRegionWindow window(nullptr);
        window.setRegion(QRect(400, 500, 600, 300));
        window.show();
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        auto* bar = onlyTopLevel<SCRecordingTitleWidget>();
        QVERIFY(QTest::qWaitForWindowExposed(bar));
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        QSignalSpy starts(&window, &SCRecorderRegionWindow::startRecording);
        QSignalSpy toggles(&toolbar, &SCFullscreenToolbar::recordingToggled);

        for (int attempt = 1; attempt <= 2; ++attempt) {
            QVERIFY(clickAt(bar->findChild<QPushButton*>(QStringLiteral("recordButton"))));
            QVERIFY(SCTestEnv::waitFor([&] { return starts.size() == attempt; }, 3000));
            QVERIFY(clickAt(toolbar.findChild<QPushButton*>(QStringLiteral("recordButton"))));
            QVERIFY(SCTestEnv::waitFor([&] { return toggles.size() == attempt; }, 3000));
            QVERIFY(toggles.last().first().toBool());
            QCOMPARE(look(bar), QStringLiteral("recordButton"));
            QCOMPARE(look(&toolbar), QStringLiteral("recordButton"));
        }
    }

    void fullscreenToolbar_staysAboveWindowsShownAfterIt()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        QPushButton* record = toolbar.findChild<QPushButton*>(QStringLiteral("recordButton"));
        const QPoint onRecord = record->mapToGlobal(QPoint(record->width() - 6, record->height() / 2));
        QVERIFY(SCTestEnv::waitFor([&] { return screenPixel(onRecord).red() > 150; }, 3000));

        // A window of the program shown later, over the toolbar's place.
        Backdrop later(QRect(0, 0, 1920, 300));
        later.setWindowFlags(Qt::FramelessWindowHint);
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        QVERIFY(SCTestEnv::waitFor([&] { return screenPixel(QPoint(5, 200)) == kDesktopColour; }, 3000));
        QVERIFY(SCTestEnv::waitFor([&] { return screenPixel(onRecord).red() > 150; }, 3000));
    }

    void countdown_runsOutOnTheDesktop()
    {
        SCCountdownWidget countdown;
        QSignalSpy finished(&countdown, &SCCountdownWidget::countdownFinished);
        countdown.move(860, 400);
        countdown.startCountdown(1);
        countdown.blockUntilFinished();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!countdown.isVisible());
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    SCSettingsFormat::install();
    TestOverlaysDesktop test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst-overlays-desktop.moc"
