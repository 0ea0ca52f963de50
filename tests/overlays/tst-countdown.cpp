#include "overlay-test-support.h"
#include "overlays/sc-countdown-dial.h"
#include "overlays/sc-countdown-widget.h"

#include <QLabel>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestCountdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { QSettings().remove(QStringLiteral("hotkeys/recording")); }

    void zeroSeconds_finishesAtOnceWithoutShowing()
    {
        SCCountdownWidget countdown;
        QSignalSpy finished(&countdown, &SCCountdownWidget::countdownFinished);
        countdown.startCountdown(0);
        QCOMPARE(finished.size(), 1);
        QVERIFY(!countdown.isVisible());
        countdown.blockUntilFinished(); // returns at once
        countdown.stopCountdown();      // nothing to stop
        QCOMPARE(finished.size(), 1);
    }

    void oneSecond_showsOneThenHidesAndEndsTheWait()
    {
        SCCountdownWidget countdown;
        QSignalSpy finished(&countdown, &SCCountdownWidget::countdownFinished);
        countdown.startCountdown(1);
        auto* dial = countdown.findChild<SCCountdownDial*>();
        QCOMPARE(dial->text(), QStringLiteral("1"));
        QVERIFY(countdown.isVisible());
        countdown.blockUntilFinished();
        QCOMPARE(finished.size(), 1);
        QVERIFY(!countdown.isVisible());
    }

    void stop_endsTheWaitButLeavesTheWidgetShown()
    {
        SCCountdownWidget countdown;
        QSignalSpy finished(&countdown, &SCCountdownWidget::countdownFinished);
        countdown.startCountdown(10);
        QTimer::singleShot(0, &countdown, &SCCountdownWidget::stopCountdown);
        countdown.blockUntilFinished();
        QVERIFY(countdown.isVisible());
        QCOMPARE(finished.size(), 0);
        countdown.stopCountdown(); // a second stop does nothing
        countdown.blockUntilFinished();
        QCOMPARE(finished.size(), 0);
    }

    void hintRow_followsTheRecordingShortcut_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("row");
        QTest::newRow("no setting") << QVariant() << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("None") << QVariant(QStringLiteral("None")) << false;
        QTest::newRow("Alt+F9") << QVariant(QStringLiteral("Alt+F9")) << true;
    }

    void hintRow_followsTheRecordingShortcut()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, row);
        if (stored.isValid())
            QSettings().setValue(QStringLiteral("hotkeys/recording"), stored);
        SCCountdownWidget countdown;
        countdown.startCountdown(3);
        auto* dial = countdown.findChild<SCCountdownDial*>();
        QCOMPARE(countdown.size(), QSize(200, 246));
        const QList<QLabel*> labels = countdown.findChildren<QLabel*>();
        QCOMPARE(labels.size(), row ? 2 : 0);
        if (row) {
            QCOMPARE(dial->y(), 0);
            QCOMPARE(labels.at(1)->text(), stored.toString());
            QCOMPARE(labels.at(0)->text(), QStringLiteral("Start/Stop"));
            QCOMPARE(labels.at(0)->parentWidget()->y(), 214);
        } else {
            QCOMPARE(dial->y(), 23);
        }
        countdown.stopCountdown();
    }
};

int runCountdownTests(int argc, char** argv)
{
    TestCountdown test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-countdown.moc"
