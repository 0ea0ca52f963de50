#include "engine/sc-recording-journal.h"
#include "platform/macos-helpers.h"
#include "platform/obs-platform.h"
#include "platform/obs-source-ids.h"
#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <QTest>
#include <QWidget>
#include <QtEndian>

using namespace SCEngineFixture;

namespace {

constexpr int kRecordMs = 2000;
constexpr double kDurationTolerance = 0.5;
constexpr int kStartTimeoutMs = 10000;

// Frames of the file's first video stream, counted by decoding; -1 when it cannot be read.
int decodedFrames(const QString& path)
{
    const QString out = SCTestEnv::runText(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
            QStringLiteral("v:0"), QStringLiteral("-show_entries"), QStringLiteral("stream=nb_read_frames"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path },
        60000);
    bool ok = false;
    const int frames = out.toInt(&ok);
    return ok ? frames : -1;
}

// ffmpeg's complaints while decoding the whole file (empty when it decodes cleanly), or why it could not run.
QString decodeErrors(const QString& path, const QStringList& before = {})
{
    QString out;
    const int code = SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
        QStringList { QStringLiteral("-v"), QStringLiteral("error") } + before
            + QStringList { QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") },
        &out, 60000);
    return code == 0 ? out.trimmed() : QStringLiteral("ffmpeg exited with %1: %2").arg(code).arg(out);
}

struct Recording {
    int startResult = 0;
    int stopResult = 0;
    QString path;
    SCRecordingStretch stretch;
};

// The average colour of the frame at `seconds` into a recording; invalid when it cannot be read.
QColor frameColour(const QString& file, const QString& seconds)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), seconds, QStringLiteral("-i"), file,
            QStringLiteral("-frames:v"), QStringLiteral("1"), QStringLiteral("-vf"), QStringLiteral("scale=1:1"),
            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
            QStringLiteral("-") });
    if (!ffmpeg.waitForFinished(30000))
        return {};
    const QByteArray pixel = ffmpeg.readAllStandardOutput();
    if (pixel.size() != 3)
        return {};
    return { quint8(pixel[0]), quint8(pixel[1]), quint8(pixel[2]) };
}

bool near(const QColor& a, const QColor& b, int tolerance = 12)
{
    return a.isValid() && qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance
        && qAbs(a.blue() - b.blue()) <= tolerance;
}

int distance(const QColor& a, const QColor& b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
}

QSize canvasSize()
{
    obs_video_info info {};
    obs_get_video_info(&info);
    return { int(info.base_width), int(info.base_height) };
}

// Whether `bytes` of an MP4 hold a complete fragment: its top-level "moof" and the "mdat" after it,
// whole. What a cut at that moment keeps.
bool holdsCompleteFragment(const QByteArray& bytes)
{
    bool fragment = false;
    qint64 at = 0;
    while (at + 8 <= bytes.size()) {
        const qint64 size = qFromBigEndian<quint32>(bytes.constData() + at);
        const QByteArray type = bytes.mid(at, 8).right(4);
        if (size < 8 || at + size > bytes.size())
            return false;
        if (type == "moof")
            fragment = true;
        else if (type == "mdat" && fragment)
            return true;
        at += size;
    }
    return false;
}

bool captureOnCanvas()
{
    OBSSourceAutoRelease shown = obs_get_output_source(0);
    return shown != nullptr;
}

}

class TestEngineVideo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startup_routesLibobsLinesToLog_andLoadsOnlyAllowedModules();
    void targets_listTheScreenUnderThePlatformDisplayId();
    void record_toFormat_probesWithContainerCodecsSizeAndDuration_data();
    void record_toFormat_probesWithContainerCodecsSizeAndDuration();
    void record_showsTheScreenPicture();
    void idle_canvasDrawsNothing_andARecordingFromIdleShowsTheScreenOfThatMoment();
    void record_hlsList_keepsListLengthAndDeletesOldSegments();
    void record_croppedRegion_hasRegionSize_data();
    void record_croppedRegion_hasRegionSize();
    void pause_shortensDurationByPausedTime();
    void stop_releasesLastOutputReference();
    void record_withBothSoundSources_writesOneMixedTrack_data();
    void record_withBothSoundSources_writesOneMixedTrack();
    void record_audioOnlyWithoutSoundSource_isRefused();
    void record_windowThenScreen_eachTakesTheChosenFramePath();
    void stop_writesEveryFrameCapturedBeforeIt_data();
    void stop_writesEveryFrameCapturedBeforeIt();
    void record_cutShort_isRepairedUpToTheCut_data();
    void record_cutShort_isRepairedUpToTheCut();
    void stop_mp4_hasFullDurationAndSeeks();
    void record_mp4_firstFragmentLandsWithinTheFirstSecond();

private:
    Recording record(OutputFormat format, int width, int height, const QString& name, int lastPartSeconds = 0);
    bool startAndWaitActive(Recording& recording);
    void setSoundSources(bool on);

    SCTestEngine engine;
    QString logPath;
    OBSSource microphone;
    OBSSource systemSound;
};

void TestEngineVideo::initTestCase()
{
    QVERIFY(startEngine(engine, &logPath));
}

void TestEngineVideo::init()
{
    // What a file holds after the picture is taken does not depend on the frame path: the HLS list,
    // a sound-only recording's refusal, the repair of a cut file and seeking run on one path only.
    static const QStringList samePathOnBoth { QStringLiteral("record_hlsList_keepsListLengthAndDeletesOldSegments"),
        QStringLiteral("record_audioOnlyWithoutSoundSource_isRefused"), QStringLiteral("record_cutShort_isRepairedUpToTheCut"),
        QStringLiteral("stop_mp4_hasFullDurationAndSeeks") };
    if (onSoftwareFramePath() && samePathOnBoth.contains(QLatin1String(QTest::currentTestFunction())))
        QSKIP("the same on both frame paths: checked on the other one");
}

void TestEngineVideo::cleanup()
{
    if (engine.isRecordingStart())
        engine.stopRecording(false);
    setSoundSources(false);
    QCOMPARE(engine.resetVideo(1920, 1080, 1920, 1080, 30), 0);
    engine.updateRecordItem(firstTarget(engine).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0, 0, 0, 0);
}

Recording TestEngineVideo::record(OutputFormat format, int width, int height, const QString& name, int lastPartSeconds)
{
    Recording recording;
    recording.path = recordingsDir() + QLatin1Char('/') + name;
    engine.setupFFmpeg(recording.path, width, height, 30, SCRecordingQuality::High, format, lastPartSeconds,
        QStringLiteral("auto"), 0);
    recording.stretch.starting();
    if (!startAndWaitActive(recording))
        return recording;
    // Sound alone has no frames to count; a picture's recording counts from its first frame.
    const bool sound = int(format) >= int(OutputFormat::MP3);
    if (!sound && !waitForFrames(engine, 1))
        return recording;
    recording.stretch.started();
    recording.stretch.runFor(kRecordMs);
    if (sound)
        recording.stretch.ending();
    else
        recording.stretch.ending(engine);
    recording.stopResult = engine.stopRecording(false);
    recording.stretch.ended();
    return recording;
}

bool TestEngineVideo::startAndWaitActive(Recording& recording)
{
    recording.startResult = engine.startRecording();
    return recording.startResult == 0
        && SCTestEnv::waitFor([this] { return engine.output && obs_output_active(engine.output); }, kStartTimeoutMs);
}

void TestEngineVideo::setSoundSources(bool on)
{
    if (!on) {
        obs_set_output_source(1, nullptr);
        obs_set_output_source(2, nullptr);
        engine.microphoneSource = nullptr;
        engine.playerSource = nullptr;
        return;
    }
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, "device_id", "default");
    OBSSourceAutoRelease mic = obs_source_create(SCObsSourceIds::kMicrophoneCapture, "Mic/Aux", settings, nullptr);
    OBSSourceAutoRelease desktop = obs_source_create(SCObsSourceIds::kSystemAudioCapture, "Desktop Audio", settings, nullptr);
    engine.microphoneSource = mic.Get();
    engine.playerSource = desktop.Get();
    obs_set_output_source(2, mic);
    obs_set_output_source(1, desktop);
}

void TestEngineVideo::startup_routesLibobsLinesToLog_andLoadsOnlyAllowedModules()
{
    QVERIFY(readText(logPath).contains(QLatin1String("[obs] ")));

    QStringList loaded;
    obs_enum_modules([](void* param, obs_module_t* module) {
        static_cast<QStringList*>(param)->append(QString::fromUtf8(obs_get_module_file_name(module)).section(QLatin1Char('.'), 0, 0));
    }, &loaded);
    QVERIFY2(!loaded.isEmpty(), "no module loaded");
    for (const QString& module : std::as_const(loaded))
        QVERIFY2(SCObsPlatform::isModuleAllowed(module), qPrintable(module));
    for (const char* needed : { "linux-capture", "obs-ffmpeg", "obs-x264", "obs-filters", "obs-transitions" })
        QVERIFY2(loaded.contains(QLatin1String(needed)), needed);
    QVERIFY(!engine.initOBSLib());
}

void TestEngineVideo::targets_listTheScreenUnderThePlatformDisplayId()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const QString id = getScreenDeviceId(screen->name(), screen->geometry());
    QVERIFY(!id.isEmpty());
    const QStringList ids = engine.getRecordTargetIds();
    QCOMPARE(ids.size(), engine.getRecordTargets().size());
    QVERIFY2(ids.contains(id), qPrintable(ids.join(QLatin1Char(' ')) + QStringLiteral(" / ") + id));
    QVERIFY(!engine.updateRecordItem("no such screen", RECORD_TYPE_DISPLAY, false, 0, 0, 0, 0));
}

void TestEngineVideo::record_toFormat_probesWithContainerCodecsSizeAndDuration_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QString>("videoCodec");
    QTest::addColumn<QSize>("size");

    const QSize screen(1920, 1080);
    QTest::newRow("mp4") << OutputFormat::MP4 << "mp4" << "mov,mp4,m4a,3gp,3g2,mj2" << "h264" << screen;
    QTest::newRow("avi") << OutputFormat::AVI << "avi" << "avi" << "mpeg4" << screen;
    QTest::newRow("flv") << OutputFormat::FLV << "flv" << "flv" << "flv1" << screen;
    // GIF's palette encoder runs on one core: a quarter of the screen keeps it real-time on a busy machine.
    QTest::newRow("gif") << OutputFormat::GIF << "gif" << "gif" << "gif" << QSize(960, 540);
    QTest::newRow("m3u8") << OutputFormat::M3U8 << "m3u8" << "hls" << "h264" << screen;
}

void TestEngineVideo::record_toFormat_probesWithContainerCodecsSizeAndDuration()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, extension);
    QFETCH(QString, container);
    QFETCH(QString, videoCodec);
    QFETCH(QSize, size);

    QVERIFY(engine.updateRecordItem(firstTarget(engine).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0,
        1920 - size.width(), 0, 1080 - size.height()));
    QCOMPARE(engine.resetVideo(size.width(), size.height(), size.width(), size.height(), 30), 0);
    const Recording recording = record(format, size.width(), size.height(), QStringLiteral("screen_") + extension);
    QCOMPARE(recording.startResult, 0);
    QCOMPARE(recording.stopResult, 0);

    const QString file = recording.path + QLatin1Char('.') + extension;
    const QJsonObject probed = probe(file);
    QCOMPARE(probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString(), container);
    QCOMPARE(codecs(probed), QStringList { videoCodec });
    const QJsonObject video = firstVideoStream(probed);
    QCOMPARE(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()), size);
    const double seconds = duration(probed);
    QVERIFY2(recording.stretch.holds(seconds, kDurationTolerance), qPrintable(recording.stretch.describe(seconds)));
}

void TestEngineVideo::record_showsTheScreenPicture()
{
    // A coloured desktop must come out in that colour, not as an empty (green) or black picture.
    const QColor desktop(48, 96, 192);
    QCOMPARE(SCTestEnv::run(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), desktop.name() }), 0);
    const Recording recording = record(OutputFormat::MP4, 1920, 1080, QStringLiteral("colour"));
    SCTestEnv::run(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), QStringLiteral("black") });
    QCOMPARE(recording.stopResult, 0);

    // Halfway through: the first second on a starved machine may be shorter than a second.
    const QString file = recording.path + QStringLiteral(".mp4");
    const QColor recorded = frameColour(file, QString::number(duration(probe(file)) / 2));
    QVERIFY2(near(recorded, desktop), qPrintable(recorded.name()));
}

void TestEngineVideo::idle_canvasDrawsNothing_andARecordingFromIdleShowsTheScreenOfThatMoment()
{
    // Between recordings libobs's canvas is a few pixels with nothing on it. A recording set up from
    // there has its region's size, and its very first frame is the screen as it is at the start.
    const QSize idle(16, 16);
    const QRect region(200, 100, 1280, 720);
    QVERIFY(engine.updateRecordItem(firstTarget(engine).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, region.left(),
        1920 - region.right() - 1, region.top(), 1080 - region.bottom() - 1));
    QCOMPARE(engine.resetVideo(region.width(), region.height(), region.width(), region.height(), 30), 0);
    QCOMPARE(canvasSize(), idle);
    QVERIFY(!captureOnCanvas());

    const QColor earlier(200, 40, 40);
    const QColor now(40, 160, 60);
    QCOMPARE(SCTestEnv::run(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), earlier.name() }), 0);
    QCOMPARE(SCTestEnv::run(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), now.name() }), 0);
    Recording recording;
    recording.path = recordingsDir() + QStringLiteral("/from-idle");
    engine.setupFFmpeg(recording.path, region.width(), region.height(), 30, SCRecordingQuality::High, OutputFormat::MP4,
        0, QStringLiteral("auto"), 0);
    // Only a recording that takes libobs's picture gets the canvas back.
    QCOMPARE(canvasSize(), onSoftwareFramePath() ? idle : region.size());
    QCOMPARE(captureOnCanvas(), !onSoftwareFramePath());
    QVERIFY(startAndWaitActive(recording));
    QTest::qWait(1000);
    QCOMPARE(engine.stopRecording(false), 0);
    SCTestEnv::run(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), QStringLiteral("black") });
    QTRY_COMPARE(canvasSize(), idle);
    QVERIFY(!captureOnCanvas());

    const QString file = recording.path + QStringLiteral(".mp4");
    const QJsonObject video = firstVideoStream(probe(file));
    QCOMPARE(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()), region.size());
    // The decoder's colour matrix moves a saturated green a little: the frame is the green one, nearer
    // to it than to the red that was on the screen before.
    const QColor first = frameColour(file, QStringLiteral("0"));
    QVERIFY2(near(first, now, 32) && distance(first, now) < distance(first, earlier), qPrintable(first.name()));
}

void TestEngineVideo::record_hlsList_keepsListLengthAndDeletesOldSegments()
{
    // lastPartSeconds 2 keeps 2 / 2 + 3 = 4 segments of 2 s in the list.
    const QString path = recordingsDir() + QStringLiteral("/hls/video");
    QDir().mkpath(QFileInfo(path).path());
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, OutputFormat::M3U8, 2, QStringLiteral("auto"), 0);
    Recording recording;
    QVERIFY(startAndWaitActive(recording));
    // Until the list rolled over: the first segment left it and was deleted.
    const QString firstSegment = QFileInfo(path).path() + QStringLiteral("/video0.ts");
    const bool rolledOver = SCTestEnv::waitFor([&] {
        const QString list = readText(path + QStringLiteral(".m3u8"));
        return list.count(QStringLiteral("#EXTINF")) == 4 && !list.contains(QLatin1String("video0.ts"))
            && !QFileInfo::exists(firstSegment);
    }, 60000);
    QCOMPARE(engine.stopRecording(false), 0);
    QVERIFY2(rolledOver, qPrintable(readText(path + QStringLiteral(".m3u8"))));

    const QString list = readText(path + QStringLiteral(".m3u8"));
    QCOMPARE(list.count(QStringLiteral("#EXTINF")), 4);
    QVERIFY2(!list.contains(QLatin1String("video0.ts")), qPrintable(list));
    QVERIFY(!QFileInfo::exists(QFileInfo(path).path() + QStringLiteral("/video0.ts")));
    const QStringList onDisk = QDir(QFileInfo(path).path()).entryList({ QStringLiteral("*.ts") });
    QVERIFY2(onDisk.size() <= 5, qPrintable(onDisk.join(QLatin1Char(' '))));
}

void TestEngineVideo::record_croppedRegion_hasRegionSize_data()
{
    QTest::addColumn<QRect>("region");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("expected");

    // The caller sizes the video to the region rounded up to a multiple of 4; the engine makes odd sizes even.
    QTest::newRow("multiple of 4") << QRect(100, 50, 640, 360) << QSize(640, 360) << QSize(640, 360);
    QTest::newRow("rounded up to 4") << QRect(300, 200, 501, 301) << QSize(504, 304) << QSize(504, 304);
    QTest::newRow("odd made even") << QRect(10, 20, 333, 211) << QSize(333, 211) << QSize(334, 212);
}

void TestEngineVideo::record_croppedRegion_hasRegionSize()
{
    QFETCH(QRect, region);
    QFETCH(QSize, requested);
    QFETCH(QSize, expected);

    QVERIFY(engine.updateRecordItem(firstTarget(engine).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, region.left(),
        1920 - region.right() - 1, region.top(), 1080 - region.bottom() - 1));
    const QSize canvas((requested.width() + 1) & ~1, (requested.height() + 1) & ~1);
    QCOMPARE(engine.resetVideo(canvas.width(), canvas.height(), canvas.width(), canvas.height(), 30), 0);
    // A red patch on exactly the region of a black screen: the recording is red all over only when it
    // shows that region and nothing around it.
    QCOMPARE(SCTestEnv::run(QStringLiteral("xsetroot"), { QStringLiteral("-solid"), QStringLiteral("black") }), 0);
    QWidget patch;
    patch.setWindowFlags(Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    patch.setStyleSheet(QStringLiteral("background: #ff0000"));
    patch.setGeometry(region);
    patch.show();
    QVERIFY(QTest::qWaitForWindowExposed(&patch));

    const Recording recording = record(OutputFormat::MP4, requested.width(), requested.height(), QStringLiteral("region"));
    QCOMPARE(recording.stopResult, 0);
    const QString file = recording.path + QStringLiteral(".mp4");
    const QJsonObject video = firstVideoStream(probe(file));
    QCOMPARE(QSize(video.value(QStringLiteral("width")).toInt(), video.value(QStringLiteral("height")).toInt()), expected);
    // The size rounded up takes in a few pixels beyond the region: red within a few percent.
    const QColor shown = frameColour(file, QStringLiteral("1"));
    QVERIFY2(near(shown, QColor(255, 0, 0), 40), qPrintable(shown.name()));
}

void TestEngineVideo::pause_shortensDurationByPausedTime()
{
    SCStatusLog statuses(engine);
    const QString path = recordingsDir() + QStringLiteral("/paused");
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("auto"), 0);
    Recording recording;
    SCRecordingStretch running;
    running.starting();
    QVERIFY(startAndWaitActive(recording));
    running.started();
    running.runFor(1000);
    running.ending(engine);
    QCOMPARE(engine.pauseRecording(), 0);
    running.ended();
    QTest::qWait(2000);
    QVERIFY(engine.isRecordingStart());
    running.starting();
    QCOMPARE(engine.pauseRecording(), 0);
    running.started();
    running.runFor(1000);
    running.ending(engine);
    QCOMPARE(engine.stopRecording(false), 0);
    running.ended();

    QCOMPARE(statuses.codes(), (QList<int> { 0, 1, 0, 2 }));
    const QJsonObject probed = probe(path + QStringLiteral(".mp4"));
    // Only the time it ran counts, not the 2 s paused.
    const double seconds = duration(probed);
    QVERIFY2(running.holds(seconds, kDurationTolerance), qPrintable(running.describe(seconds)));
}

void TestEngineVideo::stop_releasesLastOutputReference()
{
    const QString path = recordingsDir() + QStringLiteral("/released");
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("auto"), 0);
    Recording recording;
    QVERIFY(startAndWaitActive(recording));
    OBSWeakOutputAutoRelease weak = obs_output_get_weak_output(engine.output);
    QVERIFY(waitForFrames(engine, 15));
    QCOMPARE(engine.stopRecording(false), 0);

    OBSOutputAutoRelease stillThere = obs_weak_output_get_output(weak);
    QVERIFY(!stillThere);
    QVERIFY(!engine.isRecordingStart());
    QVERIFY(duration(probe(path + QStringLiteral(".mp4"))) > 0.0);
}

void TestEngineVideo::record_withBothSoundSources_writesOneMixedTrack_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("audioCodec");

    QTest::newRow("mp4") << OutputFormat::MP4 << "mp4" << "aac";
    QTest::newRow("avi") << OutputFormat::AVI << "avi" << "mp3";
    QTest::newRow("flv") << OutputFormat::FLV << "flv" << "mp3";
    QTest::newRow("m3u8") << OutputFormat::M3U8 << "m3u8" << "aac";
    // Sound alone takes no frame path: once is enough.
    if (onSoftwareFramePath())
        return;
    QTest::newRow("mp3") << OutputFormat::MP3 << "mp3" << "mp3";
    QTest::newRow("aac") << OutputFormat::AAC << "aac" << "aac";
    QTest::newRow("flac") << OutputFormat::FLAC << "flac" << "flac";
}

void TestEngineVideo::record_withBothSoundSources_writesOneMixedTrack()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, extension);
    QFETCH(QString, audioCodec);

    setSoundSources(true);
    const Recording recording = record(format, 1920, 1080, QStringLiteral("sound_") + extension);
    QCOMPARE(recording.startResult, 0);
    QCOMPARE(recording.stopResult, 0);
    QCOMPARE(engine.mixers, uint64_t(1));

    const QJsonObject probed = probe(recording.path + QLatin1Char('.') + extension);
    QStringList audio;
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("audio"))
            audio.append(stream.toObject().value(QStringLiteral("codec_name")).toString());
    }
    QCOMPARE(audio, QStringList { audioCodec });
    const double seconds = duration(recording.path + QLatin1Char('.') + extension);
    QVERIFY2(recording.stretch.holds(seconds, kDurationTolerance), qPrintable(recording.stretch.describe(seconds)));
}

void TestEngineVideo::record_audioOnlyWithoutSoundSource_isRefused()
{
    SCStatusLog statuses(engine);
    const QString path = recordingsDir() + QStringLiteral("/silent");
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, OutputFormat::AAC, 0, QStringLiteral("auto"), 0);
    QCOMPARE(engine.startRecording(), -1);
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QVERIFY(!engine.isRecordingStart());
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".aac")));
    QVERIFY(readText(logPath).contains(QLatin1String("AAC records sound only")));
}

void TestEngineVideo::record_windowThenScreen_eachTakesTheChosenFramePath()
{
    // A window recording takes the chosen path as a screen recording does, and so does a screen
    // recording after it; libobs's canvas keeps its full size for the path that draws on it.
    const QString path = recordingsDir() + QStringLiteral("/window");
    const auto setUp = [&] {
        engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("auto"), 0);
    };
    setUp();
    QCOMPARE(obs_output_video(engine.output) != obs_get_video(), onSoftwareFramePath());

    QCOMPARE(engine.addSceneSource(RECORD_TYPE_WINDOW), 0);
    setUp();
    QCOMPARE(obs_output_video(engine.output) != obs_get_video(), onSoftwareFramePath());
    obs_video_info canvas {};
    QVERIFY(obs_get_video_info(&canvas));
    if (!onSoftwareFramePath())
        QCOMPARE(QSize(int(canvas.base_width), int(canvas.base_height)), QSize(1920, 1080));
    Recording recording;
    QVERIFY(startAndWaitActive(recording));
    QVERIFY(waitForFrames(engine, 30));
    QCOMPARE(engine.stopRecording(false), 0);
    QVERIFY(duration(probe(path + QStringLiteral(".mp4"))) > 0.5);

    QCOMPARE(engine.addSceneSource(RECORD_TYPE_DISPLAY), 0);
    engine.searchRecordTargets(RECORD_TYPE_DISPLAY);
    QVERIFY(engine.updateRecordItem(firstTarget(engine).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0, 0, 0, 0));
    setUp();
    QCOMPARE(obs_output_video(engine.output) != obs_get_video(), onSoftwareFramePath());
}


void TestEngineVideo::stop_writesEveryFrameCapturedBeforeIt_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<bool>("pausedAtStop");
    QTest::newRow("mp4") << OutputFormat::MP4 << "mp4" << false;
    QTest::newRow("mp4, stopped while paused") << OutputFormat::MP4 << "mp4" << true;
    QTest::newRow("avi") << OutputFormat::AVI << "avi" << false;
}

void TestEngineVideo::stop_writesEveryFrameCapturedBeforeIt()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, extension);
    QFETCH(bool, pausedAtStop);
    const QString path = recordingsDir() + QStringLiteral("/frames_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').remove(u',');
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, format, 0, QStringLiteral("auto"), 0);
    Recording recording;
    QVERIFY(startAndWaitActive(recording));
    QVERIFY(SCTestEnv::waitFor([&] { return obs_output_get_total_frames(engine.output) >= 60; }, 30000));
    if (pausedAtStop) {
        QCOMPARE(engine.pauseRecording(), 0);
        QTest::qWait(300);
    }
    const int captured = obs_output_get_total_frames(engine.output);
    QCOMPARE(engine.stopRecording(false), 0);

    // Every frame captured before the stop request; one that arrived while the stop began may follow.
    const int written = decodedFrames(path + u'.' + extension);
    QVERIFY2(written >= captured && written <= captured + 1, qPrintable(QStringLiteral("%1 of %2").arg(written).arg(captured)));
}

void TestEngineVideo::record_cutShort_isRepairedUpToTheCut_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("extension");
    QTest::newRow("mp4") << OutputFormat::MP4 << "mp4";
    QTest::newRow("avi") << OutputFormat::AVI << "avi";
    QTest::newRow("flv") << OutputFormat::FLV << "flv";
    QTest::newRow("gif") << OutputFormat::GIF << "gif";
    QTest::newRow("mp3") << OutputFormat::MP3 << "mp3";
    QTest::newRow("aac") << OutputFormat::AAC << "aac";
    QTest::newRow("flac") << OutputFormat::FLAC << "flac";
}

void TestEngineVideo::record_cutShort_isRepairedUpToTheCut()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, extension);
    const bool sound = int(format) >= int(OutputFormat::MP3);
    setSoundSources(sound);
    // What a kill leaves: the file as it is on the disk while the recording runs.
    const QString path = recordingsDir() + QStringLiteral("/cut_") + extension;
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, format, 0, QStringLiteral("auto"), 0);
    Recording recording;
    recording.stretch.starting();
    QVERIFY(startAndWaitActive(recording));
    recording.stretch.started();
    // Until 5 s of pictures went to the encoder (sound alone: 5 s by the clock).
    if (sound)
        recording.stretch.runFor(5000);
    else
        QVERIFY(SCTestEnv::waitFor([&] { return obs_output_get_total_frames(engine.output) >= 150; }, 60000));
    recording.stretch.ending();
    const QString copy = recordingsDir() + QStringLiteral("/cut_copy.") + extension;
    QFile::remove(copy);
    QVERIFY(QFile::copy(path + u'.' + extension, copy));
    recording.stretch.ended();
    QCOMPARE(engine.stopRecording(false), 0);

    const SCRecordingJournal journal(recordingsDir(), QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR));
    SCRecordingJournal::Entry cut;
    cut.path = copy;
    cut.kind = sound ? QStringLiteral("audio") : QStringLiteral("video");
    QVERIFY(journal.repair(cut));
    // Everything before the cut plays, but at most the last fragment (2 s) and a little more.
    const double seconds = duration(copy);
    const double before = sound ? recording.stretch.leastSeconds() : 150 / 30.0;
    QVERIFY2(seconds >= before - 2.5
            && seconds <= recording.stretch.mostSeconds() + kDurationTolerance,
        qPrintable(recording.stretch.describe(seconds)));
    QCOMPARE(decodeErrors(copy), QString());
}

void TestEngineVideo::stop_mp4_hasFullDurationAndSeeks()
{
    const QString path = recordingsDir() + QStringLiteral("/seekable");
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("auto"), 0);
    Recording recording;
    recording.stretch.starting();
    QVERIFY(startAndWaitActive(recording));
    recording.stretch.started();
    recording.stretch.runFor(5000);
    recording.stretch.ending(engine);
    QCOMPARE(engine.stopRecording(false), 0);
    recording.stretch.ended();

    const QString file = path + QStringLiteral(".mp4");
    const double seconds = duration(probe(file));
    QVERIFY2(recording.stretch.holds(seconds, kDurationTolerance), qPrintable(recording.stretch.describe(seconds)));
    QCOMPARE(decodeErrors(file), QString());
    // A seek to one second before the end lands there: the frames decoded from it are the last second's.
    const int fromLastSecond = [&] {
        const QString out = SCTestEnv::runText(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(seconds - 1.0), QStringLiteral("-i"), file,
                QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"), QStringLiteral("framecrc"), QStringLiteral("-") },
            60000);
        return int(out.split(u'\n').filter(QRegularExpression(QStringLiteral("^0,"))).size());
    }();
    QVERIFY2(fromLastSecond > 0 && fromLastSecond <= 30 * 1.5, qPrintable(QString::number(fromLastSecond)));
}

void TestEngineVideo::record_mp4_firstFragmentLandsWithinTheFirstSecond()
{
    setSoundSources(false);
    const QString path = recordingsDir() + QStringLiteral("/first-fragment");
    engine.setupFFmpeg(path, 1920, 1080, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("auto"), 0);
    Recording recording;
    QVERIFY(startAndWaitActive(recording));
    const QString file = path + QStringLiteral(".mp4");
    QVERIFY(SCTestEnv::waitFor([&] { return holdsCompleteFragment(SCTestEnv::readFile(file)); }, kStartTimeoutMs));
    // The frames the output had taken when the first fragment was on the disk: one second's at most.
    const int taken = int(obs_output_get_total_frames(engine.output));
    QCOMPARE(engine.stopRecording(false), 0);
    obs_video_info video {};
    QVERIFY(obs_get_video_info(&video));
    const int oneSecond = int(video.fps_num / std::max<uint32_t>(1, video.fps_den));
    QVERIFY2(taken > 0 && taken <= oneSecond, qPrintable(QStringLiteral("%1 frames of %2 a second").arg(taken).arg(oneSecond)));
}

QTEST_MAIN(TestEngineVideo)
#include "tst-engine-video.moc"
