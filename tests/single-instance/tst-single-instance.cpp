#include "foundation/sc-single-instance.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QProcess>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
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

// Another account's user id (the tests run as root here).
constexpr uid_t kOtherAccount = 65534;

bool ownedPrivateFolder(const QString& path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid() && (info.st_mode & 07777) == 0700;
}

// A launch of the helper program, held before its claim until go() is called.
struct Launch {
    QProcess process;
    explicit Launch(const QString& key)
    {
        process.start(QStringLiteral(LAUNCH_HELPER), { key });
    }
    ~Launch()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(5000))
            process.kill();
        process.waitForFinished(5000);
    }
    void go() { process.write("go\n"); }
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

    // The lock is held and something listens, but never answers: not a Zentravo that will come to the
    // front, so the launch starts after the bounded wait instead of exiting without a window.
    void lockHolderThatNeverAnswers_doesNotCountAsReached()
    {
        SCSingleInstance guard(QStringLiteral("silent"));
        const int lock = ::open(QFile::encodeName(guard.serverName() + QStringLiteral(".lock")).constData(),
            O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
        QLocalServer silent;
        QVERIFY(silent.listen(guard.serverName()));
        QVERIFY(claimFromAnotherLaunch(QStringLiteral("silent")));
        ::close(lock);
    }

    void simultaneousLaunches_exactlyOneBecomesTheInstance()
    {
        constexpr int kPairs = 40;
        QStringList failures;
        for (int pair = 0; pair < kPairs; ++pair) {
            const QString key = QStringLiteral("pair-%1").arg(pair);
            Launch first(key);
            Launch second(key);
            QVERIFY(first.process.waitForStarted(5000) && second.process.waitForStarted(5000));
            first.go();
            second.go();
            QByteArrayList answers;
            for (Launch* launch : { &first, &second }) {
                QVERIFY(SCTestEnv::waitFor([launch] { return launch->process.canReadLine(); }, 15000));
                answers.append(launch->process.readLine().trimmed());
            }
            std::sort(answers.begin(), answers.end());
            if (answers != QByteArrayList { "instance", "second" })
                failures.append(QStringLiteral("%1: %2").arg(key, QString::fromLatin1(answers.join(' '))));
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
    }

    // Without XDG_RUNTIME_DIR (and with the toolkit's own fallback refused) the socket goes to a
    // zentravo-<uid> folder under the temporary folder. One made by someone else, open to others, or
    // not a real folder is never used; every launch then agrees on a folder in the user's cache.
    void fallbackFolder_isUsedOnlyWhenPrivate_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("used");
        QTest::newRow("missing") << "none" << true;
        QTest::newRow("ours and private") << "private" << true;
        QTest::newRow("ours but open to all") << "open" << false;
        QTest::newRow("another account's, open to all") << "other-open" << false;
        QTest::newRow("another account's, private") << "other-private" << false;
        QTest::newRow("symlink to a private folder") << "symlink" << false;
        QTest::newRow("a regular file") << "file" << false;
    }

    void fallbackFolder_isUsedOnlyWhenPrivate()
    {
        QFETCH(QString, planted);
        QFETCH(bool, used);
        // Socket paths are limited to 107 bytes: a short temporary folder, outside the sandbox.
        QTemporaryDir shortTemp(QStringLiteral("/tmp/zentravo-test-XXXXXX"));
        QVERIFY(shortTemp.isValid());
        const QString temp = shortTemp.path();
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/runtime-root")));
        // The toolkit refuses a runtime folder owned by someone else, so the program's own fallback applies.
        QCOMPARE(::chown(QFile::encodeName(temp + QStringLiteral("/runtime-root")).constData(), kOtherAccount, 0), 0);
        const QString folder = temp + QStringLiteral("/zentravo-%1").arg(::getuid());
        const QByteArray path = QFile::encodeName(folder);
        if (planted == QLatin1String("private") || planted == QLatin1String("other-private"))
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
        if (planted == QLatin1String("open") || planted == QLatin1String("other-open")) {
            QCOMPARE(::mkdir(path.constData(), 0700), 0);
            QCOMPARE(::chmod(path.constData(), 0777), 0);
        }
        if (planted.startsWith(QLatin1String("other-")))
            QCOMPARE(::chown(path.constData(), kOtherAccount, 0), 0);
        if (planted == QLatin1String("symlink")) {
            QVERIFY(QDir().mkpath(temp + QStringLiteral("/elsewhere")));
            QCOMPARE(::chmod(QFile::encodeName(temp + QStringLiteral("/elsewhere")).constData(), 0700), 0);
            QVERIFY(QFile::link(temp + QStringLiteral("/elsewhere"), folder));
        }
        if (planted == QLatin1String("file")) {
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // A listener planted in an unsafe folder that never answers.
        QLocalServer listener;
        if (!used && planted != QLatin1String("file") && planted != QLatin1String("other-private"))
            QVERIFY(listener.listen(folder + QStringLiteral("/fallback")));

        const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        const QByteArray savedTemp = qgetenv("TMPDIR");
        const QByteArray savedCache = qgetenv("XDG_CACHE_HOME");
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(temp));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(temp + QStringLiteral("/cache")));
        const QString chosen = QFileInfo(SCSingleInstance(QStringLiteral("fallback")).serverName()).path();
        const QString again = QFileInfo(SCSingleInstance(QStringLiteral("fallback")).serverName()).path();
        const bool claimed = claimFromAnotherLaunch(QStringLiteral("fallback"));
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemp);
        qputenv("XDG_CACHE_HOME", savedCache);

        QCOMPARE(chosen, used ? folder : temp + QStringLiteral("/cache/zentravo-runtime"));
        QVERIFY2(ownedPrivateFolder(chosen), qPrintable(chosen));
        QCOMPARE(again, chosen);
        QVERIFY(claimed);
    }

    // Every fallback name under the temporary folder planted by another account (the toolkit's, this
    // program's and the numbered ones it once tried): launches still meet in the user's cache folder, so
    // the second reaches the first. With that one planted too, a launch makes a folder for its run only
    // and leaves nothing behind.
    void plantedFallbackFolders_data()
    {
        QTest::addColumn<bool>("cachePlanted");
        QTest::newRow("cache folder free") << false;
        QTest::newRow("cache folder planted too") << true;
    }

    void plantedFallbackFolders()
    {
        QFETCH(bool, cachePlanted);
        QTemporaryDir shortTemp(QStringLiteral("/tmp/zentravo-test-XXXXXX"));
        QVERIFY(shortTemp.isValid());
        const QString temp = shortTemp.path();
        QStringList planted = SCTestEnv::runtimeFallbackFolders(temp);
        if (cachePlanted)
            planted << temp + QStringLiteral("/cache/zentravo-runtime");
        for (const QString& folder : std::as_const(planted)) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kOtherAccount, 0), 0);
        }
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/cache")));
        const QStringList plantedNames = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TMPDIR"), temp);
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), temp + QStringLiteral("/cache"));
        const auto launch = [&](QProcess& process) {
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(LAUNCH_HELPER), { QStringLiteral("planted") });
            process.write("go\n");
            return process.waitForReadyRead(10000) ? process.readLine().trimmed() : QByteArray();
        };
        QProcess first;
        QCOMPARE(launch(first), QByteArray("instance"));
        if (!cachePlanted) {
            QProcess second;
            QCOMPARE(launch(second), QByteArray("second"));
            QVERIFY(second.waitForFinished(5000));
        } else {
            // The run's own folder exists while it runs.
            QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), plantedNames.size() + 1);
        }
        first.closeWriteChannel();
        QVERIFY(first.waitForFinished(5000));
        QCOMPARE(first.exitCode(), 0);
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), plantedNames);
    }
};

QTEST_GUILESS_MAIN(TestSingleInstance)
#include "tst-single-instance.moc"
