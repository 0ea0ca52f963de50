#include "foundation/sc-single-instance.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include <unistd.h>

namespace {

const QByteArray kActivate = QByteArrayLiteral("activate\n");
const QByteArray kAcknowledged = QByteArrayLiteral("ok\n");
constexpr int kConnectWaitMs = 500;
constexpr int kWriteWaitMs = 500;
constexpr int kReplyWaitMs = 1000;

// A folder only this user can enter: the session's runtime folder, else a private one under /tmp.
QString privateSocketFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime;
    const QString fallback = QDir::tempPath() + QStringLiteral("/zentravo-%1").arg(::getuid());
    QDir().mkpath(fallback);
    QFile::setPermissions(fallback, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return fallback;
}

}

SCSingleInstance::SCSingleInstance(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
{
}

QString SCSingleInstance::serverName() const
{
    return privateSocketFolder() + u'/' + m_key;
}

bool SCSingleInstance::claim()
{
    if (notifyRunningInstance())
        return false;
    if (listen())
        return true;
    if (m_server->serverError() == QAbstractSocket::AddressInUseError) {
        if (notifyRunningInstance())
            return false;
        QLocalServer::removeServer(serverName());
        if (listen())
            return true;
    }
    qWarning() << "[single-instance] could not listen on" << serverName() << ":" << m_server->errorString();
    return true;
}

bool SCSingleInstance::notifyRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(serverName(), QIODevice::ReadWrite);
    if (!socket.waitForConnected(kConnectWaitMs))
        return false;
    socket.write(kActivate);
    socket.waitForBytesWritten(kWriteWaitMs);

    // A peer that answers anything but the acknowledgement, or hangs up without answering, is not a
    // running Zentravo. One that is connected but busy (a recording stopping) still counts as reached.
    QByteArray reply;
    while (!reply.endsWith('\n') && socket.waitForReadyRead(kReplyWaitMs))
        reply += socket.readAll();
    reply += socket.readAll();
    const bool stillConnected = socket.state() == QLocalSocket::ConnectedState;
    socket.disconnectFromServer();
    if (reply.isEmpty())
        return stillConnected;
    return reply == kAcknowledged;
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
