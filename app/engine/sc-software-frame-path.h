#pragma once

#include "engine/sc-frame-settings.h"

#include <QMutex>
#include <QString>

#include <obs.hpp>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class X11FrameGrabber;

// The recording's pictures made on the CPU, for machines whose OpenGL renderer is a software one:
// a thread of its own grabs the screen or the window through shared memory at the recording's rate
// (a window follows its moves and size, and is stretched to the video as libobs draws it), crops it,
// paints the cursor and its effects, converts the picture to NV12 (BT.709, as libobs records) and
// hands it to a libobs video of its own, which the recording's encoders and outputs take in place
// of libobs's rendered canvas. A screen picture at the video's size is copied and converted only
// where the screen changed or the cursor and its effects are or were.
// Frames are grabbed only while an output or encoder is connected to that video.
class SCSoftwareFramePath {
public:
    SCSoftwareFramePath();
    // Stops the thread; closes the video unless something is still connected to it.
    ~SCSoftwareFramePath();
    SCSoftwareFramePath(const SCSoftwareFramePath&) = delete;
    SCSoftwareFramePath& operator=(const SCSoftwareFramePath&) = delete;

    // ZENTRAVO_FRAME_PATH=software or =gpu forces a path; otherwise the software path is chosen when
    // libobs renders with one of Mesa's software rasterisers. Needs libobs's video started.
    static bool chosen();
    static bool isSoftwareRenderer(const QString& rendererName);

    // Takes the screen or window, crop, cursor and effects from the capture source and opens the
    // video at the output size and rate of `canvas`, the canvas the engine set up for the recording
    // (again, when those changed and nothing uses the old one). False when the X screen cannot be
    // read, or for a window capture without XComposite. GUI thread.
    bool prepare(obs_source_t* captureSource, const obs_video_info& canvas);
    // The video of the last successful prepare.
    video_t* video() const;
    // Hands the screen's picture over at once for the next `frames` slots of the video, without
    // waiting for their time: an encoder that holds frames back gives out the last ones at the end
    // of a recording. Any thread.
    void pushOut(int frames);

private:
    void run();
    bool openVideo(const obs_video_info& canvas);
    void readSettings();
    static void sourceUpdated(void* data, calldata_t* params);

    std::unique_ptr<X11FrameGrabber> m_grabber;
    // Guards the video and the settings between the GUI thread and the capture thread.
    mutable QMutex m_mutex;
    video_t* m_video = nullptr;
    // Videos opened so far.
    quint64 m_videosOpened = 0;
    SCFrameSettings m_settings;
    quint64 m_settingsGeneration = 0;
    // Held while its update signal is connected.
    OBSSource m_source;
    OBSSignal m_updateSignal;
    // The capture thread waits for its next slot on this, woken early by pushOut and the destructor.
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    int m_pushOut = 0;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};
