// The software frame path on a real X display: frames that copy and convert only what changed on the
// screen must still show every change, and no trace of where the cursor and its highlight were.
#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QMutex>
#include <QPainter>
#include <QRasterWindow>
#include <QTest>

#include <util/platform.h>

#include <algorithm>
#include <climits>

using namespace SCEngineFixture;

namespace {

constexpr int kWriteTimeoutMs = 10000;
// A small region keeps the encoder quick on a loaded machine.
constexpr QRect kRegion(400, 300, 320, 240);
// A window whose colour changes during the recording, inside the region.
constexpr QRect kPatch(440, 340, 60, 60);
// The pointer's three stops, far enough apart that the highlight circles (15 px) do not meet.
constexpr QPoint kStops[] = { QPoint(640, 480), QPoint(560, 380), QPoint(470, 500) };
constexpr int kStageFrames = 18; // 0.6 s of the recording
constexpr int kHighlightInside = 12; // pixels from the hot spot, inside the circle, beside the cursor picture

// A plain window of one colour, placed exactly where asked (no window manager moves it).
class Patch : public QRasterWindow {
public:
    Patch()
    {
        setFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
        setGeometry(kPatch);
    }
    void setColor(Qt::GlobalColor color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(QRect(QPoint(0, 0), size()), m_color); }

private:
    Qt::GlobalColor m_color = Qt::red;
};

// Within video compression's reach of the desktop's own colour (black, or a compositor's grey).
bool isBackground(const QColor& c, const QColor& background)
{
    return std::max({ qAbs(c.red() - background.red()), qAbs(c.green() - background.green()),
               qAbs(c.blue() - background.blue()) })
        < 24;
}

// Which of red, green and blue a pixel clearly is: 0, 1, 2; -1 for none.
int primary(const QColor& c)
{
    const int channels[] = { c.red(), c.green(), c.blue() };
    for (int i = 0; i < 3; ++i) {
        if (channels[i] > 180 && channels[(i + 1) % 3] < 70 && channels[(i + 2) % 3] < 70)
            return i;
    }
    return -1;
}

// The highlight's colour (#00FF80 at 30 % over black) beside the hot spot at `at` (region pixels).
bool showsHighlight(const QImage& frame, QPoint at)
{
    const QColor c = frame.pixelColor(at - QPoint(kHighlightInside, 0));
    return c.green() > 50 && c.green() > c.red() + 30;
}

// Nothing but the desktop around `at`, within the highlight's and the cursor picture's reach.
QString traceAround(const QImage& frame, QPoint at)
{
    // A corner nothing is drawn on.
    const QColor background = frame.pixelColor(frame.width() - 10, 10);
    for (int dy = -16; dy <= 24; dy += 4) {
        for (int dx = -16; dx <= 16; dx += 4) {
            const QColor c = frame.pixelColor(at + QPoint(dx, dy));
            if (!isBackground(c, background))
                return QStringLiteral("%1 at (%2, %3)").arg(c.name()).arg(at.x() + dx).arg(at.y() + dy);
        }
    }
    return {};
}

}

class TestFramePathDesktop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void recording_showsEveryChangeAndNoCursorTrail();
    void stop_handsTheHeldFramesOverAtOnce();

private:
    // Starts a recording of the region on the software path into `name` and waits until the output
    // took more than `frames` frames.
    bool startRecording(const QString& name, SCRecordingQuality::Level quality, int frames);

    SCTestEngine engine;
};

void TestFramePathDesktop::initTestCase()
{
    QVERIFY(onSoftwareFramePath());
    QVERIFY(startEngine(engine, nullptr));
    const QByteArray target = firstTarget(engine).toUtf8();
    QVERIFY(engine.updateRecordItem(target.constData(), RECORD_TYPE_DISPLAY, false, kRegion.left(),
        1920 - kRegion.right() - 1, kRegion.top(), 1080 - kRegion.bottom() - 1));
    QCOMPARE(engine.resetVideo(kRegion.width(), kRegion.height(), kRegion.width(), kRegion.height(), 30), 0);
}

bool TestFramePathDesktop::startRecording(const QString& name, SCRecordingQuality::Level quality, int frames)
{
    engine.setupFFmpeg(recordingsDir() + u'/' + name, kRegion.width(), kRegion.height(), 30, quality, OutputFormat::MP4,
        0, "software", 0);
    return engine.startRecording() == 0
        && SCTestEnv::waitFor(
            [&] { return engine.output && obs_output_get_total_frames(engine.output) > frames; }, kWriteTimeoutMs);
}

void TestFramePathDesktop::recording_showsEveryChangeAndNoCursorTrail()
{
    Patch patch;
    patch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&patch));
    QVERIFY(SCTestEnv::xdotool({ "mousemove", QString::number(kStops[0].x()), QString::number(kStops[0].y()) }));
    engine.captureMouseCursor(true);
    SCMouseEffect::Settings effect = SCMouseEffect::defaults();
    effect.highlight = true;
    engine.enableMouseEffect(true, effect);

    QVERIFY(startRecording(QStringLiteral("changes"), SCRecordingQuality::Best, 0));
    // Three stages of the recording's own frames: the patch turns green, then blue, and the pointer
    // moves on each time.
    const Qt::GlobalColor colors[] = { Qt::red, Qt::green, Qt::blue };
    for (int stage = 1; stage < 3; ++stage) {
        QVERIFY(waitForFrames(engine, stage * kStageFrames, kWriteTimeoutMs));
        patch.setColor(colors[stage]);
        QVERIFY(SCTestEnv::xdotool(
            { "mousemove", QString::number(kStops[stage].x()), QString::number(kStops[stage].y()) }));
    }
    QVERIFY(waitForFrames(engine, 3 * kStageFrames, kWriteTimeoutMs));
    QCOMPARE(engine.stopRecording(false), 0);
    const QString file = engine.recordingFiles().value(0);
    QVERIFY(QFileInfo::exists(file));

    const QString folder = SCTestEnv::sandbox() + "/frames";
    QDir().mkpath(folder);
    QCOMPARE(SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
                 { "-v", "error", "-i", file, "-vsync", "passthrough", folder + "/f%04d.png" }),
        0);
    const QStringList names = SCTestEnv::filesIn(folder, "f*.png");
    QVERIFY2(names.size() >= 3 * kStageFrames, qPrintable(QString::number(names.size())));

    // Every frame shows the patch in one of its colours, in their order, each colour seen; and the
    // highlight at exactly one of the pointer's stops, the first frame after a move too.
    const QPoint patchCentre = kPatch.center() - kRegion.topLeft();
    int stage = 0;
    QList<int> seen;
    for (const QString& name : names) {
        const QImage frame(folder + "/" + name);
        const int color = primary(frame.pixelColor(patchCentre));
        QVERIFY2(color >= stage, qPrintable(QStringLiteral("%1: patch %2 after stage %3")
                                                .arg(name, frame.pixelColor(patchCentre).name())
                                                .arg(stage)));
        stage = color;
        if (!seen.contains(color))
            seen.append(color);
        const int highlights = int(std::count_if(std::begin(kStops), std::end(kStops),
            [&](QPoint stop) { return showsHighlight(frame, stop - kRegion.topLeft()); }));
        QVERIFY2(highlights == 1, qPrintable(QStringLiteral("%1: the highlight at %2 stops").arg(name).arg(highlights)));
    }
    QCOMPARE(seen, QList<int>({ 0, 1, 2 }));

    // The last frame: the highlight at the pointer's last stop, nothing left where it was before,
    // and the patch blue from edge to edge.
    const QImage last(folder + "/" + names.last());
    QVERIFY(showsHighlight(last, kStops[2] - kRegion.topLeft()));
    for (int before = 0; before < 2; ++before) {
        const QString trace = traceAround(last, kStops[before] - kRegion.topLeft());
        QVERIFY2(trace.isEmpty(), qPrintable(QStringLiteral("stop %1: %2").arg(before).arg(trace)));
    }
    const QRect patchInFrame = kPatch.translated(-kRegion.topLeft()).adjusted(2, 2, -2, -2);
    for (const QPoint corner : { patchInFrame.topLeft(), patchInFrame.topRight(), patchInFrame.bottomLeft(),
             patchInFrame.bottomRight() })
        QCOMPARE(primary(last.pixelColor(corner)), 2);
}

// x264 gives out its last frames only once more frames went in. At a stop the frame path hands those
// over at once instead of one per frame time: frames that reach the video ahead of their own time.
void TestFramePathDesktop::stop_handsTheHeldFramesOverAtOnce()
{
    QVERIFY(startRecording(QStringLiteral("held"), SCRecordingQuality::High, 10));
    struct Arrivals {
        QMutex mutex;
        int64_t mostAhead = INT64_MIN;
    } arrivals;
    const auto arrived = [](void* data, video_data* frame) {
        auto* into = static_cast<Arrivals*>(data);
        const int64_t ahead = int64_t(frame->timestamp) - int64_t(os_gettime_ns());
        QMutexLocker lock(&into->mutex);
        into->mostAhead = std::max(into->mostAhead, ahead);
    };
    video_t* video = obs_output_video(engine.output);
    QVERIFY(video_output_connect(video, nullptr, arrived, &arrivals));
    QCOMPARE(engine.stopRecording(false), 0);
    video_output_disconnect(video, arrived, &arrivals);
    QVERIFY(engine.recordingFiles().size() == 1 && QFileInfo(engine.recordingFiles().value(0)).size() > 0);
    QMutexLocker lock(&arrivals.mutex);
    QVERIFY2(arrivals.mostAhead > 0,
        qPrintable(QStringLiteral("no frame ahead of its time; the closest %1 ns").arg(arrivals.mostAhead)));
}

QTEST_MAIN(TestFramePathDesktop)
#include "tst-frame-path-desktop.moc"
