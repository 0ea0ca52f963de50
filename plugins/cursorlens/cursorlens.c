// frei0r entry points of the cursor zoom filter: plug-in and parameter description, instance
// life cycle and parameter access. The frame work lives in zoom-frame.c, the track file in
// track-loader.c.
#include "zoom-instance.h"

#include <frei0r.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#define CURSORLENS_EXPORT __attribute__((visibility("default")))

enum {
    kParamTrackingPath = 0,
    kParamZoomAmount = 1,
    kParamDuration = 2,
    kParamSmoothness = 3,
    kParamEnableBlur = 4,
    kParamCount = 5,
};

static const f0r_param_info_t kParamInfo[kParamCount] = {
    {"Tracking Data Path", F0R_PARAM_STRING, "Path to the mouse tracking data JSON file"},
    {"Zoom Amount", F0R_PARAM_DOUBLE, "Maximum zoom level (0.5 = normal, 1.0 = 2x zoom)"},
    {"Duration", F0R_PARAM_DOUBLE, "Animation duration (0.1 = fast, 1.0 = slow)"},
    {"Smoothness", F0R_PARAM_DOUBLE, "Animation smoothness (0.0 = linear, 1.0 = smooth)"},
    {"Enable Blur", F0R_PARAM_DOUBLE, "Enable motion blur effect (0.0 = off, 1.0 = on)"},
};

static double* double_param(ZoomInstance* instance, int index)
{
    switch (index) {
    case kParamZoomAmount:
        return &instance->zoom_amount;
    case kParamDuration:
        return &instance->duration;
    case kParamSmoothness:
        return &instance->smoothness;
    case kParamEnableBlur:
        return &instance->enable_blur;
    default:
        return NULL;
    }
}

static void destroy_instance(ZoomInstance* instance)
{
    free_track(instance);
    free(instance->tracking_path);
    free(instance->column_map);
    free(instance->tap_columns);
    free(instance->work_frame);
    free(instance);
}

CURSORLENS_EXPORT int f0r_init(void)
{
    return 1;
}

CURSORLENS_EXPORT void f0r_deinit(void)
{
}

CURSORLENS_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info)
{
    info->name = "Cursor Lens";
    info->author = "Frei0r";
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    info->color_model = F0R_COLOR_MODEL_RGBA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = 0;
    info->minor_version = 1;
    info->num_params = kParamCount;
    info->explanation = "Animated zoom in to center then zoom out to normal";
}

CURSORLENS_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int param_index)
{
    if (param_index < 0 || param_index >= kParamCount)
        return;
    *info = kParamInfo[param_index];
}

// Without a later "Tracking Data Path" the instance has no track: construction reads no file.
CURSORLENS_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height)
{
    if (width > INT32_MAX || height > INT32_MAX)
        return NULL;
    ZoomInstance* instance = calloc(1, sizeof *instance);
    if (!instance)
        return NULL;
    instance->width = width;
    instance->height = height;
    instance->zoom_amount = 0.75;
    instance->duration = 0.5;
    instance->smoothness = 0.8;
    instance->screen_width = CURSORLENS_DEFAULT_SCREEN_WIDTH;
    instance->screen_height = CURSORLENS_DEFAULT_SCREEN_HEIGHT;
    instance->enable_blur = 1.0;
    instance->tracking_path = strdup(CURSORLENS_DEFAULT_TRACKING_PATH);
    // One spare entry keeps the allocations non-empty for a zero width.
    instance->column_map = calloc((size_t)width + 1, sizeof *instance->column_map);
    instance->tap_columns = calloc(((size_t)width + 1) * kBlurTaps, sizeof *instance->tap_columns);
    if (!instance->tracking_path || !instance->column_map || !instance->tap_columns) {
        destroy_instance(instance);
        return NULL;
    }
    return instance;
}

CURSORLENS_EXPORT void f0r_destruct(f0r_instance_t instance)
{
    if (instance)
        destroy_instance(instance);
}

// Index 0 loads the track file the text names; 1 to 4 take the double as it is.
CURSORLENS_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index)
{
    ZoomInstance* zoom = instance;
    if (!zoom || !param)
        return;
    if (param_index == kParamTrackingPath) {
        const char* path = *(const f0r_param_string*)param;
        if (!path)
            return;
        char* copy = strdup(path);
        if (copy) {
            free(zoom->tracking_path);
            zoom->tracking_path = copy;
        }
        load_track(zoom, path);
        if (zoom->track)
            prepare_work_frame(zoom);
        return;
    }
    double* value = double_param(zoom, param_index);
    if (value)
        *value = *(const f0r_param_double*)param;
}

// Index 0 hands out the instance's own path text; it stays valid until the path changes.
CURSORLENS_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index)
{
    ZoomInstance* zoom = instance;
    if (!zoom || !param)
        return;
    if (param_index == kParamTrackingPath) {
        *(f0r_param_string*)param = zoom->tracking_path;
        return;
    }
    const double* value = double_param(zoom, param_index);
    if (value)
        *(f0r_param_double*)param = *value;
}

CURSORLENS_EXPORT void f0r_update(f0r_instance_t instance, double time, const uint32_t* inframe,
                                  uint32_t* outframe)
{
    if (instance && inframe && outframe)
        render_frame(instance, time, inframe, outframe);
}
