#include "engine/sc-mouse-effect.h"
#include "platform/obs-source-ids.h"
#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

using namespace SCEngineFixture;

namespace {

constexpr int kStartTimeoutMs = 10000;
constexpr int kColourTolerance = 16;
// The two halves of the recorded window and the window that covers part of it.
const QColor kLeftColour(200, 40, 40);
const QColor kRightColour(40, 160, 40);
const QColor kCoverColour(30, 30, 220);

// A window whose left half and right half have colours of their own.
class TwoToneWindow : public QWidget {
public:
    TwoToneWindow() { setWindowTitle(QStringLiteral("Recorded window")); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), kLeftColour);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), kRightColour);
    }
};

// A plain window of one colour at an exact place, which the window manager leaves alone.
std::unique_ptr<QWidget> colouredPanel(const QColor& colour, const QRect& geometry)
{
    auto panel = std::make_unique<QWidget>(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    panel->setAutoFillBackground(true);
    panel->setGeometry(geometry);
    panel->show();
    return panel;
}

bool near(const QColor& recorded, const QColor& expected)
{
    return qAbs(recorded.red() - expected.red()) <= kColourTolerance
        && qAbs(recorded.green() - expected.green()) <= kColourTolerance
        && qAbs(recorded.blue() - expected.blue()) <= kColourTolerance;
}

// The recording's picture at `seconds`, at the video's size.
QImage frameAt(const QString& file, double seconds)
{
    const QJsonObject video = firstVideoStream(probe(file));
    const QSize size(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt());
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds),
            QStringLiteral("-i"), file, QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-f"),
            QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"), QStringLiteral("-") });
    if (!ffmpeg.waitForFinished(30000) || size.isEmpty())
        return QImage();
    const QByteArray bytes = ffmpeg.readAllStandardOutput();
    if (bytes.size() != size.width() * size.height() * 3)
        return QImage();
    return QImage(reinterpret_cast<const uchar*>(bytes.constData()), size.width(), size.height(), size.width() * 3,
        QImage::Format_RGB888)
        .copy();
}

// The window capture's setting for a window: its id, name and class.
QByteArray targetOf(QWidget& window)
{
    return QByteArray::number(qulonglong(window.winId())) + "\r\n" + window.windowTitle().toUtf8()
        + "\r\ntest-engine-window";
}

QString describe(const QImage& frame, const QList<QPoint>& points)
{
    QStringList colours;
    for (const QPoint& point : points)
        colours.append(frame.isNull() ? QStringLiteral("none") : frame.pixelColor(point).name());
    return colours.join(QLatin1Char(' '));
}

}

class TestEngineWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void updateRecordItem_anotherScreenWithCropFilterThere_recordsThatScreen();
    void record_window_followsItsMovesAndSize_thenGoesBlackWhenItGoes();
    void record_croppedWindow_hasCropSize_andCursorHighlightAtThePointer();
    void record_windowThatDoesNotExist_recordsBlackFrames();

private:
    // Points the engine's window capture (made by the test) at `target` (the setting's text), sizes
    // the video and starts a recording.
    bool startWindowRecording(const QByteArray& target, const QSize& video, const QString& name);
    bool stopAndKeep(QString* file);
    int framesSoFar() const;

    SCTestEngine engine;
    QString logPath;
    QString recordingPath;
};

void TestEngineWindow::initTestCase()
{
    // Two screens side by side on the one X screen, so a screen can be changed.
    QCOMPARE(SCTestEnv::run(QStringLiteral("xrandr"),
                 { QStringLiteral("--setmonitor"), QStringLiteral("left"), QStringLiteral("960/254x1080/286+0+0"),
                     QStringLiteral("screen") }),
        0);
    QCOMPARE(SCTestEnv::run(QStringLiteral("xrandr"),
                 { QStringLiteral("--setmonitor"), QStringLiteral("right"), QStringLiteral("960/254x1080/286+960+0"),
                     QStringLiteral("none") }),
        0);
    QVERIFY(startEngine(engine, &logPath));
}

void TestEngineWindow::cleanup()
{
    if (engine.isRecordingStart())
        engine.stopRecording(false);
}

bool TestEngineWindow::startWindowRecording(const QByteArray& target, const QSize& video, const QString& name)
{
    OBSDataAutoRelease settings = obs_source_get_settings(engine.captureSource);
    obs_data_set_string(settings, SCObsSourceIds::kWindowSetting, target.constData());
    obs_source_update(engine.captureSource, settings);
    if (engine.resetVideo(video.width(), video.height(), video.width(), video.height(), 30) != 0)
        return false;
    recordingPath = recordingsDir() + QLatin1Char('/') + name;
    engine.setupFFmpeg(recordingPath, video.width(), video.height(), 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
        QStringLiteral("auto"), 0);
    // The software frame path records the window itself; the other path, libobs's canvas.
    if ((obs_output_video(engine.output) != obs_get_video()) != onSoftwareFramePath())
        return false;
    return engine.startRecording() == 0
        && SCTestEnv::waitFor([this] { return engine.output && obs_output_active(engine.output); }, kStartTimeoutMs);
}

int TestEngineWindow::framesSoFar() const
{
    return engine.output ? int(obs_output_get_total_frames(engine.output)) : 0;
}

bool TestEngineWindow::stopAndKeep(QString* file)
{
    *file = recordingPath + QStringLiteral(".mp4");
    return engine.stopRecording(false) == 0;
}

void TestEngineWindow::updateRecordItem_anotherScreenWithCropFilterThere_recordsThatScreen()
{
    // The right screen is covered by one colour; the left shows the desktop. The fixture pointed the
    // capture at a screen already, so the crop filter is there when the screen changes.
    const auto cover = colouredPanel(kCoverColour, QRect(960, 0, 960, 1080));
    QVERIFY(QTest::qWaitForWindowExposed(cover.get()));
    const QStringList targets = engine.getRecordTargets();
    QCOMPARE(targets.size(), 2);
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(engine.captureSource, obs_source_get_display_name("crop_filter"));
    QVERIFY(filter);
    QStringList covered;
    for (const QString& target : targets) {
        QVERIFY(engine.updateRecordItem(target.toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0, 0, 0, 0));
        QCOMPARE(engine.resetVideo(960, 1080, 960, 1080, 30), 0);
        recordingPath = recordingsDir() + QStringLiteral("/screen-") + QString::number(covered.size());
        engine.setupFFmpeg(recordingPath, 960, 1080, 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
            QStringLiteral("auto"), 0);
        QCOMPARE(engine.startRecording(), 0);
        QVERIFY(SCTestEnv::waitFor([this] { return engine.output && obs_output_active(engine.output); }, kStartTimeoutMs));
        QVERIFY(waitForFrames(engine, 36));
        QString file;
        QVERIFY(stopAndKeep(&file));
        const QImage frame = frameAt(file, duration(probe(file)) / 2);
        QVERIFY(!frame.isNull());
        covered.append(near(frame.pixelColor(480, 540), kCoverColour) ? QStringLiteral("covered") : QStringLiteral("desktop"));
    }
    // Without the change of screen, both recordings show the same one.
    covered.sort();
    QCOMPARE(covered, (QStringList { QStringLiteral("covered"), QStringLiteral("desktop") }));
}

void TestEngineWindow::record_window_followsItsMovesAndSize_thenGoesBlackWhenItGoes()
{
    // Phases of 1.2 s: as shown (its right quarter covered by another window), moved, made smaller,
    // hidden, shown again, gone. The video keeps the window's first size; a smaller window is
    // stretched to it; while hidden or gone the picture is black.
    auto window = std::make_unique<TwoToneWindow>();
    window->setGeometry(300, 200, 640, 360);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    const auto cover = colouredPanel(kCoverColour, QRect(origin + QPoint(480, 0), QSize(160, 360)));
    QVERIFY(QTest::qWaitForWindowExposed(cover.get()));

    QCOMPARE(engine.addSceneSource(RECORD_TYPE_WINDOW), 0);
    SCStatusLog statuses(engine);
    SCRecordingStretch stretch;
    stretch.starting();
    QVERIFY(startWindowRecording(targetOf(*window), QSize(640, 360), QStringLiteral("window")));
    stretch.started();
    // Each phase's middle on the recording's clock (its frames at 30 a second), and whether the
    // window is shown then.
    QList<QPair<double, bool>> middles;
    const std::function<void()> steps[] = {
        [&] { window->move(700, 500); },
        [&] { window->resize(320, 180); },
        [&] { window->hide(); },
        [&] { window->show(); },
        [&] { window.reset(); },
        [] {},
    };
    for (const auto& step : steps) {
        const int begin = framesSoFar();
        QVERIFY(waitForFrames(engine, begin + 36));
        middles.append({ (begin + framesSoFar()) / 60.0, window && window->isVisible() });
        step();
    }
    // The recording goes on without its window, as on libobs's canvas: no status until the stop.
    QVERIFY(engine.isRecordingStart());
    QCOMPARE(statuses.codes(), QList<int> { 0 });
    QString file;
    stretch.ending(engine);
    QVERIFY(stopAndKeep(&file));
    stretch.ended();
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));

    const QJsonObject video = firstVideoStream(probe(file));
    QCOMPARE(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()),
        QSize(640, 360));
    const double seconds = duration(probe(file));
    QVERIFY2(stretch.holds(seconds, 0.5), qPrintable(stretch.describe(seconds)));
    // libobs's own window capture (the other path) needs an EGL image of the window's pixmap, which
    // Mesa cannot make on a server without DRI (Xvfb): the window's picture is the software path's,
    // and an empty one fails below.
    if (!onSoftwareFramePath())
        QSKIP("libobs's window capture draws no window on a server without DRI");

    const QList<QPoint> points { QPoint(160, 180), QPoint(560, 180) };
    for (const auto& [at, shown] : std::as_const(middles)) {
        const QImage frame = frameAt(file, at);
        QVERIFY2(!frame.isNull() && near(frame.pixelColor(points[0]), shown ? kLeftColour : QColor(Qt::black))
                && near(frame.pixelColor(points[1]), shown ? kRightColour : QColor(Qt::black)),
            qPrintable(QStringLiteral("at %1 s: %2").arg(at).arg(describe(frame, points))));
    }
}

void TestEngineWindow::record_croppedWindow_hasCropSize_andCursorHighlightAtThePointer()
{
    // The crop takes the window's left half away; the pointer rests on the right half, where the
    // highlight circle must be drawn around it, in the window's coordinates.
    TwoToneWindow window;
    window.setGeometry(400, 300, 640, 360);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QPoint pointer(480, 120); // in the window
    QVERIFY(SCTestEnv::xdotool({ QStringLiteral("mousemove"), QString::number(origin.x() + pointer.x()),
        QString::number(origin.y() + pointer.y()) }));

    QCOMPARE(engine.addSceneSource(RECORD_TYPE_WINDOW), 0);
    OBSSourceAutoRelease crop = obs_source_create("crop_filter", obs_source_get_display_name("crop_filter"), nullptr, nullptr);
    QVERIFY(crop);
    OBSDataAutoRelease margins = obs_data_create();
    obs_data_set_bool(margins, "relative", true);
    obs_data_set_int(margins, "left", 320);
    obs_source_update(crop, margins);
    obs_source_filter_add(engine.captureSource, crop);
    SCMouseEffect::Settings effect = SCMouseEffect::defaults();
    effect.highlight = true;
    engine.enableMouseEffect(true, effect);
    engine.captureMouseCursor(true);

    QVERIFY(startWindowRecording(targetOf(window), QSize(320, 360), QStringLiteral("cropped")));
    QVERIFY(waitForFrames(engine, 36));
    QString file;
    QVERIFY(stopAndKeep(&file));

    const QJsonObject video = firstVideoStream(probe(file));
    QCOMPARE(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()),
        QSize(320, 360));
    if (!onSoftwareFramePath())
        QSKIP("libobs's window capture draws no window on a server without DRI, nor cursor effects");

    // Left of the pointer's hot spot lies the circle, not the arrow; far from it, the window alone.
    const QPoint inCircle = pointer - QPoint(320, 0) - QPoint(8, 0);
    const QPoint farAway(60, 300);
    const QImage frame = frameAt(file, duration(probe(file)) / 2);
    QVERIFY(!frame.isNull());
    QVERIFY2(near(frame.pixelColor(farAway), kRightColour), qPrintable(describe(frame, { farAway })));
    const QColor circle = effect.highlightColor;
    const QColor blended(int(kRightColour.red() * 0.7 + circle.red() * 0.3),
        int(kRightColour.green() * 0.7 + circle.green() * 0.3), int(kRightColour.blue() * 0.7 + circle.blue() * 0.3));
    QVERIFY2(near(frame.pixelColor(inCircle), blended),
        qPrintable(describe(frame, { inCircle }) + QStringLiteral(" / ") + blended.name()));
}

void TestEngineWindow::record_windowThatDoesNotExist_recordsBlackFrames()
{
    // A window id that names no window: the recording runs and stops as usual, in black.
    QCOMPARE(engine.addSceneSource(RECORD_TYPE_WINDOW), 0);
    SCStatusLog statuses(engine);
    QVERIFY(startWindowRecording("536870911\r\nGone\r\ngone", QSize(640, 360), QStringLiteral("no-window")));
    QVERIFY(waitForFrames(engine, 36));
    QString file;
    QVERIFY(stopAndKeep(&file));
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    const QImage frame = frameAt(file, duration(probe(file)) / 2);
    QVERIFY(!frame.isNull());
    QVERIFY2(near(frame.pixelColor(320, 180), Qt::black), qPrintable(describe(frame, { QPoint(320, 180) })));
}

QTEST_MAIN(TestEngineWindow)
#include "tst-engine-window.moc"
