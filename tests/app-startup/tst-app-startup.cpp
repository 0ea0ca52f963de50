// The real program under Xvfb and openbox: start-up, log, single instance, crash logs, language choice.

#include "sc-test-env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <csignal>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);

using SCTestEnv::filesIn;
using SCTestEnv::logFolder;
using SCTestEnv::logText;
using SCTestEnv::runText;
using SCTestEnv::xWindowGeometry;

// The X window id of the program's top-level window, or empty.
QString zentravoWindow()
{
    return runText(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--name", "^Zentravo$" }).section(u'\n', 0, 0);
}

class Program {
public:
    explicit Program(const QMap<QString, QString>& environment = {})
        : m_program(kProgram, environment)
    {
    }

    bool waitUntilShown()
    {
        return SCTestEnv::waitFor([] { return logText().contains(QStringLiteral("Info: Main window displayed")); }, 20000)
            && SCTestEnv::waitFor([] { return !zentravoWindow().isEmpty(); }, 10000);
    }

    QProcess& process() { return m_program.process(); }

private:
    SCTestEnv::ProgramProcess m_program;
};

}

class TestAppStartup : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    void init()
    {
        QDir(logFolder()).removeRecursively();
        QSettings().clear();
    }

    void start_logsAndShowsTheWindowAt760x400()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QString text = logText();
        const QStringList expectedOrder = { "Info: Logger initialized successfully", "Info: Log file: ",
            "Info: Application starting...", "Info: Creating main window...", "Info: Main window displayed" };
        qsizetype position = 0;
        for (const QString& line : expectedOrder) {
            const qsizetype found = text.indexOf(line, position);
            QVERIFY2(found >= 0, qPrintable(line));
            position = found;
        }
        const QStringList logs = filesIn(logFolder(), QStringLiteral("screen-recorder_*.log"));
        QCOMPARE(logs.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^screen-recorder_\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.log$"))
                    .match(logs.first())
                    .hasMatch());
        const QString window = zentravoWindow();
        QVERIFY(SCTestEnv::waitFor([&] { return xWindowGeometry(window).size() == QSize(760, 400); }, 5000));
    }

    void secondLaunch_exitsAtOnceWithoutLogAndActivatesTheFirst()
    {
        // "At once" is measured against the same build's own start: a second launch ends in less
        // time than the first one needs to show its window.
        QElapsedTimer firstStart;
        firstStart.start();
        Program first;
        QVERIFY(first.waitUntilShown());
        const qint64 fullStartMs = firstStart.elapsed();
        const QString window = zentravoWindow();
        runText(QStringLiteral("xdotool"), { "windowminimize", "--sync", window });
        QVERIFY(SCTestEnv::waitFor([&] { return xWindowGeometry(window).isNull(); }, 5000));
        const QStringList logsBefore = filesIn(logFolder(), QStringLiteral("*"));

        QElapsedTimer elapsed;
        elapsed.start();
        QProcess second;
        second.start(kProgram, {});
        QVERIFY(second.waitForFinished(qMax<qint64>(5000, 2 * fullStartMs)));
        QVERIFY2(elapsed.elapsed() < fullStartMs,
            qPrintable(QStringLiteral("%1 ms, a full start %2 ms").arg(elapsed.elapsed()).arg(fullStartMs)));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(filesIn(logFolder(), QStringLiteral("*")), logsBefore);
        QVERIFY(SCTestEnv::waitFor([&] { return !xWindowGeometry(window).isNull(); }, 5000));
    }

    void fatalSignal_leavesCrashLog_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGSEGV") << SIGSEGV;
        QTest::newRow("SIGBUS") << SIGBUS;
    }

    void fatalSignal_leavesCrashLog()
    {
        QFETCH(int, signal);
        Program program;
        QVERIFY(program.waitUntilShown());
        ::kill(static_cast<pid_t>(program.process().processId()), signal);
        QVERIFY(program.process().waitForFinished(10000));
        QCOMPARE(program.process().exitStatus(), QProcess::CrashExit);
        const QStringList crashes = filesIn(logFolder(), QStringLiteral("crash_*.log"));
        QCOMPARE(crashes.size(), 1);
        QVERIFY(SCTestEnv::readText(logFolder() + u'/' + crashes.first())
                    .startsWith(QStringLiteral("Crash detected! Signal: %1\n\nBacktrace:\n#0: ").arg(signal)));
    }

    void language_fromSystemLocale()
    {
        Program program({ { "LANG", "fr_FR.UTF-8" }, { "LC_ALL", "" }, { "LC_MESSAGES", "" } });
        QVERIFY(program.waitUntilShown());
        const QString text = logText();
        const qsizetype systemLine = text.indexOf(QStringLiteral("Info: System locale: fr_FR\n"));
        QVERIFY(systemLine >= 0);
        QVERIFY(text.indexOf(QStringLiteral("Info: Loaded translation for: fr_FR\n")) > systemLine);
    }

    void language_storedCodeSurvivesRestart()
    {
        {
            QSettings settings;
            settings.setValue(QStringLiteral("general/language"), QStringLiteral("de_DE"));
        }
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(logText().contains(QStringLiteral("Info: Loaded translation for: de_DE\n")));
    }

    void language_unknownStoredCodeFallsBackToEnglish()
    {
        {
            QSettings settings;
            settings.setValue(QStringLiteral("general/language"), QStringLiteral("xx_YY"));
        }
        Program program;
        QVERIFY(program.waitUntilShown());
        const QString text = logText();
        QVERIFY(text.contains(QStringLiteral("Info: Loaded fallback translation (en_US)\n")));
        QVERIFY(!text.contains(QStringLiteral("System locale:")));
    }
};

QTEST_GUILESS_MAIN(TestAppStartup)
#include "tst-app-startup.moc"
