#include "foundation/sc-single-instance.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAcknowledged = QByteArrayLiteral("ok\n");
constexpr int kConnectWaitMs = 500;
constexpr int kWriteWaitMs = 500;
constexpr int kReplyWaitMs = 1000;
// A launch that lost the lock waits this long for the winner to listen and answer; the winner may
// still be building its window.
constexpr int kPeerWaitMs = 5000;
constexpr unsigned long kLockRetryMs = 20;

// A real folder (no symlink) owned by this user that nobody else may enter.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700;
}

bool makePrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    return ::mkdir(name.constData(), 0700) == 0 && ::chmod(name.constData(), 0700) == 0 && isPrivateFolder(path);
}

bool usePrivateFolder(const QString& path)
{
    if (isPrivateFolder(path) || makePrivateFolder(path))
        return true;
    qWarning() << "[single-instance] not using" << path << ": not a private folder of this user";
    return false;
}

}

// A folder only this user can enter, the same for every launch of this user: the session's runtime
// folder, else a private one under the temporary folder, else one in the user's cache folder, which
// other accounts cannot plant. A folder someone else made, or made open to others, is never used.
// Only when none of them can be used does the guard make a folder of its own, and removes it at exit.
QString SCSingleInstance::privateSocketFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString temporary = QDir::tempPath() + QStringLiteral("/zentravo-%1").arg(::getuid());
    if (usePrivateFolder(temporary))
        return temporary;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty() && QDir().mkpath(cache) && usePrivateFolder(cache + QStringLiteral("/zentravo-runtime")))
        return cache + QStringLiteral("/zentravo-runtime");
    QByteArray random = QFile::encodeName(temporary + QStringLiteral("-XXXXXX"));
    if (!::mkdtemp(random.data()))
        return temporary;
    m_ownFolder = QFile::decodeName(random);
    return m_ownFolder;
}

SCSingleInstance::SCSingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
    , m_serverName(privateSocketFolder() + u'/' + key)
{
}

SCSingleInstance::~SCSingleInstance()
{
    delete m_server;
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    // Nobody else knows this folder: nothing else can be using the lock or the socket in it.
    if (!m_ownFolder.isEmpty())
        QDir(m_ownFolder).removeRecursively();
}

QString SCSingleInstance::serverName() const
{
    return m_serverName;
}

bool SCSingleInstance::claim()
{
    const QString name = serverName();
    m_lockFd = ::open(QFile::encodeName(name + QStringLiteral(".lock")).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFd < 0)
        qWarning() << "[single-instance] could not open the lock beside" << name << ":" << qt_error_string(errno);

    const QDeadlineTimer deadline(kPeerWaitMs);
    while (m_lockFd >= 0 && ::flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) {
        // Another launch holds the lock: it runs, or is starting and about to listen.
        switch (askRunningInstance(deadline)) {
        case Reply::Acknowledged:
            return false;
        case Reply::NoAnswer:
            break;
        case Reply::NotReached:
            if (!deadline.hasExpired()) {
                QThread::msleep(kLockRetryMs);
                continue;
            }
            break;
        }
        qWarning() << "[single-instance] the running instance did not answer within" << kPeerWaitMs
                   << "ms; starting anyway";
        ::close(m_lockFd);
        m_lockFd = -1;
        return true;
    }

    // The lock is ours (or there is no lock to take): whatever still listens on the name is a leftover of
    // an instance that ended abnormally, or not Zentravo at all.
    if (m_lockFd < 0 && notifyRunningInstance())
        return false;
    QLocalServer::removeServer(name);
    if (!listen())
        qWarning() << "[single-instance] could not listen on" << name << ":" << m_server->errorString();
    return true;
}

bool SCSingleInstance::notifyRunningInstance()
{
    return askRunningInstance(QDeadlineTimer(kConnectWaitMs + kWriteWaitMs + kReplyWaitMs)) == Reply::Acknowledged;
}

SCSingleInstance::Reply SCSingleInstance::askRunningInstance(QDeadlineTimer deadline)
{
    QLocalSocket socket;
    socket.connectToServer(serverName(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectWaitMs))
        return Reply::NotReached;
    socket.write(kActivate);
    socket.waitForBytesWritten(kWriteWaitMs);

    // Only the acknowledgement counts: a peer that answers anything else, hangs up, or stays silent
    // until the deadline is not a running Zentravo that will come to the front.
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(std::max<qint64>(1, deadline.remainingTime())))
        reply += socket.readAll();
    reply += socket.readAll();
    const bool stillConnected = socket.state() == QLocalSocket::ConnectedState;
    socket.disconnectFromServer();
    if (reply == kAcknowledged)
        return Reply::Acknowledged;
    return reply.isEmpty() && stillConnected ? Reply::NoAnswer : Reply::NotReached;
}

bool SCSingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &SCSingleInstance::handleNewConnections);
    }
    return m_server->listen(serverName());
}

void SCSingleInstance::handleNewConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequests(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            readRequests(socket);
            socket->deleteLater();
        });
        readRequests(socket);
    }
}

void SCSingleInstance::readRequests(QLocalSocket* socket)
{
    while (socket->canReadLine()) {
        if (socket->readLine() != kActivate)
            continue;
        if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(kAcknowledged);
            socket->flush();
        }
        Q_EMIT activationRequested();
    }
}
