// The engine under faults: output paths it cannot write, a disk that fills while recording, and a
// program that quits right after recording.
#include "sc-engine-fixture.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <thread>

using namespace SCEngineFixture;

namespace {

constexpr int kStatusWaitMs = 10000;
constexpr int kDiskFullWaitMs = 90000;

// A full-screen window of moving coarse noise, so the encoder writes at a real rate.
class NoiseWindow : public QWidget {
public:
    NoiseWindow()
    {
        setWindowFlag(Qt::FramelessWindowHint);
        setGeometry(QGuiApplication::primaryScreen()->geometry());
        connect(&timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        timer.start(33);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QImage noise(96, 54, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = QRandomGenerator::global()->generate() | 0xff000000u;
        }
        QPainter(this).drawImage(rect(), noise);
    }

private:
    QTimer timer;
};

// A tmpfs mounted on a folder of the sandbox for one test; unmounted when it goes.
class SmallDisk {
public:
    SmallDisk(const QString& folder, const QString& options)
        : m_folder(folder)
    {
        QDir().mkpath(folder);
        QString output;
        m_mounted = SCTestEnv::run(QStringLiteral("mount"),
                        { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), options,
                            QStringLiteral("zentravo-test"), folder },
                        &output)
            == 0;
        if (!m_mounted)
            m_error = output.trimmed();
    }
    ~SmallDisk()
    {
        if (m_mounted)
            SCTestEnv::run(QStringLiteral("umount"), { QStringLiteral("-l"), m_folder });
    }
    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

private:
    QString m_folder;
    bool m_mounted = false;
    QString m_error;
};

// ffmpeg decodes the whole file without an error: the file has its index and plays to its end.
QString decodeErrors(const QString& path)
{
    QString output;
    const int code = SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"),
            QStringLiteral("null"), QStringLiteral("-") },
        &output);
    return code == 0 ? output.trimmed() : QStringLiteral("exit %1: %2").arg(code).arg(output.trimmed());
}

// An output that fails on its own once frames flow, as a raw-frame output does when its disk is full:
// from a thread of its own it records the error and signals its stop with the no-space code.
const char* failingName(void*)
{
    return "Test output that runs out of space";
}

void* failingCreate(obs_data_t*, obs_output_t* output)
{
    return output;
}

void failingDestroy(void*) { }

bool failingStart(void* data)
{
    auto* output = static_cast<obs_output_t*>(data);
    return obs_output_can_begin_data_capture(output, 0) && obs_output_begin_data_capture(output, 0);
}

void failingStop(void* data, uint64_t)
{
    obs_output_end_data_capture(static_cast<obs_output_t*>(data));
}

std::atomic<bool> failureSent { false };

void failingRawVideo(void* data, video_data*)
{
    if (failureSent.exchange(true))
        return;
    std::thread([output = static_cast<obs_output_t*>(data)] {
        obs_output_set_last_error(output, "No space left on device");
        obs_output_signal_stop(output, OBS_OUTPUT_NO_SPACE);
    }).detach();
}

void registerFailingOutput()
{
    obs_output_info info {};
    info.id = "zentravo_test_no_space";
    info.flags = OBS_OUTPUT_VIDEO;
    info.get_name = failingName;
    info.create = failingCreate;
    info.destroy = failingDestroy;
    info.start = failingStart;
    info.stop = failingStop;
    info.raw_video = failingRawVideo;
    obs_register_output(&info);
}

// The real engine, whose raw-frame output can be swapped for the failing one.
class FaultTestEngine : public SCTestEngine {
public:
    bool failingOutput = false;

    bool createOutputMode() override
    {
        if (!failingOutput)
            return OBSWrapper::createOutputMode();
        OBSOutputAutoRelease created = obs_output_create("zentravo_test_no_space", "failing", nullptr, nullptr);
        output = created.Get();
        return output != nullptr;
    }
};

}

class TestEngineFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void start_whenFilesCannotBeWritten_refusesWithReason_data();
    void start_whenFilesCannotBeWritten_refusesWithReason();
    void record_longNameThatFits_records();
    void record_whenDiskFills_stopsOnceWithPlayableFile();
    void record_whenOutputFailsByItself_reportsReasonAndStopsOnce();
    void quit_afterRecording_shutsLibobsDownAndExitsCleanly_data();
    void quit_afterRecording_shutsLibobsDownAndExitsCleanly();

private:
    FaultTestEngine engine;
    QString logPath;
};

void TestEngineFaults::initTestCase()
{
    QVERIFY(startEngine(engine, &logPath));
    registerFailingOutput();
}

void TestEngineFaults::cleanup()
{
    engine.failingOutput = false;
    if (engine.isRecordingStart())
        engine.stopRecording(false);
}

void TestEngineFaults::start_whenFilesCannotBeWritten_refusesWithReason_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("reason");
    const QString dir = recordingsDir();
    QTest::newRow("missing folder") << dir + "/missing/deeper/recording" << int(OutputFormat::MP4)
                                    << "The folder does not exist.";
    QTest::newRow("path through a regular file") << dir + "/plain-file/recording" << int(OutputFormat::MP4)
                                                 << "A part of the folder path is a file, not a folder.";
    QTest::newRow("read-only disk") << dir + "/read-only/recording" << int(OutputFormat::MP4)
                                    << "The folder cannot be written to.";
    QTest::newRow("MP4 name over 255 bytes") << dir + u'/' + QString(252, u'n') << int(OutputFormat::MP4)
                                             << "The file name is too long.";
    QTest::newRow("HLS list whose temporary name is over 255 bytes")
        << dir + u'/' + QString(250, u'h') << int(OutputFormat::M3U8) << "The file name is too long.";
    QTest::newRow("multi-byte name over 255 bytes") << dir + u'/' + QString(90, QChar(0x00e9)) // 180 bytes
            + QString(72, u'x') << int(OutputFormat::MP4) << "The file name is too long.";
}

void TestEngineFaults::start_whenFilesCannotBeWritten_refusesWithReason()
{
    QFETCH(QString, path);
    QFETCH(int, format);
    QFETCH(QString, reason);
    {
        QFile plain(recordingsDir() + QStringLiteral("/plain-file"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
    }
    SmallDisk readOnly(recordingsDir() + QStringLiteral("/read-only"), QStringLiteral("ro,size=1m"));
    if (QTest::currentDataTag() == QLatin1String("read-only disk") && !readOnly.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a read-only tmpfs here: %1").arg(readOnly.error())));

    SCStatusLog statuses(engine);
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat(format), 10,
        QStringLiteral("software"), 0);
    QCOMPARE(engine.startRecording(), -1);
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
    QVERIFY(!engine.isRecordingStart());
    QVERIFY2(engine.recordingError().contains(reason), qPrintable(engine.recordingError()));
    QVERIFY(engine.recordingError().contains(path));
    QVERIFY(readText(logPath).contains(QStringLiteral("Error: [recording] cannot record to %1").arg(path)));
    QCOMPARE(engine.stopRecording(false), 0);
    QVERIFY(engine.recordingFiles().isEmpty());
}

void TestEngineFaults::record_longNameThatFits_records()
{
    // 245 bytes of name: the list, its temporary copy and ten-digit segment names all fit.
    const QString path = recordingsDir() + u'/' + QString(245 - 9, u'f');
    engine.setupFFmpeg(path, 640, 360, 30, SCRecordingQuality::High, OutputFormat::M3U8, 10,
        QStringLiteral("software"), 0);
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(engine.recordingError().isEmpty());
    // Until the first segment is written and listed.
    QVERIFY(SCTestEnv::waitFor([&] { return readText(path + QStringLiteral(".m3u8")).contains(QLatin1String("#EXTINF")); },
        30000));
    QCOMPARE(engine.stopRecording(false), 0);
    QCOMPARE(engine.recordingFiles(), QStringList { path + QStringLiteral(".m3u8") });
}

void TestEngineFaults::record_whenDiskFills_stopsOnceWithPlayableFile()
{
    const QString folder = recordingsDir() + QStringLiteral("/small-disk");
    SmallDisk disk(folder, QStringLiteral("size=8m"));
    if (!disk.mounted())
        QSKIP(qPrintable(QStringLiteral("cannot mount a small tmpfs here: %1").arg(disk.error())));
    NoiseWindow noise;
    noise.show();
    QVERIFY(QTest::qWaitForWindowExposed(&noise));

    SCStatusLog statuses(engine);
    const QString path = folder + QStringLiteral("/filling");
    engine.setupFFmpeg(path, 640, 360, 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
        QStringLiteral("software"), 0);
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY2(statuses.waitForCount(2, 1, kDiskFullWaitMs), "the recording never stopped for the full disk");
    QVERIFY(!engine.isRecordingStart());
    QVERIFY2(engine.recordingError().contains(QStringLiteral("disk is almost full")), qPrintable(engine.recordingError()));
    QVERIFY(readText(logPath).contains(QStringLiteral("Error: [recording] only ")));
    QVERIFY(QStorageInfo(folder).bytesAvailable() > 0);

    // The caller's own stop afterwards neither reports a second 2 nor calls the stop a failure.
    QCOMPARE(engine.stopRecording(false), 0);
    QVERIFY(settle(engine));
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));

    const QString file = path + QStringLiteral(".mp4");
    QCOMPARE(engine.recordingFiles(), QStringList { file });
    QCOMPARE(decodeErrors(file), QString());
    QVERIFY2(duration(file) > 0.5, qPrintable(QString::number(duration(file))));
}

void TestEngineFaults::record_whenOutputFailsByItself_reportsReasonAndStopsOnce()
{
    engine.failingOutput = true;
    failureSent = false;
    SCStatusLog statuses(engine);
    engine.setupFFmpeg(recordingsDir() + QStringLiteral("/failing"), 640, 360, 30, SCRecordingQuality::High,
        OutputFormat::MP4, 0, QStringLiteral("software"), 0);
    QCOMPARE(engine.startRecording(), 0);
    QVERIFY(statuses.waitForCount(2, 1, kStatusWaitMs));
    QVERIFY(!engine.isRecordingStart());
    QVERIFY2(engine.recordingError().contains(QStringLiteral("No space left on device")),
        qPrintable(engine.recordingError()));
    QVERIFY(readText(logPath).contains(
        QStringLiteral("Error: [recording] the output stopped by itself: No space left on device")));

    // The caller's stop afterwards says the recording failed and reports no second 2.
    QCOMPARE(engine.stopRecording(false), -1);
    QVERIFY(settle(engine));
    QCOMPARE(statuses.codes(), (QList<int> { 0, 2 }));
}

void TestEngineFaults::quit_afterRecording_shutsLibobsDownAndExitsCleanly_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("stopped before quitting") << "stopped";
    QTest::newRow("quit while recording") << "recording";
}

void TestEngineFaults::quit_afterRecording_shutsLibobsDownAndExitsCleanly()
{
    QFETCH(QString, mode);
    const QString sandbox = SCTestEnv::sandbox() + QStringLiteral("/quit-") + mode;
    QDir(sandbox).removeRecursively();
    QVERIFY(QDir().mkpath(sandbox));
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("ZENTRAVO_TEST_SANDBOX"), sandbox);
    helper.setProcessEnvironment(environment);
    helper.setProcessChannelMode(QProcess::ForwardedChannels);
    helper.start(QStringLiteral(QUIT_HELPER), { sandbox + QStringLiteral("/quit"), mode });
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
    QCOMPARE(helper.exitCode(), 0);
    const QString log = readText(sandbox + QStringLiteral("/engine.log"));
    QVERIFY(log.contains(QStringLiteral("Info: [engine] libobs shut down")));
    QCOMPARE(decodeErrors(sandbox + QStringLiteral("/quit.mp4")), QString());
}

QTEST_MAIN(TestEngineFaults)
#include "tst-engine-faults.moc"
