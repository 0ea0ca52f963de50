// The real program as a user starts it on Xvfb with openbox, in a hostile environment: settings edited
// by hand, recordings started within one second, a list of files on a drive that comes and goes,
// folders it cannot write, a Wayland session's platform variable, no sound server. Screenshots of the
// messages it shows are written to <build>/tests/app-robustness/screenshots/ for a person to look at.

#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

#include <unistd.h>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);
const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
constexpr int kWaitMs = 20000; // a start with the engine, or a recording's stop
const QString kStartedLine = QStringLiteral("Info: Recording started...");
const QString kStoppedLine = QStringLiteral("Info: Recording stopped... 0");
// Places in the 760x400 main window, from its top-left corner.
const QPoint kFilesTab(31, 200);             // the fourth sidebar button
const QRect kFirstFileRow(75, 125, 670, 40); // the files page's list, its first row
// Another account's user id (the tests run as root here).
constexpr uid_t kOtherAccount = 65534;

using SCProgramDesktop::dataFolder;
using SCProgramDesktop::fileListPath;
using SCProgramDesktop::holdsText;
using SCProgramDesktop::listedFiles;
using SCProgramDesktop::logCount;
using SCProgramDesktop::recordingsFolder;
using SCTestEnv::logText;
using SCTestEnv::runText;

QString storePath()
{
    return QSettings().fileName();
}

QString trackingFolder()
{
    return dataFolder() + QStringLiteral("/mouse-tracking");
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Replaces the store with exactly these members, as a user editing the file would.
void writeStore(const QJsonObject& members)
{
    QSettings().sync();
    writeFile(storePath(), QJsonDocument(members).toJson());
}

QJsonObject readStore()
{
    return QJsonDocument::fromJson(SCTestEnv::readFile(storePath())).object();
}

// The visible windows titled `title` exactly.
QStringList windowsNamed(const QString& title)
{
    return runText(QStringLiteral("xdotool"), { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                                 QStringLiteral("^%1$").arg(title) })
        .split(u'\n', Qt::SkipEmptyParts);
}

QImage grabScreenArea(const QRect& area)
{
    const QString file = SCTestEnv::sandbox() + QStringLiteral("/grab.png");
    QFile::remove(file);
    SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
            QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(area.width()).arg(area.height()), QStringLiteral("-i"),
            QStringLiteral("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(area.x()).arg(area.y()),
            QStringLiteral("-frames:v"), QStringLiteral("1"), file });
    return QImage(file);
}

// Saves what the window `id` shows for a person to look at.
bool saveScreenshot(const QString& id, const QString& name)
{
    const QDir folder(QStringLiteral(ZENTRAVO_SCREENSHOTS));
    folder.mkpath(QStringLiteral("."));
    return grabScreenArea(SCTestEnv::xWindowGeometry(id)).save(folder.filePath(name + QStringLiteral(".png")));
}

// Whether the file of the recording the log names last holds data.
bool latestRecordingHoldsData(const QString& log)
{
    const QString marker = QStringLiteral("Info: Starting recording to file: ");
    const qsizetype at = log.lastIndexOf(marker);
    const QString path = log.mid(at + marker.size()).section(u'\n', 0, 0).trimmed() + QStringLiteral(".mp4");
    return at >= 0 && QFileInfo(path).size() > 0;
}

bool pressKey(const QString& key)
{
    return SCTestEnv::xdotool({ QStringLiteral("key"), key });
}

// The program started as a user starts it (or through `wrapper`, which ends by running the program),
// with `environment` added to the session's.
class Program {
public:
    explicit Program(const QMap<QString, QString>& environment = {}, const QStringList& wrapper = {},
        const QString& workingFolder = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (auto it = environment.cbegin(); it != environment.cend(); ++it) {
            if (it.value().isNull())
                env.remove(it.key());
            else
                env.insert(it.key(), it.value());
        }
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        if (!workingFolder.isEmpty())
            m_process.setWorkingDirectory(workingFolder);
        if (wrapper.isEmpty())
            m_process.start(kProgram, {});
        else
            m_process.start(wrapper.first(), wrapper.mid(1) + QStringList { kProgram });
    }

    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    // Its main window at 760x400, the window manager's focus on it.
    bool waitUntilShown(const std::function<QString()>& log = logText)
    {
        return SCTestEnv::waitFor([&] { return log().contains(QStringLiteral("Info: Main window displayed")); }, kWaitMs)
            && SCTestEnv::waitFor([this] {
                   for (const QString& id : windowsNamed(QStringLiteral("Zentravo"))) {
                       if (SCTestEnv::xWindowGeometry(id).size() == QSize(760, 400))
                           m_window = id;
                   }
                   return !m_window.isEmpty();
               }, kWaitMs);
    }

    // One recording from the default hotkey, stopped once its file holds data (a stop before the first
    // frame is written is not what these tests are about).
    bool recordOnce(int recordingsBefore, const std::function<QString()>& log = logText)
    {
        const auto count = [&](const QString& line) { return int(log().count(line)); };
        return pressKey(QStringLiteral("F9"))
            && SCTestEnv::waitFor([&] { return count(kStartedLine) == recordingsBefore + 1; }, kWaitMs)
            && SCTestEnv::waitFor([&] { return latestRecordingHoldsData(log()); }, kWaitMs) && pressKey(QStringLiteral("F9"))
            && SCTestEnv::waitFor([&] { return count(kStoppedLine) == recordingsBefore + 1; }, kWaitMs);
    }

    bool running() { return m_process.state() == QProcess::Running; }

    // Opens the files page and waits until its first row shows text; saves what it shows.
    bool filesPageShowsFirstRow(const QString& screenshot)
    {
        if (!SCTestEnv::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window }))
            return false;
        const QPoint tab = SCTestEnv::xWindowGeometry(m_window).topLeft() + kFilesTab;
        if (!SCTestEnv::xdotool({ QStringLiteral("mousemove"), QString::number(tab.x()), QString::number(tab.y()),
                QStringLiteral("click"), QStringLiteral("1") }))
            return false;
        QImage page;
        const bool shown = SCTestEnv::waitFor([&] {
            page = grabScreenArea(SCTestEnv::xWindowGeometry(m_window));
            return holdsText(page, kFirstFileRow);
        }, kWaitMs);
        const QDir folder(QStringLiteral(ZENTRAVO_SCREENSHOTS));
        folder.mkpath(QStringLiteral("."));
        page.save(folder.filePath(screenshot + QStringLiteral(".png")));
        return shown;
    }

    // Quits from the keyboard; true when it ended with status 0.
    bool quit()
    {
        if (!SCTestEnv::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window })
            || !pressKey(QStringLiteral("ctrl+q")))
            return false;
        return m_process.waitForFinished(kWaitMs) && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }

    QProcess& process() { return m_process; }

private:
    QProcess m_process;
    QString m_window;
};

// Runs the program with `folder` read-only, as on a read-only mount (permissions do not stop root,
// under which the tests run). `writable` stays writable below it: the bind of another folder.
QStringList readOnlyWrapper(const QString& folder, const QString& writable = {}, const QString& writableSource = {})
{
    QString script = QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\"");
    if (!writable.isEmpty())
        script += QStringLiteral(" && mount --bind \"$2\" \"$3\"");
    script += QStringLiteral(" && shift 3 && exec \"$@\"");
    return { QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
        folder, writableSource.isEmpty() ? folder : writableSource, writable.isEmpty() ? folder : writable };
}

bool canMountReadOnly()
{
    const QString probe = SCTestEnv::sandbox() + QStringLiteral("/mount-probe");
    QDir().mkpath(probe);
    return SCTestEnv::run(QStringLiteral("unshare"),
               { QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("mount --bind \"$0\" \"$0\" && mount -o remount,bind,ro \"$0\" && ! touch \"$0/x\" 2>/dev/null"), probe })
        == 0;
}

// Settings that let a recording start at once from the hotkey without sound.
QJsonObject quickRecordingSettings()
{
    return { { QStringLiteral("recording/countdownSeconds"), 0 }, { QStringLiteral("recording/playerSwitch"), false },
        { QStringLiteral("recording/microphoneSwitch"), false } };
}

}

class TestAppRobustness : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    // A new account each time.
    void init()
    {
        QSettings().clear();
        QSettings().sync();
        QFile::remove(storePath());
        QDir(dataFolder()).removeRecursively();
        QDir(QDir::homePath() + QStringLiteral("/Videos")).removeRecursively();
    }

    void cleanup() { QVERIFY(SCTestEnv::filesIn(SCTestEnv::logFolder(), QStringLiteral("crash_*.log")).isEmpty()); }

    // --- settings edited by hand ----------------------------------------------------------

    void badNumber_startsRecordsWithDefaultAndKeepsStore_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("engineLine"); // what the engine logs at the recording's start
        const QString fps30 = QStringLiteral("@30: target");
        QTest::newRow("fps 0") << "recording/fps" << QJsonValue(0) << fps30;
        QTest::newRow("fps -30") << "recording/fps" << QJsonValue(-30) << fps30;
        QTest::newRow("fps 45") << "recording/fps" << QJsonValue(45) << fps30;
        QTest::newRow("fps sixty") << "recording/fps" << QJsonValue(QStringLiteral("sixty")) << fps30;
        QTest::newRow("fps 1e300") << "recording/fps" << QJsonValue(1e300) << fps30;
        QTest::newRow("fps 30.5") << "recording/fps" << QJsonValue(30.5) << fps30;
        const QString qualityRate = QStringLiteral("[encoder] Recording quality high at");
        QTest::newRow("bitrate -5") << "recording/customBitrateKbps" << QJsonValue(-5) << qualityRate;
        QTest::newRow("bitrate lots") << "recording/customBitrateKbps" << QJsonValue(QStringLiteral("lots")) << qualityRate;
        QTest::newRow("bitrate 1e300") << "recording/customBitrateKbps" << QJsonValue(1e300) << qualityRate;
    }

    void badNumber_startsRecordsWithDefaultAndKeepsStore()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, stored);
        QFETCH(QString, engineLine);
        QJsonObject members = quickRecordingSettings();
        members.insert(key, stored);
        writeStore(members);
        {
            Program program;
            QVERIFY2(program.waitUntilShown(), qPrintable(logText().right(2000)));
            QVERIFY2(program.recordOnce(0), qPrintable(logText().right(2000)));
            QVERIFY(logText().contains(QStringLiteral("Warning: [settings] %1 holds").arg(key)));
            QVERIFY2(logText().contains(engineLine), qPrintable(logText().right(2000)));
            QVERIFY(program.quit());
        }
        QCOMPARE(readStore().value(key), stored);
        QCOMPARE(SCTestEnv::filesIn(recordingsFolder(), QStringLiteral("Recording_*.mp4")).size(), 1);
    }

    // A stored shortcut that is no shortcut at all: the action keeps its default.
    void unusableHotkey_defaultStillRecords()
    {
        QJsonObject members = quickRecordingSettings();
        members.insert(QStringLiteral("hotkeys/recording"), QStringLiteral("Hyper+Nothing"));
        writeStore(members);
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY2(program.recordOnce(0), qPrintable(logText().right(2000)));
        QVERIFY(program.quit());
        QCOMPARE(readStore().value(QStringLiteral("hotkeys/recording")).toString(), QStringLiteral("Hyper+Nothing"));
    }

    // --- names ----------------------------------------------------------------------------

    // Recordings started within one second, and names taken by earlier files: every recording and
    // its tracking file get a name of their own; nothing is written over.
    void recordingsInOneSecond_neverOverwrite()
    {
        writeStore(quickRecordingSettings());
        // Every name of the coming two minutes is taken by a recording, its "_1" by a tracking file.
        QStringList planted;
        const QDateTime now = QDateTime::currentDateTime();
        for (int second = 0; second < 120; ++second) {
            const QString stamp = QStringLiteral("Recording_") + now.addSecs(second).toString(QStringLiteral("yyyy_MM_dd_HH-mm-ss"));
            planted << recordingsFolder() + u'/' + stamp + QStringLiteral(".mp4")
                    << trackingFolder() + u'/' + stamp + QStringLiteral("_1_mouse_tracking_data.json");
        }
        for (const QString& path : std::as_const(planted))
            writeFile(path, "planted");
        {
            Program program;
            QVERIFY(program.waitUntilShown());
            QVERIFY2(program.recordOnce(0), qPrintable(logText().right(2000)));
            QVERIFY2(program.recordOnce(1), qPrintable(logText().right(2000)));
            QVERIFY(program.quit());
        }
        for (const QString& path : std::as_const(planted))
            QCOMPARE(SCTestEnv::readFile(path), QByteArray("planted"));
        const QStringList recordings = SCTestEnv::filesIn(recordingsFolder(), QStringLiteral("Recording_*_[0-9].mp4"));
        QCOMPARE(recordings.size(), 2);
        QStringList expectedList;
        for (const QString& name : recordings) {
            QVERIFY2(name.endsWith(QStringLiteral("_2.mp4")) || name.endsWith(QStringLiteral("_3.mp4")), qPrintable(name));
            const QString base = QFileInfo(name).completeBaseName();
            QVERIFY2(QFileInfo::exists(trackingFolder() + u'/' + base + QStringLiteral("_mouse_tracking_data.json")), qPrintable(base));
            expectedList.prepend(recordingsFolder() + u'/' + name);
        }
        QCOMPARE(listedFiles(), expectedList);
    }

    // --- the file list --------------------------------------------------------------------

    // Recordings on a drive that is not mounted at one start keep their entries, and show again once
    // it is back.
    void listOfMissingDrive_keptUntilItIsBack()
    {
        const QString drive = SCTestEnv::sandbox() + QStringLiteral("/drive");
        const QString unmounted = SCTestEnv::sandbox() + QStringLiteral("/drive-unmounted");
        QDir(drive).removeRecursively();
        QDir(unmounted).removeRecursively();
        const QStringList recordings { drive + QStringLiteral("/Recording_b.mp4"), drive + QStringLiteral("/Recording_a.mp4") };
        QJsonArray list;
        for (const QString& path : recordings) {
            writeFile(path, "video");
            list.append(QJsonObject { { QStringLiteral("filepath"), path },
                { QStringLiteral("properties"), QJsonObject { { QStringLiteral("type"), QStringLiteral("video") } } } });
        }
        writeFile(fileListPath(), QJsonDocument(list).toJson());
        QVERIFY(QDir().rename(drive, unmounted));
        {
            Program program;
            QVERIFY(program.waitUntilShown());
            QVERIFY(program.quit());
        }
        QCOMPARE(listedFiles(), recordings);

        QVERIFY(QDir().rename(unmounted, drive));
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(program.filesPageShowsFirstRow(QStringLiteral("list-drive-back")));
        QVERIFY(program.quit());
        QCOMPARE(listedFiles(), recordings);
    }

    // A data folder that cannot be written: the user is told once, and the recordings stay on the
    // files page until the program quits.
    void listCannotBeWritten_toldOnceKeptUntilQuit()
    {
        if (!canMountReadOnly())
            QSKIP("needs a private mount namespace (unshare -m) to make a folder read-only");
        writeStore(quickRecordingSettings());
        writeFile(fileListPath(), "[]\n");
        const QString logs = SCTestEnv::sandbox() + QStringLiteral("/logs-writable");
        QDir(logs).removeRecursively();
        QVERIFY(QDir().mkpath(logs));
        QVERIFY(QDir().mkpath(dataFolder() + QStringLiteral("/logs")));
        QVERIFY(QDir().mkpath(trackingFolder()));
        const auto log = [&] {
            QString text;
            for (const QString& name : SCTestEnv::filesIn(logs, QStringLiteral("*.log")))
                text += SCTestEnv::readText(logs + u'/' + name);
            return text;
        };
        const auto count = [&](const QString& line) { return int(log().count(line)); };
        {
            Program program({}, readOnlyWrapper(dataFolder(), dataFolder() + QStringLiteral("/logs"), logs));
            QVERIFY2(program.waitUntilShown(log), qPrintable(log().right(2000)));
            for (int n = 0; n < 2; ++n) {
                QVERIFY2(program.recordOnce(n, log), qPrintable(log().right(2000)));
                if (n == 0) {
                    QVERIFY2(SCTestEnv::waitFor([] { return !windowsNamed(QStringLiteral("File List")).isEmpty(); }, kWaitMs),
                        qPrintable(log().right(2000)));
                    const QString message = windowsNamed(QStringLiteral("File List")).first();
                    QVERIFY(saveScreenshot(message, QStringLiteral("file-list-not-saved")));
                    QVERIFY(SCTestEnv::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), message }));
                    QVERIFY(pressKey(QStringLiteral("Return")));
                    QVERIFY(SCTestEnv::waitFor([] { return windowsNamed(QStringLiteral("File List")).isEmpty(); }, kWaitMs));
                }
            }
            QVERIFY(windowsNamed(QStringLiteral("File List")).isEmpty());
            QCOMPARE(count(QStringLiteral("Warning: [files] The list of your recordings and screenshots could not be saved")), 1);
            QVERIFY(program.filesPageShowsFirstRow(QStringLiteral("file-list-kept-in-memory")));
            QVERIFY(program.quit());
        }
        QCOMPARE(SCTestEnv::readFile(fileListPath()), QByteArray("[]\n"));
    }

    // --- folders --------------------------------------------------------------------------

    // A recordings folder that is not a full path: the recording goes to the default folder, never
    // to the folder the program was started from, and the list holds its full path.
    void relativeSaveLocation_recordsIntoDefaultFolder_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::newRow("relative folder") << QJsonValue(QStringLiteral("rel/dir"));
        QTest::newRow("a number") << QJsonValue(42);
        QTest::newRow("empty") << QJsonValue(QString());
    }

    void relativeSaveLocation_recordsIntoDefaultFolder()
    {
        QFETCH(QJsonValue, stored);
        QJsonObject members = quickRecordingSettings();
        members.insert(QStringLiteral("recording/saveLocation"), stored);
        writeStore(members);
        const QString startFolder = SCTestEnv::sandbox() + QStringLiteral("/started-here");
        QDir(startFolder).removeRecursively();
        QVERIFY(QDir().mkpath(startFolder));
        {
            Program program({}, {}, startFolder);
            QVERIFY(program.waitUntilShown());
            QVERIFY2(program.recordOnce(0), qPrintable(logText().right(2000)));
            QVERIFY(program.quit());
        }
        QVERIFY(QDir(startFolder).isEmpty());
        const QStringList recordings = SCTestEnv::filesIn(recordingsFolder(), QStringLiteral("Recording_*.mp4"));
        QCOMPARE(recordings.size(), 1);
        QCOMPARE(listedFiles(), QStringList { recordingsFolder() + u'/' + recordings.first() });
        QCOMPARE(readStore().value(QStringLiteral("recording/saveLocation")), stored);
    }

    // A settings folder that cannot be written: the user is told at start that changes will not last.
    void settingsCannotBeWritten_toldAtStart()
    {
        if (!canMountReadOnly())
            QSKIP("needs a private mount namespace (unshare -m) to make a folder read-only");
        writeStore(quickRecordingSettings());
        const QString before = QString::fromUtf8(SCTestEnv::readFile(storePath()));
        Program program({}, readOnlyWrapper(QFileInfo(storePath()).path()));
        QVERIFY(program.waitUntilShown());
        const QString title = QStringLiteral("Settings cannot be saved");
        QVERIFY(SCTestEnv::waitFor([&] { return !windowsNamed(title).isEmpty(); }, kWaitMs));
        QVERIFY(saveScreenshot(windowsNamed(title).first(), QStringLiteral("settings-not-saved")));
        QVERIFY(SCTestEnv::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowsNamed(title).first() }));
        QVERIFY(pressKey(QStringLiteral("Return")));
        QVERIFY(SCTestEnv::waitFor([&] { return windowsNamed(title).isEmpty(); }, kWaitMs));
        QVERIFY(program.quit());
        QCOMPARE(QString::fromUtf8(SCTestEnv::readFile(storePath())), before);
    }

    // --- platform and sound ---------------------------------------------------------------

    // A Wayland session names its platform; the program runs on the session's X server instead, and
    // says "cannot open display" only when there is none.
    void waylandPlatformVariable_runsOnXcb()
    {
        const QMap<QString, QString> wayland { { QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland") },
            { QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0") },
            { QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland") } };
        {
            Program program(wayland);
            QVERIFY2(program.waitUntilShown(), qPrintable(logText().right(2000)));
            QVERIFY(program.quit());
        }
        QMap<QString, QString> noX = wayland;
        noX.insert(QStringLiteral("DISPLAY"), QString());
        Program program(noX);
        QVERIFY(program.process().waitForFinished(kWaitMs));
        QCOMPARE(program.process().exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.process().exitCode(), 1);
        QVERIFY(logText().contains(QStringLiteral("Error: cannot open display (not set)")));
    }

    // System sound on without a sound server: the first recording starts at once and the log tells
    // once; no box waits for an answer.
    void noSoundServer_toldOnce()
    {
        QJsonObject members = quickRecordingSettings();
        members.insert(QStringLiteral("recording/playerSwitch"), true);
        writeStore(members);
        Program program({ { QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + SCTestEnv::sandbox() + QStringLiteral("/no-server") } });
        QVERIFY(program.waitUntilShown());
        const QString title = QStringLiteral("No Sound");
        QVERIFY(pressKey(QStringLiteral("F9")));
        QVERIFY2(SCTestEnv::waitFor([] { return logCount(kStartedLine) == 1; }, kWaitMs), qPrintable(logText().right(2000)));
        QVERIFY(windowsNamed(title).isEmpty());
        QVERIFY(SCTestEnv::waitFor([] { return latestRecordingHoldsData(logText()); }, kWaitMs));
        QVERIFY(pressKey(QStringLiteral("F9")));
        QVERIFY(SCTestEnv::waitFor([] { return logCount(kStoppedLine) == 1; }, kWaitMs));
        QVERIFY2(program.recordOnce(1), qPrintable(logText().right(2000)));
        QVERIFY(windowsNamed(title).isEmpty());
        QCOMPARE(logCount(QStringLiteral("Warning: [audio] No sound server could be reached")), 1);
        QVERIFY(program.quit());
    }

    // No session runtime folder, and every fallback name under the temporary folder planted by another
    // account: a second launch still finds the first and leaves, and nothing is left behind.
    void plantedRuntimeFolders_oneInstance()
    {
        // Socket paths are limited to 107 bytes: a short temporary folder, outside the sandbox.
        QTemporaryDir shortTemp(QStringLiteral("/tmp/zentravo-test-XXXXXX"));
        QVERIFY(shortTemp.isValid());
        const QString temp = shortTemp.path();
        const QStringList planted = SCTestEnv::runtimeFallbackFolders(temp);
        for (const QString& folder : std::as_const(planted)) {
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(::chown(QFile::encodeName(folder).constData(), kOtherAccount, 0), 0);
        }
        QVERIFY(QDir().mkpath(temp + QStringLiteral("/cache")));
        const QStringList before = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QMap<QString, QString> environment { { QStringLiteral("XDG_RUNTIME_DIR"), QString() },
            { QStringLiteral("TMPDIR"), temp }, { QStringLiteral("XDG_CACHE_HOME"), temp + QStringLiteral("/cache") } };
        Program first(environment);
        QVERIFY(first.waitUntilShown());
        {
            Program second(environment);
            QVERIFY(second.process().waitForFinished(kWaitMs));
            QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
            QCOMPARE(second.process().exitCode(), 0);
        }
        QVERIFY(first.running());
        QCOMPARE(logCount(QStringLiteral("Info: Application starting...")), 1);
        QVERIFY(first.quit());
        QCOMPARE(QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // A display of 256 colours, where the engine cannot start: the hotkey says why nothing records.
    // (The screen grabber cannot read such a display, so no screenshot is kept.)
    void displayEngineCannotUse_hotkeyTellsWhy()
    {
        QProcess server;
        server.start(QStringLiteral("Xvfb"), { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                                  QStringLiteral("0"), QStringLiteral("1280x720x8"), QStringLiteral("-nolisten"),
                                                  QStringLiteral("tcp") });
        QVERIFY(server.waitForReadyRead(kWaitMs));
        const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
        const QByteArray sessionDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.toLatin1());
        const auto restore = qScopeGuard([&] {
            qputenv("DISPLAY", sessionDisplay);
            server.kill();
            server.waitForFinished(5000);
        });
        writeStore(quickRecordingSettings());
        Program program({ { QStringLiteral("DISPLAY"), display } });
        QVERIFY(SCTestEnv::waitFor([] { return logText().contains(QStringLiteral("Info: Main window displayed")); }, kWaitMs));
        QVERIFY(logText().contains(QStringLiteral("Warning: Failed to initialize OBS video")));
        const QString title = QStringLiteral("Recording Failed");
        // The hotkey is registered once the event loop runs; until then a press does nothing.
        QVERIFY(SCTestEnv::waitFor([&] { return pressKey(QStringLiteral("F9")) && SCTestEnv::waitFor([&] { return !windowsNamed(title).isEmpty(); }, 1000); }, kWaitMs));
        QCOMPARE(logCount(kStartedLine), 0);
    }
};

QTEST_GUILESS_MAIN(TestAppRobustness)
#include "tst-app-robustness.moc"
