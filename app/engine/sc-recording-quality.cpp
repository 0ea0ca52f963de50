#include "engine/sc-recording-quality.h"

#include <algorithm>
#include <cmath>

namespace SCRecordingQuality {

namespace {

constexpr int kMinimumKbps = 1500;
constexpr int kMaximumKbps = 150000;
constexpr int kMaximumPeakKbps = 300000;

// 8000 kbit/s carries a 1920 x 1080 picture at 30 frames per second at level factor 1.0.
constexpr double kBaseKbps = 8000.0;
constexpr double kReferencePixels = 1920.0 * 1080.0;
constexpr double kReferenceFps = 30.0;
// More frames per second need more bits, but less than proportionally (motion repeats).
constexpr double kRateExponent = 0.6;

struct LevelTraits {
    const char* settingText;
    double factor;
    int hardwareQuality;
    int appleQuality;
    int x264Crf;
};

const LevelTraits& traits(Level level)
{
    static const LevelTraits standard { "standard", 0.6, 26, 55, 26 };
    static const LevelTraits high { "high", 1.0, 21, 68, 21 };
    static const LevelTraits best { "best", 1.6, 17, 80, 18 };
    switch (level) {
    case Standard:
        return standard;
    case Best:
        return best;
    case High:
        break;
    }
    return high;
}

}

QList<Level> allLevels()
{
    return { Standard, High, Best };
}

QString settingValue(Level level)
{
    return QString::fromLatin1(traits(level).settingText);
}

Level fromSetting(const QString& text)
{
    const QString wanted = text.trimmed().toLower();
    for (const Level level : allLevels()) {
        if (settingValue(level) == wanted)
            return level;
    }
    return High;
}

int targetBitrateKbps(Level level, int width, int height, int fps)
{
    const double pixels = double(std::max(1, width)) * double(std::max(1, height));
    const double motion = std::pow(double(std::max(1, fps)) / kReferenceFps, kRateExponent);
    const double raw = kBaseKbps * traits(level).factor * (pixels / kReferencePixels) * motion;
    const double rounded = std::round(raw);
    return int(std::clamp(rounded, double(kMinimumKbps), double(kMaximumKbps)));
}

int maxBitrateKbps(Level level, int width, int height, int fps)
{
    return std::min(kMaximumPeakKbps, 2 * targetBitrateKbps(level, width, height, fps));
}

int hardwareQualityLevel(Level level)
{
    return traits(level).hardwareQuality;
}

int appleQuality(Level level)
{
    return traits(level).appleQuality;
}

int x264Crf(Level level)
{
    return traits(level).x264Crf;
}

QString x264Options(Level level)
{
    return QStringLiteral("preset=ultrafast crf=%1 tune=zerolatency profile=baseline").arg(x264Crf(level));
}

QString x264BitrateOptions()
{
    return QStringLiteral("preset=ultrafast tune=zerolatency profile=baseline");
}

QList<int> frameRateOptions()
{
    return { 24, 30, 60 };
}

int frameRateFromSetting(int fps)
{
    return frameRateOptions().contains(fps) ? fps : 30;
}

int customBitrateFromSetting(int kbps)
{
    if (kbps <= 0)
        return 0;
    return std::clamp(kbps, kMinimumCustomKbps, kMaximumCustomKbps);
}

int megabytesPerMinute(int kbps)
{
    return int(std::round(double(kbps) * 60.0 / 8.0 / 1000.0));
}

int estimatedMegabytesPerMinute(Level level, int width, int height, int fps)
{
    return megabytesPerMinute(targetBitrateKbps(level, width, height, fps));
}

}
