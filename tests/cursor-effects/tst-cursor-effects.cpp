#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QDir>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace SCEngineFixture;

namespace {

constexpr int kRecordMs = 2000;
constexpr int kWriteTimeoutMs = 10000;
constexpr int kClickAfterMs = 500;
constexpr double kRingMaxRadius = 50.0;   // Medium
constexpr double kRingSeconds = 0.5;      // Normal
constexpr double kRadiusTolerance = 6.0;  // the ring's line width plus video compression
constexpr QPoint kCursor(600, 400);
// A small region around the cursor keeps software rendering fast enough for every frame.
constexpr QRect kRegion(440, 280, 320, 240);
constexpr int kCrop = 200; // frames are checked in a square this size centred on the cursor

struct Frame {
    double time;
    QImage image;
};

// Every video frame of the file, cropped around the cursor, with its presentation time.
QList<Frame> framesAroundCursor(const QString& path, const QString& folder)
{
    QDir().mkpath(folder);
    const QPoint cursor = kCursor - kRegion.topLeft();
    const QString crop = QStringLiteral("crop=%1:%1:%2:%3").arg(kCrop).arg(cursor.x() - kCrop / 2).arg(cursor.y() - kCrop / 2);
    SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
        { "-v", "error", "-i", path, "-vf", crop, "-vsync", "passthrough", folder + "/f%04d.png" });
    QString times;
    SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe"),
        { "-v", "error", "-select_streams", "v:0", "-show_entries", "frame=pts_time", "-of", "csv=p=0", path }, &times);
    QList<Frame> frames;
    const QStringList lines = times.split('\n', Qt::SkipEmptyParts);
    for (int i = 0; i < lines.size(); ++i)
        frames.append(Frame { lines[i].trimmed().toDouble(), QImage(folder + QStringLiteral("/f%1.png").arg(i + 1, 4, 10, QChar('0'))) });
    return frames;
}

// Pixel relative to the cursor in a cropped frame.
QColor at(const QImage& image, int dx, int dy)
{
    return image.pixelColor(kCrop / 2 + dx, kCrop / 2 + dy);
}

bool isBlack(const QColor& c)
{
    return std::max({ c.red(), c.green(), c.blue() }) < 24;
}

// How much a pixel leans to the ring's colour: that channel above the larger of the other two.
int lean(const QColor& c, Qt::GlobalColor ring)
{
    if (ring == Qt::red)
        return c.red() - std::max(c.green(), c.blue());
    return c.blue() - std::max(c.red(), c.green());
}

// The radius around the cursor where the ring's colour is strongest, 0 when no ring is drawn.
int ringRadius(const QImage& image, Qt::GlobalColor ring)
{
    int bestRadius = 0;
    double best = 0;
    for (int r = 4; r < kCrop / 2 - 2; ++r) {
        double sum = 0;
        constexpr int kAngles = 32;
        for (int a = 0; a < kAngles; ++a) {
            const double angle = 2 * M_PI * a / kAngles;
            sum += std::max(0, lean(at(image, int(std::lround(r * std::cos(angle))), int(std::lround(r * std::sin(angle)))), ring));
        }
        sum /= kAngles;
        if (sum > best) {
            best = sum;
            bestRadius = r;
        }
    }
    return best >= 20 ? bestRadius : 0;
}
}

class TestCursorEffects : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void captureSource_isTheCursorEffectsType();
    void highlight_showsCircleColourBesideCursor_data();
    void highlight_showsCircleColourBesideCursor();
    void click_showsGrowingRingAboutQuarterSecondLater_data();
    void click_showsGrowingRingAboutQuarterSecondLater();

private:
    QString record(const QString& name, int clickAfterMs = -1, int button = 1);

    SCTestEngine engine;
};

void TestCursorEffects::initTestCase()
{
    QVERIFY(startEngine(engine, nullptr));
    const QByteArray target = firstTarget(engine).toUtf8();
    QVERIFY(engine.updateRecordItem(target.constData(), RECORD_TYPE_DISPLAY, false, kRegion.left(),
        1920 - kRegion.right() - 1, kRegion.top(), 1080 - kRegion.bottom() - 1));
    QCOMPARE(engine.resetVideo(kRegion.width(), kRegion.height(), kRegion.width(), kRegion.height(), 30), 0);
    QCOMPARE(SCTestEnv::run("xdotool", { "mousemove", QString::number(kCursor.x()), QString::number(kCursor.y()) }), 0);
}

void TestCursorEffects::captureSource_isTheCursorEffectsType()
{
    QCOMPARE(obs_source_get_id(engine.captureSource), "zentravo_screen_capture");
    // The crop filter takes its size on libobs's next video tick, which an idle canvas makes slowly.
    QVERIFY(SCTestEnv::waitFor([&] { return obs_source_get_width(engine.captureSource) == uint32_t(kRegion.width()); }, 5000));
    QVERIFY(!engine.getRecordTargets().isEmpty());
}

QString TestCursorEffects::record(const QString& name, int clickAfterMs, int button)
{
    engine.setupFFmpeg(recordingsDir() + "/" + name, kRegion.width(), kRegion.height(), 30, SCRecordingQuality::Best, OutputFormat::MP4, 0,
        "software", 0);
    if (engine.startRecording() != 0)
        return {};
    // Times on the recording's own clock: its frames, 30 a second, counted from the first.
    SCTestEnv::waitFor([&] { return engine.output && obs_output_get_total_frames(engine.output) > 0; }, kWriteTimeoutMs);
    if (clickAfterMs >= 0) {
        waitForFrames(engine, 1 + clickAfterMs * 30 / 1000, kWriteTimeoutMs);
        SCTestEnv::run("xdotool", { "click", QString::number(button) });
    }
    waitForFrames(engine, 1 + kRecordMs * 30 / 1000, kWriteTimeoutMs);
    engine.stopRecording(false);
    return engine.recordingFiles().value(0);
}

void TestCursorEffects::highlight_showsCircleColourBesideCursor_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("on") << true;
    QTest::newRow("off") << false;
}

void TestCursorEffects::highlight_showsCircleColourBesideCursor()
{
    QFETCH(bool, on);
    engine.captureMouseCursor(true);
    engine.enableMouseEffect(on, SCMouseEffect::defaults());
    const QString name = on ? "highlight-on" : "highlight-off";
    const QList<Frame> frames = framesAroundCursor(record(name), recordingsDir() + "/" + name);
    QVERIFY(!frames.isEmpty());
    const QImage& frame = frames.last().image;
    // Left of the cursor's hot spot, outside the cursor image, inside the 15 px circle.
    const QColor beside = at(frame, -12, 0);
    const QColor outside = at(frame, -40, 0);
    QVERIFY2(isBlack(outside), qPrintable(outside.name()));
    if (on) {
        // #00FF80 at 30 % over black.
        QVERIFY2(beside.green() > 50 && beside.green() > beside.red() + 30 && beside.blue() > beside.red(),
            qPrintable(beside.name()));
    } else {
        QVERIFY2(isBlack(beside), qPrintable(beside.name()));
    }
}

void TestCursorEffects::click_showsGrowingRingAboutQuarterSecondLater_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("leftRings");
    QTest::addColumn<Qt::GlobalColor>("ring");
    QTest::addColumn<bool>("expectRing");
    QTest::newRow("left click, blue ring") << 1 << true << Qt::blue << true;
    QTest::newRow("right click, red ring") << 3 << true << Qt::red << true;
    QTest::newRow("left click with left rings off") << 1 << false << Qt::blue << false;
}

void TestCursorEffects::click_showsGrowingRingAboutQuarterSecondLater()
{
    QFETCH(int, button);
    QFETCH(bool, leftRings);
    QFETCH(Qt::GlobalColor, ring);
    QFETCH(bool, expectRing);
    SCMouseEffect::Settings effect = SCMouseEffect::defaults();
    effect.highlight = false;
    effect.leftClick = leftRings;
    engine.captureMouseCursor(false);
    engine.enableMouseEffect(true, effect);
    const QString name = QStringLiteral("click-%1-%2").arg(button).arg(leftRings);
    const QList<Frame> frames = framesAroundCursor(record(name, kClickAfterMs, button), recordingsDir() + "/" + name);
    QVERIFY(frames.size() > 2);
    QList<int> radii;
    for (const Frame& frame : frames)
        radii.append(ringRadius(frame.image, ring));
    if (!expectRing) {
        QCOMPARE(radii.count(0), radii.size());
        return;
    }

    const int first = int(std::find_if(radii.cbegin(), radii.cend(), [](int r) { return r > 0; }) - radii.cbegin());
    QVERIFY2(first > 0 && first < frames.size(), "no frame shows a ring, or the first frame already does");

    // The frame closest to a quarter of a second after the ring appeared: the click happened between
    // the frame before the first ring and the first ring, so the radius has a range.
    int later = first + 1;
    for (int i = first + 1; i < frames.size(); ++i) {
        if (qAbs(frames[i].time - frames[first].time - 0.25) < qAbs(frames[later].time - frames[first].time - 0.25))
            later = i;
    }
    QVERIFY(later < frames.size());
    const double sinceFirst = frames[later].time - frames[first].time;
    QVERIFY2(sinceFirst > 0.1 && sinceFirst < 0.4, qPrintable(QString::number(sinceFirst)));
    const double sinceBefore = frames[later].time - frames[first - 1].time;
    const double low = kRingMaxRadius * sinceFirst / kRingSeconds - kRadiusTolerance;
    const double high = kRingMaxRadius * std::min(1.0, sinceBefore / kRingSeconds) + kRadiusTolerance;
    QVERIFY2(radii[later] >= low && radii[later] <= high,
        qPrintable(QStringLiteral("radius %1 after %2 s, expected %3..%4").arg(radii[later]).arg(sinceFirst).arg(low).arg(high)));
    QVERIFY(radii[later] > radii[first]);
    if (frames.last().time > frames[first].time + kRingSeconds + 0.1)
        QCOMPARE(radii.last(), 0);
}

QTEST_MAIN(TestCursorEffects)
#include "tst-cursor-effects.moc"
