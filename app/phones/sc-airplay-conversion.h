#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>

// The ffprobe and ffmpeg steps that turn the receiver's MP4 into a compatible one: H.264 in
// limited-range BT.709 with even, square-pixel frames of one size, and AAC from time zero.
namespace SCAirPlayConversion {

inline constexpr int kMaxSide = 8192; // larger frames are refused, not converted

// What the conversion needs of ffprobe's JSON (its standard output only).
struct Probe {
    bool hasVideo = false;
    int width = 0;
    int height = 0;
    double sampleAspect = 1.0; // a missing, zero or unreadable ratio means square pixels
    bool hasAudio = false;
};

QStringList probeArguments(const QString& file);
Probe parseProbe(const QByteArray& json);

// The converted frame size: the display width and the height, each made even; nullopt when the
// probe has no usable video or a side is outside 1..kMaxSide.
std::optional<QSize> targetSize(const Probe& probe);

// ffmpeg's arguments; `audioOffsetNs` shifts the audio timeline when the receiver reported one.
QStringList convertArguments(const QString& input, const QString& output, const QSize& size,
    std::optional<qint64> audioOffsetNs);

// The offset in seconds, fixed notation with 9 decimals ("-0.250000000").
QString offsetSeconds(qint64 nanoseconds);

}
