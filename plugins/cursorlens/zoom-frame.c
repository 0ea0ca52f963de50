// One frame of the cursor zoom: the zoom factor over the animation, the cursor position on the
// track with its dead zone, the motion blur along fast cursor moves and the nearest-neighbour
// sampling about the zoom centre. Runs on the host's thread and allocates nothing.
#include "zoom-instance.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

static const double kFallbackDuration = 0.5;     // seconds, for durations up to kShortestDuration
static const double kShortestDuration = 0.01;    // seconds
static const double kSmallestZoom = 0.1;         // a picture never shrinks below a tenth
static const double kDeadZone = 15.0;            // pixels the cursor moves before the centre follows
static const double kVelocityPeriodMs = 16.0;    // velocities are per 16 ms, one frame at 60 Hz
static const double kBlurSpeed = 5.0;            // pixels per 16 ms above which a frame is smeared
static const double kBlurScale = 20.0;           // blur vector per unit of velocity
static const double kBlurStepLimit = 50.0;       // tap step: blur vector / min(its length, this)
static const double kBlurTapOffsets[kBlurTaps] = {-1.0, -0.5, 0.0, 0.5, 1.0};

typedef struct CursorState {
    double x;        // position in frame pixels
    double y;
    double blur_x;   // blur vector, valid when blur is set
    double blur_y;
    int blur;
} CursorState;

static double ease(double x, double smoothness)
{
    return smoothness > 0.5 ? x * x * (3.0 - 2.0 * x) : x;
}

// The pixel index trunc(v) (toward zero) when it lies in [0, limit), else -1.
static int32_t pixel_index(double v, uint32_t limit)
{
    if (!(v > -1.0 && v < (double)limit))
        return -1;
    return (int32_t)v;
}

// The frame's time on the track's clock: whole milliseconds after the first sample, saturating
// instead of overflowing on absurd host times.
static int64_t track_time(double time, int64_t first_timestamp)
{
    static const double kLimitMs = 9.0e18;
    double ms = time * 1000.0;
    int64_t offset = 0;
    if (ms >= kLimitMs)
        offset = INT64_MAX;
    else if (ms <= -kLimitMs)
        offset = INT64_MIN;
    else if (!isnan(ms))
        offset = (int64_t)ms;
    int64_t t = 0;
    if (__builtin_add_overflow(offset, first_timestamp, &t))
        t = offset > 0 ? INT64_MAX : INT64_MIN;
    return t;
}

// The segment [k, k + 1] that holds t: the first one with timestamp(k) <= t < timestamp(k + 1),
// else the last one that starts at or before t, else the first.
static int32_t segment_index(const TrackSample* track, int32_t count, int64_t t)
{
    int32_t last_started = 0;
    for (int32_t k = 0; k + 1 < count; ++k) {
        if (track[k].timestamp <= t) {
            if (t < track[k + 1].timestamp)
                return k;
            last_started = k;
        }
    }
    return last_started;
}

static CursorState follow_cursor(const ZoomInstance* instance, double time)
{
    const TrackSample* track = instance->track;
    const int32_t count = instance->track_count;
    const int64_t t = track_time(time, instance->first_timestamp);
    const int32_t k = segment_index(track, count, t);
    const double scale_x = (double)instance->width / instance->screen_width;
    const double scale_y = (double)instance->height / instance->screen_height;

    CursorState state = {track[k].x, track[k].y, 0.0, 0.0, 0};
    if (k == count - 1) {
        state.x *= scale_x;
        state.y *= scale_y;
        return state;
    }
    const TrackSample* from = &track[k];
    const TrackSample* to = &track[k + 1];
    const double delta = (double)to->timestamp - (double)from->timestamp;
    double fraction = delta > 0.0 ? ((double)t - (double)from->timestamp) / delta : 0.0;
    if (fraction > 1.0)
        fraction = 1.0;
    state.x = (from->x + fraction * (double)((int64_t)to->x - from->x)) * scale_x;
    state.y = (from->y + fraction * (double)((int64_t)to->y - from->y)) * scale_y;
    if (delta > 0.0) {
        const double period = delta / kVelocityPeriodMs;
        const double velocity_x = (to->x * scale_x - state.x) / period;
        const double velocity_y = (to->y * scale_y - state.y) / period;
        if (hypot(velocity_x, velocity_y) > kBlurSpeed) {
            state.blur = 1;
            state.blur_x = kBlurScale * velocity_x;
            state.blur_y = kBlurScale * velocity_y;
        }
    }
    return state;
}

// The centre follows the cursor only once it has left the dead zone around the centre.
static void follow_centre(ZoomInstance* instance, const CursorState* cursor)
{
    if (!instance->center_valid
        || hypot(cursor->x - instance->center_x, cursor->y - instance->center_y) >= kDeadZone) {
        instance->center_x = cursor->x;
        instance->center_y = cursor->y;
        instance->center_valid = 1;
    }
}

// Channel sums of 1 to 5 taps (at most 5 * 255) divided by the tap count as a multiply and a
// 16-bit shift; exact over that range.
static const uint32_t kTapReciprocals[kBlurTaps + 1] = {0, 65537, 32769, 21846, 16385, 13108};

// `low` holds the sums of channels 0 and 2 in its 16-bit halves, `high` those of channels 1 and 3.
static uint32_t average_taps(uint32_t low, uint32_t high, uint32_t taps)
{
    const uint32_t reciprocal = kTapReciprocals[taps];
    return ((low & 0xffffu) * reciprocal >> 16) | ((high & 0xffffu) * reciprocal >> 16) << 8
        | ((low >> 16) * reciprocal >> 16) << 16 | ((high >> 16) * reciprocal >> 16) << 24;
}

// Columns whose taps all lie inside the frame at fixed distances from the column itself, so a
// row's taps can be read from shifted row pointers.
typedef struct TapRun {
    uint32_t first;
    uint32_t end;
    int32_t shift[kBlurTaps];
} TapRun;

static int taps_keep_shift(const ZoomInstance* instance, const TapRun* run, uint32_t x)
{
    for (int tap = 0; tap < kBlurTaps; ++tap) {
        if (instance->tap_columns[(size_t)tap * instance->width + x] != (int32_t)x + run->shift[tap])
            return 0;
    }
    return 1;
}

// Fills tap_columns for the step and returns the longest run of columns around the middle of
// those whose five taps all lie inside the frame (each tap's valid columns form one run) in which
// every tap keeps a fixed shift. Columns where a tap rounds differently, such as a tap truncated
// from just left of the frame onto column 0, stay outside the run.
static TapRun prepare_tap_columns(ZoomInstance* instance, double step_x)
{
    const uint32_t width = instance->width;
    int64_t first = 0;
    int64_t end = width;
    for (int tap = 0; tap < kBlurTaps; ++tap) {
        int32_t* columns = instance->tap_columns + (size_t)tap * width;
        int64_t tap_first = -1;
        int64_t tap_end = -1;
        for (uint32_t x = 0; x < width; ++x) {
            columns[x] = pixel_index(x + kBlurTapOffsets[tap] * step_x + 0.5, width);
            if (columns[x] >= 0) {
                if (tap_first < 0)
                    tap_first = x;
                tap_end = (int64_t)x + 1;
            }
        }
        if (tap_first < 0)
            tap_first = tap_end = 0;
        first = tap_first > first ? tap_first : first;
        end = tap_end < end ? tap_end : end;
    }
    TapRun run = {0, 0, {0}};
    if (first >= end)
        return run;
    // Grow the run from the middle while every tap keeps its shift there.
    const uint32_t middle = (uint32_t)((first + end) / 2);
    for (int tap = 0; tap < kBlurTaps; ++tap)
        run.shift[tap] = instance->tap_columns[(size_t)tap * width + middle] - (int32_t)middle;
    run.first = middle;
    run.end = middle + 1;
    while (run.first > first && taps_keep_shift(instance, &run, run.first - 1))
        --run.first;
    while (run.end < end && taps_keep_shift(instance, &run, run.end))
        ++run.end;
    return run;
}

// One blurred pixel near the frame's edge, where some tap columns fall outside.
static uint32_t blur_edge_pixel(const uint32_t* const* rows, const int32_t* const* columns,
                                uint32_t taps, uint32_t x)
{
    uint32_t low = 0;
    uint32_t high = 0;
    uint32_t used = 0;
    for (uint32_t tap = 0; tap < taps; ++tap) {
        const int32_t column = columns[tap][x];
        if (column < 0)
            continue;
        const uint32_t pixel = rows[tap][column];
        low += pixel & 0x00ff00ffu;
        high += (pixel >> 8) & 0x00ff00ffu;
        ++used;
    }
    return average_taps(low, high, used);
}

// Blurred pixels [first, end) of a row whose five taps all lie inside the frame; `shifted` are the
// taps' rows, each moved by its tap's column shift.
static void blur_inner_run(const uint32_t* const* shifted, uint32_t* restrict out, uint32_t first,
                           uint32_t end)
{
    const uint32_t* restrict s0 = shifted[0];
    const uint32_t* restrict s1 = shifted[1];
    const uint32_t* restrict s2 = shifted[2];
    const uint32_t* restrict s3 = shifted[3];
    const uint32_t* restrict s4 = shifted[4];
    for (uint32_t x = first; x < end; ++x) {
        const uint32_t low = (s0[x] & 0x00ff00ffu) + (s1[x] & 0x00ff00ffu) + (s2[x] & 0x00ff00ffu)
            + (s3[x] & 0x00ff00ffu) + (s4[x] & 0x00ff00ffu);
        const uint32_t high = (s0[x] >> 8 & 0x00ff00ffu) + (s1[x] >> 8 & 0x00ff00ffu)
            + (s2[x] >> 8 & 0x00ff00ffu) + (s3[x] >> 8 & 0x00ff00ffu) + (s4[x] >> 8 & 0x00ff00ffu);
        out[x] = average_taps(low, high, kBlurTaps);
    }
}

// Averages five taps along the blur vector into the work frame, each channel on its own, over
// the taps that fall inside the frame.
static void blur_frame(ZoomInstance* instance, const uint32_t* input, double blur_x, double blur_y)
{
    const uint32_t width = instance->width;
    const uint32_t height = instance->height;
    const double length = hypot(blur_x, blur_y);
    const double divisor = length < kBlurStepLimit ? length : kBlurStepLimit;
    const double step_x = blur_x / divisor;
    const double step_y = blur_y / divisor;
    const TapRun run = prepare_tap_columns(instance, step_x);

    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* rows[kBlurTaps];
        const uint32_t* shifted[kBlurTaps];
        const int32_t* columns[kBlurTaps];
        uint32_t taps = 0;
        for (int tap = 0; tap < kBlurTaps; ++tap) {
            const int32_t row = pixel_index(y + kBlurTapOffsets[tap] * step_y + 0.5, height);
            if (row >= 0) {
                rows[taps] = input + (size_t)row * width;
                shifted[taps] = rows[taps] + run.shift[tap];
                columns[taps] = instance->tap_columns + (size_t)tap * width;
                ++taps;
            }
        }
        uint32_t* out = instance->work_frame + (size_t)y * width;
        const int whole_run = taps == kBlurTaps && run.first < run.end;
        const uint32_t run_first = whole_run ? run.first : width;
        uint32_t x = 0;
        for (; x < run_first; ++x)
            out[x] = blur_edge_pixel(rows, columns, taps, x);
        if (whole_run) {
            blur_inner_run(shifted, out, run.first, run.end);
            x = run.end;
        }
        for (; x < width; ++x)
            out[x] = blur_edge_pixel(rows, columns, taps, x);
    }
}

// Nearest-neighbour scaling about (center_x, center_y) by zoom; pixels that fall outside the
// source are 0. Output rows that repeat a source row are copied from the row above.
static void sample_zoomed(ZoomInstance* instance, const uint32_t* source, uint32_t* output,
                          double center_x, double center_y, double zoom)
{
    const uint32_t width = instance->width;
    const uint32_t height = instance->height;
    int32_t* columns = instance->column_map;
    int64_t first = -1;
    int64_t last = -1;
    int consecutive = 1;
    for (uint32_t x = 0; x < width; ++x) {
        columns[x] = pixel_index((x - center_x) / zoom + center_x + 0.5, width);
        if (columns[x] < 0)
            continue;
        if (first < 0)
            first = x;
        else if (columns[x] != columns[last] + 1 || last + 1 != x)
            consecutive = 0;
        last = x;
    }

    int32_t previous_row = -1;
    for (uint32_t y = 0; y < height; ++y) {
        uint32_t* out = output + (size_t)y * width;
        const int32_t row = pixel_index((y - center_y) / zoom + center_y + 0.5, height);
        if (row < 0 || first < 0) {
            memset(out, 0, (size_t)width * sizeof *out);
            continue;
        }
        if (row == previous_row) {
            memcpy(out, out - width, (size_t)width * sizeof *out);
            continue;
        }
        previous_row = row;
        const uint32_t* in = source + (size_t)row * width;
        memset(out, 0, (size_t)first * sizeof *out);
        if (consecutive) {
            memcpy(out + first, in + columns[first], (size_t)(last - first + 1) * sizeof *out);
        } else {
            for (int64_t x = first; x <= last; ++x)
                out[x] = columns[x] >= 0 ? in[columns[x]] : 0;
        }
        memset(out + last + 1, 0, (size_t)(width - 1 - last) * sizeof *out);
    }
}

void prepare_work_frame(ZoomInstance* instance)
{
    const size_t pixels = (size_t)instance->width * instance->height;
    if (instance->work_frame || pixels == 0 || pixels > SIZE_MAX / sizeof(uint32_t))
        return;
    instance->work_frame = malloc(pixels * sizeof(uint32_t));
}

void render_frame(ZoomInstance* instance, double time, const uint32_t* input, uint32_t* output)
{
    if (instance->width == 0 || instance->height == 0)
        return;
    const double duration = instance->duration > kShortestDuration ? instance->duration
                                                                    : kFallbackDuration;
    double progress = time / duration;
    if (progress > 1.0)
        progress = 1.0;
    const double smoothness = instance->smoothness;
    const double zoom_range = (instance->zoom_amount - 0.5) * 2.0;
    const double full_zoom = zoom_range + 1.0;

    const uint32_t* source = input;
    double zoom = 1.0;
    double center_x = instance->width * 0.5;
    double center_y = instance->height * 0.5;
    if (!instance->track || instance->track_count == 0) {
        // In to the centre over the first half of the duration, back out over the second.
        if (progress < 0.5)
            zoom = zoom_range * ease(2.0 * progress, smoothness) + 1.0;
        else
            zoom = full_zoom - (full_zoom - 1.0) * ease(2.0 * (progress - 0.5), smoothness);
    } else {
        const CursorState cursor = follow_cursor(instance, time);
        follow_centre(instance, &cursor);
        center_x = instance->center_x;
        center_y = instance->center_y;
        zoom = zoom_range * ease(progress, smoothness) + 1.0;
        if (cursor.blur && instance->enable_blur > 0.5 && instance->work_frame) {
            blur_frame(instance, input, cursor.blur_x, cursor.blur_y);
            source = instance->work_frame;
        }
    }
    if (!(zoom >= kSmallestZoom))
        zoom = kSmallestZoom;
    sample_zoomed(instance, source, output, center_x, center_y, zoom);
}
