#pragma once

#include "engine/sc-mouse-effect.h"
#include "foundation/sc-hotkeys.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QMap>
#include <QPoint>
#include <QSettings>
#include <QStringList>

class QAbstractButton;
class QButtonGroup;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QToolButton;
class SCColorSwatches;
class SCMouseEffectPreview;
class SCSwitchWidget;

namespace Ui {
class SCSettingsWindow;
}

// The window in which the user edits the recording, screenshot, mouse and hotkey settings. It works
// on a snapshot of the store: only Save writes it back (then emits updateSettings), Cancel or any
// other close drops it. The two folder choosers and the window's size are stored at once.
// GUI thread only.
class SCSettingsWindow : public QMainWindow {
    Q_OBJECT

public:
    // The encoder list offers the engine's hardware encoder providers.
    explicit SCSettingsWindow(QWidget* parent = nullptr);
    // The encoder list offers `encoderProviders` ("nvidia", "amd", "intel", "apple"; others are ignored).
    SCSettingsWindow(const QStringList& encoderProviders, QWidget* parent);
    ~SCSettingsWindow() override;

    // The pending values: filled from the store at construction, written back by Save.
    struct SettingsCache {
        QMap<SCHotkeys::Action, QKeySequence> hotkeys;
        QString recordingFormat;
        QString recordingSaveLocation;
        QString screenshotFormat;
        QString screenshotSaveLocation;
        QString videoEncoder;
        QString quality;
        int recordingFps = 30;
        int customBitrateKbps = 0; // kbit/s, 0 = the quality level decides
        int countdownSeconds = 0;
        bool floatingBar = false;
        bool showCursor = false;
        bool showHighlight = false;
        SCMouseEffect::Settings mouseEffect;
        bool lastPart = false;
        int lastSecond = 0; // seconds
    };

Q_SIGNALS:
    // Emitted once at the end of a Save, after every key has been written.
    void updateSettings();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private Q_SLOTS:
    void onTabChanged(int id);
    void onButtonBoxClicked(QAbstractButton* button);
    void on_changeRecordingFileLocationBtn_clicked();
    void on_changeScreenshotFileLocationBtn_clicked();

private:
    // Construction (sc-settings-window.cpp).
    void setupUi(const QStringList& encoderProviders);
    void setupConnections();
    void chooseFolder(const QString& caption, const QString& key, QLineEdit* lineEdit);

    // Layout and look (sc-settings-window-layout.cpp).
    void modernizeUi(const QStringList& encoderProviders);
    QWidget* buildEncoderRow(const QStringList& encoderProviders);
    QWidget* buildQualityRow();
    QWidget* buildCountdownRow();
    QWidget* buildFloatingBarRow();
    QWidget* buildHotkeyRow(SCHotkeys::Action action);
    void placeHotkeyErrorLabel();
    void applyWidthsAndPolicies();
    void loadStyleSheet();

    // Snapshot, loading and saving (sc-settings-window-store.cpp).
    void loadSettings();
    bool saveSettings();
    QString refusalToSave() const;

    // Shortcuts (sc-settings-window-hotkeys.cpp).
    void onHotkeyEdited(SCHotkeys::Action action);
    void onHotkeyCleared(SCHotkeys::Action action);
    void updateHotkeyClearButtons();
    QString hotkeyError(SCHotkeys::Action action, const QKeySequence& sequence) const;

    // Quality list and advanced dialog (sc-settings-window-quality.cpp).
    void updateQualityEstimate();
    void onVideoQualityActivated(int index);
    void showAdvancedVideoSettings();

    // Mouse-effect panel (sc-settings-window-mouse.cpp).
    QWidget* buildMouseEffectPanel();
    SCMouseEffect::Settings mouseEffectFromControls() const;
    void setMouseEffectControls(const SCMouseEffect::Settings& s);

    Ui::SCSettingsWindow* ui = nullptr;
    QComboBox* videoEncoderComboBox = nullptr;
    QComboBox* recordingCountdownComboBox = nullptr;
    QComboBox* videoQualityComboBox = nullptr;
    QWidget* mouseEffectCard = nullptr;
    SCSwitchWidget* highlightSwitch = nullptr;
    SCSwitchWidget* leftClickSwitch = nullptr;
    SCSwitchWidget* rightClickSwitch = nullptr;
    SCColorSwatches* highlightSwatches = nullptr;
    SCColorSwatches* leftClickSwatches = nullptr;
    SCColorSwatches* rightClickSwatches = nullptr;
    QComboBox* effectSizeCombo = nullptr;
    QComboBox* ringSpeedCombo = nullptr;
    SCMouseEffectPreview* mouseEffectPreview = nullptr;
    QLabel* videoQualityInfo = nullptr;
    SCSwitchWidget* floatingRecordingBarSwitch = nullptr;
    QButtonGroup* navigationGroup = nullptr;
    QPoint dragPosition;
    QSettings settings; // the program's store (its default format)
    SettingsCache cache;
    QMap<SCHotkeys::Action, QKeySequenceEdit*> hotkeyEdits;
    QMap<SCHotkeys::Action, QToolButton*> hotkeyClearButtons;
    QLabel* hotkeyErrorLabel = nullptr;
};
