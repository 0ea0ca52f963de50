#include "engine/sc-obs-wrapper.h"

#include "foundation/sc-logger.h"

#include <QDebug>

namespace {

// FFmpeg codec ids the presets name.
constexpr int kCodecH264 = 27;
constexpr int kCodecMpeg4 = 12;
constexpr int kCodecFlv1 = 21;
constexpr int kCodecGif = 97;
constexpr int kCodecPng = 61;
constexpr int kCodecMp3 = 86017;
constexpr int kCodecAac = 86018;
constexpr int kCodecFlac = 86028;

constexpr int kAudioBitrateKbps = 192;
// Audio-only files carry a tiny still picture stream.
constexpr int kStillPictureBitrateKbps = 1024;
constexpr int kStillPictureSize = 2;
// Key frames every 10 s; HLS segments (and their key frames) every 2 s.
constexpr int kKeyframeSeconds = 10;
constexpr int kHlsSegmentSeconds = 2;
// An MP4 is written as a fragmented file, so a recording cut short by a kill, a crash or a power cut
// stays playable up to its last fragment. A fragment ends at every key frame (every 2 s) and after
// half a second at the latest: the first lands within the first second, so a short recording cut
// early keeps what it had, and a cut loses at most the fragment being written. Each fragment goes to
// the disk as soon as it is complete, not when the write buffer fills. The stop writes the fragment
// index at the end, so a finished file has its full duration and seeks.
constexpr int kMp4FragmentSeconds = 2;
constexpr const char* kMp4FragmentedMuxer =
    "movflags=frag_keyframe+empty_moov+default_base_moof frag_duration=500000 flush_packets=1";
// The other files go to the disk packet by packet too, so a cut leaves everything before it there.
constexpr const char* kFlushEachPacket = "flush_packets=1";
constexpr int kHlsExtraSegments = 3;

struct PresetBase {
    const char* extension;
    const char* formatName;
    const char* mimeType;
};

OBSData startPreset(const QString& path, const PresetBase& base)
{
    OBSDataAutoRelease created = obs_data_create();
    OBSData preset = created.Get();
    const QString url = path + QLatin1Char('.') + QLatin1String(base.extension);
    obs_data_set_string(preset, "url", url.toUtf8().constData());
    obs_data_set_string(preset, "format_name", base.formatName);
    obs_data_set_string(preset, "format_mime_type", base.mimeType);
    // Written packet by packet, so that a recording cut short keeps what was encoded.
    obs_data_set_string(preset, "muxer_settings", kFlushEachPacket);
    qDebug().noquote() << QStringLiteral("Output file path (%1):").arg(QString::fromLatin1(base.extension).toUpper())
                       << url;
    return preset;
}

// A video preset: one key frame every `gopSeconds`.
OBSData startVideoPreset(const QString& path, const PresetBase& base, int fps, int gopSeconds)
{
    OBSData preset = startPreset(path, base);
    obs_data_set_int(preset, "gop_size", fps * gopSeconds);
    obs_data_set_bool(preset, "video", true);
    return preset;
}

void setVideo(obs_data* preset, int bitrate, const char* encoder, int codecId, int width, int height)
{
    obs_data_set_int(preset, "video_bitrate", bitrate);
    obs_data_set_string(preset, "video_encoder", encoder);
    obs_data_set_int(preset, "video_encoder_id", codecId);
    obs_data_set_int(preset, "scale_width", width);
    obs_data_set_int(preset, "scale_height", height);
}

void setAudio(obs_data* preset, const char* encoder, int codecId)
{
    obs_data_set_int(preset, "audio_bitrate", kAudioBitrateKbps);
    obs_data_set_string(preset, "audio_encoder", encoder);
    obs_data_set_int(preset, "audio_encoder_id", codecId);
}

int evenSize(int value)
{
    return value > 0 && value % 2 != 0 ? value + 1 : value;
}

bool isAudioOnly(OutputFormat format)
{
    return format == OutputFormat::MP3 || format == OutputFormat::AAC || format == OutputFormat::FLAC;
}

bool isActive(obs_source_t* source)
{
    return source && obs_source_active(source);
}

}

OBSData OBSWrapper::mp4Settings(QString path, int fps, int bitrate, int width, int height)
{
    OBSData preset = startVideoPreset(path, { "mp4", "mp4", "video/mp4" }, fps, kMp4FragmentSeconds);
    obs_data_set_string(preset, "muxer_settings", kMp4FragmentedMuxer);
    setVideo(preset, bitrate, "libx264", kCodecH264, width, height);
    obs_data_set_string(preset, "video_settings", softwareH264Options().toUtf8().constData());
    setAudio(preset, "aac", kCodecAac);
    return preset;
}

OBSData OBSWrapper::aviSettings(QString path, int fps, int bitrate, int width, int height)
{
    OBSData preset = startVideoPreset(path, { "avi", "avi", "video/avi" }, fps, kKeyframeSeconds);
    setVideo(preset, bitrate, "mpeg4", kCodecMpeg4, width, height);
    setAudio(preset, "libmp3lame", kCodecMp3);
    return preset;
}

OBSData OBSWrapper::flvSettings(QString path, int fps, int bitrate, int width, int height)
{
    OBSData preset = startVideoPreset(path, { "flv", "flv", "video/flv" }, fps, kKeyframeSeconds);
    setVideo(preset, bitrate, "flv", kCodecFlv1, width, height);
    setAudio(preset, "libmp3lame", kCodecMp3);
    return preset;
}

OBSData OBSWrapper::m3u8Settings(QString path, int fps, int bitrate, int width, int height, int lastPartSeconds)
{
    OBSData preset = startVideoPreset(path, { "m3u8", "hls", "video/hls" }, fps, kHlsSegmentSeconds);
    const QString muxer = QStringLiteral("hls_flags=delete_segments hls_list_size=%1")
                              .arg(lastPartSeconds / kHlsSegmentSeconds + kHlsExtraSegments);
    obs_data_set_string(preset, "muxer_settings", muxer.toUtf8().constData());
    setVideo(preset, bitrate, "libx264", kCodecH264, width, height);
    obs_data_set_string(preset, "video_settings", softwareH264Options().toUtf8().constData());
    setAudio(preset, "aac", kCodecAac);
    return preset;
}

OBSData OBSWrapper::gifSettings(QString path, int fps, int bitrate, int width, int height)
{
    OBSData preset = startVideoPreset(path, { "gif", "gif", "video/gif" }, fps, kKeyframeSeconds);
    setVideo(preset, bitrate, "gif", kCodecGif, width, height);
    obs_data_set_bool(preset, "audio", false);
    obs_data_set_string(preset, "audio_encoder", "none");
    return preset;
}

OBSData OBSWrapper::mp3Settings(QString path)
{
    OBSData preset = startPreset(path, { "mp3", "mp3", "audio/mpeg" });
    setVideo(preset, kStillPictureBitrateKbps, "png", kCodecPng, kStillPictureSize, kStillPictureSize);
    setAudio(preset, "libmp3lame", kCodecMp3);
    return preset;
}

OBSData OBSWrapper::aacSettings(QString path)
{
    OBSData preset = startPreset(path, { "aac", "aac", "audio/aac" });
    obs_data_set_bool(preset, "video", false);
    obs_data_set_string(preset, "video_encoder", "none");
    setAudio(preset, "aac", kCodecAac);
    return preset;
}

OBSData OBSWrapper::flacSettings(QString path)
{
    OBSData preset = startPreset(path, { "flac", "flac", "audio/flac" });
    setVideo(preset, kStillPictureBitrateKbps, "png", kCodecPng, kStillPictureSize, kStillPictureSize);
    setAudio(preset, "flac", kCodecFlac);
    return preset;
}

void OBSWrapper::setupFFmpeg(const QString& path, int width, int height, int fps, SCRecordingQuality::Level level,
    OutputFormat format, int lastPartSeconds, const QString& encoderRequest, int customBitrate)
{
    qDebug() << "Setting up FFmpeg...";
    qDebug().noquote() << QStringLiteral("set up ffpmeg with storePath:[%1] srcWidth:[%2] srcHeight:[%3] fps:[%4] "
                                         "quality:[%5] format:[%6]")
                              .arg(path)
                              .arg(width)
                              .arg(height)
                              .arg(fps)
                              .arg(SCRecordingQuality::settingValue(level), OUTPUT_FORMAT_STRINGS.value(format));

    const int evenWidth = evenSize(width);
    const int evenHeight = evenSize(height);
    quality = level;
    customBitrateKbps = SCRecordingQuality::customBitrateFromSetting(customBitrate);
    const int bitrate = customBitrateKbps >= 1
        ? customBitrateKbps
        : SCRecordingQuality::targetBitrateKbps(level, evenWidth, evenHeight, fps);
    recordingKbps = (isAudioOnly(format) ? 0 : bitrate) + (format == OutputFormat::GIF ? 0 : kAudioBitrateKbps);
    SCLogger::instance()->info(QStringLiteral("[encoder] Recording quality %1 at %2x%3@%4: target %5 kbit/s")
                                   .arg(customBitrateKbps >= 1 ? QStringLiteral("custom bitrate")
                                                               : SCRecordingQuality::settingValue(level))
                                   .arg(evenWidth)
                                   .arg(evenHeight)
                                   .arg(fps)
                                   .arg(bitrate));

    OBSData preset;
    switch (format) {
    case OutputFormat::AVI:
        preset = aviSettings(path, fps, bitrate, evenWidth, evenHeight);
        break;
    case OutputFormat::FLV:
        preset = flvSettings(path, fps, bitrate, evenWidth, evenHeight);
        break;
    case OutputFormat::M3U8:
        preset = m3u8Settings(path, fps, bitrate, evenWidth, evenHeight, lastPartSeconds);
        break;
    case OutputFormat::GIF:
        preset = gifSettings(path, fps, bitrate, evenWidth, evenHeight);
        break;
    case OutputFormat::MP3:
        preset = mp3Settings(path);
        break;
    case OutputFormat::AAC:
        preset = aacSettings(path);
        break;
    case OutputFormat::FLAC:
        preset = flacSettings(path);
        break;
    default:
        preset = mp4Settings(path, fps, bitrate, evenWidth, evenHeight);
        break;
    }

    // Every active sound source goes into the first mix, so each file gets one mixed audio track.
    qDebug() << "Setting mixer and media...";
    mixers = 0;
    for (obs_source_t* source : { microphoneSource.Get(), playerSource.Get() }) {
        if (isActive(source)) {
            obs_source_set_audio_mixers(source, 1);
            mixers = 1;
        }
    }

    outputSettings = preset;
    softwareRetryDone = false;
    usingHardwareEncoder = false;
    usingTexturePath = false;
    if (!releaseStoppedOutput()) {
        SCLogger::instance()->warning(
            QStringLiteral("[recording] the last output did not close its file within %1 ms").arg(waits.forcedMs));
    }
    releaseInactiveAbandoned();
    writtenFiles.clear();

    if (isAudioOnly(format) && mixers == 0) {
        SCLogger::instance()->error(
            QStringLiteral("[recording] %1 records sound only, but no sound source is on; nothing to record")
                .arg(OUTPUT_FORMAT_STRINGS.value(format)));
        return;
    }
    writtenFiles.append(QString::fromUtf8(obs_data_get_string(preset, "url")));

    const bool h264 = format == OutputFormat::MP4 || format == OutputFormat::M3U8;
    if (h264 && createTextureEncodedOutput(preset, evenWidth, evenHeight, fps, encoderRequest)) {
        qDebug() << "GPU texture encoded output setup completed";
        return;
    }
    if (!createOutputMode()) {
        qCritical() << "Error: could not create raw FFmpeg output";
        return;
    }
    if (h264)
        usingHardwareEncoder = configureH264Encoder(preset, encoderRequest);

    obs_output_set_mixers(output, mixers);
    obs_output_set_media(output, recordingVideo(), obs_get_audio());
    obs_output_update(output, preset);
    SCLogger::instance()->info(QStringLiteral("[encoder] CPU-visible raw-frame FFmpeg output active"));
    qDebug() << "Raw FFmpeg setup completed";
}
