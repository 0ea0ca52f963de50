#pragma once

#include <QList>
#include <QString>

// The recording-quality model: pure functions that turn a quality level, the output size and the
// frame rate into the numbers the encoders need. Bitrates are in kbit/s. Safe on any thread.
namespace SCRecordingQuality {

enum Level { Standard = 0, High = 1, Best = 2 };

// Bounds of a user-chosen bitrate in kbit/s.
inline constexpr int kMinimumCustomKbps = 1000;
inline constexpr int kMaximumCustomKbps = 150000;

// Standard, High, Best in this order.
QList<Level> allLevels();
// The text stored in the settings: "standard", "high" or "best" ("high" for an unknown level).
QString settingValue(Level level);
// Trimmed and case-insensitive; anything unknown (an empty text too) gives High.
Level fromSetting(const QString& text);

// Target bitrate for the picture size and rate, held to 1500..150000 kbit/s. Sizes and rates
// below 1 count as 1.
int targetBitrateKbps(Level level, int width, int height, int fps);
// Twice the target, at most 300000 kbit/s.
int maxBitrateKbps(Level level, int width, int height, int fps);

// Constant-quality value for the GPU encoders.
int hardwareQualityLevel(Level level);
// Quality value for the platform's own hardware encoder.
int appleQuality(Level level);
// x264 constant rate factor.
int x264Crf(Level level);
// x264 options for constant-quality encoding (with the level's rate factor).
QString x264Options(Level level);
// x264 options for bitrate-driven encoding (no rate factor).
QString x264BitrateOptions();

// The frame rates the user can choose: 24, 30, 60.
QList<int> frameRateOptions();
// fps when it is one of the options, else 30.
int frameRateFromSetting(int fps);
// A stored custom bitrate held to 1000..150000 kbit/s; 0 (no custom bitrate) for values <= 0.
int customBitrateFromSetting(int kbps);

// Megabytes one minute at kbps takes, to the nearest integer.
int megabytesPerMinute(int kbps);
int estimatedMegabytesPerMinute(Level level, int width, int height, int fps);

}
