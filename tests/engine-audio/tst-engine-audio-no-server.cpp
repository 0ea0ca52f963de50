#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QJsonArray>
#include <QTest>

using namespace SCEngineFixture;

namespace {

constexpr int kRecordMs = 1500;
constexpr int kWriteTimeoutMs = 10000;
constexpr QSize kVideoSize(320, 240);

class SCNoServerTestEngine : public SCTestEngine {
public:
    using OBSWrapper::microphoneIds;
    using OBSWrapper::microphoneNames;
};

}

// Without a sound server the device lists hold only their fallback entry and a recording with
// sound switched on still records the picture.
class TestEngineAudioNoServer : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(startEngine(engine, nullptr));
        QVERIFY(engine.updateRecordItem(firstTarget(engine).toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0,
            1920 - kVideoSize.width(), 0, 1080 - kVideoSize.height()));
        QCOMPARE(engine.resetVideo(kVideoSize.width(), kVideoSize.height(), kVideoSize.width(), kVideoSize.height(), 30), 0);
    }

    void devices_withoutServer_listOnlyFallback()
    {
        engine.searchMicrophoneDevice();
        QCOMPARE(engine.microphoneNames, QStringList { "No Device" });
        QCOMPARE(engine.microphoneIds, QStringList { "default" });
        QVERIFY(!engine.hasMicrophoneDevice());
    }

    void record_withoutServer_goesOnWithoutSound()
    {
        engine.recordMicrophoneAudio(true, "default");
        engine.recordPlayerAudio(true, "default");
        engine.setPlayerVolmeter();
        engine.setMicrophoneVolmeter();
        const QString base = recordingsDir() + "/silent";
        engine.setupFFmpeg(base, kVideoSize.width(), kVideoSize.height(), 30, SCRecordingQuality::Standard,
            OutputFormat::MP4, 0, "software", 0);
        QCOMPARE(engine.startRecording(), 0);
        QVERIFY(waitForFrames(engine, kRecordMs * 30 / 1000, kWriteTimeoutMs + kRecordMs));
        QCOMPARE(engine.stopRecording(false), 0);
        const QJsonObject probed = probe(base + ".mp4");
        QVERIFY(codecs(probed).contains("h264"));
        QVERIFY(duration(probed) > 1.0);
    }

private:
    SCNoServerTestEngine engine;
};

QTEST_MAIN(TestEngineAudioNoServer)
#include "tst-engine-audio-no-server.moc"
