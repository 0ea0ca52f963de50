#include "engine/sc-obs-wrapper.h"

#include "engine/sc-software-frame-path.h"

video_t* OBSWrapper::recordingVideo()
{
    if (!framePath)
        return obs_get_video();
    const bool software = framePath->prepare(captureSource);
    // While the CPU makes the pictures, libobs's canvas would only draw the same screen again.
    if (scene && captureSource) {
        if (obs_sceneitem_t* item = obs_scene_find_source(scene, obs_source_get_name(captureSource)))
            obs_sceneitem_set_visible(item, !software);
    }
    return software ? framePath->video() : obs_get_video();
}
