#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

class QVideoFrame;

// One picture format a camera offers.
struct SCWebcamFormat {
    QSize resolution;
    float minFrameRate = 0;
    float maxFrameRate = 0;
    int pixelFormat = 0; // the multimedia library's pixel format number, for the log

    bool isNull() const { return !resolution.isValid() || resolution.isEmpty(); }
    bool operator==(const SCWebcamFormat& other) const = default;
};

// One camera the system lists.
struct SCWebcamDevice {
    QByteArray id;
    QString description;
    QList<SCWebcamFormat> formats;
};

// Where the webcam window gets its cameras and their pictures: the system's cameras in the
// product, a synthetic source in tests. Holds at most one camera at a time. GUI thread only.
class SCWebcamSource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The cameras the system lists now, in its order.
    virtual QList<SCWebcamDevice> devices() const = 0;
    // Replaces any camera with a stopped one on `device` in `format` (a null format: the device's
    // own default). Its pictures arrive through frameReady once it runs.
    virtual void createCamera(const SCWebcamDevice& device, const SCWebcamFormat& format) = 0;
    // Replaces any camera with a stopped one on the system's default camera whose pictures go to
    // `videoOutput` only (no frameReady); no camera when the system has no default one.
    virtual void createFallbackCamera(QObject* videoOutput) = 0;
    // Stops and removes the camera, if any.
    virtual void destroyCamera() = 0;

    virtual bool hasCamera() const = 0;
    virtual bool isActive() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    // The running camera's format; null without a camera or before the camera settled on one.
    virtual SCWebcamFormat activeFormat() const = 0;

signals:
    void frameReady(const QVideoFrame& frame);
};
