#include "engine/sc-obs-wrapper.h"

#include "platform/macos-helpers.h"
#include "platform/obs-cursor-effects-source.h"
#include "platform/obs-source-ids.h"
#include "foundation/sc-logger.h"

namespace {

constexpr const char* kSceneName = "CurrentDesktopCapture";
constexpr const char* kFadeTransitionId = "fade_transition";
constexpr const char* kCropFilterId = "crop_filter";
constexpr float kHighlightAlpha = 0.3f;
constexpr float kClickRingAlpha = 0.7f;

enum OutputChannel : uint32_t { kPictureChannel = 0, kSystemSoundChannel = 1, kMicrophoneChannel = 2 };

struct CaptureKind {
    const char* sourceId;
    const char* name;
    const char* targetSetting;
};

CaptureKind captureKindFor(RECORD_TYPE type)
{
    switch (type) {
    case RECORD_TYPE_DISPLAY:
        return { cursorEffectsSourceId(), "Screen Capture", SCObsSourceIds::kScreenSetting };
    case RECORD_TYPE_VIRTUAL_DISPLAY:
        return { nullptr, nullptr, nullptr };
    default:
        return { SCObsSourceIds::kWindowCapture, "Window_Capture", SCObsSourceIds::kWindowSetting };
    }
}

// The scene's atomic-update callback: the source becomes an item and hands its reference over.
void AddSource(void* source, obs_scene* scene)
{
    auto* capture = static_cast<obs_source_t*>(source);
    obs_scene_add(scene, capture);
    obs_source_release(capture);
}

OBSSource createFadeTransition()
{
    OBSSource result;
    const char* id = nullptr;
    for (size_t i = 0; obs_enum_transition_types(i, &id); ++i) {
        if (obs_is_source_configurable(id) || qstrcmp(id, kFadeTransitionId) != 0)
            continue;
        OBSSourceAutoRelease created = obs_source_create_private(id, obs_source_get_display_name(id), nullptr);
        result = created.Get();
    }
    return result;
}

}

int OBSWrapper::addSceneSource(RECORD_TYPE type)
{
    for (uint32_t channel : { kPictureChannel, kSystemSoundChannel, kMicrophoneChannel })
        obs_set_output_source(channel, nullptr);

    OBSSource fade = createFadeTransition();
    if (fade)
        transition = fade;
    if (!transition)
        return -1;

    OBSSceneAutoRelease createdScene = obs_scene_create(kSceneName);
    scene = createdScene.Get();
    if (!scene)
        return -2;

    obs_set_output_source(kPictureChannel, transition);
    OBSSourceAutoRelease shown = obs_get_output_source(kPictureChannel);
    obs_transition_set(shown, obs_scene_get_source(scene));

    const CaptureKind kind = captureKindFor(type);
    captureSource = nullptr;
    targetScreens.clear();
    if (kind.sourceId) {
        // The reference of the creation goes to the scene item below.
        obs_source_t* created = obs_source_create(kind.sourceId, kind.name, nullptr, nullptr);
        captureSource = created;
        if (!created)
            return -3;
        obs_source_set_audio_mixers(created, 0);
        SCLogger::instance()->info(
            QStringLiteral("[audio] Screen source excluded from audio mixes; system audio uses the dedicated source"));
        obs_scene_atomic_update(scene, AddSource, created);
        // The capture draws on the canvas only while a recording takes the canvas's picture.
        showCaptureOnCanvas(false);
        return 0;
    }
    return -3;
}

void OBSWrapper::searchRecordTargets(RECORD_TYPE type)
{
    targetNames.clear();
    targetIds.clear();
    targetScreens.clear();
    if (!captureSource)
        return;
    const CaptureKind kind = captureKindFor(type);
    if (!kind.targetSetting)
        return;
    obs_properties_t* properties = obs_source_properties(captureSource);
    if (!properties)
        return;
    obs_property_t* list = obs_properties_get(properties, kind.targetSetting);
    const size_t count = list ? obs_property_list_item_count(list) : 0;
    for (size_t i = 0; i < count && type != RECORD_TYPE_WINDOW; ++i) {
        if (obs_property_list_item_disabled(list, i))
            continue;
        // The newest listed screen comes first, as the capture-target menus expect.
        const auto screen = static_cast<int>(obs_property_list_item_int(list, i));
        targetNames.prepend(QString::fromUtf8(obs_property_list_item_name(list, i)));
        // xshm_input numbers screens from 0, display numbers count from 1.
        targetIds.prepend(screenDeviceIdForDisplayNumber(static_cast<quint32>(screen) + 1));
        targetScreens.prepend(screen);
    }
    obs_properties_destroy(properties);
}

QStringList OBSWrapper::getRecordTargets()
{
    return targetNames;
}

QStringList OBSWrapper::getRecordTargetIds()
{
    return targetIds;
}

bool OBSWrapper::updateRecordItem(const char* targetName, RECORD_TYPE type, bool, int left, int right, int top,
    int bottom)
{
    const int index = targetNames.indexOf(QString::fromUtf8(targetName));
    if (index < 0 || !captureSource)
        return false;

    // Only the changed values, in an object of their own: the source's live settings are read by
    // libobs's deferred update on the video thread and are never written here.
    OBSDataAutoRelease sourceSettings = obs_data_create();
    if (type == RECORD_TYPE_DISPLAY)
        obs_data_set_int(sourceSettings, SCObsSourceIds::kScreenSetting, targetScreens.value(index));
    else
        obs_data_set_string(sourceSettings, SCObsSourceIds::kWindowSetting, targetName);

    OBSDataAutoRelease crop = obs_data_create();
    obs_data_set_bool(crop, "relative", true);
    obs_data_set_int(crop, "left", left);
    obs_data_set_int(crop, "top", top);
    obs_data_set_int(crop, "right", right);
    obs_data_set_int(crop, "bottom", bottom);
    obs_data_set_int(crop, "cx", 0);
    obs_data_set_int(crop, "cy", 0);

    // A crop of nothing costs a full extra render pass per frame: the filter then stays off.
    const bool cropping = left > 0 || right > 0 || top > 0 || bottom > 0;
    const char* filterName = obs_source_get_display_name(kCropFilterId);
    OBSSourceAutoRelease filter = obs_source_get_filter_by_name(captureSource, filterName);
    if (!filter) {
        filter = obs_source_create(kCropFilterId, filterName, nullptr, nullptr);
        if (filter)
            obs_source_filter_add(captureSource, filter);
    }
    if (filter) {
        obs_source_update(filter, crop);
        obs_source_set_enabled(filter, cropping);
    }
    // A changed screen or window applies at once, also when the crop filter was there already.
    obs_source_update(captureSource, sourceSettings);
    return true;
}

void OBSWrapper::captureMouseCursor(bool show)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_bool(settings, "show_cursor", show);
    obs_source_update(captureSource, settings);
}

void OBSWrapper::enableMouseEffect(bool on, const SCMouseEffect::Settings& effect)
{
    if (!captureSource)
        return;
    OBSDataAutoRelease settings = obs_data_create();
    const auto text = [](const QColor& color, float alpha) {
        return SCMouseEffect::obsColor(color, alpha).toUtf8();
    };
    obs_data_set_bool(settings, "show_fixed_circle", on && effect.highlight);
    obs_data_set_string(settings, "fixed_circle_color", text(effect.highlightColor, kHighlightAlpha).constData());
    obs_data_set_double(settings, "fixed_circle_radius", SCMouseEffect::highlightRadius(effect.size));
    obs_data_set_bool(settings, "show_left_click", on && effect.leftClick);
    obs_data_set_string(settings, "left_click_color", text(effect.leftClickColor, kClickRingAlpha).constData());
    obs_data_set_bool(settings, "show_right_click", on && effect.rightClick);
    obs_data_set_string(settings, "right_click_color", text(effect.rightClickColor, kClickRingAlpha).constData());
    obs_data_set_bool(settings, "show_click_animation", on && (effect.leftClick || effect.rightClick));
    obs_data_set_double(settings, "max_circle_radius", SCMouseEffect::ringMaxRadius(effect.size));
    obs_data_set_double(settings, "circle_thickness", SCMouseEffect::ringThickness());
    obs_data_set_double(settings, "click_animation_duration", SCMouseEffect::ringDurationMs(effect.speed));
    obs_source_update(captureSource, settings);
}
