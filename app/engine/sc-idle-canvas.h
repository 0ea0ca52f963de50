#pragma once

#include <obs.h>

// libobs's canvas, kept idle while nothing draws from it. libobs renders its canvas on every frame
// whether or not anything records it, so between recordings, and while the software frame path
// records, it is a few pixels wide with nothing on it: its graphics thread (and a software
// rasteriser's threads) have next to nothing to draw. The canvas a recording asks for is kept and
// given back to libobs for a recording that takes libobs's rendered picture.
// GUI thread only.
class SCIdleCanvas {
public:
    // Width and height of the idle canvas.
    static constexpr uint32_t kIdleSize = 16;
    // Its rate between recordings while the canvas is unused (see setUnused).
    static constexpr uint32_t kUnusedFps = 10;

    // Gives libobs the canvas `wanted` when it differs from the one asked for last (libobs checks it
    // and aligns its sizes), then idles it; the first canvas, and every canvas while the canvas is
    // unused, is only checked and kept, libobs's video starting at the idle size. libobs's
    // video-reset result: OBS_VIDEO_SUCCESS also when nothing changed.
    int set(const obs_video_info& wanted);
    // The canvas of the last successful set, with libobs's alignment; all zero before.
    const obs_video_info& canvas() const;

    // The recordings' pictures come from elsewhere (the software frame path): a new canvas is kept
    // without resetting libobs's video (a reset waits for the graphics thread's next frame), and
    // between recordings the idle canvas runs at kUnusedFps. A recording that draws on the canvas
    // still gets it with restore(). Call once set() has succeeded.
    void setUnused();

    // Between recordings: shrinks libobs's canvas. Nothing changes while something records from it
    // (libobs refuses).
    void idle();
    // For a recording whose pictures come from elsewhere: the idle canvas at the recording's rate,
    // which libobs's outputs read.
    void idleWhileRecording();
    // The canvas of the last set again, for a recording that draws on it. False when libobs refuses.
    bool restore();

private:
    // libobs's video reset to the idle canvas at this rate, unless it is there already. libobs's
    // video-reset result.
    int shrinkTo(uint32_t fpsNum, uint32_t fpsDen);

    obs_video_info m_wanted {};
    obs_video_info m_canvas {};
    bool m_idle = false;
    uint32_t m_idleFpsNum = 0;
    uint32_t m_idleFpsDen = 0;
    bool m_unused = false;
};
