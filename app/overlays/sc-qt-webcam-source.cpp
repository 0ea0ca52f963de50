#include "overlays/sc-qt-webcam-source.h"

#include "foundation/sc-logger.h"

#include <QCamera>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoSink>

namespace {

SCWebcamFormat toWebcamFormat(const QCameraFormat& format)
{
    if (format.isNull())
        return {};
    return { format.resolution(), format.minFrameRate(), format.maxFrameRate(), int(format.pixelFormat()) };
}

}

SCQtWebcamSource::SCQtWebcamSource(QObject* parent)
    : SCWebcamSource(parent)
{
}

SCQtWebcamSource::~SCQtWebcamSource()
{
    destroyCamera();
}

QList<SCWebcamDevice> SCQtWebcamSource::devices() const
{
    QList<SCWebcamDevice> result;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
        SCWebcamDevice device { camera.id(), camera.description(), {} };
        for (const QCameraFormat& format : camera.videoFormats())
            device.formats << toWebcamFormat(format);
        result << device;
    }
    return result;
}

void SCQtWebcamSource::createCamera(const SCWebcamDevice& device, const SCWebcamFormat& format)
{
    destroyCamera();
    QCameraDevice chosen;
    for (const QCameraDevice& camera : QMediaDevices::videoInputs()) {
        if (camera.id() == device.id)
            chosen = camera;
    }
    m_camera = std::make_unique<QCamera>(chosen);
    for (const QCameraFormat& candidate : chosen.videoFormats()) {
        if (!format.isNull() && toWebcamFormat(candidate) == format) {
            m_camera->setCameraFormat(candidate);
            break;
        }
    }
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());

    m_sink = new QVideoSink(this);
    const bool connected = bool(connect(m_sink, &QVideoSink::videoFrameChanged, this, &SCWebcamSource::frameReady));
    SCLogger::instance()->info(QStringLiteral("QVideoSink signal connected: %1").arg(connected ? "YES" : "NO"));
    m_session->setVideoSink(m_sink);
    SCLogger::instance()->info(QStringLiteral("QVideoSink set as capture session output"));
}

void SCQtWebcamSource::createFallbackCamera(QObject* videoOutput)
{
    destroyCamera();
    // Without any camera, Qt's GStreamer back end would stream a test pattern, and tearing that
    // pipeline down can deadlock in GStreamer: no camera, no pipeline.
    const QCameraDevice fallback = QMediaDevices::defaultVideoInput();
    if (fallback.isNull())
        return;
    m_camera = std::make_unique<QCamera>(fallback);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_session->setCamera(m_camera.get());
    m_session->setVideoOutput(videoOutput);
}

void SCQtWebcamSource::destroyCamera()
{
    if (m_camera && m_camera->isActive())
        m_camera->stop();
    if (m_session) {
        m_session->setRecorder(nullptr);
        m_session->setVideoOutput(nullptr);
        m_session->setCamera(nullptr);
    }
    m_session.reset();
    m_camera.reset();
    if (m_sink) {
        m_sink->deleteLater(); // no capture session feeds it any more
        m_sink = nullptr;
    }
}

bool SCQtWebcamSource::hasCamera() const
{
    return bool(m_camera);
}

bool SCQtWebcamSource::isActive() const
{
    return m_camera && m_camera->isActive();
}

void SCQtWebcamSource::start()
{
    if (m_camera)
        m_camera->start();
}

void SCQtWebcamSource::stop()
{
    if (m_camera)
        m_camera->stop();
}

SCWebcamFormat SCQtWebcamSource::activeFormat() const
{
    return m_camera ? toWebcamFormat(m_camera->cameraFormat()) : SCWebcamFormat();
}
