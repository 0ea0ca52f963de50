#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <atomic>

using namespace SCEngineFixture;

namespace {

constexpr int kRecordFrames = 45;
constexpr int kWaitMs = 15000;

// GPU encoder types this machine lacks. Registering them makes their providers "present"; they
// fail the way a missing or broken GPU does: the FFmpeg encoder they point at cannot open, and the
// texture encoder cannot be created when the output starts.
const char* fakeName(void*)
{
    return "Test GPU H.264";
}

void* failingCreate(obs_data_t*, obs_encoder_t*)
{
    return nullptr;
}

void fakeDestroy(void*) { }

bool fakeEncode(void*, encoder_frame*, encoder_packet*, bool* received)
{
    *received = false;
    return false;
}

bool fakeEncodeTexture(void*, uint32_t, int64_t, uint64_t, uint64_t*, encoder_packet*, bool* received)
{
    *received = false;
    return false;
}

void registerFakeEncoder(const char* id, uint32_t caps)
{
    obs_encoder_info info {};
    info.id = id;
    info.type = OBS_ENCODER_VIDEO;
    info.codec = "h264";
    info.get_name = fakeName;
    info.create = failingCreate;
    info.destroy = fakeDestroy;
    info.encode = fakeEncode;
    info.caps = caps;
    if (caps & OBS_ENCODER_CAP_PASS_TEXTURE)
        info.encode_texture = fakeEncodeTexture;
    obs_register_encoder(&info);
}

class EncoderTestEngine : public SCTestEngine {
public:
    using OBSWrapper::customBitrateKbps;
    using OBSWrapper::quality;
};

}

class TestEngineEncoder : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void availableHardwareVideoEncoders_listsProvidersWithRegisteredTypes();
    void configureH264Encoder_writesEncoderForRequest_data();
    void configureH264Encoder_writesEncoderForRequest();

    void presets_writeFormatKeys_data();
    void presets_writeFormatKeys();
    void setupFFmpeg_evensSizeAndHoldsCustomBitrate();

    void start_whenGpuFfmpegEncoderCannotOpen_restartsWithX264();
    void start_whenGpuTextureEncoderFails_restartsWithX264();
    void recording_whenGpuEncoderFailsMidway_continuesInNewFileAndKeepsFirst();
    void recording_whenRestartFailsAgain_reportsStoppedWithoutSecondRestart();
    void recording_whenGpuOutputEndsCleanly_reportsStopped();
    void setup_rightAfterOutputStoppedByItself_releasesItSafely();
    void start_whenX264OutputCannotOpenFile_reportsStoppedWithoutRestart();
    void pause_withoutRecording_returnsMinusOneAndEmitsNothing();
    void stop_withoutRecording_emitsStoppedAndReturnsZero();

private:
    QString newPath(const QString& name) const;
    bool waitForRestart(int restarts);
    int logCount(const QString& text) const;

    EncoderTestEngine engine;
    QString logPath;
};

void TestEngineEncoder::initTestCase()
{
    QVERIFY(startEngine(engine, &logPath));
    QCOMPARE(OBSWrapper::availableHardwareVideoEncoders(), QStringList());
    registerFakeEncoder("ffmpeg_nvenc", 0);
    registerFakeEncoder("h264_texture_amf", OBS_ENCODER_CAP_PASS_TEXTURE);
}

void TestEngineEncoder::cleanup()
{
    if (engine.isRecordingStart())
        engine.stopRecording(false);
}

QString TestEngineEncoder::newPath(const QString& name) const
{
    return recordingsDir() + QLatin1Char('/') + name;
}

int TestEngineEncoder::logCount(const QString& text) const
{
    return readText(logPath).count(text);
}

bool TestEngineEncoder::waitForRestart(int restarts)
{
    return SCTestEnv::waitFor(
        [&] {
            return logCount(QStringLiteral("Recording restarted with software x264")) >= restarts && engine.output
                && obs_output_active(engine.output);
        },
        kWaitMs);
}

void TestEngineEncoder::availableHardwareVideoEncoders_listsProvidersWithRegisteredTypes()
{
    QCOMPARE(OBSWrapper::availableHardwareVideoEncoders(), (QStringList { QStringLiteral("nvidia"), QStringLiteral("amd") }));
}

void TestEngineEncoder::configureH264Encoder_writesEncoderForRequest_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("customKbps");
    QTest::addColumn<bool>("gpu");
    QTest::addColumn<QString>("encoder");
    QTest::addColumn<QString>("options");

    const QString x264 = QStringLiteral("preset=ultrafast crf=21 tune=zerolatency profile=baseline");
    QTest::newRow("software") << "software" << 0 << false << "libx264" << x264;
    QTest::newRow("auto takes first present") << "auto" << 0 << true << "h264_nvenc"
                                              << "preset=p4 tune=hq rc=constqp qp=21 profile=high";
    QTest::newRow("trimmed, any case") << "  NVidia " << 0 << true << "h264_nvenc"
                                       << "preset=p4 tune=hq rc=constqp qp=21 profile=high";
    QTest::newRow("bitrate mode") << "nvidia" << 5000 << true << "h264_nvenc" << "preset=p4 tune=hq rc=cbr profile=high";
    QTest::newRow("b-frame quantiser") << "amd" << 0 << true << "h264_amf"
                                       << "usage=transcoding quality=balanced rc=cqp qp_i=21 qp_p=21 qp_b=23 profile=high";
    QTest::newRow("absent provider") << "intel" << 0 << false << "libx264" << x264;
    QTest::newRow("unknown provider") << "matrox" << 0 << false << "libx264" << x264;
    QTest::newRow("software with bitrate") << "software" << 5000 << false << "libx264"
                                           << "preset=ultrafast tune=zerolatency profile=baseline";
}

void TestEngineEncoder::configureH264Encoder_writesEncoderForRequest()
{
    QFETCH(QString, request);
    QFETCH(int, customKbps);
    QFETCH(bool, gpu);
    QFETCH(QString, encoder);
    QFETCH(QString, options);

    engine.quality = SCRecordingQuality::High;
    engine.customBitrateKbps = customKbps;
    OBSDataAutoRelease settings = obs_data_create();
    QCOMPARE(engine.configureH264Encoder(settings, request), gpu);
    QCOMPARE(QString::fromUtf8(obs_data_get_string(settings, "video_encoder")), encoder);
    QCOMPARE(obs_data_get_int(settings, "video_encoder_id"), 27);
    QVERIFY2(QString::fromUtf8(obs_data_get_string(settings, "video_settings")).startsWith(options),
        obs_data_get_string(settings, "video_settings"));
    if (request == QLatin1String("intel"))
        QVERIFY(readText(logPath).contains(QLatin1String("Requested GPU encoder 'intel' is unavailable; using libx264")));
}

void TestEngineEncoder::presets_writeFormatKeys_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("formatName");
    QTest::addColumn<QString>("videoEncoder");
    QTest::addColumn<QString>("audioEncoder");
    QTest::addColumn<QString>("muxerSettings");
    QTest::addColumn<int>("gopSize");
    QTest::addColumn<int>("scaleWidth");

    // Every file is written packet by packet; MP4 as fragments, one at every key frame (every 2 s) and
    // one after half a second at the latest.
    QTest::newRow("mp4") << 0 << "/r/x.mp4" << "mp4" << "libx264" << "aac"
                         << "movflags=frag_keyframe+empty_moov+default_base_moof frag_duration=500000 flush_packets=1" << 60 << 1280;
    QTest::newRow("avi") << 1 << "/r/x.avi" << "avi" << "mpeg4" << "libmp3lame" << "flush_packets=1" << 300 << 1280;
    QTest::newRow("flv") << 2 << "/r/x.flv" << "flv" << "flv" << "libmp3lame" << "flush_packets=1" << 300 << 1280;
    QTest::newRow("m3u8, last 5 s") << 3 << "/r/x.m3u8" << "hls" << "libx264" << "aac"
                                    << "hls_flags=delete_segments hls_list_size=5" << 60 << 1280;
    QTest::newRow("gif") << 4 << "/r/x.gif" << "gif" << "gif" << "none" << "flush_packets=1" << 300 << 1280;
    QTest::newRow("mp3") << 5 << "/r/x.mp3" << "mp3" << "png" << "libmp3lame" << "flush_packets=1" << 0 << 2;
    QTest::newRow("aac") << 6 << "/r/x.aac" << "aac" << "none" << "aac" << "flush_packets=1" << 0 << 0;
    QTest::newRow("flac") << 7 << "/r/x.flac" << "flac" << "png" << "flac" << "flush_packets=1" << 0 << 2;
}

void TestEngineEncoder::presets_writeFormatKeys()
{
    QFETCH(int, format);
    QFETCH(QString, url);
    QFETCH(QString, formatName);
    QFETCH(QString, videoEncoder);
    QFETCH(QString, audioEncoder);
    QFETCH(QString, muxerSettings);
    QFETCH(int, gopSize);
    QFETCH(int, scaleWidth);

    const QString path = QStringLiteral("/r/x");
    OBSData preset;
    switch (static_cast<OutputFormat>(format)) {
    case OutputFormat::MP4: preset = engine.mp4Settings(path, 30, 4000, 1280, 720); break;
    case OutputFormat::AVI: preset = engine.aviSettings(path, 30, 4000, 1280, 720); break;
    case OutputFormat::FLV: preset = engine.flvSettings(path, 30, 4000, 1280, 720); break;
    case OutputFormat::M3U8: preset = engine.m3u8Settings(path, 30, 4000, 1280, 720, 5); break;
    case OutputFormat::GIF: preset = engine.gifSettings(path, 30, 4000, 1280, 720); break;
    case OutputFormat::MP3: preset = engine.mp3Settings(path); break;
    case OutputFormat::AAC: preset = engine.aacSettings(path); break;
    case OutputFormat::FLAC: preset = engine.flacSettings(path); break;
    }
    QCOMPARE(QString::fromUtf8(obs_data_get_string(preset, "url")), url);
    QCOMPARE(QString::fromUtf8(obs_data_get_string(preset, "format_name")), formatName);
    QCOMPARE(QString::fromUtf8(obs_data_get_string(preset, "video_encoder")), videoEncoder);
    QCOMPARE(QString::fromUtf8(obs_data_get_string(preset, "audio_encoder")), audioEncoder);
    QCOMPARE(QString::fromUtf8(obs_data_get_string(preset, "muxer_settings")), muxerSettings);
    QCOMPARE(obs_data_get_int(preset, "gop_size"), gopSize);
    QCOMPARE(obs_data_get_int(preset, "scale_width"), scaleWidth);
    // GIF has no sound and AAC no picture; the audio-only files carry no "video" switch at all.
    QCOMPARE(obs_data_has_user_value(preset, "audio"), format == int(OutputFormat::GIF));
    QCOMPARE(obs_data_has_user_value(preset, "video"), format <= int(OutputFormat::GIF) || format == int(OutputFormat::AAC));
}

void TestEngineEncoder::setupFFmpeg_evensSizeAndHoldsCustomBitrate()
{
    engine.setupFFmpeg(newPath(QStringLiteral("sized")), 1921, 1079, 30, SCRecordingQuality::High, OutputFormat::AVI, 0,
        QStringLiteral("auto"), 500);
    QCOMPARE(obs_data_get_int(engine.outputSettings, "scale_width"), 1922);
    QCOMPARE(obs_data_get_int(engine.outputSettings, "scale_height"), 1080);
    QCOMPARE(obs_data_get_int(engine.outputSettings, "video_bitrate"), 1000);
    QVERIFY(readText(logPath).contains(QLatin1String("[encoder] Recording quality custom bitrate at 1922x1080@30: target 1000 kbit/s")));

    engine.setupFFmpeg(newPath(QStringLiteral("sized")), 1366, 768, 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
        QStringLiteral("software"), 0);
    QCOMPARE(obs_data_get_int(engine.outputSettings, "video_bitrate"), 4047);
    QVERIFY(!engine.usingHardwareEncoder);
}

void TestEngineEncoder::start_whenGpuFfmpegEncoderCannotOpen_restartsWithX264()
{
    SCStatusLog statuses(engine);
    const QString path = newPath(QStringLiteral("nvenc"));
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("nvidia"), 0);
    QVERIFY(engine.usingHardwareEncoder);
    const int restartsBefore = logCount(QStringLiteral("Recording restarted with software x264"));

    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(waitForRestart(restartsBefore + 1));
    QVERIFY(engine.isRecordingStart());
    QVERIFY(!engine.usingHardwareEncoder);
    QVERIFY(waitForFrames(engine, kRecordFrames));
    QCOMPARE(engine.stopRecording(false), 0);

    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QCOMPARE(engine.recordingFiles(), QStringList { path + QStringLiteral(".mp4") });
    const QJsonObject probed = probe(path + QStringLiteral(".mp4"));
    QCOMPARE(codecs(probed), QStringList { QStringLiteral("h264") });
    QVERIFY(duration(probed) > 0.5);
}

void TestEngineEncoder::start_whenGpuTextureEncoderFails_restartsWithX264()
{
    SCStatusLog statuses(engine);
    const QString path = newPath(QStringLiteral("texture"));
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("amd"), 0);
    if (onSoftwareFramePath()) {
        QVERIFY(!engine.usingTexturePath);
        QSKIP("texture encoders take libobs's rendered canvas, which the software frame path does not use");
    }
    QVERIFY(engine.usingTexturePath);
    QVERIFY(readText(logPath).contains(QLatin1String("GPU texture path enabled")));
    const int restartsBefore = logCount(QStringLiteral("Recording restarted with software x264"));

    QCOMPARE(engine.startRecording(), 0);
    QCOMPARE(statuses.codes(), QList<int> { 0 });
    QVERIFY(readText(logPath).contains(QLatin1String("[encoder] Hardware H.264 failed to start; retrying with x264")));
    QVERIFY(waitForRestart(restartsBefore + 1));
    QVERIFY(!engine.usingTexturePath);
    QVERIFY(waitForFrames(engine, kRecordFrames));
    QCOMPARE(engine.stopRecording(false), 0);

    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    const QJsonObject probed = probe(path + QStringLiteral(".mp4"));
    QCOMPARE(codecs(probed), QStringList { QStringLiteral("h264") });
    QVERIFY(duration(probed) > 0.5);
}

void TestEngineEncoder::recording_whenGpuEncoderFailsMidway_continuesInNewFileAndKeepsFirst()
{
    SCStatusLog statuses(engine);
    const QString path = newPath(QStringLiteral("midway"));
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    // As if a GPU FFmpeg encoder were writing: its error stop asks for the software restart.
    engine.usingHardwareEncoder = true;
    const int restartsBefore = logCount(QStringLiteral("Recording restarted with software x264"));
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(SCTestEnv::waitFor([&] { return obs_output_active(engine.output); }, kWaitMs));
    QVERIFY(waitForFrames(engine, kRecordFrames));

    obs_output_signal_stop(engine.output, OBS_OUTPUT_ENCODE_ERROR);
    QVERIFY(waitForRestart(restartsBefore + 1));
    QCOMPARE(statuses.codes(), QList<int> { 0 });
    QVERIFY(waitForFrames(engine, kRecordFrames));
    QCOMPARE(engine.stopRecording(false), 0);

    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    const QStringList files { path + QStringLiteral(".mp4"), path + QStringLiteral("_1.mp4") };
    QCOMPARE(engine.recordingFiles(), files);
    for (const QString& file : files) {
        const QJsonObject probed = probe(file);
        QCOMPARE(codecs(probed), QStringList { QStringLiteral("h264") });
        QVERIFY2(duration(probed) > 0.5, qPrintable(file));
    }
}

void TestEngineEncoder::recording_whenRestartFailsAgain_reportsStoppedWithoutSecondRestart()
{
    SCStatusLog statuses(engine);
    const QString path = newPath(QStringLiteral("twice"));
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    engine.usingHardwareEncoder = true;
    const int restartsBefore = logCount(QStringLiteral("Recording restarted with software x264"));
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(SCTestEnv::waitFor([&] { return obs_output_active(engine.output); }, kWaitMs));
    obs_output_signal_stop(engine.output, OBS_OUTPUT_ENCODE_ERROR);
    QVERIFY(waitForRestart(restartsBefore + 1));

    obs_output_signal_stop(engine.output, OBS_OUTPUT_ENCODE_ERROR);
    QVERIFY(statuses.waitForCount(2, 1, kWaitMs));
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QVERIFY(!engine.isRecordingStart());
    QCOMPARE(logCount(QStringLiteral("Recording restarted with software x264")), restartsBefore + 1);
}

void TestEngineEncoder::recording_whenGpuOutputEndsCleanly_reportsStopped()
{
    SCStatusLog statuses(engine);
    const QString path = newPath(QStringLiteral("clean"));
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    engine.usingHardwareEncoder = true;
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(SCTestEnv::waitFor([&] { return obs_output_active(engine.output); }, kWaitMs));
    // A receiver of the stopped status already sees a stopped engine.
    std::atomic<int> recordingWhenStopped { -1 };
    connect(&engine, &OBSWrapper::recordStatusChanged, &statuses, [&](int code) {
        if (code == 2)
            recordingWhenStopped = engine.isRecordingStart() ? 1 : 0;
    }, Qt::DirectConnection);

    obs_output_signal_stop(engine.output, OBS_OUTPUT_SUCCESS);
    QVERIFY(statuses.waitForCount(2, 1, kWaitMs));
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QVERIFY(!engine.isRecordingStart());
    QCOMPARE(recordingWhenStopped.load(), 0);
    QCOMPARE(engine.recordingFiles(), QStringList { path + QStringLiteral(".mp4") });
}

void TestEngineEncoder::setup_rightAfterOutputStoppedByItself_releasesItSafely()
{
    // The output's stop is reported while it still ends its data capture; a new setup at once must
    // not free its writer under a frame still on its way (this crashed now and then).
    for (int round = 0; round < 8; ++round) {
        SCStatusLog statuses(engine);
        const QString path = newPath(QStringLiteral("stopped-by-itself-%1").arg(round));
        engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
            QStringLiteral("software"), 0);
        QCOMPARE(engine.startRecording(), 0);
        QVERIFY(SCTestEnv::waitFor([&] { return obs_output_active(engine.output); }, kWaitMs));
        // Frames on their way to the output when it stops.
        QVERIFY(waitForFrames(engine, 3));
        obs_output_signal_stop(engine.output, OBS_OUTPUT_SUCCESS);
        QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
        engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
            QStringLiteral("software"), 0);
        QVERIFY(engine.output);
        QVERIFY(!obs_output_active(engine.output));
    }
}

void TestEngineEncoder::start_whenX264OutputCannotOpenFile_reportsStoppedWithoutRestart()
{
    SCStatusLog statuses(engine);
    const QString path = newPath(QStringLiteral("missing-folder/recording"));
    const int retriesBefore = logCount(QStringLiteral("retrying with x264"));
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    const int started = engine.startRecording();

    // libobs may refuse at once (-1) or report the failure through the output's stop a moment later.
    QVERIFY(statuses.waitForCount(2, 1, kWaitMs));
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QVERIFY(started == 0 || started == -1);
    QVERIFY(!engine.isRecordingStart());
    QCOMPARE(logCount(QStringLiteral("retrying with x264")), retriesBefore);
    QVERIFY(!QFileInfo::exists(path + QStringLiteral(".mp4")));
}

void TestEngineEncoder::pause_withoutRecording_returnsMinusOneAndEmitsNothing()
{
    SCStatusLog statuses(engine);
    QCOMPARE(engine.pauseRecording(), -1);
    QVERIFY(statuses.codes().isEmpty());
}

void TestEngineEncoder::stop_withoutRecording_emitsStoppedAndReturnsZero()
{
    SCStatusLog statuses(engine);
    QCOMPARE(engine.stopRecording(false), 0);
    QCOMPARE(statuses.codes(), QList<int> { 2 });
    QVERIFY(!engine.isRecordingStart());
}

QTEST_MAIN(TestEngineEncoder)
#include "tst-engine-encoder.moc"
