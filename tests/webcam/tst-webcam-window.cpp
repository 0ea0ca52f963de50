// The webcam window with a synthetic camera on the offscreen platform: its drag geometry, the
// device poll, and the camera file's start and failures with fake ffmpeg programs.

#include "foundation/sc-logger.h"
#include "overlays/sc-camera-window.h"
#include "overlays/sc-qt-webcam-source.h"
#include "overlays/sc-webcam-file-recorder.h"
#include "sc-test-env.h"
#include "synthetic-webcam-source.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

namespace {

using DragMode = SCCameraWindow::DragMode;

constexpr int kWaitMs = 5000;
constexpr float kWide = 1280.0f / 720.0f;
const SCWebcamFormat kFullHd30 { QSize(1920, 1080), 30, 30, 0 };
const SCWebcamFormat kHd30 { QSize(1280, 720), 30, 30, 0 };

// A folder holding one fake `ffmpeg` with this shell body.
QString toolsWithFfmpeg(const QString& name, const QByteArray& body)
{
    const QString folder = SCTestEnv::sandbox() + QStringLiteral("/tools-") + name;
    QDir().mkpath(folder);
    QFile script(folder + QStringLiteral("/ffmpeg"));
    if (!script.open(QIODevice::WriteOnly))
        return {};
    script.write("#!/bin/sh\n" + body + "\n");
    script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
    return folder;
}

// Writes its arguments one per line beside itself, then reads its input to the end and succeeds.
QString recordingArgumentsTools()
{
    return toolsWithFfmpeg(QStringLiteral("arguments"), "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/arguments\"\ncat > /dev/null");
}

struct Window {
    SyntheticWebcamSource* source;
    std::unique_ptr<SCCameraWindow> window;
};

Window makeWindow(const QList<SCWebcamDevice>& devices, const QString& tools = {})
{
    auto camera = std::make_unique<SyntheticWebcamSource>();
    SyntheticWebcamSource* source = camera.get();
    source->deviceList = devices;
    return { source, std::make_unique<SCCameraWindow>(std::move(camera), tools) };
}

SCWebcamDevice device(const QByteArray& id, const QList<SCWebcamFormat>& formats = { kHd30 })
{
    return { id, QString::fromLatin1(id), formats };
}

}

class TestWebcamWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void dragGeometry_keepsTheCameraProportions_data();
    void dragGeometry_keepsTheCameraProportions();
    void dragMode_ofPressPosition_data();
    void dragMode_ofPressPosition();

    void selection_takesLargestFormatAtFifteenFps_andFitsTheWindow_data();
    void selection_takesLargestFormatAtFifteenFps_andFitsTheWindow();
    void closedWindow_startsNoCameraWhenDevicesChange();
    void noCamera_usesFallback_thenTakesAPluggedCamera();
    void qtSource_withoutAnyCamera_buildsNoFallbackPipeline();
    void reportedGeometry_rebuildsTheSameWindow();
    void systemCameras_noneHere_windowKeepsRunning();

    void startRecording_declaresTheCameraFormat_data();
    void startRecording_declaresTheCameraFormat();
    void startRecording_failures_areReported_data();
    void startRecording_failures_areReported();
    void encoderExitingEarly_isReported_andStopLogsItsExit();
    void secondStart_keepsTheFirstRecording();
    void encoderNotReading_framesSkipped_andStopBounded();
    void windowDestroyedWhileRecording_finishesTheFile();
};

void TestWebcamWindow::initTestCase()
{
    QVERIFY(SCLogger::instance()->initialize(SCTestEnv::sandbox() + QStringLiteral("/webcam.log")));
}

void TestWebcamWindow::dragGeometry_keepsTheCameraProportions_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QPoint>("delta");
    QTest::addColumn<float>("aspect");
    QTest::addColumn<QRect>("expected");
    // All drags start from a 320 x 180 window at (100, 100).
    QTest::newRow("right edge +40: 360 x 202, centred") << int(DragMode::ResizeRight) << QPoint(40, 0) << kWide << QRect(100, 89, 360, 202);
    QTest::newRow("right edge shrunk below the minimum: 201 x 113") << int(DragMode::ResizeRight) << QPoint(-200, 0) << kWide << QRect(100, 156, 201, 113);
    QTest::newRow("top-left corner shrunk below the minimum") << int(DragMode::ResizeTopLeft) << QPoint(250, 0) << kWide << QRect(219, 167, 201, 113);
    QTest::newRow("bottom-right corner +40: opposite corner fixed") << int(DragMode::ResizeBottomRight) << QPoint(40, 0) << kWide << QRect(100, 100, 360, 202);
    QTest::newRow("left edge without travel: unchanged") << int(DragMode::ResizeLeft) << QPoint(0, 0) << kWide << QRect(100, 100, 320, 180);
    QTest::newRow("top edge up 20: width centred") << int(DragMode::ResizeTop) << QPoint(0, -20) << kWide << QRect(84, 80, 352, 200);
    QTest::newRow("move") << int(DragMode::Move) << QPoint(30, -20) << kWide << QRect(130, 80, 320, 180);
    QTest::newRow("no camera format: square proportions") << int(DragMode::ResizeRight) << QPoint(40, 0) << 1.0f << QRect(100, 10, 360, 360);
}

void TestWebcamWindow::dragGeometry_keepsTheCameraProportions()
{
    QFETCH(int, mode);
    QFETCH(QPoint, delta);
    QFETCH(float, aspect);
    QFETCH(QRect, expected);
    QCOMPARE(SCCameraWindow::dragGeometry(DragMode(mode), QRect(100, 100, 320, 180), delta, aspect, 200), expected);
}

void TestWebcamWindow::dragMode_ofPressPosition_data()
{
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<int>("mode");
    QTest::newRow("top-left corner") << QPoint(9, 9) << int(DragMode::ResizeTopLeft);
    QTest::newRow("top-right corner") << QPoint(319, 0) << int(DragMode::ResizeTopRight);
    QTest::newRow("bottom-left corner") << QPoint(0, 179) << int(DragMode::ResizeBottomLeft);
    QTest::newRow("bottom-right corner") << QPoint(310, 170) << int(DragMode::ResizeBottomRight);
    QTest::newRow("left edge") << QPoint(0, 90) << int(DragMode::ResizeLeft);
    QTest::newRow("right edge") << QPoint(319, 90) << int(DragMode::ResizeRight);
    QTest::newRow("top edge") << QPoint(160, 0) << int(DragMode::ResizeTop);
    QTest::newRow("bottom edge") << QPoint(160, 179) << int(DragMode::ResizeBottom);
    QTest::newRow("just inside the corner square") << QPoint(10, 10) << int(DragMode::Move);
    QTest::newRow("centre") << QPoint(160, 90) << int(DragMode::Move);
}

void TestWebcamWindow::dragMode_ofPressPosition()
{
    QFETCH(QPoint, position);
    QFETCH(int, mode);
    QCOMPARE(int(SCCameraWindow::getDragMode(position, QSize(320, 180))), mode);
}

void TestWebcamWindow::selection_takesLargestFormatAtFifteenFps_andFitsTheWindow_data()
{
    QTest::addColumn<QList<SCWebcamFormat>>("formats");
    QTest::addColumn<QSize>("chosen"); // empty: the camera's own default (640 x 480 here)
    QTest::addColumn<QSize>("minimumSize");
    QTest::addColumn<QSize>("windowSize");
    QTest::newRow("largest of two 16:9 formats")
        << QList<SCWebcamFormat> { kFullHd30, kHd30 } << QSize(1920, 1080) << QSize(200, 112) << QSize(320, 180);
    QTest::newRow("the larger one runs below 15 fps")
        << QList<SCWebcamFormat> { kHd30, { QSize(1920, 1080), 10, 10, 0 } } << QSize(1280, 720) << QSize(200, 112) << QSize(320, 180);
    QTest::newRow("no format reaches 15 fps: camera default")
        << QList<SCWebcamFormat> { { QSize(1280, 720), 5, 10, 0 } } << QSize() << QSize(200, 150) << QSize(320, 240);
    QTest::newRow("CIF") << QList<SCWebcamFormat> { { QSize(352, 288), 30, 30, 0 } } << QSize(352, 288) << QSize(200, 163) << QSize(320, 261);
}

void TestWebcamWindow::selection_takesLargestFormatAtFifteenFps_andFitsTheWindow()
{
    QFETCH(QList<SCWebcamFormat>, formats);
    QFETCH(QSize, chosen);
    QFETCH(QSize, minimumSize);
    QFETCH(QSize, windowSize);
    Window w = makeWindow({ device("cam0", formats) });
    QSignalSpy started(w.window.get(), &SCCameraWindow::cameraStarted);
    w.window->setGeometry(500, 500, 320, 240);
    w.window->show();
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    QCOMPARE(started.size(), 1);
    QCOMPARE(w.source->requestedFormat.resolution, chosen);
    QCOMPARE(w.window->minimumSize(), minimumSize);
    QCOMPARE(w.window->size(), windowSize);
}

void TestWebcamWindow::closedWindow_startsNoCameraWhenDevicesChange()
{
    Window w = makeWindow({ device("cam0") });
    w.window->setDevicePollInterval(10);
    w.window->show();
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    QCloseEvent close;
    QApplication::sendEvent(w.window.get(), &close);
    QVERIFY(!w.window->isVisible());
    QVERIFY(!w.source->hasCamera());

    const int starts = w.source->starts;
    const int creates = w.source->creates;
    w.source->deviceList = { device("cam1"), device("cam0") };
    const int polls = w.source->polls;
    QTest::qWait(100); // ten poll periods
    QCoreApplication::processEvents();
    QCOMPARE(w.source->starts, starts);
    QCOMPARE(w.source->creates, creates);
    QVERIFY(!w.source->isActive());
    QCOMPARE(w.source->polls, polls); // a hidden window does not poll

    // Shown again, the poll sees the new list and takes its first camera.
    w.window->show();
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    QCOMPARE(w.source->lastDevice.id, QByteArray("cam1"));
    QVERIFY(w.source->polls > polls);
}

void TestWebcamWindow::noCamera_usesFallback_thenTakesAPluggedCamera()
{
    Window w = makeWindow({});
    QCOMPARE(w.source->fallbacks, 1); // decided before the constructor returns
    w.window->setDevicePollInterval(10);
    w.window->show();
    // The fallback stays while the list stays empty: it is not made again on every tick.
    const int polls = w.source->polls;
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->polls >= polls + 5; }, kWaitMs));
    QCOMPARE(w.source->fallbacks, 1);
    w.source->deviceList = { device("cam0") };
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->creates == 1 && w.source->isActive(); }, kWaitMs));
}

// With no camera at all, Qt's GStreamer back end would stream a test pattern whose teardown could
// hang the program when the webcam window closed.
void TestWebcamWindow::qtSource_withoutAnyCamera_buildsNoFallbackPipeline()
{
    if (!QMediaDevices::videoInputs().isEmpty())
        QSKIP("this machine lists a camera");
    SCQtWebcamSource source;
    source.createFallbackCamera(nullptr);
    QVERIFY(!source.hasCamera());
    source.start();
    QVERIFY(!source.isActive());
}

void TestWebcamWindow::reportedGeometry_rebuildsTheSameWindow()
{
    Window first = makeWindow({});
    QPoint topLeft;
    QPoint bottomRight;
    connect(first.window.get(), &SCCameraWindow::windowGeometryChanged, this, [&](QPoint tl, QPoint br) {
        topLeft = tl;
        bottomRight = br;
    });
    first.window->show();
    first.window->setGeometry(300, 200, 360, 202);
    QVERIFY(SCTestEnv::waitFor([&] { return QRect(topLeft, bottomRight) == QRect(300, 200, 360, 202); }, kWaitMs));
    Window second = makeWindow({});
    second.window->setGeometry(QRect(topLeft, bottomRight));
    QCOMPARE(second.window->geometry(), first.window->geometry());
}

void TestWebcamWindow::systemCameras_noneHere_windowKeepsRunning()
{
    // This machine lists no camera: the window falls back to the default camera and shows its
    // background; a camera file cannot start, and says so.
    SCCameraWindow window;
    QSignalSpy errors(&window, &SCCameraWindow::error);
    window.setDevicePollInterval(10);
    window.show();
    QTest::qWait(50); // a few poll ticks through the multimedia library
    QVERIFY(!window.startRecording(SCTestEnv::sandbox() + QStringLiteral("/none_camera.mp4")));
    QCOMPARE(errors.size(), 1);
    window.hide();
    QVERIFY(!window.isVisible());
}

void TestWebcamWindow::startRecording_declaresTheCameraFormat_data()
{
    QTest::addColumn<SCWebcamFormat>("format");
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("fps");
    QTest::newRow("1920 x 1080 at 30") << kFullHd30 << "1920x1080" << "30";
    QTest::newRow("29.97 is declared as 30") << SCWebcamFormat { QSize(1280, 720), 29.97f, 29.97f, 0 } << "1280x720" << "30";
    QTest::newRow("no active format: 1280 x 720 at 30") << SCWebcamFormat() << "1280x720" << "30";
    QTest::newRow("a format without a rate: 30") << SCWebcamFormat { QSize(640, 480), 0, 0, 0 } << "640x480" << "30";
}

void TestWebcamWindow::startRecording_declaresTheCameraFormat()
{
    QFETCH(SCWebcamFormat, format);
    QFETCH(QString, size);
    QFETCH(QString, fps);
    const QString tools = recordingArgumentsTools();
    QFile::remove(tools + QStringLiteral("/arguments"));
    Window w = makeWindow({ device("cam0", {}) }, tools);
    w.source->defaultFormat = format;
    w.window->show();
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    const QString path = SCTestEnv::sandbox() + QStringLiteral("/Recording 1_camera.mp4");
    QVERIFY(w.window->startRecording(path));
    w.window->stopRecording();
    QVERIFY(!w.window->isRecording());

    const QStringList expected { "-f", "rawvideo", "-pixel_format", "rgb24", "-video_size", size, "-framerate", fps, "-i", "-",
        "-vf", "scale=-2:720", "-c:v", "libx264", "-b:v", "2M", "-pix_fmt", "yuv420p", "-y", path };
    QCOMPARE(SCTestEnv::readText(tools + QStringLiteral("/arguments")).split('\n', Qt::SkipEmptyParts), expected);
}

void TestWebcamWindow::startRecording_failures_areReported_data()
{
    QTest::addColumn<bool>("cameraRunning");
    QTest::addColumn<bool>("ffmpegPresent");
    QTest::newRow("camera not running") << false << true;
    QTest::newRow("no ffmpeg in the tools folder") << true << false;
}

void TestWebcamWindow::startRecording_failures_areReported()
{
    QFETCH(bool, cameraRunning);
    QFETCH(bool, ffmpegPresent);
    const QString empty = SCTestEnv::sandbox() + QStringLiteral("/tools-empty");
    QDir().mkpath(empty);
    Window w = makeWindow({ device("cam0") }, ffmpegPresent ? recordingArgumentsTools() : empty);
    if (cameraRunning) {
        w.window->show();
        QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    }
    QSignalSpy errors(w.window.get(), &SCCameraWindow::error);
    QVERIFY(!w.window->startRecording(SCTestEnv::sandbox() + QStringLiteral("/failed_camera.mp4")));
    QCOMPARE(errors.size(), 1);
    QVERIFY(!errors.at(0).at(0).toString().isEmpty());
    QVERIFY(!w.window->isRecording());
}

void TestWebcamWindow::encoderExitingEarly_isReported_andStopLogsItsExit()
{
    const QString tools = toolsWithFfmpeg(QStringLiteral("exits"), "echo 'Unknown encoder' >&2\nexit 1");
    Window w = makeWindow({ device("cam0") }, tools);
    w.window->show();
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    QSignalSpy errors(w.window.get(), &SCCameraWindow::error);
    QVERIFY(w.window->startRecording(SCTestEnv::sandbox() + QStringLiteral("/early_camera.mp4")));
    QVERIFY(errors.wait(kWaitMs));
    QCOMPARE(errors.size(), 1);
    QVERIFY(w.window->isRecording()); // until the owner stops it

    SCTestEnv::consoleMessages().clear();
    const QtMessageHandler previous = qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
    w.window->stopRecording();
    qInstallMessageHandler(previous);
    const QString log = SCTestEnv::consoleMessages().join('\n');
    QVERIFY2(log.contains(QStringLiteral("FFmpeg had already exited (exit code 1)")), qPrintable(log));
    QVERIFY2(!log.contains(QStringLiteral("did not finish in time")), qPrintable(log));
    QVERIFY(!w.window->isRecording());
    QCOMPARE(errors.size(), 1);
}

void TestWebcamWindow::secondStart_keepsTheFirstRecording()
{
    const QString tools = recordingArgumentsTools();
    Window w = makeWindow({ device("cam0") }, tools);
    w.window->show();
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    QSignalSpy errors(w.window.get(), &SCCameraWindow::error);
    const QString first = SCTestEnv::sandbox() + QStringLiteral("/first_camera.mp4");
    QVERIFY(w.window->startRecording(first));
    QVERIFY(!w.window->startRecording(SCTestEnv::sandbox() + QStringLiteral("/second_camera.mp4")));
    QVERIFY(w.window->isRecording());
    w.window->stopRecording();
    QVERIFY(errors.isEmpty());
    QCOMPARE(SCTestEnv::readText(tools + QStringLiteral("/arguments")).split('\n', Qt::SkipEmptyParts).last(), first);
}

void TestWebcamWindow::encoderNotReading_framesSkipped_andStopBounded()
{
    // An encoder that never reads: the pictures waiting for it stay bounded, the rest are skipped,
    // and the stop gives up after its timeout.
    SCWebcamFileRecorder recorder(toolsWithFfmpeg(QStringLiteral("stuck"), "exec sleep 60"));
    recorder.setStopTimeoutMs(200);
    QSignalSpy errors(&recorder, &SCWebcamFileRecorder::error);
    QVERIFY(recorder.start(SCTestEnv::sandbox() + QStringLiteral("/stuck_camera.mp4"), QSize(1920, 1080), 100));
    QImage picture(1920, 1080, QImage::Format_RGB32);
    picture.fill(Qt::green);
    recorder.addFrame(picture);
    QVERIFY(SCTestEnv::waitFor([&] { return recorder.droppedFrames() > 0; }, kWaitMs));
    recorder.stop();
    QVERIFY(!recorder.isRecording());
    QCOMPARE(errors.size(), 1);
}

void TestWebcamWindow::windowDestroyedWhileRecording_finishesTheFile()
{
    // The encoder writes its file only when its input ends: the window must end it, not kill it.
    const QString tools = toolsWithFfmpeg(QStringLiteral("finishes"), "cat > /dev/null\necho done > \"$(dirname \"$0\")/finished\"");
    Window w = makeWindow({ device("cam0") }, tools);
    w.window->show();
    QVERIFY(SCTestEnv::waitFor([&] { return w.source->isActive(); }, kWaitMs));
    QVERIFY(w.window->startRecording(SCTestEnv::sandbox() + QStringLiteral("/destroyed_camera.mp4")));
    w.window.reset();
    QCOMPARE(SCTestEnv::readText(tools + QStringLiteral("/finished")).trimmed(), QStringLiteral("done"));
}

QTEST_MAIN(TestWebcamWindow)
#include "tst-webcam-window.moc"
