#include "overlay-test-support.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-draw-overlay.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-recording-title-widget.h"
#include "overlays/sc-region-window.h"
#include "platform/x11-compositing.h"
#include "sc-test-env.h"
#include "windows/sc-schedule-window.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace OverlayTest;

namespace {

SCRecordingTitleWidget* titleBar()
{
    return onlyTopLevel<SCRecordingTitleWidget>();
}

QPushButton* button(QWidget* bar, const char* name)
{
    return bar->findChild<QPushButton*>(QLatin1String(name));
}

// Which of the record, stop and pause buttons the bar shows.
QString look(QWidget* bar)
{
    QStringList shown;
    for (const char* name : { "recordButton", "pauseButton", "stopButton" })
        if (button(bar, name)->isVisible())
            shown << QLatin1String(name);
    return shown.join(u' ');
}

}

class TestRecorderRegionWindow : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { X11Compositing::setOverride({}); }

    void titleBarPlacement_data()
    {
        QTest::addColumn<QRect>("frameRect");
        QTest::addColumn<QString>("horizontal"); // centred, left edge, right edge
        QTest::addColumn<QString>("vertical");   // above, inside
        QTest::addColumn<QRect>("screen");

        QTest::newRow("middle of the screen") << QRect(500, 400, 400, 300) << "centred" << "above" << kFirstScreen;
        QTest::newRow("top of the screen") << QRect(500, 20, 400, 300) << "centred" << "inside" << kFirstScreen;
        QTest::newRow("room above") << QRect(500, 200, 400, 300) << "centred" << "above" << kFirstScreen;
        QTest::newRow("past the left edge") << QRect(-100, 400, 300, 200) << "left edge" << "above" << kFirstScreen;
        QTest::newRow("near the right edge") << QRect(1800, 400, 200, 200) << "right edge" << "above" << kFirstScreen;
        QTest::newRow("top of the second screen") << QRect(2400, 0, 400, 300) << "centred" << "inside" << kSecondScreen;
        QTest::newRow("off every screen: unclamped") << QRect(3300, -900, 400, 300) << "centred" << "above" << QRect();
    }

    void titleBarPlacement()
    {
        QFETCH(QRect, frameRect);
        QFETCH(QString, horizontal);
        QFETCH(QString, vertical);
        QFETCH(QRect, screen);

        SCRecorderRegionWindow window(nullptr);
        window.show();
        window.setRegion(frameRect);
        const QRect bar = titleBar()->geometry();
        const int visibleHeight = bar.height() - SCRecordingTitleWidget::shadowBottom();
        if (vertical == QLatin1String("above")) {
            // The body 6 px or more above the frame, the whole window (its shadow too) above the recorded rows.
            QVERIFY(bar.y() + visibleHeight <= frameRect.top() - 6);
            QCOMPARE(bar.bottom(), frameRect.top() + 5 - 1);
        } else
            QCOMPARE(bar.y(), frameRect.top() + 6);
        if (horizontal == QLatin1String("centred"))
            QCOMPARE(bar.x() + bar.width() / 2, (frameRect.left() + frameRect.right()) / 2);
        else if (horizontal == QLatin1String("left edge"))
            QCOMPARE(bar.x(), screen.left());
        else
            QCOMPARE(bar.right(), screen.right());
        // Just enough room above: the bar's top is exactly at the screen's top or below it.
        if (!screen.isNull())
            QVERIFY(bar.top() >= screen.top());
    }

    void compactTimerTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("under an hour") << "00:05:09" << "05:09";
        QTest::newRow("an hour or more") << "01:05:09" << "01:05:09";
        QTest::newRow("already short") << "5:09" << "5:09";
        QTest::newRow("five characters") << "00:05" << "00:05";
        QTest::newRow("eight characters, 00 without colon") << "0012:345" << "0012:345";
        QTest::newRow("stopped") << "00:00:00" << "00:00";
    }

    void compactTimerTexts()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        SCRecorderRegionWindow window(nullptr);
        window.updateTimerLabel(text);
        QCOMPARE(titleBar()->findChild<QLabel*>(QStringLiteral("timerLabel"))->text(), shown);
        SCFullscreenToolbar toolbar;
        toolbar.updateTimerLabel(text);
        QCOMPARE(toolbar.findChild<QLabel*>(QStringLiteral("timerLabel"))->text(), shown);
    }

    void refusedStart_leavesBothBarsAsTheyWere()
    {
        SCRecorderRegionWindow window(nullptr);
        window.show();
        QSignalSpy starts(&window, &SCRecorderRegionWindow::startRecording);
        QSignalSpy stops(&window, &SCRecorderRegionWindow::stopRecording);
        QSignalSpy clicks(&window, &SCRecorderRegionWindow::startRecordingClicked);
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QSignalSpy toggles(&toolbar, &SCFullscreenToolbar::recordingToggled);

        // The owner refuses both starts: it never calls setRecordingState(true).
        for (int attempt = 1; attempt <= 2; ++attempt) {
            button(titleBar(), "recordButton")->click();
            button(&toolbar, "recordButton")->click();
            QCOMPARE(starts.size(), attempt);
            QCOMPARE(stops.size(), 0);
            QCOMPARE(clicks.size(), attempt);
            QCOMPARE(toggles.size(), attempt);
            QCOMPARE(toggles.last().first().toBool(), true);
            QCOMPARE(look(titleBar()), QStringLiteral("recordButton"));
            QCOMPARE(look(&toolbar), QStringLiteral("recordButton"));
        }

        // Once the owner confirms, the stop buttons ask for a stop, and the look waits for the owner again.
        window.setRecordingState(true);
        toolbar.setRecordingState(true);
        QCOMPARE(look(titleBar()), QStringLiteral("pauseButton stopButton"));
        button(titleBar(), "stopButton")->click();
        button(&toolbar, "stopButton")->click();
        QCOMPARE(stops.size(), 1);
        QCOMPARE(toggles.last().first().toBool(), false);
        QCOMPARE(look(titleBar()), QStringLiteral("pauseButton stopButton"));
        QCOMPARE(look(&toolbar), QStringLiteral("pauseButton stopButton"));
    }

    void looks_followTheOwner()
    {
        SCRecorderRegionWindow window(nullptr);
        window.show();
        QLabel* paused = titleBar()->findChild<QLabel*>(QStringLiteral("pausedLabel"));
        QLabel* dot = titleBar()->findChild<QLabel*>(QStringLiteral("statusDot"));
        window.setPaused(true); // not recording: nothing changes
        QVERIFY(!paused->isVisible());
        QCOMPARE(dot->property("state").toString(), QStringLiteral("ready"));
        window.setRecordingState(true);
        QCOMPARE(dot->property("state").toString(), QStringLiteral("recording"));
        window.setPaused(true);
        QVERIFY(paused->isVisible());
        QCOMPARE(dot->property("state").toString(), QStringLiteral("paused"));
        QCOMPARE(button(titleBar(), "pauseButton")->toolTip(), QStringLiteral("Resume Recording"));
        window.setRecordingState(false);
        QVERIFY(!paused->isVisible());
        QCOMPARE(look(titleBar()), QStringLiteral("recordButton"));
    }

    void clearedSchedule_duringARecording_leavesTheLook()
    {
        SCRecorderRegionWindow window(nullptr);
        window.show();
        QSignalSpy set(&window, &SCRecorderRegionWindow::scheduledRangeSet);
        QSignalSpy cleared(&window, &SCRecorderRegionWindow::scheduledRangeClear);
        window.setRecordingState(true);
        QPushButton* schedule = button(titleBar(), "scheduleButton");
        schedule->click();
        QPointer<SCScheduleWindow> scheduleWindow = onlyTopLevel<SCScheduleWindow>();
        QVERIFY(scheduleWindow);
        QVERIFY(scheduleWindow->isVisible());
        QCOMPARE(scheduleWindow->windowModality(), Qt::ApplicationModal);

        const std::pair<int, int> range { 1700000000, 1700003600 };
        emit scheduleWindow->scheduledRangeSet(range);
        QCOMPARE(set.size(), 1);
        QVERIFY(schedule->toolTip().startsWith(QStringLiteral("Start on: ")));
        QVERIFY(schedule->toolTip().contains(QStringLiteral("\nStop on: ")));

        emit scheduleWindow->scheduledRangeClear();
        QCOMPARE(cleared.size(), 1);
        QVERIFY(!schedule->isChecked());
        QCOMPARE(schedule->toolTip(), QStringLiteral("Schedule Recording"));
        QCOMPARE(look(titleBar()), QStringLiteral("pauseButton stopButton"));

        // The same window again, until a scheduled recording ends; then it goes.
        schedule->click();
        QCOMPARE(onlyTopLevel<SCScheduleWindow>(), scheduleWindow.data());
        window.scheduleRecordingStop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!scheduleWindow);
    }

    void titleDrag_movesTheFrameAndKeepsTheOffset()
    {
        SCRecorderRegionWindow window(nullptr);
        window.show();
        window.setRegion(QRect(400, 400, 400, 300));
        const QPoint offset = titleBar()->pos() - window.region().topLeft();
        QSignalSpy geometry(&window, &SCRecorderRegionWindow::windowGeometryChanged);
        QWidget* grip = titleBar()->findChild<QWidget*>(QStringLiteral("toolbarGrip"));
        const QPoint from = grip->mapToGlobal(grip->rect().center());
        dragWithCursor(titleBar(), from, from + QPoint(120, -80), 4);
        QCOMPARE(window.region(), QRect(520, 320, 400, 300));
        QCOMPARE(titleBar()->pos() - window.region().topLeft(), offset);
        QCOMPARE(geometry.size(), 4);
        for (const auto& step : geometry)
            QVERIFY(step.first().toBool());
        QCOMPARE(geometry.last().at(1).toPoint(), QPoint(520, 320));
        QCOMPARE(geometry.last().at(2).toPoint(), QPoint(919, 619));
    }

    void resizeContent_keepsTheTopLeft()
    {
        SCRecorderRegionWindow window(nullptr);
        window.setRegion(QRect(300, 200, 400, 300));
        window.resizeContent(1280, 720);
        QCOMPARE(window.region(), QRect(300, 200, 1290, 730));
        QCOMPARE(window.width(), 1290);
        QCOMPARE(window.height(), 730);
    }

    void dimensionControls_areTakenOnceAndMirrorTheLock()
    {
        QWidget form;
        auto* layout = new QHBoxLayout(&form);
        auto* ratio = new QComboBox(&form);
        auto* width = new QLineEdit(&form);
        auto* height = new QLineEdit(&form);
        auto* lock = new QPushButton(&form);
        lock->setCheckable(true);
        for (QWidget* control : std::initializer_list<QWidget*> { ratio, width, height, lock })
            layout->addWidget(control);

        SCRecorderRegionWindow window(nullptr);
        window.show();
        window.setDimensionControls(nullptr, width, lock, height); // ignored
        QVERIFY(!titleBar()->findChild<QWidget*>(QStringLiteral("dimensionTrigger"))->isVisible());
        window.setDimensionControls(ratio, width, lock, height);
        QCOMPARE(layout->count(), 0);
        QCOMPARE(ratio->parentWidget()->objectName(), QStringLiteral("dimensionControls"));
        QVERIFY(titleBar()->findChild<QWidget*>(QStringLiteral("dimensionTrigger"))->isVisible());

        QPushButton* sizeButton = button(titleBar(), "dimensionButton");
        QCOMPARE(sizeButton->text(), QStringLiteral("Size"));
        width->setText(QStringLiteral(" 1280 "));
        height->setText(QStringLiteral("720"));
        QCOMPARE(sizeButton->text(), QStringLiteral("1280 × 720"));
        width->clear();
        QCOMPARE(sizeButton->text(), QStringLiteral("Size"));
        window.updateDimensionLabel(800, 600);
        QCOMPARE(sizeButton->text(), QStringLiteral("800 × 600"));
        window.updateDimensionLabel(0, 600);
        QCOMPARE(sizeButton->text(), QStringLiteral("800 × 600"));

        QPushButton* barLock = button(titleBar(), "dimensionLockButton");
        lock->setChecked(true);
        QVERIFY(barLock->isChecked());
        QCOMPARE(barLock->toolTip(), QStringLiteral("Unlock Aspect Ratio"));
        barLock->click();
        QVERIFY(!lock->isChecked());
        QCOMPARE(barLock->toolTip(), QStringLiteral("Lock Aspect Ratio"));

        // A second hand-over changes nothing.
        window.setDimensionControls(ratio, width, lock, height);
        QCOMPARE(ratio->parentWidget()->findChildren<QLabel*>(QStringLiteral("dimensionSeparator")).size(), 1);
        window.setRecordingState(true);
        QVERIFY(!titleBar()->findChild<QWidget*>(QStringLiteral("dimensionTrigger"))->isVisible());
    }

    void drawButtons_withoutACompositor_areDisabledSayingWhy()
    {
        X11Compositing::setOverride(false);
        SCRecorderRegionWindow window(nullptr);
        window.show();
        QPushButton* draw = button(titleBar(), "drawToggleButton");
        QPushButton* clear = button(titleBar(), "clearButton");
        QVERIFY(!draw->isEnabled());
        QVERIFY(!clear->isEnabled());
        QVERIFY(draw->toolTip().contains(QStringLiteral("compositing manager")));
        QCOMPARE(clear->toolTip(), draw->toolTip());

        X11Compositing::setOverride(true);
        window.hide();
        window.show();
        QVERIFY(draw->isEnabled());
        QCOMPARE(draw->toolTip(), QStringLiteral("Start Drawing"));
        draw->click();
        QCOMPARE(draw->toolTip(), QStringLiteral("Stop Drawing"));
        QCOMPARE(clear->toolTip(), QStringLiteral("Clear Drawing"));
        QVERIFY(onlyTopLevel<SCDrawOverlay>() && onlyTopLevel<SCDrawOverlay>()->isVisible());
    }

    void closeButton_hidesEverythingThenReports()
    {
        SCRecorderRegionWindow window(nullptr);
        window.show();
        bool hiddenFirst = false;
        connect(&window, &SCRecorderRegionWindow::closeClicked, this,
            [&] { hiddenFirst = !window.isVisible() && !topLevelNamed(QStringLiteral("regionDim"))->isVisible(); });
        button(titleBar(), "closeButton")->click();
        QVERIFY(hiddenFirst);
    }
};

int runRecorderRegionWindowTests(int argc, char** argv)
{
    TestRecorderRegionWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-recorder-region-window.moc"
