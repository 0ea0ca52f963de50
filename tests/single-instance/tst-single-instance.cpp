#include "foundation/sc-single-instance.h"
#include "sc-test-env.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs a second launch's claim() on its own thread, so this thread's event loop can serve the first.
bool claimFromAnotherLaunch(const QString& key)
{
    std::atomic<int> result { -1 };
    QThread* thread = QThread::create([&result, key] {
        SCSingleInstance guard(key);
        result = guard.claim() ? 1 : 0;
    });
    thread->start();
    const bool finished = SCTestEnv::waitFor([thread] { return thread->isFinished(); }, 10000);
    thread->wait();
    delete thread;
    return !finished || result.load() != 0;
}

// A connected raw client to send arbitrary bytes.
struct RawClient {
    QLocalSocket socket;
    QByteArray received;
    explicit RawClient(const QString& name)
    {
        QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        socket.connectToServer(name);
    }
};

}

class TestSingleInstance : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void serverName_isInTheUsersPrivateRuntimeFolder()
    {
        SCSingleInstance guard(QStringLiteral("QuilbernZentravoSingleInstance"));
        QCOMPARE(guard.serverName(), qEnvironmentVariable("XDG_RUNTIME_DIR") + "/QuilbernZentravoSingleInstance");
    }

    void secondLaunch_reachesFirstAndIsAcknowledged()
    {
        SCSingleInstance first(QStringLiteral("second-launch"));
        QVERIFY(first.claim());
        QSignalSpy activations(&first, &SCSingleInstance::activationRequested);
        QVERIFY(!claimFromAnotherLaunch(QStringLiteral("second-launch")));
        QVERIFY(SCTestEnv::waitFor([&] { return activations.size() >= 1; }, 2000));
        QCOMPARE(activations.size(), 1);
    }

    void requestLines_data()
    {
        QTest::addColumn<QList<QByteArray>>("writes");
        QTest::addColumn<int>("activations");
        QTest::newRow("two lines in one write") << QList<QByteArray> { "activate\nactivate\n" } << 2;
        QTest::newRow("line split across writes") << QList<QByteArray> { "acti", "vate\n" } << 1;
        QTest::newRow("carriage return is not a request") << QList<QByteArray> { "activate\r\n" } << 0;
        QTest::newRow("other lines are skipped") << QList<QByteArray> { "hello\nactivate\n" } << 1;
    }

    void requestLines()
    {
        QFETCH(QList<QByteArray>, writes);
        QFETCH(int, activations);
        SCSingleInstance server(QStringLiteral("lines-%1").arg(QTest::currentDataTag()).replace(u' ', u'-'));
        QVERIFY(server.claim());
        QSignalSpy spy(&server, &SCSingleInstance::activationRequested);
        RawClient client(server.serverName());
        QVERIFY(SCTestEnv::waitFor([&] { return client.socket.state() == QLocalSocket::ConnectedState; }, 2000));
        for (const QByteArray& bytes : writes) {
            client.socket.write(bytes);
            client.socket.flush();
            QTest::qWait(20);
        }
        const QByteArray expectedReplies = QByteArray("ok\n").repeated(activations);
        QVERIFY(SCTestEnv::waitFor([&] { return client.received.size() >= expectedReplies.size(); }, 2000));
        client.socket.write("activate"); // a last line without a line feed is dropped at disconnect
        client.socket.flush();
        client.socket.disconnectFromServer();
        QTest::qWait(50);
        QCOMPARE(spy.size(), activations);
        QCOMPARE(client.received, expectedReplies);
    }

    void staleSocketOfAKilledInstance_isTakenOver()
    {
        SCSingleInstance guard(QStringLiteral("stale"));
        const QByteArray path = QFile::encodeName(guard.serverName());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        qstrncpy(address.sun_path, path.constData(), sizeof(address.sun_path));
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd); // the file stays behind with nobody listening, as after a crash
        QVERIFY(QFile::exists(guard.serverName()));

        QVERIFY(guard.claim());
        QSignalSpy activations(&guard, &SCSingleInstance::activationRequested);
        QVERIFY(!claimFromAnotherLaunch(QStringLiteral("stale")));
        QVERIFY(SCTestEnv::waitFor([&] { return activations.size() == 1; }, 2000));
    }

    void peerThatIsNotZentravo_doesNotCountAsReached()
    {
        SCSingleInstance guard(QStringLiteral("impostor"));
        QLocalServer impostor;
        QVERIFY(impostor.listen(guard.serverName()));
        connect(&impostor, &QLocalServer::newConnection, this, [&impostor] {
            QLocalSocket* socket = impostor.nextPendingConnection();
            socket->write("nope\n");
            socket->flush();
        });
        QVERIFY(claimFromAnotherLaunch(QStringLiteral("impostor")));
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst-single-instance.moc"
