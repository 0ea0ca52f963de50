#include "engine/sc-obs-wrapper.h"

#include "foundation/sc-logger.h"

#include <QRegularExpression>

#include <algorithm>
#include <initializer_list>

namespace {

constexpr int kFfmpegH264CodecId = 27;
constexpr uint32_t kEncoderCapPassTexture = 2;
constexpr int kTextureAudioBitrateKbps = 192;
// x264 encodes whole frames in parallel instead of slicing each frame over every core: the frame
// handed over by libobs's video thread no longer waits for the slowest slice, and far less CPU goes
// into thread hand-offs. The zero-latency tuning stays otherwise (no B-frames, no look-ahead).
constexpr const char* kX264FrameThreading = "threads=%1 x264-params=sliced-threads=0";
// Two frames at a time keep up with a 1080p screen at 30 fps with room to spare, on a busy machine
// too, and hold far less memory; larger or faster pictures get four.
constexpr uint64_t kTwoThreadPixelsPerSecond = uint64_t(1920) * 1080 * 30;
constexpr int kX264FewThreads = 2;
constexpr int kX264ManyThreads = 4;

struct HardwareH264Encoder {
    const char* provider;
    const char* ffmpegEncoder;
    const char* qualityOptions;
    const char* bitrateOptions;
};

// GPU encoders of FFmpeg, for the raw-frame output.
constexpr HardwareH264Encoder kHardwareH264Encoders[] = {
    { "nvidia", "h264_nvenc", "preset=p4 tune=hq rc=constqp qp={qp} profile=high",
        "preset=p4 tune=hq rc=cbr profile=high" },
    { "amd", "h264_amf", "usage=transcoding quality=balanced rc=cqp qp_i={qp} qp_p={qp} qp_b={qpb} profile=high",
        "usage=transcoding quality=balanced rc=cbr profile=high" },
    { "intel", "h264_qsv", "preset=veryfast global_quality={qp} look_ahead=0 profile=high",
        "preset=veryfast look_ahead=0 profile=high" },
    { "apple", "h264_videotoolbox", "realtime=1 allow_sw=0 profile=high", "realtime=1 allow_sw=0 profile=high" },
};

struct TextureH264Encoder {
    const char* provider;
    const char* encoderId;
};

// libobs encoders that take the rendered frames as GPU textures, in the order they are tried.
constexpr TextureH264Encoder kTextureH264Encoders[] = {
    { "nvidia", "obs_nvenc_h264_tex" },
    { "amd", "h264_texture_amf" },
    { "intel", "obs_qsv11_v2" },
    { "apple", "com.apple.videotoolbox.videoencoder.ave.avc_iosurface" },
    { "apple", "com.apple.videotoolbox.videoencoder.h264.gva_iosurface" },
};

bool obsEncoderAvailable(std::initializer_list<const char*> ids)
{
    if (!obs_initialized())
        return false;
    const char* type = nullptr;
    for (size_t i = 0; obs_enum_encoder_types(i, &type); ++i) {
        for (const char* id : ids) {
            if (qstrcmp(type, id) == 0)
                return true;
        }
    }
    return false;
}

bool hardwareProviderAvailable(const char* provider)
{
    const QByteArray name(provider);
    if (name == "nvidia")
        return obsEncoderAvailable(
            { "obs_nvenc_h264_tex", "obs_nvenc_h264_soft", "obs_nvenc_h264_cuda", "jim_nvenc", "ffmpeg_nvenc" });
    if (name == "amd")
        return obsEncoderAvailable({ "h264_texture_amf", "h264_fallback_amf" });
    if (name == "intel")
        return obsEncoderAvailable({ "obs_qsv11_v2", "obs_qsv11", "obs_qsv11_soft_v2", "obs_qsv11_soft" });
    if (name == "apple")
        return obsEncoderAvailable(
            { "com.apple.videotoolbox.videoencoder.ave.avc", "com.apple.videotoolbox.videoencoder.h264.gva" });
    return false;
}

QString normalisedRequest(const QString& request)
{
    return request.trimmed().toLower();
}

const TextureH264Encoder* findTextureH264Encoder(const QString& request)
{
    const QString wanted = normalisedRequest(request);
    if (wanted == QLatin1String("software"))
        return nullptr;
    for (const TextureH264Encoder& row : kTextureH264Encoders) {
        if (wanted != QLatin1String("auto") && wanted != QLatin1String(row.provider))
            continue;
        if (obsEncoderAvailable({ row.encoderId }) && (obs_get_encoder_caps(row.encoderId) & kEncoderCapPassTexture))
            return &row;
    }
    return nullptr;
}

void applySoftwareH264Encoder(obs_data* settings, const QString& options)
{
    obs_data_set_string(settings, "video_encoder", "libx264");
    obs_data_set_int(settings, "video_encoder_id", kFfmpegH264CodecId);
    obs_data_set_string(settings, "video_settings", options.toUtf8().constData());
}

}

QStringList OBSWrapper::availableHardwareVideoEncoders()
{
    QStringList providers;
    for (const HardwareH264Encoder& row : kHardwareH264Encoders) {
        if (hardwareProviderAvailable(row.provider))
            providers.append(QString::fromLatin1(row.provider));
    }
    return providers;
}

QString OBSWrapper::softwareH264Options() const
{
    const QString options =
        customBitrateKbps > 0 ? SCRecordingQuality::x264BitrateOptions() : SCRecordingQuality::x264Options(quality);
    const obs_video_info& video = canvas.canvas();
    const uint64_t pixelsPerSecond =
        uint64_t(video.output_width) * video.output_height * video.fps_num / std::max<uint32_t>(1, video.fps_den);
    const int threads = pixelsPerSecond <= kTwoThreadPixelsPerSecond ? kX264FewThreads : kX264ManyThreads;
    return options + QLatin1Char(' ') + QString::fromLatin1(kX264FrameThreading).arg(threads);
}

void OBSWrapper::applySoftwareEncoder(obs_data* settings)
{
    applySoftwareH264Encoder(settings, softwareH264Options());
}

int OBSWrapper::encoderHeldFrames() const
{
    const bool x264 = outputSettings && qstrcmp(obs_data_get_string(outputSettings, "video_encoder"), "libx264") == 0;
    if (!x264)
        return 0;
    // With N frame threads x264 hands out a frame's packet only after N - 1 more frames went in.
    static const QRegularExpression threads(QStringLiteral("(?:^| )threads=(\\d+)"));
    const QRegularExpressionMatch match = threads.match(QString::fromUtf8(obs_data_get_string(outputSettings, "video_settings")));
    return match.hasMatch() ? std::max(0, match.captured(1).toInt() - 1) : 0;
}

void OBSWrapper::releaseRecordingEncoders()
{
    videoEncoder = nullptr;
    for (OBSEncoder& encoder : audioEncoders)
        encoder = nullptr;
}

bool OBSWrapper::configureH264Encoder(obs_data* settings, const QString& request)
{
    const QString wanted = normalisedRequest(request);
    if (wanted == QLatin1String("software")) {
        applySoftwareH264Encoder(settings, softwareH264Options());
        SCLogger::instance()->info(
            QStringLiteral("[encoder] Using software H.264 encoder: libx264 (%1)").arg(softwareH264Options()));
        return false;
    }
    for (const HardwareH264Encoder& row : kHardwareH264Encoders) {
        if (wanted != QLatin1String("auto") && wanted != QLatin1String(row.provider))
            continue;
        if (!hardwareProviderAvailable(row.provider))
            continue;
        const int q = SCRecordingQuality::hardwareQualityLevel(quality);
        QString options = QString::fromLatin1(customBitrateKbps < 1 ? row.qualityOptions : row.bitrateOptions);
        options.replace(QStringLiteral("{qpb}"), QString::number(q + 2));
        options.replace(QStringLiteral("{qp}"), QString::number(q));
        obs_data_set_string(settings, "video_encoder", row.ffmpegEncoder);
        obs_data_set_int(settings, "video_encoder_id", kFfmpegH264CodecId);
        obs_data_set_string(settings, "video_settings", options.toUtf8().constData());
        SCLogger::instance()->info(QStringLiteral("[encoder] Using GPU H.264 encoder: %1 (provider %2)")
                                       .arg(QString::fromLatin1(row.ffmpegEncoder), QString::fromLatin1(row.provider)));
        return true;
    }
    if (wanted != QLatin1String("auto")) {
        SCLogger::instance()->warning(
            QStringLiteral("[encoder] Requested GPU encoder '%1' is unavailable; using libx264").arg(wanted));
    } else {
        SCLogger::instance()->info(QStringLiteral("[encoder] No supported GPU H.264 encoder detected; using libx264"));
    }
    applySoftwareH264Encoder(settings, softwareH264Options());
    return false;
}

bool OBSWrapper::createTextureEncodedOutput(obs_data* presetSettings, int width, int height, int fps,
    const QString& request)
{
    // GPU texture encoders take libobs's rendered canvas, which the software frame path bypasses.
    const TextureH264Encoder* row = framePath ? nullptr : findTextureH264Encoder(request);
    if (!row)
        return false;
    const QLatin1String provider(row->provider);
    const bool apple = provider == QLatin1String("apple");
    const int target = SCRecordingQuality::targetBitrateKbps(quality, width, height, fps);
    const int max = SCRecordingQuality::maxBitrateKbps(quality, width, height, fps);
    const int q = SCRecordingQuality::hardwareQualityLevel(quality);

    OBSDataAutoRelease encoderSettings = obs_data_create();
    obs_data_set_int(encoderSettings, "bitrate", target);
    obs_data_set_int(encoderSettings, "max_bitrate", max);
    if (customBitrateKbps > 0) {
        obs_data_set_string(encoderSettings, "rate_control", apple ? "ABR" : "CBR");
        obs_data_set_int(encoderSettings, "bitrate", customBitrateKbps);
        obs_data_set_int(encoderSettings, "max_bitrate", customBitrateKbps);
    } else if (provider == QLatin1String("nvidia")) {
        obs_data_set_string(encoderSettings, "rate_control", "CQVBR");
        obs_data_set_int(encoderSettings, "target_quality", q);
    } else if (provider == QLatin1String("intel")) {
        obs_data_set_string(encoderSettings, "rate_control", "ICQ");
        obs_data_set_int(encoderSettings, "icq_quality", q);
    } else if (provider == QLatin1String("amd")) {
        obs_data_set_string(encoderSettings, "rate_control", "QVBR");
        obs_data_set_int(encoderSettings, "cqp", q);
    } else {
        obs_data_set_string(encoderSettings, "rate_control", "CRF");
        obs_data_set_int(encoderSettings, "quality", SCRecordingQuality::appleQuality(quality));
        obs_data_set_bool(encoderSettings, "limit_bitrate", true);
        obs_data_set_double(encoderSettings, "max_bitrate_window", 1.5);
    }
    const int gop = static_cast<int>(obs_data_get_int(presetSettings, "gop_size"));
    obs_data_set_string(encoderSettings, "target_usage", "TU4");
    obs_data_set_string(encoderSettings, "profile", "high");
    obs_data_set_int(encoderSettings, "keyint_sec", std::max(1, gop / std::max(1, fps)));
    obs_data_set_string(encoderSettings, "latency", "ultra-low");
    if (apple)
        obs_data_set_bool(encoderSettings, "bframes", false);
    else
        obs_data_set_int(encoderSettings, "bframes", 0);

    OBSEncoderAutoRelease createdVideo =
        obs_video_encoder_create(row->encoderId, "recording_video", encoderSettings, nullptr);
    if (!createdVideo) {
        SCLogger::instance()->warning(QStringLiteral("[encoder] GPU texture encoder %1 could not be created")
                                          .arg(QString::fromLatin1(row->encoderId)));
        return false;
    }
    videoEncoder = createdVideo.Get();
    obs_encoder_set_video(videoEncoder, recordingVideo());

    OBSDataAutoRelease muxerSettings = obs_data_create();
    obs_data_set_string(muxerSettings, "path", obs_data_get_string(presetSettings, "url"));
    obs_data_set_string(muxerSettings, "muxer_settings", obs_data_get_string(presetSettings, "muxer_settings"));
    obs_data_set_bool(muxerSettings, "allow_overwrite", true);
    OBSOutputAutoRelease createdOutput = obs_output_create("ffmpeg_muxer", "recording_muxer", muxerSettings, nullptr);
    if (!createdOutput) {
        SCLogger::instance()->warning(
            QStringLiteral("[encoder] ffmpeg_muxer is unavailable; GPU texture encoding cannot start"));
        releaseRecordingEncoders();
        return false;
    }
    output = createdOutput.Get();
    obs_output_set_video_encoder(output, videoEncoder);

    OBSDataAutoRelease audioSettings = obs_data_create();
    obs_data_set_int(audioSettings, "bitrate", kTextureAudioBitrateKbps);
    const uint64_t mixMask = mixers ? mixers : 1;
    size_t track = 0;
    for (size_t mixer = 0; mixer < MAX_AUDIO_MIXES; ++mixer) {
        if (!(mixMask & (uint64_t(1) << mixer)))
            continue;
        const QByteArray name = QStringLiteral("recording_audio_%1").arg(track).toUtf8();
        OBSEncoderAutoRelease createdAudio =
            obs_audio_encoder_create("ffmpeg_aac", name.constData(), audioSettings, mixer, nullptr);
        if (!createdAudio) {
            SCLogger::instance()->warning(
                QStringLiteral("[encoder] AAC encoder for mixer %1 could not be created").arg(mixer));
            output = nullptr;
            releaseRecordingEncoders();
            return false;
        }
        audioEncoders[track] = createdAudio.Get();
        obs_encoder_set_audio(audioEncoders[track], obs_get_audio());
        obs_output_set_audio_encoder(output, audioEncoders[track], track);
        ++track;
    }

    usingTexturePath = true;
    usingHardwareEncoder = true;
    if (apple) {
        SCLogger::instance()->info(QStringLiteral(
            "[encoder] Apple VideoToolbox IOSurface texture path selected (GPU-only transfer; zero CPU pixel readback)"));
    } else {
        SCLogger::instance()->info(
            QStringLiteral("[encoder] GPU texture path enabled (zero CPU readback; encoder may copy GPU surfaces): "
                           "OBS NV12 GPU textures -> %1 -> encoded-packet muxer (provider %2)")
                .arg(QString::fromLatin1(row->encoderId), provider));
    }
    return true;
}
