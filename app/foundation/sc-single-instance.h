#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Keeps one running instance per user. A later launch asks the running one to come to the front over a
// local socket in the user's private runtime folder, so no other user can claim or block the name.
// GUI thread only.
class SCSingleInstance : public QObject {
    Q_OBJECT

public:
    explicit SCSingleInstance(const QString& key, QObject* parent = nullptr);

    // False when a running instance was reached and asked to come to the front (the caller exits);
    // true when this process is now the instance, also when it could not listen. Blocks up to about 2 s.
    bool claim();

    // Client side: true when the running instance answered the request.
    bool notifyRunningInstance();

    // Server side: true when listening.
    bool listen();

    // The socket path the key stands for.
    QString serverName() const;

Q_SIGNALS:
    void activationRequested();

private:
    void handleNewConnections();
    void readRequests(QLocalSocket* socket);

    QString m_key;
    QLocalServer* m_server = nullptr;
};
