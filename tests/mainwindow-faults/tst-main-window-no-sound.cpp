// The real program on Xvfb with openbox and no sound server, system sound on as a new account has it:
// a start from the hotkey and a scheduled start both record at once, no box waits for an answer, and
// the record card says that there is no sound. Screenshots are written to
// <build>/tests/mainwindow-faults/screenshots/.

#include "sc-faults-program.h"
#include "sc-program-desktop.h"
#include "sc-test-env.h"

#include <QImage>
#include <QTest>

using namespace SCFaultsProgram;
using SCProgramDesktop::click;
using SCProgramDesktop::key;
using SCProgramDesktop::windowNamed;

namespace {

const QPoint kStopUpArrow(266, 97); // in the schedule window: the stop field's up arrow
const QPoint kSetButton(244, 155);
// The record card's "Sources" header, where the notice stands, from the main window's corner.
const QRect kSourcesHeader(470, 45, 270, 40);

QString recordings()
{
    return SCTestEnv::sandbox() + QStringLiteral("/recordings");
}

// Whether the area shows the notice's amber text.
bool showsAmber(const QImage& screen, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor colour = screen.pixelColor(x, y);
            if (colour.red() > 180 && colour.green() > 100 && colour.green() < 190 && colour.blue() < 110)
                return true;
        }
    }
    return false;
}

}

class MainWindowNoSoundTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SCTestEnv::useProgramSettings(); }

    void init() { QVERIFY(SCProgramDesktop::clearAccountRecordingAtOnceInto(recordings())); }

    void start_withoutSoundServer_recordsAtOnce_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::newRow("hotkey") << false;
        QTest::newRow("schedule window") << true;
    }

    void start_withoutSoundServer_recordsAtOnce()
    {
        QFETCH(bool, scheduled);
        Program program;
        QVERIFY(program.waitUntilShown());
        if (scheduled) {
            const QRect schedule = program.openSchedule();
            QVERIFY(schedule.isValid());
            // Now until an hour later: the start field is filled in by a click on its arrow too.
            QVERIFY(click(schedule.topLeft() + QPoint(kStopUpArrow.x(), kStopUpArrow.y() - 40)));
            QVERIFY(click(schedule.topLeft() + kStopUpArrow));
            QVERIFY(click(schedule.topLeft() + kSetButton));
        } else {
            QVERIFY(key(recordingHotkey()));
        }
        QVERIFY2(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording started...")) == 1; }, kWaitMs),
            qPrintable(SCTestEnv::logText().right(2000)));
        QVERIFY(SCTestEnv::waitFor([] { return !SCTestEnv::filesIn(recordings(), QStringLiteral("Recording_*.mp4")).isEmpty(); }, kWaitMs));
        QCOMPARE(logCount(QStringLiteral("Warning: [audio] No sound server could be reached")), 1);
        QVERIFY(!windowNamed(QStringLiteral("No Sound")).isValid());

        // The range goes on: it would start again after a stop.
        if (scheduled)
            return;
        // After the stop the main window is back on the files page; its record card tells.
        QVERIFY(key(recordingHotkey()));
        QVERIFY(SCTestEnv::waitFor([] { return logCount(QStringLiteral("Info: Recording stopped... 0")) == 1; }, kWaitMs));
        QVERIFY(program.clickInWindow(kRecordingTab));
        QRect window;
        QImage screen;
        QVERIFY2(SCTestEnv::waitFor([&] {
            window = mainWindow();
            screen = grabScreen(QStringLiteral("no-sound-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
            return window.isValid() && showsAmber(screen, kSourcesHeader.translated(window.topLeft()));
        }, kWaitMs), "the record card does not show the no-sound notice");
    }
};

QTEST_GUILESS_MAIN(MainWindowNoSoundTest)
#include "tst-main-window-no-sound.moc"
