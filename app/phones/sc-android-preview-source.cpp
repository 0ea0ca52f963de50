#include "phones/sc-android-preview-source.h"

#include "foundation/sc-logger.h"

#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>

namespace {

constexpr qsizetype kOutputLimit = 65536;
constexpr qint64 kOutputChunk = 4096;
constexpr qint64 kStreamChunk = 65536;
constexpr qint64 kSocketBuffer = 1048576;
constexpr int kLoggedOutputChars = 2048;
constexpr int kBlockingKillWaitMs = 500;
constexpr int kBlockingStartMs = 500;
constexpr int kBlockingFinishMs = 1000;
constexpr int kBlockingAfterKillMs = 300;

// Drains the process; the buffer keeps the first 64 KiB of what it printed.
void readBounded(QProcess& process, QByteArray& buffer)
{
    while (process.bytesAvailable() > 0) {
        const QByteArray chunk = process.read(kOutputChunk);
        if (chunk.isEmpty())
            break;
        if (buffer.size() < kOutputLimit)
            buffer.append(chunk.left(kOutputLimit - buffer.size()));
    }
}

// A port from 1 to 65535, or 0.
quint16 parsePort(const QString& text)
{
    bool ok = false;
    const uint port = text.toUInt(&ok);
    return ok && port >= 1 && port <= 65535 ? quint16(port) : 0;
}

}

// One attempt: set-up commands, the phone-side server, the stream connection and the cleanup of the
// attempt's own forward and server file.
class SCAndroidPreviewSource::Session : public QObject {
public:
    Session(SCAndroidPreviewSource* owner, const Timings& timings);
    ~Session() override;

    void start(const QString& adb, const QString& scrcpyPath, const QString& server, const QString& deviceSerial,
        quint16 port);
    void stop();
    void fail(const QString& message);

private:
    QStringList adbArguments(const QStringList& arguments) const;
    void runSetup(const QString& program, const QStringList& arguments, int timeLimitMs);
    void setupFinished(bool ok);
    void launchServer();
    void connectStream();
    void connectionLost();
    void readStream();
    void beginCleanup();
    void runCleanup(const QStringList& arguments);
    void cleanupFinished();
    void removeJar();
    void finishCleanup();
    quint16 ownForwardPort(const QByteArray& output) const;
    QByteArray runCleanupBlocking(const QStringList& arguments) const;

    SCAndroidPreviewSource* owner;
    const Timings timings;
    QProcess setupProcess;
    QProcess serverProcess;
    QProcess cleanupProcess;
    QTcpSocket socket;
    QTimer setupTimer;
    QTimer firstDataTimer;
    QTimer reconnectTimer;
    QTimer cleanupKillTimer;
    QByteArray setupOutput;
    QByteArray serverOutput;
    QByteArray cleanupOutput;
    QString adbPath;
    QString serverPath;
    QString serial;
    QString serverVersion;
    QString scid;
    QString socketName;
    QString remoteJarPath;
    quint16 adbPort = 0;
    quint16 localPort = 0;
    int setupStage = 0;
    int cleanupStage = 0;
    bool active = false;
    bool stopping = false;
    bool setupRunning = false;
    bool streaming = false;
    bool jarPushed = false;
    bool forwardAdded = false;
    bool cleanupBegun = false;
    bool cleanupRunning = false;
    bool cleanupDone = false;
};

SCAndroidPreviewSource::SCAndroidPreviewSource(QObject* parent)
    : QObject(parent)
{
}

SCAndroidPreviewSource::~SCAndroidPreviewSource()
{
    stop();
    // The QObject base then deletes every attempt still cleaning up; each runs its blocking cleanup.
}

void SCAndroidPreviewSource::setTimings(const Timings& newTimings)
{
    timings = newTimings;
}

void SCAndroidPreviewSource::start(const QString& adbPath, const QString& scrcpyPath, const QString& serverPath,
    const QString& serial, quint16 adbPort)
{
    stop();
    auto* session = new Session(this, timings);
    currentSession = session;
    session->start(adbPath, scrcpyPath, serverPath, serial, adbPort);
}

void SCAndroidPreviewSource::stop()
{
    if (!currentSession)
        return;
    Session* session = currentSession;
    currentSession.clear();
    session->stop();
}

SCAndroidPreviewSource::Session::Session(SCAndroidPreviewSource* sessionOwner, const Timings& sessionTimings)
    : QObject(sessionOwner)
    , owner(sessionOwner)
    , timings(sessionTimings)
{
    for (QProcess* process : { &setupProcess, &serverProcess, &cleanupProcess })
        process->setProcessChannelMode(QProcess::MergedChannels);
    for (QTimer* timer : { &setupTimer, &firstDataTimer, &reconnectTimer, &cleanupKillTimer })
        timer->setSingleShot(true);
    socket.setReadBufferSize(kSocketBuffer);

    connect(&setupProcess, &QProcess::readyReadStandardOutput, this, [this] { readBounded(setupProcess, setupOutput); });
    connect(&setupProcess, &QProcess::finished, this,
        [this](int exitCode, QProcess::ExitStatus status) { setupFinished(exitCode == 0 && status == QProcess::NormalExit); });
    connect(&setupProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            setupFinished(false);
    });
    connect(&setupTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("setup command timed out")); });
    connect(&firstDataTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("phone did not provide preview video")); });
    connect(&reconnectTimer, &QTimer::timeout, this, [this] { connectStream(); });
    connect(&socket, &QTcpSocket::connected, this, [this] { reconnectTimer.stop(); });
    connect(&socket, &QTcpSocket::readyRead, this, [this] { readStream(); });
    connect(&socket, &QTcpSocket::disconnected, this, [this] { connectionLost(); });
    connect(&socket, &QTcpSocket::errorOccurred, this, [this] { connectionLost(); });
    connect(&serverProcess, &QProcess::readyReadStandardOutput, this, [this] { readBounded(serverProcess, serverOutput); });
    connect(&serverProcess, &QProcess::started, this, [this] { connectStream(); });
    connect(&serverProcess, &QProcess::finished, this, [this] { fail(QStringLiteral("preview stream ended")); });
    connect(&serverProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            fail(QStringLiteral("preview stream ended"));
    });
    connect(&cleanupProcess, &QProcess::readyReadStandardOutput, this,
        [this] { readBounded(cleanupProcess, cleanupOutput); });
    connect(&cleanupProcess, &QProcess::finished, this, [this] { cleanupFinished(); });
    connect(&cleanupProcess, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            cleanupFinished();
    });
    connect(&cleanupKillTimer, &QTimer::timeout, &cleanupProcess, &QProcess::kill);
}

SCAndroidPreviewSource::Session::~Session()
{
    active = false;
    socket.disconnect(this);
    socket.abort();
    for (QProcess* process : { &setupProcess, &serverProcess, &cleanupProcess }) {
        process->disconnect(this);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(kBlockingKillWaitMs);
        }
    }
    if (cleanupDone || adbPath.isEmpty())
        return;
    if (forwardAdded) {
        const quint16 port = ownForwardPort(runCleanupBlocking({ QStringLiteral("forward"), QStringLiteral("--list") }));
        if (port != 0)
            runCleanupBlocking({ QStringLiteral("forward"), QStringLiteral("--remove"), QStringLiteral("tcp:%1").arg(port) });
    }
    if (jarPushed)
        runCleanupBlocking({ QStringLiteral("shell"), QStringLiteral("rm"), QStringLiteral("-f"), remoteJarPath });
}

QStringList SCAndroidPreviewSource::Session::adbArguments(const QStringList& arguments) const
{
    return QStringList { QStringLiteral("-P"), QString::number(adbPort), QStringLiteral("-s"), serial } + arguments;
}

void SCAndroidPreviewSource::Session::start(const QString& adb, const QString& scrcpyPath, const QString& server,
    const QString& deviceSerial, quint16 port)
{
    adbPath = adb;
    serverPath = server;
    serial = deviceSerial;
    adbPort = port;
    active = true;
    scid = QStringLiteral("%1").arg(QRandomGenerator::global()->generate() & 0x7fffffffu, 8, 16, QLatin1Char('0'));
    socketName = QStringLiteral("localabstract:scrcpy_") + scid;
    remoteJarPath = QStringLiteral("/data/local/tmp/zentravo-preview-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".jar");

    const bool filesExist = !adbPath.isEmpty() && !scrcpyPath.isEmpty() && !serverPath.isEmpty()
        && QFileInfo::exists(adbPath) && QFileInfo::exists(scrcpyPath) && QFileInfo::exists(serverPath);
    if (serial.isEmpty() || adbPort == 0 || !filesExist) {
        fail(QStringLiteral("preview stream ended"));
        return;
    }
    setupStage = 0;
    runSetup(scrcpyPath, { QStringLiteral("--version") }, timings.versionMs);
}

void SCAndroidPreviewSource::Session::runSetup(const QString& program, const QStringList& arguments, int timeLimitMs)
{
    setupOutput.clear();
    setupRunning = true;
    setupTimer.start(timeLimitMs);
    setupProcess.start(program, arguments, QIODevice::ReadOnly);
}

void SCAndroidPreviewSource::Session::setupFinished(bool ok)
{
    if (!setupRunning)
        return;
    setupRunning = false;
    setupTimer.stop();
    readBounded(setupProcess, setupOutput);
    if (!active) {
        beginCleanup();
        return;
    }
    if (!ok) {
        fail(QStringLiteral("preview stream ended"));
        return;
    }
    if (setupStage == 0) {
        static const QRegularExpression versionLine(
            QStringLiteral("(?:^|[\r\n])scrcpy\\s+([0-9]+(?:\\.[0-9]+)+)(?:\\s|$)"));
        const QRegularExpressionMatch match = versionLine.match(QString::fromUtf8(setupOutput));
        if (!match.hasMatch()) {
            fail(QStringLiteral("preview stream ended"));
            return;
        }
        serverVersion = match.captured(1);
        setupStage = 1;
        jarPushed = true;
        runSetup(adbPath, adbArguments({ QStringLiteral("push"), serverPath, remoteJarPath }), timings.pushMs);
        return;
    }
    if (setupStage == 1) {
        setupStage = 2;
        forwardAdded = true;
        runSetup(adbPath, adbArguments({ QStringLiteral("forward"), QStringLiteral("tcp:0"), socketName }),
            timings.forwardMs);
        return;
    }
    localPort = parsePort(QString::fromUtf8(setupOutput).trimmed());
    if (localPort == 0) {
        fail(QStringLiteral("preview stream ended"));
        return;
    }
    launchServer();
}

void SCAndroidPreviewSource::Session::launchServer()
{
    firstDataTimer.start(timings.firstDataMs);
    serverProcess.start(adbPath,
        adbArguments({ QStringLiteral("shell"), QStringLiteral("CLASSPATH=") + remoteJarPath, QStringLiteral("exec"),
            QStringLiteral("app_process"), QStringLiteral("/"), QStringLiteral("com.genymobile.scrcpy.Server"),
            serverVersion, QStringLiteral("scid=") + scid, QStringLiteral("tunnel_forward=true"),
            QStringLiteral("audio=false"), QStringLiteral("control=false"), QStringLiteral("cleanup=false"),
            QStringLiteral("power_on=false"), QStringLiteral("raw_stream=true"), QStringLiteral("video_codec=h264"),
            QStringLiteral("max_size=960"), QStringLiteral("max_fps=30"), QStringLiteral("video_bit_rate=2000000"),
            QStringLiteral("log_level=warn") }),
        QIODevice::ReadOnly);
}

void SCAndroidPreviewSource::Session::connectStream()
{
    if (!active || streaming || localPort == 0 || socket.state() != QAbstractSocket::UnconnectedState)
        return;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), localPort);
}

void SCAndroidPreviewSource::Session::connectionLost()
{
    if (!active)
        return;
    if (streaming) {
        fail(QStringLiteral("preview stream ended"));
        return;
    }
    reconnectTimer.start(timings.reconnectMs);
}

void SCAndroidPreviewSource::Session::readStream()
{
    while (active && socket.bytesAvailable() > 0) {
        const QByteArray chunk = socket.read(kStreamChunk);
        if (chunk.isEmpty())
            break;
        streaming = true;
        firstDataTimer.stop();
        if (owner->currentSession == this)
            emit owner->dataReceived(chunk);
    }
}

void SCAndroidPreviewSource::Session::stop()
{
    if (stopping)
        return;
    active = false;
    stopping = true;
    setupTimer.stop();
    firstDataTimer.stop();
    reconnectTimer.stop();
    socket.abort();
    if (serverProcess.state() != QProcess::NotRunning)
        serverProcess.kill();
    if (setupRunning) {
        setupProcess.kill(); // its end begins the cleanup
        return;
    }
    beginCleanup();
}

void SCAndroidPreviewSource::Session::fail(const QString& message)
{
    if (!active)
        return;
    readBounded(setupProcess, setupOutput);
    readBounded(serverProcess, serverOutput);
    const QByteArray& shown = serverOutput.isEmpty() ? setupOutput : serverOutput;
    SCLogger::instance()->warning(QStringLiteral("[android preview] %1 (setup stage %2): %3")
                                      .arg(message)
                                      .arg(setupStage)
                                      .arg(QString::fromUtf8(shown).left(kLoggedOutputChars)));
    const bool wasCurrent = owner->currentSession == this;
    if (wasCurrent)
        owner->currentSession.clear();
    stop();
    if (wasCurrent)
        emit owner->failed();
}

void SCAndroidPreviewSource::Session::beginCleanup()
{
    if (cleanupBegun)
        return;
    cleanupBegun = true;
    if (forwardAdded) {
        cleanupStage = 0;
        runCleanup({ QStringLiteral("forward"), QStringLiteral("--list") });
        return;
    }
    removeJar();
}

void SCAndroidPreviewSource::Session::runCleanup(const QStringList& arguments)
{
    cleanupRunning = true;
    cleanupOutput.clear();
    cleanupKillTimer.start(timings.cleanupKillMs);
    cleanupProcess.start(adbPath, adbArguments(arguments), QIODevice::ReadOnly);
}

void SCAndroidPreviewSource::Session::cleanupFinished()
{
    if (!cleanupRunning)
        return;
    cleanupRunning = false;
    cleanupKillTimer.stop();
    readBounded(cleanupProcess, cleanupOutput);
    if (cleanupStage == 0) {
        const quint16 port = ownForwardPort(cleanupOutput);
        if (port != 0) {
            cleanupStage = 1;
            runCleanup({ QStringLiteral("forward"), QStringLiteral("--remove"), QStringLiteral("tcp:%1").arg(port) });
            return;
        }
    }
    if (cleanupStage == 2)
        finishCleanup();
    else
        removeJar();
}

void SCAndroidPreviewSource::Session::removeJar()
{
    if (!jarPushed) {
        finishCleanup();
        return;
    }
    cleanupStage = 2;
    runCleanup({ QStringLiteral("shell"), QStringLiteral("rm"), QStringLiteral("-f"), remoteJarPath });
}

void SCAndroidPreviewSource::Session::finishCleanup()
{
    cleanupDone = true;
    deleteLater();
}

quint16 SCAndroidPreviewSource::Session::ownForwardPort(const QByteArray& output) const
{
    const QStringList lines = QString::fromUtf8(output).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() != 3 || fields.at(0) != serial || fields.at(2) != socketName
            || !fields.at(1).startsWith(QLatin1String("tcp:")))
            continue;
        const quint16 port = parsePort(fields.at(1).mid(4));
        if (port != 0)
            return port;
    }
    return 0;
}

QByteArray SCAndroidPreviewSource::Session::runCleanupBlocking(const QStringList& arguments) const
{
    QProcess command;
    command.start(adbPath, adbArguments(arguments), QIODevice::ReadOnly);
    if (command.waitForStarted(kBlockingStartMs) && command.waitForFinished(kBlockingFinishMs))
        return command.readAllStandardOutput().left(kOutputLimit);
    command.kill();
    command.waitForFinished(kBlockingAfterKillMs);
    return QByteArray();
}
