#pragma once

#include "engine/sc-desktop-capture-backend.h"
#include "engine/sc-idle-canvas.h"
#include "foundation/sc-format-tables.h"
#include "engine/sc-mouse-effect.h"
#include "engine/sc-recording-quality.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <obs.hpp>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

class OBSWrapper;
class SCSoftwareFramePath;

using OBSFader = OBSPtr<obs_fader_t*, obs_fader_destroy>;
using OBSVolmeter = OBSPtr<obs_volmeter_t*, obs_volmeter_destroy>;

// The parameter libobs hands to a level meter's callbacks: which role's levels to fill, in which engine.
struct SoundDeviceIdentifier {
    enum Type { Microphone = 0, Player = 1 };

    Type type = Microphone;
    OBSWrapper* wrapper = nullptr;
    obs_volmeter_t* volmeter = nullptr;
};

// Levels of one audio role: magnitude, peak and input peak for 8 channels, in dBFS.
struct SCAudioLevels {
    static constexpr int kChannels = 8;
    std::array<float, kChannels> magnitude {};
    std::array<float, kChannels> peak {};
    std::array<float, kChannels> inputPeak {};
};

// The one object through which the program uses libobs: start-up, the capture scene, the audio
// sources and their level meters, the H.264 encoder choice, the format presets and the recording
// itself. Owns every libobs object it creates through libobs's reference-counting wrappers.
//
// All public operations run on the GUI thread. libobs calls the log handler, the meter callbacks
// and the output's stop callback on its own threads; those only store levels, log, schedule work
// for the GUI thread or emit the stopped status. Public operations are virtual so windows can be
// tested against a fake engine. libobs starts once per process; the engine that started it shuts
// it down when it is destroyed.
class OBSWrapper : public QObject {
    Q_OBJECT

public:
    // Bounds of a stop, in milliseconds. Tests shorten them.
    struct StopWaits {
        int dataCaptureMs = 10000; // a raw-frame output drains the frames it already holds
        int stopMs = 10000;        // the output writes its trailer and closes the file
        int forcedMs = 5000;       // after a forced stop nothing is left to drain
    };

    // Makes no libobs call, so it may run before libobs is started.
    OBSWrapper();
    // Ends the level metering first, stops a running recording, releases every libobs object and,
    // when this engine started libobs, shuts libobs down. Blocks up to the stop waits plus kShutdownMs.
    ~OBSWrapper() override;

    // Longest wait for libobs's own shutdown once every object is released.
    static constexpr int kShutdownMs = 5000;

    // ---- Start-up, in this order; the caller stops at the first failure. ----
    // Sets the X11 platform, installs the log handler and starts libobs. False when already started.
    virtual bool initOBSLib();
    // Registers the program's own module and data folders beside the executable.
    virtual void initOBSPath();
    // Canvas and output both width x height pixels at fps frames per second.
    virtual bool initOBSVideo(int width, int height, int fps);
    // 48 kHz stereo.
    virtual bool initOBSAudio();
    // Loads the allow-listed modules only, then creates the default output.
    virtual bool loadOBSModules();

    // libobs's video-reset code, 0 on success. Refused by libobs while an output is active.
    virtual int resetVideo(int srcWidth, int srcHeight, int outputWidth, int outputHeight, int fps);
    virtual bool resetAudio();
    // A new raw-frame output "adv_ffmpeg_output" becomes the output.
    virtual bool createOutputMode();
    // True from a requested start until the recording stops or fails; pausing keeps it true.
    virtual bool isRecordingStart() const;
    // libobs source id of the system-sound capture.
    static const char* getOutputAudioSource();

    // ---- Capture scene and sources. ----
    // 0 on success; -1 no fade transition, -2 no scene, -3 no capture source.
    virtual int addSceneSource(RECORD_TYPE type);
    virtual void searchRecordTargets(RECORD_TYPE type);
    virtual QStringList getRecordTargets();
    // Display ids, index-aligned with getRecordTargets().
    virtual QStringList getRecordTargetIds();
    // targetName is UTF-8; the margins are in the capture's physical pixels. The bool is unused.
    virtual bool updateRecordItem(const char* targetName, RECORD_TYPE type, bool partial,
        int left, int right, int top, int bottom);
    virtual void captureMouseCursor(bool show);
    virtual void enableMouseEffect(bool on, const SCMouseEffect::Settings& settings);

    // ---- Audio sources and level meters (defined in sc-obs-wrapper-audio.cpp). ----
    virtual void recordMicrophoneAudio(bool on, const QString& deviceId);
    virtual void recordPlayerAudio(bool on, const QString& deviceId);
    // channel 2 = microphone, 1 = system sound.
    void resetAudioDevice(const char* sourceId, const char* deviceId, const char* sourceName, int channel);
    bool hasAudioDevices(const char* sourceId);
    virtual void setMicrophoneVolmeter();
    virtual void setPlayerVolmeter();
    virtual int microphoneChannelCount();
    virtual int playerChannelCount();
    // Channel count of libobs's audio output (2 after start-up).
    virtual int audioChannel();
    virtual void searchMicrophoneDevice();
    virtual void searchPlayerDevice();
    virtual bool hasMicrophoneDevice() const;
    // The level signals go out only while a meter shows them: false stops the two meter timers,
    // true starts those whose meter is set up. GUI thread.
    virtual void setLevelsShown(bool shown);
    // libobs callbacks, on libobs's audio thread.
    static void obsVolumeChanged(void* param, float db);
    static void obsVolumeLevel(void* param, const float* magnitude, const float* peak, const float* inputPeak);

    // ---- H.264 encoder selection. ----
    // GPU providers ("nvidia", "amd", "intel", "apple") with an encoder registered; empty before start-up.
    static QStringList availableHardwareVideoEncoders();
    // Writes the raw-frame output's H.264 keys; true when a GPU FFmpeg encoder was chosen.
    virtual bool configureH264Encoder(obs_data* settings, const QString& request);
    // Builds the GPU texture path as the output; false leaves nothing of this attempt behind.
    virtual bool createTextureEncodedOutput(obs_data* presetSettings, int width, int height, int fps,
        const QString& request);
    QString softwareH264Options() const;
    void releaseRecordingEncoders();

    // ---- Output format presets. ----
    // path has no extension; the file is path + "." + the format's lower-case name. Run while no
    // recording runs, right before startRecording.
    virtual void setupFFmpeg(const QString& path, int width, int height, int fps, SCRecordingQuality::Level quality,
        OutputFormat format, int lastPartSeconds, const QString& encoderRequest, int customBitrateKbps);
    OBSData mp4Settings(QString path, int fps, int bitrate, int width, int height);
    OBSData aviSettings(QString path, int fps, int bitrate, int width, int height);
    OBSData flvSettings(QString path, int fps, int bitrate, int width, int height);
    OBSData gifSettings(QString path, int fps, int bitrate, int width, int height);
    OBSData m3u8Settings(QString path, int fps, int bitrate, int width, int height, int lastPartSeconds);
    OBSData mp3Settings(QString path);
    OBSData aacSettings(QString path);
    OBSData flacSettings(QString path);

    // ---- Recording start, pause and stop. ----
    // Emits 0 first. 0 when the output started or a software restart is scheduled, -1 on failure
    // (then 2 was emitted and recordingError() says why); an unwritable folder, a file name the
    // folder cannot hold or a full disk is refused before libobs starts. Some failures arrive later
    // through the output's stop (status 2). While recording, the free space of the recording's disk
    // is watched; when only the room to finish the file is left, the recording stops (status 2).
    virtual int startRecording();
    // Toggles pause: 0 when done (emits 1 or 0), -1 when not recording or refused.
    virtual int pauseRecording();
    // GUI thread; blocks until the output stopped or was abandoned (see StopWaits). Emits 2, unless
    // the recording already stopped by itself and reported its 2. 0 on a clean stop, -1 when the
    // output had to be abandoned still active or the recording had stopped on an error.
    virtual int stopRecording(bool force);
    // Files the current recording set-up wrote or writes that exist on disk, first one first: a
    // restart after the output already wrote a file continues in a new file beside it.
    virtual QStringList recordingFiles() const;
    // Why the current or last recording could not start or stopped by itself (unwritable folder,
    // name too long, full disk, a write or encoder error), translated for the user; empty when it
    // started and stopped as asked. Any thread.
    virtual QString recordingError() const;

    void setStopWaits(const StopWaits& waits);
    StopWaits stopWaits() const;

    // The one software restart after a GPU encoder failure; scheduled by the engine itself.
    void retryRecordingWithSoftwareEncoder();
    // Handler of the output's "stop" signal, on the libobs thread that signals it; data is the engine.
    static void outputStopedCallback(void* data, calldata_t* params);

Q_SIGNALS:
    void microphoneVolumeDataChange(const float* magnitude, const float* peak, const float* inputPeak);
    void playerVolumeDataChange(const float* magnitude, const float* peak, const float* inputPeak);
    void recordStatusChanged(int recordingStatus);

protected:
    // The pictures made on the CPU where the renderer is a software one; null on the GPU path.
    // First, so it goes last: outputs that record from its video are gone by then.
    std::unique_ptr<SCSoftwareFramePath> framePath;
    OBSSource microphoneSource;
    OBSSource playerSource;
    OBSSource captureSource;
    std::atomic<bool> recordingStarted { false };
    bool paused = false;
    OBSOutput output;
    OBSData outputSettings;
    uint64_t mixers = 0;
    std::atomic<bool> usingHardwareEncoder { false };
    bool usingTexturePath = false;
    std::atomic<bool> softwareRetryDone { false };
    SCRecordingQuality::Level quality = SCRecordingQuality::High;
    int customBitrateKbps = 0;
    OBSEncoder videoEncoder;
    OBSSource transition;
    OBSScene scene;
    std::array<OBSEncoder, MAX_AUDIO_MIXES> audioEncoders;
    QTimer microphoneMeterTimer;
    QTimer playerMeterTimer;
    OBSSignal stopSignal;
    OBSFader microphoneFader;
    OBSVolmeter microphoneVolmeter;
    OBSFader playerFader;
    OBSVolmeter playerVolmeter;
    QStringList targetNames;
    QStringList targetIds;
    QStringList microphoneNames;
    QStringList microphoneIds;
    QStringList playerNames;
    QStringList playerIds;
    QSharedPointer<SoundDeviceIdentifier> microphoneIdentifier;
    QSharedPointer<SoundDeviceIdentifier> playerIdentifier;

    // Written by the meter callbacks under levelMutex; the GUI copies are what the signals point into.
    QMutex levelMutex;
    SCAudioLevels microphoneLevels;
    SCAudioLevels playerLevels;
    SCAudioLevels microphoneLevelsGui;
    SCAudioLevels playerLevelsGui;

private:
    // A new fader and level meter for one role, reporting through a new identifier and attached to
    // `source` when there is one. The old meter goes first: its callbacks point at the old identifier.
    void replaceMeters(SoundDeviceIdentifier::Type type, obs_source_t* source, OBSFader& fader, OBSVolmeter& volmeter,
        QSharedPointer<SoundDeviceIdentifier>& identifier);
    // Runs `emitLevels` on `timer` every meter interval while the levels are shown.
    void runMeterTimer(QTimer& timer, std::function<void()> emitLevels);
    // The video the recording's encoders and outputs take: the software frame path's when it can
    // record the capture source (libobs's own canvas then stops drawing the capture), else libobs's.
    video_t* recordingVideo();
    // The capture scene is on libobs's canvas only while a recording takes the canvas's picture;
    // otherwise the canvas would draw the screen for nobody.
    void showCaptureOnCanvas(bool show);
    // Points settings at libx264 with the options of the set-up's quality or custom bitrate.
    void applySoftwareEncoder(obs_data* settings);
    // Connects the current output's "stop" signal to outputStopedCallback.
    void connectStopSignal();
    // Disconnects it; the handler's own disconnect is queued here so it never runs inside the signal.
    void disconnectStopSignal();
    // Lets go of an output that is stopped, stopping by itself or was never started; false when
    // its file was not closed within the forced-stop bound.
    bool releaseStoppedOutput();
    // Drops the engine's output and encoders; false when the output has not finished closing
    // its file within timeoutMs (it finishes on its own later).
    bool releaseOutputWithin(int timeoutMs);
    // Keeps the output and its encoders alive while it is still active.
    void abandonOutput();
    // Outputs (and their encoders) abandoned while still active; released once they are inactive.
    void releaseInactiveAbandoned();
    // A path beside `path` that holds no file yet: <name>_1.<ext>, <name>_2.<ext>, ...
    static QString freshPathBeside(const QString& path);
    // Stops the output within the stop waits and drops it; -1 when it had to be abandoned. No status.
    int finishOutput(bool force);
    // Frames the raw-frame output's video encoder holds before it hands out a packet (0 when none).
    int encoderHeldFrames() const;
    // The raw-frame output's encoder writes a frame only once later frames went in, and the output
    // drops what it holds when its capture ends: lets exactly that many more frames in, so every frame
    // captured before the stop reaches the file.
    void pushOutHeldFrames();
    // After the capture ended: waits until the output's writer has taken every packet it was handed.
    void waitForWriterToDrain();
    // After a stop that closed the files: writes each FLAC file's length into its header.
    void completeFlacLengths();
    // Empty when the set-up's files can be written; else the reason for the user (and logs it).
    QString outputPathProblem() const;
    void setRecordingError(const QString& reason);
    // Watches the free space of the recording's disk while recording (defined in sc-obs-wrapper-disk.cpp).
    void startDiskWatch();
    void stopDiskWatch();
    void checkFreeSpace();
    // The recording's folder is gone: stops, and writes what the open file holds back to its path.
    void stopForRemovedFolder();
    // Bytes the recording still needs to finish its file cleanly.
    qint64 diskMarginBytes() const;
    // Whether the recording's disk has (next to) no room left. Any thread while the output runs.
    bool recordingDiskFull() const;
    // Releases what is left when the engine goes: outputs, sources, scene, transition; then libobs.
    void shutDownLibobs();
    // False when an abandoned output is still active after timeoutMs.
    bool waitForOutputsInactive(int timeoutMs) const;

    struct AbandonedOutput {
        OBSOutput output;
        OBSEncoder videoEncoder;
        std::array<OBSEncoder, MAX_AUDIO_MIXES> audioEncoders;
    };
    QList<AbandonedOutput> abandonedOutputs;
    // xshm_input screen index of each record target, index-aligned with targetNames.
    QList<int> targetScreens;
    QStringList writtenFiles;
    StopWaits waits;
    // Bumped whenever the stop connection changes, so a queued disconnect never touches a newer one.
    std::atomic<quint64> stopConnectionGeneration { 0 };
    // The current recording already reported its status 2 (it stopped by itself); a later
    // stopRecording does not report it again. failedBySelf: it stopped on an error.
    std::atomic<bool> stopReported { false };
    std::atomic<bool> failedBySelf { false };
    mutable QMutex errorMutex;
    QString lastRecordingError;
    // Nominal video plus audio bitrate of the set-up, for the disk margin.
    int recordingKbps = 0;
    QTimer diskWatch;
    QString watchedFolder;
    QElapsedTimer recordingClock;
    qint64 lastFreeBytes = -1;
    qint64 lastFreeCheckMs = 0;
    qint64 peakBytesPerSecond = 0;
    bool startedLibobs = false;
    SCIdleCanvas canvas;
    bool levelsShown = true;
    // Workers still dropping the last reference of an output (see releaseOutputWithin).
    std::shared_ptr<std::atomic<int>> pendingReleases = std::make_shared<std::atomic<int>>(0);
};
