// The real program as a user starts it, recording from its default hotkey, when the recording is cut
// into: a termination signal (shutdown, logout, Ctrl+C, a closed terminal), kill -9 at 5 s and 20 s
// and the next start, a disk that another program fills all at once, the save folder removed. Each
// ends with a playable file of what was recorded, on the file list, and the user told what happened.
// The repair at the next start is cut into too (kill -9 while it runs, a full disk), and a record of
// unfinished recordings that names files the program never wrote leaves them alone.

#include "foundation/sc-hotkeys.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QThread>
#include <QDeadlineTimer>

#include <algorithm>
#include <csignal>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);
const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
constexpr int kWaitMs = 30000;
// Starting the recording to the first frame and stopping at a signal, measured from outside.
constexpr double kLengthTolerance = 0.5;
// A kill loses at most the fragment being written: one key frame interval (2 s), and a little more.
constexpr double kKillLoss = 2.5;

// How long a recording ran, measured from outside the program: at least from its file's appearance
// to the event that ended it, at most from the key that started it to the moment its end was seen.
struct RecordedTime {
    QElapsedTimer fromKey;
    QElapsedTimer fromFile;
    double least = 0;
    double most = 0;

    void ending() { least = fromFile.elapsed() / 1000.0; }
    void ended() { most = fromKey.elapsed() / 1000.0; }
    // `seconds` lies in the measured range, `below` and `above` added.
    bool holds(double seconds, double below, double above) const { return seconds >= least - below && seconds <= most + above; }
    QString describe(double seconds) const { return QStringLiteral("%1 s, recorded between %2 and %3 s").arg(seconds).arg(least).arg(most); }
};

using SCTestEnv::logText;

using SCProgramDesktop::listedFiles;
using SCProgramDesktop::logCount;

double probedDuration(const QString& path)
{
    return SCTestEnv::runText(kTools + QStringLiteral("/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"), QStringLiteral("format=duration"),
            QStringLiteral("-of"), QStringLiteral("csv=p=0"), path }, 60000)
        .toDouble();
}

// The end of the last video packet a reader finds in the file as it is, read packet by packet (no
// index needed); -1 when it finds none.
double packetsEnd(const QString& path)
{
    const QString out = SCTestEnv::runText(kTools + QStringLiteral("/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("v:0"),
            QStringLiteral("-show_entries"), QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"),
            QStringLiteral("csv=p=0"), path }, 60000);
    double end = -1.0;
    for (const QString& line : out.split(u'\n', Qt::SkipEmptyParts)) {
        bool ptsOk = false;
        bool durationOk = false;
        const double pts = line.section(u',', 0, 0).toDouble(&ptsOk);
        const double length = line.section(u',', 1, 1).toDouble(&durationOk);
        if (ptsOk)
            end = std::max(end, pts + (durationOk ? length : 0.0));
    }
    return end;
}

// ffmpeg's complaints while decoding the whole file; empty when it plays cleanly.
QString decodeErrors(const QString& path)
{
    QString out;
    const int code = SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") },
        &out, 120000);
    return code == 0 ? out.trimmed() : QStringLiteral("ffmpeg exited with %1: %2").arg(code).arg(out);
}

// The whole screen, for a person to look at: <build>/tests/app-survival/screenshots/<name>.png.
bool saveScreen(const QString& name)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/app-survival/screenshots");
    QDir().mkpath(folder);
    return SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
               { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                   QStringLiteral("-video_size"), QStringLiteral("1920x1080"), QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
                   QStringLiteral("-frames:v"), QStringLiteral("1"), folder + u'/' + name + QStringLiteral(".png") })
        == 0;
}

// Whether a window named `title` is on screen.
bool windowShown(const QString& title)
{
    return !SCTestEnv::runText(QStringLiteral("xdotool"),
        { QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$') })
                .isEmpty();
}

// The record of the recordings being written, in the program's data folder.
QString journalPath()
{
    return SCProgramDesktop::dataFolder() + QStringLiteral("/recording-in-progress.json");
}

// The copies a repair writes beside a recording, hidden.
QStringList repairCopies(const QString& folder)
{
    return QDir(folder).entryList({ QStringLiteral(".*recovered*") }, QDir::Files | QDir::Hidden | QDir::System);
}

// Whether a child of `pid` runs the program `name` now.
bool childRuns(qint64 pid, const QByteArray& name)
{
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        // "<pid> (<name>) <state> <parent pid> ..."
        const QByteArray stat = SCTestEnv::readFile(proc.filePath(entry) + QStringLiteral("/stat"));
        const qsizetype close = stat.lastIndexOf(')');
        const qsizetype open = stat.indexOf('(');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> rest = stat.mid(close + 2).split(' ');
        if (rest.size() > 1 && rest.at(1).toLongLong() == pid && stat.mid(open + 1, close - open - 1) == name)
            return true;
    }
    return false;
}

// Waits closely (a repair of a few seconds of video takes a fraction of a second) until a child of
// `pid` runs `name`; false when none did within the wait.
bool waitForChild(qint64 pid, const QByteArray& name)
{
    QDeadlineTimer deadline(kWaitMs);
    while (!childRuns(pid, name)) {
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
    return true;
}

// Rewrites the record as an earlier version wrote it: path and kind only.
bool rewriteJournalAsEarlierVersion()
{
    QJsonArray entries;
    for (const QJsonValue& value : QJsonDocument::fromJson(SCTestEnv::readFile(journalPath())).array()) {
        const QJsonObject entry = value.toObject();
        entries.append(QJsonObject { { QStringLiteral("path"), entry.value(QStringLiteral("path")) },
            { QStringLiteral("kind"), entry.value(QStringLiteral("kind")) } });
    }
    QFile file(journalPath());
    return !entries.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(QJsonDocument(entries).toJson()) > 0;
}

bool writeJournal(const QJsonArray& entries)
{
    QDir().mkpath(SCProgramDesktop::dataFolder());
    QFile file(journalPath());
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(QJsonDocument(entries).toJson()) > 0;
}

// A small file of two seconds of test picture and tone (or tone only, for an MP3) that plays.
bool makeMediaFile(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const bool audio = path.endsWith(QStringLiteral(".mp3"));
    QStringList arguments { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=2") };
    if (!audio)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
                  << QStringLiteral("testsrc=size=320x240:rate=30:duration=2");
    arguments << path;
    return SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"), arguments) == 0;
}

QStringList crashLogs()
{
    return SCTestEnv::filesIn(SCTestEnv::logFolder(), QStringLiteral("crash_*"));
}

// The program started as a user starts it.
class Program {
public:
    Program()
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(kProgram, {});
    }
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool waitUntilShown(int displayed)
    {
        return SCTestEnv::waitFor([displayed] { return logCount(QStringLiteral("Info: Main window displayed")) >= displayed; }, kWaitMs);
    }

    // Starts a recording from the default hotkey; true once its file is being written. `recording` is its path.
    bool startRecording(const QString& folder, QString* recording, RecordedTime* time, const QString& extension = QStringLiteral("mp4"))
    {
        const int before = logCount(QStringLiteral("Info: Recording started..."));
        time->fromKey.start();
        const QString hotkey = SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText);
        if (!SCTestEnv::xdotool({ QStringLiteral("key"), hotkey }))
            return false;
        if (!SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording started...")) > before; }, kWaitMs))
            return false;
        // From the moment the file holds its header: the output writes it right before the first frame
        // (the recording creates the file empty a little earlier).
        const bool written = SCTestEnv::waitFor([&] {
            const QStringList files = SCTestEnv::filesIn(folder, QStringLiteral("Recording_*.") + extension);
            if (files.isEmpty())
                return false;
            *recording = folder + u'/' + files.last();
            return QFileInfo(*recording).size() > 0;
        }, kWaitMs);
        time->fromFile.start();
        return written;
    }

    void signal(int number) { ::kill(pid_t(m_process.processId()), number); }
    qint64 pid() const { return m_process.processId(); }

    // True when the program ended by itself with `code`.
    bool waitForExit(int code)
    {
        return m_process.waitForFinished(kWaitMs) && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == code;
    }

    bool waitForKill()
    {
        return m_process.waitForFinished(kWaitMs) && m_process.exitStatus() == QProcess::CrashExit;
    }

private:
    QProcess m_process;
};

}

class TestAppSurvival : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    // A new account each time, recording at once (no countdown) into a folder of the test's own.
    void init()
    {
        QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(folder()));
    }

    void cleanup()
    {
        if (!mounted.isEmpty()) {
            ::umount2(mounted.toLocal8Bit().constData(), MNT_DETACH);
            mounted.clear();
        }
    }

    void signal_whileRecording_finishesAndListsTheFileThenExitsWithZero_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void signal_whileRecording_finishesAndListsTheFileThenExitsWithZero()
    {
        QFETCH(int, number);
        QString recording;
        RecordedTime recorded;
        {
            Program program;
            QVERIFY(program.waitUntilShown(1));
            QVERIFY(program.startRecording(folder(), &recording, &recorded));
            QTest::qWait(3000);
            recorded.ending();
            program.signal(number);
            QVERIFY(SCTestEnv::waitFor([] { return logText().contains(QStringLiteral("Info: Recording stopped...")); }, kWaitMs));
            recorded.ended();
            QVERIFY(program.waitForExit(0));
        }
        QCOMPARE(listedFiles(), QStringList { recording });
        const double seconds = probedDuration(recording);
        QVERIFY2(recorded.holds(seconds, kLengthTolerance, kLengthTolerance), qPrintable(recorded.describe(seconds)));
        QCOMPARE(decodeErrors(recording), QString());
        QVERIFY(logText().contains(QStringLiteral("Info: Recording stopped... 0")));
        QVERIFY(crashLogs().isEmpty());
    }

    void kill9_whileRecording_nextStartRecoversListsAndSaysSo_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<int>("recordMs");
        QTest::addColumn<bool>("earlierRecord");
        QTest::newRow("MP4 at 5 s") << "MP4" << 5000 << false;
        QTest::newRow("MP4 at 20 s") << "MP4" << 20000 << false;
        // The other video formats (the sound-only ones are picked with the screen capture off; the
        // engine's tests cut and repair those).
        for (const char* format : { "AVI", "FLV", "GIF" })
            QTest::addRow("%s at 5 s", format) << QString::fromLatin1(format) << 5000 << false;
        // A record an earlier version left: no identity of the file, only its name in the save folder.
        QTest::newRow("MP4 at 5 s, noted by an earlier version") << "MP4" << 5000 << true;
    }

    void kill9_whileRecording_nextStartRecoversListsAndSaysSo()
    {
        QFETCH(QString, format);
        QFETCH(int, recordMs);
        QFETCH(bool, earlierRecord);
        QSettings().setValue(QStringLiteral("recording/format"), format);
        QSettings().sync();
        QString recording;
        RecordedTime recorded;
        {
            Program program;
            QVERIFY(program.waitUntilShown(1));
            QVERIFY(program.startRecording(folder(), &recording, &recorded, format.toLower()));
            QTest::qWait(recordMs);
            recorded.ending();
            program.signal(SIGKILL);
            recorded.ended();
            QVERIFY(program.waitForKill());
        }
        // What the kill left on the disk (a starved machine writes less than the time allows): the
        // recovery keeps all of it but the last fragment.
        const double onDisk = packetsEnd(recording);
        const double shortest = onDisk >= 0 ? std::min(recorded.least, onDisk) : recorded.least;
        QVERIFY(listedFiles().isEmpty());
        if (earlierRecord)
            QVERIFY(rewriteJournalAsEarlierVersion());

        Program again;
        QVERIFY(again.waitUntilShown(2));
        const QString notice = QStringLiteral("Info: 1 recording was recovered after Zentravo closed unexpectedly");
        QVERIFY2(SCTestEnv::waitFor([&] { return logText().contains(notice); }, kWaitMs), qPrintable(logText().right(2000)));
        QCOMPARE(listedFiles(), QStringList { recording });
        // The notice is on screen, in a window of its own.
        QVERIFY(SCTestEnv::waitFor([] { return windowShown(QStringLiteral("Recording Recovered")); }, kWaitMs));
        QVERIFY(saveScreen(QStringLiteral("recovered-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-')));
        again.signal(SIGTERM);
        QVERIFY(again.waitForExit(0));

        const double seconds = probedDuration(recording);
        QVERIFY2(seconds >= shortest - kKillLoss && seconds <= recorded.most + kLengthTolerance,
            qPrintable(recorded.describe(seconds) + QStringLiteral(", %1 s on the disk after the kill").arg(onDisk)));
        QCOMPARE(decodeErrors(recording), QString());
        // Recovered once: a third start finds nothing left to recover.
        QCOMPARE(logCount(notice), 1);
        QVERIFY(!QFileInfo::exists(journalPath()));
    }

    void kill9_duringTheRepair_thirdStartListsThePlayableFile()
    {
        QString recording;
        RecordedTime recorded;
        {
            Program program;
            QVERIFY(program.waitUntilShown(1));
            QVERIFY(program.startRecording(folder(), &recording, &recorded));
            QTest::qWait(20000);
            recorded.ending();
            program.signal(SIGKILL);
            QVERIFY(program.waitForKill());
            recorded.ended();
        }
        {
            // The next start is killed while its repair's ffmpeg runs.
            Program again;
            QVERIFY(waitForChild(again.pid(), "ffmpeg"));
            again.signal(SIGKILL);
            QVERIFY(again.waitForKill());
        }
        QVERIFY2(listedFiles().isEmpty(), "the kill came after the listing: the repair was not cut into");
        const QString notice = QStringLiteral("Info: 1 recording was recovered after Zentravo closed unexpectedly");
        QCOMPARE(logCount(notice), 0);

        Program third;
        QVERIFY(third.waitUntilShown(3));
        QVERIFY2(SCTestEnv::waitFor([&] { return logText().contains(notice); }, kWaitMs), qPrintable(logText().right(2000)));
        QCOMPARE(listedFiles(), QStringList { recording });
        QVERIFY(SCTestEnv::waitFor([] { return windowShown(QStringLiteral("Recording Recovered")); }, kWaitMs));
        third.signal(SIGTERM);
        QVERIFY(third.waitForExit(0));

        // The hidden copy of the cut-short repair is gone; the file plays up to the first kill.
        QCOMPARE(repairCopies(folder()), QStringList());
        const double seconds = probedDuration(recording);
        QVERIFY2(recorded.holds(seconds, kKillLoss, kLengthTolerance), qPrintable(recorded.describe(seconds)));
        QCOMPARE(decodeErrors(recording), QString());
        QVERIFY(!QFileInfo::exists(journalPath()));
    }

    void kill9_earlyInAnMp4_nextStartListsAPlayableFileOrNothingAndSaysWhich_data()
    {
        QTest::addColumn<int>("recordMs");
        QTest::newRow("at its header") << 0;
        QTest::newRow("at 1 s") << 1000;
    }

    void kill9_earlyInAnMp4_nextStartListsAPlayableFileOrNothingAndSaysWhich()
    {
        QFETCH(int, recordMs);
        QString recording;
        {
            Program program;
            QVERIFY(program.waitUntilShown(1));
            RecordedTime recorded;
            QVERIFY(program.startRecording(folder(), &recording, &recorded));
            if (recordMs > 0)
                QTest::qWait(recordMs);
            program.signal(SIGKILL);
            QVERIFY(program.waitForKill());
        }

        Program again;
        QVERIFY(again.waitUntilShown(2));
        const QString recovered = QStringLiteral("Info: 1 recording was recovered after Zentravo closed unexpectedly");
        const QString lost = QStringLiteral("Warning: %1 was cut short before anything that plays was written, so nothing of it "
                                            "could be kept.")
                                 .arg(QFileInfo(recording).fileName());
        QVERIFY2(SCTestEnv::waitFor([&] { return logText().contains(recovered) || logText().contains(lost); }, kWaitMs),
            qPrintable(logText().right(2000)));
        const bool kept = logText().contains(recovered);
        QVERIFY(kept != logText().contains(lost));
        qInfo("%s: %s", QTest::currentDataTag(), kept ? "recovered" : "nothing to keep");
        QVERIFY(SCTestEnv::waitFor(
            [&] { return windowShown(kept ? QStringLiteral("Recording Recovered") : QStringLiteral("Recording Not Recovered")); }, kWaitMs));
        again.signal(SIGTERM);
        QVERIFY(again.waitForExit(0));

        if (kept) {
            QCOMPARE(listedFiles(), QStringList { recording });
            QVERIFY2(probedDuration(recording) > 0, qPrintable(recording));
            QCOMPARE(decodeErrors(recording), QString());
        } else {
            QCOMPARE(listedFiles(), QStringList());
        }
        QVERIFY(!QFileInfo::exists(journalPath()));
    }

    void diskFullDuringTheRepair_listsTheFileAsItIs_thenRepairsItOnceThereIsRoom()
    {
        const QString disk = folder() + QStringLiteral("/disk");
        QVERIFY(QDir().mkpath(disk));
        if (!mountRecordingsDisk(disk))
            QSKIP("no right to mount a small disk here");

        QString recording;
        RecordedTime recorded;
        {
            Program program;
            QVERIFY(program.waitUntilShown(1));
            QVERIFY(program.startRecording(disk, &recording, &recorded));
            QTest::qWait(8000);
            recorded.ending();
            program.signal(SIGKILL);
            QVERIFY(program.waitForKill());
            recorded.ended();
        }
        // Another program takes every byte that is left.
        const QString fillerPath = disk + QStringLiteral("/filler");
        {
            QFile filler(fillerPath);
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(64 * 1024, 'x');
            while (filler.write(block) == block.size() && filler.flush()) { }
        }

        const QString notice = QStringLiteral("Info: 1 recording was recovered after Zentravo closed unexpectedly");
        const QString full = QStringLiteral("could not be repaired because its disk is full");
        {
            Program again;
            QVERIFY(again.waitUntilShown(2));
            QVERIFY2(SCTestEnv::waitFor([&] { return logText().contains(full); }, kWaitMs), qPrintable(logText().right(2000)));
            // Listed as it is, and the user told so.
            QCOMPARE(listedFiles(), QStringList { recording });
            QVERIFY(SCTestEnv::waitFor([] { return windowShown(QStringLiteral("Recording Recovered")); }, kWaitMs));
            QVERIFY(saveScreen(QStringLiteral("repair-disk-full")));
            again.signal(SIGTERM);
            QVERIFY(again.waitForExit(0));
        }
        QVERIFY2(probedDuration(recording) > 0, qPrintable(recording));
        QCOMPARE(repairCopies(disk), QStringList());
        QVERIFY(QFileInfo::exists(journalPath()));

        // Room again: the next start repairs it; it stays listed once.
        QVERIFY(QFile::remove(fillerPath));
        Program third;
        QVERIFY(third.waitUntilShown(3));
        QVERIFY2(SCTestEnv::waitFor([&] { return logText().contains(recording + QStringLiteral(" was cut short; repaired")); }, kWaitMs),
            qPrintable(logText().right(2000)));
        QVERIFY(SCTestEnv::waitFor([] { return !QFileInfo::exists(journalPath()); }, kWaitMs));
        third.signal(SIGTERM);
        QVERIFY(third.waitForExit(0));
        QCOMPARE(listedFiles(), QStringList { recording });
        QCOMPARE(logCount(notice), 1);
        const double seconds = probedDuration(recording);
        QVERIFY2(recorded.holds(seconds, kKillLoss, kLengthTolerance), qPrintable(recorded.describe(seconds)));
        QCOMPARE(decodeErrors(recording), QString());
    }

    void journalNamingAFinishedRecording_listsItUnchanged()
    {
        // A run that ended after its recording's output stopped, before the file was listed: the
        // record says the file is complete, and names the file this program created.
        const QString path = folder() + QStringLiteral("/Recording_2026_01_02_10-00-00.mp4");
        QVERIFY(makeMediaFile(path));
        const QByteArray before = SCTestEnv::readFile(path);
        struct stat status {};
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0);
        QVERIFY(writeJournal(QJsonArray { QJsonObject { { QStringLiteral("path"), path }, { QStringLiteral("kind"), QStringLiteral("video") },
            { QStringLiteral("device"), QString::number(status.st_dev) }, { QStringLiteral("inode"), QString::number(status.st_ino) },
            { QStringLiteral("state"), QStringLiteral("finished") } } }));

        Program program;
        QVERIFY(program.waitUntilShown(1));
        const QString notice = QStringLiteral("Info: 1 recording was recovered after Zentravo closed unexpectedly");
        QVERIFY2(SCTestEnv::waitFor([&] { return logText().contains(notice); }, kWaitMs), qPrintable(logText().right(2000)));
        QVERIFY(SCTestEnv::waitFor([] { return !QFileInfo::exists(journalPath()); }, kWaitMs));
        program.signal(SIGTERM);
        QVERIFY(program.waitForExit(0));

        QCOMPARE(listedFiles(), QStringList { path });
        QCOMPARE(SCTestEnv::readFile(path), before);
        QVERIFY(!logText().contains(QStringLiteral("[recovery] repairing")));
    }

    void journalNamingAFileItDidNotWrite_leavesItUnchangedAndUnlisted_data()
    {
        // What the record names, and how: `name` below the account's home ("<save>" is the save
        // folder), `link` a symbolic link there to the file `target`, `identity` the device and inode
        // of this program's own entries (of another file than the one named).
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("identity");
        QTest::newRow("a video in Documents") << "Documents/holiday.mp4" << QString() << "video" << false;
        QTest::newRow("a song in Music") << "Music/song.mp3" << QString() << "audio" << false;
        QTest::newRow("out of the save folder through ..") << "<save>/../Documents/holiday.mp4" << QString() << "video" << false;
        QTest::newRow("a link in the save folder under a recording's name")
            << "<save>/Recording_2026_01_02_10-00-00.mp4" << "Documents/holiday.mp4" << "video" << false;
        QTest::newRow("another file under a recording's name, with an identity")
            << "<save>/Recording_2026_01_02_10-00-00.mp4" << QString() << "video" << true;
        QTest::newRow("a video in Documents, with its own identity") << "Documents/holiday.mp4" << QString() << "video" << true;
    }

    void journalNamingAFileItDidNotWrite_leavesItUnchangedAndUnlisted()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        QFETCH(QString, kind);
        QFETCH(bool, identity);
        const QString home = QDir::homePath();
        const QString path = QString(name).replace(QStringLiteral("<save>"), folder()).prepend(name.startsWith(u'<') ? QString() : home + u'/');
        const QString file = target.isEmpty() ? path : home + u'/' + target;
        QVERIFY(makeMediaFile(file));
        if (!target.isEmpty())
            QVERIFY(QFile::link(file, path));
        const QByteArray before = SCTestEnv::readFile(file);
        QVERIFY(!before.isEmpty());

        QJsonObject entry { { QStringLiteral("path"), path }, { QStringLiteral("kind"), kind } };
        if (identity) {
            // The named file's own device, and an inode of another file: what a file put in place of
            // the recording's has. For a file outside, its real identity.
            struct stat status {};
            QVERIFY(::lstat(QFile::encodeName(file).constData(), &status) == 0);
            const bool own = !path.startsWith(folder());
            entry.insert(QStringLiteral("device"), QString::number(status.st_dev));
            entry.insert(QStringLiteral("inode"), QString::number(own ? status.st_ino : status.st_ino + 1));
        }
        QVERIFY(writeJournal(QJsonArray { entry }));

        Program program;
        QVERIFY(program.waitUntilShown(1));
        // The start is done with the record once it has looked at the file.
        QVERIFY(SCTestEnv::waitFor([] { return !QFileInfo::exists(journalPath()); }, kWaitMs));
        program.signal(SIGTERM);
        QVERIFY(program.waitForExit(0));

        QCOMPARE(SCTestEnv::readFile(file), before);
        QCOMPARE(QFileInfo(path).isSymLink(), !target.isEmpty());
        QCOMPARE(listedFiles(), QStringList());
        QVERIFY(!logText().contains(QStringLiteral("recovered after Zentravo closed unexpectedly")));
        QVERIFY2(logText().contains(QStringLiteral("; left alone")), qPrintable(logText().right(2000)));
        QCOMPARE(repairCopies(QFileInfo(path).absolutePath()), QStringList());
    }

    void diskFilledByAnotherProgram_messageMatchesTheFile()
    {
        const QString disk = folder() + QStringLiteral("/disk");
        QVERIFY(QDir().mkpath(disk));
        if (!mountRecordingsDisk(disk))
            QSKIP("no right to mount a small disk here");

        QString recording;
        Program program;
        QVERIFY(program.waitUntilShown(1));
        RecordedTime recorded;
        QVERIFY(program.startRecording(disk, &recording, &recorded));
        // Until two fragments (2 s each) are on the disk: a starved machine writes less than the time allows.
        QVERIFY(SCTestEnv::waitFor([&] { return SCTestEnv::readFile(recording).count("moof") >= 2; }, kWaitMs));
        const double onDisk = 2 * 2.0;
        recorded.ending();
        // Another program takes every byte that is left at once.
        {
            QFile filler(disk + QStringLiteral("/filler"));
            QVERIFY(filler.open(QIODevice::WriteOnly));
            const QByteArray block(1024 * 1024, 'x');
            while (filler.write(block) == block.size()) { }
        }
        QVERIFY2(SCTestEnv::waitFor([] { return logText().contains(QStringLiteral("Warning: Recording stopped by itself: ")); }, kWaitMs),
            qPrintable(logText().right(2000)));
        recorded.ended();
        const QString said = logText().section(QStringLiteral("Warning: Recording stopped by itself: "), 1).section(u'\n', 0, 0);
        QVERIFY2(SCTestEnv::waitFor([&] { return listedFiles().contains(recording); }, kWaitMs), qPrintable(said));
        QVERIFY(SCTestEnv::waitFor([] { return windowShown(QStringLiteral("Recording Stopped")); }, kWaitMs));
        QVERIFY(saveScreen(QStringLiteral("disk-full")));
        program.signal(SIGTERM);
        QVERIFY(program.waitForExit(0));

        // The message says the recording is kept: the file plays up to (about) the moment the disk filled.
        QVERIFY2(said.contains(QStringLiteral("What was recorded until then is kept")), qPrintable(said));
        const double seconds = probedDuration(recording);
        QVERIFY2(seconds >= std::min(recorded.least, onDisk) - kKillLoss && seconds <= recorded.most + kLengthTolerance,
            qPrintable(recorded.describe(seconds)));
        const QString errors = decodeErrors(recording);
        QVERIFY2(!errors.startsWith(QStringLiteral("ffmpeg exited")), qPrintable(errors));
    }

    void saveFolderRemoved_stopsWithMessageAndKeepsTheRecording()
    {
        QString recording;
        Program program;
        QVERIFY(program.waitUntilShown(1));
        RecordedTime recorded;
        QVERIFY(program.startRecording(folder(), &recording, &recorded));
        QTest::qWait(3000);
        recorded.ending();
        QVERIFY(QDir(folder()).removeRecursively());

        QVERIFY2(SCTestEnv::waitFor([] { return logText().contains(QStringLiteral("Warning: Recording stopped by itself: ")); }, kWaitMs),
            qPrintable(logText().right(2000)));
        recorded.ended();
        const QString said = logText().section(QStringLiteral("Warning: Recording stopped by itself: "), 1).section(u'\n', 0, 0);
        QVERIFY2(said.contains(QStringLiteral("was removed during the recording")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("saved again")), qPrintable(said));
        QVERIFY(SCTestEnv::waitFor([&] { return listedFiles().contains(recording); }, kWaitMs));
        // The message is on screen.
        QVERIFY(SCTestEnv::waitFor([] { return windowShown(QStringLiteral("Recording Stopped")); }, kWaitMs));
        QVERIFY(saveScreen(QStringLiteral("folder-removed")));
        program.signal(SIGTERM);
        QVERIFY(program.waitForExit(0));

        const double seconds = probedDuration(recording);
        QVERIFY2(recorded.holds(seconds, kLengthTolerance + 0.25, kLengthTolerance + 0.25), qPrintable(recorded.describe(seconds)));
        QCOMPARE(decodeErrors(recording), QString());
    }

private:
    static QString folder() { return SCTestEnv::sandbox() + QStringLiteral("/recordings"); }

    // Mounts a small disk of its own at `disk` and saves the recordings there; false without the right
    // to mount one.
    bool mountRecordingsDisk(const QString& disk)
    {
        if (::mount("tmpfs", disk.toLocal8Bit().constData(), "tmpfs", 0, "size=64m") != 0)
            return false;
        mounted = disk;
        QSettings().setValue(QStringLiteral("recording/saveLocation"), disk);
        QSettings().sync();
        return true;
    }

    QString mounted;
};

QTEST_GUILESS_MAIN(TestAppSurvival)
#include "tst-app-survival.moc"
