// The real program started under faults: no display to open, a settings file that does not parse.

#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTest>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);

using SCTestEnv::filesIn;
using SCTestEnv::logFolder;
using SCTestEnv::logText;

}

class TestAppFaults : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    void init()
    {
        QDir(logFolder()).removeRecursively();
        QSettings().clear();
    }

    void start_withoutDisplay_saysSoAndExitsWithoutCrashLog_data()
    {
        QTest::addColumn<QString>("display");
        QTest::newRow("no server on that display") << ":987";
        QTest::newRow("display not set") << "";
    }

    void start_withoutDisplay_saysSoAndExitsWithoutCrashLog()
    {
        QFETCH(QString, display);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (display.isEmpty())
            environment.remove(QStringLiteral("DISPLAY"));
        else
            environment.insert(QStringLiteral("DISPLAY"), display);
        program.setProcessEnvironment(environment);
        program.start(kProgram, {});
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString expected = QStringLiteral("cannot open display %1")
                                     .arg(display.isEmpty() ? QStringLiteral("(not set)") : display);
        QVERIFY2(QString::fromUtf8(program.readAllStandardError()).contains(expected), qPrintable(expected));
        QVERIFY(logText().contains(QStringLiteral("Error: ") + expected));
        QVERIFY(filesIn(logFolder(), QStringLiteral("crash_*.log")).isEmpty());
    }

    void start_withBrokenSettings_keepsThemAsideAndStartsFromDefaults()
    {
        const QString store = QSettings().fileName();
        const QByteArray broken("{\"general/language\": \"de_DE\", \"recording/fps\": 6");
        QVERIFY(QDir().mkpath(QFileInfo(store).path()));
        {
            QFile file(store);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(broken);
        }
        QProcess program;
        program.start(kProgram, {});
        QVERIFY(SCTestEnv::waitFor([] { return logText().contains(QStringLiteral("Main window displayed")); }, 20000));
        const QStringList kept = QDir(QFileInfo(store).path())
                                     .entryList({ QFileInfo(store).fileName() + QStringLiteral(".broken-*") }, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(SCTestEnv::readFile(QFileInfo(store).path() + u'/' + kept.first()), broken);
        QVERIFY(logText().contains(QStringLiteral("Warning: [settings] %1 could not be read; kept it as").arg(store)));
        program.kill();
        program.waitForFinished(5000);
    }
};

QTEST_GUILESS_MAIN(TestAppFaults)
#include "tst-app-faults.moc"
