#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>

#include <utility>

class QComboBox;
class QLineEdit;
class QPushButton;
class QWidget;
class SCRecordingTitleWidget;
class SCRegionWindow;
class SCScheduleWindow;

// What the user sees around a region or window recording: the region frame and its floating title
// bar with the recording controls, plus the schedule window on demand. Its rectangle is the frame
// rectangle (the capture area grown by half the line thickness). Record and stop clicks ask the
// owner for a start or a stop according to the state the owner last set with setRecordingState;
// only that call changes the look. GUI thread only.
class SCRecorderRegionWindow : public QObject {
    Q_OBJECT

public:
    explicit SCRecorderRegionWindow(QWidget* parent);
    ~SCRecorderRegionWindow() override;

    void setRegion(const QRect& rect);
    QRect region() const;
    int width() const;
    int height() const;
    int lineThickness() const;
    // Content size in logical pixels; the top-left stays.
    void resizeContent(int width, int height);
    void setLockRatio(bool on);
    void setDimensionControls(QComboBox* ratio, QLineEdit* width, QPushButton* lock, QLineEdit* height);
    void updateDimensionLabel(int width, int height);
    void updateTimerLabel(const QString& text);
    void setRecordingState(bool on);
    void setPaused(bool on);
    // A scheduled recording ended: the schedule button is reset and the schedule window goes.
    void scheduleRecordingStop();
    void show();
    void hide();
    // Whether the title bar is shown.
    bool isVisible() const;

signals:
    void regionChanged(const QRect& rect);
    void windowGeometryChanged(bool isMoving, QPoint topLeft, QPoint bottomRight);
    // After every record or stop click.
    void startRecordingClicked();
    void closeClicked();
    void startRecording();
    void stopRecording();
    void captureClicked();
    void pauseClicked();
    void scheduledRangeSet(std::pair<int, int> range);
    void scheduledRangeClear();

private Q_SLOTS:
    void onRegionChanged(const QRect& rect);
    void onTitleDragged(const QPoint& delta);
    void onDrawToggled(bool checked);
    void onClearClicked();

private:
    void updateTitlePosition();
    void onRecordOrStopClicked();
    void onScheduleClicked();
    void onScheduleCleared();

    SCRegionWindow* regionFrame = nullptr;
    SCRecordingTitleWidget* titleBar = nullptr;
    SCScheduleWindow* scheduleWindow = nullptr;
    bool recording = false;
};
