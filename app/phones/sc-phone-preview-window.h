#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class SCPhonePreviewCanvas;

namespace SCPhonePreview {

// The window size whose picture area (below `chromeHeight` pixels of title bar) has the frame's
// `aspect` (width / height), within `minimum` and `maximum`. `widthDriven`: keeps the current width
// and derives the height, else keeps the picture height and derives the width.
QSize fittedPreviewSize(const QSize& current, double aspect, int chromeHeight, const QSize& minimum,
    const QSize& maximum, bool widthDriven);

}

// The small frameless window that shows the live picture of the phone being recorded, with a button
// that stops the recording. Knows nothing of the recorders: its owner hands it frames and states and
// listens to its two signals. Closing it only hides it. GUI thread only.
class SCPhonePreviewWindow : public QWidget {
    Q_OBJECT

public:
    // A top-level window with `parent` as its owner (destroyed with it).
    explicit SCPhonePreviewWindow(QWidget* parent = nullptr);

    // Shown as the title's tooltip and accessible description; trimmed.
    void setDeviceName(const QString& name);
    // Shows `frame` while the window can show frames; ignores it otherwise, and when it is null or
    // larger than 8192 pixels a side or 64 MiB. A frame of a new shape refits the window at once.
    void setFrame(const QImage& frame);
    // "Waiting for preview…" and the stop button enabled again: before showing for a new recording.
    void showWaiting();
    void clearFrame();
    void showUnavailable();

signals:
    // Whether the window can show frames (shown and not minimised) changed.
    void previewVisibilityChanged(bool visible);
    // The user pressed the stop button (once: it stays disabled until the next showWaiting).
    void stopRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslateUi();
    void updateTitle();
    void updateMessage();
    void updatePreviewVisibility();
    void fitWindowToFrame(bool widthDriven);
    void scheduleFrameFit(bool widthDriven);

    SCPhonePreviewCanvas* canvas = nullptr;
    QLabel* titleLabel = nullptr;
    QString deviceName;
    QPushButton* closeButton = nullptr;
    QPushButton* stopButton = nullptr;
    int displayState = 0; // 0 waiting (no frame), 1 frame shown, 2 preview unavailable
    bool previewVisible = false;
    QSize lastFrameSize;
    bool fitting = false;
    bool fitScheduled = false;
    bool pendingWidthDriven = false;
};
