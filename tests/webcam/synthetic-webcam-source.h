#pragma once

#include "overlays/sc-webcam-source.h"

#include <QImage>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoFrameFormat>

#include <cstring>

// A camera without a camera: a timer delivers pictures of `frameSize` (empty: the format's own
// size) at `deliveredFps`, whatever the format declares. The test sets the devices the system
// "lists" and reads back what the window asked of it.
class SyntheticWebcamSource final : public SCWebcamSource {
public:
    SyntheticWebcamSource()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, this, &SyntheticWebcamSource::deliver);
    }

    QList<SCWebcamDevice> deviceList;
    SCWebcamFormat defaultFormat { QSize(640, 480), 30, 30, 0 }; // the camera's own, for a null format
    int deliveredFps = 30;
    QSize frameSize;
    int creates = 0;
    int fallbacks = 0;
    int starts = 0;
    mutable int polls = 0; // how often the device list was asked for
    SCWebcamDevice lastDevice;
    SCWebcamFormat requestedFormat;
    int delivered() const { return m_delivered; } // pictures handed out so far

    QList<SCWebcamDevice> devices() const override
    {
        ++polls;
        return deviceList;
    }

    void createCamera(const SCWebcamDevice& device, const SCWebcamFormat& format) override
    {
        destroyCamera();
        ++creates;
        lastDevice = device;
        requestedFormat = format;
        m_format = format.isNull() ? defaultFormat : format;
        m_exists = true;
    }
    void createFallbackCamera(QObject*) override
    {
        destroyCamera();
        ++fallbacks;
        m_format = {};
        m_exists = m_fallback = true;
    }
    void destroyCamera() override
    {
        stop();
        m_exists = m_fallback = false;
    }
    bool hasCamera() const override { return m_exists; }
    bool isActive() const override { return m_active; }
    void start() override
    {
        if (!m_exists)
            return;
        ++starts;
        m_active = true;
        if (!m_fallback)
            m_timer.start(1000 / deliveredFps);
    }
    void stop() override
    {
        m_active = false;
        m_timer.stop();
    }
    SCWebcamFormat activeFormat() const override { return m_exists ? m_format : SCWebcamFormat(); }

private:
    void deliver()
    {
        const QSize size = frameSize.isEmpty() ? m_format.resolution : frameSize;
        QImage picture(size, QImage::Format_RGBX8888);
        picture.fill(QColor::fromHsv((m_delivered++ * 7) % 360, 200, 220));
        QVideoFrame frame(QVideoFrameFormat(size, QVideoFrameFormat::Format_RGBX8888));
        if (!frame.map(QVideoFrame::WriteOnly))
            return;
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(frame.bits(0) + qsizetype(y) * frame.bytesPerLine(0), picture.constScanLine(y), size_t(size.width()) * 4);
        frame.unmap();
        emit frameReady(frame);
    }

    QTimer m_timer;
    SCWebcamFormat m_format;
    bool m_exists = false;
    bool m_fallback = false;
    bool m_active = false;
    int m_delivered = 0;
};
