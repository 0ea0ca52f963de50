#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <atomic>

using namespace SCEngineFixture;

namespace {

constexpr int kWaitMs = 10000;
// Shortened stop bounds; the product waits 10 s, 10 s and 5 s.
constexpr OBSWrapper::StopWaits kShortWaits { 400, 400, 300 };
// Scheduling slack on a busy machine.

// Outputs standing in for a plug-in that hangs. The encoded kind ignores every stop request; the raw
// kind holds libobs's video thread in its frame callback, so releasing it never completes. Both let
// go once the test releases them.
std::atomic<bool> outputsHeld { true };
std::atomic<int> normalStops { 0 };
std::atomic<int> forcedStops { 0 };
std::atomic<bool> holdingFrame { false };
QMutex liveMutex;
QList<obs_output_t*> liveOutputs;

const char* stuckName(void*)
{
    return "Test output that never stops";
}

void* stuckCreate(obs_data_t*, obs_output_t* output)
{
    QMutexLocker lock(&liveMutex);
    liveOutputs.append(output);
    return output;
}

void stuckDestroy(void* data)
{
    QMutexLocker lock(&liveMutex);
    liveOutputs.removeAll(static_cast<obs_output_t*>(data));
}

bool anyLiveOutputActive()
{
    QMutexLocker lock(&liveMutex);
    for (obs_output_t* output : std::as_const(liveOutputs)) {
        if (obs_output_active(output))
            return true;
    }
    return false;
}

bool stuckStart(void* data)
{
    auto* output = static_cast<obs_output_t*>(data);
    if (!obs_output_can_begin_data_capture(output, 0))
        return false;
    if (obs_output_get_flags(output) & OBS_OUTPUT_ENCODED) {
        // The encoder draws from the video the engine gave the output, which is settled only now: the
        // start may have rebuilt the canvas, and with it the video there was at the output's creation.
        obs_encoder_set_video(obs_output_get_video_encoder(output), obs_output_video(output));
        if (!obs_output_initialize_encoders(output, 0))
            return false;
    }
    return obs_output_begin_data_capture(output, 0);
}

void stuckStop(void* data, uint64_t ts)
{
    ++(ts == 0 ? forcedStops : normalStops);
    if (!outputsHeld)
        obs_output_end_data_capture(static_cast<obs_output_t*>(data));
}

void stuckRawVideo(void*, video_data*)
{
    holdingFrame = true;
    while (outputsHeld)
        QThread::msleep(5);
    holdingFrame = false;
}

void ignorePacket(void*, encoder_packet*) { }

void ignoreFrame(void*, video_data*) { }

void closingDestroy(void* data)
{
    while (outputsHeld)
        QThread::msleep(5);
    stuckDestroy(data);
}

void registerStuckOutputs()
{
    obs_output_info encoded {};
    encoded.id = "zentravo_test_stuck_encoded";
    encoded.flags = OBS_OUTPUT_VIDEO | OBS_OUTPUT_ENCODED;
    encoded.get_name = stuckName;
    encoded.create = stuckCreate;
    encoded.destroy = stuckDestroy;
    encoded.start = stuckStart;
    encoded.stop = stuckStop;
    encoded.encoded_packet = ignorePacket;
    obs_register_output(&encoded);

    obs_output_info raw = encoded;
    raw.id = "zentravo_test_stuck_raw";
    raw.flags = OBS_OUTPUT_VIDEO;
    raw.encoded_packet = nullptr;
    raw.raw_video = stuckRawVideo;
    obs_register_output(&raw);

    obs_output_info closing = raw;
    closing.id = "zentravo_test_stuck_closing";
    closing.raw_video = ignoreFrame;
    closing.destroy = closingDestroy;
    obs_register_output(&closing);
}

// The real engine, whose output set-up can be told to build a stuck output instead.
class StopTestEngine : public SCTestEngine {
public:
    const char* stuckType = nullptr;

    bool createOutputMode() override
    {
        if (!stuckType)
            return OBSWrapper::createOutputMode();
        OBSOutputAutoRelease created = obs_output_create(stuckType, "stuck", nullptr, nullptr);
        output = created.Get();
        if (obs_output_get_flags(output) & OBS_OUTPUT_ENCODED) {
            OBSEncoderAutoRelease encoder = obs_video_encoder_create("obs_x264", "stuck_video", nullptr, nullptr);
            videoEncoder = encoder.Get();
            obs_output_set_video_encoder(output, videoEncoder);
        }
        return output != nullptr;
    }
};

}

class TestEngineStop : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void stop_whenOutputNeverStops_abandonsWithinBound_data();
    void stop_whenOutputNeverStops_abandonsWithinBound();
    void record_afterAbandonedOutput_recordsAgainAndReleasesIt();

private:
    void startStuck(const char* type);
    void releaseStuckOutputs();

    StopTestEngine engine;
    QString logPath;
};

void TestEngineStop::initTestCase()
{
    QVERIFY(startEngine(engine, &logPath));
    registerStuckOutputs();
}

void TestEngineStop::init()
{
    engine.setStopWaits(kShortWaits);
    outputsHeld = true;
    normalStops = 0;
    forcedStops = 0;
}

void TestEngineStop::cleanup()
{
    engine.stuckType = nullptr;
    releaseStuckOutputs();
}

void TestEngineStop::startStuck(const char* type)
{
    engine.stuckType = type;
    engine.setupFFmpeg(recordingsDir() + QStringLiteral("/stuck"), 1280, 720, 30, SCRecordingQuality::High,
        OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(SCTestEnv::waitFor([&] { return obs_output_active(engine.output); }, kWaitMs));
    if (qstrcmp(type, "zentravo_test_stuck_raw") == 0)
        QVERIFY(SCTestEnv::waitFor([] { return holdingFrame.load(); }, kWaitMs));
}

void TestEngineStop::releaseStuckOutputs()
{
    outputsHeld = false;
    {
        QMutexLocker lock(&liveMutex);
        for (obs_output_t* output : std::as_const(liveOutputs)) {
            if (obs_output_active(output))
                obs_output_end_data_capture(output);
        }
    }
    QVERIFY(SCTestEnv::waitFor([] { return !anyLiveOutputActive(); }, kWaitMs));
    QVERIFY(SCTestEnv::waitFor([] { return !holdingFrame; }, kWaitMs));
}

void TestEngineStop::stop_whenOutputNeverStops_abandonsWithinBound_data()
{
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("force");
    QTest::addColumn<int>("boundMs");
    QTest::addColumn<bool>("warnsBeforeForcing");
    QTest::addColumn<int>("expectedNormalStops");
    QTest::addColumn<int>("expectedForcedStops");

    // Encoded: the stop request waits, then the forced stop waits.
    QTest::newRow("encoded") << QByteArray("zentravo_test_stuck_encoded") << false
                             << kShortWaits.stopMs + kShortWaits.forcedMs << true << 1 << 1;
    QTest::newRow("encoded, forced") << QByteArray("zentravo_test_stuck_encoded") << true << kShortWaits.forcedMs
                                     << false << 0 << 1;
    // Raw frames whose data capture never ends: no stop request, only the forced stop.
    const int rawBound = kShortWaits.dataCaptureMs + kShortWaits.forcedMs;
    QTest::newRow("raw") << QByteArray("zentravo_test_stuck_raw") << false << rawBound << true << 0 << 1;
    QTest::newRow("raw, forced") << QByteArray("zentravo_test_stuck_raw") << true << rawBound << false << 0 << 1;
    // Stops at once, but never finishes closing its file.
    QTest::newRow("closing") << QByteArray("zentravo_test_stuck_closing") << false << kShortWaits.forcedMs << false
                             << 0 << -1;
}

void TestEngineStop::stop_whenOutputNeverStops_abandonsWithinBound()
{
    QFETCH(QByteArray, type);
    QFETCH(bool, force);
    QFETCH(int, boundMs);
    QFETCH(bool, warnsBeforeForcing);
    QFETCH(int, expectedNormalStops);
    QFETCH(int, expectedForcedStops);

    startStuck(type.constData());
    if (QTest::currentTestFailed())
        return;
    SCStatusLog statuses(engine);
    const int warningsBefore = readText(logPath).count(QLatin1String("forcing stop"));
    const int errorsBefore = readText(logPath).count(QLatin1String("abandoning it, the recording file may be incomplete"));

    QElapsedTimer clock;
    clock.start();
    QCOMPARE(engine.stopRecording(force), -1);
    const qint64 elapsed = clock.elapsed();

    // It waited out the waits it was given before giving up, and gave up while the output was still
    // stuck: the raw one still holds its frame. Its own longest waits (the defaults) never came into it.
    QVERIFY2(elapsed >= boundMs && elapsed < OBSWrapper::StopWaits {}.forcedMs, qPrintable(QString::number(elapsed)));
    if (type == "zentravo_test_stuck_raw")
        QVERIFY(holdingFrame);
    QCOMPARE(statuses.codes(), QList<int> { 2 });
    QVERIFY(!engine.isRecordingStart());
    QVERIFY(!engine.output);
    QCOMPARE(normalStops.load(), expectedNormalStops);
    if (expectedForcedStops >= 0)
        QCOMPARE(forcedStops.load(), expectedForcedStops);
    const QString log = readText(logPath);
    QCOMPARE(log.count(QLatin1String("forcing stop")) - warningsBefore, warnsBeforeForcing ? 1 : 0);
    if (warnsBeforeForcing)
        QVERIFY(log.contains(QLatin1String("[recording] output did not stop within 400 ms, forcing stop")));
    if (type == "zentravo_test_stuck_closing")
        QVERIFY(log.contains(QLatin1String("[recording] output did not close its file within 300 ms")));
    QCOMPARE(log.count(QLatin1String("abandoning it, the recording file may be incomplete")) - errorsBefore, 1);

    // Abandoned, not destroyed under the plug-in: its instance lives until it lets go.
    QMutexLocker lock(&liveMutex);
    QCOMPARE(liveOutputs.size(), 1);
}

void TestEngineStop::record_afterAbandonedOutput_recordsAgainAndReleasesIt()
{
    startStuck("zentravo_test_stuck_encoded");
    if (QTest::currentTestFailed())
        return;
    OBSWeakOutputAutoRelease abandoned = obs_output_get_weak_output(engine.output);
    QCOMPARE(engine.stopRecording(false), -1);

    // The next recording is a healthy one, stopped with the program's own waits: how fast a real
    // encoder finishes on a busy machine is not what this checks.
    engine.stuckType = nullptr;
    engine.setStopWaits(OBSWrapper::StopWaits {});
    SCStatusLog statuses(engine);
    const QString path = recordingsDir() + QStringLiteral("/again");
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(SCTestEnv::waitFor([&] { return obs_output_active(engine.output); }, kWaitMs));
    QVERIFY(waitForFrames(engine, 45));
    QCOMPARE(engine.stopRecording(false), 0);
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    const QJsonObject probed = probe(path + QStringLiteral(".mp4"));
    QCOMPARE(codecs(probed), QStringList { QStringLiteral("h264") });
    QVERIFY2(duration(probed) > 0.5, qPrintable(QString::number(duration(probed))));

    // Once the hung output has finally stopped, the next set-up lets go of it.
    releaseStuckOutputs();
    {
        OBSOutputAutoRelease held = obs_weak_output_get_output(abandoned);
        QVERIFY(held);
    }
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    OBSOutputAutoRelease released = obs_weak_output_get_output(abandoned);
    QVERIFY(!released);
}

QTEST_MAIN(TestEngineStop)
#include "tst-engine-stop.moc"
