#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

// A loopback HTTP/1.1 server for tests: it keeps every complete request (its body read to the end of
// Content-Length) and answers each with one status and body, 204 and nothing unless set, or leaves the
// request unanswered.
class SCLoopbackHttpServer : public QObject {
public:
    struct Request {
        QByteArray line; // "GET /path HTTP/1.1"
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        qint64 receivedAtMs = 0; // on `clock`
    };

    QList<Request> requests;
    int status = 204;
    QByteArray body;
    bool answer = true;
    QElapsedTimer clock; // started with the server

    SCLoopbackHttpServer();

    QString base() const;
    quint16 port() const;
    QList<QByteArray> targets() const;

private:
    // Takes one complete request off the front of `buffer`; false while it is not complete yet.
    bool takeRequest(QByteArray& buffer);
    void respond(QTcpSocket* socket) const;

    QTcpServer server;
};
