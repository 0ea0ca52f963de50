#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Keeps one running instance per user. A later launch asks the running one to come to the front over a
// local socket in the user's private runtime folder, so no other user can claim or block the name.
// The instance holds an exclusive lock on a file beside the socket for its whole run, so of two
// launches at the same moment exactly one becomes the instance. GUI thread only.
class SCSingleInstance : public QObject {
    Q_OBJECT

public:
    // Chooses (and makes, when needed) the private folder of the socket.
    explicit SCSingleInstance(const QString& key, QObject* parent = nullptr);
    // Closes the socket and releases the lock; removes the socket's folder when the guard made it
    // for this run only.
    ~SCSingleInstance() override;

    // False when the running instance answered the request to come to the front (the caller exits);
    // true when this process is now the instance, also when it could not listen, and when the running
    // instance did not answer within the peer wait. Blocks up to the peer wait (5 s) only while
    // another launch holds the lock.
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
    enum class Reply { NotReached, Acknowledged, NoAnswer };

    // The folder of the socket and its lock; sets m_ownFolder when it had to make one for this run.
    QString privateSocketFolder();
    // Sends one request and waits for the acknowledgement until the deadline.
    Reply askRunningInstance(QDeadlineTimer deadline);
    void handleNewConnections();
    void readRequests(QLocalSocket* socket);

    QString m_ownFolder;
    QString m_key;
    QString m_serverName;
    QLocalServer* m_server = nullptr;
    int m_lockFd = -1;
};
