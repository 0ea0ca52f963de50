#include "sc-test-env.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

struct CrashRun {
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = 0;
    QStringList logs;
    QString logsDir;
};

CrashRun runChild(const QString& how, const QString& dataHome, bool blockLogFolder = false)
{
    CrashRun run;
    QDir(dataHome).removeRecursively();
    run.logsDir = dataHome + QStringLiteral("/Quilbern/Zentravo/logs");
    if (blockLogFolder) {
        QDir().mkpath(dataHome + QStringLiteral("/Quilbern/Zentravo"));
        QFile blocker(run.logsDir);
        blocker.open(QIODevice::WriteOnly);
    }
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    child.setProcessEnvironment(env);
    child.start(QStringLiteral(CRASH_CHILD), { how });
    child.waitForFinished(30000);
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.logs = QDir(run.logsDir).entryList({ "crash_*" }, QDir::Files);
    return run;
}

}

class TestCrashLog : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fatalSignal_leavesCrashLogAndDiesWithTheSignal_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("signal");
        QTest::newRow("segmentation fault") << "segv" << SIGSEGV;
        QTest::newRow("abort") << "abort" << SIGABRT;
        QTest::newRow("bus error") << "bus" << SIGBUS;
        QTest::newRow("stack overflow") << "overflow" << SIGSEGV;
    }

    void fatalSignal_leavesCrashLogAndDiesWithTheSignal()
    {
        QFETCH(QString, how);
        QFETCH(int, signal);
        const CrashRun run = runChild(how, SCTestEnv::sandbox() + QStringLiteral("/crash-") + how);
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, signal);
        QCOMPARE(run.logs.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^crash_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.log$"))
                    .match(run.logs.first())
                    .hasMatch());

        QFile file(run.logsDir + u'/' + run.logs.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.startsWith(QStringLiteral("Crash detected! Signal: %1\n\nBacktrace:\n#0: ").arg(signal)),
            qPrintable(text.left(200)));
        QVERIFY(text.endsWith(u'\n'));
        const QStringList frames = text.section(QStringLiteral("Backtrace:\n"), 1).split(u'\n', Qt::SkipEmptyParts);
        for (int i = 0; i < frames.size(); ++i)
            QVERIFY2(frames[i].startsWith(QStringLiteral("#%1: ").arg(i)), qPrintable(frames[i]));
        QVERIFY(text.contains(QStringLiteral("crashHandler")));
    }

    void deepStack_writesAtMost128Frames()
    {
        const CrashRun run = runChild(QStringLiteral("deep"), SCTestEnv::sandbox() + QStringLiteral("/crash-deep"));
        QCOMPARE(run.code, SIGABRT);
        QCOMPARE(run.logs.size(), 1);
        QFile file(run.logsDir + u'/' + run.logs.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList frames =
            QString::fromUtf8(file.readAll()).section(QStringLiteral("Backtrace:\n"), 1).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(frames.size(), 128);
        QVERIFY(frames.last().startsWith(QStringLiteral("#127: ")));
    }

    void unusableFolder_writesNothingAndStillDies()
    {
        const CrashRun run =
            runChild(QStringLiteral("abort"), SCTestEnv::sandbox() + QStringLiteral("/crash-blocked"), true);
        QCOMPARE(run.status, QProcess::CrashExit);
        QCOMPARE(run.code, SIGABRT);
        QVERIFY(QFileInfo(run.logsDir).isFile());
    }
};

QTEST_GUILESS_MAIN(TestCrashLog)
#include "tst-crash-log.moc"
