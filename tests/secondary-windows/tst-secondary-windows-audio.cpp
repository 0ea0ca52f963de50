// Installing "Zentravo Speaker" into a real, private PulseAudio server: the output, the multi-output
// device as the default, the sound reaching the output's monitor, and the start-up script that loads
// the output again in a fresh server.

#include "platform/pulse-speaker-setup.h"
#include "sc-test-env.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

QString pactl(const QStringList& arguments, const QString& server = {})
{
    QStringList all = arguments;
    if (!server.isEmpty())
        all.prepend(QStringLiteral("--server=%1").arg(server));
    QString output;
    SCTestEnv::run(QStringLiteral("pactl"), all, &output);
    return output.trimmed();
}

// The RMS amplitude sox reports for a recorded file.
double rmsOf(const QString& file)
{
    QString output;
    QProcess sox;
    sox.start(QStringLiteral("sox"), { file, QStringLiteral("-n"), QStringLiteral("stat") });
    if (!sox.waitForFinished(10000))
        return 0;
    output = QString::fromUtf8(sox.readAllStandardError());
    static const QRegularExpression rms(QStringLiteral(R"(RMS\s+amplitude:\s+([0-9.]+))"));
    return rms.match(output).captured(1).toDouble();
}

}

class TestSecondaryWindowsAudio : public QObject {
    Q_OBJECT

private slots:
    void install_addsOutputAndMakesMultiOutputTheDefault()
    {
        QVERIFY(PulseSpeakerSetup::serverAvailable());
        QVERIFY(!PulseSpeakerSetup::speakerInstalled());
        QString failure;
        QVERIFY2(PulseSpeakerSetup::install(&failure), qPrintable(failure));
        QVERIFY(PulseSpeakerSetup::speakerInstalled());

        const QString sinks = pactl({ "list", "short", "sinks" });
        QVERIFY2(sinks.contains(QStringLiteral("ZentravoSpeaker")), qPrintable(sinks));
        QVERIFY2(sinks.contains(QStringLiteral("ZentravoMultiOutputDevice")), qPrintable(sinks));
        QCOMPARE(pactl({ "get-default-sink" }), QStringLiteral("ZentravoMultiOutputDevice"));

        // A second install changes nothing and leaves one output.
        QVERIFY(PulseSpeakerSetup::install(&failure));
        QCOMPARE(pactl({ "list", "short", "sinks" }).count(QStringLiteral("\tZentravoSpeaker\t")), 1);
    }

    void toneToDefaultOutput_reachesSpeakerMonitor()
    {
        const QString folder = SCTestEnv::sandbox() + QStringLiteral("/tone");
        QVERIFY(QDir().mkpath(folder));
        const QString tone = folder + QStringLiteral("/tone.wav");
        const QString heard = folder + QStringLiteral("/heard.wav");
        QCOMPARE(SCTestEnv::run("sox", { "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth", "3", "sine", "440",
                                           "vol", "0.5" }),
            0);

        QProcess recorder;
        recorder.start(QStringLiteral("parecord"),
            { "--device=ZentravoSpeaker.monitor", "--file-format=wav", "--latency-msec=20", heard });
        QVERIFY(recorder.waitForStarted());
        QCOMPARE(SCTestEnv::run("paplay", { "--latency-msec=20", tone }, nullptr, 20000), 0);
        recorder.terminate();
        QVERIFY(recorder.waitForFinished(5000));
        QVERIFY2(rmsOf(heard) > 0.05, qPrintable(QString::number(rmsOf(heard))));
    }

    void startupScript_loadsOutputInFreshServer()
    {
        const QString script = PulseSpeakerSetup::startupFilePath(QStringLiteral("pulseaudio"));
        QVERIFY(QFile::exists(script));
        QTemporaryDir runtime(QStringLiteral("/tmp/zentravo-pa-XXXXXX"));
        QVERIFY(runtime.isValid());
        const QString socket = runtime.filePath(QStringLiteral("native"));
        QProcess server;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), runtime.path());
        server.setProcessEnvironment(environment);
        server.start(QStringLiteral("pulseaudio"),
            { "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-F", script, "-L",
                QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket) });
        QVERIFY(server.waitForStarted());
        const QString address = QStringLiteral("unix:") + socket;
        QString sinks;
        const bool loaded = SCTestEnv::waitFor(
            [&] {
                sinks = pactl({ "list", "short", "sinks" }, address);
                return sinks.contains(QStringLiteral("ZentravoSpeaker"));
            },
            10000);
        server.terminate();
        server.waitForFinished(5000);
        QVERIFY2(loaded, qPrintable(sinks));
    }
};

QTEST_GUILESS_MAIN(TestSecondaryWindowsAudio)
#include "tst-secondary-windows-audio.moc"
