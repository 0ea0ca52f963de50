#include "platform/obs-platform.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>

namespace SCObsPlatform {

bool prepare()
{
    // libobs gets an X connection of its own, kept for the life of the process: libobs is never
    // shut down, and its graphics thread must not lose its display when the application object
    // (and Qt's connection with it) goes away at exit.
    static Display* const display = XOpenDisplay(nullptr);
    if (!display)
        return false;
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
