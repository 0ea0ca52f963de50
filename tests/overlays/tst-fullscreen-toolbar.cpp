#include "overlay-test-support.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "sc-test-env.h"
#include "windows/sc-schedule-window.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

using namespace OverlayTest;

namespace {

const QString kKey = QStringLiteral("fullscreenToolbar/centerX");

QPushButton* button(SCFullscreenToolbar& toolbar, const char* name)
{
    return toolbar.findChild<QPushButton*>(QLatin1String(name));
}

// Shown, and the fade-in finished.
bool revealed(SCFullscreenToolbar& toolbar)
{
    return SCTestEnv::waitFor([&] { return toolbar.isVisible() && toolbar.windowOpacity() > 0.99; }, 3000);
}

}

class TestFullscreenToolbar : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().remove(kKey); }

    void hiddenUntilTheFirstReveal()
    {
        SCFullscreenToolbar toolbar;
        QVERIFY(!toolbar.isVisible());
        toolbar.hideToolbar();
        QVERIFY(!toolbar.isVisible());
        toolbar.showToolbar();
        QVERIFY(revealed(toolbar));
        QCOMPARE(toolbar.findChild<QLabel*>(QStringLiteral("readyLabel"))->text(), QStringLiteral("Full Screen · Left"));
    }

    void placement_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("screenIndex");
        QTest::addColumn<QString>("where"); // left, right, centre
        QTest::newRow("1.7: flush right") << QVariant(1.7) << 0 << "right";
        QTest::newRow("-0.3: flush left") << QVariant(-0.3) << 0 << "left";
        QTest::newRow("0.5: centred") << QVariant(0.5) << 0 << "centre";
        QTest::newRow("nothing stored: centred") << QVariant() << 0 << "centre";
        QTest::newRow("not a number: flush left") << QVariant(QStringLiteral("wide")) << 0 << "left";
        QTest::newRow("second screen, 1.7") << QVariant(1.7) << 1 << "right";
        QTest::newRow("second screen, 0.5") << QVariant(0.5) << 1 << "centre";
    }

    void placement()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, screenIndex);
        QFETCH(QString, where);
        if (stored.isValid())
            QSettings().setValue(kKey, stored);
        SCFullscreenToolbar toolbar;
        QScreen* screen = QGuiApplication::screens().at(screenIndex);
        toolbar.setTargetScreen(screen);
        toolbar.showToolbar();
        const QRect g = screen->geometry();
        const QRect bar = toolbar.geometry();
        QCOMPARE(bar.top(), g.top());
        if (where == QLatin1String("left"))
            QCOMPARE(bar.left(), g.left());
        else if (where == QLatin1String("right"))
            QCOMPARE(bar.right(), g.right());
        else
            QCOMPARE(bar.left(), g.left() + qRound(0.5 * g.width()) - bar.width() / 2);
    }

    void drag_movesSidewaysAndStoresTheClampedFraction()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QSignalSpy mainWindow(&toolbar, &SCFullscreenToolbar::mainWindowRequested);
        QWidget* grip = toolbar.findChild<QWidget*>(QStringLiteral("toolbarGrip"));
        const QPoint from = grip->mapToGlobal(grip->rect().center());
        const QPoint start = toolbar.pos();

        dragWithCursor(grip, from, from + QPoint(-300, 200));
        QCOMPARE(toolbar.pos(), start + QPoint(-300, 0));
        const int x = toolbar.x();
        const double stored = QSettings().value(kKey).toDouble();
        QCOMPARE(stored, double(x + toolbar.width() / 2) / 1920);
        QCOMPARE(mainWindow.size(), 0);

        // Past the right edge: it stops there, and so does the stored fraction.
        dragWithCursor(grip, grip->mapToGlobal(grip->rect().center()), QPoint(5000, from.y()));
        QCOMPARE(toolbar.geometry().right(), 1919);
        QCOMPARE(QSettings().value(kKey).toDouble(), double(1920 - toolbar.width() + toolbar.width() / 2) / 1920);

        // A new toolbar comes back where the last one was left.
        SCFullscreenToolbar next;
        next.showToolbar();
        QCOMPARE(next.x(), toolbar.x());
    }

    void shortPressOnTheStatus_asksForTheMainWindowWithoutMoving()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QSignalSpy mainWindow(&toolbar, &SCFullscreenToolbar::mainWindowRequested);
        QWidget* status = toolbar.findChild<QWidget*>(QStringLiteral("statusArea"));
        const QPoint from = status->mapToGlobal(status->rect().center());
        const QPoint before = toolbar.pos();
        dragWithCursor(status, from, from + QPoint(1, 1), 1);
        QCOMPARE(toolbar.pos(), before);
        QVERIFY(!QSettings().contains(kKey));
        QCOMPARE(mainWindow.size(), 1);

        // A real drag from the status area moves the toolbar and asks for nothing.
        dragWithCursor(status, from, from + QPoint(200, 0));
        QCOMPARE(toolbar.pos(), before + QPoint(200, 0));
        QCOMPARE(mainWindow.size(), 1);
    }

    void suppression_hidesPinnedOrNot()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QVERIFY(revealed(toolbar));
        // Pinned: hidden at once while another control stands in, back when that one goes.
        toolbar.setSuppressed(true);
        QVERIFY(!toolbar.isVisible());
        toolbar.showToolbar(); // only recorded
        QVERIFY(!toolbar.isVisible());
        toolbar.setSuppressed(false);
        QVERIFY(revealed(toolbar));

        button(toolbar, "autoHideButton")->click(); // unpin: auto-hide on
        QVERIFY(toolbar.autoHide());
        QCOMPARE(button(toolbar, "autoHideButton")->toolTip(), QStringLiteral("Hide the toolbar until the mouse reaches the top"));
        toolbar.setSuppressed(true);
        QVERIFY(!toolbar.isVisible()); // at once, without a fade
        // Suppressed, the pointer at the top does not bring it back.
        QCursor::setPos(960, 3);
        QTest::qWait(300);
        QVERIFY(!toolbar.isVisible());

        // Cleared, the pointer at the top brings it back; away from it, it fades out.
        toolbar.setSuppressed(false);
        QCursor::setPos(960, 4);
        QVERIFY(revealed(toolbar));
        QCursor::setPos(960, 600);
        QVERIFY(SCTestEnv::waitFor([&] { return !toolbar.isVisible(); }, 3000));
    }

    void pause_onlyWhileRecording()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        toolbar.setPaused(true);
        QVERIFY(!toolbar.findChild<QLabel*>(QStringLiteral("pausedLabel"))->isVisible());
        toolbar.setRecordingState(true);
        toolbar.setPaused(true);
        QVERIFY(toolbar.findChild<QLabel*>(QStringLiteral("pausedLabel"))->isVisible());
        QCOMPARE(button(toolbar, "pauseButton")->toolTip(), QStringLiteral("Resume Recording"));
        QSignalSpy pause(&toolbar, &SCFullscreenToolbar::pauseToggled);
        button(toolbar, "pauseButton")->click();
        QCOMPARE(pause.size(), 1);
        toolbar.setRecordingState(false);
        QVERIFY(!toolbar.findChild<QLabel*>(QStringLiteral("pausedLabel"))->isVisible());
    }

    void pauseAndResume_keepTheButtonUnderThePointer()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        toolbar.setRecordingState(true);
        QVERIFY(revealed(toolbar));
        QPushButton* pause = button(toolbar, "pauseButton");
        const QPoint at = pause->mapToGlobal(pause->rect().center());
        const int width = toolbar.width();
        for (const bool paused : { true, false, true }) {
            toolbar.setPaused(paused);
            // Wider by the word "Paused" while paused, back to its width after a resume.
            QCOMPARE(toolbar.width() > width, paused);
            QCOMPARE(pause->mapToGlobal(pause->rect().center()), at);
        }
        // The next show keeps that place.
        toolbar.hideToolbar();
        QVERIFY(SCTestEnv::waitFor([&] { return !toolbar.isVisible(); }, 3000));
        toolbar.showToolbar();
        QVERIFY(revealed(toolbar));
        QCOMPARE(pause->mapToGlobal(pause->rect().center()), at);
    }

    void schedule_checkMarkShowsOnlyASetRange()
    {
        SCFullscreenToolbar toolbar;
        toolbar.showToolbar();
        QSignalSpy set(&toolbar, &SCFullscreenToolbar::scheduledRangeSet);
        QSignalSpy cleared(&toolbar, &SCFullscreenToolbar::scheduledRangeClear);
        QPushButton* schedule = button(toolbar, "scheduleButton");
        schedule->click();
        QVERIFY(!schedule->isChecked());
        QPointer<SCScheduleWindow> window = onlyTopLevel<SCScheduleWindow>();
        QVERIFY(window && window->isVisible());

        emit window->scheduledRangeSet({ 1700000000, 1700000600 });
        QCOMPARE(set.size(), 1);
        QVERIFY(schedule->isChecked());
        const QString tip = schedule->toolTip();
        QVERIFY(tip.startsWith(QStringLiteral("Start on: ")));
        schedule->click(); // reopens, stays checked
        QVERIFY(schedule->isChecked());
        QCOMPARE(onlyTopLevel<SCScheduleWindow>(), window.data());

        QEvent languageChange(QEvent::LanguageChange);
        QApplication::sendEvent(&toolbar, &languageChange);
        QCOMPARE(schedule->toolTip(), tip);

        emit window->scheduledRangeClear();
        QCOMPARE(cleared.size(), 1);
        QVERIFY(!schedule->isChecked());
        QCOMPARE(schedule->toolTip(), QStringLiteral("Schedule Recording"));

        toolbar.scheduleRecordingStop();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
    }
};

int runFullscreenToolbarTests(int argc, char** argv)
{
    TestFullscreenToolbar test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-fullscreen-toolbar.moc"
