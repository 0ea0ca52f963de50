#include "engine/sc-obs-wrapper.h"

#include "engine/sc-software-frame-path.h"

video_t* OBSWrapper::recordingVideo()
{
    const bool software = framePath && framePath->prepare(captureSource, canvas.canvas());
    showCaptureOnCanvas(!software);
    if (software) {
        canvas.idleWhileRecording();
        return framePath->video();
    }
    canvas.restore();
    return obs_get_video();
}

void OBSWrapper::showCaptureOnCanvas(bool show)
{
    // Off the canvas's picture channel, the transition and its scene stop drawing into textures of
    // the canvas's size on every frame, and the capture stops grabbing.
    if (transition)
        obs_set_output_source(0, show ? transition.Get() : nullptr);
}
