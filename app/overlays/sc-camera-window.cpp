#include "overlays/sc-camera-window.h"

#include "foundation/sc-logger.h"
#include "overlays/sc-qt-webcam-source.h"
#include "overlays/sc-webcam-file-recorder.h"

#include <QCloseEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

namespace {

constexpr int kDevicePollMs = 2000;
constexpr int kMinimumWidth = 200;
constexpr int kMinimumHeight = 112;
constexpr int kInitialWidth = 400;
constexpr int kInitialHeight = 225;
constexpr int kBorder = 10; // the resize strips along the edges and the corner squares
constexpr float kMinimumFrameRate = 15.0f; // below this a format is not chosen
constexpr int kStartNudgeMs = 200;
constexpr int kSelectionNudgesMs[] = { 300, 600 };
constexpr qreal kCornerRadius = 5.0;
const QColor kBackground(40, 40, 46, 240);
// The file's declaration when the camera names no format of its own.
const QSize kDefaultFileSize(1280, 720);
constexpr int kDefaultFileFps = 30;

const char* const kStyleSheet = "SCCameraWindow {  background: rgba(40, 40, 46, 240);  border: 1px solid transparent;}"
                                "SCCameraWindow:hover {  border: 1px solid #007ACC;}";

SCLogger* logger()
{
    return SCLogger::instance();
}

int truncated(float value)
{
    return int(value);
}

// Grows or shrinks `r` evenly above and below (or left and right) to the target size; an odd
// difference loses one pixel.
void centreVertically(QRect& r, int targetHeight)
{
    const int e = targetHeight - r.height();
    r.setTop(r.top() - e / 2);
    r.setBottom(r.bottom() + e / 2);
}

void centreHorizontally(QRect& r, int targetWidth)
{
    const int e = targetWidth - r.width();
    r.setLeft(r.left() - e / 2);
    r.setRight(r.right() + e / 2);
}

// The largest format that runs at 15 frames per second or more; null when none does.
SCWebcamFormat bestFormat(const QList<SCWebcamFormat>& formats)
{
    SCWebcamFormat best;
    int bestArea = 0;
    for (const SCWebcamFormat& format : formats) {
        const int area = format.resolution.width() * format.resolution.height();
        if (format.maxFrameRate >= kMinimumFrameRate && area > bestArea) {
            best = format;
            bestArea = area;
        }
    }
    return best;
}

}

SCCameraWindow::SCCameraWindow(QWidget* parent)
    : SCCameraWindow(std::make_unique<SCQtWebcamSource>(), QString(), parent)
{
}

SCCameraWindow::SCCameraWindow(std::unique_ptr<SCWebcamSource> cameraSource, const QString& toolsFolder, QWidget* parent)
    : QWidget(parent)
    , source(std::move(cameraSource))
    , recorder(new SCWebcamFileRecorder(toolsFolder, this))
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool | Qt::NoDropShadowWindowHint
        | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setupUI();

    connect(source.get(), &SCWebcamSource::frameReady, this, &SCCameraWindow::onVideoFrameChanged);
    connect(recorder, &SCWebcamFileRecorder::error, this, &SCCameraWindow::error);

    deviceTimer = new QTimer(this);
    deviceTimer->setInterval(kDevicePollMs);
    connect(deviceTimer, &QTimer::timeout, this, &SCCameraWindow::updateCameraDevices);
    // The poll runs while the window is shown (see showEvent); the first one decides at once.
    updateCameraDevices();
}

SCCameraWindow::~SCCameraWindow()
{
    logger()->info(QStringLiteral("Camera window destructor called"));
    if (recorder->isRecording())
        recorder->stop();
    if (deviceTimer) {
        deviceTimer->stop();
        delete deviceTimer;
        deviceTimer = nullptr;
    }
    stopCamera();
}

void SCCameraWindow::setupUI()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    videoWidget = new QVideoWidget(this);
    videoWidget->setAttribute(Qt::WA_TransparentForMouseEvents);
    videoWidget->setMouseTracking(true);
    videoWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    videoWidget->setAspectRatioMode(Qt::KeepAspectRatio);
    layout->addWidget(videoWidget);

    // Presses, moves and releases over the picture reach the window's own handlers through this.
    auto* mouseOverlay = new QWidget(this);
    mouseOverlay->setMouseTracking(true);
    mouseOverlay->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    mouseOverlay->setStyleSheet(QStringLiteral("background: transparent;"));
    mouseOverlay->raise();
    mouseOverlay->setGeometry(rect());

    setStyleSheet(QString::fromLatin1(kStyleSheet));
    resize(kInitialWidth, kInitialHeight);
    setMouseTracking(true);
}

void SCCameraWindow::setDevicePollInterval(int milliseconds)
{
    deviceTimer->setInterval(milliseconds);
}

void SCCameraWindow::updateCameraDevices()
{
    if (closed)
        return;
    const QList<SCWebcamDevice> current = source->devices();
    bool changed = !devicesPolled || current.size() != cameraDevices.size();
    for (qsizetype i = 0; !changed && i < current.size(); ++i)
        changed = current.at(i).id != cameraDevices.at(i).id;
    devicesPolled = true;

    // Unchanged: a stopped camera starts again; with no camera listed, the fallback chosen when the
    // list emptied stays.
    if (!changed) {
        if (!current.isEmpty() && source->hasCamera() && !source->isActive()) {
            QMetaObject::invokeMethod(
                this, [this] { if (!closed) startCamera(); }, Qt::QueuedConnection);
        }
        return;
    }

    logger()->info(QStringLiteral("Found %1 camera devices").arg(current.size()));
    cameraDevices.clear();
    if (current.isEmpty()) {
        logger()->warning(QStringLiteral("No camera devices detected. Check camera connection and permissions."));
        tryFallbackCamera();
        return;
    }
    cameraDevices = current;
    QMetaObject::invokeMethod(
        this, [this] { if (!closed) onCameraSelected(0); }, Qt::QueuedConnection);
}

void SCCameraWindow::onCameraSelected(int index)
{
    if (index < 0 || index >= cameraDevices.size()) {
        logger()->warning(QStringLiteral("Invalid camera index: %1 (available cameras: %2)").arg(index).arg(cameraDevices.size()));
        return;
    }
    const SCWebcamDevice& device = cameraDevices.at(index);
    logger()->info(QStringLiteral("Selecting camera at index %1: %2").arg(index).arg(device.description));
    stopCamera();

    const SCWebcamFormat format = bestFormat(device.formats);
    if (!format.isNull()) {
        logger()->info(QStringLiteral("Setting camera format: %1x%2 @ %3 FPS")
                        .arg(format.resolution.width())
                        .arg(format.resolution.height())
                        .arg(format.maxFrameRate));
    } else {
        logger()->warning(QStringLiteral("No suitable camera format found, will try alternative formats"));
    }
    source->createCamera(device, format);
    startCamera();
    if (videoWidget) {
        videoWidget->show();
        videoWidget->update();
        for (const int delay : kSelectionNudgesMs)
            forceVideoWidgetUpdate(delay);
    }
}

void SCCameraWindow::startCamera()
{
    if (!source->hasCamera()) {
        logger()->warning(QStringLiteral("Cannot start camera: camera is null"));
        return;
    }
    if (videoWidget) {
        videoWidget->setVisible(true);
        videoWidget->update();
    }
    source->start();
    logger()->info(QStringLiteral("Camera started successfully"));
    emit cameraStarted();

    const SCWebcamFormat format = source->activeFormat();
    if (!format.isNull()) {
        logger()->info(QStringLiteral("Active camera format: %1x%2 @ %3 FPS")
                        .arg(format.resolution.width())
                        .arg(format.resolution.height())
                        .arg(format.maxFrameRate));
        updateMinimumSize();
        resize(width(), truncated(float(width()) / aspectRatio()));
    } else {
        logger()->warning(QStringLiteral("Camera format is null or resolution is not valid"));
    }
    forceVideoWidgetUpdate(kStartNudgeMs);
}

void SCCameraWindow::stopCamera()
{
    logger()->info(QStringLiteral("Stopping camera"));
    if (source->hasCamera()) {
        if (source->isActive()) {
            source->stop();
            logger()->info(QStringLiteral("Camera stopped successfully"));
        } else {
            logger()->info(QStringLiteral("Camera already stopped"));
        }
    }
    source->destroyCamera();
    if (videoWidget)
        videoWidget->update();
}

void SCCameraWindow::tryFallbackCamera()
{
    logger()->info(QStringLiteral("Attempting to use fallback camera..."));
    source->createFallbackCamera(videoWidget);
    if (!source->hasCamera()) {
        logger()->info(QStringLiteral("No default camera to fall back on"));
        return;
    }
    source->start();
    logger()->info(QStringLiteral("Fallback camera started"));
}

float SCCameraWindow::aspectRatio() const
{
    const SCWebcamFormat format = source->activeFormat();
    if (format.isNull())
        return 1.0f;
    return float(format.resolution.width()) / float(format.resolution.height());
}

void SCCameraWindow::updateMinimumSize()
{
    setMinimumSize(kMinimumWidth, truncated(float(kMinimumWidth) / aspectRatio()));
}

void SCCameraWindow::forceVideoWidgetUpdate(int delayMs)
{
    if (!videoWidget)
        return;
    QTimer::singleShot(delayMs, this, [this] {
        const QSize size = videoWidget->size();
        videoWidget->resize(size.width() + 1, size.height());
        videoWidget->resize(size);
        videoWidget->setVisible(true);
        videoWidget->update();
        update();
        logger()->info(QStringLiteral("Forced video widget update (size: %1x%2)").arg(videoWidget->width()).arg(videoWidget->height()));
    });
}

void SCCameraWindow::onVideoFrameChanged(const QVideoFrame& frame)
{
    static int totalFrameCount = 0;
    if (++totalFrameCount == 1)
        logger()->info(QStringLiteral("onVideoFrameChanged CALLED! First frame received!"));
    if (videoWidget && videoWidget->videoSink())
        videoWidget->videoSink()->setVideoFrame(frame);

    if (!recorder->isRecording())
        return;
    const QImage image = frame.toImage();
    if (image.isNull()) {
        if (!frameWarningLogged)
            logger()->warning(QStringLiteral("Failed to convert frame to image"));
        frameWarningLogged = true;
        return;
    }
    recorder->addFrame(image);
}

bool SCCameraWindow::startRecording(const QString& path)
{
    if (!source->isActive()) {
        logger()->error(QStringLiteral("Cannot start recording: camera is not active"));
        emit error(tr("The webcam recording could not start: the camera is not running."));
        return false;
    }
    const SCWebcamFormat format = source->activeFormat();
    QSize size = format.resolution;
    int fps = qRound(format.maxFrameRate);
    if (format.isNull()) {
        size = kDefaultFileSize;
        fps = kDefaultFileFps;
    }
    if (fps <= 0) // a format without a rate would make the encoder refuse its input
        fps = kDefaultFileFps;
    frameWarningLogged = false;
    return recorder->start(path, size, fps);
}

void SCCameraWindow::stopRecording()
{
    recorder->stop();
}

bool SCCameraWindow::isRecording() const
{
    return recorder->isRecording();
}

SCCameraWindow::DragMode SCCameraWindow::getDragMode(const QPoint& p, const QSize& windowSize)
{
    const int w = windowSize.width();
    const int h = windowSize.height();
    const struct {
        QRect zone;
        DragMode mode;
    } zones[] = {
        { QRect(0, 0, kBorder, kBorder), DragMode::ResizeTopLeft },
        { QRect(w - kBorder, 0, kBorder, kBorder), DragMode::ResizeTopRight },
        { QRect(0, h - kBorder, kBorder, kBorder), DragMode::ResizeBottomLeft },
        { QRect(w - kBorder, h - kBorder, kBorder, kBorder), DragMode::ResizeBottomRight },
        { QRect(0, kBorder, kBorder, h - 2 * kBorder), DragMode::ResizeLeft },
        { QRect(w - kBorder, kBorder, kBorder, h - 2 * kBorder), DragMode::ResizeRight },
        { QRect(kBorder, 0, w - 2 * kBorder, kBorder), DragMode::ResizeTop },
        { QRect(kBorder, h - kBorder, w - 2 * kBorder, kBorder), DragMode::ResizeBottom },
    };
    for (const auto& zone : zones) {
        if (zone.zone.contains(p))
            return zone.mode;
    }
    return DragMode::Move;
}

QRect SCCameraWindow::dragGeometry(DragMode mode, const QRect& s, const QPoint& d, float a, int minimumWidth)
{
    QRect r = s;
    switch (mode) {
    case DragMode::None:
        break;
    case DragMode::Move:
        r.moveTopLeft(s.topLeft() + d);
        break;
    case DragMode::ResizeTopLeft: {
        QPoint p = s.topLeft() + d;
        p.setY(s.bottom() - truncated(float(s.right() - p.x()) / a));
        r.setTopLeft(p);
        break;
    }
    case DragMode::ResizeTopRight: {
        QPoint p = s.topRight() + d;
        p.setY(s.bottom() - truncated(float(p.x() - s.left()) / a));
        r.setTopRight(p);
        break;
    }
    case DragMode::ResizeBottomLeft: {
        QPoint p = s.bottomLeft() + d;
        p.setY(s.top() + truncated(float(s.right() - p.x()) / a));
        r.setBottomLeft(p);
        break;
    }
    case DragMode::ResizeBottomRight: {
        QPoint p = s.bottomRight() + d;
        p.setY(s.top() + truncated(float(p.x() - s.left()) / a));
        r.setBottomRight(p);
        break;
    }
    case DragMode::ResizeLeft: {
        const int w = s.right() - (s.left() + d.x());
        r.setLeft(s.right() - w);
        centreVertically(r, truncated(float(w) / a));
        break;
    }
    case DragMode::ResizeRight: {
        const int w = s.width() + d.x();
        r.setRight(s.left() + w - 1);
        centreVertically(r, truncated(float(w) / a));
        break;
    }
    case DragMode::ResizeTop: {
        const int h = s.bottom() - (s.top() + d.y());
        r.setTop(s.bottom() - h);
        centreHorizontally(r, truncated(float(h) * a));
        break;
    }
    case DragMode::ResizeBottom: {
        const int h = s.height() + d.y();
        r.setBottom(s.top() + h - 1);
        centreHorizontally(r, truncated(float(h) * a));
        break;
    }
    }

    if (r.width() < minimumWidth) {
        const int m = minimumWidth;
        const int n = truncated(float(m) / a);
        const bool leftEdge = mode == DragMode::ResizeLeft || mode == DragMode::ResizeTopLeft || mode == DragMode::ResizeBottomLeft;
        const bool topEdge = mode == DragMode::ResizeTop || mode == DragMode::ResizeTopLeft || mode == DragMode::ResizeTopRight;
        if (leftEdge)
            r.setLeft(r.right() - m);
        else
            r.setRight(r.left() + m);
        if (topEdge)
            r.setTop(r.bottom() - n);
        else
            r.setBottom(r.top() + n);
    }
    return r;
}

void SCCameraWindow::updateCursor(const QPoint& position)
{
    switch (getDragMode(position, size())) {
    case DragMode::ResizeTopLeft:
    case DragMode::ResizeBottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case DragMode::ResizeTopRight:
    case DragMode::ResizeBottomLeft:
        setCursor(Qt::SizeBDiagCursor);
        break;
    case DragMode::ResizeLeft:
    case DragMode::ResizeRight:
        setCursor(Qt::SizeHorCursor);
        break;
    case DragMode::ResizeTop:
    case DragMode::ResizeBottom:
        setCursor(Qt::SizeVerCursor);
        break;
    default:
        setCursor(Qt::ArrowCursor);
        break;
    }
}

void SCCameraWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    dragStartGlobalPos = event->globalPosition().toPoint();
    dragMode = getDragMode(event->position().toPoint(), size());
    dragStartGeometry = geometry();
    event->accept();
}

void SCCameraWindow::mouseMoveEvent(QMouseEvent* event)
{
    updateCursor(event->position().toPoint());
    if ((event->buttons() & Qt::LeftButton) && dragging) {
        setGeometry(dragGeometry(dragMode, dragStartGeometry, event->globalPosition().toPoint() - dragStartGlobalPos,
            aspectRatio(), minimumWidth()));
    }
    event->accept();
}

void SCCameraWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = false;
    dragMode = DragMode::None;
    updateCursor(event->position().toPoint());
    event->accept();
}

void SCCameraWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBackground);
    painter.drawRoundedRect(rect(), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
}

void SCCameraWindow::emitGeometry()
{
    emit windowGeometryChanged(pos(), pos() + QPoint(width() - 1, height() - 1));
}

void SCCameraWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    emitGeometry();
}

void SCCameraWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    emitGeometry();
    if (!videoWidget)
        return;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != videoWidget)
            child->setGeometry(rect());
    }
}

void SCCameraWindow::closeEvent(QCloseEvent* event)
{
    logger()->info(QStringLiteral("Camera window closing"));
    stopCamera();
    event->accept();
    hide();
}

void SCCameraWindow::hide()
{
    closed = true;
    stopCamera();
    QWidget::hide();
}

void SCCameraWindow::showEvent(QShowEvent* event)
{
    closed = false;
    QWidget::showEvent(event);
    // Cameras plugged in or out while the window was hidden are seen at once.
    updateCameraDevices();
    if (deviceTimer)
        deviceTimer->start();
}

void SCCameraWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (deviceTimer)
        deviceTimer->stop();
    logger()->info(QStringLiteral("Camera window hidden"));
    if (source->hasCamera() && source->isActive()) {
        logger()->info(QStringLiteral("Stopping camera when window is hidden"));
        source->stop();
    }
}
