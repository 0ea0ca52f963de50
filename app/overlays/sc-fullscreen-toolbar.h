#pragma once

#include <QPointer>
#include <QWidget>

#include <utility>

class QLabel;
class QPushButton;
class QScreen;
class QTimer;
class QVariantAnimation;
class SCScheduleWindow;
class SCScreenshot;

// The floating control bar at the top edge of the recorded screen in full-screen mode: the state
// (dot, "Full Screen · <screen>", elapsed time or "Paused"), record, pause/resume and stop, a
// screenshot of the screen, the schedule and a pin that switches auto-hide. It reports clicks and
// shows the state its owner sets; a record or stop click asks for a start or a stop according to
// the state last set with setRecordingState. Slides sideways along the top edge; its position is
// stored as a fraction of the screen width in "fullscreenToolbar/centerX". Hidden until its first
// reveal. GUI thread only.
class SCFullscreenToolbar : public QWidget {
    Q_OBJECT

public:
    explicit SCFullscreenToolbar(QWidget* parent = nullptr);
    ~SCFullscreenToolbar() override;

    // Null means the primary screen.
    void setTargetScreen(QScreen* screen);
    void showToolbar();
    void hideToolbar();
    // A suppressed toolbar hides at once and stays hidden; cleared, a pinned toolbar that is wanted
    // shows again, one with auto-hide on waits for the pointer at the top edge.
    void setSuppressed(bool suppressed);
    void setAutoHide(bool on);
    bool autoHide() const;
    void setRecordingState(bool recording);
    // Only while recording.
    void setPaused(bool paused);
    // "hh:mm:ss"; shown as "mm:ss" under one hour.
    void updateTimerLabel(const QString& text);
    // A scheduled recording ended or was stopped: the schedule is reset and its window goes.
    void scheduleRecordingStop();

signals:
    void mainWindowRequested();
    // true: start a recording, false: stop it.
    void recordingToggled(bool isRecording);
    void pauseToggled();
    void screenshotSaved(const QString& path);
    void screenshotCaptureStarted();
    // On every way out of a screenshot attempt, saved or not.
    void screenshotCaptureFinished();
    void scheduledRangeSet(std::pair<int, int> range);
    void scheduledRangeClear();

private Q_SLOTS:
    void onAutoHideToggled(bool checked);
    void checkMousePosition();
    void toggleRecording();
    void saveScreenshot();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void loadStyleSheet();
    void setupUI();
    void setupConnections();
    void setupFadeAnimation();
    void retranslateUi();
    void updateState();
    QScreen* currentScreen() const;
    QRect toolbarGeometry(QScreen* screen) const;
    void reveal();
    void conceal();
    void beginDrag(const QPoint& pos);
    bool dragTo(const QPoint& pos);
    void endDrag();
    void openScheduleWindow();
    void onScheduleToggled();

    QWidget* grip = nullptr;
    QWidget* statusArea = nullptr;
    QLabel* statusDot = nullptr;
    QLabel* readyLabel = nullptr;
    QLabel* timerLabel = nullptr;
    QLabel* pausedLabel = nullptr;
    QPushButton* recordButton = nullptr;
    QPushButton* pauseButton = nullptr;
    QPushButton* stopButton = nullptr;
    QPushButton* captureButton = nullptr;
    QPushButton* scheduleButton = nullptr;
    QPushButton* autoHideButton = nullptr;
    QVariantAnimation* fadeAnimation = nullptr;
    bool autoHideEnabled = false;
    bool firstShowPending = true;
    bool revealed = false;
    bool recording = false;
    bool paused = false;
    bool suppressed = false;
    bool wanted = false;
    QTimer* mousePollTimer = nullptr;
    QPointer<QScreen> targetScreen;
    double centerX = 0.5;
    bool dragActive = false;
    bool dragMoved = false;
    QPoint dragStartPos;
    int dragOffsetX = 0;
    SCScreenshot* screenshot = nullptr;
    QPointer<SCScheduleWindow> scheduleWindow;
    bool scheduleActive = false;
    QWidget* scheduleParent = nullptr;
};
