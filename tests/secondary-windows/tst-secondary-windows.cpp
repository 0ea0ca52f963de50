// The permissions review window with the "Zentravo Speaker" installer, and the update, schedule and
// about windows, on the offscreen platform with fake permissions, a fake sound server and a loopback
// HTTP server.

#include "platform/macos-permission-handler-fake.h"
#include "platform/pulse-fake-sink-table.h"
#include "platform/pulse-speaker-setup.h"
#include "sc-loopback-http-server.h"
#include "sc-test-env.h"
#include "windows/sc-about-window.h"
#include "windows/sc-review-app-permissions-window.h"
#include "windows/sc-schedule-window.h"
#include "windows/sc-upgrade-window.h"

#include <pulse/def.h>

#include <QDateTimeEdit>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <memory>

namespace {

constexpr int kWaitMs = 5000;

const QString kMultiOutput = QStringLiteral("ZentravoMultiOutputDevice");

PulseSink sink(const QString& name, const QString& description, const QStringList& members = {})
{
    return PulseSink { name, description, members };
}

std::shared_ptr<PulseFakeSinkTable> speakersOnly()
{
    return std::make_shared<PulseFakeSinkTable>(
        QList<PulseSink> { sink("speakers", "Built-in Audio") }, QStringLiteral("speakers"));
}

bool hasSink(PulseSinkTable& table, const QString& name)
{
    for (const PulseSink& s : table.sinks()) {
        if (s.name == name)
            return true;
    }
    return false;
}

// A sound server that holds the installation in its first step until the test lets it go.
class HeldSinkTable : public PulseFakeSinkTable {
public:
    HeldSinkTable() : PulseFakeSinkTable({ sink("speakers", "Built-in Audio") }, QStringLiteral("speakers")) { }

    int createNullSink(const QString& name, const QString& description) override
    {
        entered.release();
        gate.acquire();
        return PulseFakeSinkTable::createNullSink(name, description);
    }

    QSemaphore entered;
    QSemaphore gate;
};

template <typename T> T* child(QWidget* window, const char* name)
{
    return window->findChild<T*>(QString::fromLatin1(name));
}

QTimer* timerWithInterval(QObject* owner, int interval)
{
    for (QTimer* timer : owner->findChildren<QTimer*>()) {
        if (timer->interval() == interval)
            return timer;
    }
    return nullptr;
}


QByteArray linuxDocument(const QString& version, const QJsonArray& change = {})
{
    const QJsonObject member { { "version", version }, { "size", "88.2 MB" }, { "date", "2026-12-01" },
        { "url", "https://example.com/zentravo.deb" }, { "change", change } };
    return QJsonDocument(QJsonObject { { "linux", member } }).toJson();
}

SCEndpoints updateHost(const QString& host)
{
    SCEndpoints endpoints;
    endpoints.updateHost = host;
    return endpoints;
}

int page(SCUpgradeWindow& window)
{
    return child<QStackedWidget>(&window, "stackedWidget")->currentIndex();
}

QString checkingText(SCUpgradeWindow& window)
{
    return child<QLabel>(&window, "checkingLabel")->text();
}

}

class TestSecondaryWindows : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePermissionHandler> permissions;

private slots:
    void initTestCase() { QCoreApplication::setApplicationVersion(QStringLiteral("4.5.0")); }

    void init()
    {
        permissions = std::make_unique<FakePermissionHandler>();
        setPulseSinkTable(speakersOnly());
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)).removeRecursively();
    }

    void cleanup()
    {
        permissions.reset();
        setPulseSinkTable(nullptr);
    }

    // --- Permissions review -------------------------------------------------------------------

    void review_allGranted_fourGreenButtonsAndNoSignal()
    {
        permissions->setMediaStatus(PermissionHandler::MediaType::Video, PermissionHandler::Authorized);
        permissions->setMediaStatus(PermissionHandler::MediaType::Audio, PermissionHandler::Authorized);
        permissions->setScreenRecordingGranted(true);
        permissions->setAccessibilityTrusted(true);

        SCReviewAppPermissionsWindow window(nullptr);
        QSignalSpy camera(&window, &SCReviewAppPermissionsWindow::cameraPermissionGranted);
        QTimer* poll = timerWithInterval(&window, 1000);
        QVERIFY(poll && poll->isActive());
        poll->setInterval(10);
        QTest::qWait(50);

        for (const char* name : { "openScreenRecordingPreferencesBtn", "requestCameraAccessBtn",
                 "requestMicrophoneAccessBtn", "openAccessibilityPreferencesBtn" }) {
            auto* button = child<QPushButton>(&window, name);
            QCOMPARE(button->text(), QStringLiteral("Access granted"));
            QVERIFY(!button->isEnabled());
            QVERIFY(button->property("granted").toBool());
        }
        QCOMPARE(camera.count(), 0);
        // The server answers, so the output's row is offered, not yet installed.
        QVERIFY(!child<QWidget>(&window, "audioWidget")->isHidden());
        QCOMPARE(child<QPushButton>(&window, "installDriverBtn")->text(), QStringLiteral("Install Driver"));
    }

    void review_cameraGrantedRevokedGranted_emitsOnEachGrant()
    {
        SCReviewAppPermissionsWindow window(nullptr);
        QSignalSpy camera(&window, &SCReviewAppPermissionsWindow::cameraPermissionGranted);
        QTimer* poll = timerWithInterval(&window, 1000);
        QVERIFY(poll);
        poll->setInterval(5);
        auto* button = child<QPushButton>(&window, "requestCameraAccessBtn");

        const QList<PermissionHandler::AuthorizationStatus> answers { PermissionHandler::Authorized,
            PermissionHandler::Denied, PermissionHandler::Authorized };
        for (const auto status : answers) {
            permissions->setMediaStatus(PermissionHandler::MediaType::Video, status);
            const bool granted = status == PermissionHandler::Authorized;
            QVERIFY(SCTestEnv::waitFor([&] { return button->property("granted").toBool() == granted; }, kWaitMs));
            QCOMPARE(button->isEnabled(), !granted);
            QCOMPARE(button->text(), granted ? QStringLiteral("Access granted") : QStringLiteral("Request Access"));
        }
        QTest::qWait(30);
        QCOMPARE(camera.count(), 2);
    }

    void review_deniedRequest_opensPane()
    {
        permissions->setMediaStatus(PermissionHandler::MediaType::Audio, PermissionHandler::Denied);
        SCReviewAppPermissionsWindow window(nullptr);
        child<QPushButton>(&window, "requestMicrophoneAccessBtn")->click();
        child<QPushButton>(&window, "openAccessibilityPreferencesBtn")->click();
        QCOMPARE(permissions->openedPanes(), (QStringList { "Microphone", "Accessibility" }));
    }

    void review_closedOnceForContinueAndForClose_data()
    {
        QTest::addColumn<bool>("byContinue");
        QTest::newRow("continue") << true;
        QTest::newRow("close") << false;
    }

    void review_closedOnceForContinueAndForClose()
    {
        QFETCH(bool, byContinue);
        SCReviewAppPermissionsWindow window(nullptr);
        QSignalSpy closed(&window, &SCReviewAppPermissionsWindow::closed);
        window.show();
        if (byContinue)
            child<QPushButton>(&window, "continueBtn")->click();
        else
            window.close();
        QCOMPARE(closed.count(), 1);
        QVERIFY(!timerWithInterval(&window, 1000)->isActive());
    }

    void review_withoutSoundServer_hasNoDriverRow()
    {
        auto table = speakersOnly();
        table->setReachable(false);
        setPulseSinkTable(table);
        SCReviewAppPermissionsWindow window(nullptr);
        QVERIFY(child<QWidget>(&window, "audioWidget")->isHidden());
    }

    void review_speakerPresent_showsInstalled()
    {
        setPulseSinkTable(std::make_shared<PulseFakeSinkTable>(
            QList<PulseSink> { sink("speakers", "Built-in Audio"), sink("ZentravoSpeaker", "Zentravo Speaker") },
            QStringLiteral("speakers")));
        SCReviewAppPermissionsWindow window(nullptr);
        auto* button = child<QPushButton>(&window, "installDriverBtn");
        QCOMPARE(button->text(), QStringLiteral("Driver Installed"));
        QVERIFY(!button->isEnabled());
        QVERIFY(button->property("granted").toBool());
    }

    // --- Installer ----------------------------------------------------------------------------

    void install_showsDotsWhileRunningThenInstalls()
    {
        auto table = std::make_shared<HeldSinkTable>();
        setPulseSinkTable(table);
        SCReviewAppPermissionsWindow window(nullptr);
        QSignalSpy installed(&window, &SCReviewAppPermissionsWindow::audioDriverInstalled);
        QSignalSpy notInstalled(&window, &SCReviewAppPermissionsWindow::audioDriverNotInstalled);
        auto* button = child<QPushButton>(&window, "installDriverBtn");

        button->click();
        QVERIFY(table->entered.tryAcquire(1, kWaitMs));
        QCOMPARE(button->text(), QStringLiteral("Installing Driver"));
        QVERIFY(!button->isEnabled());
        QCOMPARE(permissions->requests().value(0), QStringLiteral("microphone"));

        QTimer* tick = timerWithInterval(&window, 400);
        QVERIFY(tick && tick->isActive());
        QStringList seen;
        for (int i = 0; i < 5; ++i) {
            QVERIFY(QTest::qWaitFor([&] { return !tick->isActive() || button->text() != (seen.isEmpty() ? QStringLiteral("Installing Driver") : seen.last()); }, kWaitMs));
            seen << button->text();
        }
        QCOMPARE(seen, (QStringList { "Installing Driver.", "Installing Driver..", "Installing Driver...",
                           "Installing Driver", "Installing Driver." }));

        table->gate.release();
        QVERIFY(SCTestEnv::waitFor([&] { return installed.count() == 1; }, kWaitMs));
        QCOMPARE(notInstalled.count(), 0);
        QCOMPARE(button->text(), QStringLiteral("Driver Installed"));
        QVERIFY(!button->isEnabled());
        QVERIFY(button->property("granted").toBool());
        QVERIFY(!tick->isActive());
        QVERIFY(hasSink(*table, "ZentravoSpeaker"));
        QCOMPARE(table->defaultSink(), kMultiOutput);
    }

    void install_failingCombineStep_endsNotInstalled_retryInstalls()
    {
        auto table = std::make_shared<PulseFakeSinkTable>(
            QList<PulseSink> { sink("speakers", "Built-in Audio"), sink("ZentravoSpeaker", "Zentravo Speaker") },
            QStringLiteral("speakers"));
        setPulseSinkTable(table);
        SCReviewAppPermissionsWindow window(nullptr);
        // Present output but no multi-output device yet: the first change the installer makes is the
        // combine step.
        auto* button = child<QPushButton>(&window, "installDriverBtn");
        button->setEnabled(true);
        QSignalSpy installed(&window, &SCReviewAppPermissionsWindow::audioDriverInstalled);
        QSignalSpy notInstalled(&window, &SCReviewAppPermissionsWindow::audioDriverNotInstalled);

        table->failNextChange(PA_ERR_NOENTITY);
        button->click();
        QVERIFY(SCTestEnv::waitFor([&] { return notInstalled.count() == 1; }, kWaitMs));
        QCOMPARE(installed.count(), 0);
        QCOMPARE(button->text(), QStringLiteral("Install Driver"));
        QVERIFY(button->isEnabled());
        QVERIFY(!button->property("granted").toBool());
        QVERIFY(!hasSink(*table, kMultiOutput));

        button->click();
        QVERIFY(SCTestEnv::waitFor([&] { return installed.count() == 1; }, kWaitMs));
        QCOMPARE(notInstalled.count(), 1);
        QCOMPARE(button->text(), QStringLiteral("Driver Installed"));
        QCOMPARE(table->defaultSink(), kMultiOutput);
    }

    void install_windowClosedMidTask_taskFinishesWithoutWindow()
    {
        auto table = std::make_shared<HeldSinkTable>();
        setPulseSinkTable(table);
        auto* window = new SCReviewAppPermissionsWindow(nullptr);
        window->setAttribute(Qt::WA_DeleteOnClose);
        QPointer<SCReviewAppPermissionsWindow> guard(window);
        child<QPushButton>(window, "installDriverBtn")->click();
        QVERIFY(table->entered.tryAcquire(1, kWaitMs));
        window->show();
        window->close();
        QVERIFY(SCTestEnv::waitFor([&] { return guard.isNull(); }, kWaitMs));
        table->gate.release();
        QVERIFY(SCTestEnv::waitFor([&] { return table->defaultSink() == kMultiOutput; }, kWaitMs));
        QTest::qWait(20);
    }

    void startupFiles_pulseAudio_includeSystemScriptFirstAndOnce()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(PulseSpeakerSetup::addToServerStartup(QStringLiteral("pulseaudio")));
        QVERIFY(PulseSpeakerSetup::addToServerStartup(QStringLiteral("pulseaudio")));
        const QString script = config + "/pulse/zentravo-speaker.pa";
        QCOMPARE(PulseSpeakerSetup::startupFilePath(QStringLiteral("pulseaudio")), script);
        QCOMPARE(SCTestEnv::readText(config + "/pulse/default.pa"),
            QStringLiteral(".include /etc/pulse/default.pa\n.include %1\n").arg(script));
        QVERIFY(SCTestEnv::readText(script).contains(
            "load-module module-null-sink sink_name=ZentravoSpeaker "
            "sink_properties='device.description=\"Zentravo Speaker\"'\n"));
    }

    void startupFiles_pulseAudio_userScriptKeptAndExtended()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(config + "/pulse"));
        QFile own(config + "/pulse/default.pa");
        QVERIFY(own.open(QIODevice::WriteOnly));
        own.write("load-module module-native-protocol-unix");
        own.close();
        QVERIFY(PulseSpeakerSetup::addToServerStartup(QStringLiteral("pulseaudio")));
        QVERIFY(PulseSpeakerSetup::addToServerStartup(QStringLiteral("pulseaudio")));
        QCOMPARE(SCTestEnv::readText(config + "/pulse/default.pa"),
            QStringLiteral("load-module module-native-protocol-unix\n.include %1/pulse/zentravo-speaker.pa\n").arg(config));
    }

    void startupFiles_pipeWire_dropIn()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString server = QStringLiteral("PulseAudio (on PipeWire 0.3.65)");
        QVERIFY(PulseSpeakerSetup::addToServerStartup(server));
        const QString dropIn = config + "/pipewire/pipewire-pulse.conf.d/zentravo-speaker.conf";
        QCOMPARE(PulseSpeakerSetup::startupFilePath(server), dropIn);
        const QString text = SCTestEnv::readText(dropIn);
        QVERIFY(text.contains("pulse.cmd = ["));
        QVERIFY2(text.contains("{ cmd = \"load-module\" args = \"module-null-sink sink_name=ZentravoSpeaker "
                               "sink_properties='device.description=\\\"Zentravo Speaker\\\"'\" flags = [ \"nofail\" ] }"),
            qPrintable(text));
        QVERIFY(!QFile::exists(config + "/pulse/default.pa"));
    }

    void startupFiles_unwritableFolder_failsInstall()
    {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QVERIFY(QDir().mkpath(config));
        QFile blocker(config + "/pulse");
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        QString failure;
        QVERIFY(!PulseSpeakerSetup::install(&failure));
        QVERIFY(!failure.isEmpty());
        auto table = pulseSinkTable();
        QVERIFY(!hasSink(*table, kMultiOutput));
    }

    // --- Update window ------------------------------------------------------------------------

    void update_versionTable_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("expectedPage");
        QTest::newRow("equal") << "4.5.0" << 1;
        QTest::newRow("fewer segments") << "4.5" << 1;
        QTest::newRow("older") << "4.4.9" << 1;
        QTest::newRow("newer patch") << "4.5.1" << 2;
        QTest::newRow("newer minor, two digits") << "4.10.0" << 2;
        QTest::newRow("suffix ignored") << "4.6.0-beta" << 2;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("malformed") << "version four" << 1;
    }

    void update_versionTable()
    {
        QFETCH(QString, version);
        QFETCH(int, expectedPage);
        SCLoopbackHttpServer server;
        server.status = 200;
        server.body = linuxDocument(version, QJsonArray { "one", "two", "three" });
        SCUpgradeWindow window(nullptr, {}, updateHost(server.base()));
        QVERIFY(SCTestEnv::waitFor([&] { return page(window) != 0; }, kWaitMs));
        QCOMPARE(page(window), expectedPage);
        QCOMPARE(server.targets(), (QList<QByteArray> { "/zentravo/upgrade.json" }));
        if (expectedPage == 1) {
            QCOMPARE(child<QLabel>(&window, "currentVersionLabel")->text(), QStringLiteral("4.5.0"));
        } else {
            QCOMPARE(child<QLabel>(&window, "newVersionLabel")->text(), version);
            QCOMPARE(child<QLabel>(&window, "sizeLabel")->text(), QStringLiteral("88.2 MB"));
            QCOMPARE(child<QTextEdit>(&window, "upgradeInfoTextEdit")->toPlainText(), QStringLiteral("one\ntwo\nthree\n"));
        }
    }

    void update_unusableAnswers_sayCheckFailed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("not JSON") << 200 << QByteArray("<html>maintenance</html>");
        QTest::newRow("empty object") << 200 << QByteArray("{}");
        QTest::newRow("no linux member") << 200 << QByteArray(R"({"mac":{"version":"9.0.0"}})");
        QTest::newRow("404") << 404 << QByteArray("{}");
    }

    void update_unusableAnswers_sayCheckFailed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        SCLoopbackHttpServer server;
        server.status = status;
        server.body = body;
        SCUpgradeWindow window(nullptr, {}, updateHost(server.base()));
        QVERIFY(SCTestEnv::waitFor([&] { return checkingText(window) == "Could not check for updates."; }, kWaitMs));
        QCOMPARE(page(window), 0);
        QCOMPARE(server.targets().size(), 1);
    }

    void update_refusedOrSilentHost_saysCheckFailed()
    {
        quint16 closedPort = 0;
        {
            SCLoopbackHttpServer gone;
            closedPort = gone.port();
        }
        SCUpgradeWindow refused(nullptr, {}, updateHost(QStringLiteral("http://127.0.0.1:%1").arg(closedPort)));
        QVERIFY(SCTestEnv::waitFor([&] { return checkingText(refused) == "Could not check for updates."; }, kWaitMs));

        SCLoopbackHttpServer silent;
        silent.answer = false;
        SCUpgradeWindow waiting(nullptr, {}, updateHost(silent.base()), 300);
        QVERIFY(SCTestEnv::waitFor([&] { return checkingText(waiting) == "Could not check for updates."; }, kWaitMs));
        QCOMPARE(page(waiting), 0);
    }

    void update_documentGivenOrNoHost_sendsNothing()
    {
        SCLoopbackHttpServer server;
        server.status = 200;
        server.body = linuxDocument("9.0.0");
        const QJsonObject document = QJsonDocument::fromJson(linuxDocument("9.0.0")).object();
        SCUpgradeWindow given(nullptr, document, updateHost(server.base()));
        QCOMPARE(page(given), 2);
        SCUpgradeWindow noHost(nullptr, {}, updateHost(QString()));
        QCOMPARE(checkingText(noHost), QStringLiteral("Could not check for updates."));
        QTest::qWait(100);
        QVERIFY(server.targets().isEmpty());
    }

    void update_valuesShownAsPlainText()
    {
        QJsonObject member { { "version", "9.0.0 <b>beta</b>" }, { "size", "<img src=x>" }, { "date", "<i>d</i>" },
            { "url", "https://example.com" } };
        SCUpgradeWindow window(nullptr, QJsonObject { { "linux", member } }, updateHost(QString()));
        for (const char* name : { "newVersionLabel", "sizeLabel", "releaseDateLabel" })
            QCOMPARE(child<QLabel>(&window, name)->textFormat(), Qt::PlainText);
        QCOMPARE(child<QLabel>(&window, "sizeLabel")->text(), QStringLiteral("<img src=x>"));
    }

    // --- Schedule window ----------------------------------------------------------------------

    void schedule_fillIns_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("expectedStop");
        const QDate day(2026, 12, 17);
        QTest::newRow("morning") << QDateTime(day, QTime(10, 0)) << QDateTime(day, QTime(11, 0, 30));
        QTest::newRow("before midnight") << QDateTime(day, QTime(23, 30)) << QDateTime(day.addDays(1), QTime(0, 30, 30));
    }

    void schedule_fillIns()
    {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, expectedStop);
        QDateTime clock = now;
        SCScheduleWindow window(nullptr, [&] { return clock; });
        auto* start = child<QDateTimeEdit>(&window, "startDateTimeEdit");
        auto* stop = child<QDateTimeEdit>(&window, "endDateTimeEdit");
        QCOMPARE(start->text(), QStringLiteral("--/--/-- --:--:--"));

        clock = now.addSecs(30);
        QTest::mouseClick(start->findChild<QLineEdit*>(), Qt::LeftButton);
        QTest::mouseClick(stop->findChild<QLineEdit*>(), Qt::LeftButton);
        QCOMPARE(start->dateTime(), now.addSecs(30));
        QCOMPARE(stop->dateTime(), expectedStop);

        QSignalSpy set(&window, &SCScheduleWindow::scheduledRangeSet);
        window.show();
        child<QPushButton>(&window, "setBtn")->click();
        QCOMPARE(set.count(), 1);
        const auto range = set.first().first().value<std::pair<int, int>>();
        QCOMPARE(range.first, int(now.addSecs(30).toSecsSinceEpoch()));
        QCOMPARE(range.second, int(expectedStop.toSecsSinceEpoch()));
        QVERIFY(window.isHidden());
    }

    void schedule_tomorrowIsSentAsTomorrow_clearResets()
    {
        const QDateTime now(QDate(2026, 12, 17), QTime(9, 0));
        SCScheduleWindow window(nullptr, [&] { return now; });
        auto* start = child<QDateTimeEdit>(&window, "startDateTimeEdit");
        auto* stop = child<QDateTimeEdit>(&window, "endDateTimeEdit");
        const QDateTime tomorrowTen(QDate(2026, 12, 18), QTime(10, 0));
        start->setDateTime(tomorrowTen);
        stop->setDateTime(tomorrowTen.addSecs(1800));
        const auto range = window.getScheduledRange();
        QCOMPARE(range.first, int(tomorrowTen.toSecsSinceEpoch()));
        QCOMPARE(range.second, int(tomorrowTen.addSecs(1800).toSecsSinceEpoch()));

        QSignalSpy cleared(&window, &SCScheduleWindow::scheduledRangeClear);
        window.show();
        child<QPushButton>(&window, "clearBtn")->click();
        QCOMPARE(cleared.count(), 1);
        QCOMPARE(start->text(), QStringLiteral("--/--/-- --:--:--"));
        QCOMPARE(stop->text(), QStringLiteral("--/--/-- --:--:--"));
        QVERIFY(window.isVisible());
    }

    void schedule_closeHidesAndKeepsWindow()
    {
        QPointer<SCScheduleWindow> window = new SCScheduleWindow(nullptr);
        window->show();
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window.isNull());
        QVERIFY(window->isHidden());
        delete window;
    }

    void schedule_arrowOnEmptyEdit_startsFromNow_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Up") << int(Qt::Key_Up);
        QTest::newRow("Down") << int(Qt::Key_Down);
        QTest::newRow("Page Down") << int(Qt::Key_PageDown);
    }

    // An arrow key on an empty edit starts it from now (the stop from an hour later); the next one
    // steps from there.
    void schedule_arrowOnEmptyEdit_startsFromNow()
    {
        QFETCH(int, key);
        const QDateTime now(QDate(2026, 12, 18), QTime(6, 0, 5));
        SCScheduleWindow window(nullptr, [&] { return now; });
        auto* start = child<QDateTimeEdit>(&window, "startDateTimeEdit");
        auto* stop = child<QDateTimeEdit>(&window, "endDateTimeEdit");
        window.show();
        QTest::keyClick(start, Qt::Key(key));
        QTest::keyClick(stop, Qt::Key(key));
        QCOMPARE(start->dateTime(), now);
        QCOMPARE(stop->dateTime(), now.addSecs(3600));
        QTest::keyClick(start, Qt::Key_Down);
        QCOMPARE(start->dateTime(), now.addMonths(-1));
    }

    void schedule_typedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QDateTime>("expected"); // null: the entry is refused
        const QDate day(2026, 12, 18);
        QTest::newRow("every digit") << "12/18/2026 06:11:40" << QDateTime(day, QTime(6, 11, 40));
        QTest::newRow("short sections") << "1/8/2027 6:1:4" << QDateTime(QDate(2027, 1, 8), QTime(6, 1, 4));
        QTest::newRow("earlier today") << "12/18/2026 05:00:00" << QDateTime(day, QTime(5, 0));
        QTest::newRow("no such day") << "2/30/2027 10:00:00" << QDateTime();
        QTest::newRow("no such hour") << "12/18/2026 25:00:00" << QDateTime();
        QTest::newRow("no such month") << "13/1/2027 10:00:00" << QDateTime();
    }

    // Text typed into a filled-in edit means what it says, section by section, or the edit is marked
    // and Set stays off until Clear or an arrow.
    void schedule_typedText()
    {
        QFETCH(QString, typed);
        QFETCH(QDateTime, expected);
        const QDateTime now(QDate(2026, 12, 18), QTime(6, 30));
        SCScheduleWindow window(nullptr, [&] { return now; });
        auto* start = child<QDateTimeEdit>(&window, "startDateTimeEdit");
        auto* set = child<QPushButton>(&window, "setBtn");
        window.show();
        QTest::mouseClick(start->findChild<QLineEdit*>(), Qt::LeftButton);
        QCOMPARE(start->dateTime(), now);
        QTest::keyClicks(start, typed);
        if (expected.isValid()) {
            QCOMPARE(start->dateTime(), expected);
            QCOMPARE(start->text(), expected.toString(QStringLiteral("M/d/yyyy HH:mm:ss")));
            QVERIFY(set->isEnabled());
            QVERIFY(!start->property("refused").toBool());
            return;
        }
        QVERIFY(start->property("refused").toBool());
        QVERIFY(!set->isEnabled());
        QSignalSpy sent(&window, &SCScheduleWindow::scheduledRangeSet);
        QTest::mouseClick(set, Qt::LeftButton);
        QCOMPARE(sent.count(), 0);
        QVERIFY(window.isVisible());
        child<QPushButton>(&window, "clearBtn")->click();
        QVERIFY(set->isEnabled());
        QCOMPARE(start->text(), QStringLiteral("--/--/-- --:--:--"));
    }

    // --- About window -------------------------------------------------------------------------

    void about_layoutAndLink_data()
    {
        QTest::addColumn<QString>("webHost");
        QTest::addColumn<bool>("linkShown");
        QTest::newRow("host") << "https://zentravo.example/" << true;
        QTest::newRow("no host") << "" << false;
    }

    void about_layoutAndLink()
    {
        QFETCH(QString, webHost);
        QFETCH(bool, linkShown);
        SCEndpoints endpoints;
        endpoints.webHost = webHost;
        SCAboutWindow window(nullptr, endpoints);
        QCOMPARE(window.minimumSize(), window.maximumSize());
        QCOMPARE(child<QLabel>(&window, "currentVersionLabel")->text(), QStringLiteral("4.5.0"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        auto* title = child<QWidget>(&window, "titleWidget");
        QCOMPARE(title->findChildren<QWidget*>(Qt::FindDirectChildrenOnly),
            (QList<QWidget*> { child<QLabel>(&window, "aboutLabel") }));
        QVERIFY(!child<QPushButton>(&window, "closeBtn") || child<QPushButton>(&window, "closeBtn")->parent() != title);

        auto* link = child<QLabel>(&window, "homeURLLabel");
        QCOMPARE(!link->isHidden(), linkShown);
        QCOMPARE(!child<QLabel>(&window, "label_4")->isHidden(), linkShown);
        if (linkShown) {
            QVERIFY(link->openExternalLinks());
            QVERIFY(link->text().contains("href=\"https://zentravo.example/zentravo/\""));
        }
        QVERIFY(child<QLabel>(&window, "label_5")->isHidden()); // no legal notice configured

        // The card ends where its last shown row does: no empty band is kept for hidden rows.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* card = child<QWidget>(&window, "aboutContentCard");
        QCOMPARE(!child<QWidget>(&window, "aboutDivider")->isHidden(), linkShown);
        const QWidget* last = linkShown ? child<QWidget>(&window, "homeURLLabel") : child<QWidget>(&window, "plainTextEdit");
        const int lastBottom = last->mapTo(card, QPoint(0, last->height())).y();
        QCOMPARE(card->height() - lastBottom, 9); // the card's bottom margin
        QCOMPARE(window.width(), 420);
        QCOMPARE(window.height(), 264 - (198 - card->height()));
        QVERIFY(window.height() < 264);
    }
};

QTEST_MAIN(TestSecondaryWindows)
#include "tst-secondary-windows.moc"
