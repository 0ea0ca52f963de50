#pragma once

#include "engine/sc-desktop-capture-backend.h"
#include "engine/sc-recording-journal.h"
#include "foundation/sc-hotkeys.h"
#include "foundation/sc-update-document.h"
#include "mainwindow/sc-main-window-services.h"
// Recording control: the region pick's selector is owned by the window.
#include "overlays/area-selector.h"
#include "phones/sc-phone-connection-dialog.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSettings>
#include <QSize>
#include <QSystemTrayIcon>
#include <QTime>

#include <functional>
#include <memory>
#include <utility>

class OBSWrapper;
class QHotkey;
class QMenuBar;
class SCFileManager;
class QLabel;
class QMenu;
class QAction;
class QComboBox;
class QTimer;
class SCGoogleAnalytics;
class SCMessageWindow;
class SCMouseTracker;
class SCScreenshot;
class SCTranslator;
class Ui_SCMainWindow;
// ---- Recording control. ----
class QProgressDialog;
class SCCameraWindow;
class SCCountdownWidget;
class SCFileManager;
class SCFullscreenToolbar;
class SCQuickRecordBar;
class SCRecorderRegionWindow;
class SCAirPlayRecorder;
class SCAndroidRecorder;
class SCPhonePreviewWindow;
class SCScreenshotRegionWindow;
class WindowHighlighter;

// The capture mode last chosen for a recording.
enum RecordingMode { FullScreenMode = 0, WindowMode = 1, RegionMode = 2 };

// The application shell: owns the engine, the form, the settings store and the secondary windows,
// and is what the tray, the menus, the hotkeys and the toolbars call into. Its code is split by
// concern over the sc-main-window*.cpp files. GUI thread only.
class SCMainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Builds the whole window and starts the engine made by `services`.
    explicit SCMainWindow(SCMainWindowServices services, QWidget* parent = nullptr);
    explicit SCMainWindow(QWidget* parent = nullptr);
    // Saves a running mouse track, then releases everything; libobs itself is never shut down.
    ~SCMainWindow() override;

    // Keeps a shared copy; the language switch loads into it.
    void setTranslator(std::shared_ptr<SCTranslator> translator);
    // The quit command of the tray and the menus: asks first while a recording runs.
    void quitApplication();
    // The program is about to end (quit, a termination signal, the display gone): a running recording
    // is stopped and its file listed.
    void stopRecordingBeforeExit();

    // The main window's own style sheets.
    QString loadMessageBoxStyle() const;
    QString menuStyleSheet() const;

Q_SIGNALS:
    void targetScreenChanged();

public Q_SLOTS:
    // A second launch asked this instance to come to the front.
    void activateFromAnotherLaunch();
    // Brings the main window to the front, un-minimised, and hides the quick record bar.
    void showFromTray();
    // Shows the window and enters `mode` (RecordingMode); full screen starts recording at once.
    void startRecordingFromTray(int mode);
    // The recording hotkey: cancels a countdown, stops a recording, or starts one.
    void onRecordingHotkey();
    // Shows the record items or the stop item and the tooltip of the current state.
    void updateTrayState();
    void onTrayActivated(QSystemTrayIcon::ActivationReason reason);
    // Builds and pops up the in-window menu under the menu button.
    void onMenuClicked();
    void onSettingsClicked();
    void onAboutClicked();
    // Fetches the update document once; a newer version opens the update window.
    void checkForUpgrade();
    // Opens the update window with `info` (empty: the window fetches the document itself).
    void showUpgradeWindow(const QJsonObject& info);
    // The screenshot flows: region, full screen and window.
    void onScreenshotHotkey();
    void startFullScreenScreenshot();
    void startWindowScreenshot();

    void retranslateUi();
    // Stops the recording under way.
    void stopRecording();
    void onFullScreenClicked();
    // Loads `language` into the translator and re-applies every text; does not store the choice.
    void onLanguageChanged(const QString& language);
    void setupMacOSMenuBar();
    // Status 0 recording or resumed, 1 paused, 2 stopped.
    void updateRecordingStatus(int status);
    // ---- Recording control: slots of the floating controls and the schedule. ----
    void startRecordingHandler();
    void onTargetScreenChanged();
    void activateCaptureRatio(int index);
    void onRatioSelectionChanged(const QString& ratio);
    // {start, stop} in seconds since the Unix epoch; a stop before the start is refused.
    void setScheduledRange(std::pair<int, int> range);
    void clearScheduledRange();

protected Q_SLOTS:
    // The settings window has written every setting: re-applies them and lists refused shortcuts.
    void onSettingsSaved();
    // The screenshot folder chooser.
    void onChangeScreenshotLocationClicked();
    void showScreenshotSaved(const QString& path);
    void handleScreenshotError(const QString& message);
    void onVideoTabClicked();
    void onAudioTabClicked();
    void onImageTabClicked();
    void onOpenTypeFolderClicked();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // Hidden to the tray or minimised: the level meters stop until the window is shown again.
    void hideEvent(QHideEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

    // ---- Construction steps (sc-main-window-settings.cpp, -style.cpp, -recording.cpp, -capture.cpp). ----
    void loadStyleSheet();
    void setupDefaultSettings();
    void initUIStatus();
    void initSettingsToUI();
    void refreshVectorIcons();
    void initializeOBS();
    void initRecordingTimer();
    void setupOBSConnection();
    void setupVirtualDisplayUi();
    void centerChildWindow(QWidget* child);

    // ---- Phone unit (sc-main-window-phone.cpp). ----
    // The time badge, the recorders' and the phone pages' connections; once, by the constructor.
    void setupAndroidUi();
    // True while a phone recorder waits for its phone or records it.
    virtual bool isExternalRecorderActive() const;
    bool isPhoneCaptureEnabled() const;
    // Refused (nothing changes) while anything records or counts down; true for Android also needs a serial.
    void setAndroidCaptureEnabled(bool enabled);
    void setAirPlayCaptureEnabled(bool enabled);
    void showPhoneCapturePage();
    // Refreshes the capture page from the phone kind, the recorders and the recording state.
    void updatePhoneCaptureHint();
    void showPhoneConnectionDialog(SCPhoneConnectionDialog::PhoneType type);
    // Called by the start sequence after the countdown; a refused start shows one warning.
    void startAndroidRecording();
    void startAirPlayRecording();
    void showPhonePreview();
    void hidePhonePreview();
    void retranslatePhonePreview();
    // A phone recorder's signals: video arrived, the run failed (`title` names the phone kind).
    void onPhoneRecordingStarted();
    void onPhoneRecordingFailed(const QString& title, const QString& message);
    // Brings the window back and shows `text` in a warning titled `title`.
    void warnPhoneRecording(const QString& title, const QString& text);
    void setupRecordTargetsMenu();
    void updateScreenPreview();
    void centerCaptureRatioEditor();
    void highlightActiveRecordingMode(QWidget* card);
    void initQuickRecordBar();
    void updateQuickRecordBar();
    void setupUpgradeCheck();
    void setupUIConnections();
    QStringList initHotkeys();
    void initTrayIcon();
    void setupScreenshotPage();
    void updateScreenshotPageTexts();
    void updateFileTable(const QString& type);
    void setComboBoxByText(QComboBox* combo, const QString& text);
    void updateOutputSummary();
    void changeFormatFromAudioToMP4();
    bool eventFilter(QObject* watched, QEvent* event) override;

    // ---- Recording options panel (sc-main-window-options.cpp). ----
    void onScreenSwitchChanged(bool on);
    void onPlayerSwitchChanged(bool on);
    void onMicrophoneSwitchChanged(bool on);
    void onCameraSwitchChanged(bool on);
    void onMouseSwitchChanged(bool on);
    void onRecordFormatChanged();
    void onOutputLocationClicked();
    // A size typed into the width or height editor, in physical pixels.
    void onSizeEdited(const QString& text, bool width);
    // Sound sources and their meters, set up once each.
    void initOBSPlayer();
    void initOBSMicrophone();

    void startCardRegionScreenshot();
    bool isBusy() const;

    // ---- Hotkeys, tray and menus (sc-main-window-hotkeys.cpp, -shell.cpp). ----
    // The tray icon and its menu, once a system tray is known to exist.
    void buildTrayIcon();
    // Shows the registered shortcuts on the quick record bar and the screenshot cards.
    void updateShortcutHints();
    // Stores `code` as the UI language and switches to it.
    void changeLanguage(const QString& code);
    // The in-window menu's floating-bar switch, `wasOn` being the state it showed.
    void toggleFloatingBar(bool wasOn);
    // ---- Screenshot flows (sc-main-window-screenshot.cpp). ----
    void highlightActiveScreenshotMode(QWidget* card);
    void initScreenshotRegionWindow();
    // Grabs the screenshot region window's area and saves it.
    void captureScreenshotRegion();
    // The recording region window's screenshot button: the framed area, at once.
    void captureRecordingRegion();
    // Shows a picked region, reported relative to `screen`, in the screenshot region window.
    void showPickedScreenshotArea(QScreen* screen, const QRect& rect, const QString& logPrefix);
    // Opens a selector on the target screen for a region screenshot; `selector` keeps it until the pick.
    void openScreenshotAreaSelector(std::unique_ptr<AreaSelector>& selector, const QString& logPrefix);
    // The sidebar: switches page, keeping a busy recorder's page.
    void onSidebarTabClicked();
    // The permissions review window, made when missing.
    void initReviewPermissionsWindow();
    // Makes it when missing and brings it to the front.
    void showReviewPermissionsWindow();
    // The recordings folder: "recording/saveLocation" when it is a full path, else the default folder
    // (the store keeps what the user wrote).
    QString saveLocation() const;

    // The help targets: a page under the web host, or the log folder.
    void openWebPage(const QString& path);
    void openLogFolder();

    // ---- Recording control (sc-main-window-recording.cpp, -capture.cpp, -schedule.cpp, -webcam.cpp,
    // -last-part.cpp). ----
    // The start sequence; `fromRetry` is true for the retry after the permissions review window closed.
    void startRecording(bool fromRetry);
    // Makes `mode` (RecordingMode) the current one and starts its pick; false when busy.
    bool activateRecordingMode(int mode);
    // Registers a finished recording and shows it on the files page.
    void showCompletedRecording(const QString& path, const QString& kind);
    void updateRecordingTimer();
    void initOBSScreen();
    int recordingFps() const;
    // "recording/lastSecond" when it is a number of seconds above 0, else 0.
    int lastPartSeconds() const;
    bool prepareRecording();
    // "<recordings folder>/Recording_<stamp>", numbered "_1", "_2", ... when a recording, its webcam
    // file, its segment folder or its tracking file of that name is there already. Without extension.
    QString generateOutputPath() const;
    static bool recordingNameTaken(const QString& folder, const QString& name);
    // Shows the record card's "No Sound" notice while system sound or the microphone is on and no
    // sound server can be reached; `starting` (a start under way) also logs it, once per run. Never
    // waits for the user.
    void updateSoundServerNotice(bool starting);
    // Screen, system sound and microphone all switched off: a start would record nothing.
    bool nothingToRecord() const;
    // Tells the user in a message window that is not modal: nothing waits for its answer.
    void showNotice(const QString& title, const QString& text);
    // A running recording keeps its control on screen: the region frame of a window or region, the
    // full-screen toolbar, or else the main window.
    void keepRecordingControlVisible();
    // "<application data>/mouse-tracking/<baseName>_mouse_tracking_data.json".
    static QString mouseTrackFilePath(const QString& baseName);
    void startRecordingToFile(QString path);
    // After the engine stopped, asked for or not: files, webcam file and mouse track.
    void finishStoppedRecording(int stopResult);
    // Start-up: repairs the recordings an earlier run left unfinished, then lists and announces them.
    void recoverUnfinishedRecordings();
    struct RecoveredRecording {
        SCRecordingJournal::Entry entry;
        SCRecordingJournal::Outcome outcome;
    };
    // GUI thread: lists what the repair kept, ends the entries that are done and tells the user,
    // without waiting on the message.
    void showRecoveredRecordings(const QList<RecoveredRecording>& results);
    void showFilesPageAfterRecording(bool audio);
    void saveMouseTrack(const QString& baseName);
    // The format chosen in the record card; MP4 when none.
    int currentOutputFormat() const;
    void onSelectRegionClicked();
    void selectAreaWithSelector();
    void selectWindowForRecording();
    // Highlights the current mode's card and shows its frame or toolbar; full screen when nothing is framed.
    void showRecordingModeView();
    void setupRecordingArea();
    QString getQScreenDeviceId(QScreen* screen) const;
    void setRecordTargetScreen(QScreen* screen);
    void initRecordingRegionWindow();
    void onRegionFrameChanged(bool isMoving, QPoint topLeft, QPoint bottomRight);
    void pauseFromFloatingControl();
    void createDrawWindowWithDimensions(int width, int height);
    void setCaptureRatioIndex(int index);
    // Sizes the capture-ratio combo to its text; true when its width changed.
    bool fitCaptureRatioWidth();
    // An entry of the target-screen menu: the display `id`, shown as `text`.
    void chooseTargetScreen(const QString& id, const QString& text);
    void scheduleTick();
    void initCamera();
    void showCamera();
    void hideCamera();
    void initFullscreenToolbar();
    void scheduleQuickRecordBarUpdate();
    // A mode button of the quick record bar: `mode` on `screen` (the window pick chooses its own).
    void startRecordingFromQuickBar(int mode, QScreen* screen);
    // Cuts the last seconds out of the segments of `listPath` into the save folder, off the GUI thread.
    void startLastPartFinalisation(const QString& listPath, int seconds, int format);
    // Typed views of the members kept untyped.
    SCCameraWindow* webcamWindow() const;

    // Members, in the order of their construction.
    bool startPendingOnPermissions = false;
    Ui_SCMainWindow* ui;
    bool isRecording = false;
    QTimer* upgradeCheckTimer = nullptr;
    int upgradeCheckTimeoutMs = SCUpdateDocument::kTransferTimeoutMs;
    std::shared_ptr<SCTranslator> translator;
    SCMainWindowServices services;
    std::unique_ptr<OBSWrapper> obsWrapper;
    std::unique_ptr<SCAndroidRecorder> androidRecorder;
    std::unique_ptr<SCAirPlayRecorder> airPlayRecorder;
    // Made at its first pick.
    std::unique_ptr<WindowHighlighter> windowHighlighter;
    QWidget* cameraWindow = nullptr;
    QPoint regionStart { -1, -1 };
    QPoint regionEnd { -1, -1 };
    std::unique_ptr<SCScreenshot> screenshotSaver;
    std::unique_ptr<SCFileManager> fileManager;
    std::unique_ptr<SCFullscreenToolbar> fullscreenToolbar;
    std::unique_ptr<SCQuickRecordBar> quickRecordBar;
    QObject* quickRecordVisibilityFilter = nullptr;
    bool quickRecordBarUpdateScheduled = false;
    bool quickRecordBarDismissed = false;
    bool quickRecordBarRequested = false;
    bool quickBarStartInProgress = false;
    bool recordingPaused = false;
    bool regionWindowHiddenForBar = false;
    bool regionWindowWasVisible = false;
    bool startInProgress = false;
    bool soundServerWarned = false;
    // The record card's "No Sound" notice beside the sources' title; made when first needed.
    QLabel* soundServerNotice = nullptr;
    // The message window of showNotice while it is open.
    QPointer<SCMessageWindow> notice;
    bool captureOverlayActive = false;
    QTimer* recordingTimer = nullptr;
    QTime recordingElapsed;
    QSettings settings;
    bool screenCaptureEnabled = true;
    SCCountdownWidget* countdownWidget = nullptr;
    bool countdownCancelled = false;
    int recordingMode = FullScreenMode;
    QMap<SCHotkeys::Action, QHotkey*> hotkeys;
    bool sizeEditInProgress = false;
    QSize outputSize;
    QString recordTargetId;
    QScreen* recordTargetScreen = nullptr;
    QString recordTargetDeviceId;
    QTimer* scheduleTimer = nullptr;
    std::pair<int, int> scheduledRange { 0, 0 };
    // The range's start was refused for having nothing to record, and the user told.
    bool scheduleRefusalTold = false;
    QString outputPath;
    bool screenSourceReady = false;
    SCDesktopCaptureBackend desktopCaptureBackend;
    bool microphoneSourceReady = false;
    bool playerSourceReady = false;
    bool cameraEnabled = false;
    bool androidCaptureEnabled = false;
    bool airPlayCaptureEnabled = false;
    int captureRatioItemCount = 0;
    bool phoneChosen = false;
    int phoneKind = 0;
    QPointer<SCPhoneConnectionDialog> phoneConnectionDialog;
    QPointer<SCPhonePreviewWindow> phonePreviewWindow;
    bool phoneStopRequested = false;
    QString androidSerial;
    QString androidDeviceName;
    QWidget* phoneDurationWidget = nullptr;
    QLabel* phoneDurationLabel = nullptr;
    QList<QLabel*> screenshotModeHints;
    QHash<QWidget*, QLabel*> screenshotShortcutChips;
    QLabel* screenshotClipboardTitle = nullptr;
    QLabel* screenshotClipboardHint = nullptr;
    bool cameraRecordsSeparately = false;
    SCGoogleAnalytics* analytics = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    QMenu* trayMenu = nullptr;
    QAction* trayRecordFullScreenAction = nullptr;
    QAction* trayRecordRegionAction = nullptr;
    QAction* trayRecordWindowAction = nullptr;
    QAction* trayStopRecordingAction = nullptr;
    QAction* trayScreenshotAction = nullptr;
    bool quitting = false;
    QMenuBar* appMenuBar = nullptr;
    QWidget* reviewPermissionsWindow = nullptr;
    bool loopbackDriverInstalled = false;
    QRect cameraWindowGeometry { -1, -1, -1, -1 };
    QRect cameraRestoreGeometry;
    SCRecorderRegionWindow* recorderRegionWindow = nullptr;
    std::unique_ptr<SCScreenshotRegionWindow> screenshotRegionWindow;
    // The screenshot region flows' selectors: the hotkey's and the screenshot card's; empty while none is open.
    std::unique_ptr<AreaSelector> hotkeyAreaSelector;
    std::unique_ptr<AreaSelector> cardAreaSelector;
    bool cameraWantedAfterPermission = false;
    SCMouseTracker* mouseTracker = nullptr;
    // ---- Recording control. ----
    // The region pick's selector while a pick is open or was closed with Escape.
    std::unique_ptr<AreaSelector> recordAreaSelector;
    QPointer<QScreen> recordAreaSelectorScreen;
    // Where ffmpeg and ffprobe are looked for; empty: beside the executable. Tests hand their own.
    QString toolsFolder;
    // The user or a schedule asked for the stop under way: a status 2 outside it is the engine's own.
    bool stopRequested = false;

    // Re-applies the style sheet to a widget after one of its dynamic properties changed.
    static void repolish(QWidget* widget);
    // The tooltips the code sets, in the current language.
    void applyToolTips();

private:
    // The window's screen, watched for density changes once the window has a native handle.
    void watchWindowScreen();
    void scheduleIconRefresh();
    void showStartupNotices();

    bool startupNoticesShown = false;
    bool screenshotPageBuilt = false;
    QMetaObject::Connection fileSelectionConnection;
    QMetaObject::Connection playerLevelsConnection;
    QMetaObject::Connection microphoneLevelsConnection;
    QPointer<QScreen> watchedScreen;
};

namespace SCMainWindowInternal {

// Calls `onQuit` when the application object receives its Quit event, before the application handles
// it; never consumes the event.
class ApplicationQuitFilter : public QObject {
public:
    ApplicationQuitFilter(QObject* parent, std::function<void()> onQuit);
    ~ApplicationQuitFilter() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onQuit;
};

}
