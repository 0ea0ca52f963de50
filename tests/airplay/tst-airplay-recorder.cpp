// The AirPlay recorder against a stand-in receiver (fake-uxplay beside this file, driven by a scenario
// written per case) and the real ffprobe, ffmpeg and GStreamer: whole runs from start to the converted
// file, every way a run ends, the receiver's environment and command line, finding the receiver, the
// preview connection, and destruction during a recording.

#include "phones/sc-airplay-recorder.h"
#include "sc-test-env.h"
#include "sc-test-jpeg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

const QString kFakeReceiver = QStringLiteral(ZENTRAVO_SOURCE_DIR "/tests/airplay/fake-uxplay");
const QString kUnfinished = QStringLiteral("Zentravo could not finish the AirPlay recording file.");
const QString kNoIphone = QStringLiteral(
    "No iPhone connected to Zentravo. Make sure the iPhone and this computer are on the same network, allow "
    "local network access, then choose Zentravo from Screen Mirroring.");
const QString kStoppedBeforeIphone = QStringLiteral("The AirPlay receiver stopped before an iPhone connected.");
constexpr int kConversionWaitMs = 120000; // a 1 s clip converts in seconds; generous for a loaded machine
constexpr int kProcessWaitMs = 20000;

QString samplesDir()
{
    return SCTestEnv::sandbox() + QStringLiteral("/samples");
}

QString realTool(const QString& name)
{
    return QStandardPaths::findExecutable(name);
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void writeScript(const QString& path, const QString& body)
{
    writeFile(path, "#!/bin/bash\n" + body.toUtf8());
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 40 && std::abs(a.green() - b.green()) < 40
        && std::abs(a.blue() - b.blue()) < 40;
}

// A tool wrapper's lines that mark its start (file "<tool>-started") and wait for the file "release".
const QString kBlockUntilReleased = QStringLiteral(
    ": > \"$here/%1-started\"\nwhile [[ ! -e $here/release ]]; do sleep 0.05; done\n");

// How the tools folder is furnished. ffprobe: "real", "missing", "noisy" (complaints on standard
// error before the real one runs), or JSON to print. ffmpeg: "real", "missing", "blocking" (the real
// one once the file "release" exists).
struct Setup {
    QString ffprobe = QStringLiteral("real");
    QString ffmpeg = QStringLiteral("real");
    bool plugins = false; // an empty "plugins" folder beside the receiver
    bool scanner = false; // a "gst-plugin-scanner" beside the receiver
    bool receiver = true;
};

// One recorder over a fresh tools folder (the stand-in receiver, ffprobe and ffmpeg wrappers) and a
// fresh destination folder, with spies on every signal.
class Run {
public:
    explicit Run(const QString& scenario, const Setup& setup = {})
    {
        tools = root.filePath(QStringLiteral("tools"));
        out = root.filePath(QStringLiteral("out"));
        QDir().mkpath(tools);
        destination = out + QStringLiteral("/Recording.mp4");
        if (setup.receiver) {
            QFile::copy(kFakeReceiver, tools + QStringLiteral("/uxplay"));
            writeFile(tools + QStringLiteral("/scenario.sh"), scenario.toUtf8());
        }
        writeFile(tools + QStringLiteral("/victim.mp4"), "not the recording");
        const QString ffprobe = realTool(QStringLiteral("ffprobe"));
        const QString probePath = tools + QStringLiteral("/ffprobe");
        if (setup.ffprobe == QStringLiteral("real"))
            writeScript(probePath, QStringLiteral("exec '%1' \"$@\"\n").arg(ffprobe));
        else if (setup.ffprobe == QStringLiteral("noisy"))
            writeScript(probePath,
                QStringLiteral("echo '[h264 @ 0x5581] error while decoding MB 3 7' >&2\nexec '%1' \"$@\"\n").arg(ffprobe));
        else if (setup.ffprobe != QStringLiteral("missing"))
            writeScript(probePath, QStringLiteral("printf '%s\\n' '%1'\n").arg(setup.ffprobe));
        if (setup.ffmpeg != QStringLiteral("missing"))
            writeScript(tools + QStringLiteral("/ffmpeg"),
                QStringLiteral("here=${0%/*}\nprintf '%s\\n' \"$@\" > \"$here/ffmpeg-args.log\"\n")
                    + (setup.ffmpeg == QStringLiteral("blocking") ? kBlockUntilReleased.arg(QStringLiteral("ffmpeg"))
                                                                 : QString())
                    + QStringLiteral("exec '%1' \"$@\"\n").arg(realTool(QStringLiteral("ffmpeg"))));
        if (setup.plugins)
            QDir().mkpath(tools + QStringLiteral("/plugins"));
        if (setup.scanner)
            writeScript(tools + QStringLiteral("/gst-plugin-scanner"), QStringLiteral("exit 0\n"));

        recorder = std::make_unique<SCAirPlayRecorder>(nullptr, tools);
        recorder->setIntervals({ 60000, 20000, 20000 });
        started = std::make_unique<QSignalSpy>(recorder.get(), &SCAirPlayRecorder::started);
        completed = std::make_unique<QSignalSpy>(recorder.get(), &SCAirPlayRecorder::completed);
        cancelled = std::make_unique<QSignalSpy>(recorder.get(), &SCAirPlayRecorder::cancelled);
        errors = std::make_unique<QSignalSpy>(recorder.get(), &SCAirPlayRecorder::error);
        frames = std::make_unique<QSignalSpy>(recorder.get(), &SCAirPlayRecorder::previewFrameReady);
        unavailable = std::make_unique<QSignalSpy>(recorder.get(), &SCAirPlayRecorder::previewUnavailable);
    }

    bool start() { return recorder->start(destination, &startError); }

    int ends() const { return int(completed->count() + cancelled->count() + errors->count()); }
    bool waitForEnd(int timeoutMs = kProcessWaitMs)
    {
        return SCTestEnv::waitFor([this] { return ends() > 0; }, timeoutMs);
    }
    bool waitForFile(const QString& name)
    {
        return SCTestEnv::waitFor([&] { return QFile::exists(tools + u'/' + name); }, kProcessWaitMs);
    }
    void release() { writeFile(tools + QStringLiteral("/release"), {}); }

    QStringList lines(const QString& name) const
    {
        return SCTestEnv::readText(tools + u'/' + name).split(u'\n', Qt::SkipEmptyParts);
    }
    // The receiver's environment, from bash's "export -p".
    QHash<QString, QString> environment() const
    {
        static const QRegularExpression line(QStringLiteral(R"re(^declare -x (\w+)="(.*)"$)re"));
        QHash<QString, QString> result;
        for (const QString& text : lines(QStringLiteral("env.log"))) {
            const auto match = line.match(text);
            if (match.hasMatch())
                result.insert(match.captured(1), match.captured(2));
        }
        return result;
    }
    QStringList hiddenFiles() const
    {
        return QDir(out).entryList({ QStringLiteral(".zentravo-airplay-*") }, QDir::Files | QDir::Hidden);
    }
    quint16 previewPort() const
    {
        static const QRegularExpression port(QStringLiteral("port=(\\d+)$"));
        return quint16(port.match(lines(QStringLiteral("args.log")).value(5)).captured(1).toUInt());
    }

    QTemporaryDir root { SCTestEnv::sandbox() + QStringLiteral("/run-XXXXXX") };
    QString tools;
    QString out;
    QString destination;
    QString startError;
    std::unique_ptr<SCAirPlayRecorder> recorder;
    std::unique_ptr<QSignalSpy> started, completed, cancelled, errors, frames, unavailable;
};

QString withSample(QString scenario)
{
    return scenario.replace(QStringLiteral("SAMPLE"), samplesDir());
}

// The streams of a finished file as ffprobe reports them.
QJsonArray probeStreams(const QString& file)
{
    QString output;
    SCTestEnv::run(realTool(QStringLiteral("ffprobe")),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_type,codec_name,width,height,pix_fmt,color_range,color_space,"
                           "sample_aspect_ratio"),
            QStringLiteral("-of"), QStringLiteral("json"), file },
        &output);
    return QJsonDocument::fromJson(output.toUtf8()).object().value(QStringLiteral("streams")).toArray();
}

// A receiver that records one sample, reports it and ends by itself.
const QString kRecordAndExit = QStringLiteral(
    "record SAMPLE/887.mp4\necho \"Started recording to: $base.1.mp4\"\nexit 0\n");

}

class TestAirPlayRecorder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void fullRun_convertsToCompatibleMp4WithPreview_data();
    void fullRun_convertsToCompatibleMp4WithPreview();
    void ends_data();
    void ends();
    void launchFailure_reportsOnlyThroughStart();
    void receiver_data();
    void receiver();
    void environment_data();
    void environment();
    void destruction_whileRecording_movesUnfinishedFileToDestination();
    void destruction_whileWaiting_emitsNothing();
    void start_relativeOutputPath_givesReceiverAnAbsoluteBase();
    void preview_connectionsDisablingAndStopping();
    void preview_fakesinkWanted_reportsUnavailableOnce();
};

void TestAirPlayRecorder::initTestCase()
{
    QVERIFY2(!realTool(QStringLiteral("ffmpeg")).isEmpty(), "ffmpeg is needed");
    QVERIFY2(!realTool(QStringLiteral("gst-launch-1.0")).isEmpty(), "gst-launch-1.0 is needed");
    QDir().mkpath(samplesDir());
    // Odd sizes need 4:4:4 in H.264; setsar=0 leaves the sample aspect ratio undefined (0:1).
    const QList<QStringList> samples {
        { "887.mp4", "testsrc=size=887x1921:rate=30", "setsar=0", "yuv444p" },
        { "1080.mp4", "testsrc=size=1080x1920:rate=30", "setsar=4/3", "yuv420p" },
    };
    for (const QStringList& sample : samples) {
        QCOMPARE(SCTestEnv::run(realTool(QStringLiteral("ffmpeg")),
                     { "-v", "error", "-f", "lavfi", "-i", sample[1], "-f", "lavfi", "-i", "sine=frequency=440",
                         "-t", "1", "-vf", sample[2], "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                         sample[3], "-c:a", "aac", "-y", samplesDir() + u'/' + sample[0] }),
            0);
    }
}

void TestAirPlayRecorder::fullRun_convertsToCompatibleMp4WithPreview_data()
{
    QTest::addColumn<QString>("sample");
    QTest::addColumn<QString>("offsetLine");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("audioFilter");

    QTest::newRow("887x1921 SAR 0:1, negative offset")
        << "887.mp4" << "Recording audio offset ns: -250000000" << QSize(888, 1922)
        << "asetpts=PTS-STARTPTS+(-0.250000000)/TB,aresample=async=1:first_pts=0";
    QTest::newRow("1080x1920 SAR 4:3, zero offset")
        << "1080.mp4" << "Recording audio offset ns: 0" << QSize(1440, 1920)
        << "asetpts=PTS-STARTPTS+(0.000000000)/TB,aresample=async=1:first_pts=0";
}

void TestAirPlayRecorder::fullRun_convertsToCompatibleMp4WithPreview()
{
    QFETCH(QString, sample);
    QFETCH(QString, offsetLine);
    QFETCH(QSize, size);
    QFETCH(QString, audioFilter);

    Run run(withSample(QStringLiteral("record SAMPLE/%1\necho \"Started recording to: $base.1.mp4\"\necho '%2'\n"
                                      "preview\nwait_for_stop\necho 'Stopped recording'\n")
                           .arg(sample, offsetLine)));
    run.recorder->setPreviewEnabled(true);
    QVERIFY2(run.start(), qPrintable(run.startError));
    QVERIFY(run.recorder->isActive());
    QVERIFY(SCTestEnv::waitFor([&] { return run.started->count() == 1; }, kProcessWaitMs));
    QVERIFY(run.recorder->isRecording());
    // Real JPEG images from the pipeline text the recorder handed to the receiver.
    QVERIFY(SCTestEnv::waitFor([&] { return run.frames->count() >= 2; }, 60000));
    for (const QList<QVariant>& frame : std::as_const(*run.frames)) {
        const QImage image = frame.at(0).value<QImage>();
        QVERIFY(!image.isNull());
        QVERIFY(image.width() <= 720 && image.height() <= 720);
    }
    QCOMPARE(run.unavailable->count(), 0);

    run.recorder->stop();
    QVERIFY(run.waitForEnd(kConversionWaitMs));
    QCOMPARE(run.completed->count(), 1);
    QCOMPARE(run.completed->at(0).at(0).toString(), run.destination);
    QCOMPARE(run.errors->count() + run.cancelled->count(), 0);
    QVERIFY(!run.recorder->isActive());
    QCOMPARE(run.lines(QStringLiteral("signals.log")), QStringList { "TERM" });
    QCOMPARE(run.lines(QStringLiteral("ffmpeg-args.log")).value(29), audioFilter);

    const QJsonArray streams = probeStreams(run.destination);
    QCOMPARE(streams.size(), 2);
    const QJsonObject video = streams.at(0).toObject();
    QCOMPARE(video.value("codec_name").toString(), QStringLiteral("h264"));
    QCOMPARE(QSize(video.value("width").toInt(), video.value("height").toInt()), size);
    QCOMPARE(video.value("pix_fmt").toString(), QStringLiteral("yuv420p"));
    QCOMPARE(video.value("color_range").toString(), QStringLiteral("tv"));
    QCOMPARE(video.value("color_space").toString(), QStringLiteral("bt709"));
    QCOMPARE(streams.at(1).toObject().value("codec_name").toString(), QStringLiteral("aac"));
    QCOMPARE(run.hiddenFiles(), QStringList());
}

void TestAirPlayRecorder::ends_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("ffprobe");
    QTest::addColumn<QString>("ffmpeg");
    QTest::addColumn<QString>("action"); // "", "stop", "stopWhileFinalizing"
    QTest::addColumn<bool>("shortTimers");
    QTest::addColumn<QString>("end"); // "completed", "cancelled", or the error message
    QTest::addColumn<int>("startedCount");
    QTest::addColumn<bool>("recordingKept"); // the receiver's hidden file stays beside the destination

    const QString recordThen = QStringLiteral("record SAMPLE/887.mp4\necho \"Started recording to: $base.1.mp4\"\n");
    const QString real = QStringLiteral("real");
    const QString videoOnly = QStringLiteral(R"({"streams":[{"codec_type":"video","width":886,"height":1920}]})");
    const QString tooHigh = QStringLiteral(
        R"({"streams":[{"codec_type":"video","width":100,"height":8193},{"codec_type":"audio"}]})");

    QTest::newRow("error line keeps the file")
        << recordThen + "echo 'Recording error: disk full'\nwait_for_stop\n" << real << real << "" << false
        << kUnfinished << 1 << true;
    QTest::newRow("error line after the error prefix")
        << recordThen + "echo '*** ERROR: Recording error: muxer'\necho 'Recording error: second'\nwait_for_stop\n"
        << real << real << "" << false << kUnfinished << 1 << true;
    QTest::newRow("error line before an iPhone is an error, not a cancel")
        << "echo 'Recording error: no space'\nwait_for_stop\n" << real << real << "" << false << kUnfinished << 0
        << false;
    QTest::newRow("exit before an iPhone") << "exit 0\n" << real << real << "" << false << kStoppedBeforeIphone << 0
                                           << false;
    QTest::newRow("stop while waiting") << "wait_for_stop\n" << real << real << "stop" << false << "cancelled" << 0
                                        << false;
    QTest::newRow("receiver ignoring the stop is killed")
        << "trap '' TERM\nwait_for_file never\n" << real << real << "stop" << true << "cancelled" << 0 << false;
    QTest::newRow("no iPhone in time") << "wait_for_stop\n" << real << real << "" << true << kNoIphone << 0 << false;
    QTest::newRow("stopped recording line ends the run")
        << recordThen + "echo 'iPhone: STOPPED RECORDING now'\nwait_for_stop\n" << real << real << "" << false
        << "completed" << 1 << false;
    QTest::newRow("height 8193 refused") << kRecordAndExit << tooHigh << real << "" << false << kUnfinished << 1
                                         << true;
    QTest::newRow("audio offset but no audio track")
        << recordThen + "echo 'Recording audio offset ns: 5'\nexit 0\n" << videoOnly << real << "" << false
        << kUnfinished << 1 << true;
    QTest::newRow("no audio offset converts without audio")
        << kRecordAndExit << videoOnly << real << "" << false << "completed" << 1 << false;
    QTest::newRow("missing ffprobe") << kRecordAndExit << "missing" << real << "" << false << kUnfinished << 1 << true;
    QTest::newRow("missing ffmpeg") << kRecordAndExit << real << "missing" << "" << false << kUnfinished << 1 << true;
    QTest::newRow("started line split across reads")
        << "record SAMPLE/887.mp4\nprintf 'Started recor'\nsleep 0.2\nprintf 'ding to: %s.1.mp4\\n' \"$base\"\nexit 0\n"
        << real << real << "" << false << "completed" << 1 << false;
    QTest::newRow("CRLF line ends")
        << "record SAMPLE/887.mp4\nprintf 'Started recording to: %s.1.mp4\\r\\n' \"$base\"\nexit 0\n" << real
        << real << "" << false << "completed" << 1 << false;
    QTest::newRow("second started line changes nothing")
        << recordThen + "echo \"Started recording to: $base.1.mp4\"\nexit 0\n" << real << real << "" << false
        << "completed" << 1 << false;
    QTest::newRow("last line without line feed is never handled")
        << "record SAMPLE/887.mp4\nprintf 'Started recording to: %s.1.mp4' \"$base\"\nexit 0\n" << real << real
        << "" << false << kStoppedBeforeIphone << 0 << true;
    QTest::newRow("started path not an MP4 keeps waiting")
        << "echo \"Started recording to: $base.1.mov\"\nexit 0\n" << real << real << "" << false
        << kStoppedBeforeIphone << 0 << false;
    // Faults mended in the recorder.
    QTest::newRow("stop while finalizing does not restart the probe")
        << kRecordAndExit << real << "blocking" << "stopWhileFinalizing" << false << "completed" << 1 << false;
    QTest::newRow("ffprobe complaints on standard error")
        << kRecordAndExit << "noisy" << real << "" << false << "completed" << 1 << false;
    QTest::newRow("reported path outside the destination folder")
        << "record SAMPLE/887.mp4\necho \"Started recording to: $here/victim.mp4\"\nexit 0\n" << real << real << ""
        << false << "completed" << 1 << false;
    QTest::newRow("reported path of another file in the destination folder")
        << "record SAMPLE/887.mp4\nprintf keep > \"${base%/*}/Other.mp4\"\n"
           "echo \"Started recording to: ${base%/*}/Other.mp4\"\nexit 0\n"
        << real << real << "" << false << "completed" << 1 << false;
}

void TestAirPlayRecorder::ends()
{
    QFETCH(QString, scenario);
    QFETCH(QString, ffprobe);
    QFETCH(QString, ffmpeg);
    QFETCH(QString, action);
    QFETCH(bool, shortTimers);
    QFETCH(QString, end);
    QFETCH(int, startedCount);
    QFETCH(bool, recordingKept);

    Setup setup;
    setup.ffprobe = ffprobe;
    setup.ffmpeg = ffmpeg;
    Run run(withSample(scenario), setup);
    if (shortTimers)
        run.recorder->setIntervals({ 300, 300, 20000 });
    QVERIFY2(run.start(), qPrintable(run.startError));
    if (action == QStringLiteral("stop")) {
        run.recorder->stop();
        run.recorder->stop(); // a second stop does nothing
    } else if (action == QStringLiteral("stopWhileFinalizing")) {
        QVERIFY(run.waitForFile(QStringLiteral("ffmpeg-started")));
        run.recorder->stop();
        run.release();
    }
    QVERIFY(run.waitForEnd(kConversionWaitMs));
    QVERIFY(!run.recorder->isActive());
    QCOMPARE(run.ends(), 1);
    QCOMPARE(run.started->count(), startedCount);
    if (end == QStringLiteral("completed")) {
        QCOMPARE(run.completed->count(), 1);
        QVERIFY(QFileInfo(run.destination).size() > 0);
    } else if (end == QStringLiteral("cancelled")) {
        QCOMPARE(run.cancelled->count(), 1);
    } else {
        QCOMPARE(run.errors->count(), 1);
        QCOMPARE(run.errors->at(0).at(0).toString(), end);
    }
    const QStringList hidden = run.hiddenFiles();
    QCOMPARE(hidden.size(), recordingKept ? 1 : 0);
    if (recordingKept)
        QVERIFY(!hidden.first().startsWith(QStringLiteral(".zentravo-airplay-finalized-")));
    // Paths the receiver reports outside this run's files are never deleted.
    QCOMPARE(SCTestEnv::readFile(run.tools + QStringLiteral("/victim.mp4")), QByteArray("not the recording"));
    if (QFile::exists(run.out + QStringLiteral("/Other.mp4")))
        QCOMPARE(SCTestEnv::readFile(run.out + QStringLiteral("/Other.mp4")), QByteArray("keep"));
}

void TestAirPlayRecorder::launchFailure_reportsOnlyThroughStart()
{
    Run run(QStringLiteral("wait_for_stop\n"));
    QVERIFY2(run.start(), qPrintable(run.startError)); // the receiver's options are now known
    run.recorder->stop();
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.cancelled->count(), 1);

    // The same file (same time stamp) no longer starts.
    const QString receiver = run.tools + QStringLiteral("/uxplay");
    const QDateTime modified = QFileInfo(receiver).lastModified();
    writeFile(receiver, "not a program\n");
    QFile file(receiver);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();

    QVERIFY(!run.start());
    QVERIFY2(run.startError.startsWith(QStringLiteral("The AirPlay receiver could not start: ")),
        qPrintable(run.startError));
    QCOMPARE(run.errors->count(), 0);
    QVERIFY(!run.recorder->isActive());
    QCOMPARE(run.hiddenFiles(), QStringList());
    QVERIFY(!run.recorder->start(run.destination, nullptr)); // a null error pointer is allowed
}

void TestAirPlayRecorder::receiver_data()
{
    QTest::addColumn<QString>("layout"); // where the receiver is
    QTest::addColumn<QString>("path"); // PATH while starting
    QTest::addColumn<QStringList>("messageParts"); // empty: the start succeeds

    QTest::newRow("none anywhere") << "none" << "empty"
                                   << QStringList { "The AirPlay receiver uxplay was not found. Install uxplay" };
    QTest::newRow("Debian's receiver cannot record")
        << "none" << "/usr/bin" << QStringList { "/usr/bin/uxplay cannot record", "no -mp4 option" };
    QTest::newRow("help without the record option") << "noRecordOption" << "empty" << QStringList { "no -mp4 option" };
    QTest::newRow("bundle place before the tools folder") << "bundle" << "empty" << QStringList();
    QTest::newRow("tools folder before PATH") << "tools" << "/usr/bin" << QStringList();
}

void TestAirPlayRecorder::receiver()
{
    QFETCH(QString, layout);
    QFETCH(QString, path);
    QFETCH(QStringList, messageParts);
    if (path == QStringLiteral("/usr/bin") && layout == QStringLiteral("none")
        && !QFile::exists(QStringLiteral("/usr/bin/uxplay")))
        QSKIP("Debian's uxplay is not installed");

    Setup setup;
    setup.receiver = layout == QStringLiteral("tools") || layout == QStringLiteral("noRecordOption");
    Run run(QStringLiteral("wait_for_stop\n"), setup);
    if (layout == QStringLiteral("noRecordOption"))
        writeFile(run.tools + QStringLiteral("/help.txt"), "-n name   Name of the server\n-vs sink  Video sink\n");
    QString bundleDir = run.root.filePath(QStringLiteral("Resources/platform-tools/ios"));
    if (layout == QStringLiteral("bundle")) {
        QDir().mkpath(bundleDir);
        QFile::copy(kFakeReceiver, bundleDir + QStringLiteral("/uxplay"));
        writeFile(bundleDir + QStringLiteral("/scenario.sh"), "wait_for_stop\n");
        writeScript(run.tools + QStringLiteral("/uxplay"), QStringLiteral("exit 1\n"));
    }
    QTemporaryDir emptyDir;
    const QByteArray savedPath = qgetenv("PATH");
    qputenv("PATH", path == QStringLiteral("empty") ? emptyDir.path().toUtf8() : path.toUtf8());
    const bool started = run.start();
    qputenv("PATH", savedPath);

    if (messageParts.isEmpty()) {
        QVERIFY2(started, qPrintable(run.startError));
        const QString logFolder = layout == QStringLiteral("bundle") ? bundleDir : run.tools;
        QVERIFY(SCTestEnv::waitFor([&] { return QFile::exists(logFolder + QStringLiteral("/args.log")); }, kProcessWaitMs));
        run.recorder->stop();
        QVERIFY(run.waitForEnd());
        QCOMPARE(run.cancelled->count(), 1);
        return;
    }
    QVERIFY(!started);
    for (const QString& part : messageParts)
        QVERIFY2(run.startError.contains(part), qPrintable(run.startError));
    QVERIFY(!run.recorder->isActive());
    QVERIFY(!QFileInfo::exists(run.out)); // refused before the output folder is touched
    QCOMPARE(run.ends(), 0);
}

void TestAirPlayRecorder::environment_data()
{
    QTest::addColumn<bool>("unsetPath");
    QTest::addColumn<bool>("plugins");
    QTest::addColumn<bool>("scanner");

    QTest::newRow("plain") << false << false << false;
    QTest::newRow("PATH unset") << true << false << false;
    QTest::newRow("plugins folder and scanner beside the receiver") << false << true << true;
}

void TestAirPlayRecorder::environment()
{
    QFETCH(bool, unsetPath);
    QFETCH(bool, plugins);
    QFETCH(bool, scanner);

    Setup setup;
    setup.plugins = plugins;
    setup.scanner = scanner;
    Run run(QStringLiteral("exit 0\n"), setup);
    const QByteArray savedPath = qgetenv("PATH");
    if (unsetPath)
        qunsetenv("PATH");
    const bool started = run.start();
    qputenv("PATH", savedPath);
    QVERIFY2(started, qPrintable(run.startError));
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.errors->count(), 1);
    QCOMPARE(run.errors->at(0).at(0).toString(), kStoppedBeforeIphone);

    const QHash<QString, QString> environment = run.environment();
    QCOMPARE(environment.value("PATH"), run.tools + u':' + (unsetPath ? QString() : QString::fromUtf8(savedPath)));
    const QString pluginsDir = run.tools + QStringLiteral("/plugins");
    QCOMPARE(environment.value("GST_PLUGIN_PATH"), plugins ? pluginsDir : QString());
    QCOMPARE(environment.contains("GST_PLUGIN_SYSTEM_PATH_1_0"), plugins);
    QCOMPARE(environment.value("GST_PLUGIN_SYSTEM_PATH_1_0"), plugins ? pluginsDir : QString());
    QCOMPARE(environment.value("GST_PLUGIN_SCANNER"),
        scanner ? run.tools + QStringLiteral("/gst-plugin-scanner") : QString());
    const QString registry = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
        + QStringLiteral("/airplay/registry.bin");
    QCOMPARE(environment.value("GST_REGISTRY_1_0"), registry);
    QVERIFY(QFileInfo(QFileInfo(registry).path()).isDir());
    QCOMPARE(environment.value("UXPLAY_STDIN_CONTROL"), QStringLiteral("1"));
    QCOMPARE(run.lines(QStringLiteral("cwd.log")), QStringList { run.tools });

    const QStringList arguments = run.lines(QStringLiteral("args.log"));
    QCOMPARE(arguments.size(), 10);
    QCOMPARE(arguments.mid(0, 5), (QStringList { "-n", "Zentravo", "-nh", "-avdec", "-vs" }));
    // An empty plugins folder lacks the preview plug-ins; without one the system's are used.
    if (plugins)
        QCOMPARE(arguments.at(5), QStringLiteral("fakesink"));
    else
        QCOMPARE(arguments.at(5),
            QStringLiteral("queue leaky=downstream max-size-buffers=2 max-size-bytes=0 max-size-time=0 ! "
                           "videorate drop-only=true ! video/x-raw,framerate=10/1 ! videoscale ! "
                           "video/x-raw,width=[1,720],height=[1,720],pixel-aspect-ratio=1/1 ! jpegenc quality=75 ! "
                           "tcpclientsink host=127.0.0.1 port=%1")
                .arg(run.previewPort()));
    QCOMPARE(arguments.mid(6, 3), (QStringList { "-as", "fakesink", "-mp4" }));
    QVERIFY2(QRegularExpression(QStringLiteral("^%1/\\.zentravo-airplay-[0-9a-f]{32}$")
                                    .arg(QRegularExpression::escape(run.out)))
                 .match(arguments.at(9))
                 .hasMatch(),
        qPrintable(arguments.at(9)));
}

void TestAirPlayRecorder::destruction_whileRecording_movesUnfinishedFileToDestination()
{
    Run run(withSample(QStringLiteral("record SAMPLE/887.mp4\necho \"Started recording to: $base.1.mp4\"\n"
                                      "wait_for_stop\n")));
    QVERIFY2(run.start(), qPrintable(run.startError));
    QVERIFY(SCTestEnv::waitFor([&] { return run.started->count() == 1; }, kProcessWaitMs));
    run.recorder.reset();
    QCOMPARE(SCTestEnv::readFile(run.destination), SCTestEnv::readFile(samplesDir() + QStringLiteral("/887.mp4")));
    QCOMPARE(run.hiddenFiles(), QStringList());
}

void TestAirPlayRecorder::destruction_whileWaiting_emitsNothing()
{
    Run run(QStringLiteral("wait_for_stop\n"));
    QVERIFY2(run.start(), qPrintable(run.startError));
    QVERIFY(run.waitForFile(QStringLiteral("args.log")));
    run.recorder.reset(); // the receiver's end is handled inside the destructor
    QCOMPARE(run.ends(), 0);
}

void TestAirPlayRecorder::start_relativeOutputPath_givesReceiverAnAbsoluteBase()
{
    Run run(QStringLiteral("wait_for_stop\n"));
    const QString savedCurrent = QDir::currentPath();
    QDir::setCurrent(run.root.path());
    const bool started = run.recorder->start(QStringLiteral("out/Relative.mp4"), &run.startError);
    QDir::setCurrent(savedCurrent);
    QVERIFY2(started, qPrintable(run.startError));
    QVERIFY(run.waitForFile(QStringLiteral("args.log")));
    QVERIFY(run.lines(QStringLiteral("args.log")).value(9).startsWith(run.out + QStringLiteral("/.zentravo-airplay-")));
    run.recorder->stop();
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.cancelled->count(), 1);
}

void TestAirPlayRecorder::preview_connectionsDisablingAndStopping()
{
    Run run(QStringLiteral("wait_for_stop\nwait_for_file release\n"));
    run.recorder->setPreviewEnabled(true);
    QVERIFY2(run.start(), qPrintable(run.startError));
    QVERIFY(run.waitForFile(QStringLiteral("args.log")));
    const quint16 port = run.previewPort();
    QVERIFY(port != 0);
    const auto lastColour = [&] {
        const QImage image = run.frames->last().at(0).value<QImage>();
        return image.pixelColor(image.width() / 2, image.height() / 2);
    };

    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(first.waitForConnected(kProcessWaitMs));
    first.write(testJpeg(64, 48, Qt::red));
    QVERIFY(SCTestEnv::waitFor([&] { return run.frames->count() == 1; }, kProcessWaitMs));
    QVERIFY(near(lastColour(), Qt::red));

    // A second client is turned away; the first keeps streaming.
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(SCTestEnv::waitFor([&] { return second.state() == QAbstractSocket::UnconnectedState; }, kProcessWaitMs));
    first.write(testJpeg(64, 48, Qt::blue));
    QVERIFY(SCTestEnv::waitFor([&] { return run.frames->count() == 2; }, kProcessWaitMs));
    QVERIFY(near(lastColour(), Qt::blue));

    // Disabled: bytes are read and dropped; enabling starts from an empty buffer.
    run.recorder->setPreviewEnabled(false);
    const QByteArray green = testJpeg(64, 48, Qt::green);
    first.write(green.left(green.size() / 2));
    QVERIFY(!SCTestEnv::waitFor([&] { return run.frames->count() > 2; }, 300));
    run.recorder->setPreviewEnabled(true);
    first.write(green.mid(green.size() / 2));
    first.write(testJpeg(64, 48, Qt::yellow));
    QVERIFY(SCTestEnv::waitFor([&] { return run.frames->count() == 3; }, kProcessWaitMs));
    QVERIFY(near(lastColour(), Qt::yellow));
    QCOMPARE(run.unavailable->count(), 0);

    // The receiver drops its connection: the preview is reported lost; a reconnection is accepted.
    first.disconnectFromHost();
    QVERIFY(SCTestEnv::waitFor([&] { return run.unavailable->count() == 1; }, kProcessWaitMs));
    QTcpSocket third;
    third.connectToHost(QHostAddress::LocalHost, port);
    QVERIFY(third.waitForConnected(kProcessWaitMs));
    third.write(testJpeg(64, 48, Qt::red));
    QVERIFY(SCTestEnv::waitFor([&] { return run.frames->count() == 4; }, kProcessWaitMs));

    // While stopping, images are dropped.
    run.recorder->stop();
    QVERIFY(run.waitForFile(QStringLiteral("signals.log")));
    third.write(testJpeg(64, 48, Qt::blue));
    QVERIFY(!SCTestEnv::waitFor([&] { return run.frames->count() > 4; }, 300));
    run.release();
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.cancelled->count(), 1);
    QCOMPARE(run.unavailable->count(), 1);
    QVERIFY(SCTestEnv::waitFor([&] { return third.state() == QAbstractSocket::UnconnectedState; }, kProcessWaitMs));
}

void TestAirPlayRecorder::preview_fakesinkWanted_reportsUnavailableOnce()
{
    Setup setup;
    setup.plugins = true; // an empty plugins folder: no preview plug-ins
    Run run(QStringLiteral("wait_for_stop\n"), setup);
    run.recorder->setPreviewEnabled(true);
    QVERIFY2(run.start(), qPrintable(run.startError));
    QCOMPARE(run.unavailable->count(), 0); // reported on the next turn of the event loop
    QVERIFY(SCTestEnv::waitFor([&] { return run.unavailable->count() == 1; }, kProcessWaitMs));
    QVERIFY(run.waitForFile(QStringLiteral("args.log")));
    QCOMPARE(run.lines(QStringLiteral("args.log")).value(5), QStringLiteral("fakesink"));
    run.recorder->setPreviewEnabled(false);
    QCOMPARE(run.unavailable->count(), 1);
    run.recorder->setPreviewEnabled(true);
    QCOMPARE(run.unavailable->count(), 2);
    run.recorder->stop();
    QVERIFY(run.waitForEnd());
    QCOMPARE(run.cancelled->count(), 1);
    QCOMPARE(run.unavailable->count(), 2);
}

QTEST_GUILESS_MAIN(TestAirPlayRecorder)
#include "tst-airplay-recorder.moc"
