#pragma once

#include "overlays/sc-floating-title-bar.h"

class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

// The floating title bar of the recording region window, with three looks: ready (grey dot, the
// capture-size control, Record and close), recording (red dot, elapsed time, pause and stop) and
// paused (yellow dot, time, "Paused"). Screenshot, draw, clear and schedule buttons are always there.
// It reports clicks; its owner sets the look. GUI thread only.
class SCRecordingTitleWidget : public SCFloatingTitleBar {
    Q_OBJECT

public:
    explicit SCRecordingTitleWidget(QWidget* parent);

    void setRecordingState(bool on);
    // Only while recording.
    void setPaused(bool on);
    // "hh:mm:ss"; shown as "mm:ss" under one hour.
    void updateTimerLabel(const QString& text);
    // Takes the main window's capture-size controls into the bar's size menu, once.
    void setDimensionControls(QComboBox* ratio, QLineEdit* width, QPushButton* lock, QLineEdit* height);
    // Physical pixels; sizes that are not positive are ignored.
    void updateDimensionLabel(int width, int height);
    void setScheduleChecked(bool checked);
    void setScheduleTooltip(const QString& tooltip);

signals:
    void captureClicked();
    void drawToggled(bool checked);
    void clearClicked();
    void scheduleClicked();
    // The record or the stop button: the owner decides between start and stop.
    void startRecordingClicked();
    void pauseClicked();
    void closeClicked();

protected:
    void changeEvent(QEvent* event) override;
    void dragStarting() override;

private:
    void setupUI();
    QWidget* setupDimensionTrigger();
    void setupConnections();
    void loadStyleSheet();
    void retranslateUi();
    void updateState();
    void syncLockButton(bool checked);
    void refreshDimensionText();

    QWidget* statusContainer = nullptr;
    QLabel* statusDot = nullptr;
    QLabel* timerLabel = nullptr;
    QLabel* pausedLabel = nullptr;
    QWidget* dimensionTrigger = nullptr;
    QWidget* dimensionControls = nullptr;
    QHBoxLayout* dimensionControlsLayout = nullptr;
    QMenu* dimensionMenu = nullptr;
    QPushButton* dimensionButton = nullptr;
    QPushButton* dimensionLockButton = nullptr;
    QPushButton* dimensionDropDownButton = nullptr;
    QPushButton* recordButton = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* captureButton = nullptr;
    QPushButton* drawToggleButton = nullptr;
    QPushButton* clearButton = nullptr;
    QPushButton* scheduleButton = nullptr;
    QPushButton* closeButton = nullptr;
    QLineEdit* widthEdit = nullptr;
    QLineEdit* heightEdit = nullptr;
    bool hasDimensionControls = false;
    bool recording = false;
    bool paused = false;
};
