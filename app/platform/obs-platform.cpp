#include "platform/obs-platform.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>

#include <cstdlib>

namespace SCObsPlatform {

namespace {

// On a machine without a GPU, Mesa's software rasteriser starts a pool of threads that wakes for
// every frame libobs draws. The software frame path leaves libobs's canvas a few pixels wide, which
// its graphics thread draws faster alone than by waking the pool, so the pool is not started unless
// the libobs renderer path is asked for or the rasteriser's thread count is set from outside.
void keepRasteriserOnGraphicsThread()
{
    const QByteArray framePath = qgetenv(kFramePathVariable).trimmed().toLower();
    if (framePath != "gpu")
        setenv("LP_NUM_THREADS", "0", 0);
}

}

bool prepare()
{
    // libobs gets an X connection of its own, kept for the life of the process: libobs is never
    // shut down, and its graphics thread must not lose its display when the application object
    // (and Qt's connection with it) goes away at exit.
    static Display* const display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    keepRasteriserOnGraphicsThread();
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    return true;
}

QString rendererName()
{
    // libobs's graphics context is current on this thread between enter and leave.
    obs_enter_graphics();
    const auto* name = obs_initialized() ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : nullptr;
    obs_leave_graphics();
    return QString::fromUtf8(name ? name : "");
}

const QStringList& allowedModules()
{
    static const QStringList modules = {
        QStringLiteral("linux-capture"),
        QStringLiteral("linux-pulseaudio"),
        QStringLiteral("obs-ffmpeg"),
        QStringLiteral("obs-x264"),
        QStringLiteral("obs-filters"),
        QStringLiteral("obs-transitions"),
    };
    return modules;
}

bool isModuleAllowed(const QString& name)
{
    return allowedModules().contains(name);
}

}
