#pragma once

#include <QColor>
#include <QMargins>

#include <cstdint>

struct obs_source;

// What the software frame path draws, as the capture source's settings say it: the screen or the
// window, the crop, the cursor and the cursor effects (highlight circle and click rings, colours
// with their alpha).
struct SCFrameSettings {
    int screen = 0;
    // A window capture records the X window `window` (0 when its setting names none), not a screen.
    bool windowCapture = false;
    uint32_t window = 0;
    // Physical pixels cut off each side of the screen or window.
    QMargins crop;
    bool showCursor = true;
    bool highlight = false;
    QColor highlightColor;
    float highlightRadius = 0;
    bool leftRings = false;
    QColor leftColor;
    bool rightRings = false;
    QColor rightColor;
    float ringMaxRadius = 0;
    float ringThickness = 0;
    int ringDurationMs = 0;

    // Reads the source's settings and its crop filter (when enabled). GUI thread.
    static SCFrameSettings fromSource(obs_source* source);
    // "r, g, b, a" as fractions; anything else is transparent.
    static QColor parseColor(const char* text);
    // The window id that begins the window capture's setting ("id\r\nname\r\nclass"); else 0.
    static uint32_t parseWindow(const char* text);
};
