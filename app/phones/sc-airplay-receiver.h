#pragma once

#include <QString>

// Finding the AirPlay receiver program and checking that it can record.
namespace SCAirPlayReceiver {

inline constexpr const char* kProgramName = "uxplay";
inline constexpr const char* kRecordOption = "-mp4"; // the option that makes the receiver write an MP4

// The first that exists: "../Resources/platform-tools/ios/uxplay" from `toolsFolder` (the bundle's
// place), "uxplay" in `toolsFolder`, "uxplay" on PATH. `toolsFolder` defaults to the executable's
// folder. Empty when none is found.
QString locate(const QString& toolsFolder);

// Whether the receiver's help text (its "-h" output) names kRecordOption. GUI thread; blocks up to
// 3 s on the first call for a program file; answers are cached per path and modification time.
bool canRecord(const QString& receiverPath);

}
