// The real program on an X server of the test's own, which then ends as a server ends when the
// session is over or it crashes: idle, the program exits with 1 and leaves no crash log; while it
// records, it first finishes the recording and lists the file.

#include "foundation/sc-hotkeys.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QFile>
#include <QTest>

#include <csignal>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);
const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
constexpr int kWaitMs = 30000;
constexpr int kIdleRuns = 20;

using SCTestEnv::logText;

using SCProgramDesktop::listedFiles;
using SCProgramDesktop::logCount;

// An Xvfb of the test's own; it tells its display number on its standard output. Like a bare server
// started for one program, it resets whenever its last client leaves.
class XServer {
public:
    XServer()
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                    QStringLiteral("0"), QStringLiteral("1920x1080x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp") });
        QByteArray number;
        QDeadlineTimer deadline(kWaitMs);
        while (!number.contains('\n') && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning) {
            m_process.waitForReadyRead(1000);
            number += m_process.readAllStandardOutput();
        }
        if (number.contains('\n'))
            m_display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
    }
    ~XServer() { end(); }

    QString display() const { return m_display; }

    // Ends the server at once, as a crash or the end of the session does.
    void end()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QProcess m_process;
    QString m_display;
};

QProcessEnvironment onDisplay(const QString& display)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    return environment;
}

// Whether the running process `pid` ignores SIGPIPE: then a write to the X connection of a server
// that is gone fails where it is made, and the program goes on to its own exit path.
bool ignoresSigpipe(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigIgn:")) {
            bool ok = false;
            const qulonglong mask = line.mid(7).trimmed().toULongLong(&ok, 16);
            return ok && (mask & (1ull << (SIGPIPE - 1)));
        }
    }
    return false;
}

bool exitedWithOne(QProcess& program)
{
    return program.waitForFinished(kWaitMs) && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 1;
}

}

class TestAppDisplayLoss : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    void init()
    {
        QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(folder()));
    }

    void serverGone_whileIdle_exitsWithOneAndNoCrashLog()
    {
        for (int run = 1; run <= kIdleRuns; ++run) {
            XServer server;
            QVERIFY(!server.display().isEmpty());
            QProcess program;
            program.setProcessEnvironment(onDisplay(server.display()));
            program.setStandardOutputFile(QProcess::nullDevice());
            const QString errors = SCTestEnv::sandbox() + QStringLiteral("/program-errors.txt");
            program.setStandardErrorFile(errors);
            program.start(kProgram, {});
            const bool shown = SCTestEnv::waitFor([run] { return logCount(QStringLiteral("Info: Main window displayed")) == run; }, kWaitMs);
            QVERIFY2(shown, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(SCTestEnv::readText(errors))));
            QVERIFY(ignoresSigpipe(program.processId()));
            server.end();
            QVERIFY2(exitedWithOne(program), qPrintable(QStringLiteral("run %1: status %2, code %3").arg(run).arg(program.exitStatus()).arg(program.exitCode())));
            QVERIFY2(SCTestEnv::filesIn(SCTestEnv::logFolder(), QStringLiteral("crash_*")).isEmpty(), qPrintable(QStringLiteral("run %1").arg(run)));
        }
    }

    void serverGone_whileRecording_finishesAndListsTheFile()
    {
        XServer server;
        QVERIFY(!server.display().isEmpty());
        QProcess program;
        program.setProcessEnvironment(onDisplay(server.display()));
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(kProgram, {});
        QVERIFY(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Main window displayed")) == 1; }, kWaitMs));

        // The recording's length, measured from outside: at least from its file's appearance to the
        // server's end, at most from the key that starts it to the program's exit (which comes after
        // the stop that finishes the file).
        QElapsedTimer fromKey;
        fromKey.start();
        QProcess key;
        key.setProcessEnvironment(onDisplay(server.display()));
        key.start(QStringLiteral("xdotool"), { QStringLiteral("key"),
            SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText) });
        QVERIFY(key.waitForFinished(kWaitMs) && key.exitCode() == 0);
        QString recording;
        QVERIFY(SCTestEnv::waitFor([&] {
            const QStringList files = SCTestEnv::filesIn(folder(), QStringLiteral("Recording_*.mp4"));
            if (files.isEmpty())
                return false;
            recording = folder() + u'/' + files.last();
            // The output wrote its header: the recording runs (the file is created empty a little earlier).
            return QFileInfo(recording).size() > 0;
        }, kWaitMs));
        QElapsedTimer fromFile;
        fromFile.start();
        QTest::qWait(3000);
        const double least = fromFile.elapsed() / 1000.0;
        server.end();
        QVERIFY(exitedWithOne(program));
        const double most = fromKey.elapsed() / 1000.0;

        QVERIFY(SCTestEnv::filesIn(SCTestEnv::logFolder(), QStringLiteral("crash_*")).isEmpty());
        QCOMPARE(listedFiles(), QStringList { recording });
        const double seconds = SCTestEnv::runText(kTools + QStringLiteral("/ffprobe"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
                QStringLiteral("-of"), QStringLiteral("csv=p=0"), recording }, 60000).toDouble();
        // Up to the end of the server, and the last picture repeated while the loss is noticed and the stop runs.
        QVERIFY2(seconds >= least - 0.5 && seconds <= most + 0.5,
            qPrintable(QStringLiteral("%1 s, recorded between %2 and %3 s").arg(seconds).arg(least).arg(most)));
        QVERIFY(logText().contains(QStringLiteral("Error: The connection to the X display was lost; finishing and exiting")));
    }

private:
    static QString folder() { return SCTestEnv::sandbox() + QStringLiteral("/recordings"); }
};

QTEST_GUILESS_MAIN(TestAppDisplayLoss)
#include "tst-app-display-loss.moc"
