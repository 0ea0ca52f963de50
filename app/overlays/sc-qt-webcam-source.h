#pragma once

#include "overlays/sc-webcam-source.h"

#include <QCameraDevice>

#include <memory>

class QCamera;
class QMediaCaptureSession;
class QVideoSink;

// The system's cameras through Qt Multimedia: one camera and its capture session, whose pictures
// reach a video sink of this object. GUI thread only.
class SCQtWebcamSource final : public SCWebcamSource {
    Q_OBJECT

public:
    explicit SCQtWebcamSource(QObject* parent = nullptr);
    ~SCQtWebcamSource() override;

    QList<SCWebcamDevice> devices() const override;
    void createCamera(const SCWebcamDevice& device, const SCWebcamFormat& format) override;
    void createFallbackCamera(QObject* videoOutput) override;
    void destroyCamera() override;

    bool hasCamera() const override;
    bool isActive() const override;
    void start() override;
    void stop() override;
    SCWebcamFormat activeFormat() const override;

private:
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    QVideoSink* m_sink = nullptr; // the sink of the newest camera, a child of this object
};
