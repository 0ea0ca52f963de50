// The Android recorder against a fake phone: device listing, the adb server choice, the start checks,
// screenrecord mode through the real ffmpeg and scrcpy mode.
#include "phones/sc-android-recorder.h"

#include "foundation/sc-logger.h"
#include "sc-fake-phone.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

constexpr int kSignalWaitMs = 20000;
const QString kSerial = QStringLiteral("FAKE001");

// A port nothing listens on now, made adb's standard port for this test (and the adb it runs), so
// the tests never meet a server the machine may run on 5037.
quint16 pickFreePort()
{
    QTcpServer listener;
    if (!listener.listen(QHostAddress(QHostAddress::LocalHost), 0))
        return 0;
    return listener.serverPort();
}

bool portAnswers(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    return socket.waitForConnected(300);
}

QString outputFile(const QString& name)
{
    return QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("recordings/") + name);
}

// Streams, codec, size and frame count of a recording, from ffprobe.
struct Probe {
    QString codec;
    int width = 0;
    int height = 0;
    int frames = 0;
};

Probe probe(const QString& path)
{
    QString output;
    SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"), QStringLiteral("-select_streams"),
            QStringLiteral("v:0"), QStringLiteral("-show_entries"),
            QStringLiteral("stream=codec_name,width,height,nb_read_frames"), QStringLiteral("-of"), QStringLiteral("json"),
            path },
        &output);
    const QJsonObject stream = QJsonDocument::fromJson(output.toUtf8()).object().value(QStringLiteral("streams")).toArray().first().toObject();
    return { stream.value(QStringLiteral("codec_name")).toString(), stream.value(QStringLiteral("width")).toInt(),
        stream.value(QStringLiteral("height")).toInt(), stream.value(QStringLiteral("nb_read_frames")).toString().toInt() };
}

bool consoleHas(const QString& text)
{
    for (const QString& message : SCTestEnv::consoleMessages()) {
        if (message.contains(text))
            return true;
    }
    return false;
}

SCAndroidRecorder::Timings quickTimings()
{
    SCAndroidRecorder::Timings timings;
    timings.discoveryTimeoutMs = 300;
    timings.startTimeoutMs = 8000;
    timings.screenrecordStopGraceMs = 300;
    timings.scrcpyStopGraceMs = 300;
    timings.killDelayMs = 200;
    timings.finalizeTimeoutMs = 5000;
    return timings;
}

// Also the end of the phone's first segment counts as its time limit.
SCAndroidRecorder::Timings segmentTimings()
{
    SCAndroidRecorder::Timings timings = quickTimings();
    timings.segmentMinimumMs = 100;
    return timings;
}

// A recorder of the fake phone with spies on its recording signals.
struct Recording {
    explicit Recording(const SCFakePhone& phone, const SCAndroidRecorder::Timings& timings = quickTimings())
        : recorder(nullptr, phone.toolsFolder())
        , started(&recorder, &SCAndroidRecorder::started)
        , completed(&recorder, &SCAndroidRecorder::completed)
        , errors(&recorder, &SCAndroidRecorder::error)
    {
        recorder.setTimings(timings);
    }

    // The first error begins with `text` and names the kept file.
    bool failedKeeping(const QString& text, const QString& path) const
    {
        const QString message = errors.isEmpty() ? QString() : errors.first().first().toString();
        if (message.startsWith(text) && message.contains(path))
            return true;
        qWarning("unexpected error text: %s", qPrintable(message));
        return false;
    }

    SCAndroidRecorder recorder;
    QSignalSpy started;
    QSignalSpy completed;
    QSignalSpy errors;
};

}

class TestAndroidRecorder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parseDevices_data();
    void parseDevices();
    void discovery_readyPhone_listsIt();
    void discovery_failures_data();
    void discovery_failures();
    void discovery_twoCalls_oneListingOneSignal();

    void adbServer_freeStandardPort_ownsPrivatePortAndKillsIt();
    void adbServer_alreadyRunning_isSharedAndLeftRunning_data();
    void adbServer_alreadyRunning_isSharedAndLeftRunning();
    void adbServer_debianAdb_listsNothingAndLeavesNoServer();
    void adbServer_usersDebianAdbServer_leftRunning();

    void start_refusals_data();
    void start_refusals();
    void start_unstartableScrcpy_returnsFalseWithoutErrorSignal();

    void screenrecord_pacedClip_completesWithAllFrames();
    void screenrecord_twoSegments_makeOneFile();
    void screenrecord_stopBetweenSegments_finishesAtOnce();
    void screenrecord_streamCutAfterVideo_keepsPlayableFile();
    void noVideo_failsAndLeavesNoFile_data();
    void noVideo_failsAndLeavesNoFile();
    void screenrecord_destroyedWhileRecording_keepsPlayableFile();

    void scrcpy_version_refusedOrArgumentsChosen_data();
    void scrcpy_version_refusedOrArgumentsChosen();
    void scrcpy_argumentsEnvironmentFolder_andCompletes_data();
    void scrcpy_argumentsEnvironmentFolder_andCompletes();
    void scrcpy_startedByFileGrowth();
    void scrcpy_endsOnItsOwn_failureTexts_data();
    void scrcpy_endsOnItsOwn_failureTexts();
    void scrcpy_ignoringStop_isKilledAndNotComplete();
    void scrcpy_killed_fileKeptOnlyWhenItPlays_data();
    void scrcpy_killed_fileKeptOnlyWhenItPlays();
    void scrcpy_secondStart_refusedWhileRecording();

private:
    bool waitForSegment(int segment) const;
    QStringList stateLines(const QString& name) const;

    std::unique_ptr<SCFakePhone> phone;
    quint16 standardPort = 0;
    QByteArray clip45;
    QByteArray clip30;
};

void TestAndroidRecorder::initTestCase()
{
    SCLogger::instance()->initialize(QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("android.log")));
    qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
    clip45 = SCFakePhone::makeClip(QStringLiteral("640x480"), 45);
    clip30 = SCFakePhone::makeClip(QStringLiteral("640x480"), 30, QStringLiteral("testsrc2"));
    QVERIFY(!clip45.isEmpty());
    QVERIFY(!clip30.isEmpty());
    standardPort = pickFreePort();
    QVERIFY(standardPort != 0);
    qputenv("ANDROID_ADB_SERVER_PORT", QByteArray::number(standardPort));
}

void TestAndroidRecorder::init()
{
    phone = std::make_unique<SCFakePhone>();
    SCTestEnv::consoleMessages().clear();
    QDir(outputFile(QString())).removeRecursively();
}

bool TestAndroidRecorder::waitForSegment(int segment) const
{
    return SCTestEnv::waitFor(
        [&] { return phone->read(QStringLiteral("segments.count")).trimmed() == QByteArray::number(segment); },
        kSignalWaitMs);
}

QStringList TestAndroidRecorder::stateLines(const QString& name) const
{
    return QString::fromUtf8(phone->read(name)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestAndroidRecorder::parseDevices_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QStringList>("expected"); // serial|name|state|ready, one per device

    QTest::newRow("header and a ready phone with a model")
        << QByteArray("List of devices attached\nR58N12ABCDE    device usb:1-1 product:a52qnsxx model:SM_A525F "
                      "device:a52q transport_id:3\n")
        << QStringList { QStringLiteral("R58N12ABCDE|SM A525F|device|1") };
    QTest::newRow("offline emulator") << QByteArray("emulator-5554\toffline\n")
                                      << QStringList { QStringLiteral("emulator-5554|emulator-5554|offline|0") };
    QTest::newRow("unauthorized without model")
        << QByteArray("0123FAKE unauthorized usb:2-1 transport_id:7\n")
        << QStringList { QStringLiteral("0123FAKE|0123FAKE|unauthorized|0") };
    QTest::newRow("daemon notes, blank lines and CR LF")
        << QByteArray("* daemon not running; starting now at tcp:5037\r\n* daemon started successfully\r\n"
                      "List of devices attached\r\n\r\nAAA111 device model:Pixel_7\r\n\r\n")
        << QStringList { QStringLiteral("AAA111|Pixel 7|device|1") };
    QTest::newRow("single word skipped, warning kept as a record")
        << QByteArray("lonely\nadb: warning something\nBBB222 device\n")
        << QStringList { QStringLiteral("adb:|adb:|warning|0"), QStringLiteral("BBB222|BBB222|device|1") };
    QTest::newRow("first model word wins") << QByteArray("CCC333 device model:A_B model:C\n")
                                           << QStringList { QStringLiteral("CCC333|A B|device|1") };
    QTest::newRow("state is case-sensitive") << QByteArray("DDD444 Device\n")
                                             << QStringList { QStringLiteral("DDD444|DDD444|Device|0") };
    QTest::newRow("nothing") << QByteArray() << QStringList();
}

void TestAndroidRecorder::parseDevices()
{
    QFETCH(QByteArray, output);
    QFETCH(QStringList, expected);
    QStringList actual;
    for (const SCAndroidRecorder::Device& device : SCAndroidRecorder::parseDevices(output)) {
        actual << QStringLiteral("%1|%2|%3|%4")
                      .arg(device.serial, device.name, device.state, device.isReady() ? QStringLiteral("1")
                                                                                       : QStringLiteral("0"));
    }
    QCOMPARE(actual, expected);
}

void TestAndroidRecorder::discovery_readyPhone_listsIt()
{
    phone->set(QStringLiteral("devices"), "List of devices attached\nFAKE001 device model:Test_Phone\n");
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QSignalSpy refreshed(&recorder, &SCAndroidRecorder::devicesRefreshed);
    recorder.refreshDevices();
    QVERIFY(refreshed.wait(kSignalWaitMs));
    const auto devices = refreshed.first().first().value<QList<SCAndroidRecorder::Device>>();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().name, QStringLiteral("Test Phone"));
    QVERIFY(devices.first().isReady());
    const QStringList expected { QStringLiteral("-P"), QString::number(recorder.adbServerPort()), QStringLiteral("devices"),
        QStringLiteral("-l") };
    QCOMPARE(phone->adbCallsWith(QStringLiteral("devices")), QList<QStringList> { expected });
}

void TestAndroidRecorder::discovery_failures_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::newRow("exit 1") << "exit" << "Could not find Android phones. Check the USB connection and try again.";
    QTest::newRow("hang killed") << "hang" << "Could not find Android phones. Check the USB connection and try again.";
    QTest::newRow("not executable") << "noexec" << "Could not start Android device discovery. Reinstall Zentravo.";
    QTest::newRow("missing") << "missing"
                             << "adb (Android Platform-Tools) was not found. Install the adb package or place adb next "
                                "to Zentravo.";
}

void TestAndroidRecorder::discovery_failures()
{
    QFETCH(QString, situation);
    QFETCH(QString, message);
    const QString adb = QDir(phone->toolsFolder()).filePath(QStringLiteral("adb"));
    if (situation == QLatin1String("exit"))
        phone->set(QStringLiteral("devices.exit"), "1");
    else if (situation == QLatin1String("hang"))
        phone->set(QStringLiteral("devices.hang"));
    else if (situation == QLatin1String("noexec"))
        QFile::setPermissions(adb, QFile::ReadOwner | QFile::WriteOwner);
    else
        phone->removeTool(QStringLiteral("adb"));

    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    recorder.setTimings(quickTimings());
    QSignalSpy failed(&recorder, &SCAndroidRecorder::deviceDiscoveryFailed);
    QSignalSpy refreshed(&recorder, &SCAndroidRecorder::devicesRefreshed);
    recorder.refreshDevices();
    QVERIFY(failed.count() == 1 || failed.wait(kSignalWaitMs));
    QCOMPARE(failed.first().first().toString(), message);
    QCOMPARE(refreshed.count(), 0);
}

void TestAndroidRecorder::discovery_twoCalls_oneListingOneSignal()
{
    phone->set(QStringLiteral("devices"), "List of devices attached\n");
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QSignalSpy refreshed(&recorder, &SCAndroidRecorder::devicesRefreshed);
    QSignalSpy failed(&recorder, &SCAndroidRecorder::deviceDiscoveryFailed);
    recorder.refreshDevices();
    recorder.refreshDevices();
    QVERIFY(refreshed.wait(kSignalWaitMs));
    QCOMPARE(phone->adbCallsWith(QStringLiteral("devices")).size(), 1);
    QCOMPARE(refreshed.count() + failed.count(), 1);
    QVERIFY(refreshed.first().first().value<QList<SCAndroidRecorder::Device>>().isEmpty());
}

void TestAndroidRecorder::adbServer_freeStandardPort_ownsPrivatePortAndKillsIt()
{
    QVERIFY(!portAnswers(standardPort));
    phone->set(QStringLiteral("devices"), "List of devices attached\n");
    quint16 port = 0;
    {
        SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
        QSignalSpy refreshed(&recorder, &SCAndroidRecorder::devicesRefreshed);
        recorder.refreshDevices();
        QVERIFY(refreshed.wait(kSignalWaitMs));
        port = recorder.adbServerPort();
        QVERIFY(port != standardPort);
        QVERIFY(recorder.ownsAdbServer());
        QVERIFY(consoleHas(QStringLiteral("[android] Using owned ADB server on port %1").arg(port)));

        // The choice is made once: a server appearing on the standard port later changes nothing.
        QTcpServer lateServer;
        QVERIFY(lateServer.listen(QHostAddress(QHostAddress::LocalHost), standardPort));
        recorder.refreshDevices();
        QVERIFY(refreshed.wait(kSignalWaitMs));
        QCOMPARE(recorder.adbServerPort(), port);
    }
    const QList<QStringList> calls = phone->adbCalls();
    QVERIFY(!calls.isEmpty());
    for (const QStringList& call : calls)
        QCOMPARE(call.mid(0, 2), (QStringList { QStringLiteral("-P"), QString::number(port) }));
    QCOMPARE(calls.last(), (QStringList { QStringLiteral("-P"), QString::number(port), QStringLiteral("kill-server") }));
}

void TestAndroidRecorder::adbServer_alreadyRunning_isSharedAndLeftRunning_data()
{
    QTest::addColumn<QString>("reported"); // how the server names its executable; empty: no status answer
    QTest::newRow("our own adb") << "ADB";
    QTest::newRow("our adb through ..") << "TOOLS/../tools/adb";
    QTest::newRow("our adb through a symlink") << "LINK";
    QTest::newRow("our adb, doubled backslashes") << "BACKSLASH";
    QTest::newRow("another adb") << "/opt/other/adb";
    QTest::newRow("no server-status") << "";
}

// A server that answers before the first adb call is the user's, whichever adb it runs (the user may
// well run the very adb Zentravo finds): used, and never stopped.
void TestAndroidRecorder::adbServer_alreadyRunning_isSharedAndLeftRunning()
{
    QFETCH(QString, reported);
    QTcpServer standardServer;
    QVERIFY(standardServer.listen(QHostAddress(QHostAddress::LocalHost), standardPort));

    QString tools = phone->toolsFolder();
    const QString adb = QDir(tools).filePath(QStringLiteral("adb"));
    if (reported == QLatin1String("ADB")) {
        reported = adb;
    } else if (reported.startsWith(QLatin1String("TOOLS"))) {
        reported.replace(QStringLiteral("TOOLS"), tools);
    } else if (reported == QLatin1String("LINK")) {
        reported = phone->statePath(QStringLiteral("adb-link"));
        QVERIFY(QFile::link(adb, reported));
    } else if (reported == QLatin1String("BACKSLASH")) {
        // The recorder's tools folder has a backslash in its name; the server doubles it.
        tools = QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("tools\\with-backslash"));
        QFile::remove(tools);
        QVERIFY(QFile::link(phone->toolsFolder(), tools));
        reported = QDir(tools).filePath(QStringLiteral("adb")).replace(QStringLiteral("\\"), QStringLiteral("\\\\"));
    }
    if (!reported.isEmpty())
        phone->set(QStringLiteral("server-path"), reported.toUtf8());
    phone->set(QStringLiteral("devices"), "List of devices attached\n");

    {
        SCAndroidRecorder recorder(nullptr, tools);
        QSignalSpy refreshed(&recorder, &SCAndroidRecorder::devicesRefreshed);
        recorder.refreshDevices();
        QVERIFY(refreshed.wait(kSignalWaitMs));
        QCOMPARE(recorder.adbServerPort(), standardPort);
        QVERIFY(!recorder.ownsAdbServer());
        QVERIFY(consoleHas(QStringLiteral("[android] Using shared ADB server on port %1").arg(standardPort)));
    }
    QVERIFY(phone->adbCallsWith(QStringLiteral("kill-server")).isEmpty());
    QVERIFY(standardServer.isListening());
}

void TestAndroidRecorder::adbServer_debianAdb_listsNothingAndLeavesNoServer()
{
    const QString debianAdb = QStringLiteral("/usr/bin/adb");
    if (!QFile::exists(debianAdb))
        QSKIP("Debian's adb is not installed");
    QVERIFY(!portAnswers(standardPort));
    QTemporaryDir tools(QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("debian-adb-XXXXXX")));
    QVERIFY(QFile::link(debianAdb, QDir(tools.path()).filePath(QStringLiteral("adb"))));
    quint16 port = 0;
    {
        SCAndroidRecorder recorder(nullptr, tools.path());
        QSignalSpy refreshed(&recorder, &SCAndroidRecorder::devicesRefreshed);
        QSignalSpy failed(&recorder, &SCAndroidRecorder::deviceDiscoveryFailed);
        recorder.refreshDevices();
        QVERIFY(SCTestEnv::waitFor([&] { return refreshed.count() + failed.count() > 0; }, kSignalWaitMs));
        QCOMPARE(failed.count(), 0);
        QVERIFY(refreshed.first().first().value<QList<SCAndroidRecorder::Device>>().isEmpty());
        port = recorder.adbServerPort();
        QVERIFY(portAnswers(port));
    }
    QVERIFY(SCTestEnv::waitFor([&] { return !portAnswers(port); }, 5000));
}

// The user's own adb server, started by Debian's adb before Zentravo looks for phones, still runs
// after the recorder is gone.
void TestAndroidRecorder::adbServer_usersDebianAdbServer_leftRunning()
{
    const QString debianAdb = QStringLiteral("/usr/bin/adb");
    if (!QFile::exists(debianAdb))
        QSKIP("Debian's adb is not installed");
    QVERIFY(!portAnswers(standardPort));
    const QStringList onStandardPort { QStringLiteral("-P"), QString::number(standardPort) };
    QCOMPARE(SCTestEnv::run(debianAdb, onStandardPort + QStringList { QStringLiteral("start-server") }), 0);
    const auto stopUsersServer = qScopeGuard(
        [&] { SCTestEnv::run(debianAdb, onStandardPort + QStringList { QStringLiteral("kill-server") }); });
    QVERIFY(SCTestEnv::waitFor([&] { return portAnswers(standardPort); }, 5000));

    QTemporaryDir tools(QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("debian-adb-XXXXXX")));
    QVERIFY(QFile::link(debianAdb, QDir(tools.path()).filePath(QStringLiteral("adb"))));
    {
        SCAndroidRecorder recorder(nullptr, tools.path());
        QSignalSpy refreshed(&recorder, &SCAndroidRecorder::devicesRefreshed);
        recorder.refreshDevices();
        QVERIFY(refreshed.wait(kSignalWaitMs));
        QCOMPARE(recorder.adbServerPort(), standardPort);
        QVERIFY(!recorder.ownsAdbServer());
    }
    QVERIFY(portAnswers(standardPort));
}

void TestAndroidRecorder::start_refusals_data()
{
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("fileKept"); // a file already at the output path survives

    QTest::newRow("blank serial") << "   " << "" << "Select an authorized Android phone first." << true;
    QTest::newRow("adb missing") << "FAKE001" << "noadb"
                                 << "adb (Android Platform-Tools) was not found. Install the adb package or place adb "
                                    "next to Zentravo."
                                 << true;
    QTest::newRow("sdk a word") << "FAKE001" << "sdk:abc" << "The Android phone did not report a valid OS version." << false;
    QTest::newRow("sdk nothing") << "FAKE001" << "sdk:" << "The Android phone did not report a valid OS version." << false;
    QTest::newRow("sdk negative") << "FAKE001" << "sdk:-1" << "The Android phone did not report a valid OS version."
                                  << false;
    QTest::newRow("getprop fails") << "FAKE001" << "sdk:30,exit" << "The Android phone did not report a valid OS version."
                                   << false;
    QTest::newRow("scrcpy missing") << "FAKE001" << "sdk:30,noscrcpy"
                                    << "Android 11 and later phones are recorded with scrcpy, which was not found "
                                       "(scrcpy and scrcpy-server). Install scrcpy to record this phone."
                                    << false;
    QTest::newRow("server missing") << "FAKE001" << "sdk:30,noserver"
                                    << "Android 11 and later phones are recorded with scrcpy, which was not found "
                                       "(scrcpy and scrcpy-server). Install scrcpy to record this phone."
                                    << false;
    QTest::newRow("ffmpeg missing") << "FAKE001" << "sdk:29,noffmpeg"
                                    << "FFmpeg was not found next to Zentravo or on PATH." << false;
}

void TestAndroidRecorder::start_refusals()
{
    QFETCH(QString, serial);
    QFETCH(QString, situation);
    QFETCH(QString, message);
    QFETCH(bool, fileKept);

    for (const QString& part : situation.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1String("sdk:")))
            phone->set(QStringLiteral("sdk"), part.mid(4).toUtf8() + "\n");
        else if (part == QLatin1String("exit"))
            phone->set(QStringLiteral("sdk.exit"), "1");
        else if (part == QLatin1String("noadb"))
            phone->removeTool(QStringLiteral("adb"));
        else if (part == QLatin1String("noscrcpy"))
            phone->removeTool(QStringLiteral("scrcpy"));
        else if (part == QLatin1String("noserver"))
            phone->removeTool(QStringLiteral("scrcpy-server"));
        else if (part == QLatin1String("noffmpeg"))
            phone->removeTool(QStringLiteral("ffmpeg"));
    }
    const QString path = outputFile(QStringLiteral("refused.mp4"));
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("older recording");
    old.close();

    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QSignalSpy errors(&recorder, &SCAndroidRecorder::error);
    QString error;
    QVERIFY(!recorder.start(serial, path, &error));
    QCOMPARE(error, message);
    QVERIFY(!recorder.isActive());
    QCOMPARE(QFile::exists(path), fileKept);
    QCOMPARE(errors.count(), 0);
}

void TestAndroidRecorder::start_unstartableScrcpy_returnsFalseWithoutErrorSignal()
{
    phone->set(QStringLiteral("sdk"), "30\n");
    QFile::setPermissions(QDir(phone->toolsFolder()).filePath(QStringLiteral("scrcpy")), QFile::ReadOwner);
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QSignalSpy errors(&recorder, &SCAndroidRecorder::error);
    QString error;
    QVERIFY(!recorder.start(QStringLiteral("FAKE001"), outputFile(QStringLiteral("a.mp4")), &error));
    QVERIFY2(error.startsWith(QStringLiteral("Android audio recorder could not start: ")), qPrintable(error));
    QVERIFY(!recorder.isActive());
    QTest::qWait(50); // a late signal would be queued behind this turn
    QCOMPARE(errors.count(), 0);
}

void TestAndroidRecorder::screenrecord_pacedClip_completesWithAllFrames()
{
    phone->set(QStringLiteral("sdk"), "29\n");
    phone->set(QStringLiteral("segment-1.h264"), clip45);
    Recording recording(*phone, segmentTimings()); // the clip's end counts as the phone's time limit
    const QString path = outputFile(QStringLiteral("paced.mp4"));
    QString error;
    QVERIFY2(recording.recorder.start(kSerial, path, &error), qPrintable(error));
    QVERIFY(recording.started.wait(kSignalWaitMs));
    QVERIFY(waitForSegment(2));
    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));
    QCOMPARE(recording.errors.count(), 0);
    QCOMPARE(recording.completed.first().first().toString(), path);
    QVERIFY(!recording.recorder.isActive());

    const QStringList prefix { QStringLiteral("-P"), QString::number(recording.recorder.adbServerPort()),
        QStringLiteral("-s"), kSerial };
    const QStringList pkill = prefix
        + QStringList { QStringLiteral("shell"), QStringLiteral("pkill"), QStringLiteral("-INT"), QStringLiteral("screenrecord") };
    QCOMPARE(phone->adbCallsWith(QStringLiteral("pkill")), QList<QStringList> { pkill });
    const QStringList stream = prefix
        + QStringList { QStringLiteral("exec-out"), QStringLiteral("screenrecord"), QStringLiteral("--output-format=h264"),
            QStringLiteral("--bit-rate=8000000"), QStringLiteral("--time-limit=180"), QStringLiteral("-") };
    QCOMPARE(phone->adbCallsWith(QStringLiteral("exec-out")).first(), stream);

    const Probe result = probe(path);
    QCOMPARE(result.codec, QStringLiteral("h264"));
    QCOMPARE(result.width, 640);
    QCOMPARE(result.height, 480);
    QCOMPARE(result.frames, 45);
}

void TestAndroidRecorder::screenrecord_twoSegments_makeOneFile()
{
    phone->set(QStringLiteral("sdk"), "29\n");
    phone->set(QStringLiteral("segment-1.h264"), clip45);
    phone->set(QStringLiteral("segment-2.h264"), clip30);
    Recording recording(*phone, segmentTimings());
    const QString path = outputFile(QStringLiteral("two.mp4"));
    QVERIFY(recording.recorder.start(kSerial, path, nullptr));
    QVERIFY(waitForSegment(3));
    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));
    QCOMPARE(recording.errors.count(), 0);
    QVERIFY(consoleHas(QStringLiteral("[android] Device stream reached its time limit; starting the next segment")));
    const Probe result = probe(path);
    QCOMPARE(result.codec, QStringLiteral("h264"));
    QCOMPARE(result.frames, 75);
    QCOMPARE(QDir(QFileInfo(path).absolutePath()).entryList(QDir::Files), QStringList { QStringLiteral("two.mp4") });
}

void TestAndroidRecorder::screenrecord_stopBetweenSegments_finishesAtOnce()
{
    phone->set(QStringLiteral("sdk"), "29\n");
    phone->set(QStringLiteral("segment-1.h264"), clip30);
    SCAndroidRecorder::Timings timings = segmentTimings();
    timings.segmentGapMs = 60000; // the next segment would start long after the stop
    Recording recording(*phone, timings);
    QVERIFY(recording.recorder.start(kSerial, outputFile(QStringLiteral("gap.mp4")), nullptr));
    QVERIFY(SCTestEnv::waitFor(
        [] { return consoleHas(QStringLiteral("[android] Device stream reached its time limit")); }, kSignalWaitMs));
    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));
    QVERIFY(phone->adbCallsWith(QStringLiteral("pkill")).isEmpty());
    QCOMPARE(phone->adbCallsWith(QStringLiteral("exec-out")).size(), 1);
    QCOMPARE(probe(recording.completed.first().first().toString()).frames, 30);
}

void TestAndroidRecorder::screenrecord_streamCutAfterVideo_keepsPlayableFile()
{
    phone->set(QStringLiteral("sdk"), "29\n");
    phone->set(QStringLiteral("segment-1.h264"), clip30);
    phone->set(QStringLiteral("segment-1.exit"), "1");
    phone->set(QStringLiteral("segment-1.stderr"), "error: device offline\n");
    Recording recording(*phone);
    const QString path = outputFile(QStringLiteral("cut.mp4"));
    QVERIFY(recording.recorder.start(kSerial, path, nullptr));
    QVERIFY(recording.errors.wait(kSignalWaitMs));
    QVERIFY(recording.failedKeeping(QStringLiteral("The Android device stopped sending video: error: device offline"), path));
    QCOMPARE(recording.completed.count(), 0);
    QVERIFY(!recording.recorder.isActive());
    const Probe result = probe(path);
    QCOMPARE(result.codec, QStringLiteral("h264"));
    QCOMPARE(result.frames, 30);
}

void TestAndroidRecorder::noVideo_failsAndLeavesNoFile_data()
{
    QTest::addColumn<QString>("sdk");
    QTest::newRow("screenrecord, silent stream") << "29";
    QTest::newRow("scrcpy, silent") << "30";
}

void TestAndroidRecorder::noVideo_failsAndLeavesNoFile()
{
    QFETCH(QString, sdk);
    phone->set(QStringLiteral("sdk"), sdk.toUtf8() + "\n"); // no segment, no scrcpy output
    phone->set(QStringLiteral("scrcpy-mode"), "silent");
    SCAndroidRecorder::Timings timings = quickTimings();
    timings.startTimeoutMs = 300;
    Recording recording(*phone, timings);
    const QString path = outputFile(QStringLiteral("silent.mp4"));
    QVERIFY(recording.recorder.start(kSerial, path, nullptr));
    QVERIFY(recording.errors.wait(kSignalWaitMs));
    QCOMPARE(recording.errors.first().first().toString(),
        QStringLiteral("The Android phone did not provide video. Make sure it is unlocked and supports screen recording."));
    QCOMPARE(recording.started.count(), 0);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!recording.recorder.isActive());
}

void TestAndroidRecorder::screenrecord_destroyedWhileRecording_keepsPlayableFile()
{
    phone->set(QStringLiteral("sdk"), "29\n");
    phone->set(QStringLiteral("segment-1.h264"), clip30);
    auto recording = std::make_unique<Recording>(*phone, segmentTimings());
    const QString path = outputFile(QStringLiteral("shutdown.mp4"));
    QVERIFY(recording->recorder.start(kSerial, path, nullptr));
    QVERIFY(waitForSegment(2));
    QSignalSpy errors(&recording->recorder, &SCAndroidRecorder::error);
    recording.reset();
    QCOMPARE(errors.count(), 1);
    QVERIFY2(errors.first().first().toString().contains(path), qPrintable(errors.first().first().toString()));
    QCOMPARE(probe(path).frames, 30);
}

void TestAndroidRecorder::scrcpy_version_refusedOrArgumentsChosen_data()
{
    QTest::addColumn<QByteArray>("version"); // what scrcpy --version prints
    QTest::addColumn<QString>("refusal"); // empty: the recording starts

    const QString tooOld = QStringLiteral("Android 11 and later phones are recorded with scrcpy 2.0 or later, but the "
                                          "scrcpy found is version %1. Install scrcpy 2.0 or later to record this phone.");
    QTest::newRow("1.25") << QByteArray("scrcpy 1.25 <https://example.invalid/scrcpy>\n") << tooOld.arg("1.25");
    QTest::newRow("1.0") << QByteArray("scrcpy 1.0\n") << tooOld.arg("1.0");
    QTest::newRow("no version") << QByteArray("usage: scrcpy [options]\n")
                                << "Android 11 and later phones are recorded with scrcpy 2.0 or later, but the scrcpy "
                                   "found (TOOLS/scrcpy) did not report its version. Install scrcpy 2.0 or later to "
                                   "record this phone.";
    QTest::newRow("2.0") << QByteArray("scrcpy 2.0 <fake>\n") << "";
}

// A scrcpy too old for the options the recording needs is refused before anything runs, naming the
// version found and the one needed; the same answer comes before the countdown.
void TestAndroidRecorder::scrcpy_version_refusedOrArgumentsChosen()
{
    QFETCH(QByteArray, version);
    QFETCH(QString, refusal);
    refusal.replace(QStringLiteral("TOOLS"), QDir::cleanPath(phone->toolsFolder()));
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "line");
    phone->set(QStringLiteral("version"), version);
    Recording recording(*phone);
    QCOMPARE(recording.recorder.scrcpyProblem(kSerial), refusal);

    const QString path = outputFile(QStringLiteral("versioned.mp4"));
    QString error;
    const bool started = recording.recorder.start(kSerial, path, &error);
    if (!refusal.isEmpty()) {
        QVERIFY(!started);
        QCOMPARE(error, refusal);
        QVERIFY(!recording.recorder.isActive());
        QVERIFY(!phone->has(QStringLiteral("scrcpy-args")));
        QVERIFY(!QFile::exists(path));
        return;
    }
    QVERIFY2(started, qPrintable(error));
    QVERIFY(recording.started.wait(kSignalWaitMs));
    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));

    // An older phone records without scrcpy: its version is never asked for.
    phone->set(QStringLiteral("sdk"), "29\n");
    phone->set(QStringLiteral("version"), "scrcpy 1.25\n");
    QCOMPARE(recording.recorder.scrcpyProblem(kSerial), QString());
}

void TestAndroidRecorder::scrcpy_argumentsEnvironmentFolder_andCompletes_data()
{
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QStringList>("options"); // those between the serial and the record path
    const QStringList audio { QStringLiteral("--audio-codec=aac"), QStringLiteral("--video-bit-rate=8M") };
    QTest::newRow("3.1") << QByteArray("scrcpy 3.1 <fake>\n")
                         << QStringList { QStringLiteral("--no-window"), QStringLiteral("--no-playback"),
                                QStringLiteral("--no-control"), QStringLiteral("--require-audio"),
                                QStringLiteral("--audio-source=output") } + audio;
    QTest::newRow("2.5") << QByteArray("scrcpy 2.5\n")
                         << QStringList { QStringLiteral("--no-window"), QStringLiteral("--no-playback"),
                                QStringLiteral("--no-control"), QStringLiteral("--require-audio"),
                                QStringLiteral("--audio-source=output") } + audio;
    QTest::newRow("2.4") << QByteArray("scrcpy 2.4 <fake>\n")
                         << QStringList { QStringLiteral("--no-display"), QStringLiteral("--no-control"),
                                QStringLiteral("--require-audio"), QStringLiteral("--audio-source=output") } + audio;
    QTest::newRow("2.1") << QByteArray("scrcpy 2.1.1\n")
                         << QStringList { QStringLiteral("--no-display"), QStringLiteral("--no-control"),
                                QStringLiteral("--require-audio"), QStringLiteral("--audio-source=output") } + audio;
    QTest::newRow("2.0") << QByteArray("scrcpy 2.0\n")
                         << QStringList { QStringLiteral("--no-display"), QStringLiteral("--no-control"),
                                QStringLiteral("--require-audio") } + audio;
}

void TestAndroidRecorder::scrcpy_argumentsEnvironmentFolder_andCompletes()
{
    QFETCH(QByteArray, version);
    QFETCH(QStringList, options);
    phone->set(QStringLiteral("version"), version);
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "line");
    Recording recording(*phone);
    const QString path = outputFile(QStringLiteral("scrcpy.mp4"));
    QString error;
    QVERIFY2(recording.recorder.start(kSerial, path, &error), qPrintable(error));
    QVERIFY(recording.started.wait(kSignalWaitMs));

    const QString tools = QDir::cleanPath(phone->toolsFolder());
    const QStringList arguments
        = QStringList { QStringLiteral("--serial"), kSerial } + options + QStringList { QStringLiteral("--record=") + path };
    QCOMPARE(stateLines(QStringLiteral("scrcpy-args")), arguments);
    const QStringList environment { QStringLiteral("ADB=") + tools + QStringLiteral("/adb"),
        QStringLiteral("ADB_SERVER_SOCKET=tcp:127.0.0.1:%1").arg(recording.recorder.adbServerPort()),
        QStringLiteral("SCRCPY_SERVER_PATH=") + tools + QStringLiteral("/scrcpy-server") };
    QCOMPARE(stateLines(QStringLiteral("scrcpy-env")), environment);
    QCOMPARE(stateLines(QStringLiteral("scrcpy-pwd")), QStringList { QFileInfo(tools).canonicalFilePath() });

    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));
    QCOMPARE(recording.errors.count(), 0);
    QCOMPARE(recording.completed.first().first().toString(), path);
    QVERIFY(QFileInfo(path).size() > 0);
    const QStringList pkill { QStringLiteral("-P"), QString::number(recording.recorder.adbServerPort()),
        QStringLiteral("-s"), kSerial, QStringLiteral("shell"), QStringLiteral("pkill"), QStringLiteral("-INT"),
        QStringLiteral("-f"), QStringLiteral("com.genymobile.scrcpy.Server") };
    QCOMPARE(phone->adbCallsWith(QStringLiteral("pkill")), QList<QStringList> { pkill });
}

void TestAndroidRecorder::scrcpy_startedByFileGrowth()
{
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "grow");
    Recording recording(*phone);
    QVERIFY(recording.recorder.start(kSerial, outputFile(QStringLiteral("grow.mp4")), nullptr));
    QVERIFY(recording.started.wait(kSignalWaitMs));
    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));
}

void TestAndroidRecorder::scrcpy_endsOnItsOwn_failureTexts_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("message");
    QTest::newRow("foreground") << QByteArray("ERROR: Audio capture must be started in the foreground\n")
                                << "Android could not start phone audio. Unlock the phone, keep the screen on, and try again.";
    QTest::newRow("not supported") << QByteArray("WARN: Audio capture not supported before Android 11\n")
                                   << "This Android version does not support internal phone audio capture.";
    QTest::newRow("disabled") << QByteArray("Audio stream explicitly disabled by the device\n")
                              << "The phone did not allow internal audio capture. Unlock it and try again.";
    QTest::newRow("failed to start") << QByteArray("ERROR: Failed to start audio capture\n")
                                     << "The phone did not allow internal audio capture. Unlock it and try again.";
    QTest::newRow("unauthorized any case") << QByteArray("adb: device UNAUTHORIZED.\n")
                                           << "Authorize USB debugging on the Android phone and try again.";
    QTest::newRow("anything else") << QByteArray("ERROR: Server connection failed\n")
                                   << "The Android phone stopped recording unexpectedly.";
}

void TestAndroidRecorder::scrcpy_endsOnItsOwn_failureTexts()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, message);
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "fail");
    phone->set(QStringLiteral("scrcpy-output"), output);
    Recording recording(*phone);
    const QString path = outputFile(QStringLiteral("failing.mp4"));
    QVERIFY(recording.recorder.start(kSerial, path, nullptr));
    QVERIFY(recording.errors.wait(kSignalWaitMs));
    QCOMPARE(recording.errors.first().first().toString(), message);
    QVERIFY(!QFile::exists(path));
}

void TestAndroidRecorder::scrcpy_ignoringStop_isKilledAndNotComplete()
{
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "grow");
    phone->set(QStringLiteral("ignore-stop"));
    phone->set(QStringLiteral("ignore-term"));
    Recording recording(*phone);
    const QString path = outputFile(QStringLiteral("ignored.mp4"));
    QVERIFY(recording.recorder.start(kSerial, path, nullptr));
    QVERIFY(recording.started.wait(kSignalWaitMs));
    recording.recorder.stop();
    QVERIFY(recording.errors.wait(kSignalWaitMs));
    QCOMPARE(recording.completed.count(), 0);
    QVERIFY(recording.failedKeeping(QStringLiteral("scrcpy did not stop in time and was ended"), path));
    QVERIFY(QFileInfo(path).size() > 0); // what was recorded stays
    QVERIFY(consoleHas(QStringLiteral("[android] scrcpy did not stop gracefully; terminating it")));
}

void TestAndroidRecorder::scrcpy_killed_fileKeptOnlyWhenItPlays_data()
{
    QTest::addColumn<bool>("indexed"); // the file scrcpy leaves has its index
    QTest::newRow("without its index") << false;
    QTest::newRow("with its index") << true;
}

// scrcpy ignores the stop and is killed: its file is kept, but named as the recording only when it
// plays; the message says that the recording was cut short either way.
void TestAndroidRecorder::scrcpy_killed_fileKeptOnlyWhenItPlays()
{
    QFETCH(bool, indexed);
    const QString whole = outputFile(QStringLiteral("whole.mp4"));
    QDir().mkpath(QFileInfo(whole).absolutePath());
    const QString clip = phone->statePath(QStringLiteral("clip.h264"));
    phone->set(QStringLiteral("clip.h264"), clip45);
    QCOMPARE(SCTestEnv::run(SCFakePhone::ffmpegPath(),
                 { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("h264"), QStringLiteral("-i"), clip, QStringLiteral("-c"), QStringLiteral("copy"),
                     whole }),
        0);
    QByteArray content = SCTestEnv::readFile(whole);
    QFile::remove(whole);
    // The muxer writes the index last: the first half of the file is what a kill leaves.
    QVERIFY(content.indexOf("moov") > content.indexOf("mdat"));
    if (!indexed)
        content.truncate(content.size() / 2);
    phone->set(QStringLiteral("record-content"), content);
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "partial");
    phone->set(QStringLiteral("ignore-stop"));
    phone->set(QStringLiteral("ignore-term"));

    Recording recording(*phone);
    const QString path = outputFile(QStringLiteral("killed.mp4"));
    QVERIFY(recording.recorder.start(kSerial, path, nullptr));
    QVERIFY(recording.started.wait(kSignalWaitMs));
    recording.recorder.stop();
    QVERIFY(recording.errors.wait(kSignalWaitMs));
    QVERIFY(!recording.recorder.isActive());
    QCOMPARE(recording.completed.count(), 0);
    const QString message = recording.errors.first().first().toString();
    QVERIFY2(message.startsWith(QStringLiteral("scrcpy did not stop in time and was ended.")), qPrintable(message));
    QVERIFY(QFileInfo(path).size() > 0);
    if (indexed) {
        QCOMPARE(message,
            QStringLiteral("scrcpy did not stop in time and was ended. The recording may be incomplete. The recording "
                           "was cut short. What was recorded up to this point was kept in %1.")
                .arg(path));
        QCOMPARE(recording.recorder.keptRecording(), path);
        QCOMPARE(probe(path).frames, 45);
    } else {
        QCOMPARE(message,
            QStringLiteral("scrcpy did not stop in time and was ended. The recording may be incomplete. The recording "
                           "was cut short and its file %1 cannot be played, so it was not added to your recordings.")
                .arg(path));
        QCOMPARE(recording.recorder.keptRecording(), QString());
        QVERIFY(SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe"), { QStringLiteral("-v"),
                    QStringLiteral("error"), path }) != 0);
    }

    // The next recording starts with nothing kept.
    phone->set(QStringLiteral("scrcpy-mode"), "line");
    phone->remove(QStringLiteral("ignore-stop"));
    phone->remove(QStringLiteral("ignore-term"));
    QVERIFY(recording.recorder.start(kSerial, outputFile(QStringLiteral("next.mp4")), nullptr));
    QCOMPARE(recording.recorder.keptRecording(), QString());
    QVERIFY(recording.started.wait(kSignalWaitMs));
    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));
}

void TestAndroidRecorder::scrcpy_secondStart_refusedWhileRecording()
{
    phone->set(QStringLiteral("sdk"), "30\n");
    phone->set(QStringLiteral("scrcpy-mode"), "line");
    Recording recording(*phone);
    const QString path = outputFile(QStringLiteral("first.mp4"));
    QVERIFY(recording.recorder.start(kSerial, path, nullptr));
    QVERIFY(recording.started.wait(kSignalWaitMs));
    QString error;
    QVERIFY(!recording.recorder.start(kSerial, outputFile(QStringLiteral("second.mp4")), &error));
    QCOMPARE(error, QStringLiteral("An Android recording is already active."));
    QVERIFY(recording.recorder.isActive());
    recording.recorder.stop();
    QVERIFY(recording.completed.wait(kSignalWaitMs));
    QCOMPARE(recording.completed.first().first().toString(), path);
}

QTEST_GUILESS_MAIN(TestAndroidRecorder)
#include "tst-android-recorder.moc"
