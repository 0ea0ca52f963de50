#pragma once

#include <QString>

// Where the external programs the application starts (ffmpeg, ffprobe, adb, ...) are found: beside
// the executable, as in the application bundle. Classes that run a tool take a tools folder that
// defaults to this one, so tests hand them a folder of fakes.
namespace SCBundledTools {

// `toolsFolder` when one is given, else the folder of the running executable.
QString folder(const QString& toolsFolder = {});

// The path of `name` inside folder(toolsFolder); the file may not exist.
QString path(const QString& name, const QString& toolsFolder = {});

}
