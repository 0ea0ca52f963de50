#include "sc-engine-fixture.h"
#include "foundation/sc-logger.h"
#include "sc-test-env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <limits>

using namespace SCEngineFixture;

namespace {

constexpr int kRecordMs = 2000;
constexpr int kWriteTimeoutMs = 10000;
constexpr int kLevelTimeoutMs = 5000;
constexpr float kAudibleMeterDb = -40.0f;
constexpr double kAudibleMeanDb = -35.0;
constexpr const char* kSystemSink = "zentravo_test_sink";
constexpr const char* kMicrophoneSink = "zentravo_test_source_sink"; // the test microphone records its monitor
// Sound is what these tests check: a small, empty picture keeps the software renderer's load low.
constexpr QSize kVideoSize(320, 240);

// The engine with its sound members in reach.
class SCAudioTestEngine : public SCTestEngine {
public:
    using OBSWrapper::microphoneIds;
    using OBSWrapper::microphoneNames;
    using OBSWrapper::playerIds;
    using OBSWrapper::playerNames;
};

// The loudest channel in dBFS; exact zeros are the engine's "no levels yet", not 0 dBFS.
float loudest(const float* values)
{
    float result = -std::numeric_limits<float>::infinity();
    for (int i = 0; i < 8; ++i) {
        if (values[i] != 0.0f)
            result = std::max(result, values[i]);
    }
    return result;
}

bool allZero(const float* values)
{
    return std::all_of(values, values + 8, [](float v) { return v == 0.0f; });
}

// ffmpeg's volumedetect mean volume of the file's audio in dB; NaN when there is none.
double meanVolume(const QString& path)
{
    QString out;
    SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
        { "-hide_banner", "-nostats", "-i", path, "-map", "0:a:0", "-af", "volumedetect", "-f", "null", "-" }, &out);
    const QRegularExpressionMatch match = QRegularExpression("mean_volume: (-?[0-9.]+) dB").match(out);
    return match.hasMatch() ? match.captured(1).toDouble() : std::numeric_limits<double>::quiet_NaN();
}

// The samples per channel that ffmpeg decodes from the file's first audio stream.
qint64 decodedSamples(const QString& path)
{
    QString out;
    SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe"),
        { "-v", "error", "-select_streams", "a:0", "-show_entries", "frame=nb_samples", "-of", "csv=p=0", path }, &out);
    qint64 samples = 0;
    for (const QString& line : out.split('\n', Qt::SkipEmptyParts))
        samples += line.trimmed().toLongLong();
    return samples;
}

QList<QJsonObject> audioStreams(const QJsonObject& probed)
{
    QList<QJsonObject> streams;
    for (const QJsonValue& stream : probed.value("streams").toArray()) {
        if (stream.toObject().value("codec_type").toString() == "audio")
            streams.append(stream.toObject());
    }
    return streams;
}

}

class TestEngineAudio : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void devices_listDefaultSystemSoundAndServerMicrophones();
    void playerMeter_withToneInDefaultSink_risesAboveMinus40();
    void playerMeter_withoutMicrophoneMeter_emitsMicrophoneZeros();
    void levels_notShown_stopUntilShownAgain();
    void microphone_switchedOnTwice_keepsOneSourceOnChannel2();
    void microphone_switchedOff_clearsMixAndEmitsZerosOnce();
    void levelCallback_fillsOnlyItsRole();
    void record_mp4WithSystemSound_hasOneAudibleStereoAacTrack();
    void record_withMicrophoneAndSystemSound_hasOneMixedTrack();
    void record_audioOnly_isAudibleStereo_data();
    void record_audioOnly_isAudibleStereo();
    void record_audioOnlyWithoutSound_isRefusedWithError();
    void record_flac_headerDeclaresEverySampleItHolds();

private:
    void playTone(const char* sink, int frequency);
    QString record(OutputFormat format, const QString& name, int* startResult = nullptr);

    SCAudioTestEngine engine;
    QString logPath;
    QList<QProcess*> players;
};

void TestEngineAudio::initTestCase()
{
    QVERIFY(startEngine(engine, &logPath));
    QVERIFY(engine.updateRecordItem(firstTarget(engine).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0,
        1920 - kVideoSize.width(), 0, 1080 - kVideoSize.height()));
    QCOMPARE(engine.resetVideo(kVideoSize.width(), kVideoSize.height(), kVideoSize.width(), kVideoSize.height(), 30), 0);
    obs_set_output_source(0, nullptr); // nothing shown, so the screen is not captured
    QCOMPARE(engine.audioChannel(), 2);
    playTone(kSystemSink, 440);
}

void TestEngineAudio::cleanupTestCase()
{
    for (QProcess* player : players) {
        player->kill();
        player->waitForFinished(2000);
        delete player;
    }
}

// A long sine tone played into `sink` until the test ends.
void TestEngineAudio::playTone(const char* sink, int frequency)
{
    const QString wav = SCTestEnv::sandbox() + QStringLiteral("/tone-%1.wav").arg(frequency);
    QCOMPARE(SCTestEnv::run("sox", { "-n", "-r", "48000", "-c", "2", "-b", "16", wav, "synth", "120", "sine",
                                         QString::number(frequency), "vol", "0.5" }),
        0);
    auto* player = new QProcess;
    // A short latency keeps the test sink from gathering seconds of sound before its monitor sees any.
    player->start("paplay", { QStringLiteral("--device=%1").arg(sink), "--latency-msec=20", wav });
    QVERIFY(player->waitForStarted(5000));
    players.append(player);
}

QString TestEngineAudio::record(OutputFormat format, const QString& name, int* startResult)
{
    const QString base = recordingsDir() + "/" + name;
    engine.setupFFmpeg(base, kVideoSize.width(), kVideoSize.height(), 30, SCRecordingQuality::Standard, format, 0,
        "software", 0);
    const int started = engine.startRecording();
    if (startResult)
        *startResult = started;
    if (started != 0)
        return {};
    // The clock starts once the file is being written: a busy machine can take a while to get there.
    SCTestEnv::waitFor([&] { return engine.output && obs_output_get_total_bytes(engine.output) > 0; }, kWriteTimeoutMs);
    QElapsedTimer clock;
    clock.start();
    SCTestEnv::waitFor([&] { return clock.elapsed() >= kRecordMs; }, kRecordMs + 1000);
    engine.stopRecording(false);
    return engine.recordingFiles().value(0);
}

void TestEngineAudio::devices_listDefaultSystemSoundAndServerMicrophones()
{
    engine.searchPlayerDevice();
    QCOMPARE(engine.playerNames, QStringList { "macOS Audio Capture" });
    QCOMPARE(engine.playerIds, QStringList { "default" });

    engine.searchMicrophoneDevice();
    QVERIFY2(engine.microphoneIds.contains("zentravo_test_mic"), qPrintable(engine.microphoneIds.join(", ")));
    QCOMPARE(engine.microphoneIds.size(), engine.microphoneNames.size());
    QVERIFY(engine.hasMicrophoneDevice());
}

void TestEngineAudio::playerMeter_withToneInDefaultSink_risesAboveMinus40()
{
    float loudestSeen = -std::numeric_limits<float>::infinity();
    const QMetaObject::Connection levels = connect(&engine, &OBSWrapper::playerVolumeDataChange, this,
        [&](const float* magnitude, const float* peak, const float*) {
            loudestSeen = std::max({ loudestSeen, loudest(magnitude), loudest(peak) });
        });
    engine.recordPlayerAudio(true, "default");
    engine.setPlayerVolmeter();
    QVERIFY(engine.playerSource);
    QCOMPARE(obs_source_get_id(engine.playerSource), "pulse_output_capture");
    QCOMPARE(obs_source_get_name(engine.playerSource), "Desktop Audio");

    const bool loud = SCTestEnv::waitFor([&] { return loudestSeen > kAudibleMeterDb; }, kLevelTimeoutMs);
    disconnect(levels);
    QVERIFY2(loud, qPrintable(QString::number(loudestSeen)));
    QCOMPARE(engine.playerChannelCount(), 2);
}

void TestEngineAudio::playerMeter_withoutMicrophoneMeter_emitsMicrophoneZeros()
{
    int emissions = 0;
    bool zeros = true;
    const QMetaObject::Connection levels = connect(&engine, &OBSWrapper::microphoneVolumeDataChange, this,
        [&](const float* magnitude, const float* peak, const float* inputPeak) {
            ++emissions;
            zeros = zeros && allZero(magnitude) && allZero(peak) && allZero(inputPeak);
        });
    QVERIFY(SCTestEnv::waitFor([&] { return emissions >= 5; }, 2000));
    disconnect(levels);
    QVERIFY(zeros);
}

void TestEngineAudio::levels_notShown_stopUntilShownAgain()
{
    // No level signal while no meter shows them, over ten periods of a meter of the test's own on
    // the same source (its levels keep coming: the source's sound goes on).
    int emissions = 0;
    const QMetaObject::Connection levels = connect(&engine, &OBSWrapper::playerVolumeDataChange, this,
        [&](const float*, const float*, const float*) { ++emissions; });
    engine.setLevelsShown(false);
    QCoreApplication::processEvents();
    emissions = 0;
    std::atomic<int> ticks { 0 };
    const auto tick = [](void* data, const float*, const float*, const float*) { ++*static_cast<std::atomic<int>*>(data); };
    obs_volmeter_t* own = obs_volmeter_create(OBS_FADER_LOG);
    QVERIFY(obs_volmeter_attach_source(own, engine.playerSource));
    obs_volmeter_add_callback(own, tick, &ticks);
    const bool ticked = SCTestEnv::waitFor([&] { return ticks >= 10; }, 5000);
    obs_volmeter_remove_callback(own, tick, &ticks);
    obs_volmeter_detach_source(own);
    obs_volmeter_destroy(own);
    QVERIFY(ticked);
    QCOMPARE(emissions, 0);

    engine.setLevelsShown(true);
    const bool resumed = SCTestEnv::waitFor([&] { return emissions >= 5; }, 2000);
    disconnect(levels);
    QVERIFY(resumed);
}

void TestEngineAudio::microphone_switchedOnTwice_keepsOneSourceOnChannel2()
{
    engine.recordMicrophoneAudio(true, "default");
    obs_source_t* first = engine.microphoneSource;
    QVERIFY(first);
    QCOMPARE(obs_source_get_id(first), "pulse_input_capture");
    QCOMPARE(obs_source_get_name(first), "Mic/Aux");
    engine.setMicrophoneVolmeter();
    QCOMPARE(static_cast<obs_source_t*>(engine.microphoneSource), first);

    engine.recordMicrophoneAudio(true, "default");
    QCOMPARE(static_cast<obs_source_t*>(engine.microphoneSource), first);
    OBSSourceAutoRelease onChannel = obs_get_output_source(2);
    QCOMPARE(static_cast<obs_source_t*>(onChannel), first);
    QVERIFY(obs_source_enabled(first));
}

void TestEngineAudio::microphone_switchedOff_clearsMixAndEmitsZerosOnce()
{
    engine.createOutputMode();
    obs_output_set_mixers(engine.output, 3);
    QList<bool> emittedZeros;
    const QMetaObject::Connection levels = connect(&engine, &OBSWrapper::microphoneVolumeDataChange, this,
        [&](const float* magnitude, const float* peak, const float* inputPeak) {
            emittedZeros.append(allZero(magnitude) && allZero(peak) && allZero(inputPeak));
        },
        Qt::DirectConnection);
    engine.recordMicrophoneAudio(false, "default");
    disconnect(levels);
    QCOMPARE(emittedZeros, QList<bool> { true });
    QVERIFY(!engine.microphoneSource);
    QCOMPARE(obs_output_get_mixers(engine.output), size_t(2));
    OBSSourceAutoRelease onChannel = obs_get_output_source(2);
    QVERIFY(!onChannel);

    engine.recordMicrophoneAudio(false, "default");
    QCOMPARE(obs_output_get_mixers(engine.output), size_t(2));
}

void TestEngineAudio::levelCallback_fillsOnlyItsRole()
{
    // Silence the system sound's own callbacks so only the values below arrive.
    engine.recordPlayerAudio(false, "default");
    OBSWrapper::obsVolumeLevel(nullptr, nullptr, nullptr, nullptr);

    SoundDeviceIdentifier player { SoundDeviceIdentifier::Player, &engine, nullptr };
    const float magnitude[8] = { -12, -13, -14, -15, -16, -17, -18, -19 };
    const float peak[8] = { -6, -6, -6, -6, -6, -6, -6, -6 };
    const float inputPeak[8] = { -3, -3, -3, -3, -3, -3, -3, -3 };
    OBSWrapper::obsVolumeLevel(&player, magnitude, peak, inputPeak);

    bool playerSeen = false;
    bool microphoneZero = true;
    const QMetaObject::Connection playerLevels = connect(&engine, &OBSWrapper::playerVolumeDataChange, this,
        [&](const float* m, const float* p, const float* i) {
            playerSeen = std::equal(m, m + 8, magnitude) && std::equal(p, p + 8, peak) && std::equal(i, i + 8, inputPeak);
        });
    const QMetaObject::Connection microphoneLevels = connect(&engine, &OBSWrapper::microphoneVolumeDataChange, this,
        [&](const float* m, const float*, const float*) { microphoneZero = microphoneZero && allZero(m); });
    const bool seen = SCTestEnv::waitFor([&] { return playerSeen; }, 2000);
    disconnect(playerLevels);
    disconnect(microphoneLevels);
    QVERIFY(seen);
    QVERIFY(microphoneZero);
}

void TestEngineAudio::record_mp4WithSystemSound_hasOneAudibleStereoAacTrack()
{
    engine.recordMicrophoneAudio(false, "default");
    engine.recordPlayerAudio(true, "default");
    const QString path = record(OutputFormat::MP4, "system-sound");
    QVERIFY(QFileInfo::exists(path));
    const QList<QJsonObject> streams = audioStreams(probe(path));
    QCOMPARE(streams.size(), 1);
    QCOMPARE(streams[0].value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(streams[0].value("sample_rate").toString(), QStringLiteral("48000"));
    QCOMPARE(streams[0].value("channels").toInt(), 2);
    const double mean = meanVolume(path);
    QVERIFY2(mean > kAudibleMeanDb, qPrintable(QString::number(mean)));
}

void TestEngineAudio::record_withMicrophoneAndSystemSound_hasOneMixedTrack()
{
    playTone(kMicrophoneSink, 880);
    engine.recordPlayerAudio(true, "default");
    engine.recordMicrophoneAudio(true, "default");
    QVERIFY(engine.microphoneSource && engine.playerSource);
    const QString path = record(OutputFormat::MP4, "both-sources");
    const QList<QJsonObject> streams = audioStreams(probe(path));
    QCOMPARE(streams.size(), 1);
    const double mean = meanVolume(path);
    QVERIFY2(mean > kAudibleMeanDb, qPrintable(QString::number(mean)));
}

void TestEngineAudio::record_audioOnly_isAudibleStereo_data()
{
    QTest::addColumn<OutputFormat>("format");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<QString>("extension");
    QTest::newRow("MP3") << OutputFormat::MP3 << "mp3" << "mp3";
    QTest::newRow("AAC") << OutputFormat::AAC << "aac" << "aac";
    QTest::newRow("FLAC") << OutputFormat::FLAC << "flac" << "flac";
}

void TestEngineAudio::record_audioOnly_isAudibleStereo()
{
    QFETCH(OutputFormat, format);
    QFETCH(QString, codec);
    QFETCH(QString, extension);
    engine.recordMicrophoneAudio(false, "default");
    engine.recordPlayerAudio(true, "default");
    const QString path = record(format, "audio-only-" + extension);
    QCOMPARE(QFileInfo(path).suffix(), extension);
    const QList<QJsonObject> streams = audioStreams(probe(path));
    QCOMPARE(streams.size(), 1);
    QCOMPARE(streams[0].value("codec_name").toString(), codec);
    QCOMPARE(streams[0].value("sample_rate").toString(), QStringLiteral("48000"));
    QCOMPARE(streams[0].value("channels").toInt(), 2);
    const double mean = meanVolume(path);
    QVERIFY2(mean > kAudibleMeanDb, qPrintable(QString::number(mean)));
}

void TestEngineAudio::record_audioOnlyWithoutSound_isRefusedWithError()
{
    engine.recordMicrophoneAudio(false, "default");
    engine.recordPlayerAudio(false, "default");
    SCStatusLog statuses(engine);
    int started = 0;
    record(OutputFormat::MP3, "no-sound", &started);
    QCOMPARE(started, -1);
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QVERIFY(readText(logPath).contains("no sound source is on"));
    QVERIFY(!QFileInfo::exists(recordingsDir() + "/no-sound.mp3"));
}

void TestEngineAudio::record_flac_headerDeclaresEverySampleItHolds()
{
    engine.recordMicrophoneAudio(false, "default");
    engine.recordPlayerAudio(true, "default");
    const QString path = record(OutputFormat::FLAC, "length");
    const QList<QJsonObject> streams = audioStreams(probe(path));
    QCOMPARE(streams.size(), 1);
    // The header's total (duration_ts, in samples) is what players show as the length.
    const qint64 declared = streams[0].value("duration_ts").toVariant().toLongLong();
    const qint64 decoded = decodedSamples(path);
    QVERIFY2(decoded > 0, qPrintable(path));
    QCOMPARE(declared, decoded);
    QVERIFY(duration(probe(path)) > 0.0);
}

QTEST_MAIN(TestEngineAudio)
#include "tst-engine-audio.moc"
