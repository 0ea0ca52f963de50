#pragma once

#include <QString>
#include <QStringList>

// What libobs needs of this platform: the X11-EGL window system, the OpenGL graphics module, the
// modules the program may load, and how the renderer behind the graphics context is made.
namespace SCObsPlatform {

// The graphics module libobs renders with.
inline constexpr const char* kGraphicsModule = "libobs-opengl";

// Hands libobs the X11-EGL platform and the program's X display. Must run before obs_startup.
// False when no X display can be reached.
bool prepare();

// The only modules the engine loads. Others are never opened: some abort outside their own host
// application, some open network servers, some need hardware this program does not use.
const QStringList& allowedModules();
bool isModuleAllowed(const QString& name);

// OpenGL's renderer text of libobs's graphics context (empty before the first video reset).
QString rendererName();
// True for Mesa's CPU rasterisers: there colour conversion is cheaper on the CPU than "on the GPU".
bool isSoftwareRenderer(const QString& renderer);

}
