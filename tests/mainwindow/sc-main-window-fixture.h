#pragma once

#include "engine/sc-obs-wrapper.h"
#include "engine/sc-recording-journal.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-settings-format.h"
#include "mainwindow/sc-main-window.h"
#include "overlays/area-selector.h"
#include "overlays/sc-quick-record-bar.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-screenshot-region-window.h"
#include "overlays/sc-screenshot-title-widget.h"
#include "overlays/sc-window-highlighter.h"
#include "widgets/sc-message-window.h"
#include "windows/sc-review-app-permissions-window.h"

#include "sc-combo-popup.h"
#include "sc-test-env.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QSize>
#include <QStringList>

#include <functional>

// An engine that starts and records nothing: it remembers what the window asked and answers the
// status codes the real engine emits.
class SCFakeEngine : public OBSWrapper {
public:
    struct Log {
        QStringList calls;
        QList<QList<int>> videoArguments;
        QStringList sources; // sound sources and cursor effects switched on and off
    };

    SCFakeEngine(Log& log, QString failingStep)
        : log(log)
        , failingStep(std::move(failingStep))
    {
    }

    bool initOBSLib() override { return step(QStringLiteral("initOBSLib")); }
    void initOBSPath() override { step(QStringLiteral("initOBSPath")); }
    bool initOBSVideo(int width, int height, int fps) override
    {
        log.videoArguments.append({ width, height, fps });
        return step(QStringLiteral("initOBSVideo"));
    }
    bool initOBSAudio() override { return step(QStringLiteral("initOBSAudio")); }
    bool loadOBSModules() override { return step(QStringLiteral("loadOBSModules")); }
    bool isRecordingStart() const override { return recording; }

    // Sound sources and meters: remembered, never opened.
    void recordMicrophoneAudio(bool on, const QString&) override { log.sources << QStringLiteral("microphone %1").arg(on ? "on" : "off"); }
    void recordPlayerAudio(bool on, const QString&) override { log.sources << QStringLiteral("player %1").arg(on ? "on" : "off"); }
    void setMicrophoneVolmeter() override { }
    void setPlayerVolmeter() override { }
    int microphoneChannelCount() override { return 1; }
    int playerChannelCount() override { return 2; }
    int audioChannel() override { return 2; }
    void searchMicrophoneDevice() override { }
    void searchPlayerDevice() override { }
    bool hasMicrophoneDevice() const override { return microphonePresent; }
    void enableMouseEffect(bool on, const SCMouseEffect::Settings&) override
    {
        log.sources << QStringLiteral("mouse effect %1").arg(on ? "on" : "off");
    }

    bool microphonePresent = true;

    // The capture scene and the output: one screen target, nothing opened or written.
    int addSceneSource(RECORD_TYPE) override { return 0; }
    void searchRecordTargets(RECORD_TYPE) override { }
    QStringList getRecordTargets() override { return { QStringLiteral("Main") }; }
    QStringList getRecordTargetIds() override { return { QStringLiteral("id-main") }; }
    bool updateRecordItem(const char*, RECORD_TYPE, bool, int, int, int, int) override { return true; }
    void captureMouseCursor(bool) override { }
    int resetVideo(int, int, int, int, int) override { return 0; }
    void setupFFmpeg(const QString&, int, int, int, SCRecordingQuality::Level, OutputFormat, int, const QString&, int) override { }
    QStringList recordingFiles() const override { return {}; }

    int startRecording() override
    {
        recording = true;
        Q_EMIT recordStatusChanged(0);
        return 0;
    }
    int pauseRecording() override
    {
        fakePaused = !fakePaused;
        Q_EMIT recordStatusChanged(fakePaused ? 1 : 0);
        return 0;
    }
    int stopRecording(bool) override
    {
        log.calls << QStringLiteral("stopRecording");
        recording = false;
        Q_EMIT recordStatusChanged(2);
        return 0;
    }

private:
    bool step(const QString& name)
    {
        log.calls << name;
        return name != failingStep;
    }

    Log& log;
    QString failingStep;
    bool recording = false;
    bool fakePaused = false;
};

// Stands in for the settings window: an empty window whose only behaviour is the save announcement
// the main window listens to.
class SCSettingsWindowStandIn : public QWidget {
    Q_OBJECT

public:
    SCSettingsWindowStandIn()
    {
        setWindowTitle(QStringLiteral("Zentravo"));
        resize(480, 320);
    }

Q_SIGNALS:
    // Every setting has been written.
    void updateSettings();
};

// The secondary windows the tests see: the real file list and review window, and plain widgets that
// remember what the main window asked of the settings, about and update windows.
class SCTestWindows : public SCSecondaryWindows {
public:
    QList<QJsonObject> upgradeInfos;
    int aboutWindows = 0;
    QPointer<SCSettingsWindowStandIn> settingsWindow;

    std::unique_ptr<SCFileManager> createFileList() override { return std::make_unique<SCFileManager>(); }
    QWidget* createSettingsWindow() override
    {
        settingsWindow = new SCSettingsWindowStandIn;
        return settingsWindow;
    }
    QWidget* createAboutWindow() override
    {
        ++aboutWindows;
        return new QWidget;
    }
    SCReviewAppPermissionsWindow* createReviewPermissionsWindow(QWidget* parent) override
    {
        return new SCReviewAppPermissionsWindow(parent);
    }
    QWidget* createUpgradeWindow(QWidget*, const QJsonObject& info) override
    {
        upgradeInfos << info;
        return new QWidget;
    }
};

// The window with its state in reach of the tests.
class SCTestMainWindow : public SCMainWindow {
public:
    explicit SCTestMainWindow(SCMainWindowServices services)
        : SCMainWindow(std::move(services))
    {
    }

    // A phone recorder that records when the test says so.
    bool phoneRecording = false;
    bool isExternalRecorderActive() const override { return phoneRecording; }

    using SCMainWindow::airPlayCaptureEnabled;
    using SCMainWindow::androidDeviceName;
    using SCMainWindow::androidSerial;
    using SCMainWindow::appMenuBar;
    using SCMainWindow::setAirPlayCaptureEnabled;
    using SCMainWindow::setAndroidCaptureEnabled;
    using SCMainWindow::startRecording;
    using SCMainWindow::updatePhoneCaptureHint;
    using SCMainWindow::cameraWantedAfterPermission;
    using SCMainWindow::cardAreaSelector;
    using SCMainWindow::initReviewPermissionsWindow;
    using SCMainWindow::loopbackDriverInstalled;
    using SCMainWindow::onVideoTabClicked;
    using SCMainWindow::recorderRegionWindow;
    using SCMainWindow::buildTrayIcon;
    using SCMainWindow::countdownCancelled;
    using SCMainWindow::countdownWidget;
    using SCMainWindow::fileManager;
    using SCMainWindow::fullscreenToolbar;
    using SCMainWindow::hotkeyAreaSelector;
    using SCMainWindow::hotkeys;
    using SCMainWindow::initHotkeys;
    using SCMainWindow::onSettingsSaved;
    using SCMainWindow::quickRecordBar;
    using SCMainWindow::quickRecordBarDismissed;
    using SCMainWindow::quickRecordBarRequested;
    using SCMainWindow::recordingElapsed;
    using SCMainWindow::recordingMode;
    using SCMainWindow::recordTargetScreen;
    using SCMainWindow::screenshotRegionWindow;
    using SCMainWindow::screenshotShortcutChips;
    using SCMainWindow::trayMenu;
    using SCMainWindow::trayRecordFullScreenAction;
    using SCMainWindow::trayRecordRegionAction;
    using SCMainWindow::trayRecordWindowAction;
    using SCMainWindow::trayScreenshotAction;
    using SCMainWindow::trayStopRecordingAction;
    using SCMainWindow::windowHighlighter;

    using SCMainWindow::centerChildWindow;
    using SCMainWindow::initUIStatus;
    using SCMainWindow::isRecording;
    using SCMainWindow::mouseTracker;
    using SCMainWindow::quitting;
    using SCMainWindow::recordingPaused;
    using SCMainWindow::reviewPermissionsWindow;
    using SCMainWindow::trayIcon;
    using SCMainWindow::upgradeCheckTimeoutMs;

    OBSWrapper& engine() { return *obsWrapper; }
};

// Services with a fake engine whose calls land in `log`; `failingStep` names a start-up step that fails.
inline SCMainWindowServices fakeServices(SCFakeEngine::Log& log, const QString& failingStep = {},
    std::shared_ptr<SCSecondaryWindows> windows = std::make_shared<SCTestWindows>())
{
    SCMainWindowServices services;
    services.engineFactory = [&log, failingStep] { return std::make_unique<SCFakeEngine>(log, failingStep); };
    services.secondaryWindows = std::move(windows);
    return services;
}

// What a hotkey's action did to a window whose recordingMode was -1: "recording", "mode N" (with
// ", recording" when it also started), "selector" for the region pick, or the marked screenshot card.
inline QString hotkeyEffect(SCTestMainWindow& window)
{
    QString result;
    if (window.isRecording)
        result = QStringLiteral("recording");
    if (window.recordingMode != -1)
        result = QStringLiteral("mode %1").arg(window.recordingMode) + (result.isEmpty() ? QString() : QStringLiteral(", ") + result);
    if (window.hotkeyAreaSelector && window.hotkeyAreaSelector->isVisible())
        result = QStringLiteral("selector");
    for (const char* card : { "fullScreenShotWidget", "selectRegionShotWidget", "selectWindowShotWidget" }) {
        if (window.findChild<QWidget*>(QLatin1String(card))->property("active").toBool())
            result = QLatin1String(card);
    }
    return result;
}

// Answers every message window with Ok, as a user would, once `keep` has seen it: a modal one in place
// of its exec(), a notice (not modal) right after the step that put it on screen, so that the test can
// still find it there.
inline void answerAllMessages(std::function<void(SCMessageWindow&)> keep)
{
    class NoticeAnswerer : public QObject {
    public:
        std::function<void(SCMessageWindow&)> keep;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            auto* box = qobject_cast<SCMessageWindow*>(watched);
            if (event->type() == QEvent::Show && box && !box->isModal() && box->isWindow()) {
                keep(*box);
                QTimer::singleShot(0, box, &QWidget::close);
            }
            return false;
        }
    };
    static NoticeAnswerer* answerer = nullptr;
    if (!answerer) {
        answerer = new NoticeAnswerer;
        answerer->setParent(qApp);
        qApp->installEventFilter(answerer);
    }
    answerer->keep = keep;
    SCMessageWindow::setResponder([keep](SCMessageWindow& box) {
        keep(box);
        return SCMessageWindow::Ok;
    });
}

// Answers every message window with Ok and keeps its title in `titles`, emptied first.
inline void answerMessagesWithOk(QStringList& titles)
{
    titles.clear();
    answerAllMessages([&titles](SCMessageWindow& box) { titles << box.windowTitle(); });
}

// The widget named `name` in any window: the region title bar holds form widgets of the main window.
template <typename T = QWidget>
T* findInAnyWindow(const QString& name)
{
    T* hidden = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* found = top->findChild<T*>(name)) {
            if (found->isVisible())
                return found;
            hidden = found;
        }
    }
    return hidden;
}

// The screenshot region window's Capture button, once on screen; null when it does not show within
// `timeoutMs`.
inline QPushButton* captureButton(int timeoutMs)
{
    QPushButton* found = nullptr;
    SCTestEnv::waitFor(
        [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* bar = qobject_cast<SCScreenshotTitleWidget*>(top); bar && bar->isVisible())
                    found = bar->findChild<QPushButton*>(QStringLiteral("recordButton"));
            return found && found->isVisible();
        },
        timeoutMs);
    return found;
}

// Empties the settings store, and the journal of recordings under way: a window a test dropped while
// it recorded leaves one, which the next window would report as a recording cut short.
inline void clearStore()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    const SCRecordingJournal journal;
    for (const SCRecordingJournal::Entry& entry : journal.unfinished())
        journal.end(entry.path);
}

// Empties the settings store, then has recordings start at once, with no player after them, into a new
// folder below the sandbox; returns that folder.
inline QString clearStoreRecordingAtOnce()
{
    clearStore();
    const QString folder = SCTestEnv::sandbox() + QStringLiteral("/Recordings-") + QString::number(QDateTime::currentMSecsSinceEpoch());
    QDir().mkpath(folder);
    QSettings settings;
    settings.setValue(QStringLiteral("recording/saveLocation"), folder);
    settings.setValue(QStringLiteral("recording/countdownSeconds"), 0);
    settings.setValue(QStringLiteral("recording/playerSwitch"), false);
    settings.sync();
    return folder;
}

// Answers every message window with Ok and keeps its title and texts, joined by ": ", in `messages`,
// emptied first.
inline void answerMessagesWithOkKeepingTexts(QStringList& messages)
{
    messages.clear();
    answerAllMessages([&messages](SCMessageWindow& box) {
        QStringList texts { box.windowTitle() };
        for (QLabel* label : box.findChildren<QLabel*>()) {
            if (!label->text().isEmpty() && label->text() != box.windowTitle())
                texts << label->text();
        }
        messages << texts.join(QStringLiteral(": "));
    });
}

// Everything the logger wrote so far.
inline QString loggedText()
{
    QString text;
    for (const QFileInfo& file : QDir(SCLogger::defaultLogDirectory()).entryInfoList(QDir::Files))
        text += SCTestEnv::readText(file.filePath());
    return text;
}

// Opens URLs in place of the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public Q_SLOTS:
    void open(const QUrl& url) { opened << url; }
};

// Runs `Test` with the application set up as the program sets it up, on `platform`; an offscreen run
// takes `screens` as its screens file when given, and keeps running when its last window closes.
template <typename Test>
int runMainWindowTest(int argc, char** argv, const QByteArray& platform, const QByteArray& screens = {})
{
    const bool offscreen = platform == "offscreen";
    if (screens.isEmpty())
        qputenv("QT_QPA_PLATFORM", platform);
    else if (!SCTestEnv::useOffscreenScreens(screens))
        return 1;
    QApplication::setApplicationName(QStringLiteral("Zentravo"));
    QApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QApplication::setApplicationVersion(QStringLiteral("4.5.0"));
    SCSettingsFormat::install();
    QApplication app(argc, argv);
    if (offscreen)
        app.setQuitOnLastWindowClosed(false);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
