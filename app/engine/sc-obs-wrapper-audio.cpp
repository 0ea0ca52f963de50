// The sound side of the engine: microphone and system-sound sources on their output channels, the
// device lists, and the level metering that hands the latest levels to the level meters.
#include "engine/sc-obs-wrapper.h"

#include "platform/obs-source-ids.h"

#include <QMutexLocker>

#include <algorithm>

namespace {

constexpr int kMeterIntervalMs = 16; // about one emission per display frame
constexpr uint32_t kSystemSoundChannel = 1;
constexpr uint32_t kMicrophoneChannel = 2;
constexpr uint32_t kMicrophoneMixBit = 1;
constexpr uint32_t kSystemSoundMixBit = 2;
constexpr uint32_t kFirstMix = 1; // every sound source plays into mix 1, the one mixed track
constexpr const char* kDisabledDevice = "disabled";
constexpr const char* kDefaultDevice = "default";
constexpr const char* kDeviceSetting = "device_id";
constexpr const char* kNoDeviceName = "No Device";
constexpr const char* kSystemSoundName = "macOS Audio Capture";

OBSSource createSoundSource(const char* sourceId, const char* deviceId, const char* sourceName)
{
    OBSDataAutoRelease settings = obs_data_create();
    obs_data_set_string(settings, kDeviceSetting, deviceId);
    OBSSourceAutoRelease created = obs_source_create(sourceId, sourceName, settings, nullptr);
    if (created)
        obs_source_set_audio_mixers(created, kFirstMix);
    return created.Get();
}

// The source now on the output channel, or a new one.
OBSSource getSoundSource(const char* sourceId, const char* deviceId, const char* sourceName, int channel)
{
    OBSSourceAutoRelease current = obs_get_output_source(uint32_t(channel));
    if (current)
        return current.Get();
    return createSoundSource(sourceId, deviceId, sourceName);
}

// Appends the names and ids of the source type's "device_id" list; false when there is no list.
bool readDeviceList(const char* sourceId, QStringList& names, QStringList& ids)
{
    obs_properties_t* properties = obs_get_source_properties(sourceId);
    if (!properties)
        return false;
    obs_property_t* list = obs_properties_get(properties, kDeviceSetting);
    if (list) {
        const size_t count = obs_property_list_item_count(list);
        for (size_t i = 0; i < count; ++i) {
            names.append(QString::fromUtf8(obs_property_list_item_name(list, i)));
            const char* value = obs_property_list_item_string(list, i);
            ids.append(QString::fromUtf8(value ? value : ""));
        }
    }
    obs_properties_destroy(properties);
    return list != nullptr;
}

void copyLevels(SCAudioLevels& to, const float* magnitude, const float* peak, const float* inputPeak)
{
    std::copy_n(magnitude, SCAudioLevels::kChannels, to.magnitude.begin());
    std::copy_n(peak, SCAudioLevels::kChannels, to.peak.begin());
    std::copy_n(inputPeak, SCAudioLevels::kChannels, to.inputPeak.begin());
}

}

// PulseAudio captures the system's sound from the default sink's monitor, so no loopback driver is
// needed: every source type can be switched on, and a missing server only means silence.
bool OBSWrapper::hasAudioDevices(const char*)
{
    return true;
}

void OBSWrapper::recordMicrophoneAudio(bool on, const QString& deviceId)
{
    if (!hasAudioDevices(SCObsSourceIds::kMicrophoneCapture))
        return;
    const QByteArray device = on ? deviceId.toUtf8() : QByteArray(kDisabledDevice);
    resetAudioDevice(SCObsSourceIds::kMicrophoneCapture, device.constData(), "Mic/Aux", kMicrophoneChannel);
}

void OBSWrapper::recordPlayerAudio(bool on, const QString& deviceId)
{
    if (!hasAudioDevices(OBSWrapper::getOutputAudioSource()))
        return;
    const QByteArray device = on ? deviceId.toUtf8() : QByteArray(kDisabledDevice);
    resetAudioDevice(OBSWrapper::getOutputAudioSource(), device.constData(), "Desktop Audio", kSystemSoundChannel);
}

void OBSWrapper::resetAudioDevice(const char* sourceId, const char* deviceId, const char* sourceName, int channel)
{
    const bool microphone = channel == int(kMicrophoneChannel);
    OBSSource& source = microphone ? microphoneSource : playerSource;
    obs_fader_t* fader = microphone ? static_cast<obs_fader_t*>(microphoneFader) : static_cast<obs_fader_t*>(playerFader);
    obs_volmeter_t* volmeter = microphone ? static_cast<obs_volmeter_t*>(microphoneVolmeter) : static_cast<obs_volmeter_t*>(playerVolmeter);
    SoundDeviceIdentifier* identifier = microphone ? microphoneIdentifier.data() : playerIdentifier.data();
    const uint32_t mixBit = microphone ? kMicrophoneMixBit : kSystemSoundMixBit;
    const QByteArray device(deviceId ? deviceId : "");
    const bool off = device == kDisabledDevice;

    if (!off && source && qstrcmp(obs_source_get_id(source), sourceId) == 0) {
        OBSDataAutoRelease settings = obs_source_get_settings(source);
        if (device == obs_data_get_string(settings, kDeviceSetting)) {
            obs_source_set_enabled(source, true);
            obs_set_output_source(uint32_t(channel), source);
            return;
        }
    }

    {
        OBSSourceAutoRelease current = obs_get_output_source(uint32_t(channel));
        if (current)
            obs_set_output_source(uint32_t(channel), nullptr);
    }

    if (off) {
        if (output)
            obs_output_set_mixers(output, obs_output_get_mixers(output) & ~uint64_t(mixBit));
        if (!source)
            return;
        if (fader) {
            obs_fader_detach_source(fader);
            obs_fader_remove_callback(fader, obsVolumeChanged, identifier);
        }
        if (volmeter) {
            obs_volmeter_detach_source(volmeter);
            obs_volmeter_remove_callback(volmeter, obsVolumeLevel, identifier);
        }
        obs_source_set_enabled(source, false);
        source = nullptr;
        SCAudioLevels& gui = microphone ? microphoneLevelsGui : playerLevelsGui;
        {
            QMutexLocker lock(&levelMutex);
            (microphone ? microphoneLevels : playerLevels) = SCAudioLevels();
            gui = SCAudioLevels();
        }
        if (microphone)
            emit microphoneVolumeDataChange(gui.magnitude.data(), gui.peak.data(), gui.inputPeak.data());
        else
            emit playerVolumeDataChange(gui.magnitude.data(), gui.peak.data(), gui.inputPeak.data());
        return;
    }

    OBSSource created = createSoundSource(sourceId, device.constData(), sourceName);
    if (!created)
        return;
    obs_set_output_source(uint32_t(channel), created);
    if (output)
        obs_output_set_mixers(output, obs_output_get_mixers(output) | mixBit);
    source = created;
    obs_source_set_enabled(source, true);
    // Removing first keeps exactly one registration however often the role is switched.
    if (fader) {
        obs_fader_attach_source(fader, source);
        obs_fader_remove_callback(fader, obsVolumeChanged, identifier);
        obs_fader_add_callback(fader, obsVolumeChanged, identifier);
    }
    if (volmeter) {
        obs_volmeter_attach_source(volmeter, source);
        obs_volmeter_remove_callback(volmeter, obsVolumeLevel, identifier);
        obs_volmeter_add_callback(volmeter, obsVolumeLevel, identifier);
    }
}

void OBSWrapper::replaceMeters(SoundDeviceIdentifier::Type type, obs_source_t* source, OBSFader& fader,
    OBSVolmeter& volmeter, QSharedPointer<SoundDeviceIdentifier>& identifier)
{
    volmeter = nullptr;
    fader = obs_fader_create(OBS_FADER_LOG);
    volmeter = obs_volmeter_create(OBS_FADER_LOG);
    identifier.reset(new SoundDeviceIdentifier { type, this, static_cast<obs_volmeter_t*>(volmeter) });
    obs_fader_add_callback(fader, obsVolumeChanged, identifier.data());
    obs_volmeter_add_callback(volmeter, obsVolumeLevel, identifier.data());
    if (source) {
        obs_fader_attach_source(fader, source);
        obs_volmeter_attach_source(volmeter, source);
    }
}

void OBSWrapper::runMeterTimer(QTimer& timer, std::function<void()> emitLevels)
{
    timer.setInterval(kMeterIntervalMs);
    disconnect(&timer, &QTimer::timeout, this, nullptr);
    connect(&timer, &QTimer::timeout, this, std::move(emitLevels));
    if (levelsShown)
        timer.start();
}

void OBSWrapper::setMicrophoneVolmeter()
{
    microphoneSource = getSoundSource(SCObsSourceIds::kMicrophoneCapture, kDefaultDevice, "Default Mic/Aux",
        kMicrophoneChannel);
    replaceMeters(SoundDeviceIdentifier::Microphone, microphoneSource, microphoneFader, microphoneVolmeter,
        microphoneIdentifier);
    obs_set_output_source(kMicrophoneChannel, microphoneSource);
    runMeterTimer(microphoneMeterTimer, [this] {
        {
            QMutexLocker lock(&levelMutex);
            microphoneLevelsGui = microphoneLevels;
        }
        emit microphoneVolumeDataChange(microphoneLevelsGui.magnitude.data(), microphoneLevelsGui.peak.data(),
            microphoneLevelsGui.inputPeak.data());
    });
}

void OBSWrapper::setPlayerVolmeter()
{
    playerSource = getSoundSource(OBSWrapper::getOutputAudioSource(), kDefaultDevice, kSystemSoundName,
        kSystemSoundChannel);
    replaceMeters(SoundDeviceIdentifier::Player, playerSource, playerFader, playerVolmeter, playerIdentifier);
    obs_set_output_source(kSystemSoundChannel, playerSource);
    runMeterTimer(playerMeterTimer, [this] {
        {
            QMutexLocker lock(&levelMutex);
            playerLevelsGui = playerLevels;
            microphoneLevelsGui = microphoneLevels;
        }
        emit playerVolumeDataChange(playerLevelsGui.magnitude.data(), playerLevelsGui.peak.data(),
            playerLevelsGui.inputPeak.data());
        emit microphoneVolumeDataChange(microphoneLevelsGui.magnitude.data(), microphoneLevelsGui.peak.data(),
            microphoneLevelsGui.inputPeak.data());
    });
}

void OBSWrapper::setLevelsShown(bool shown)
{
    levelsShown = shown;
    const auto apply = [shown](QTimer& timer, bool setUp) {
        if (shown && setUp)
            timer.start();
        else
            timer.stop();
    };
    apply(microphoneMeterTimer, microphoneVolmeter != nullptr);
    apply(playerMeterTimer, playerVolmeter != nullptr);
}

int OBSWrapper::microphoneChannelCount()
{
    return microphoneVolmeter ? obs_volmeter_get_nr_channels(microphoneVolmeter) : 0;
}

int OBSWrapper::playerChannelCount()
{
    return playerVolmeter ? obs_volmeter_get_nr_channels(playerVolmeter) : 0;
}

int OBSWrapper::audioChannel()
{
    audio_t* audio = obs_get_audio();
    return audio ? int(audio_output_get_channels(audio)) : 0;
}

void OBSWrapper::searchMicrophoneDevice()
{
    if (!readDeviceList(SCObsSourceIds::kMicrophoneCapture, microphoneNames, microphoneIds))
        return;
    if (microphoneNames.isEmpty()) {
        microphoneNames.append(QString::fromUtf8(kNoDeviceName));
        microphoneIds.append(QString::fromUtf8(kDefaultDevice));
    }
}

// The system sound is always the default sink's monitor.
void OBSWrapper::searchPlayerDevice()
{
    playerNames.append(QString::fromUtf8(kSystemSoundName));
    playerIds.append(QString::fromUtf8(kDefaultDevice));
}

bool OBSWrapper::hasMicrophoneDevice() const
{
    return microphoneNames.size() > 1;
}

void OBSWrapper::obsVolumeChanged(void*, float)
{
}

void OBSWrapper::obsVolumeLevel(void* param, const float* magnitude, const float* peak, const float* inputPeak)
{
    auto* identifier = static_cast<SoundDeviceIdentifier*>(param);
    if (!identifier || !identifier->wrapper)
        return;
    OBSWrapper* engine = identifier->wrapper;
    QMutexLocker lock(&engine->levelMutex);
    const bool microphone = identifier->type == SoundDeviceIdentifier::Microphone;
    copyLevels(microphone ? engine->microphoneLevels : engine->playerLevels, magnitude, peak, inputPeak);
}
