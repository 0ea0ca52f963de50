#include "engine/sc-obs-wrapper.h"

#include "engine/sc-software-frame-path.h"

video_t* OBSWrapper::recordingVideo()
{
    if (!framePath)
        return obs_get_video();
    const bool software = framePath->prepare(captureSource);
    showCaptureOnCanvas(!software);
    if (software)
        framePath->shrinkCanvas();
    else
        framePath->restoreCanvas();
    return software ? framePath->video() : obs_get_video();
}

void OBSWrapper::showCaptureOnCanvas(bool show)
{
    // Off the canvas's picture channel, the transition and its scene stop drawing into textures of
    // the canvas's size on every frame, and the capture stops grabbing.
    if (transition)
        obs_set_output_source(0, show ? transition.Get() : nullptr);
}
