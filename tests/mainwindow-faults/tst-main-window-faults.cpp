// The real program as a user drives it, on Xvfb with openbox and a sound server, through the faults
// a new user met: a recording started again after the files page came up runs with its control on
// screen, a start with nothing to record is refused before the countdown and says why, the schedule
// window's arrows start an empty field from now and typed times mean what they say, and the entry of
// a file that is gone can be removed from the files page while it is kept across restarts.
// Screenshots of each step are written to <build>/tests/mainwindow-faults/screenshots/.

#include "sc-faults-program.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace SCFaultsProgram;
using SCProgramDesktop::click;
using SCProgramDesktop::key;
using SCProgramDesktop::windowNamed;
using SCProgramDesktop::listedFiles;

namespace {

constexpr int kRegionTitleBarHeight = 66;
// Places in the 290x180 schedule window, from its top-left corner.
const QPoint kStartText(110, 66);    // the start field's first section
const QPoint kStopText(110, 106);    // the stop field's first section
const QPoint kStopUpArrow(266, 97);  // the stop field's up arrow, at its right end
const QPoint kSetButton(244, 155);
const QRect kStartField(94, 50, 184, 32);
// The files page's list: its first two rows, and the first row's delete icon, from the main window's corner.
const QRect kFirstFileRow(75, 125, 670, 40);
const QRect kSecondFileRow(75, 167, 670, 40);
const QPoint kFirstRowDelete(727, 146);

QString recordings()
{
    return SCTestEnv::sandbox() + QStringLiteral("/recordings");
}

QRect regionTitleBar()
{
    for (const QRect& window : shownWindows()) {
        if (window.height() == kRegionTitleBarHeight)
            return window;
    }
    return {};
}

// The times of the latest "Scheduled recording from ... to ..." log line.
std::pair<QDateTime, QDateTime> latestSchedule()
{
    static const QRegularExpression line(QStringLiteral("Scheduled recording from (\\S+) to (\\S+)"));
    QRegularExpressionMatch last;
    for (const QRegularExpressionMatch& match : line.globalMatch(SCTestEnv::logText()))
        last = match;
    if (!last.hasMatch())
        return {};
    return { QDateTime::fromString(last.captured(1), Qt::ISODate), QDateTime::fromString(last.captured(2), Qt::ISODate) };
}

int scheduledCount()
{
    return logCount(QStringLiteral("Info: Scheduled recording from "));
}

// Whether the area shows a pixel of the red that marks a refused field.
bool showsRefusal(const QImage& screen, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = screen.pixelColor(x, y);
            if (colour.red() > 200 && colour.green() < 110 && colour.blue() < 110)
                return true;
        }
    }
    return false;
}

// The brightest pixel of an area, as lightness.
int brightest(const QImage& image, const QRect& area)
{
    int light = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            light = qMax(light, image.pixelColor(x, y).lightness());
    }
    return light;
}

bool activateWindowNamed(const QString& title)
{
    const QStringList ids = SCProgramDesktop::searchWindows({ QStringLiteral("--onlyvisible"), QStringLiteral("--name"), u'^' + title + u'$' });
    return !ids.isEmpty() && SCTestEnv::xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), ids.first() });
}

bool typeText(const QString& text)
{
    return SCTestEnv::xdotool({ QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text });
}

}

class MainWindowFaultsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    void init() { QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(recordings())); }

    // 1:1 on the record card, the hotkey twice (the files page comes up), then the hotkey again: the
    // second recording of the region shows its frame while the main window is out of the way.
    void hotkeyAfterFilesPage_recordingShowsItsControl()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(program.clickCaptureSize(4));
        QVERIFY(SCTestEnv::waitFor([] { return regionTitleBar().isValid(); }, kWaitMs));
        for (int started = 1; started <= 2; ++started) {
            QVERIFY(key(recordingHotkey()));
            QVERIFY2(SCTestEnv::waitFor([&] { return logCount(QStringLiteral("Info: Recording started...")) == started; }, kWaitMs),
                qPrintable(SCTestEnv::logText().right(2000)));
            QVERIFY(SCTestEnv::waitFor([] { return !mainWindow().isValid(); }, kWaitMs));
            QRect bar;
            QVERIFY2(SCTestEnv::waitFor([&] { return (bar = regionTitleBar()).isValid(); }, kWaitMs),
                "a recording runs without its region's title bar on screen");
            const QImage screen = grabScreen(QStringLiteral("recording-%1").arg(started));
            QVERIFY2(SCProgramDesktop::holdsText(screen, bar, 60), "the region's title bar is not drawn");
            QVERIFY(key(recordingHotkey()));
            QVERIFY(SCTestEnv::waitFor([&] { return listedFiles(QStringLiteral("video")).size() == started; }, kWaitMs));
            QVERIFY(SCTestEnv::waitFor([] { return mainWindow().isValid(); }, kWaitMs));
        }
    }

    // Screen, system sound and microphone all off: the record card's Record is refused at once with a
    // message that says why, no countdown runs, and no toolbar offers a recording of the screen.
    void recordButton_nothingToRecord_refusedWithReason()
    {
        {
            QSettings settings;
            settings.setValue(QStringLiteral("recording/screenSwitch"), false);
            settings.setValue(QStringLiteral("recording/playerSwitch"), false);
            settings.setValue(QStringLiteral("recording/microphoneSwitch"), false);
            settings.setValue(QStringLiteral("recording/format"), QStringLiteral("MP3"));
        }
        Program program;
        QVERIFY(program.waitUntilShown());
        QVERIFY(program.clickInWindow(kRecordingTab));
        QVERIFY(program.clickInWindow(kRecordButton));
        QRect notice;
        QVERIFY2(SCTestEnv::waitFor([&] { return (notice = windowNamed(QStringLiteral("Nothing to Record"))).isValid(); }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        grabScreen(QStringLiteral("nothing-to-record"));
        QCOMPARE(logCount(QStringLiteral("Positioning countdown widget")), 0);
        QCOMPARE(logCount(QStringLiteral("Warning: Recording refused: the screen, the system sound and the microphone are all switched off")), 1);
        QVERIFY(!fullScreenToolbar().isValid());
        // The notice holds nothing: the hotkey is refused the same way while it is open, and it stays one.
        QVERIFY(key(recordingHotkey()));
        QVERIFY(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Warning: Recording refused")) == 2; }, kWaitMs));
        QCOMPARE(logCount(QStringLiteral("Positioning countdown widget")), 0);
        QCOMPARE(SCProgramDesktop::searchWindows({ QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^Nothing to Record$") }).size(), 1);
    }

    // The empty start field takes Up, the empty stop field a click on its up arrow: the range runs from
    // now to an hour later, and the recording starts.
    void scheduleWindow_arrowsOnEmptyFields_startFromNow()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        const QDateTime before = QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch());
        const QRect schedule = program.openSchedule();
        QVERIFY(schedule.isValid());
        QVERIFY(activateWindowNamed(QStringLiteral("Schedule")));
        QVERIFY(key(QStringLiteral("Up")));
        QVERIFY(click(schedule.topLeft() + kStopUpArrow));
        grabScreen(QStringLiteral("schedule-arrows"));
        QVERIFY(click(schedule.topLeft() + kSetButton));
        QVERIFY2(SCTestEnv::waitFor([] { return scheduledCount() == 1; }, kWaitMs), qPrintable(SCTestEnv::logText().right(2000)));
        const QDateTime after = QDateTime::currentDateTime();
        const auto [start, stop] = latestSchedule();
        QVERIFY2(before <= start && start <= after, qPrintable(start.toString(Qt::ISODate)));
        QVERIFY2(before.addSecs(3600) <= stop && stop <= after.addSecs(3600), qPrintable(stop.toString(Qt::ISODate)));
        QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording started...")) == 1; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
    }

    // Times typed into the fields are the times set; a date that does not exist turns its field red
    // and Set does nothing until the field holds a date again.
    void scheduleWindow_typedTimes_meanWhatTheySay()
    {
        Program program;
        QVERIFY(program.waitUntilShown());
        QRect schedule = program.openSchedule();
        QVERIFY(schedule.isValid());
        QVERIFY(click(schedule.topLeft() + kStartText));
        QVERIFY(typeText(QStringLiteral("12/18/2030 06:11:40")));
        QVERIFY(click(schedule.topLeft() + kStopText));
        QVERIFY(typeText(QStringLiteral("12/18/2030 7:0:5")));
        grabScreen(QStringLiteral("schedule-typed"));
        QVERIFY(click(schedule.topLeft() + kSetButton));
        QVERIFY2(SCTestEnv::waitFor([] { return scheduledCount() == 1; }, kWaitMs), qPrintable(SCTestEnv::logText().right(2000)));
        const QDate day(2030, 12, 18);
        QCOMPARE(latestSchedule(), std::make_pair(QDateTime(day, QTime(6, 11, 40)), QDateTime(day, QTime(7, 0, 5))));

        schedule = program.openSchedule();
        QVERIFY(schedule.isValid());
        QVERIFY(click(schedule.topLeft() + kStartText));
        QVERIFY(typeText(QStringLiteral("2/30/2031 06:00:00")));
        QImage screen;
        QVERIFY(SCTestEnv::waitFor([&] {
            screen = grabScreen(QStringLiteral("schedule-refused"));
            return showsRefusal(screen, kStartField.translated(schedule.topLeft()));
        }, kWaitMs));
        QVERIFY(click(schedule.topLeft() + kSetButton));
        // The field keeps the last date that stood (February 3, before "30"); Up steps its last section
        // and ends the refusal, and Set sends it.
        QVERIFY(activateWindowNamed(QStringLiteral("Schedule")));
        QVERIFY(key(QStringLiteral("Up")));
        QVERIFY(click(schedule.topLeft() + kSetButton));
        QVERIFY(SCTestEnv::waitFor([] { return !windowNamed(QStringLiteral("Schedule")).isValid(); }, kWaitMs));
        QCOMPARE(scheduledCount(), 2);
        QCOMPARE(latestSchedule().first, QDateTime(QDate(2030, 2, 3), QTime(6, 11, 41)));
    }

    // An entry whose file is gone is on the files page, greyed, and its delete icon removes it; until
    // then it stays in the list file across restarts, as one on a drive that is not mounted must.
    void filesPage_missingFile_greyedAndDeletable()
    {
        const QString kept = recordings() + QStringLiteral("/Recording_2026_01_02_10-11-12.mp4");
        const QString gone = QStringLiteral("/media/unmounted/Recording_2026_01_03_10-11-12.mp4");
        {
            QFile file(kept);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not much of a video");
        }
        QJsonArray list;
        for (const QString& path : { gone, kept })
            list.append(QJsonObject { { "filepath", path }, { "properties", QJsonObject { { "type", "video" } } } });
        QVERIFY(QDir().mkpath(SCProgramDesktop::dataFolder()));
        {
            QFile file(SCProgramDesktop::fileListPath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QJsonDocument(list).toJson());
        }

        for (int run = 0; run < 2; ++run) {
            Program program;
            QVERIFY(program.waitUntilShown());
            QVERIFY(program.clickInWindow(kFilesTab));
            QImage screen;
            QRect window;
            // Both rows, the gone one greyed: its text darker than the other's.
            QVERIFY(SCTestEnv::waitFor([&] {
                window = mainWindow();
                screen = grabScreen(QStringLiteral("files-missing-%1").arg(run));
                return window.isValid() && brightest(screen, kSecondFileRow.translated(window.topLeft())) > 160;
            }, kWaitMs));
            const int greyed = brightest(screen, kFirstFileRow.translated(window.topLeft()));
            QVERIFY2(greyed > 80 && greyed < 160, qPrintable(QString::number(greyed)));
            QCOMPARE(listedFiles(), (QStringList { gone, kept }));
            if (run == 0)
                continue;
            QVERIFY(click(window.topLeft() + kFirstRowDelete));
            QRect box;
            QVERIFY(SCTestEnv::waitFor([&] { return (box = windowNamed(QStringLiteral("Delete"))).isValid(); }, kWaitMs));
            grabScreen(QStringLiteral("files-missing-delete"));
            // "Delete" left of the default Cancel, at the box's bottom right.
            QVERIFY(click(QPoint(box.right() - 150, box.bottom() - 28)));
            QVERIFY2(SCTestEnv::waitFor([&] { return listedFiles() == QStringList { kept }; }, kWaitMs),
                qPrintable(SCTestEnv::readText(SCProgramDesktop::fileListPath())));
        }
    }
};

QTEST_GUILESS_MAIN(MainWindowFaultsTest)
#include "tst-main-window-faults.moc"
