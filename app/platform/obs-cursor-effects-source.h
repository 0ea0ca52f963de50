#pragma once

// A screen-capture source type that wraps libobs's "xshm_input" and draws the cursor effects into the
// picture: a fixed highlight circle around the cursor and an expanding ring at each left or right
// click. It takes the capture's own settings ("screen", "show_cursor", ...) and the effect keys:
//   "show_fixed_circle" (bool), "fixed_circle_color" ("r, g, b, a" fractions), "fixed_circle_radius",
//   "show_left_click", "left_click_color", "show_right_click", "right_click_color",
//   "show_click_animation" (bool), "max_circle_radius", "circle_thickness" (pixels),
//   "click_animation_duration" (milliseconds).
// Clicks come from XInput2 raw button events on the source's own X connection, so they are seen
// whichever window has the focus.

#ifdef __cplusplus
extern "C" {
#endif

// The type's id. Registers the type with libobs on the first call after libobs is started and the
// capture modules are loaded; before that, or without "xshm_input", returns "xshm_input" itself.
const char* cursorEffectsSourceId(void);

#ifdef __cplusplus
}
#endif
