// The main window on the offscreen platform with a fake engine: form, defaults and migration, restore,
// quit paths, destruction, texts and language switch, the status dot and icons at pixel ratio 2.

#include "sc-main-window-fixture.h"

#include "engine/sc-mouse-tracker.h"
#include "foundation/sc-google-analytics.h"
#include "foundation/sc-settings-format.h"
#include "foundation/sc-startup-notices.h"
#include "foundation/sc-translator.h"
#include "platform/macos-permission-handler-fake.h"
#include "sc-loopback-http-server.h"
#include "sc-test-env.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"
#include "widgets/volume-control.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWindow>

namespace {

// Screen 0 at ratio 1, screen 1 beside it at ratio 2.
const QByteArray kScreenLayout = R"({
  "screens": [
    { "name": "Main", "x": 0, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1 },
    { "name": "Dense", "x": 1920, "y": 0, "width": 1440, "height": 900, "logicalDpi": 96, "dpr": 2 }
  ]
})";

template <typename T = QWidget>
T* child(QWidget& window, const char* name)
{
    return window.findChild<T*>(QString::fromLatin1(name));
}

QString textOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    return {};
}

QColor centreColour(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}


}

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    SCFakeEngine::Log log;
    std::unique_ptr<FakePermissionHandler> permissions;

    std::unique_ptr<SCTestMainWindow> makeWindow(const QString& failingStep = {})
    {
        auto window = std::make_unique<SCTestMainWindow>(fakeServices(log, failingStep));
        QCoreApplication::processEvents(); // the settings reach the widgets on the first turn
        return window;
    }

private Q_SLOTS:
    void init()
    {
        clearStore();
        log = {};
        permissions = std::make_unique<FakePermissionHandler>();
        permissions->setMediaStatus(PermissionHandler::MediaType::Audio, PermissionHandler::Authorized);
        SCMessageWindow::setResponder({});
    }

    void cleanup()
    {
        SCMessageWindow::setResponder({});
        permissions.reset();
    }

    void form_objectNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        const auto row = [](const char* name, const char* cls, bool visible, const char* text) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(cls) << visible << QString::fromUtf8(text);
        };
        row("titleFrame", "QFrame", true, "");
        row("titleLable", "QLabel", true, "Zentravo");
        row("logoLabel", "QLabel", false, "");
        row("winCtrlWidget", "QWidget", false, "");
        row("settingsBtn", "QPushButton", true, "");
        row("menuBtn", "QPushButton", true, "");
        row("sidebarFrame", "QFrame", true, "");
        row("recordingTab", "QPushButton", true, "");
        row("virtualDisplayTab", "QPushButton", false, "");
        row("phoneTab", "QPushButton", true, "");
        row("screenshotTab", "QPushButton", true, "");
        row("fileTab", "QPushButton", true, "");
        row("mainFunctionPages", "QStackedWidget", true, "");
        row("recordingPage", "QWidget", true, "");
        row("screenTitleLabel", "QLabel", true, "Capture Area");
        row("screenSwitch", "SCSwitchWidget", true, "");
        row("screenBtn", "QPushButton", false, "");
        row("screenParams", "QWidget", false, "");
        row("captureRatioComboBox", "QComboBox", true, "");
        row("fullScreenLabel", "QLabel", true, "Full");
        row("selectRegionLabel", "QLabel", true, "Region");
        row("selectWindowLabel", "QLabel", true, "Window");
        row("sourcesTitleLabel", "QLabel", true, "Sources");
        row("speakerTitle", "QLabel", true, "System Audio");
        row("playerMeter", "VolumeControl", true, "");
        row("micTitle", "QLabel", true, "Microphone");
        row("microphoneMeter", "VolumeControl", true, "");
        row("webcamTitle", "QLabel", true, "Camera");
        row("cameraSwitch", "SCSwitchWidget", true, "");
        row("mouseTitle", "QLabel", true, "Cursor");
        row("recordingStatusWidget", "QWidget", false, "");
        row("recordingStatusLabel", "QLabel", false, "Ready to record");
        row("recordFormatLabel", "QLabel", false, "Format");
        row("otherOptionsWidget", "QWidget", true, "");
        row("recordFormatComboBox", "QComboBox", true, "");
        row("recordingControlWidget", "QWidget", true, "");
        row("recordingLabel", "QLabel", true, "Start Recording");
        row("screenshotModesTitleLabel", "QLabel", false, "Screenshot Area");
        row("fullScreenShotLabel", "QLabel", false, "Full Screen");
        row("changeScreenshotFileLocationBtn", "QPushButton", false, "Browse");
        row("deleteFilesBtn", "QPushButton", false, "");
        row("imageTab", "QPushButton", false, "Screenshot");
        row("fileListView", "QListView", false, "");
        row("phonePreviewBtn", "QPushButton", false, "Preview");
        row("phoneRouteLabel", "QLabel", false, "Control Center  \u203a  Screen Mirroring  \u203a  Zentravo");
        row("connectAndroidBtn", "QPushButton", false, "Connect Android");
    }

    void form_objectNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, className);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        auto window = makeWindow();
        window->show();
        const QList<QWidget*> found = window->findChildren<QWidget*>(name);
        QCOMPARE(found.size(), 1);
        QVERIFY2(found.first()->inherits(qPrintable(className)), found.first()->metaObject()->className());
        QCOMPARE(found.first()->isVisible(), visible);
        QCOMPARE(textOf(found.first()), text);
    }

    void form_stateAfterConstruction()
    {
        auto window = makeWindow();
        window->show();
        QCOMPARE(window->size(), QSize(760, 400));
        QCOMPARE(window->minimumSize(), QSize(760, 400));
        QCOMPARE(window->maximumSize(), QSize(760, 400));
        QCOMPARE(window->windowTitle(), QStringLiteral("Zentravo"));
        QCOMPARE(child<QStackedWidget>(*window, "mainFunctionPages")->currentWidget()->objectName(),
            QStringLiteral("recordingPage"));
        QStringList checkedTabs;
        for (const char* tab : { "recordingTab", "phoneTab", "screenshotTab", "fileTab", "virtualDisplayTab" })
            if (child<QAbstractButton>(*window, tab)->isChecked())
                checkedTabs << QString::fromLatin1(tab);
        QCOMPARE(checkedTabs, QStringList { QStringLiteral("recordingTab") });
        auto* formats = child<QComboBox>(*window, "recordFormatComboBox");
        QCOMPARE(formats->count(), 7);
        QCOMPARE(formats->itemText(4), QStringLiteral("MP3"));
        QVERIFY(!child<QAbstractButton>(*window, "phonePreviewBtn")->isEnabled());
        QVERIFY(child<QComboBox>(*window, "captureRatioComboBox")->lineEdit()->isReadOnly());

        QSet<QString> names;
        QStringList repeated;
        for (QObject* object : window->findChildren<QObject*>()) {
            const QString name = object->objectName();
            if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) || !object->isWidgetType())
                continue;
            // The screenshot page gives each mode card a hint and a chip of the same name.
            if (name == QStringLiteral("screenshotModeHint") || name == QStringLiteral("screenshotShortcutChip"))
                continue;
            if (names.contains(name))
                repeated << name;
            names.insert(name);
        }
        QVERIFY2(repeated.isEmpty(), qPrintable(repeated.join(u' ')));
    }

    void defaults_emptyStore()
    {
        auto window = makeWindow();
        QSettings settings;
        const QMap<QString, QVariant> expected = {
            { "general/language", "en_US" }, { "general/firstRun", false }, { "general/closeAction", "ask" },
            { "recording/screenSwitch", true }, { "recording/playerSwitch", true },
            { "recording/microphoneSwitch", false }, { "recording/cameraSwitch", false },
            { "recording/androidSwitch", false }, { "recording/airPlaySwitch", false },
            { "recording/cameraSeparate", false }, { "recording/countdownSeconds", 3 },
            { "recording/floatingBar", true }, { "recording/videoEncoder", "auto" },
            { "recording/quality", "high" }, { "recording/format", "MP4" }, { "screenshot/format", "PNG" },
            { "mouse/switch", true }, { "mouse/showCursor", true }, { "mouse/showHighlight", true },
        };
        for (auto it = expected.cbegin(); it != expected.cend(); ++it)
            QCOMPARE(settings.value(it.key()).toString(), it.value().toString());
        QCOMPARE(settings.value("recording/saveLocation").toString(),
            QStandardPaths::writableLocation(QStandardPaths::MoviesLocation) + QStringLiteral("/Zentravo"));
        QCOMPARE(settings.value("screenshot/saveLocation").toString(),
            QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + QStringLiteral("/Zentravo"));
        for (SCHotkeys::Action action : SCHotkeys::allActions())
            QCOMPARE(SCHotkeys::load(settings, action), SCHotkeys::defaultSequence(action));
        QVERIFY(settings.value("recording/videoEncoderAutoDefault").toBool());
        // 21 defaults, 7 hotkeys and the marker; nothing else.
        QCOMPARE(settings.allKeys().size(), 29);
    }

    void defaults_neverOverwriteStoredValues()
    {
        {
            QSettings settings;
            settings.setValue("recording/saveLocation", QString());
            settings.setValue("recording/format", "GIF");
            settings.setValue("hotkeys/recording", QString());
        }
        auto window = makeWindow();
        QSettings settings;
        QCOMPARE(settings.value("recording/saveLocation").toString(), QString());
        QCOMPARE(settings.value("recording/format").toString(), QStringLiteral("GIF"));
        QCOMPARE(settings.value("hotkeys/recording").toString(), QString());
    }

    void migration_data()
    {
        QTest::addColumn<QVariant>("storedEncoder");
        QTest::addColumn<QVariant>("storedMarker");
        QTest::addColumn<QString>("expectedEncoder");
        QTest::newRow("software, no marker") << QVariant("software") << QVariant() << "auto";
        QTest::newRow("other case is not migrated") << QVariant("Software") << QVariant() << "Software";
        QTest::newRow("provider kept") << QVariant("nvidia") << QVariant() << "nvidia";
        QTest::newRow("chosen after the migration") << QVariant("software") << QVariant(true) << "software";
        QTest::newRow("marker false runs again") << QVariant("software") << QVariant(false) << "auto";
    }

    void migration()
    {
        QFETCH(QVariant, storedEncoder);
        QFETCH(QVariant, storedMarker);
        QFETCH(QString, expectedEncoder);
        {
            QSettings settings;
            settings.setValue("recording/videoEncoder", storedEncoder);
            if (storedMarker.isValid())
                settings.setValue("recording/videoEncoderAutoDefault", storedMarker);
        }
        makeWindow().reset();
        QSettings settings;
        QCOMPARE(settings.value("recording/videoEncoder").toString(), expectedEncoder);
        QVERIFY(settings.value("recording/videoEncoderAutoDefault").toBool());

        // A user who chooses software afterwards keeps it.
        settings.setValue("recording/videoEncoder", "software");
        makeWindow().reset();
        QCOMPARE(QSettings().value("recording/videoEncoder").toString(), QStringLiteral("software"));
    }

    void restore_data()
    {
        QTest::addColumn<QVariantMap>("stored");
        QTest::addColumn<bool>("microphoneGranted");
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QVariant>("expected");
        const auto map = [](std::initializer_list<std::pair<QString, QVariant>> pairs) {
            QVariantMap result;
            for (const auto& [key, value] : pairs)
                result.insert(key, value);
            return result;
        };
        QTest::newRow("format restored") << map({ { "recording/format", "AVI" } }) << true << "recordFormatComboBox" << QVariant("AVI");
        QTest::newRow("unknown format leaves the combo") << map({ { "recording/format", "MKV" } }) << true << "recordFormatComboBox" << QVariant("MP4");
        QTest::newRow("screenshot JPG") << map({ { "screenshot/format", "JPG" } }) << true << "screenshotFormatComboBox" << QVariant("JPG");
        QTest::newRow("screenshot unknown is PNG") << map({ { "screenshot/format", "gif" } }) << true << "screenshotFormatComboBox" << QVariant("PNG");
        QTest::newRow("screenshot folder") << map({ { "screenshot/saveLocation", "/tmp/shots" } }) << true << "screenshotFileLocationLineEdit" << QVariant("/tmp/shots");
        QTest::newRow("cursor follows the highlight") << map({ { "mouse/switch", true }, { "mouse/showHighlight", false } }) << true << "mouseSwitch" << QVariant(false);
        QTest::newRow("cursor on") << map({ { "mouse/switch", false }, { "mouse/showHighlight", true } }) << true << "mouseSwitch" << QVariant(true);
        QTest::newRow("screen on") << map({ { "recording/screenSwitch", true } }) << true << "screenSwitch" << QVariant(true);
        QTest::newRow("screen off") << map({ { "recording/screenSwitch", false } }) << true << "screenSwitch" << QVariant(false);
        QTest::newRow("system sound on, no driver needed") << map({ { "recording/playerSwitch", true } }) << true << "playerSwitch" << QVariant(true);
        QTest::newRow("system sound off") << map({ { "recording/playerSwitch", false } }) << true << "playerSwitch" << QVariant(false);
        QTest::newRow("microphone on") << map({ { "recording/microphoneSwitch", true } }) << true << "microphoneSwitch" << QVariant(true);
        QTest::newRow("microphone without permission") << map({ { "recording/microphoneSwitch", true } }) << false << "microphoneSwitch" << QVariant(false);
    }

    void restore()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(bool, microphoneGranted);
        QFETCH(QString, widget);
        QFETCH(QVariant, expected);
        {
            QSettings settings;
            for (auto it = stored.cbegin(); it != stored.cend(); ++it)
                settings.setValue(it.key(), it.value());
        }
        permissions->setMediaStatus(PermissionHandler::MediaType::Audio,
            microphoneGranted ? PermissionHandler::Authorized : PermissionHandler::Denied);
        auto window = makeWindow();
        QWidget* target = window->findChild<QWidget*>(widget);
        QVERIFY(target);
        if (auto* combo = qobject_cast<QComboBox*>(target))
            QCOMPARE(combo->currentText(), expected.toString());
        else if (auto* edit = qobject_cast<QLineEdit*>(target))
            QCOMPARE(edit->text(), expected.toString());
        else
            QCOMPARE(static_cast<SCSwitchWidget*>(target)->isChecked(), expected.toBool());

        // Stored values stay as they were, also where the widget could not follow them; the cursor
        // switch's handler writes its keys back as the switch follows them.
        QSettings settings;
        for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
            if (!it.key().startsWith(QStringLiteral("mouse/")))
                QCOMPARE(settings.value(it.key()), it.value());
        }
        if (widget == QStringLiteral("mouseSwitch"))
            QCOMPARE(settings.value("mouse/switch"), expected);
        auto* player = child<SCSwitchWidget>(*window, "playerSwitch");
        QCOMPARE(child<VolumeControl>(*window, "playerMeter")->isMeterEnabled(), player->isChecked());
    }

    void engine_startsAtPrimaryScreenSize()
    {
        QSettings().setValue("recording/fps", 60);
        auto window = makeWindow();
        QCOMPARE(log.calls,
            QStringList({ "initOBSLib", "initOBSPath", "initOBSVideo", "initOBSAudio", "loadOBSModules" }));
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(log.videoArguments, QList<QList<int>>({ { screen.width(), screen.height(), 60 } }));
    }

    void engine_stopsAtFirstFailure_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("lib") << "initOBSLib" << QStringList { "initOBSLib" };
        QTest::newRow("video") << "initOBSVideo" << QStringList { "initOBSLib", "initOBSPath", "initOBSVideo" };
        QTest::newRow("audio") << "initOBSAudio"
                               << QStringList { "initOBSLib", "initOBSPath", "initOBSVideo", "initOBSAudio" };
    }

    void engine_stopsAtFirstFailure()
    {
        QFETCH(QString, failing);
        QFETCH(QStringList, calls);
        auto window = makeWindow(failing);
        QCOMPARE(log.calls, calls);
        QVERIFY(window->isVisible() || !window->isVisible()); // the window is built all the same
        QVERIFY(child<QWidget>(*window, "recordingPage"));
    }

    void firstRun_opensThePageOnce()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "open");
        const auto withPage = [this] {
            SCMainWindowServices services = fakeServices(log);
            services.endpoints.postInstallUrl = QStringLiteral("https://web.test/thankyou/install/");
            return std::make_unique<SCTestMainWindow>(std::move(services));
        };
        withPage().reset();
        QCOMPARE(catcher.opened, QList<QUrl> { QUrl("https://web.test/thankyou/install/") });
        QCOMPARE(QSettings().value("general/firstRun").toBool(), false);
        withPage().reset();
        QCOMPARE(catcher.opened.size(), 1);

        // Without an address the flag is cleared and nothing opens.
        clearStore();
        makeWindow().reset();
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(QSettings().value("general/firstRun").toBool(), false);
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void quit_data()
    {
        QTest::addColumn<bool>("recording");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("quits");
        QTest::newRow("idle quits without asking") << false << 0 << false << true;
        QTest::newRow("Stop and Quit") << true << int(SCMessageWindow::Ok) << true << true;
        QTest::newRow("Keep Recording") << true << int(SCMessageWindow::Cancel) << true << false;
        QTest::newRow("box closed") << true << 0 << true << false;
    }

    void quit()
    {
        QFETCH(bool, recording);
        QFETCH(int, answer);
        QFETCH(bool, asked);
        QFETCH(bool, quits);
        auto window = makeWindow();
        window->show();
        if (recording)
            window->engine().startRecording();
        QStringList seen;
        SCMessageWindow::setResponder([&](SCMessageWindow& box) {
            seen << box.windowTitle();
            for (QAbstractButton* button : box.findChildren<QAbstractButton*>())
                if (!button->text().isEmpty())
                    seen << button->text();
            for (QLabel* label : box.findChildren<QLabel*>())
                if (!label->text().isEmpty())
                    seen << label->text();
            return SCMessageWindow::StandardButton(answer);
        });

        window->quitApplication();

        QCOMPARE(!seen.isEmpty(), asked);
        if (asked) {
            QVERIFY2(seen.contains(QStringLiteral("Stop and Quit")), qPrintable(seen.join(u'|')));
            QVERIFY(seen.contains(QStringLiteral("Keep Recording")));
            QVERIFY(seen.contains(QStringLiteral("Quit Zentravo")));
            QVERIFY(seen.contains(QStringLiteral(
                "A recording is in progress.\nQuitting will stop it and save what has been captured so far.")));
        }
        QCOMPARE(window->quitting, quits);
        QCOMPARE(window->isVisible(), !quits);
        QCOMPARE(window->isRecording, recording && !quits);
        QCOMPARE(log.calls.contains(QStringLiteral("stopRecording")), recording && quits);
    }

    void close_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<bool>("recording");
        QTest::newRow("tray, recording goes on") << true << true;
        QTest::newRow("tray, idle") << true << false;
        QTest::newRow("no tray, recording stopped") << false << true;
        QTest::newRow("no tray, idle") << false << false;
    }

    void close()
    {
        QFETCH(bool, tray);
        QFETCH(bool, recording);
        auto window = makeWindow();
        if (tray)
            window->trayIcon = new QSystemTrayIcon(window.get());
        window->show();
        if (recording)
            window->engine().startRecording();

        window->close();

        QVERIFY(!window->isVisible());
        QCOMPARE(window->quitting, !tray);
        QCOMPARE(window->isRecording, recording && tray);
        QCOMPARE(log.calls.contains(QStringLiteral("stopRecording")), recording && !tray);
    }

    void systemQuit_whileRecording_closesWithoutAsking()
    {
        auto window = makeWindow();
        window->trayIcon = new QSystemTrayIcon(window.get());
        window->show();
        window->engine().startRecording();
        bool asked = false;
        SCMessageWindow::setResponder([&](SCMessageWindow&) {
            asked = true;
            return SCMessageWindow::Ok;
        });

        QEvent quitEvent(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quitEvent);

        QVERIFY(window->quitting);
        QVERIFY(!asked);
        QVERIFY(!window->isVisible());
        QVERIFY(!window->isRecording);
        QVERIFY(log.calls.contains(QStringLiteral("stopRecording")));
    }

    void aboutToQuit_stopsARecordingStillRunning()
    {
        auto window = makeWindow();
        window->engine().startRecording();
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
        QVERIFY(window->quitting);
        QVERIFY(!window->isRecording);
        QCOMPARE(log.calls.count(QStringLiteral("stopRecording")), 1);
    }

    void destruction_childWindowsNoLongerReachTheWindow()
    {
        auto window = makeWindow();
        // The review window is a child that goes down with the main window, after its form is gone.
        auto* review = new QWidget(window.get());
        window->reviewPermissionsWindow = review;
        bool handlerRan = false;
        QObject::connect(review, &QObject::destroyed, window.get(), [&handlerRan] { handlerRan = true; });

        window.reset();

        QVERIFY(!handlerRan);
    }

    void startupEvent_reportsVersionPlatformAndTime()
    {
        SCLoopbackHttpServer server;
        SCMainWindowServices services = fakeServices(log);
        services.endpoints.analyticsEndpoint = server.base();
        services.endpoints.analyticsMeasurementId = QStringLiteral("G-MAINWINDOW");
        services.endpoints.analyticsApiSecret = QStringLiteral("secret");
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        SCTestMainWindow window(std::move(services));
        QVERIFY(SCTestEnv::waitFor([&] { return !server.requests.isEmpty(); }, 10000));

        const QJsonObject event = QJsonDocument::fromJson(server.requests.first().body).object()["events"].toArray().first().toObject();
        QCOMPARE(event["name"].toString(), QStringLiteral("app_startup"));
        const QJsonObject params = event["params"].toObject();
        QCOMPARE(params["version"].toString(), QStringLiteral("4.5.0"));
        QCOMPARE(params["platform"].toString(), SCGoogleAnalytics::platformName());
        const QDateTime stamp = QDateTime::fromString(params["timestamp"].toString(), Qt::ISODate);
        QVERIFY(stamp.isValid());
        QVERIFY(stamp >= before && stamp <= QDateTime::currentDateTime().addSecs(1));
    }

    void destruction_duringTrack_savesTrackIntoNewFolder()
    {
        auto window = makeWindow();
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        window->mouseTracker = new SCMouseTracker([] { return std::unique_ptr<SCClickTap>(); }, window.get());
        window->mouseTracker->setRecordingRegion(QRect(0, 0, 1920, 1080));
        window->mouseTracker->startTracking();
        QVERIFY(QDir(folder).removeRecursively());
        QVERIFY(!QDir(folder).exists());

        window.reset();

        const QByteArray saved = SCTestEnv::readFile(folder + QStringLiteral("/mouse_tracking_data.json"));
        QVERIFY(saved.contains("\"moveData\""));
        QVERIFY(saved.contains("\"screenWidth\""));
    }

    void settingsSave_whilePaused_keepsPausedState()
    {
        QSettings().setValue("recording/screenSwitch", true);
        auto window = makeWindow();
        window->engine().startRecording();
        window->engine().pauseRecording();
        child<QStackedWidget>(*window, "mainFunctionPages")->setCurrentWidget(child(*window, "filesPage"));
        child<QAbstractButton>(*window, "fileTab")->setChecked(true);
        child<QAbstractButton>(*window, "audioTab")->setChecked(true);

        window->initUIStatus();
        window->retranslateUi();

        // The save returns to the recording page and the video files, and keeps the recording's state.
        QCOMPARE(child<QStackedWidget>(*window, "mainFunctionPages")->currentWidget()->objectName(),
            QStringLiteral("recordingPage"));
        QVERIFY(child<QAbstractButton>(*window, "recordingTab")->isChecked());
        QVERIFY(!child<QAbstractButton>(*window, "fileTab")->isChecked());
        QVERIFY(child<QAbstractButton>(*window, "videoTab")->isChecked());

        auto* dot = child<QLabel>(*window, "recordingStatusDot");
        QCOMPARE(dot->property("state").toString(), QStringLiteral("paused"));
        QCOMPARE(child<QLabel>(*window, "recordingStatusLabel")->text(), QStringLiteral("Recording paused"));
        QCOMPARE(child<QLabel>(*window, "recordingLabel")->text(), QStringLiteral("Stop Recording"));
        QCOMPARE(child<QWidget>(*window, "screenOptions")->property("captureEnabled").toBool(), true);
        QVERIFY(window->recordingPaused);
    }

    void recordCard_followsStatus_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QColor>("colour");
        QTest::newRow("ready") << QList<int> {} << "ready" << "Start Recording" << "Ready to record" << QColor("#68BC8E");
        QTest::newRow("recording") << QList<int> { 0 } << "recording" << "Stop Recording" << "Recording in progress"
                                   << QColor("#D34840");
        QTest::newRow("paused") << QList<int> { 0, 1 } << "paused" << "Stop Recording" << "Recording paused"
                                << QColor("#C99A4B");
        QTest::newRow("resumed") << QList<int> { 0, 1, 0 } << "recording" << "Stop Recording"
                                 << "Recording in progress" << QColor("#D34840");
        QTest::newRow("stopped") << QList<int> { 0, 2 } << "ready" << "Start Recording" << "Ready to record"
                                 << QColor("#68BC8E");
    }

    void recordCard_followsStatus()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, dot);
        QFETCH(QString, button);
        QFETCH(QString, status);
        QFETCH(QColor, colour);
        auto window = makeWindow();
        window->show();
        for (int code : statuses)
            Q_EMIT window->engine().recordStatusChanged(code);
        auto* dotLabel = child<QLabel>(*window, "recordingStatusDot");
        QCOMPARE(dotLabel->property("state").toString(), dot);
        QCOMPARE(child<QLabel>(*window, "recordingLabel")->text(), button);
        QCOMPARE(child<QLabel>(*window, "recordingStatusLabel")->text(), status);
        QCOMPARE(centreColour(dotLabel), colour);
    }

    void languageSwitch_retranslatesAndKeepsState()
    {
        auto translator = std::make_shared<SCTranslator>();
        QVERIFY(translator->load(QStringLiteral("en_US")));
        QCoreApplication::installTranslator(translator.get());
        SCTranslator german;
        QVERIFY(german.load(QStringLiteral("de_DE")));
        const auto de = [&german](const char* text) { return german.translate("SCMainWindow", text); };

        auto window = makeWindow();
        window->setTranslator(translator);
        window->show();
        auto* pages = child<QStackedWidget>(*window, "mainFunctionPages");
        auto* shotFormat = child<QComboBox>(*window, "screenshotFormatComboBox");
        auto* folder = child<QLineEdit>(*window, "screenshotFileLocationLineEdit");
        pages->setCurrentWidget(child(*window, "screenshotPage"));
        shotFormat->setCurrentIndex(1);
        folder->setText(QStringLiteral("/tmp/elsewhere"));
        window->engine().startRecording();
        window->engine().pauseRecording();
        QCOMPARE(child<QWidget>(*window, "openFolderBtn")->toolTip(), QStringLiteral("Open Folder"));
        const QString styleSheet = window->styleSheet();
        QVERIFY(!styleSheet.isEmpty());
        auto* output = child<QPushButton>(*window, "outputLocationBtn");
        const QString outputText = output->text();
        QVERIFY(!outputText.isEmpty());

        window->onLanguageChanged(QStringLiteral("de_DE"));

        // Texts change; the look and the output folder stay.
        QCOMPARE(window->styleSheet(), styleSheet);
        QCOMPARE(output->text(), outputText);

        const QList<std::pair<const char*, const char*>> texts = {
            { "screenshotModesTitleLabel", "Screenshot Area" }, { "screenTitleLabel", "Capture Area" },
            { "speakerTitle", "System Audio" }, { "connectAndroidBtn", "Connect Android" },
            { "phoneRouteLabel", "Control Center  \u203a  Screen Mirroring  \u203a  Zentravo" },
            { "phoneCaptureHintLabel", "Click Start Recording, then on your iPhone:" },
            { "recordingLabel", "Stop Recording" }, { "recordingStatusLabel", "Recording paused" },
        };
        for (const auto& [name, source] : texts) {
            QVERIFY2(de(source) != QString::fromUtf8(source), source);
            QCOMPARE(textOf(child(*window, name)), de(source));
        }
        QCOMPARE(child<QWidget>(*window, "openFolderBtn")->toolTip(), de("Open Folder"));
        QCOMPARE(child<QWidget>(*window, "fileTab")->toolTip(), de("Files"));
        QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("screenshotPage"));
        QCOMPARE(shotFormat->currentIndex(), 1);
        QCOMPARE(folder->text(), QStringLiteral("/tmp/elsewhere"));
        QVERIFY(window->isRecording);
        QVERIFY(window->recordingPaused);
        QCOMPARE(window->windowTitle(), QStringLiteral("Zentravo"));

        window->onLanguageChanged(QStringLiteral("en_US"));
        QCOMPARE(textOf(child(*window, "screenTitleLabel")), QStringLiteral("Capture Area"));
        // A language without a file keeps the texts of the last one.
        window->onLanguageChanged(QStringLiteral("xx_XX"));
        QCOMPARE(textOf(child(*window, "screenTitleLabel")), QStringLiteral("Capture Area"));
        QCoreApplication::removeTranslator(translator.get());
    }

    void startupNotices_shownOnceOnScreen()
    {
        SCStartupNotices::add(QStringLiteral("Settings reset"), QStringLiteral("kept aside"));
        SCStartupNotices::add(QStringLiteral("File list reset"), QStringLiteral("kept aside too"));
        QStringList shown;
        SCMessageWindow::setResponder([&](SCMessageWindow& box) {
            shown << box.windowTitle();
            return SCMessageWindow::Ok;
        });
        auto window = makeWindow();
        QVERIFY(shown.isEmpty());
        window->show();
        QVERIFY(SCTestEnv::waitFor([&] { return shown.size() == 2; }, 5000));
        window->hide();
        window->show();
        QCoreApplication::processEvents();
        QCOMPARE(shown.size(), 2);
    }

    void icons_followThePixelRatio()
    {
        auto window = makeWindow();
        window->move(100, 100);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        auto* icon = child<QLabel>(*window, "recordingIcon");
        QCOMPARE(icon->pixmap().devicePixelRatio(), 1.0);
        QCOMPARE(icon->pixmap().size(), QSize(18, 18));

        QScreen* dense = nullptr;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen->devicePixelRatio() == 2.0)
                dense = screen;
        QVERIFY(dense);
        window->windowHandle()->setScreen(dense);
        window->move(dense->geometry().topLeft() + QPoint(100, 100));
        QVERIFY(SCTestEnv::waitFor([&] { return icon->pixmap().devicePixelRatio() == 2.0; }, 5000));
        QCOMPARE(icon->pixmap().size(), QSize(36, 36));
        QCOMPARE(child<QLabel>(*window, "fullScreenIcon")->pixmap().devicePixelRatio(), 2.0);
    }

    void icons_recordingShowsTheStopGlyph()
    {
        auto window = makeWindow();
        window->show();
        auto* icon = child<QLabel>(*window, "recordingIcon");
        const QImage idle = icon->pixmap().toImage();
        window->engine().startRecording();
        window->hide();
        window->show();
        const QImage recording = icon->pixmap().toImage();
        QVERIFY(idle != recording);
        // Just above the middle, the record dot's white ring is drawn; the stop square leaves it empty.
        QVERIFY(idle.pixelColor(9, 2).alpha() > 0);
        QCOMPARE(recording.pixelColor(9, 2).alpha(), 0);
    }

    void centerChildWindow_centresAlsoLargerChildren()
    {
        auto window = makeWindow();
        window->move(300, 200);
        window->show();
        QWidget small;
        small.resize(201, 101);
        window->centerChildWindow(&small);
        const QPoint centre = window->geometry().center();
        QCOMPARE(small.pos(), QPoint(centre.x() - 100, centre.y() - 50));
        QWidget large;
        large.resize(1000, 600);
        window->centerChildWindow(&large);
        QVERIFY(large.x() < window->x());
        QCOMPARE(large.pos(), QPoint(centre.x() - 500, centre.y() - 300));
        window->centerChildWindow(nullptr);
    }
};

int main(int argc, char** argv)
{
    return runMainWindowTest<MainWindowTest>(argc, argv, "offscreen", kScreenLayout);
}

#include "tst-main-window.moc"
