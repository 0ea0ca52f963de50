// Recording control on the offscreen platform with a fake engine: the start and stop with their
// hand-off, the engine's own stops and failed starts, the capture area, the schedule and the
// last-part cut with fake tools.

#include "engine/sc-mouse-tracker.h"
#include "engine/sc-obs-wrapper.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-settings-format.h"
#include "mainwindow/sc-main-window.h"
#include "sc-main-window-fixture.h"
#include "overlays/sc-camera-window.h"
#include "overlays/sc-countdown-widget.h"
#include "overlays/sc-quick-record-bar.h"
#include "platform/macos-permission-handler-fake.h"
#include "windows/sc-review-app-permissions-window.h"
#include "sc-test-env.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QIcon>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Records what the window asks and answers as the real engine does: 0 at a start, 0 then 2 for a
// start that fails, 2 at a stop; a file appears where the output was set up.
class RecordingEngine : public OBSWrapper {
public:
    bool initOBSLib() override { return true; }
    void initOBSPath() override { }
    bool initOBSVideo(int, int, int) override { return true; }
    bool initOBSAudio() override { return true; }
    bool loadOBSModules() override { return true; }
    int addSceneSource(RECORD_TYPE) override { return 0; }
    void searchRecordTargets(RECORD_TYPE) override { }
    QStringList getRecordTargets() override { return { QStringLiteral("Main") }; }
    QStringList getRecordTargetIds() override { return { QStringLiteral("id-main") }; }
    bool updateRecordItem(const char*, RECORD_TYPE, bool, int left, int right, int top, int bottom) override
    {
        crops.append({ left, right, top, bottom });
        return true;
    }
    void captureMouseCursor(bool) override { }
    void enableMouseEffect(bool, const SCMouseEffect::Settings&) override { }
    int resetVideo(int width, int height, int, int, int) override
    {
        videoSizes.append(QSize(width, height));
        return 0;
    }
    void setupFFmpeg(const QString& path, int width, int height, int, SCRecordingQuality::Level, OutputFormat format, int,
        const QString&, int) override
    {
        basePath = path;
        outputSizes.append(QSize(width, height));
        extension = OUTPUT_FORMAT_STRINGS.value(format).toLower();
    }
    bool isRecordingStart() const override { return recording; }
    int startRecording() override
    {
        ++starts;
        Q_EMIT recordStatusChanged(0);
        if (failStart) {
            Q_EMIT recordStatusChanged(2);
            return -1;
        }
        recording = true;
        QFile file(basePath + QStringLiteral(".") + extension);
        if (file.open(QIODevice::WriteOnly))
            file.write("recording");
        return 0;
    }
    int stopRecording(bool) override
    {
        ++stops;
        recording = false;
        Q_EMIT recordStatusChanged(2);
        return stopResult;
    }
    QStringList recordingFiles() const override
    {
        const QString file = basePath + QStringLiteral(".") + extension;
        return QFileInfo::exists(file) ? QStringList { file } : QStringList {};
    }
    QString recordingError() const override { return error; }
    // The output stopped by itself, as after a full disk.
    void stopByItself(const QString& why)
    {
        error = why;
        recording = false;
        Q_EMIT recordStatusChanged(2);
    }

    bool failStart = false;
    int stopResult = 0;
    bool recording = false;
    int starts = 0;
    int stops = 0;
    QString basePath;
    QString extension;
    QString error;
    QList<QSize> videoSizes;
    QList<QSize> outputSizes;
    QList<QList<int>> crops;
};

class RecordingWindow : public SCMainWindow {
public:
    explicit RecordingWindow(SCMainWindowServices services)
        : SCMainWindow(std::move(services))
    {
    }

    using SCMainWindow::cameraWindow;
    using SCMainWindow::countdownWidget;
    using SCMainWindow::fileManager;
    using SCMainWindow::hideCamera;
    using SCMainWindow::initCamera;
    using SCMainWindow::isRecording;
    using SCMainWindow::mouseTracker;
    using SCMainWindow::outputPath;
    using SCMainWindow::quitting;
    using SCMainWindow::reviewPermissionsWindow;
    using SCMainWindow::startPendingOnPermissions;
    using SCMainWindow::recordingMode;
    using SCMainWindow::regionEnd;
    using SCMainWindow::regionStart;
    using SCMainWindow::scheduledRange;
    using SCMainWindow::scheduleTick;
    using SCMainWindow::scheduleTimer;
    using SCMainWindow::setupRecordingArea;
    using SCMainWindow::startLastPartFinalisation;
    using SCMainWindow::startRecording;
    using SCMainWindow::toolsFolder;
    using SCMainWindow::updateQuickRecordBar;

    SCQuickRecordBar* quickBar() const { return quickRecordBar.get(); }

    RecordingEngine& engine() { return static_cast<RecordingEngine&>(*obsWrapper); }
    QWidget* page() const { return findChild<QStackedWidget*>(QStringLiteral("mainFunctionPages"))->currentWidget(); }
    QString selectedPath() const
    {
        const QModelIndex index = findChild<QListView*>(QStringLiteral("fileListView"))->currentIndex();
        return index.data(SCFileManager::kPathRole).toString();
    }
};

QString trackFile(const QString& baseName)
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/mouse-tracking/") + baseName
        + QStringLiteral("_mouse_tracking_data.json");
}

void writeTool(const QString& folder, const QString& name, const QByteArray& script)
{
    QFile file(folder + QStringLiteral("/") + name);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n" + script);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

}

class RecordingControlTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePermissionHandler> permissions;
    QStringList messages;
    QString saveFolder;

    std::unique_ptr<RecordingWindow> makeWindow()
    {
        SCMainWindowServices services;
        services.engineFactory = [] { return std::make_unique<RecordingEngine>(); };
        services.secondaryWindows = std::make_shared<SCTestWindows>();
        auto window = std::make_unique<RecordingWindow>(std::move(services));
        QCoreApplication::processEvents();
        return window;
    }

private Q_SLOTS:
    void init()
    {
        QSettings settings;
        settings.clear();
        saveFolder = SCTestEnv::sandbox() + QStringLiteral("/Recordings-") + QString::number(QDateTime::currentMSecsSinceEpoch());
        QDir().mkpath(saveFolder);
        settings.setValue(QStringLiteral("recording/saveLocation"), saveFolder);
        settings.setValue(QStringLiteral("recording/countdownSeconds"), 0);
        // The fake engine has no sound sources.
        settings.setValue(QStringLiteral("recording/playerSwitch"), false);
        settings.sync();
        permissions = std::make_unique<FakePermissionHandler>();
        permissions->setScreenRecordingGranted(true);
        answerMessagesWithOk(messages);
    }

    void cleanup()
    {
        SCMessageWindow::setResponder({});
        permissions.reset();
    }

    void startStop_registersTheFileTheTrackAndShowsIt()
    {
        auto window = makeWindow();
        window->startRecording(false);
        QVERIFY(window->isRecording);
        QVERIFY(window->isMinimized() || !window->isVisible());
        const QString base = window->outputPath;
        QVERIFY2(QFileInfo(base).fileName().startsWith(QStringLiteral("Recording_")), qPrintable(base));
        QVERIFY(window->mouseTracker && window->mouseTracker->isTracking());

        window->stopRecording();
        QVERIFY(!window->isRecording);
        QVERIFY(!window->mouseTracker->isTracking());
        QVERIFY(QFileInfo::exists(trackFile(QFileInfo(base).fileName())));
        QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == base + QStringLiteral(".mp4"); }, 5000));
        QCOMPARE(window->page()->objectName(), QStringLiteral("filesPage"));
        QVERIFY(messages.isEmpty());
    }

    // Fault mended: only the save folder itself was created, so with a missing videos folder (a new
    // account) the default save folder stayed missing and the first recording failed.
    void start_createsTheSaveFolderWithItsMissingParents()
    {
        const QString folder = saveFolder + QStringLiteral("/Videos/Zentravo");
        QSettings().setValue(QStringLiteral("recording/saveLocation"), folder);
        auto window = makeWindow();
        window->startRecording(false);
        QVERIFY(window->isRecording);
        QVERIFY(QFileInfo(folder).isDir());
        QCOMPARE(QFileInfo(window->outputPath).absolutePath(), folder);
        window->stopRecording();
    }

    void missingPermission_retriesOnceWhenTheReviewWindowCloses_data()
    {
        QTest::addColumn<bool>("granted");
        QTest::newRow("granted meanwhile") << true;
        QTest::newRow("still missing") << false;
    }

    void missingPermission_retriesOnceWhenTheReviewWindowCloses()
    {
        QFETCH(bool, granted);
        permissions->setScreenRecordingGranted(false);
        auto window = makeWindow();
        window->startRecording(false);
        QCOMPARE(window->engine().starts, 0);
        QVERIFY(window->startPendingOnPermissions);
        QPointer<QWidget> review = window->reviewPermissionsWindow;
        QVERIFY(review && review->isVisible());
        window->startRecording(false);
        QCOMPARE(window->engine().starts, 0);

        permissions->setScreenRecordingGranted(granted);
        review->close();
        QVERIFY(!window->startPendingOnPermissions);
        QVERIFY(SCTestEnv::waitFor([&] { return window->engine().starts == (granted ? 1 : 0) && !window->countdownWidget; }, 2000));
        QCoreApplication::processEvents();
        QCOMPARE(window->engine().starts, granted ? 1 : 0);
        QCOMPARE(window->isRecording, granted);
        if (granted)
            window->stopRecording();
    }

    // Fault mended: a stop whose output had to be abandoned was registered without a word.
    void abandonedStop_registersTheFileWithAWarning()
    {
        auto window = makeWindow();
        window->startRecording(false);
        const QString base = window->outputPath;
        window->engine().stopResult = -1;
        window->stopRecording();
        QCOMPARE(window->fileManager->getFilesByType(QStringLiteral("video")).value(0, FileData({}, {})).filepath, base + QStringLiteral(".mp4"));
        QCOMPARE(messages, QStringList { QStringLiteral("Recording Stopped") });
    }

    // Fault mended: an output that ends by itself was left unregistered and its tracker running.
    void unpromptedStop_handsOffLikeAStop()
    {
        auto window = makeWindow();
        window->startRecording(false);
        const QString base = window->outputPath;
        window->engine().stopByItself(QStringLiteral("The disk is full."));
        QVERIFY(!window->isRecording);
        QVERIFY(!window->mouseTracker->isTracking());
        QVERIFY(QFileInfo::exists(trackFile(QFileInfo(base).fileName())));
        const QList<FileData> videos = window->fileManager->getFilesByType(QStringLiteral("video"));
        QVERIFY(!videos.isEmpty());
        QCOMPARE(videos.first().filepath, base + QStringLiteral(".mp4"));
        QCOMPARE(messages, QStringList { QStringLiteral("Recording Stopped") });
        QCOMPARE(window->engine().stops, 0);
    }

    // Fault mended: a failed start left the webcam parked off-screen, a tracker running and the
    // window minimised without a word.
    void failedStart_restoresWebcamAndWindowAndTells()
    {
        QSettings().setValue(QStringLiteral("recording/cameraSeparate"), true);
        auto window = makeWindow();
        auto* camera = new SCCameraWindow();
        camera->setGeometry(100, 100, 320, 240);
        camera->show();
        window->cameraWindow = camera;
        window->engine().failStart = true;
        window->startRecording(false);
        QCOMPARE(window->engine().starts, 1);
        QVERIFY(!window->isRecording);
        QCOMPARE(camera->geometry().topLeft(), QPoint(100, 100));
        QVERIFY(!window->mouseTracker);
        QVERIFY(!window->isMinimized());
        QCOMPARE(messages, QStringList { QStringLiteral("Recording Failed") });
        window->cameraWindow = nullptr;
        delete camera;
    }

    // The webcam window opens at the bottom-right of the primary screen, and again where it was left.
    void webcam_opensAtItsDefaultPlaceThenWhereItWasLeft()
    {
        auto window = makeWindow();
        window->initCamera();
        QVERIFY(SCTestEnv::waitFor([&] { return window->cameraWindow; }, 5000));
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->cameraWindow->geometry(), QRect(available.right() - 340, available.bottom() - 260, 320, 240));
        window->cameraWindow->move(50, 60);
        QCoreApplication::processEvents();
        window->hideCamera();
        QVERIFY(!window->cameraWindow);
        window->initCamera();
        QVERIFY(SCTestEnv::waitFor([&] { return window->cameraWindow; }, 5000));
        QCOMPARE(window->cameraWindow->geometry().topLeft(), QPoint(50, 60));
        window->hideCamera();
    }

    // Fault mended: a quit while the countdown ran still started the recording afterwards.
    void quitDuringCountdown_startsNothing()
    {
        QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 3);
        auto window = makeWindow();
        QTimer::singleShot(0, window.get(), [&] {
            window->quitting = true;
            window->countdownWidget->stopCountdown();
        });
        window->startRecording(false);
        QCOMPARE(window->engine().starts, 0);
        QVERIFY(!window->countdownWidget);
    }

    void captureArea_data()
    {
        QTest::addColumn<QRect>("region");
        QTest::addColumn<QSize>("video");
        QTest::newRow("401x301 region") << QRect(100, 50, 401, 301) << QSize(404, 304);
        QTest::newRow("whole screen") << QGuiApplication::primaryScreen()->geometry() << QGuiApplication::primaryScreen()->size();
    }

    // The crop margins and the output add up to the screen; the video is the output rounded up to 4.
    void captureArea()
    {
        QFETCH(QRect, region);
        QFETCH(QSize, video);
        auto window = makeWindow();
        window->startRecording(false);
        window->stopRecording();
        window->recordingMode = RegionMode;
        window->regionStart = region.topLeft();
        window->regionEnd = region.topLeft() + QPoint(region.width(), region.height());
        window->engine().videoSizes.clear();
        window->setupRecordingArea();
        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(window->engine().videoSizes.value(0), video);
        QCOMPARE(window->engine().crops.last(), (QList<int> { region.x(), screen.width() - region.x() - region.width(), region.y(),
                                                    screen.height() - region.y() - region.height() }));
        QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("widthLineEdit"))->text(), QString::number(region.width()));
    }

    void screenCard_showsTheTargetsPhysicalSize()
    {
        auto window = makeWindow();
        const QSize size = QGuiApplication::primaryScreen()->size();
        const QString text = QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
        auto* ratio = window->findChild<QComboBox*>(QStringLiteral("captureRatioComboBox"));
        QCOMPARE(ratio->itemText(0), text);
        QVERIFY(ratio->toolTip().endsWith(text));
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("screenDropDownBtn"))->isHidden());
        window->show();
        QVERIFY(chooseInPopup(ratio, 2));
        QCOMPARE(ratio->lineEdit()->text(), QStringLiteral("608 × 1080"));
    }

    void ratioPreset_recordsItsFixedSize_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("titleBarRatio");
        QTest::addColumn<QSize>("size");
        QTest::newRow("16:9") << 1 << "16:9" << QSize(1920, 1080);
        QTest::newRow("9:16") << 2 << "9:16" << QSize(608, 1080);
        QTest::newRow("1:1") << 4 << "1:1" << QSize(1080, 1080);
    }

    // A preset chosen in the record card's open popup frames its size, and the recording has it.
    void ratioPreset_recordsItsFixedSize()
    {
        QFETCH(int, entry);
        QFETCH(QString, titleBarRatio);
        QFETCH(QSize, size);
        auto window = makeWindow();
        window->show();
        window->startRecording(false);
        window->stopRecording();
        auto* ratio = window->findChild<QComboBox*>(QStringLiteral("captureRatioComboBox"));
        QVERIFY(chooseInPopup(ratio, entry));
        QCOMPARE(window->recordingMode, int(RegionMode));
        QCOMPARE(findInAnyWindow<QComboBox>(QStringLiteral("ratioComboBox"))->currentText(), titleBarRatio);
        QVERIFY(window->findChild<QWidget*>(QStringLiteral("selectRegionWidget"))->property("active").toBool());
        window->startRecording(false);
        QCOMPARE(window->engine().outputSizes.last(), size);
        window->stopRecording();

        // Back to the screen's own size from the same popup: full screen again.
        QVERIFY(chooseInPopup(ratio, 0));
        QCOMPARE(window->recordingMode, int(FullScreenMode));
        window->startRecording(false);
        QCOMPARE(window->engine().outputSizes.last(), QGuiApplication::primaryScreen()->size());
        window->stopRecording();
    }

    // The region title bar's ratio combo frames its preset too.
    void titleBarRatio_framesThePreset()
    {
        auto window = makeWindow();
        window->show();
        window->startRecording(false);
        window->stopRecording();
        QVERIFY(chooseInPopup(window->findChild<QComboBox*>(QStringLiteral("captureRatioComboBox")), 1));
        // The title bar's size button opens the menu that holds the ratio controls.
        auto* sizeButton = findInAnyWindow<QPushButton>(QStringLiteral("dimensionButton"));
        QVERIFY(sizeButton && sizeButton->isVisible());
        const auto openSizeMenu = [sizeButton] {
            auto* menu = findInAnyWindow<QWidget>(QStringLiteral("dimensionMenu"));
            if (!menu->isVisible())
                QTest::mouseClick(sizeButton, Qt::LeftButton);
            return SCTestEnv::waitFor([menu] { return menu->isVisible(); }, 5000);
        };
        QVERIFY(openSizeMenu());
        auto* ratio = findInAnyWindow<QComboBox>(QStringLiteral("ratioComboBox"));
        QVERIFY(ratio && ratio->isVisible());
        QVERIFY(chooseInPopup(ratio, 4));
        QCOMPARE(window->findChild<QComboBox*>(QStringLiteral("captureRatioComboBox"))->currentIndex(), 4);

        // The preset locks the ratio and shows the padlock; a click unlocks, another locks again.
        auto* lock = findInAnyWindow<QPushButton>(QStringLiteral("lockRadioBtn"));
        const auto shows = [lock](const char* file) {
            return lock->icon().pixmap(16, 16).toImage()
                == QIcon(QStringLiteral(":/res/forms/images/") + QLatin1String(file)).pixmap(16, 16).toImage();
        };
        QVERIFY(lock->isChecked());
        QVERIFY(shows("lock.svg"));
        QVERIFY(openSizeMenu());
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(!lock->isChecked());
        QVERIFY(shows("unlock.svg"));
        QVERIFY(openSizeMenu());
        QTest::mouseClick(lock, Qt::LeftButton);
        QVERIFY(shows("lock.svg"));
        window->startRecording(false);
        QCOMPARE(window->engine().outputSizes.last(), QSize(1080, 1080));
        window->stopRecording();
    }

    void schedule_startsStopsAndEndsWithItsRange()
    {
        auto window = makeWindow();
        const int now = int(QDateTime::currentSecsSinceEpoch());
        window->setScheduledRange({ now + 5, now });
        QVERIFY(!window->scheduleTimer);

        window->setScheduledRange({ now - 1, now + 100 });
        QVERIFY(window->scheduleTimer);
        window->scheduleTick();
        QVERIFY(window->isRecording);

        window->scheduledRange = { now - 10, now - 5 };
        window->scheduleTick();
        QVERIFY(!window->isRecording);
        QVERIFY(!window->scheduleTimer);

        window->startRecording(false);
        QVERIFY(window->isRecording);
        window->stopRecording();
    }

    void schedule_beforeItsStartStopsAManualRecordingAndWaits()
    {
        auto window = makeWindow();
        window->startRecording(false);
        const int now = int(QDateTime::currentSecsSinceEpoch());
        window->setScheduledRange({ now + 100, now + 200 });
        window->scheduleTick();
        QVERIFY(!window->isRecording);
        QVERIFY(window->scheduleTimer);
        QCOMPARE(window->scheduledRange, std::make_pair(now + 100, now + 200));
    }

    // A range whose start finds the screen, system sound and microphone all off tells once, in a
    // notice that is not modal, and starts at the next tick once a source is on.
    void schedule_nothingToRecord_toldOnceThenStartsWithASource()
    {
        auto window = makeWindow();
        for (const char* name : { "screenSwitch", "playerSwitch", "microphoneSwitch" })
            window->findChild<SCSwitchWidget*>(QLatin1String(name))->setChecked(false);
        const auto notices = [] {
            int shown = 0;
            for (QWidget* widget : QApplication::topLevelWidgets())
                shown += widget->isVisible() && widget->windowTitle() == QStringLiteral("Nothing to Record");
            return shown;
        };
        const int now = int(QDateTime::currentSecsSinceEpoch());
        window->setScheduledRange({ now - 1, now + 100 });
        window->scheduleTick();
        QCOMPARE(notices(), 1);
        QVERIFY(!QApplication::activeModalWidget());
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->windowTitle() == QStringLiteral("Nothing to Record"))
                widget->close();
        }
        window->scheduleTick();
        QCOMPARE(notices(), 0);
        QVERIFY(!window->isRecording);
        QVERIFY(!window->countdownWidget);

        window->findChild<SCSwitchWidget*>(QStringLiteral("screenSwitch"))->setChecked(true);
        window->scheduleTick();
        QVERIFY(window->isRecording);
        window->stopRecording();
    }

    void quickBar_showsOnlyWhileIdleAndHidden()
    {
        auto window = makeWindow();
        QWidget* bar = window->quickBar();
        QVERIFY(SCTestEnv::waitFor([&] { return bar->isVisible(); }, 2000));
        window->startRecording(false);
        QCoreApplication::processEvents();
        QVERIFY(!bar->isVisible());
        window->stopRecording();
        window->hide();
        QVERIFY(SCTestEnv::waitFor([&] { return bar->isVisible(); }, 2000));

        QSettings().setValue(QStringLiteral("recording/floatingBar"), false);
        window->updateQuickRecordBar();
        QVERIFY(!bar->isVisible());
    }

    void quickBar_fullScreenButtonRecordsAndDismissKeepsItAway()
    {
        auto window = makeWindow();
        SCQuickRecordBar* bar = window->quickBar();
        QVERIFY(SCTestEnv::waitFor([&] { return bar->isVisible(); }, 2000));
        Q_EMIT bar->recordRequested(SCQuickRecordBar::FullScreen);
        QVERIFY(window->isRecording);
        window->stopRecording();
        window->hide();
        QVERIFY(SCTestEnv::waitFor([&] { return bar->isVisible(); }, 2000));
        Q_EMIT bar->dismissed();
        QCoreApplication::processEvents();
        QVERIFY(!bar->isVisible());
        window->updateQuickRecordBar();
        QVERIFY(!bar->isVisible());
    }

    void lastPart_data()
    {
        QTest::addColumn<QByteArray>("ffmpeg");
        QTest::addColumn<bool>("finishedExists");
        QTest::addColumn<bool>("saved");
        QTest::newRow("cut") << QByteArray("for last; do :; done; echo cut > \"$last\"\n") << false << true;
        QTest::newRow("ffmpeg fails") << QByteArray("echo broken >&2; exit 1\n") << false << false;
        QTest::newRow("finished name taken") << QByteArray("for last; do :; done; echo cut > \"$last\"\n") << true << false;
    }

    // Fault mended: the segments were removed even when the copy to the finished file failed, and
    // a failed cut was not reported.
    void lastPart()
    {
        QFETCH(QByteArray, ffmpeg);
        QFETCH(bool, finishedExists);
        QFETCH(bool, saved);
        const QString tools = saveFolder + QStringLiteral("/tools");
        QDir().mkpath(tools);
        writeTool(tools, QStringLiteral("ffprobe"), "echo 14.0\n");
        writeTool(tools, QStringLiteral("ffmpeg"), ffmpeg);
        const QString segments = saveFolder + QStringLiteral("/.tmp/Recording_2026_01_05_09-03-07");
        QDir().mkpath(segments);
        QFile list(segments + QStringLiteral("/video.m3u8"));
        QVERIFY(list.open(QIODevice::WriteOnly));
        list.close();
        const QString finished = saveFolder + QStringLiteral("/Recording_2026_01_05_09-03-07.mp4");
        if (finishedExists) {
            QFile earlier(finished);
            QVERIFY(earlier.open(QIODevice::WriteOnly));
            earlier.write("earlier");
        }

        auto window = makeWindow();
        window->toolsFolder = tools;
        window->startLastPartFinalisation(list.fileName(), 4, int(OutputFormat::MP4));
        if (saved) {
            QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == finished; }, 10000));
            QVERIFY(!QFileInfo::exists(segments));
            QVERIFY(messages.isEmpty());
        } else {
            QVERIFY(SCTestEnv::waitFor([&] { return !messages.isEmpty(); }, 10000));
            QCOMPARE(messages, QStringList { QStringLiteral("Recording Not Saved") });
            QVERIFY(QFileInfo::exists(segments));
            for (const FileData& entry : window->fileManager->getAllFiles())
                QVERIFY(entry.filepath != finished);
        }
        if (finishedExists)
            QCOMPARE(SCTestEnv::readFile(finished), QByteArray("earlier"));
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication::setApplicationName(QStringLiteral("Zentravo"));
    QApplication::setOrganizationName(QStringLiteral("Quilbern"));
    SCSettingsFormat::install();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    RecordingControlTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-main-window-recording.moc"
