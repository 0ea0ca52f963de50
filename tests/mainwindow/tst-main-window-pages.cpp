// The main window's pages on the offscreen platform with a fake engine: the options panel's switches
// and editors, card input, the sidebar's busy rules, the review window's signals, the files page and
// the region screenshot's coordinates on three screens.

#include "sc-main-window-fixture.h"

#include "foundation/sc-settings-format.h"
#include "platform/macos-permission-handler-fake.h"
#include "sc-test-env.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"
#include "widgets/volume-control.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

namespace {

// A file the list can show: the files page lists only entries whose files exist.
QString producedFile(const QString& name)
{
    const QString path = SCTestEnv::sandbox() + QStringLiteral("/produced/") + name;
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    return path;
}

// The primary screen is not at (0, 0) and is wider than its offset; one screen on its left (the offscreen
// platform orders its screens by name, and the first is primary), one on its right.
const QByteArray kScreenLayout = R"({
  "screens": [
    { "name": "Primary", "x": 1280, "y": 0, "width": 1920, "height": 1080, "logicalDpi": 96, "dpr": 1 },
    { "name": "SideLeft", "x": 0, "y": 200, "width": 1280, "height": 1024, "logicalDpi": 96, "dpr": 2 },
    { "name": "SideRight", "x": 3200, "y": 0, "width": 2560, "height": 1440, "logicalDpi": 96, "dpr": 1 }
  ]
})";

QScreen* screenNamed(const QString& name)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Reads how many connections a selection model's selectionChanged signal has.
class SelectionPeek : public QItemSelectionModel {
public:
    int handlers() const { return receivers(SIGNAL(selectionChanged(QItemSelection, QItemSelection))); }
};

}

class MainWindowPagesTest : public QObject {
    Q_OBJECT

private:
    SCFakeEngine::Log log;
    std::unique_ptr<FakePermissionHandler> permissions;
    std::shared_ptr<SCTestWindows> windows;
    QStringList messages;

    std::unique_ptr<SCTestMainWindow> makeWindow()
    {
        auto window = std::make_unique<SCTestMainWindow>(fakeServices(log, {}, windows));
        QCoreApplication::processEvents();
        return window;
    }

    template <typename T = QWidget>
    static T* child(QWidget* window, const char* name)
    {
        return window->findChild<T*>(QLatin1String(name));
    }

private Q_SLOTS:
    void init()
    {
        clearStore();
        QFile::remove(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/file_data.json"));
        log = {};
        windows = std::make_shared<SCTestWindows>();
        permissions = std::make_unique<FakePermissionHandler>();
        permissions->setScreenRecordingGranted(true);
        permissions->setMediaStatus(PermissionHandler::MediaType::Audio, PermissionHandler::Authorized);
        answerMessagesWithOk(messages);
    }

    void cleanup()
    {
        SCMessageWindow::setResponder({});
        permissions.reset();
    }

    // ---- Options panel ----

    void screenSwitch_againstFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("formatAfter");
        QTest::addColumn<bool>("screenAfter");
        QTest::newRow("screen off leaves MP4 for MP3") << "MP4" << "screen off" << "MP3" << false;
        QTest::newRow("screen off keeps FLAC") << "FLAC" << "screen off" << "FLAC" << false;
        QTest::newRow("screen on leaves FLAC for MP4") << "FLAC" << "screen on" << "MP4" << true;
        QTest::newRow("screen on keeps AVI") << "AVI" << "screen on" << "AVI" << true;
        QTest::newRow("AAC turns the screen off") << "MP4" << "format AAC" << "AAC" << false;
        QTest::newRow("GIF after AAC turns it on") << "AAC" << "format GIF" << "GIF" << true;
        // The card's highlight selects MP4; the screen switch follows when recording control activates the mode.
        QTest::newRow("a mode card leaves MP3") << "MP3" << "card" << "MP4" << false;
    }

    void screenSwitch_againstFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, action);
        QFETCH(QString, formatAfter);
        QFETCH(bool, screenAfter);
        auto window = makeWindow();
        auto* formats = child<QComboBox>(window.get(), "recordFormatComboBox");
        auto* screen = child<SCSwitchWidget>(window.get(), "screenSwitch");
        formats->setCurrentText(format);
        if (action == QStringLiteral("screen off"))
            screen->setChecked(false);
        else if (action == QStringLiteral("screen on"))
            screen->setChecked(true);
        else if (action.startsWith(QStringLiteral("format ")))
            formats->setCurrentText(action.mid(7));
        else
            QTest::mouseClick(child(window.get(), "selectWindowWidget"), Qt::RightButton);

        QCOMPARE(formats->currentText(), formatAfter);
        QCOMPARE(screen->isChecked(), screenAfter);
        QCOMPARE(QSettings().value("recording/format").toString(), formatAfter);
        QCOMPARE(QSettings().value("recording/screenSwitch").toBool(), screenAfter);
        QCOMPARE(child(window.get(), "screenOptions")->property("captureEnabled").toBool(), screenAfter);
        if (action == QStringLiteral("format GIF"))
            QVERIFY(child(window.get(), "fullScreenWidget")->property("active").toBool());
    }

    void soundSwitches_driveSourcesAndMeters()
    {
        auto window = makeWindow();
        log.sources.clear();
        auto* microphone = child<SCSwitchWidget>(window.get(), "microphoneSwitch");
        microphone->setChecked(true);
        QCOMPARE(log.sources, QStringList({ "microphone on", "microphone on" })); // set-up, then the switch
        QVERIFY(child<VolumeControl>(window.get(), "microphoneMeter")->isMeterEnabled());
        microphone->setChecked(false);
        QCOMPARE(log.sources.last(), QStringLiteral("microphone off"));
        QVERIFY(!child<VolumeControl>(window.get(), "microphoneMeter")->isMeterEnabled());
        QCOMPARE(QSettings().value("recording/microphoneSwitch").toBool(), false);

        // No microphone: a warning, and the switch goes back off.
        static_cast<SCFakeEngine&>(window->engine()).microphonePresent = false;
        microphone->setChecked(true);
        QCOMPARE(messages, QStringList({ "Warning" }));
        QVERIFY(!microphone->isChecked());
    }

    void sizeEditors_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QSize>("content");
        QTest::newRow("width at ratio 2") << "widthLineEdit" << "1920" << QSize(960, 300);
        QTest::newRow("height at ratio 2") << "heightLineEdit" << "1000" << QSize(400, 500);
        QTest::newRow("odd width truncates") << "widthLineEdit" << "1081" << QSize(540, 300);
        QTest::newRow("letters") << "widthLineEdit" << "abc" << QSize(400, 300);
        QTest::newRow("zero") << "widthLineEdit" << "0" << QSize(400, 300);
        QTest::newRow("negative") << "heightLineEdit" << "-5" << QSize(400, 300);
    }

    void sizeEditors()
    {
        QFETCH(QString, editor);
        QFETCH(QString, text);
        QFETCH(QSize, content);
        auto window = makeWindow();
        // Without a region window nothing happens.
        child<QLineEdit>(window.get(), qPrintable(editor))->setText(QStringLiteral("640"));
        SCRecorderRegionWindow region(nullptr);
        region.resizeContent(400, 300);
        window->recordTargetScreen = screenNamed(QStringLiteral("SideLeft"));
        window->recorderRegionWindow = &region;
        child<QLineEdit>(window.get(), qPrintable(editor))->setText(text);
        QCOMPARE(QSize(region.width(), region.height()) - QSize(10, 10), content);
        window->recorderRegionWindow = nullptr;
    }

    // ---- Card input ----

    void cardInput_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("outside");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("effect");
        QTest::newRow("left on region card activates the mode") << "selectRegionWidget" << int(Qt::LeftButton) << false << false << "mode 2";
        QTest::newRow("released outside still clicks") << "selectWindowWidget" << int(Qt::LeftButton) << true << false << "mode 1";
        QTest::newRow("left while busy is refused") << "selectRegionWidget" << int(Qt::LeftButton) << false << true << "";
        QTest::newRow("right on window card highlights") << "selectWindowWidget" << int(Qt::RightButton) << false << false << "active";
        QTest::newRow("right while busy only un-presses") << "selectWindowWidget" << int(Qt::RightButton) << false << true << "";
        QTest::newRow("right on the record card starts") << "recordingControlWidget" << int(Qt::RightButton) << false << false << "recording";
        QTest::newRow("left on the record card stops") << "recordingControlWidget" << int(Qt::LeftButton) << false << true << "stopped";
    }

    void cardInput()
    {
        QFETCH(QString, card);
        QFETCH(int, button);
        QFETCH(bool, outside);
        QFETCH(bool, busy);
        QFETCH(QString, effect);
        auto window = makeWindow();
        window->show();
        if (busy)
            window->engine().startRecording();
        window->recordingMode = -1;
        for (const char* mode : { "fullScreenWidget", "selectRegionWidget", "selectWindowWidget" })
            child(window.get(), mode)->setProperty("active", false);
        QWidget* target = child(window.get(), qPrintable(card));
        QTest::mousePress(target, Qt::MouseButton(button), {}, QPoint(5, 5));
        QVERIFY(target->property("pressed").toBool());
        QTest::mouseRelease(target, Qt::MouseButton(button), {}, outside ? QPoint(-20, -20) : QPoint(5, 5));
        QVERIFY(!target->property("pressed").toBool());

        QString seen;
        if (window->recordingMode != -1)
            seen = QStringLiteral("mode %1").arg(window->recordingMode);
        else if (target->property("active").toBool())
            seen = QStringLiteral("active");
        else if (card == QStringLiteral("recordingControlWidget"))
            seen = window->isRecording ? QStringLiteral("recording") : QStringLiteral("stopped");
        QCOMPARE(seen, effect);
    }

    void captureRatio_ignoresTheWheel()
    {
        auto window = makeWindow();
        auto* ratio = child<QComboBox>(window.get(), "captureRatioComboBox");
        QVERIFY(ratio->count() > 1);
        ratio->setCurrentIndex(0);
        for (QWidget* target : { static_cast<QWidget*>(ratio), static_cast<QWidget*>(ratio->lineEdit()) }) {
            QWheelEvent wheel(QPointF(5, 5), ratio->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, -120), Qt::NoButton, {},
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(target, &wheel);
        }
        QCOMPARE(ratio->currentIndex(), 0);
    }

    // ---- Navigation ----

    void sidebar_busyRedirect_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<QString>("checked");
        QTest::addColumn<QString>("page");
        QTest::newRow("screen recording: phone lands on recording") << "screen" << "phoneTab" << "recordingTab" << "recordingPage";
        QTest::newRow("phone recording: recording lands on phone") << "phone" << "recordingTab" << "phoneTab" << "phonePage";
        QTest::newRow("screenshots while busy") << "screen" << "screenshotTab" << "screenshotTab" << "screenshotPage";
        QTest::newRow("files while busy") << "phone" << "fileTab" << "fileTab" << "filesPage";
        QTest::newRow("idle phone tab") << "" << "phoneTab" << "phoneTab" << "phonePage";
    }

    void sidebar_busyRedirect()
    {
        QFETCH(QString, busy);
        QFETCH(QString, clicked);
        QFETCH(QString, checked);
        QFETCH(QString, page);
        auto window = makeWindow();
        if (busy == QStringLiteral("screen"))
            window->engine().startRecording();
        if (busy == QStringLiteral("phone")) {
            window->phoneRecording = true;
            window->airPlayCaptureEnabled = true;
        }
        QTest::mouseClick(child(window.get(), qPrintable(clicked)), Qt::LeftButton);
        QStringList checkedTabs;
        for (const char* tab : { "recordingTab", "phoneTab", "screenshotTab", "fileTab" }) {
            if (child<QPushButton>(window.get(), tab)->isChecked())
                checkedTabs << QLatin1String(tab);
        }
        QCOMPARE(checkedTabs, QStringList { checked });
        QCOMPARE(child<QStackedWidget>(window.get(), "mainFunctionPages")->currentWidget()->objectName(), page);
    }

    void reviewWindow_signals_data()
    {
        QTest::addColumn<QString>("signal");
        QTest::addColumn<bool>("playerBefore");
        QTest::addColumn<bool>("cameraWanted");
        QTest::addColumn<bool>("playerAfter");
        QTest::addColumn<bool>("cameraAfter");
        QTest::newRow("driver installed turns system sound on") << "installed" << false << false << true << false;
        QTest::newRow("driver installed keeps it on") << "installed" << true << false << true << false;
        QTest::newRow("driver missing turns it off") << "not installed" << true << false << false << false;
        QTest::newRow("camera granted when wanted") << "camera" << false << true << false << true;
        QTest::newRow("camera granted unasked") << "camera" << false << false << false << false;
    }

    void reviewWindow_signals()
    {
        QFETCH(QString, signal);
        QFETCH(bool, playerBefore);
        QFETCH(bool, cameraWanted);
        QFETCH(bool, playerAfter);
        QFETCH(bool, cameraAfter);
        auto window = makeWindow();
        auto* player = child<SCSwitchWidget>(window.get(), "playerSwitch");
        auto* camera = child<SCSwitchWidget>(window.get(), "cameraSwitch");
        auto* microphone = child<SCSwitchWidget>(window.get(), "microphoneSwitch");
        player->setChecked(playerBefore);
        window->cameraWantedAfterPermission = cameraWanted;
        window->initReviewPermissionsWindow();
        auto* review = qobject_cast<SCReviewAppPermissionsWindow*>(window->reviewPermissionsWindow);
        QVERIFY(review);
        // A switch announces only real changes, so the camera switch is watched through its handler's effects.
        QObject::disconnect(camera, nullptr, window.get(), nullptr);
        if (signal == QStringLiteral("installed"))
            Q_EMIT review->audioDriverInstalled();
        else if (signal == QStringLiteral("not installed"))
            Q_EMIT review->audioDriverNotInstalled();
        else
            Q_EMIT review->cameraPermissionGranted();
        QCOMPARE(player->isChecked(), playerAfter);
        QCOMPARE(camera->isChecked(), cameraAfter);
        QVERIFY(!microphone->isChecked());
        if (signal == QStringLiteral("installed"))
            QVERIFY(window->loopbackDriverInstalled);

        // Closing it without the microphone permission switches the microphone off.
        microphone->setChecked(true);
        permissions->setMediaStatus(PermissionHandler::MediaType::Audio, PermissionHandler::Denied);
        delete review;
        QVERIFY(!window->reviewPermissionsWindow);
        QVERIFY(!microphone->isChecked());
    }

    // ---- Files page ----

    void files_deleteButtonWithOneHandler()
    {
        auto window = makeWindow();
        for (int i = 0; i < 3; ++i)
            window->fileManager->addFile(producedFile(QStringLiteral("clip%1.mp4").arg(i)), QStringLiteral("video"));
        auto* view = child<QListView>(window.get(), "fileListView");
        auto* remove = child<QPushButton>(window.get(), "deleteFilesBtn");
        window->onVideoTabClicked();
        auto* selection = static_cast<SelectionPeek*>(view->selectionModel());
        const int handlers = selection->handlers();
        int othersCalled = 0;
        connect(selection, &QItemSelectionModel::selectionChanged, this, [&] { ++othersCalled; });
        for (int i = 0; i < 4; ++i)
            window->onVideoTabClicked();
        QCOMPARE(view->selectionModel(), selection);
        QCOMPARE(selection->handlers(), handlers + 1); // the window's one handler, the view's own and ours

        const QModelIndex first = view->model()->index(0, 0);
        const QModelIndex second = view->model()->index(1, 0);
        selection->select(first, QItemSelectionModel::Select);
        QVERIFY(remove->isHidden());
        selection->select(second, QItemSelectionModel::Select);
        QVERIFY(!remove->isHidden());
        selection->clearSelection();
        QVERIFY(remove->isHidden());
        QCOMPARE(othersCalled, 3);
    }

    void files_tabsAndFolders_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("type");
        QTest::newRow("video") << "videoTab" << "video";
        QTest::newRow("audio") << "audioTab" << "audio";
        QTest::newRow("image tab lists screenshots") << "imageTab" << "screenshot";
    }

    void files_tabsAndFolders()
    {
        QFETCH(QString, tab);
        QFETCH(QString, type);
        auto window = makeWindow();
        for (const char* kind : { "video", "audio", "screenshot" })
            window->fileManager->addFile(producedFile(QStringLiteral("one.") + QLatin1String(kind)), QLatin1String(kind));
        QTest::mouseClick(child(window.get(), qPrintable(tab)), Qt::LeftButton);
        auto* view = child<QListView>(window.get(), "fileListView");
        QCOMPARE(view->model()->rowCount(), 1);
        QCOMPARE(view->model()->index(0, 0).data(SCFileManager::kPathRole).toString(), producedFile(QStringLiteral("one.") + type));
        int checkedCount = 0;
        for (const char* name : { "videoTab", "audioTab", "imageTab" })
            checkedCount += child<QPushButton>(window.get(), name)->isChecked() ? 1 : 0;
        QCOMPARE(checkedCount, 1);
    }

    // ---- Region screenshots ----

    void regionScreenshot_translation_data()
    {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QRect>("picked");
        QTest::addColumn<QRect>("framed");
        QTest::newRow("a screen on the right") << "SideRight" << QRect(100, 100, 400, 300) << QRect(3300, 100, 400, 300);
        QTest::newRow("primary not at (0, 0)") << "Primary" << QRect(10, 10, 100, 100) << QRect(1290, 10, 100, 100);
        QTest::newRow("target wider than its offset") << "Primary" << QRect(1400, 200, 200, 200) << QRect(2680, 200, 200, 200);
        QTest::newRow("a screen on the left, lower") << "SideLeft" << QRect(20, 30, 50, 60) << QRect(20, 230, 50, 60);
    }

    void regionScreenshot_translation()
    {
        QFETCH(QString, screen);
        QFETCH(QRect, picked);
        QFETCH(QRect, framed);
        QCOMPARE(QGuiApplication::primaryScreen()->name(), QStringLiteral("Primary"));
        auto window = makeWindow();
        window->recordTargetScreen = screenNamed(screen);
        window->onScreenshotHotkey();
        window->onScreenshotHotkey(); // a second request while open adds no second handler
        QPointer<AreaSelector> selector = window->hotkeyAreaSelector.get();
        QVERIFY(selector && selector->isVisible());
        Q_EMIT selector->areaSelected(picked);
        QVERIFY(window->screenshotRegionWindow);
        QCOMPARE(window->screenshotRegionWindow->region(), framed);
        QVERIFY(window->screenshotRegionWindow->isVisible());
        QVERIFY(!window->screenshotRegionWindow->isFullScreen());
        QVERIFY(!window->hotkeyAreaSelector);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(selector.isNull());
    }

    void windowScreenshot_pickAndCancel()
    {
        auto window = makeWindow();
        QSignalSpy retargeted(window.get(), &SCMainWindow::targetScreenChanged);
        window->startWindowScreenshot();
        window->startWindowScreenshot(); // a second request leaves one handler
        WindowHighlighter* highlighter = window->windowHighlighter.get();
        QVERIFY(highlighter->isVisible());
        QVERIFY(child(window.get(), "selectWindowShotWidget")->property("active").toBool());
        QScreen* right = screenNamed(QStringLiteral("SideRight"));
        Q_EMIT highlighter->windowClicked(QStringLiteral("device-3"), right, QRect(3300, 50, 640, 480));
        QCOMPARE(retargeted.size(), 1);
        QCOMPARE(window->recordTargetScreen, right);
        QCOMPARE(window->screenshotRegionWindow->region(), QRect(3300, 50, 640, 480));
        QVERIFY(window->screenshotRegionWindow->isVisible());
        QVERIFY(!highlighter->isVisible());
        Q_EMIT highlighter->windowClicked(QStringLiteral("device-1"), right, QRect(0, 0, 10, 10));
        QCOMPARE(retargeted.size(), 1); // the pick is over

        // A cancelled pick leaves nothing connected and the card marked.
        window->startWindowScreenshot();
        Q_EMIT highlighter->cancelled();
        Q_EMIT highlighter->windowClicked(QStringLiteral("device-1"), right, QRect(0, 0, 10, 10));
        QCOMPARE(retargeted.size(), 1);
        QVERIFY(child(window.get(), "selectWindowShotWidget")->property("active").toBool());
    }

    // A recording window picked on another screen: the record card names that screen and its size.
    void recordingWindowPick_onAnotherScreen_updatesTheRecordCard()
    {
        auto window = makeWindow();
        window->show();
        auto* ratio = child<QComboBox>(window.get(), "captureRatioComboBox");
        QCOMPARE(ratio->itemText(0), QStringLiteral("1920 × 1080"));
        QWidget* card = child(window.get(), "selectWindowWidget");
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(5, 5));
        WindowHighlighter* highlighter = window->windowHighlighter.get();
        QVERIFY(highlighter && highlighter->isVisible());
        Q_EMIT highlighter->windowClicked(QStringLiteral("device-3"), screenNamed(QStringLiteral("SideRight")),
            QRect(3300, 50, 640, 480));
        QCOMPARE(ratio->itemText(0), QStringLiteral("2560 × 1440"));
        QVERIFY2(child(window.get(), "screenNameLabel")->toolTip().endsWith(QStringLiteral("2560 × 1440")),
            qPrintable(child(window.get(), "screenNameLabel")->toolTip()));
    }

    void fullScreenShot_failedSaveBringsTheTitleBarBack()
    {
        QFile blocker(SCTestEnv::sandbox() + QStringLiteral("/not-a-folder"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QSettings().setValue("screenshot/saveLocation", blocker.fileName() + QStringLiteral("/shots"));
        auto window = makeWindow();
        const qsizetype listed = window->fileManager->getAllFiles().size();
        window->startFullScreenScreenshot();
        Q_EMIT window->screenshotRegionWindow->captureClicked();
        QVERIFY(!window->screenshotRegionWindow->isVisible());
        QVERIFY(SCTestEnv::waitFor([&] { return window->screenshotRegionWindow->isVisible(); }, 5000));
        QCOMPARE(messages, QStringList({ "Screenshot Error" }));
        QCOMPARE(window->fileManager->getAllFiles().size(), listed);
    }

    void regionScreenshot_cancelledSelectorGoesWithTheWindow()
    {
        QPointer<AreaSelector> selector;
        {
            auto window = makeWindow();
            QTest::mouseClick(child(window.get(), "selectRegionShotWidget"), Qt::LeftButton);
            selector = window->cardAreaSelector.get();
            QVERIFY(selector && selector->isVisible());
            selector->hide(); // Escape: the selector stays alive, hidden
            QTest::mouseClick(child(window.get(), "selectRegionShotWidget"), Qt::LeftButton);
            QCOMPARE(window->cardAreaSelector.get(), selector.data()); // the same one comes back
        }
        QVERIFY(selector.isNull()); // released with the window, while the application still runs
    }
};

int main(int argc, char** argv)
{
    return runMainWindowTest<MainWindowPagesTest>(argc, argv, "offscreen", kScreenLayout);
}

#include "tst-main-window-pages.moc"
