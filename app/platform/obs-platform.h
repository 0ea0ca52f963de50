#pragma once

#include <QString>
#include <QStringList>

// What libobs needs of this platform: the X11-EGL window system, the OpenGL graphics module and the
// modules the program may load.
namespace SCObsPlatform {

// The graphics module libobs renders with.
inline constexpr const char* kGraphicsModule = "libobs-opengl";

// The environment variable that forces a frame path: "software" or "gpu" (libobs's renderer).
inline constexpr const char* kFramePathVariable = "ZENTRAVO_FRAME_PATH";

// Hands libobs the X11-EGL platform and an X display connection of its own. Must run before obs_startup.
// False when no X display can be reached.
bool prepare();

// The OpenGL renderer libobs draws with (GL_RENDERER, e.g. "llvmpipe (LLVM 15.0.6, 256 bits)"); empty
// before libobs's video is started.
QString rendererName();

// The only modules the engine loads. Others are never opened: some abort outside their own host
// application, some open network servers, some need hardware this program does not use.
const QStringList& allowedModules();
bool isModuleAllowed(const QString& name);

}
