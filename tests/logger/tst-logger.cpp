#include "foundation/sc-logger.h"
#include "sc-test-env.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <atomic>

namespace {

void touch(const QString& path, const QDateTime& modified)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
}

}

class TestLogger : public QObject {
    Q_OBJECT

private:
    QString m_folder;

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
        QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    }

    void init()
    {
        m_folder = SCTestEnv::sandbox() + QStringLiteral("/logs-") + QTest::currentTestFunction();
        QDir(m_folder).removeRecursively();
        QDir().mkpath(m_folder);
    }

    // Each test starts from a fresh logger: shutting it down closes the file and forgets the initialisation.
    void cleanup() { SCLogger::shutdown(); }

    void defaultLogDirectory_isAppDataLogs()
    {
        QCOMPARE(SCLogger::defaultLogDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/logs"));
        QVERIFY(SCLogger::defaultLogDirectory().endsWith(QStringLiteral("/Quilbern/Zentravo/logs")));
    }

    void initialize_withEmptyPath_createsDefaultFolderAndName()
    {
        QDir(SCLogger::defaultLogDirectory()).removeRecursively();
        QVERIFY(SCLogger::instance()->initialize(QString()));
        const QStringList files = QDir(SCLogger::defaultLogDirectory()).entryList({ "screen-recorder_*.log" });
        QCOMPARE(files.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^screen-recorder_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.log$"))
                    .match(files.first())
                    .hasMatch());
    }

    void initialize_twice_keepsTheFirstFile()
    {
        const QString first = m_folder + QStringLiteral("/first.log");
        const QString second = m_folder + QStringLiteral("/second.log");
        QVERIFY(SCLogger::instance()->initialize(first));
        QVERIFY(SCLogger::instance()->initialize(second));
        SCLogger::instance()->info(QStringLiteral("hello"));
        QVERIFY(!QFile::exists(second));
        const QString text = SCTestEnv::readText(first);
        QVERIFY(text.contains(QStringLiteral(" - === Application Started ===\n")));
        QVERIFY(text.contains(QStringLiteral(" - Log file initialized: ") + first + u'\n'));
        QVERIFY(text.contains(QStringLiteral(" - Info: hello\n")));
    }

    void initialize_unopenableFile_failsAndCanRetry()
    {
        const QString blocker = m_folder + QStringLiteral("/blocker");
        touch(blocker, QDateTime::currentDateTime());
        QVERIFY(!SCLogger::instance()->initialize(blocker + QStringLiteral("/sub/x.log")));
        QVERIFY(SCLogger::instance()->initialize(m_folder + QStringLiteral("/ok.log")));
    }

    void levels_writeTimestampedLinesAndEcho()
    {
        const QString path = m_folder + QStringLiteral("/levels.log");
        QVERIFY(SCLogger::instance()->initialize(path));
        SCTestEnv::consoleMessages().clear();
        qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
        SCLogger::instance()->debug(QStringLiteral("d %1"));
        SCLogger::instance()->info(QStringLiteral("i"));
        SCLogger::instance()->warning(QStringLiteral("w\nsecond line"));
        SCLogger::instance()->error(QStringLiteral("e"));
        qInstallMessageHandler(nullptr);

        QCOMPARE(SCTestEnv::consoleMessages(),
            QStringList({ "[DEBUG] d %1", "[INFO] i", "[WARNING] w\nsecond line", "[ERROR] e" }));
        const QStringList lines = SCTestEnv::readText(path).split(u'\n');
        const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} - "));
        QStringList texts;
        for (const QString& line : lines) {
            const auto match = stamp.match(line);
            texts << (match.hasMatch() ? line.mid(match.capturedLength()) : QStringLiteral("<no stamp>") + line);
        }
        QCOMPARE(texts.mid(2),
            QStringList({ "Debug: d %1", "Info: i", "Warning: w", "<no stamp>second line", "Error: e",
                "<no stamp>" }));
    }

    void log_beforeInitialize_reachesConsoleTwice()
    {
        SCTestEnv::consoleMessages().clear();
        qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
        SCLogger::instance()->info(QStringLiteral("early"));
        qInstallMessageHandler(nullptr);
        QCOMPARE(SCTestEnv::consoleMessages(), QStringList({ "Logger not initialized, cannot write: Info: early", "[INFO] early" }));
    }

    void initialize_prunesOldLogsAndCrashFiles()
    {
        const QDateTime base = QDateTime::currentDateTime().addDays(-10);
        for (int i = 0; i < 35; ++i)
            touch(m_folder + QStringLiteral("/screen-recorder_old%1.log").arg(i, 2, 10, QChar(u'0')),
                base.addSecs(i * 60));
        const QStringList crashNames = { "crash_a.dmp", "crash_b.log", "crash_c.dmp", "crash_d.log", "crash_e.log" };
        for (int i = 0; i < crashNames.size(); ++i)
            touch(m_folder + u'/' + crashNames[i], base.addSecs(i * 60));
        touch(m_folder + QStringLiteral("/unrelated.txt"), base);

        QVERIFY(SCLogger::instance()->initialize(m_folder + QStringLiteral("/screen-recorder_current.log")));

        QStringList logs = QDir(m_folder).entryList({ "screen-recorder_*.log" }, QDir::Files, QDir::Name);
        QCOMPARE(logs.size(), 30);
        QVERIFY(logs.contains(QStringLiteral("screen-recorder_current.log")));
        QVERIFY(!logs.contains(QStringLiteral("screen-recorder_old05.log")));
        QVERIFY(logs.contains(QStringLiteral("screen-recorder_old06.log")));
        QCOMPARE(QDir(m_folder).entryList({ "crash_*" }, QDir::Files, QDir::Name),
            QStringList({ "crash_c.dmp", "crash_d.log", "crash_e.log" }));
        QVERIFY(QFile::exists(m_folder + QStringLiteral("/unrelated.txt")));
    }

    void logging_fromOtherThreadsDuringShutdown_isSafe()
    {
        QVERIFY(SCLogger::instance()->initialize(m_folder + QStringLiteral("/threads.log")));
        std::atomic<bool> stop { false };
        QList<QThread*> threads;
        for (int t = 0; t < 4; ++t) {
            threads << QThread::create([&stop, t] {
                for (int i = 0; !stop.load(); ++i)
                    SCLogger::instance()->debug(QStringLiteral("thread %1 line %2").arg(t).arg(i));
            });
            threads.last()->start();
        }
        QVERIFY(SCTestEnv::waitFor([this] { return SCTestEnv::readText(m_folder + "/threads.log").count(u'\n') > 200; }, 5000));
        for (int round = 0; round < 20; ++round)
            SCLogger::shutdown();
        stop = true;
        for (QThread* thread : threads) {
            QVERIFY(thread->wait(5000));
            delete thread;
        }
        const QStringList lines = SCTestEnv::readText(m_folder + QStringLiteral("/threads.log")).split(u'\n', Qt::SkipEmptyParts);
        const QRegularExpression whole(QStringLiteral("^\\S+ \\S+ - (Debug: thread \\d line \\d+|.*Application Started.*|Log file initialized: .*)$"));
        for (const QString& line : lines)
            QVERIFY2(whole.match(line).hasMatch(), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestLogger)
#include "tst-logger.moc"
