#include "platform/obs-cursor-effects-source.h"

#include <obs-module.h>
#include <obs.h>
#include <util/bmem.h>
#include <util/dstr.h>
#include <util/platform.h>
#include <util/threading.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define SOURCE_ID "zentravo_screen_capture"
#define CAPTURE_ID "xshm_input"
#define CIRCLE_SEGMENTS 48
#define MAX_RINGS 16 /* more clicks within one ring's life push out the oldest */
#define LEFT_BUTTON 1
#define RIGHT_BUTTON 3

static const float kTwoPi = 6.28318530718f;

struct rgba {
    float r, g, b, a;
};

/* What the effect keys ask for: written by update on the caller's thread, read per frame. */
struct effect_config {
    bool highlight;
    struct rgba highlight_color;
    float highlight_radius;
    bool left_rings;
    struct rgba left_color;
    bool right_rings;
    struct rgba right_color;
    float ring_max_radius;
    float ring_thickness;
    uint64_t ring_duration_ns;
    long long screen;
};

struct ring {
    float x, y;
    uint64_t start_ns;
    bool left;
};

struct cursor_effects {
    obs_source_t *self;
    obs_source_t *capture;

    pthread_mutex_t config_mutex;
    struct effect_config config;

    /* Graphics thread only from here on. */
    xcb_connection_t *xcb;
    xcb_window_t root;
    uint8_t input_opcode;
    long long origin_screen;
    int origin_x, origin_y;
    bool cursor_known;
    float cursor_x, cursor_y;
    struct ring rings[MAX_RINGS];
    size_t ring_count;
};

static float unit(double v)
{
    return (float)(v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v);
}

static bool is_number(const char *text)
{
    const char *digits = text + strspn(text, " ");
    size_t length = strspn(digits, "0123456789.");
    return length > 0 && digits[length + strspn(digits + length, " ")] == '\0';
}

/* "r, g, b, a" as fractions, read the same way in every locale; anything else is transparent. */
static struct rgba parse_color(const char *text)
{
    struct rgba color = {0, 0, 0, 0};
    char **parts = strlist_split(text ? text : "", ',', true);
    size_t count = 0;
    while (parts && parts[count])
        count++;
    if (count == 4 && is_number(parts[0]) && is_number(parts[1]) && is_number(parts[2]) && is_number(parts[3])) {
        color.r = unit(os_strtod(parts[0]));
        color.g = unit(os_strtod(parts[1]));
        color.b = unit(os_strtod(parts[2]));
        color.a = unit(os_strtod(parts[3]));
    }
    strlist_free(parts);
    return color;
}

static struct effect_config read_config(obs_data_t *settings)
{
    bool animate = obs_data_get_bool(settings, "show_click_animation");
    double duration_ms = obs_data_get_double(settings, "click_animation_duration");
    struct effect_config c = {
        .highlight = obs_data_get_bool(settings, "show_fixed_circle"),
        .highlight_color = parse_color(obs_data_get_string(settings, "fixed_circle_color")),
        .highlight_radius = (float)obs_data_get_double(settings, "fixed_circle_radius"),
        .left_rings = animate && obs_data_get_bool(settings, "show_left_click"),
        .left_color = parse_color(obs_data_get_string(settings, "left_click_color")),
        .right_rings = animate && obs_data_get_bool(settings, "show_right_click"),
        .right_color = parse_color(obs_data_get_string(settings, "right_click_color")),
        .ring_max_radius = (float)obs_data_get_double(settings, "max_circle_radius"),
        .ring_thickness = (float)obs_data_get_double(settings, "circle_thickness"),
        .ring_duration_ns = duration_ms > 0 ? (uint64_t)(duration_ms * 1000000.0) : 0,
        .screen = obs_data_get_int(settings, "screen"),
    };
    return c;
}

static struct effect_config current_config(struct cursor_effects *s)
{
    pthread_mutex_lock(&s->config_mutex);
    struct effect_config c = s->config;
    pthread_mutex_unlock(&s->config_mutex);
    return c;
}

/* Raw button presses of every pointer reach our own connection, whatever window has the focus. */
static void open_input(struct cursor_effects *s)
{
    int screen_number = 0;
    s->xcb = xcb_connect(NULL, &screen_number);
    if (xcb_connection_has_error(s->xcb)) {
        blog(LOG_WARNING, "[cursor-effects] no X display; cursor effects are off");
        xcb_disconnect(s->xcb);
        s->xcb = NULL;
        return;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(s->xcb));
    for (int i = 0; i < screen_number && it.rem; ++i)
        xcb_screen_next(&it);
    s->root = it.data->root;

    const xcb_query_extension_reply_t *extension = xcb_get_extension_data(s->xcb, &xcb_input_id);
    if (!extension || !extension->present) {
        blog(LOG_WARNING, "[cursor-effects] no XInput extension; click rings are off");
        return;
    }
    free(xcb_input_xi_query_version_reply(s->xcb, xcb_input_xi_query_version(s->xcb, 2, 0), NULL));
    s->input_opcode = extension->major_opcode;
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection = {{XCB_INPUT_DEVICE_ALL_MASTER, 1}, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
    xcb_input_xi_select_events(s->xcb, s->root, 1, &selection.head);
    xcb_flush(s->xcb);
}

/* Top-left of the captured screen in root coordinates: the n-th RandR monitor, else the root's. */
static void refresh_origin(struct cursor_effects *s, long long screen)
{
    s->origin_screen = screen;
    s->origin_x = 0;
    s->origin_y = 0;
    xcb_randr_get_monitors_reply_t *reply =
        xcb_randr_get_monitors_reply(s->xcb, xcb_randr_get_monitors(s->xcb, s->root, 1), NULL);
    if (!reply)
        return;
    long long index = 0;
    for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply); it.rem;
         xcb_randr_monitor_info_next(&it), ++index) {
        if (index == screen) {
            s->origin_x = it.data->x;
            s->origin_y = it.data->y;
            break;
        }
    }
    free(reply);
}

static void add_ring(struct cursor_effects *s, bool left, uint64_t now)
{
    if (s->ring_count == MAX_RINGS) {
        memmove(s->rings, s->rings + 1, sizeof(s->rings[0]) * (MAX_RINGS - 1));
        s->ring_count--;
    }
    s->rings[s->ring_count++] = (struct ring){s->cursor_x, s->cursor_y, now, left};
}

static void drop_finished_rings(struct cursor_effects *s, uint64_t now, uint64_t duration_ns)
{
    size_t kept = 0;
    for (size_t i = 0; i < s->ring_count; ++i) {
        if (now - s->rings[i].start_ns < duration_ns)
            s->rings[kept++] = s->rings[i];
    }
    s->ring_count = kept;
}

static void handle_event(struct cursor_effects *s, xcb_generic_event_t *event, const struct effect_config *config,
             uint64_t now)
{
    if ((event->response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    xcb_ge_generic_event_t *generic = (xcb_ge_generic_event_t *)event;
    if (!s->input_opcode || generic->extension != s->input_opcode ||
        generic->event_type != XCB_INPUT_RAW_BUTTON_PRESS)
        return;
    uint32_t button = ((xcb_input_raw_button_press_event_t *)event)->detail;
    if ((button == LEFT_BUTTON && config->left_rings) || (button == RIGHT_BUTTON && config->right_rings))
        add_ring(s, button == LEFT_BUTTON, now);
}

static void poll_pointer(struct cursor_effects *s, const struct effect_config *config)
{
    if (config->screen != s->origin_screen)
        refresh_origin(s, config->screen);
    xcb_query_pointer_reply_t *pointer =
        xcb_query_pointer_reply(s->xcb, xcb_query_pointer(s->xcb, s->root), NULL);
    s->cursor_known = pointer != NULL;
    if (pointer) {
        s->cursor_x = (float)(pointer->root_x - s->origin_x);
        s->cursor_y = (float)(pointer->root_y - s->origin_y);
        free(pointer);
    }

    uint64_t now = os_gettime_ns();
    xcb_generic_event_t *event;
    while ((event = xcb_poll_for_event(s->xcb))) {
        handle_event(s, event, config, now);
        free(event);
    }
    drop_finished_rings(s, now, config->ring_duration_ns);
}

static void set_color(gs_eparam_t *param, struct rgba color, float alpha_scale)
{
    struct vec4 value;
    vec4_set(&value, color.r, color.g, color.b, color.a * alpha_scale);
    gs_effect_set_vec4(param, &value);
}

static void draw_disk(float cx, float cy, float radius)
{
    gs_render_start(true);
    for (int i = 0; i < CIRCLE_SEGMENTS; ++i) {
        float a0 = kTwoPi * (float)i / CIRCLE_SEGMENTS;
        float a1 = kTwoPi * (float)(i + 1) / CIRCLE_SEGMENTS;
        gs_vertex2f(cx, cy);
        gs_vertex2f(cx + radius * cosf(a0), cy + radius * sinf(a0));
        gs_vertex2f(cx + radius * cosf(a1), cy + radius * sinf(a1));
    }
    gs_render_stop(GS_TRIS);
}

static void draw_ring(float cx, float cy, float inner, float outer)
{
    gs_render_start(true);
    for (int i = 0; i <= CIRCLE_SEGMENTS; ++i) {
        float a = kTwoPi * (float)i / CIRCLE_SEGMENTS;
        gs_vertex2f(cx + outer * cosf(a), cy + outer * sinf(a));
        gs_vertex2f(cx + inner * cosf(a), cy + inner * sinf(a));
    }
    gs_render_stop(GS_TRISTRIP);
}

/* A ring grows from the click to its largest radius and fades out over the animation's duration. */
static void draw_rings(struct cursor_effects *s, const struct effect_config *config, gs_eparam_t *color)
{
    uint64_t now = os_gettime_ns();
    for (size_t i = 0; i < s->ring_count; ++i) {
        const struct ring *ring = &s->rings[i];
        float progress = (float)((double)(now - ring->start_ns) / (double)config->ring_duration_ns);
        if (progress >= 1.0f)
            continue;
        float half = config->ring_thickness / 2.0f;
        float radius = fmaxf(half, config->ring_max_radius * progress);
        set_color(color, ring->left ? config->left_color : config->right_color, 1.0f - progress);
        draw_ring(ring->x, ring->y, fmaxf(0.0f, radius - half), radius + half);
    }
}

/* The effects over the captured picture, alpha-blended with libobs's solid effect. */
static void draw_effects(struct cursor_effects *s, const struct effect_config *config)
{
    bool highlight = config->highlight && s->cursor_known && config->highlight_radius > 0;
    if (!highlight && s->ring_count == 0)
        return;
    gs_effect_t *solid = obs_get_base_effect(OBS_EFFECT_SOLID);
    gs_eparam_t *color = gs_effect_get_param_by_name(solid, "color");
    gs_blend_state_push();
    gs_enable_blending(true);
    gs_blend_function(GS_BLEND_SRCALPHA, GS_BLEND_INVSRCALPHA);
    while (gs_effect_loop(solid, "Solid")) {
        if (highlight) {
            set_color(color, config->highlight_color, 1.0f);
            draw_disk(s->cursor_x, s->cursor_y, config->highlight_radius);
        }
        draw_rings(s, config, color);
    }
    gs_blend_state_pop();
    /* gs_render_stop frees the vertex buffer it drew with but leaves it loaded. A later draw that
     * loads none of its own, as libobs's conversion of the canvas to the video's format does when
     * nothing (no crop) draws after this source, would draw with the freed buffer and fail: the
     * recording would be all black and green. */
    gs_load_vertexbuffer(NULL);
}

static const char *cursor_effects_name(void *type_data)
{
    UNUSED_PARAMETER(type_data);
    return "Screen Capture with Cursor Effects";
}

static void *cursor_effects_create(obs_data_t *settings, obs_source_t *self)
{
    struct cursor_effects *s = bzalloc(sizeof(struct cursor_effects));
    s->self = self;
    s->origin_screen = -1;
    pthread_mutex_init(&s->config_mutex, NULL);
    s->config = read_config(settings);

    obs_data_t *capture_settings = obs_data_create();
    obs_data_apply(capture_settings, settings);
    s->capture = obs_source_create_private(CAPTURE_ID, "cursor effects capture", capture_settings);
    obs_data_release(capture_settings);
    if (s->capture)
        obs_source_add_active_child(self, s->capture);
    open_input(s);
    return s;
}

static void cursor_effects_destroy(void *data)
{
    struct cursor_effects *s = data;
    if (s->capture) {
        obs_source_remove_active_child(s->self, s->capture);
        obs_source_release(s->capture);
    }
    if (s->xcb)
        xcb_disconnect(s->xcb);
    pthread_mutex_destroy(&s->config_mutex);
    bfree(s);
}

static uint32_t cursor_effects_width(void *data)
{
    struct cursor_effects *s = data;
    return s->capture ? obs_source_get_width(s->capture) : 0;
}

static uint32_t cursor_effects_height(void *data)
{
    struct cursor_effects *s = data;
    return s->capture ? obs_source_get_height(s->capture) : 0;
}

static void cursor_effects_defaults(obs_data_t *settings)
{
    obs_data_set_default_double(settings, "fixed_circle_radius", 15.0);
    obs_data_set_default_double(settings, "max_circle_radius", 50.0);
    obs_data_set_default_double(settings, "circle_thickness", 3.0);
    obs_data_set_default_double(settings, "click_animation_duration", 500.0);
}

/* The capture's own properties (screens, cursor), so callers list targets as with the plain capture. */
static obs_properties_t *cursor_effects_properties(void *data)
{
    struct cursor_effects *s = data;
    return s->capture ? obs_source_properties(s->capture) : obs_properties_create();
}

static void cursor_effects_update(void *data, obs_data_t *settings)
{
    struct cursor_effects *s = data;
    struct effect_config config = read_config(settings);
    pthread_mutex_lock(&s->config_mutex);
    s->config = config;
    pthread_mutex_unlock(&s->config_mutex);
    if (s->capture)
        obs_source_update(s->capture, settings);
}

static void cursor_effects_tick(void *data, float seconds)
{
    UNUSED_PARAMETER(seconds);
    struct cursor_effects *s = data;
    if (s->xcb) {
        struct effect_config config = current_config(s);
        poll_pointer(s, &config);
    }
}

static void cursor_effects_render(void *data, gs_effect_t *effect)
{
    UNUSED_PARAMETER(effect);
    struct cursor_effects *s = data;
    if (!s->capture)
        return;
    obs_source_video_render(s->capture);
    struct effect_config config = current_config(s);
    draw_effects(s, &config);
}

static void cursor_effects_enum_active(void *data, obs_source_enum_proc_t callback, void *param)
{
    struct cursor_effects *s = data;
    if (s->capture)
        callback(s->self, s->capture, param);
}

static const struct obs_source_info cursor_effects_info = {
    .id = SOURCE_ID,
    .type = OBS_SOURCE_TYPE_INPUT,
    .output_flags = OBS_SOURCE_VIDEO | OBS_SOURCE_CUSTOM_DRAW | OBS_SOURCE_DO_NOT_DUPLICATE,
    .get_name = cursor_effects_name,
    .create = cursor_effects_create,
    .destroy = cursor_effects_destroy,
    .get_width = cursor_effects_width,
    .get_height = cursor_effects_height,
    .get_defaults = cursor_effects_defaults,
    .get_properties = cursor_effects_properties,
    .update = cursor_effects_update,
    .video_tick = cursor_effects_tick,
    .video_render = cursor_effects_render,
    .enum_active_sources = cursor_effects_enum_active,
};

const char *cursorEffectsSourceId(void)
{
    static bool registered = false;
    if (!registered) {
        if (!obs_initialized() || !obs_get_latest_input_type_id(CAPTURE_ID))
            return CAPTURE_ID;
        obs_register_source(&cursor_effects_info);
        registered = true;
    }
    return SOURCE_ID;
}
