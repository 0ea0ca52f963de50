#include "engine/sc-obs-wrapper.h"

#include "engine/sc-software-frame-path.h"
#include "platform/obs-platform.h"
#include "platform/obs-source-ids.h"
#include "foundation/sc-logger.h"
#include "foundation/sc-wait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {

constexpr int kLogBufferBytes = 4096;
constexpr uint32_t kSampleRate = 48000;
constexpr uint32_t kMaxAudioBufferingMs = 960;

// libobs's log handler; runs on any libobs thread.
void obsToScLogger(int level, const char* format, va_list args, void*)
{
    char buffer[kLogBufferBytes];
    vsnprintf(buffer, sizeof(buffer), format, args);
    const QString text = QStringLiteral("[obs] ") + QString::fromUtf8(buffer);
    switch (level) {
    case LOG_ERROR:
        SCLogger::instance()->error(text);
        break;
    case LOG_WARNING:
        SCLogger::instance()->warning(text);
        break;
    case LOG_DEBUG:
        SCLogger::instance()->debug(text);
        break;
    default:
        SCLogger::instance()->info(text);
        break;
    }
}

struct ModuleLoadResult {
    QStringList failed;
};

void loadAllowedModule(void* param, const obs_module_info2* info)
{
    const QString name = QString::fromUtf8(info->name);
    if (!SCObsPlatform::isModuleAllowed(name)) {
        qDebug() << "Skipping OBS module" << name;
        return;
    }
    auto* result = static_cast<ModuleLoadResult*>(param);
    obs_module_t* module = nullptr;
    if (obs_open_module(&module, info->bin_path, info->data_path) != MODULE_SUCCESS || !obs_init_module(module))
        result->failed.append(name);
}

}

OBSWrapper::OBSWrapper() = default;

OBSWrapper::~OBSWrapper()
{
    // libobs calls the meter callbacks with the identifiers and into the level arrays: end that first.
    microphoneVolmeter = nullptr;
    playerVolmeter = nullptr;
    microphoneMeterTimer.stop();
    playerMeterTimer.stop();
    diskWatch.stop();
    disconnectStopSignal();
    if (startedLibobs)
        shutDownLibobs();
}

void OBSWrapper::shutDownLibobs()
{
    // libobs's threads must not render, encode or write while the program's exit handlers run: stop
    // the recording, release everything the engine holds, then shut libobs down.
    if (output && obs_output_active(output))
        SCLogger::instance()->warning(QStringLiteral("[engine] stopping the recording before libobs shuts down"));
    const bool stopped = finishOutput(false) == 0;
    recordingStarted = false;
    const bool abandonedGone = waitForOutputsInactive(waits.forcedMs);
    releaseInactiveAbandoned();
    SCWait::until([this] { return pendingReleases->load() == 0; }, waits.forcedMs);
    if (!stopped || !abandonedGone || pendingReleases->load() > 0) {
        SCLogger::instance()->error(QStringLiteral("[engine] an output never stopped; libobs is left running"));
        return;
    }

    outputSettings = nullptr;
    releaseRecordingEncoders();
    // The frame path holds the capture source and a video of its own: both go before libobs does.
    framePath.reset();
    microphoneFader = nullptr;
    playerFader = nullptr;
    microphoneSource = nullptr;
    playerSource = nullptr;
    captureSource = nullptr;
    for (uint32_t channel = 0; channel < MAX_CHANNELS; ++channel)
        obs_set_output_source(channel, nullptr);
    scene = nullptr;
    transition = nullptr;

    // libobs joins its own threads here; a plug-in that hangs cannot hold the exit past the bound.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread shutdown([finished] {
        obs_shutdown();
        *finished = true;
    });
    if (SCWait::until([finished] { return finished->load(); }, kShutdownMs)) {
        shutdown.join();
        SCLogger::instance()->info(QStringLiteral("[engine] libobs shut down"));
    } else {
        shutdown.detach();
        SCLogger::instance()->error(QStringLiteral("[engine] libobs did not shut down within %1 ms").arg(kShutdownMs));
    }
}

bool OBSWrapper::waitForOutputsInactive(int timeoutMs) const
{
    return SCWait::until(
        [this] {
            return std::none_of(abandonedOutputs.cbegin(), abandonedOutputs.cend(),
                [](const AbandonedOutput& abandoned) { return obs_output_active(abandoned.output); });
        },
        timeoutMs);
}

bool OBSWrapper::initOBSLib()
{
    if (obs_initialized())
        return false;
    if (!SCObsPlatform::prepare()) {
        qCritical() << "obs_startup failed! (no X display)";
        return false;
    }
    base_set_log_handler(obsToScLogger, nullptr);

    const QString dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dataDir);
    const QString configDir = dataDir + QStringLiteral("/obs-cfg");
    QDir().mkpath(configDir);
    if (!obs_startup("en-US", configDir.toUtf8().constData(), nullptr)) {
        qCritical() << "obs_startup failed!";
        return false;
    }
    startedLibobs = true;
    return true;
}

void OBSWrapper::initOBSPath()
{
    // The program's own copies beside the executable come first; libobs adds the system's
    // plug-in folders by itself.
    const QString appDir = QCoreApplication::applicationDirPath();
    obs_add_module_path((appDir + QStringLiteral("/../Frameworks")).toUtf8().constData(), nullptr);
    obs_add_module_path((appDir + QStringLiteral("/../PlugIns")).toUtf8().constData(),
        (appDir + QStringLiteral("/../Resources")).toUtf8().constData());
    obs_add_data_path((appDir + QStringLiteral("/../Plugins/")).toUtf8().constData());
}

bool OBSWrapper::initOBSVideo(int width, int height, int fps)
{
    const int result = resetVideo(width, height, width, height, fps);
    if (result != OBS_VIDEO_SUCCESS) {
        qCritical() << "obs reset video failed with: " << result;
        return false;
    }
    if (!framePath && SCSoftwareFramePath::chosen()) {
        framePath = std::make_unique<SCSoftwareFramePath>();
        canvas.setUnused();
    }
    return true;
}

int OBSWrapper::resetVideo(int srcWidth, int srcHeight, int outputWidth, int outputHeight, int fps)
{
    qDebug() << "reset video with srcWidth" << srcWidth << "srcHeight" << srcHeight << "outputWidth" << outputWidth
             << "outputHeight" << outputHeight << "fps" << fps;

    obs_video_info info {};
    info.graphics_module = SCObsPlatform::kGraphicsModule;
    info.fps_num = static_cast<uint32_t>(fps);
    info.fps_den = 1;
    info.base_width = static_cast<uint32_t>(srcWidth);
    info.base_height = static_cast<uint32_t>(srcHeight);
    info.output_width = static_cast<uint32_t>(outputWidth);
    info.output_height = static_cast<uint32_t>(outputHeight);
    info.output_format = VIDEO_FORMAT_NV12;
    info.adapter = 0;
    info.gpu_conversion = true;
    info.colorspace = VIDEO_CS_709;
    info.range = VIDEO_RANGE_PARTIAL;
    info.scale_type = OBS_SCALE_BICUBIC;

    if (!obs_initialized())
        qDebug() << "obs not initialized!";

    // libobs renders its canvas on every frame; until a recording draws from it, it stays idle.
    const int result = canvas.set(info);

    if (result == OBS_VIDEO_SUCCESS && scene && captureSource) {
        if (obs_sceneitem_t* item = obs_scene_find_source(scene, obs_source_get_name(captureSource))) {
            vec2 origin;
            vec2_set(&origin, 0.0f, 0.0f);
            vec2 bounds;
            vec2_set(&bounds, static_cast<float>(outputWidth), static_cast<float>(outputHeight));
            obs_sceneitem_set_pos(item, &origin);
            obs_sceneitem_set_alignment(item, OBS_ALIGN_LEFT | OBS_ALIGN_TOP);
            obs_sceneitem_set_bounds_type(item, OBS_BOUNDS_STRETCH);
            obs_sceneitem_set_bounds(item, &bounds);
        }
    }
    return result;
}

bool OBSWrapper::initOBSAudio()
{
    if (!resetAudio()) {
        qCritical() << "obs reset audio failed!";
        return false;
    }
    return true;
}

bool OBSWrapper::resetAudio()
{
    obs_audio_info2 info {};
    info.samples_per_sec = kSampleRate;
    info.speakers = SPEAKERS_STEREO;
    info.max_buffering_ms = kMaxAudioBufferingMs;
    info.fixed_buffering = false;
    const bool ok = obs_reset_audio2(&info);
    if (ok && output)
        obs_output_set_mixers(output, 0);
    return ok;
}

bool OBSWrapper::loadOBSModules()
{
    ModuleLoadResult result;
    obs_find_modules2(loadAllowedModule, &result);
    obs_post_load_modules();

    if (!result.failed.isEmpty()) {
        qCritical() << "Failed to load" << result.failed.size() << "OBS modules:";
        for (const QString& name : std::as_const(result.failed)) {
            qCritical() << "  - Failed module:" << name;
            SCLogger::instance()->error(QStringLiteral("Failed to load OBS module: %1").arg(name));
        }
    } else {
        qInfo() << "All OBS modules loaded successfully";
    }

    if (!createOutputMode()) {
        qCritical() << "obs create output mode failed!";
        return false;
    }
    return true;
}

bool OBSWrapper::createOutputMode()
{
    qDebug() << "Creating output mode...";
    qDebug() << "Creating ffmpeg_output...";
    OBSOutputAutoRelease created = obs_output_create("ffmpeg_output", "adv_ffmpeg_output", nullptr, nullptr);
    output = created.Get();
    if (!output) {
        qDebug() << "Failed to create ffmpeg_output!";
        return false;
    }
    qDebug() << "ffmpeg_output created successfully";
    qDebug() << "Output mode created successfully";
    return true;
}

bool OBSWrapper::isRecordingStart() const
{
    return recordingStarted;
}

const char* OBSWrapper::getOutputAudioSource()
{
    return SCObsSourceIds::kSystemAudioCapture;
}
