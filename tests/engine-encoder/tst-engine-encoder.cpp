#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>

using namespace SCEngineFixture;

namespace {

constexpr int kRecordMs = 1500;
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

    void start_whenGpuFfmpegEncoderCannotOpen_restartsWithX264();
    void start_whenGpuTextureEncoderFails_restartsWithX264();
    void recording_whenGpuEncoderFailsMidway_continuesInNewFileAndKeepsFirst();
    void recording_whenRestartFailsAgain_reportsStoppedWithoutSecondRestart();
    void recording_whenGpuOutputEndsCleanly_reportsStopped();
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
    QTest::qWait(kRecordMs);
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
    QVERIFY(engine.usingTexturePath);
    QVERIFY(readText(logPath).contains(QLatin1String("GPU texture path enabled")));
    const int restartsBefore = logCount(QStringLiteral("Recording restarted with software x264"));

    QCOMPARE(engine.startRecording(), 0);
    QCOMPARE(statuses.codes(), QList<int> { 0 });
    QVERIFY(readText(logPath).contains(QLatin1String("[encoder] Hardware H.264 failed to start; retrying with x264")));
    QVERIFY(waitForRestart(restartsBefore + 1));
    QVERIFY(!engine.usingTexturePath);
    QTest::qWait(kRecordMs);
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
    QTest::qWait(kRecordMs);

    obs_output_signal_stop(engine.output, OBS_OUTPUT_ENCODE_ERROR);
    QVERIFY(waitForRestart(restartsBefore + 1));
    QCOMPARE(statuses.codes(), QList<int> { 0 });
    QTest::qWait(kRecordMs);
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

    obs_output_signal_stop(engine.output, OBS_OUTPUT_SUCCESS);
    QVERIFY(statuses.waitForCount(2, 1, kWaitMs));
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QVERIFY(!engine.isRecordingStart());
    QCOMPARE(engine.recordingFiles(), QStringList { path + QStringLiteral(".mp4") });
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
