// Measures the AirPlay recorder on this machine and prints each figure beside its peer from the same run:
//  1. finalisation: from the receiver's exit to `completed` for an 888x1920 30 fps recording with audio,
//     against the same ffprobe and ffmpeg commands run one after the other by hand;
//  2. preview: 10 JPEG images a second sent to the recorder's listener: the GUI thread's CPU share and
//     the delay from an image's last byte to its frame, against decoding the same images directly.
// The receiver is a small stand-in script; ffprobe and ffmpeg are the system's.
//     bench-airplay [recorded seconds]

#include "phones/sc-airplay-conversion.h"
#include "phones/sc-airplay-recorder.h"

#include "foundation/sc-logger.h"

#include <QCoreApplication>
#include <QImage>
#include <QBuffer>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <numeric>
#include <optional>

namespace {

constexpr int kPreviewImages = 100; // 10 s at 10 images a second
constexpr int kPreviewIntervalMs = 100;

const char* kStandInReceiver = R"(#!/bin/bash
if [[ $1 == -h ]]; then echo "-mp4 fn   record to fn.<n>.mp4"; exit 0; fi
here=${0%/*}
base=${10}
printf '%s\n' "$6" > "$here/sink"
trap 'date +%s.%N > "$here/exit-time"; exit 0' TERM
if [[ -f $here/sample.mp4 ]]; then
    cp "$here/sample.mp4" "$base.1.mp4"
    echo "Started recording to: $base.1.mp4"
    echo "Recording audio offset ns: -120000000"
fi
while :; do sleep 0.05; done
)";

double seconds(const timeval& time)
{
    return double(time.tv_sec) + double(time.tv_usec) / 1e6;
}

double cpuSeconds(int who)
{
    rusage usage {};
    getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

qint64 nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr)
{
    QProcess process;
    process.start(program, arguments, QIODevice::ReadOnly);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}

// Runs the event loop (idle between events, so it costs the measured thread nothing) until
// `condition` holds or `timeoutMs` passes.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition() || timer.elapsed() > timeoutMs)
            loop.quit();
    });
    tick.start(10);
    if (!condition())
        loop.exec();
    return condition();
}

QString makeToolsFolder(const QTemporaryDir& root)
{
    const QString tools = root.filePath(QStringLiteral("tools"));
    QDir().mkpath(tools);
    for (const char* tool : { "ffmpeg", "ffprobe" })
        QFile::link(QStandardPaths::findExecutable(QLatin1String(tool)), tools + u'/' + QLatin1String(tool));
    QFile receiver(tools + QStringLiteral("/uxplay"));
    receiver.open(QIODevice::WriteOnly);
    receiver.write(kStandInReceiver);
    receiver.close();
    receiver.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return tools;
}

struct Timing {
    double wallSeconds = 0;
    double cpuSeconds = 0; // of the child processes (ffprobe, ffmpeg)
    double ownCpuSeconds = 0; // of the recorder itself (the GUI thread)
};

// The recorder: a stand-in receiver "records" the sample; from its exit to `completed`.
std::optional<Timing> recorderRun(const QTemporaryDir& root, const QString& tools, int round)
{
    SCAirPlayRecorder recorder(nullptr, tools);
    QString completedPath;
    QString failure;
    qint64 completedAtMs = 0;
    bool recording = false;
    QObject::connect(&recorder, &SCAirPlayRecorder::started, [&] { recording = true; });
    QObject::connect(&recorder, &SCAirPlayRecorder::completed, [&](const QString& path) {
        completedAtMs = QDateTime::currentMSecsSinceEpoch();
        completedPath = path;
    });
    QObject::connect(&recorder, &SCAirPlayRecorder::error, [&](const QString& message) { failure = message; });
    QString error;
    if (!recorder.start(root.filePath(QStringLiteral("out%1/Recording.mp4").arg(round)), &error)) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(error));
        return std::nullopt;
    }
    if (!waitUntil([&] { return recording; }, 60000))
        return std::nullopt;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const double ownCpuBefore = cpuSeconds(RUSAGE_THREAD);
    recorder.stop();
    if (!waitUntil([&] { return !completedPath.isEmpty() || !failure.isEmpty(); }, 3600000) || completedPath.isEmpty()) {
        std::fprintf(stderr, "finalisation failed: %s\n", qPrintable(failure));
        return std::nullopt;
    }
    QFile exitTime(tools + QStringLiteral("/exit-time"));
    exitTime.open(QIODevice::ReadOnly);
    const double exitedAtMs = exitTime.readAll().trimmed().toDouble() * 1000.0;
    return Timing { (double(completedAtMs) - exitedAtMs) / 1000.0, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore,
        cpuSeconds(RUSAGE_THREAD) - ownCpuBefore };
}

// The same two commands by hand, one after the other, on the same input.
std::optional<Timing> manualRun(const QTemporaryDir& root, const QString& sample, int round)
{
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer wall;
    wall.start();
    QByteArray json;
    if (!runTool(QStandardPaths::findExecutable(QStringLiteral("ffprobe")), SCAirPlayConversion::probeArguments(sample), &json))
        return std::nullopt;
    const auto size = SCAirPlayConversion::targetSize(SCAirPlayConversion::parseProbe(json));
    if (!size
        || !runTool(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
            SCAirPlayConversion::convertArguments(sample, root.filePath(QStringLiteral("manual%1.mp4").arg(round)),
                *size, qint64(-120000000))))
        return std::nullopt;
    return Timing { wall.elapsed() / 1000.0, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore };
}

// 1. Finalisation against the same commands by hand, in the order recorder, hand, hand, recorder so
// that a change in the machine's load falls on both sides alike.
bool benchFinalization(const QTemporaryDir& root, const QString& tools, int recordedSeconds)
{
    const QString sample = tools + QStringLiteral("/sample.mp4");
    std::printf("Making a %d s 888x1920 30 fps recording with audio...\n", recordedSeconds);
    if (!runTool(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
            { "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=888x1920:rate=30", "-f", "lavfi", "-i",
                "sine=frequency=440:sample_rate=48000", "-t", QString::number(recordedSeconds), "-c:v", "libx264",
                "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-y", sample }))
        return false;

    Timing recorder;
    Timing manual;
    for (int round = 0; round < 2; ++round) {
        const auto first = round == 0 ? recorderRun(root, tools, round) : manualRun(root, sample, round);
        const auto second = round == 0 ? manualRun(root, sample, round) : recorderRun(root, tools, round);
        if (!first || !second)
            return false;
        const Timing& recorderTiming = round == 0 ? *first : *second;
        const Timing& manualTiming = round == 0 ? *second : *first;
        std::printf("  round %d: recorder %.2f s, by hand %.2f s\n", round + 1, recorderTiming.wallSeconds,
            manualTiming.wallSeconds);
        recorder.wallSeconds += recorderTiming.wallSeconds / 2;
        recorder.cpuSeconds += recorderTiming.cpuSeconds / 2;
        recorder.ownCpuSeconds += recorderTiming.ownCpuSeconds / 2;
        manual.wallSeconds += manualTiming.wallSeconds / 2;
        manual.cpuSeconds += manualTiming.cpuSeconds / 2;
    }
    std::printf("\nFinalisation of %d s (888x1920, 30 fps, AAC), mean of two rounds\n", recordedSeconds);
    std::printf("  recorder: receiver exit to completed  %8.2f s wall  %8.2f CPU s (tools)\n", recorder.wallSeconds,
        recorder.cpuSeconds);
    std::printf("  by hand:  ffprobe + ffmpeg            %8.2f s wall  %8.2f CPU s\n", manual.wallSeconds,
        manual.cpuSeconds);
    std::printf("  the recorder's own work (GUI thread): %.3f CPU s\n", recorder.ownCpuSeconds);
    std::printf("  overhead: %+.2f s (ratio %.3f); %.2f CPU s per recorded second\n",
        recorder.wallSeconds - manual.wallSeconds, recorder.wallSeconds / manual.wallSeconds,
        recorder.cpuSeconds / recordedSeconds);
    return true;
}

// JPEG images like the pipeline's: 332x720, noisy enough to be of a realistic size.
QList<QByteArray> previewImages()
{
    QList<QByteArray> images;
    for (int i = 0; i < 10; ++i) {
        QImage image(332, 720, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x + i * 20) & 0xFF, (y + i * 7) & 0xFF, QRandomGenerator::global()->bounded(64));
        }
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 75);
        images << buffer.data();
    }
    return images;
}

// Sends the images at 10 a second from its own thread and notes when each one's last byte went out.
class Sender : public QThread {
public:
    Sender(quint16 port, const QList<QByteArray>& images)
        : port(port)
        , images(images)
    {
    }
    QList<qint64> sentUs;

protected:
    void run() override
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        if (!socket.waitForConnected(5000))
            return;
        for (int i = 0; i < kPreviewImages; ++i) {
            socket.write(images.at(i % images.size()));
            while (socket.bytesToWrite() > 0)
                socket.waitForBytesWritten(1000);
            sentUs << nowUs();
            QThread::msleep(kPreviewIntervalMs);
        }
        socket.disconnectFromHost();
    }

private:
    quint16 port;
    QList<QByteArray> images;
};

bool benchPreview(const QTemporaryDir& root, const QString& tools)
{
    QFile::remove(tools + QStringLiteral("/sample.mp4"));
    QFile::remove(tools + QStringLiteral("/sink"));
    const QList<QByteArray> images = previewImages();

    SCAirPlayRecorder recorder(nullptr, tools);
    recorder.setPreviewEnabled(true);
    QList<qint64> framesUs;
    QObject::connect(&recorder, &SCAirPlayRecorder::previewFrameReady, [&] { framesUs << nowUs(); });
    QString error;
    if (!recorder.start(root.filePath(QStringLiteral("out2/Recording.mp4")), &error)) {
        std::fprintf(stderr, "start failed: %s\n", qPrintable(error));
        return false;
    }
    const QString sinkFile = tools + QStringLiteral("/sink");
    if (!waitUntil([&] { return QFile::exists(sinkFile) && QFileInfo(sinkFile).size() > 0; }, 10000))
        return false;
    QFile sink(sinkFile);
    sink.open(QIODevice::ReadOnly);
    const quint16 port = quint16(QRegularExpression(QStringLiteral("port=(\\d+)")).match(QString::fromUtf8(sink.readAll())).captured(1).toUInt());
    if (port == 0) {
        std::fprintf(stderr, "no preview listener (GStreamer plug-ins missing?)\n");
        return false;
    }

    Sender sender(port, images);
    const double cpuBefore = cpuSeconds(RUSAGE_THREAD);
    QElapsedTimer wall;
    wall.start();
    sender.start();
    waitUntil([&] { return sender.isFinished(); }, kPreviewImages * kPreviewIntervalMs * 4);
    sender.wait();
    waitUntil([&] { return framesUs.size() >= kPreviewImages; }, 2000);
    const double recorderCpu = cpuSeconds(RUSAGE_THREAD) - cpuBefore;
    const double elapsed = wall.elapsed() / 1000.0;
    recorder.stop();
    waitUntil([&] { return !recorder.isActive(); }, 10000);

    QList<qint64> delays;
    for (qsizetype i = 0; i < std::min(framesUs.size(), sender.sentUs.size()); ++i)
        delays << framesUs.at(i) - sender.sentUs.at(i);
    std::sort(delays.begin(), delays.end());

    // Peer: decoding the same images directly, as many as were sent.
    const double decodeBefore = cpuSeconds(RUSAGE_THREAD);
    for (int i = 0; i < kPreviewImages; ++i)
        QImage::fromData(images.at(i % images.size()), "JPEG");
    const double decodeCpu = cpuSeconds(RUSAGE_THREAD) - decodeBefore;

    std::printf("\nPreview at 10 JPEG images a second (332x720, %lld bytes each on average)\n",
        static_cast<long long>(std::accumulate(images.begin(), images.end(), qsizetype(0),
                                   [](qsizetype sum, const QByteArray& image) { return sum + image.size(); })
            / images.size()));
    std::printf("  frames out: %lld of %d\n", static_cast<long long>(framesUs.size()), kPreviewImages);
    std::printf("  recorder (GUI thread): %.3f CPU s over %.2f s = %.2f%% of a core\n", recorderCpu, elapsed,
        100.0 * recorderCpu / elapsed);
    std::printf("  peer, bare decoding:   %.3f CPU s (recorder/peer %.2f)\n", decodeCpu,
        decodeCpu > 0 ? recorderCpu / decodeCpu : 0.0);
    if (!delays.isEmpty())
        std::printf("  last byte to frame: median %.1f ms, max %.1f ms\n", delays.at(delays.size() / 2) / 1000.0,
            delays.last() / 1000.0);
    return true;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int recordedSeconds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 60;
    QTemporaryDir root;
    SCLogger::instance()->initialize(root.filePath(QStringLiteral("bench-airplay.log")));
    const QString tools = makeToolsFolder(root);
    const bool ok = benchFinalization(root, tools, recordedSeconds) && benchPreview(root, tools);
    return ok ? 0 : 1;
}
