#include "sc-loopback-http-server.h"

#include <QTcpSocket>

#include <memory>

SCLoopbackHttpServer::SCLoopbackHttpServer()
{
    clock.start();
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            // The bytes read so far belong to the connection's handlers, not to the server: a socket that
            // disconnects while the server is destroyed touches nothing already gone.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                *buffer += socket->readAll();
                if (takeRequest(*buffer) && answer)
                    respond(socket);
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

QString SCLoopbackHttpServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
}

quint16 SCLoopbackHttpServer::port() const
{
    return server.serverPort();
}

QList<QByteArray> SCLoopbackHttpServer::targets() const
{
    QList<QByteArray> result;
    for (const Request& request : requests)
        result << request.target;
    return result;
}

bool SCLoopbackHttpServer::takeRequest(QByteArray& buffer)
{
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    Request request;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    request.line = lines.first().trimmed();
    const QList<QByteArray> start = request.line.split(' ');
    request.method = start.value(0);
    request.target = start.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < end + 4 + length)
        return false;
    request.body = buffer.mid(end + 4, length);
    request.receivedAtMs = clock.elapsed();
    buffer.remove(0, end + 4 + length);
    requests << request;
    return true;
}

void SCLoopbackHttpServer::respond(QTcpSocket* socket) const
{
    socket->write(QStringLiteral("HTTP/1.1 %1 X\r\nContent-Type: application/json\r\nContent-Length: %2\r\n"
                                 "Connection: close\r\n\r\n")
                      .arg(status)
                      .arg(body.size())
                      .toLatin1()
        + body);
    socket->disconnectFromHost();
}
