#ifndef CURSORLENS_ZOOM_INSTANCE_H
#define CURSORLENS_ZOOM_INSTANCE_H

#include <stdint.h>

// One recorded cursor position: epoch milliseconds, physical pixels relative to the recorded region.
typedef struct TrackSample {
    int64_t timestamp;
    int32_t x;
    int32_t y;
} TrackSample;

// Everything one constructed filter instance owns. Nothing is shared between instances.
typedef struct ZoomInstance {
    uint32_t width;
    uint32_t height;
    double zoom_amount;
    double duration;
    double smoothness;
    char* tracking_path;
    TrackSample* track;
    int32_t track_count;
    int64_t first_timestamp;
    int32_t screen_width;
    int32_t screen_height;
    double center_x;
    double center_y;
    int32_t center_valid;
    double enable_blur;

    // Buffers prepared outside f0r_update, so that a frame never allocates.
    int32_t* column_map;   // width entries: source column of each output column, -1 outside
    int32_t* tap_columns;  // kBlurTaps * width entries: blur tap columns, -1 outside
    uint32_t* work_frame;  // width * height pixels for the blurred frame; prepared with a track
} ZoomInstance;

enum {
    kBlurTaps = 5,
};

#define CURSORLENS_DEFAULT_TRACKING_PATH "mouse_tracking_data.json"
#define CURSORLENS_DEFAULT_SCREEN_WIDTH 3840
#define CURSORLENS_DEFAULT_SCREEN_HEIGHT 2160

// Drops the current track and reads the one in the file at `path`. The instance is left without a
// track when the file cannot be read or holds no valid sample.
void load_track(ZoomInstance* instance, const char* path);

// Frees the track, if any; the instance then has no track.
void free_track(ZoomInstance* instance);

// Allocates the blur work frame once an instance has a track. A failure only leaves blur off.
void prepare_work_frame(ZoomInstance* instance);

// Renders one frame; time in seconds from the start of the clip.
void render_frame(ZoomInstance* instance, double time, const uint32_t* input, uint32_t* output);

#endif
