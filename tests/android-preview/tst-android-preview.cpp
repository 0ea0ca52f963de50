// The Android live preview: the preview source's attempts against a fake adb and a test server that
// plays the forwarded port, and the recorder's decoding, frame cutting and cropping.
#include "phones/sc-android-preview-source.h"
#include "phones/sc-android-recorder.h"

#include "foundation/sc-logger.h"
#include "sc-fake-phone.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

constexpr int kSignalWaitMs = 20000;
constexpr int kCanvas = 960;
const QString kSerial = QStringLiteral("FAKE001");

bool consoleHas(const QString& text)
{
    for (const QString& message : SCTestEnv::consoleMessages()) {
        if (message.contains(text))
            return true;
    }
    return false;
}

QStringList consoleMatching(const QString& text)
{
    QStringList found;
    for (const QString& message : SCTestEnv::consoleMessages()) {
        if (message.contains(text))
            found << message;
    }
    return found;
}

// Plays the phone side of the forwarded port: accepts connections and sends `payload` to each.
class PhoneStreamServer : public QTcpServer {
public:
    explicit PhoneStreamServer(const QByteArray& payload = QByteArray())
        : payload(payload)
    {
        listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                ++connections;
                if (!this->payload.isEmpty())
                    socket->write(this->payload);
            }
        });
    }
    QByteArray payload;
    int connections = 0;
};

// One decoded canvas: a picture of `size` centred on transparent black, `colour` filled; with
// `hole` the centre pixel is transparent.
QByteArray canvasFrame(const QSize& size, const QColor& colour, bool hole = false)
{
    QImage canvas(kCanvas, kCanvas, QImage::Format_RGBA8888);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.fillRect(QRect(QPoint((kCanvas - size.width()) / 2, (kCanvas - size.height()) / 2), size), colour);
    painter.end();
    if (hole)
        canvas.setPixelColor(kCanvas / 2, kCanvas / 2, Qt::transparent);
    return QByteArray(reinterpret_cast<const char*>(canvas.constBits()), canvas.sizeInBytes());
}

}

class TestAndroidPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void source_invalidArguments_failInsideStart_data();
    void source_invalidArguments_failInsideStart();
    void source_stageFailures_data();
    void source_stageFailures();
    void source_streams_bytesAsSent_withServerArguments();
    void source_restartWhileStreaming_oldRemovesOnlyItsOwnForward();
    void source_stopDuringPush_removesFileOnly();
    void source_stopBeforePush_runsNoAdb();
    void source_hangingCleanup_isKilledAndGoesOn();
    void source_destructor_cleansUpBlocking();

    void preview_burstOfTwoAndAHalfFrames_keepsTheHalf();
    void preview_crop_data();
    void preview_crop();
    void preview_realStream_decodesToPictureSize_data();
    void preview_realStream_decodesToPictureSize();
    void preview_off_removesOwnForwardAndFile();
    void preview_missingTools_oneUnavailableThenBackOffToCap();

private:
    QString tool(const QString& name) const { return QDir(phone->toolsFolder()).filePath(name); }
    bool sessionsGone(const SCAndroidPreviewSource& source) const;
    void startSource(SCAndroidPreviewSource& source, const QString& serial, quint16 port) const
    {
        source.start(tool(QStringLiteral("adb")), tool(QStringLiteral("scrcpy")), tool(QStringLiteral("scrcpy-server")),
            serial, port);
    }
    // Starts a scrcpy-mode recording of the fake phone with the preview wanted.
    void startRecording(SCAndroidRecorder& recorder);

    std::unique_ptr<SCFakePhone> phone;
};

void TestAndroidPreview::initTestCase()
{
    SCLogger::instance()->initialize(QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("android-preview.log")));
    qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
}

void TestAndroidPreview::init()
{
    phone = std::make_unique<SCFakePhone>();
    SCTestEnv::consoleMessages().clear();
}

bool TestAndroidPreview::sessionsGone(const SCAndroidPreviewSource& source) const
{
    // An attempt that ended inside a call from here was scheduled for deletion outside the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return SCTestEnv::waitFor([&] { return source.children().isEmpty(); }, kSignalWaitMs);
}

void TestAndroidPreview::source_invalidArguments_failInsideStart_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("missing");
    QTest::newRow("empty serial") << "" << 5037 << "";
    QTest::newRow("port 0") << kSerial << 0 << "";
    QTest::newRow("adb missing") << kSerial << 5037 << "adb";
    QTest::newRow("scrcpy missing") << kSerial << 5037 << "scrcpy";
    QTest::newRow("server missing") << kSerial << 5037 << "scrcpy-server";
}

void TestAndroidPreview::source_invalidArguments_failInsideStart()
{
    QFETCH(QString, serial);
    QFETCH(int, port);
    QFETCH(QString, missing);
    if (!missing.isEmpty())
        phone->removeTool(missing);
    SCAndroidPreviewSource source(nullptr);
    QSignalSpy failed(&source, &SCAndroidPreviewSource::failed);
    startSource(source, serial, quint16(port));
    QCOMPARE(failed.count(), 1);
    QVERIFY(consoleHas(QStringLiteral("[android preview] preview stream ended (setup stage 0)")));
    QVERIFY(sessionsGone(source));
    QVERIFY(phone->adbCalls().isEmpty());
}

void TestAndroidPreview::source_stageFailures_data()
{
    QTest::addColumn<QStringList>("state"); // state files, "name=content"
    QTest::addColumn<QString>("logged");
    QTest::addColumn<bool>("fileRemoved");
    QTest::addColumn<bool>("forwardsListed");

    QTest::newRow("version without dotted number")
        << QStringList { QStringLiteral("version=scrcpy 2\n") } << "preview stream ended (setup stage 0)" << false << false;
    QTest::newRow("version times out") << QStringList { QStringLiteral("version.hang=") }
                                       << "setup command timed out (setup stage 0)" << false << false;
    QTest::newRow("push fails") << QStringList { QStringLiteral("push.exit=1") } << "preview stream ended (setup stage 1)"
                                << true << false;
    QTest::newRow("push times out") << QStringList { QStringLiteral("push.hang=") }
                                    << "setup command timed out (setup stage 1)" << true << false;
    QTest::newRow("forward fails") << QStringList { QStringLiteral("forward.port=7000"), QStringLiteral("forward.exit=1") }
                                   << "preview stream ended (setup stage 2)" << true << true;
    QTest::newRow("forward port 0") << QStringList { QStringLiteral("forward.port=0") }
                                    << "preview stream ended (setup stage 2)" << true << true;
    QTest::newRow("forward port 65536") << QStringList { QStringLiteral("forward.port=65536") }
                                        << "preview stream ended (setup stage 2)" << true << true;
    QTest::newRow("forward prints text") << QStringList { QStringLiteral("forward.port=error") }
                                         << "preview stream ended (setup stage 2)" << true << true;
    QTest::newRow("server exits") << QStringList { QStringLiteral("forward.port=PORT"), QStringLiteral("server.exit=1") }
                                  << "preview stream ended (setup stage 2)" << true << true;
    QTest::newRow("no first byte") << QStringList { QStringLiteral("forward.port=PORT") }
                                   << "phone did not provide preview video (setup stage 2)" << true << true;
}

void TestAndroidPreview::source_stageFailures()
{
    QFETCH(QStringList, state);
    QFETCH(QString, logged);
    QFETCH(bool, fileRemoved);
    QFETCH(bool, forwardsListed);

    PhoneStreamServer silentPhone; // accepts, sends nothing
    for (const QString& entry : state) {
        QString content = entry.section(QLatin1Char('='), 1);
        content.replace(QStringLiteral("PORT"), QString::number(silentPhone.serverPort()));
        phone->set(entry.section(QLatin1Char('='), 0, 0), content.toUtf8());
    }
    SCAndroidPreviewSource source(nullptr);
    SCAndroidPreviewSource::Timings timings;
    timings.versionMs = 300;
    timings.pushMs = 300;
    timings.firstDataMs = 500;
    source.setTimings(timings);
    QSignalSpy failed(&source, &SCAndroidPreviewSource::failed);
    startSource(source, kSerial, 5037);
    QVERIFY(failed.wait(kSignalWaitMs));
    QVERIFY2(consoleHas(QStringLiteral("[android preview] ") + logged), qPrintable(SCTestEnv::consoleMessages().join('\n')));
    QVERIFY(sessionsGone(source));
    QCOMPARE(failed.count(), 1);
    QCOMPARE(phone->adbCallsWith(QStringLiteral("rm")).size(), fileRemoved ? 1 : 0);
    QCOMPARE(phone->adbCallsWith(QStringLiteral("--list")).size(), forwardsListed ? 1 : 0);
    QVERIFY(phone->read(QStringLiteral("forwards")).trimmed().isEmpty());
}

void TestAndroidPreview::source_streams_bytesAsSent_withServerArguments()
{
    QByteArray payload;
    for (int i = 0; i < 300000; ++i)
        payload.append(char(i * 7));
    PhoneStreamServer phoneSide(payload);
    phone->set(QStringLiteral("forward.port"), QByteArray::number(phoneSide.serverPort()));
    SCAndroidPreviewSource source(nullptr);
    QByteArray received;
    connect(&source, &SCAndroidPreviewSource::dataReceived, this, [&](const QByteArray& bytes) { received += bytes; });
    QSignalSpy failed(&source, &SCAndroidPreviewSource::failed);
    startSource(source, kSerial, 4321);
    QVERIFY(SCTestEnv::waitFor([&] { return received.size() >= payload.size(); }, kSignalWaitMs));
    QCOMPARE(received, payload);
    QCOMPARE(failed.count(), 0);

    const QStringList push = phone->adbCallsWith(QStringLiteral("push")).first();
    QCOMPARE(push.mid(0, 6), (QStringList { QStringLiteral("-P"), QStringLiteral("4321"), QStringLiteral("-s"), kSerial,
                                 QStringLiteral("push"), tool(QStringLiteral("scrcpy-server")) }));
    const QString jar = push.at(6);
    QVERIFY2(QRegularExpression(QStringLiteral("^/data/local/tmp/zentravo-preview-[0-9a-f-]{36}\\.jar$")).match(jar).hasMatch(),
        qPrintable(jar));
    const QStringList forward = phone->adbCallsWith(QStringLiteral("forward")).first();
    QCOMPARE(forward.mid(4, 2), (QStringList { QStringLiteral("forward"), QStringLiteral("tcp:0") }));
    const QString socketName = forward.at(6);
    QVERIFY(QRegularExpression(QStringLiteral("^localabstract:scrcpy_[0-7][0-9a-f]{7}$")).match(socketName).hasMatch());

    // The fake phone streams as soon as the port is connected, which can be before the server's adb call
    // has written its line.
    QVERIFY(SCTestEnv::waitFor([&] { return !phone->adbCallsWith(QStringLiteral("app_process")).isEmpty(); }, kSignalWaitMs));
    const QStringList server = phone->adbCallsWith(QStringLiteral("app_process")).first();
    const QStringList expected { QStringLiteral("-P"), QStringLiteral("4321"), QStringLiteral("-s"), kSerial,
        QStringLiteral("shell"), QStringLiteral("CLASSPATH=") + jar, QStringLiteral("exec"), QStringLiteral("app_process"),
        QStringLiteral("/"), QStringLiteral("com.genymobile.scrcpy.Server"), QStringLiteral("2.4"),
        QStringLiteral("scid=") + socketName.mid(QStringLiteral("localabstract:scrcpy_").size()),
        QStringLiteral("tunnel_forward=true"), QStringLiteral("audio=false"), QStringLiteral("control=false"),
        QStringLiteral("cleanup=false"), QStringLiteral("power_on=false"), QStringLiteral("raw_stream=true"),
        QStringLiteral("video_codec=h264"), QStringLiteral("max_size=960"), QStringLiteral("max_fps=30"),
        QStringLiteral("video_bit_rate=2000000"), QStringLiteral("log_level=warn") };
    QCOMPARE(server, expected);

    source.stop();
    QVERIFY(sessionsGone(source));
    QCOMPARE(failed.count(), 0);
    QCOMPARE(phone->adbCallsWith(QStringLiteral("rm")).first().mid(4),
        (QStringList { QStringLiteral("shell"), QStringLiteral("rm"), QStringLiteral("-f"), jar }));
    QVERIFY(phone->read(QStringLiteral("forwards")).trimmed().isEmpty());
}

void TestAndroidPreview::source_restartWhileStreaming_oldRemovesOnlyItsOwnForward()
{
    PhoneStreamServer firstPhoneSide(QByteArray(1000, 'x'));
    PhoneStreamServer secondPhoneSide(QByteArray(1000, 'y'));
    phone->set(QStringLiteral("forward.port"), QByteArray::number(firstPhoneSide.serverPort()));
    phone->set(QStringLiteral("forward.port-2"), QByteArray::number(secondPhoneSide.serverPort()));
    phone->set(QStringLiteral("forwards"), "OTHER123 tcp:5555 localabstract:scrcpy_0badcafe\n");
    SCAndroidPreviewSource source(nullptr);
    QSignalSpy data(&source, &SCAndroidPreviewSource::dataReceived);
    QSignalSpy failed(&source, &SCAndroidPreviewSource::failed);
    startSource(source, kSerial, 5037);
    QVERIFY(data.wait(kSignalWaitMs));
    startSource(source, kSerial, 5037);
    QVERIFY(SCTestEnv::waitFor(
        [&] { return secondPhoneSide.connections == 1 && source.children().size() == 1; }, kSignalWaitMs));
    QCOMPARE(failed.count(), 0);
    const QStringList forwards
        = QString::fromUtf8(phone->read(QStringLiteral("forwards"))).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString newSocket = phone->adbCallsWith(QStringLiteral("tcp:0")).last().last();
    QCOMPARE(forwards,
        (QStringList { QStringLiteral("OTHER123 tcp:5555 localabstract:scrcpy_0badcafe"),
            QStringLiteral("%1 tcp:%2 %3").arg(kSerial).arg(secondPhoneSide.serverPort()).arg(newSocket) }));
    QCOMPARE(phone->adbCallsWith(QStringLiteral("--remove")),
        (QList<QStringList> { { QStringLiteral("-P"), QStringLiteral("5037"), QStringLiteral("-s"), kSerial,
            QStringLiteral("forward"), QStringLiteral("--remove"), QStringLiteral("tcp:%1").arg(firstPhoneSide.serverPort()) } }));
}

void TestAndroidPreview::source_stopDuringPush_removesFileOnly()
{
    phone->set(QStringLiteral("push.hang"));
    SCAndroidPreviewSource source(nullptr);
    QSignalSpy failed(&source, &SCAndroidPreviewSource::failed);
    startSource(source, kSerial, 5037);
    QVERIFY(SCTestEnv::waitFor([&] { return !phone->adbCallsWith(QStringLiteral("push")).isEmpty(); }, kSignalWaitMs));
    const QString jar = phone->adbCallsWith(QStringLiteral("push")).first().last();
    source.stop();
    QVERIFY(sessionsGone(source));
    QCOMPARE(failed.count(), 0);
    QVERIFY(phone->adbCallsWith(QStringLiteral("forward")).isEmpty());
    QCOMPARE(phone->adbCallsWith(QStringLiteral("rm")).size(), 1);
    QCOMPARE(phone->adbCallsWith(QStringLiteral("rm")).first().last(), jar);
}

void TestAndroidPreview::source_stopBeforePush_runsNoAdb()
{
    phone->set(QStringLiteral("version.hang"));
    SCAndroidPreviewSource source(nullptr);
    QSignalSpy failed(&source, &SCAndroidPreviewSource::failed);
    startSource(source, kSerial, 5037);
    source.stop();
    QVERIFY(sessionsGone(source));
    QCOMPARE(failed.count(), 0);
    QVERIFY(phone->adbCalls().isEmpty());
}

void TestAndroidPreview::source_hangingCleanup_isKilledAndGoesOn()
{
    PhoneStreamServer phoneSide(QByteArray(100, 'x'));
    phone->set(QStringLiteral("forward.port"), QByteArray::number(phoneSide.serverPort()));
    SCAndroidPreviewSource source(nullptr);
    SCAndroidPreviewSource::Timings timings;
    timings.cleanupKillMs = 200;
    source.setTimings(timings);
    QSignalSpy data(&source, &SCAndroidPreviewSource::dataReceived);
    startSource(source, kSerial, 5037);
    QVERIFY(data.wait(kSignalWaitMs));
    phone->set(QStringLiteral("forward-list.hang"));
    source.stop();
    QVERIFY(sessionsGone(source));
    QCOMPARE(phone->adbCallsWith(QStringLiteral("rm")).size(), 1);
    QVERIFY(phone->adbCallsWith(QStringLiteral("--remove")).isEmpty());
}

void TestAndroidPreview::source_destructor_cleansUpBlocking()
{
    PhoneStreamServer phoneSide(QByteArray(100, 'x'));
    phone->set(QStringLiteral("forward.port"), QByteArray::number(phoneSide.serverPort()));
    auto source = std::make_unique<SCAndroidPreviewSource>(nullptr);
    QSignalSpy data(source.get(), &SCAndroidPreviewSource::dataReceived);
    startSource(*source, kSerial, 5037);
    QVERIFY(data.wait(kSignalWaitMs));
    source.reset();
    // The blocking cleanup runs in full, whatever the cut-short asynchronous one had begun.
    QVERIFY(!phone->adbCallsWith(QStringLiteral("--list")).isEmpty());
    QCOMPARE(phone->adbCallsWith(QStringLiteral("--remove")).last().last(),
        QStringLiteral("tcp:%1").arg(phoneSide.serverPort()));
    QVERIFY(!phone->adbCallsWith(QStringLiteral("rm")).isEmpty());
    QVERIFY(phone->read(QStringLiteral("forwards")).trimmed().isEmpty());
}

void TestAndroidPreview::startRecording(SCAndroidRecorder& recorder)
{
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "line");
    recorder.setPreviewEnabled(true);
    QString error;
    QVERIFY2(recorder.start(kSerial, QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("preview-recording.mp4")), &error),
        qPrintable(error));
}

void TestAndroidPreview::preview_burstOfTwoAndAHalfFrames_keepsTheHalf()
{
    PhoneStreamServer silentPhone;
    phone->set(QStringLiteral("forward.port"), QByteArray::number(silentPhone.serverPort()));
    phone->replaceTool(QStringLiteral("ffmpeg"), QStringLiteral("preview-decoder"));
    const QByteArray third = canvasFrame(QSize(432, 960), Qt::blue);
    phone->set(QStringLiteral("burst-1.raw"),
        canvasFrame(QSize(432, 960), Qt::red) + canvasFrame(QSize(432, 960), Qt::green) + third.left(third.size() / 2));
    phone->set(QStringLiteral("burst-2.raw"), third.mid(third.size() / 2));

    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QList<QImage> frames;
    connect(&recorder, &SCAndroidRecorder::previewFrameReady, this, [&](const QImage& frame) { frames << frame; });
    startRecording(recorder);
    QVERIFY(SCTestEnv::waitFor([&] { return !frames.isEmpty() && frames.last().pixelColor(200, 480) == Qt::green; },
        kSignalWaitMs));
    QVERIFY(frames.size() <= 2);
    phone->set(QStringLiteral("go"));
    QVERIFY(SCTestEnv::waitFor([&] { return frames.last().pixelColor(200, 480) == Qt::blue; }, kSignalWaitMs));
    for (const QImage& frame : frames)
        QCOMPARE(frame.size(), QSize(432, 960));
    recorder.stop();
}

void TestAndroidPreview::preview_crop_data()
{
    QTest::addColumn<QStringList>("frames"); // "WxH", or "hole" for a picture whose centre is transparent
    QTest::addColumn<QStringList>("events"); // "WxH" for a frame, "unavailable"
    QTest::newRow("portrait") << QStringList { "432x960" } << QStringList { "432x960" };
    QTest::newRow("landscape") << QStringList { "960x432" } << QStringList { "960x432" };
    QTest::newRow("odd small picture") << QStringList { "2x2" } << QStringList { "2x2" };
    QTest::newRow("all black and opaque") << QStringList { "black" } << QStringList { "960x960" };
    QTest::newRow("transparent centre once, then a picture re-arms it")
        << QStringList { "hole", "hole", "432x960", "hole" }
        << QStringList { "unavailable", "432x960", "unavailable" };
}

void TestAndroidPreview::preview_crop()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, events);
    PhoneStreamServer silentPhone;
    phone->set(QStringLiteral("forward.port"), QByteArray::number(silentPhone.serverPort()));
    phone->replaceTool(QStringLiteral("ffmpeg"), QStringLiteral("preview-decoder"));

    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QStringList seen;
    connect(&recorder, &SCAndroidRecorder::previewFrameReady, this, [&](const QImage& frame) {
        seen << QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height());
    });
    connect(&recorder, &SCAndroidRecorder::previewUnavailable, this, [&] { seen << QStringLiteral("unavailable"); });

    const auto frameFor = [](const QString& spec) {
        if (spec == QLatin1String("hole"))
            return canvasFrame(QSize(kCanvas, kCanvas), Qt::white, true);
        if (spec == QLatin1String("black"))
            return canvasFrame(QSize(kCanvas, kCanvas), Qt::black);
        const QStringList sides = spec.split(QLatin1Char('x'));
        return canvasFrame(QSize(sides.at(0).toInt(), sides.at(1).toInt()), Qt::yellow);
    };
    // The first frame alone, the others as a stream once it has been looked at.
    phone->set(QStringLiteral("burst-1.raw"), frameFor(frames.first()));
    QByteArray rest;
    for (const QString& spec : frames.mid(1))
        rest += frameFor(spec);
    phone->set(QStringLiteral("burst-2.raw"), rest);

    startRecording(recorder);
    QVERIFY(SCTestEnv::waitFor([&] { return !seen.isEmpty(); }, kSignalWaitMs));
    if (frames.size() > 1) {
        phone->set(QStringLiteral("go"));
        QVERIFY(SCTestEnv::waitFor([&] { return seen.size() >= events.size(); }, kSignalWaitMs));
    }
    QCOMPARE(seen, events);
    recorder.stop();
}

void TestAndroidPreview::preview_realStream_decodesToPictureSize_data()
{
    QTest::addColumn<QString>("size");
    QTest::newRow("portrait") << "432x960";
    QTest::newRow("landscape") << "960x432";
}

void TestAndroidPreview::preview_realStream_decodesToPictureSize()
{
    QFETCH(QString, size);
    const QByteArray clip = SCFakePhone::makeClip(size, 30);
    QVERIFY(!clip.isEmpty());
    PhoneStreamServer phoneSide(clip);
    phone->set(QStringLiteral("forward.port"), QByteArray::number(phoneSide.serverPort()));
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QSignalSpy frames(&recorder, &SCAndroidRecorder::previewFrameReady);
    QSignalSpy unavailable(&recorder, &SCAndroidRecorder::previewUnavailable);
    startRecording(recorder);
    QVERIFY(frames.wait(kSignalWaitMs));
    const QImage frame = frames.last().first().value<QImage>();
    QCOMPARE(QStringLiteral("%1x%2").arg(frame.width()).arg(frame.height()), size);
    QCOMPARE(unavailable.count(), 0);
    recorder.stop();
}

void TestAndroidPreview::preview_off_removesOwnForwardAndFile()
{
    const QByteArray clip = SCFakePhone::makeClip(QStringLiteral("432x960"), 30);
    PhoneStreamServer phoneSide(clip);
    phone->set(QStringLiteral("forward.port"), QByteArray::number(phoneSide.serverPort()));
    phone->set(QStringLiteral("forwards"), "OTHER123 tcp:5555 localabstract:scrcpy_0badcafe\n");
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QSignalSpy frames(&recorder, &SCAndroidRecorder::previewFrameReady);
    startRecording(recorder);
    QVERIFY(frames.wait(kSignalWaitMs));
    const QString jar = phone->adbCallsWith(QStringLiteral("push")).first().last();

    recorder.setPreviewEnabled(false);
    QVERIFY(SCTestEnv::waitFor([&] { return !phone->adbCallsWith(QStringLiteral("rm")).isEmpty(); }, kSignalWaitMs));
    QCOMPARE(phone->adbCallsWith(QStringLiteral("--list")).size(), 1);
    QCOMPARE(phone->adbCallsWith(QStringLiteral("--remove")).size(), 1);
    QCOMPARE(phone->adbCallsWith(QStringLiteral("--remove")).first().last(),
        QStringLiteral("tcp:%1").arg(phoneSide.serverPort()));
    QCOMPARE(phone->adbCallsWith(QStringLiteral("rm")).first().last(), jar);
    QCOMPARE(phone->read(QStringLiteral("forwards")), QByteArray("OTHER123 tcp:5555 localabstract:scrcpy_0badcafe\n"));
    QVERIFY(recorder.isActive()); // the recording goes on
    recorder.stop();
}

void TestAndroidPreview::preview_missingTools_oneUnavailableThenBackOffToCap()
{
    phone->set(QStringLiteral("sdk"), "29\n"); // screenrecord mode: scrcpy is only needed for the preview
    phone->removeTool(QStringLiteral("scrcpy"));
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    SCAndroidRecorder::Timings timings;
    timings.previewRetryBaseMs = 10;
    timings.previewRetryCapMs = 100;
    recorder.setTimings(timings);
    QSignalSpy unavailable(&recorder, &SCAndroidRecorder::previewUnavailable);
    recorder.setPreviewEnabled(true);
    QVERIFY(recorder.start(kSerial, QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("no-preview.mp4")), nullptr));
    const QString retry = QStringLiteral("[android] Preview attempt failed; retrying in");
    QVERIFY(SCTestEnv::waitFor([&] { return consoleMatching(retry).size() >= 6; }, kSignalWaitMs));
    QStringList delays;
    for (const QString& line : consoleMatching(retry).mid(0, 6))
        delays << line.section(QLatin1Char(' '), -2, -2);
    QCOMPARE(delays, (QStringList { "20", "40", "80", "100", "100", "100" }));
    QCOMPARE(unavailable.count(), 1);
    QCOMPARE(consoleMatching(QStringLiteral("[android] Live preview unavailable: scrcpy or scrcpy-server not found")).size(),
        1);
    QVERIFY(phone->adbCallsWith(QStringLiteral("push")).isEmpty());
    recorder.stop();
}

QTEST_GUILESS_MAIN(TestAndroidPreview)
#include "tst-android-preview.moc"
