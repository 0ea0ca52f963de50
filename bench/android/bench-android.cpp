// Android back end benchmark, against a fake phone (the test fakes) and the real ffmpeg.
//   1. Live preview: a 30 fps 432x960 H.264 stream, paced at real time, reaches the recorder through
//      the forwarded port; frames per second, latency from a frame's last byte to its
//      previewFrameReady (each frame carries its number in its pixels), and CPU of this process plus
//      its decoder. Then the same ffmpeg command line, fed the same paced stream, with this process
//      reading and discarding its frames: CPU and frames per second of that pair.
//   2. Screenrecord mode: a 60 s stream is recorded and stopped; time from the stop to `completed`.
// Built with the project, never run by ./test:
//     build/bench/android/bench-android [preview seconds, default 20] [recording seconds, default 60]
#include "foundation/sc-logger.h"
#include "phones/sc-android-recorder.h"
#include "sc-fake-phone.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kFps = 30;
constexpr int kBits = 10; // frame numbers up to 1023
constexpr int kBlockWidth = 43; // 10 blocks across the 432 px picture
constexpr int kBlockHeight = 96;

double ownCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// utime + stime of a running process, from /proc.
double processCpuSeconds(qint64 pid)
{
    const QByteArray stat = [&] {
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The running ffmpeg child of this process and its command line, if any.
qint64 decoderChild(QStringList* arguments)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() < 2 || fields.at(1).toLongLong() != QCoreApplication::applicationPid()
            || !text.contains("(ffmpeg)"))
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly) && arguments) {
            arguments->clear();
            for (const QByteArray& part : cmdline.readAll().split('\0'))
                *arguments << QString::fromUtf8(part);
            arguments->removeLast(); // after the final NUL
            arguments->removeFirst(); // the program
        }
        return pid;
    }
    return 0;
}

void runEventLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// A clip whose frame n shows n in binary as white or black blocks along its top.
QByteArray numberedClip(int frames)
{
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("numbered.h264"));
    const QString pattern = QStringLiteral("geq=lum='if(lt(Y,%1),if(bitand(N,pow(2,floor(X/%2))),235,16),128)':cb=128:cr=128")
                                .arg(kBlockHeight)
                                .arg(kBlockWidth);
    QProcess ffmpeg;
    ffmpeg.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ffmpeg.start(SCFakePhone::ffmpegPath(),
        { QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("color=size=432x960:rate=%1,format=yuv420p,%2").arg(kFps).arg(pattern), QStringLiteral("-frames:v"),
            QString::number(frames), QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
            QStringLiteral("ultrafast"), QStringLiteral("-tune"), QStringLiteral("zerolatency"), QStringLiteral("-threads"),
            QStringLiteral("1"), QStringLiteral("-g"), QStringLiteral("30"), QStringLiteral("-f"), QStringLiteral("h264"), path });
    ffmpeg.waitForFinished(600000);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Cuts an H.264 elementary stream (start codes, one slice a frame: made with one thread) into frames: each frame ends with
// its picture's slice and carries the parameter sets before it.
std::vector<QByteArray> splitFrames(const QByteArray& stream)
{
    std::vector<qsizetype> starts;
    for (qsizetype i = 0; i + 3 < stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            starts.push_back(i > 0 && stream[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    std::vector<QByteArray> frames;
    qsizetype frameStart = 0;
    for (size_t k = 0; k < starts.size(); ++k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : stream.size();
        const qsizetype header = stream.indexOf(QByteArray("\x00\x00\x01", 3), starts[k]) + 3;
        const int type = stream.at(header) & 0x1f;
        if (type == 1 || type == 5) { // a picture's slice ends the frame
            frames.push_back(stream.mid(frameStart, end - frameStart));
            frameStart = end;
        }
    }
    return frames;
}

int frameNumber(const QImage& frame)
{
    int number = 0;
    for (int bit = 0; bit < kBits; ++bit) {
        if (qGray(frame.pixel(bit * kBlockWidth + kBlockWidth / 2, kBlockHeight / 2)) > 128)
            number |= 1 << bit;
    }
    return number;
}

// Sends one frame every 1/30 s, at real time, through `write`; notes when each frame's last byte went.
class PacedSender : public QObject {
public:
    PacedSender(const std::vector<QByteArray>& frames, std::function<void(const QByteArray&)> write)
        : frames(frames)
        , write(std::move(write))
        , sentAt(frames.size(), -1)
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        connect(&timer, &QTimer::timeout, this, &PacedSender::tick);
    }
    void begin()
    {
        clock.start();
        timer.start();
    }
    bool done() const { return next >= frames.size(); }

    const std::vector<QByteArray>& frames;
    std::function<void(const QByteArray&)> write;
    std::vector<qint64> sentAt; // ns since the sender's start
    QElapsedTimer clock;

private:
    void tick()
    {
        while (next < frames.size() && clock.nsecsElapsed() >= qint64(next) * 1000000000 / kFps) {
            write(frames[next]);
            sentAt[next] = clock.nsecsElapsed();
            ++next;
        }
        if (done())
            timer.stop();
    }

    QTimer timer;
    size_t next = 0;
};

struct PreviewResult {
    double seconds = 0;
    int frames = 0;
    std::vector<double> latenciesMs;
    double cpuSeconds = 0;
    QStringList decoderArguments;
};

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * (values.size() - 1) + 0.5))];
}

PreviewResult runPreview(const std::vector<QByteArray>& frames)
{
    SCFakePhone phone;
    QTcpServer forwarded;
    forwarded.listen(QHostAddress(QHostAddress::LocalHost), 0);
    phone.set(QStringLiteral("forward.port"), QByteArray::number(forwarded.serverPort()));
    phone.set(QStringLiteral("sdk"), "30\n");
    phone.set(QStringLiteral("scrcpy-mode"), "line");

    QTcpSocket* connection = nullptr;
    PacedSender sender(frames, [&](const QByteArray& bytes) {
        connection->write(bytes);
        connection->flush();
    });
    QObject::connect(&forwarded, &QTcpServer::newConnection, &forwarded, [&] {
        connection = forwarded.nextPendingConnection();
        connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sender.begin();
    });

    PreviewResult result;
    SCAndroidRecorder recorder(nullptr, phone.toolsFolder());
    qint64 firstFrameNs = -1;
    qint64 lastFrameNs = 0;
    QObject::connect(&recorder, &SCAndroidRecorder::previewFrameReady, &recorder, [&](const QImage& frame) {
        const qint64 now = sender.clock.nsecsElapsed();
        const int number = frameNumber(frame);
        if (number < 0 || size_t(number) >= frames.size() || sender.sentAt[number] < 0)
            return;
        if (firstFrameNs < 0)
            firstFrameNs = now;
        lastFrameNs = now;
        ++result.frames;
        result.latenciesMs.push_back((now - sender.sentAt[number]) / 1e6);
    });
    recorder.setPreviewEnabled(true);
    QString error;
    if (!recorder.start(QStringLiteral("BENCH001"), QDir(phone.statePath(QString())).filePath(QStringLiteral("bench.mp4")),
            &error)) {
        std::fprintf(stderr, "recording did not start: %s\n", qPrintable(error));
        return result;
    }
    QElapsedTimer guard;
    guard.start();
    while (!connection && guard.elapsed() < 20000)
        runEventLoop(10);
    const double cpuBefore = ownCpuSeconds();
    const qint64 decoder = decoderChild(&result.decoderArguments);
    const double decoderBefore = processCpuSeconds(decoder);
    while (!sender.done() && guard.elapsed() < 600000)
        runEventLoop(50);
    runEventLoop(500); // the last frames drain
    result.cpuSeconds = ownCpuSeconds() - cpuBefore + processCpuSeconds(decoder) - decoderBefore;
    result.seconds = (lastFrameNs - firstFrameNs) / 1e9;
    recorder.stop();
    return result;
}

// The decoder's command line run by hand on the same paced stream, this process reading its frames.
PreviewResult runReference(const std::vector<QByteArray>& frames, const QStringList& arguments)
{
    constexpr qsizetype kFrameBytes = 960 * 960 * 4;
    PreviewResult result;
    QProcess ffmpeg;
    ffmpeg.setStandardErrorFile(QProcess::nullDevice());
    qsizetype pending = 0;
    QElapsedTimer wall;
    QObject::connect(&ffmpeg, &QProcess::readyReadStandardOutput, &ffmpeg, [&] {
        pending += ffmpeg.readAllStandardOutput().size();
        while (pending >= kFrameBytes) {
            pending -= kFrameBytes;
            ++result.frames;
        }
    });
    PacedSender sender(frames, [&](const QByteArray& bytes) { ffmpeg.write(bytes); });
    ffmpeg.start(SCFakePhone::ffmpegPath(), arguments);
    if (!ffmpeg.waitForStarted(3000))
        return result;
    const double cpuBefore = ownCpuSeconds();
    wall.start();
    sender.begin();
    while (!sender.done())
        runEventLoop(50);
    runEventLoop(500);
    result.cpuSeconds = ownCpuSeconds() - cpuBefore + processCpuSeconds(ffmpeg.processId());
    result.seconds = wall.nsecsElapsed() / 1e9 - 0.5;
    ffmpeg.closeWriteChannel();
    ffmpeg.waitForFinished(5000);
    return result;
}

double stopToCompletedSeconds(int recordSeconds)
{
    SCFakePhone phone;
    phone.set(QStringLiteral("sdk"), "29\n");
    phone.set(QStringLiteral("segment-1.h264"),
        SCFakePhone::makeClip(QStringLiteral("640x480"), (recordSeconds + 10) * kFps));
    SCAndroidRecorder recorder(nullptr, phone.toolsFolder());
    bool started = false;
    QElapsedTimer sinceStop;
    double result = -1;
    QObject::connect(&recorder, &SCAndroidRecorder::started, &recorder, [&] { started = true; });
    QObject::connect(&recorder, &SCAndroidRecorder::completed, &recorder,
        [&] { result = sinceStop.nsecsElapsed() / 1e9; });
    QObject::connect(&recorder, &SCAndroidRecorder::error, &recorder,
        [](const QString& message) { std::fprintf(stderr, "recording failed: %s\n", qPrintable(message)); });
    QString error;
    if (!recorder.start(QStringLiteral("BENCH001"), QDir(phone.statePath(QString())).filePath(QStringLiteral("long.mp4")),
            &error)) {
        std::fprintf(stderr, "recording did not start: %s\n", qPrintable(error));
        return -1;
    }
    QElapsedTimer guard;
    guard.start();
    while (!started && guard.elapsed() < 20000)
        runEventLoop(10);
    runEventLoop(recordSeconds * 1000);
    sinceStop.start();
    recorder.stop();
    while (result < 0 && recorder.isActive() && sinceStop.elapsed() < 30000)
        runEventLoop(5);
    return result;
}

}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    SCLogger::instance()->initialize(QDir::temp().filePath(QStringLiteral("bench-android.log")));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int previewSeconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int recordSeconds = argc > 2 ? std::atoi(argv[2]) : 60;

    std::printf("Making a numbered 432x960 clip of %d s...\n", previewSeconds);
    std::fflush(stdout);
    const std::vector<QByteArray> frames = splitFrames(numberedClip(previewSeconds * kFps));
    if (frames.size() != size_t(previewSeconds * kFps)) {
        std::fprintf(stderr, "clip has %zu frames, expected %d\n", frames.size(), previewSeconds * kFps);
        return 1;
    }

    const PreviewResult preview = runPreview(frames);
    if (preview.decoderArguments.isEmpty()) {
        std::fprintf(stderr, "the preview decoder was not seen\n");
        return 1;
    }
    const PreviewResult reference = runReference(frames, preview.decoderArguments);
    const double previewFps = preview.seconds > 0 ? (preview.frames - 1) / preview.seconds : 0;
    const double referenceFps = reference.seconds > 0 ? reference.frames / reference.seconds : 0;

    std::printf("\nLive preview, %d frames sent at %d fps\n", int(frames.size()), kFps);
    std::printf("%-34s %10s %10s\n", "", "Zentravo", "ffmpeg+rd");
    std::printf("%-34s %10d %10d\n", "frames shown / read", preview.frames, reference.frames);
    std::printf("%-34s %10.1f %10.1f   (target 29)\n", "frames per second", previewFps, referenceFps);
    std::printf("%-34s %10.1f %10s   (target 100)\n", "median latency, ms", percentile(preview.latenciesMs, 0.5), "-");
    std::printf("%-34s %10.1f %10s   (target 200)\n", "p95 latency, ms", percentile(preview.latenciesMs, 0.95), "-");
    std::printf("%-34s %10.2f %10.2f\n", "CPU seconds (process + decoder)", preview.cpuSeconds, reference.cpuSeconds);
    std::printf("%-34s %10.2f %10s   (target 1.3)\n", "CPU ratio Zentravo / ffmpeg+reader",
        reference.cpuSeconds > 0 ? preview.cpuSeconds / reference.cpuSeconds : 0.0, "");
    std::printf("%-34s %10.1f %10.1f\n", "CPU ms per frame", preview.frames ? 1000 * preview.cpuSeconds / preview.frames : 0.0,
        reference.frames ? 1000 * reference.cpuSeconds / reference.frames : 0.0);
    std::fflush(stdout);

    std::printf("\nScreenrecord mode, %d s stream...\n", recordSeconds);
    std::fflush(stdout);
    const double finish = stopToCompletedSeconds(recordSeconds);
    std::printf("%-34s %10.2f   (target 1.0)\n", "stop to completed, s", finish);
    return 0;
}
