// Webcam files written by the real ffmpeg from the synthetic camera, checked with ffprobe: the file
// keeps the recording's length and the declared size whatever the camera delivers.

#include "foundation/sc-logger.h"
#include "overlays/sc-camera-window.h"
#include "sc-test-env.h"
#include "synthetic-webcam-source.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QtMath>

#include <csignal>
#include <unistd.h>

namespace {

const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
constexpr int kRecordMs = 2000;
constexpr int kCameraWaitMs = 5000;

struct Probe {
    QString codec;
    QSize size;
    int frames = -1;
    double seconds = -1;
};

Probe probe(const QString& path)
{
    QString output;
    const int code = SCTestEnv::run(kTools + QStringLiteral("/ffprobe"),
        { "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
            "stream=codec_name,width,height,nb_read_frames:format=duration", "-of", "json", path },
        &output);
    if (code != 0) {
        qWarning().noquote() << "ffprobe failed:" << output;
        return {};
    }
    const QJsonObject json = QJsonDocument::fromJson(output.toUtf8()).object();
    const QJsonObject stream = json.value("streams").toArray().at(0).toObject();
    return { stream.value("codec_name").toString(), QSize(stream.value("width").toInt(), stream.value("height").toInt()),
        stream.value("nb_read_frames").toString().toInt(), json.value("format").toObject().value("duration").toString().toDouble() };
}

// The processes this one started whose program is named `name`.
QList<pid_t> childProcesses(const QByteArray& name)
{
    QList<pid_t> found;
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(proc.filePath(entry) + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks, so read after its closing parenthesis.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('(');
        const qsizetype close = line.lastIndexOf(')');
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (open >= 0 && close > open && rest.size() > 1 && line.mid(open + 1, close - open - 1) == name
            && rest[1].toInt() == getpid())
            found.append(pid_t(entry.toInt()));
    }
    return found;
}

}

class TestWebcamFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void recording_keepsLengthAndSize_data();
    void recording_keepsLengthAndSize();
    void recording_encoderKilled_reportsOnceAndStops();
};

void TestWebcamFile::initTestCase()
{
    QVERIFY(SCLogger::instance()->initialize(SCTestEnv::sandbox() + QStringLiteral("/webcam-file.log")));
}

void TestWebcamFile::recording_keepsLengthAndSize_data()
{
    QTest::addColumn<int>("deliveredFps");
    QTest::addColumn<QSize>("laterFrameSize");
    QTest::newRow("camera at its declared 30 fps") << 30 << QSize();
    QTest::newRow("camera slower than declared: 15 fps") << 15 << QSize();
    QTest::newRow("frame size changes mid-recording") << 30 << QSize(1280, 720);
}

void TestWebcamFile::recording_keepsLengthAndSize()
{
    QFETCH(int, deliveredFps);
    QFETCH(QSize, laterFrameSize);

    auto camera = std::make_unique<SyntheticWebcamSource>();
    SyntheticWebcamSource* source = camera.get();
    source->deliveredFps = deliveredFps;
    source->deviceList = { { "synthetic0", "Synthetic camera", { { QSize(640, 480), 30, 30, 0 } } } };
    SCCameraWindow window(std::move(camera), kTools);
    QSignalSpy errors(&window, &SCCameraWindow::error);
    window.show();
    QVERIFY(SCTestEnv::waitFor([&] { return source->isActive(); }, kCameraWaitMs));

    const QString path = SCTestEnv::sandbox() + QStringLiteral("/Recording_%1_camera.mp4").arg(QTest::currentDataTag()).replace(' ', '_');
    // The recording's length is whatever time passed between the start and the stop, measured
    // around both calls: at least from the start's return to the stop's call, at most from the
    // start's call to the stop's return.
    QElapsedTimer outer;
    outer.start();
    QVERIFY(window.startRecording(path));
    QElapsedTimer inner;
    inner.start();
    if (laterFrameSize.isValid()) {
        QTest::qWait(kRecordMs / 2);
        source->frameSize = laterFrameSize;
    }
    QTest::qWait(int(std::max<qint64>(0, kRecordMs - inner.elapsed())));
    const double leastSeconds = inner.elapsed() / 1000.0;
    window.stopRecording();
    const double mostSeconds = outer.elapsed() / 1000.0;
    QVERIFY(!window.isRecording());
    QVERIFY2(errors.isEmpty(), qPrintable(errors.value(0).value(0).toString()));

    const Probe file = probe(path);
    QCOMPARE(file.codec, QStringLiteral("h264"));
    QCOMPARE(file.size, QSize(960, 720));
    // One frame of the declared 30 per second of that time, whatever the camera delivered.
    const QString measured = QStringLiteral("%1 frames, %2 s, recorded between %3 and %4 s")
                                 .arg(file.frames).arg(file.seconds).arg(leastSeconds).arg(mostSeconds);
    QVERIFY2(file.frames >= qFloor(leastSeconds * 30) - 1 && file.frames <= qCeil(mostSeconds * 30) + 1, qPrintable(measured));
    QVERIFY2(file.seconds >= leastSeconds - 0.1 && file.seconds <= mostSeconds + 0.1, qPrintable(measured));
    QVERIFY2(qAbs(file.seconds - file.frames / 30.0) <= 0.1, qPrintable(measured));
}

// The encoder dies while pictures are still being piped to it: the writes that fail must not end
// this process (no SIGPIPE), the window says so once, and the stop still finishes.
void TestWebcamFile::recording_encoderKilled_reportsOnceAndStops()
{
    auto camera = std::make_unique<SyntheticWebcamSource>();
    SyntheticWebcamSource* source = camera.get();
    source->deviceList = { { "synthetic0", "Synthetic camera", { { QSize(640, 480), 30, 30, 0 } } } };
    SCCameraWindow window(std::move(camera), kTools);
    QSignalSpy errors(&window, &SCCameraWindow::error);
    window.show();
    QVERIFY(SCTestEnv::waitFor([&] { return source->isActive(); }, kCameraWaitMs));

    const QString path = SCTestEnv::sandbox() + QStringLiteral("/Recording_killed_camera.mp4");
    QVERIFY(window.startRecording(path));
    QVERIFY(SCTestEnv::waitFor([&] { return QFileInfo(path).size() > 0; }, kCameraWaitMs * 2));
    const QList<pid_t> encoders = childProcesses("ffmpeg");
    QCOMPARE(encoders.size(), 1);
    QCOMPARE(::kill(encoders[0], SIGKILL), 0);

    QTRY_COMPARE_WITH_TIMEOUT(errors.size(), 1, kCameraWaitMs);
    // The camera goes on delivering; the window takes its pictures without writing them anywhere.
    const int delivered = source->delivered();
    QVERIFY(SCTestEnv::waitFor([&] { return source->delivered() >= delivered + 10; }, kCameraWaitMs));
    window.stopRecording();
    QVERIFY(!window.isRecording());
    QCOMPARE(errors.size(), 1);
    QVERIFY(childProcesses("ffmpeg").isEmpty());
}

QTEST_MAIN(TestWebcamFile)
#include "tst-webcam-file.moc"
