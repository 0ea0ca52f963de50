#include "obs-platform.h"

#include <QGuiApplication>

#include <X11/Xlib.h>
#include <obs-nix-platform.h>
#include <obs.h>

namespace SCObsPlatform {

bool prepare()
{
    Display* display = nullptr;
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>())
            display = x11->display();
    }
    if (!display) {
        // Not on Qt's xcb platform: libobs gets a connection of its own, kept for the process's life
        // because libobs is never shut down.
        static Display* const ownDisplay = XOpenDisplay(nullptr);
        display = ownDisplay;
    }
    if (!display)
        return false;
    obs_set_nix_platform(OBS_NIX_PLATFORM_X11_EGL);
    obs_set_nix_platform_display(display);
    return true;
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
