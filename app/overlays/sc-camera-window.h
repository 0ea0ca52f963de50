#pragma once

#include "overlays/sc-webcam-source.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>

class QTimer;
class QVideoFrame;
class QVideoWidget;
class SCWebcamFileRecorder;

// The floating webcam window: shows the first camera the system lists, follows cameras as they
// come and go (a poll every 2 s), can be moved by dragging its inside and resized from its edges
// and corners keeping the camera's proportions, and can write the camera to a file of its own.
// GUI thread only.
class SCCameraWindow : public QWidget {
    Q_OBJECT

public:
    enum class DragMode {
        None,
        Move,
        ResizeTopLeft,
        ResizeTopRight,
        ResizeBottomLeft,
        ResizeBottomRight,
        ResizeLeft,
        ResizeRight,
        ResizeTop,
        ResizeBottom,
    };

    explicit SCCameraWindow(QWidget* parent = nullptr);
    // Tests hand in their own cameras and a folder of their own tools (empty: beside the executable).
    SCCameraWindow(std::unique_ptr<SCWebcamSource> source, const QString& toolsFolder, QWidget* parent = nullptr);
    ~SCCameraWindow() override; // finishes a running camera file first (blocks up to 10 s)

    // Stops the camera, then hides the window. After this only a change of the camera list starts
    // a camera again, and only once the window is shown.
    void hide();

    // Starts the camera file at `path` (the camera must be running). Blocks up to 3 s. False, with
    // error() emitted, when it did not start; a second start leaves the first file running.
    bool startRecording(const QString& path);
    // Finishes the camera file; blocks up to 10 s.
    void stopRecording();
    bool isRecording() const;

    // The press position's role: a 10 px border strip or corner square resizes, elsewhere moves.
    static DragMode getDragMode(const QPoint& position, const QSize& windowSize);
    // The window's geometry during a drag that began at `start`, `delta` pointer travel later, for
    // a camera of proportions `aspect` (width / height) and a window at least `minimumWidth` wide.
    static QRect dragGeometry(DragMode mode, const QRect& start, const QPoint& delta, float aspect, int minimumWidth);

    // The device poll's period; tests shorten it.
    void setDevicePollInterval(int milliseconds);

signals:
    void windowGeometryChanged(QPoint topLeft, QPoint bottomRight);
    void cameraStarted();
    // A camera-file failure, in the user's language.
    void error(const QString& message);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private slots:
    void onCameraSelected(int index);
    void onVideoFrameChanged(const QVideoFrame& frame);

private:
    void setupUI();
    void updateCameraDevices();
    void startCamera();
    void stopCamera();
    void tryFallbackCamera();
    void updateMinimumSize();
    void forceVideoWidgetUpdate(int delayMs);
    void updateCursor(const QPoint& position);
    float aspectRatio() const; // of the camera's active format; 1 without one
    void emitGeometry();

    QPoint dragStartGlobalPos;
    bool dragging = false;
    DragMode dragMode = DragMode::None;
    QRect dragStartGeometry;
    QVideoWidget* videoWidget = nullptr;
    std::unique_ptr<SCWebcamSource> source;
    QList<SCWebcamDevice> cameraDevices;
    // Polls the camera list every 2 s while the window is shown.
    QTimer* deviceTimer = nullptr;
    // The first poll always decides: a camera, or the fallback when none is listed.
    bool devicesPolled = false;
    SCWebcamFileRecorder* recorder = nullptr;
    bool closed = false; // closed by the user or by hide(): the poll starts no camera
    bool frameWarningLogged = false;
};
