// The real program as a user starts it, with its default settings in a new account's home, on Xvfb with
// openbox, a system tray and a sound server: a recording started and stopped from the default hotkey,
// from the window's record button and from the tray menu ends as a playable file in the default
// recordings folder, and is on the files page after a restart. Screenshots of that files page are written
// to <build>/tests/app-recording/screenshots/ for a person to look at.

#include "foundation/sc-hotkeys.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);
const QString kTools = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR);
constexpr int kWaitMs = 20000;          // a start with the engine, or a 3 s countdown and the settling pause
// Places in the 760x400 main window, from its top-left corner.
const QPoint kRecordButton(636, 359);   // "Start Recording" / "Stop Recording", bottom right
const QPoint kFilesTab(31, 200);        // the fourth sidebar button
const QRect kFirstFileRow(75, 125, 670, 40); // the files page's list, its first row
// The tray menu opens below the pointer and ends at the screen's right edge, beside the icon: its first
// row's centre below the pointer, a row, a separator, and where its texts are left of the icon's edge.
constexpr int kMenuFirstRow = 20;
constexpr int kMenuRow = 27; // 11-pixel texts with 7 pixels above and below
constexpr int kMenuSeparator = 11;
constexpr int kMenuTextX = 60;

enum class Trigger { Hotkey, Window, Tray };

using SCProgramDesktop::click;
using SCProgramDesktop::holdsText;
using SCProgramDesktop::listedFiles;
using SCProgramDesktop::logCount;
using SCProgramDesktop::programWindows;
using SCProgramDesktop::recordingsFolder;
using SCTestEnv::runText;
using SCTestEnv::xWindowGeometry;

// The program's icon in the tray: a small window at the top of the screen, inside the tray's panel.
QRect trayIcon()
{
    for (const auto& [id, geometry] : programWindows()) {
        if (geometry.top() < 24 && geometry.width() <= 24)
            return geometry;
    }
    return {};
}

// Opens the tray icon's menu and clicks its row `row`, after `separators` separators.
bool clickTrayMenuRow(int row, int separators)
{
    const QRect icon = trayIcon();
    if (!icon.isValid() || !click(icon.center(), 3))
        return false;
    const QPoint item(icon.right() - kMenuTextX, icon.center().y() + kMenuFirstRow + row * kMenuRow + separators * kMenuSeparator);
    // The menu: a window of the program that opens below the pointer.
    const bool open = SCTestEnv::waitFor([&] {
        const auto windows = programWindows();
        return std::any_of(windows.cbegin(), windows.cend(), [&](const auto& window) { return window.geometry.contains(item); });
    }, kWaitMs);
    return open && click(item);
}

QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/app-recording/screenshots");
    QDir().mkpath(folder);
    return folder + u'/' + name + QStringLiteral(".png");
}

// ffprobe's first video stream and the container's duration.
std::pair<QJsonObject, double> probe(const QString& path)
{
    const QJsonObject probed = QJsonDocument::fromJson(runText(kTools + QStringLiteral("/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_format"), QStringLiteral("-show_streams"), path })
                                                           .toUtf8())
                                   .object();
    QJsonObject video;
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
            video = stream.toObject();
    }
    return { video, probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble() };
}

// The program started as a user starts it, and its windows.
class Program {
public:
    Program()
        : m_program(kProgram)
    {
    }

    // The window at its 760x400 and the icon in the tray.
    bool waitUntilShown()
    {
        const bool shown = SCTestEnv::waitFor([this] {
            for (const auto& [id, geometry] : programWindows()) {
                if (geometry.size() == QSize(760, 400))
                    m_window = id;
            }
            return !m_window.isEmpty();
        }, kWaitMs);
        return shown && SCTestEnv::waitFor([] { return trayIcon().isValid(); }, kWaitMs)
            && SCTestEnv::waitFor([] { return SCTestEnv::logText().contains(QStringLiteral("Info: Main window displayed")); }, kWaitMs);
    }

    // Brings the window back to the front, as a click on it in a task bar does.
    bool activate()
    {
        return SCTestEnv::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), m_window })
            && SCTestEnv::waitFor([this] { return xWindowGeometry(m_window).size() == QSize(760, 400); }, kWaitMs);
    }

    bool clickInWindow(const QPoint& offset) { return click(xWindowGeometry(m_window).topLeft() + offset); }

    QImage grabWindow()
    {
        const QRect geometry = xWindowGeometry(m_window);
        const QString file = SCTestEnv::sandbox() + QStringLiteral("/window.png");
        SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
            { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(geometry.width()).arg(geometry.height()),
                QStringLiteral("-i"), QStringLiteral("%1+%2,%3").arg(qEnvironmentVariable("DISPLAY")).arg(geometry.x()).arg(geometry.y()),
                QStringLiteral("-frames:v"), QStringLiteral("1"), file });
        return QImage(file);
    }

    bool quitWithKeys()
    {
        return activate() && SCTestEnv::xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+q") }) && waitForExit();
    }

    bool quitFromTray()
    {
        // Idle: Show, | Record Full Screen, Record Region, Record Window, Screenshot, | Preferences, | Quit.
        return clickTrayMenuRow(6, 3) && waitForExit();
    }

private:
    bool waitForExit()
    {
        QProcess& process = m_program.process();
        return process.waitForFinished(kWaitMs) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    SCTestEnv::ProgramProcess m_program;
    QString m_window;
};

}

Q_DECLARE_METATYPE(Trigger)

class AppRecordingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    // A new account each time.
    void init() { SCProgramDesktop::clearAccount(); }

    void recording_endsPlayableAndListedAfterRestart_data()
    {
        QTest::addColumn<Trigger>("trigger");
        QTest::newRow("default hotkey") << Trigger::Hotkey;
        QTest::newRow("window button") << Trigger::Window;
        QTest::newRow("tray menu") << Trigger::Tray;
    }

    void recording_endsPlayableAndListedAfterRestart()
    {
        QFETCH(Trigger, trigger);
        const QString hotkey = SCHotkeys::defaultSequence(SCHotkeys::StartStopRecording).toString(QKeySequence::PortableText);
        QString recording;
        {
            Program program;
            QVERIFY(program.waitUntilShown());
            // Start: the countdown of the default settings runs first.
            switch (trigger) {
            case Trigger::Hotkey: QVERIFY(SCTestEnv::xdotool({ QStringLiteral("key"), hotkey })); break;
            case Trigger::Window: QVERIFY(program.clickInWindow(kRecordButton)); break;
            // Show, | Record Full Screen
            case Trigger::Tray: QVERIFY(clickTrayMenuRow(1, 1)); break;
            }
            QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording started...")) == 1; }, kWaitMs),
                qPrintable(SCTestEnv::logText().right(2000)));
            QCOMPARE(logCount(QStringLiteral("Positioning countdown widget")), 1);
            // Until the file holds its first complete fragment (its first two seconds).
            QVERIFY(SCTestEnv::waitFor([] {
                const QStringList files = SCTestEnv::filesIn(recordingsFolder(), QStringLiteral("Recording_*.mp4"));
                return !files.isEmpty() && SCTestEnv::readFile(recordingsFolder() + u'/' + files.first()).contains("moof");
            }, kWaitMs));
            switch (trigger) {
            case Trigger::Hotkey: QVERIFY(SCTestEnv::xdotool({ QStringLiteral("key"), hotkey })); break;
            case Trigger::Window:
                QVERIFY(program.activate());
                QVERIFY(program.clickInWindow(kRecordButton));
                break;
            // Show, | Stop Recording
            case Trigger::Tray: QVERIFY(clickTrayMenuRow(1, 1)); break;
            }
            QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording stopped... 0")) == 1; }, kWaitMs),
                qPrintable(SCTestEnv::logText().right(2000)));

            const QStringList files = SCTestEnv::filesIn(recordingsFolder(), QStringLiteral("*"));
            QCOMPARE(files.size(), 1);
            QVERIFY2(QRegularExpression(QStringLiteral("^Recording_\\d{4}_\\d\\d_\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.mp4$")).match(files.first()).hasMatch(),
                qPrintable(files.first()));
            recording = recordingsFolder() + u'/' + files.first();
            QVERIFY(SCTestEnv::waitFor([&] { return listedFiles().contains(recording); }, kWaitMs));

            if (trigger == Trigger::Tray)
                QVERIFY(program.quitFromTray());
            else
                QVERIFY(program.quitWithKeys());
        }

        const auto [video, seconds] = probe(recording);
        QCOMPARE(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
        QCOMPARE(video.value(QStringLiteral("width")).toInt(), 1920);
        QCOMPARE(video.value(QStringLiteral("height")).toInt(), 1080);
        QVERIFY2(seconds > 0.5, qPrintable(QString::number(seconds)));
        QString decodeErrors;
        QCOMPARE(SCTestEnv::run(kTools + QStringLiteral("/ffmpeg"),
                     { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), recording, QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-") },
                     &decodeErrors, kWaitMs),
            0);
        QVERIFY2(decodeErrors.trimmed().isEmpty(), qPrintable(decodeErrors));

        // Started again, the program keeps the file on its files page.
        Program again;
        QVERIFY(again.waitUntilShown());
        QVERIFY(again.clickInWindow(kFilesTab));
        QImage page;
        QVERIFY(SCTestEnv::waitFor([&] { return holdsText((page = again.grabWindow()), kFirstFileRow); }, kWaitMs));
        QVERIFY(page.save(screenshotPath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'))));
        QVERIFY(again.quitWithKeys());
        QCOMPARE(listedFiles(), QStringList { recording });
    }
};

QTEST_GUILESS_MAIN(AppRecordingTest)
#include "tst-app-recording.moc"
