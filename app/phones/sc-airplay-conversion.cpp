#include "phones/sc-airplay-conversion.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace SCAirPlayConversion {

QStringList probeArguments(const QString& file)
{
    return { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
        QStringLiteral("stream=codec_type,width,height,sample_aspect_ratio"), QStringLiteral("-of"),
        QStringLiteral("json"), file };
}

Probe parseProbe(const QByteArray& json)
{
    Probe probe;
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value(QStringLiteral("streams")).toArray();
    QJsonObject video;
    for (const QJsonValue& value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QStringLiteral("codec_type")).toString();
        if (type == QStringLiteral("video") && !probe.hasVideo) {
            probe.hasVideo = true;
            video = stream;
        } else if (type == QStringLiteral("audio")) {
            probe.hasAudio = true;
        }
    }
    probe.width = video.value(QStringLiteral("width")).toInt();
    probe.height = video.value(QStringLiteral("height")).toInt();
    const QStringList ratio = video.value(QStringLiteral("sample_aspect_ratio")).toString().split(u':');
    if (ratio.size() == 2) {
        const double numerator = ratio[0].toDouble();
        const double denominator = ratio[1].toDouble();
        if (numerator > 0 && denominator > 0)
            probe.sampleAspect = numerator / denominator;
    }
    return probe;
}

std::optional<QSize> targetSize(const Probe& probe)
{
    const double displayWidth = probe.width * probe.sampleAspect;
    if (!probe.hasVideo || probe.width <= 0 || probe.height <= 0 || probe.height > kMaxSide
        || displayWidth < 1.0 || displayWidth > kMaxSide)
        return std::nullopt;
    const int width = std::max(2, 2 * static_cast<int>(std::round(displayWidth / 2)));
    const int height = std::max(2, 2 * ((probe.height + 1) / 2));
    return QSize(width, height);
}

QString offsetSeconds(qint64 nanoseconds)
{
    constexpr quint64 kNsPerSecond = 1000000000;
    const quint64 magnitude = nanoseconds < 0 ? 0 - static_cast<quint64>(nanoseconds) : static_cast<quint64>(nanoseconds);
    return QStringLiteral("%1%2.%3")
        .arg(nanoseconds < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / kNsPerSecond)
        .arg(magnitude % kNsPerSecond, 9, 10, QChar(u'0'));
}

QStringList convertArguments(const QString& input, const QString& output, const QSize& size,
    std::optional<qint64> audioOffsetNs)
{
    const QString videoFilter = QStringLiteral(
        "scale=w='max(2,trunc(min(%1,%2*dar)/2)*2)':h='max(2,trunc(min(%2,%1/dar)/2)*2)':eval=frame:"
        "in_range=auto:out_range=tv:out_color_matrix=bt709,setsar=1,"
        "pad=%1:%2:(ow-iw)/2:(oh-ih)/2:color=black,format=yuv420p")
                                    .arg(size.width())
                                    .arg(size.height());
    const QString resample = QStringLiteral("aresample=async=1:first_pts=0");
    const QString audioFilter = audioOffsetNs
        ? QStringLiteral("asetpts=PTS-STARTPTS+(%1)/TB,").arg(offsetSeconds(*audioOffsetNs)) + resample
        : resample;
    return { QStringLiteral("-nostdin"), QStringLiteral("-xerror"), QStringLiteral("-hide_banner"),
        QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostats"),
        QStringLiteral("-i"), input,
        QStringLiteral("-map"), QStringLiteral("0:v:0"), QStringLiteral("-map"), QStringLiteral("0:a:0?"),
        QStringLiteral("-vf"), videoFilter,
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
        QStringLiteral("-crf"), QStringLiteral("18"),
        QStringLiteral("-color_range"), QStringLiteral("tv"), QStringLiteral("-colorspace"), QStringLiteral("bt709"),
        QStringLiteral("-color_primaries"), QStringLiteral("bt709"), QStringLiteral("-color_trc"),
        QStringLiteral("bt709"),
        QStringLiteral("-af"), audioFilter,
        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("192k"),
        QStringLiteral("-movflags"), QStringLiteral("+faststart"),
        QStringLiteral("-y"), output };
}

}
