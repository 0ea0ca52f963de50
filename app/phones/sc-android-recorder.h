#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVersionNumber>

class SCAndroidPreviewSource;

// Records the screen of an Android phone connected by USB into one MP4 and shows a live preview of
// it, by driving adb, scrcpy (Android 11 and later, with the phone's sound; scrcpy 2.0 or later) and
// ffmpeg. GUI thread only; every external program is a child process answered through the event loop,
// except the check of a file a failed recording left, which runs on a worker.
class SCAndroidRecorder : public QObject {
    Q_OBJECT

public:
    // One line of adb's device listing.
    struct Device {
        QString serial;
        QString name;
        QString state;

        // True for a phone that can be recorded (adb's state word "device").
        bool isReady() const { return state == QLatin1String("device"); }
    };

    // Long intervals, in milliseconds; tests shorten them.
    struct Timings {
        int discoveryTimeoutMs = 15000; // a listing still running is killed
        int startTimeoutMs = 12000; // the phone must deliver video within this
        int segmentMinimumMs = 150000; // a stream segment ending normally after this is followed by the next
        int segmentGapMs = 100; // pause before the next segment
        int screenrecordStopGraceMs = 2000;
        int scrcpyStopGraceMs = 4000;
        int finalizeTimeoutMs = 15000; // ffmpeg writes the end of the MP4 within this
        int killDelayMs = 1000; // between terminating a process and killing it
        int previewWatchdogMs = 15000; // the first preview frame must arrive within this
        int previewRetryBaseMs = 500; // back-off after a preview failure: base x 2^n ...
        int previewRetryCapMs = 5000; // ... at most this
    };

    // `toolsFolder` non-empty: every tool is looked for in that folder only (tests hand over fakes).
    explicit SCAndroidRecorder(QObject* parent = nullptr, const QString& toolsFolder = QString());
    // Stops every child process (bounded waits, a few seconds at most) and an adb server of its own.
    ~SCAndroidRecorder() override;

    void setTimings(const Timings& timings);

    // Tool paths, looked up on every call; empty when the tool is missing.
    QString adbExecutable() const;
    QString scrcpyExecutable() const;
    QString scrcpyServerPath() const;
    QString ffmpegExecutable() const;

    // One asynchronous listing: devicesRefreshed or deviceDiscoveryFailed follows, or nothing while
    // a recording is active or a listing runs. The first call may block up to about 4 s (server choice).
    void refreshDevices();
    static QList<Device> parseDevices(const QByteArray& output);

    // The oldest scrcpy that can record a phone.
    static QVersionNumber minimumScrcpyVersion();
    // Why the scrcpy found cannot record `serial` (too old, or its version unreadable); empty when it
    // can, when the phone does not need scrcpy, or when that cannot be told (start then reports why).
    // Asks the phone and scrcpy: blocks up to about 11 s.
    QString scrcpyProblem(const QString& serial);

    // Starts recording `serial` into `outputPath` (an MP4). Blocks up to about 14 s (phone query, program
    // start). True: `started` follows when video arrives, then exactly one of `completed` and `error`.
    bool start(const QString& serial, const QString& outputPath, QString* error);
    // Asks the recording to end gracefully; the outcome arrives as `completed` or `error`.
    void stop();
    // Also true while the file a failed recording left is checked, until its `error` is emitted.
    bool isActive() const;
    // The playable file the last failed recording left, to be listed; empty when it left none.
    QString keptRecording() const;

    // Wants or drops the live preview (it runs only while a recording runs).
    void setPreviewEnabled(bool enabled);

    // The adb server port every adb call names with "-P" (after the first discovery or start).
    quint16 adbServerPort() const;
    bool ownsAdbServer() const;

signals:
    void devicesRefreshed(const QList<SCAndroidRecorder::Device>& devices);
    void deviceDiscoveryFailed(const QString& message);
    void started();
    void completed(const QString& path);
    void error(const QString& message);
    void previewFrameReady(const QImage& frame);
    void previewUnavailable();

private:
    // adb server (sc-android-recorder.cpp)
    void initializeAdbServer();
    QStringList adbArguments(const QStringList& arguments) const;
    static quint16 standardAdbPort();
    int androidSdkLevel(const QString& adbPath, const QString& serial, QString* error) const;
    void stopOwnedAdbServer();
    // `toolsFolder` only, else beside the executable, else on PATH.
    QString findTool(const QString& name) const;
    // As findTool, after the application bundle's platform-tools folder.
    QString findMobileTool(const QString& name) const;
    static QString adbMissingText();

    // discovery
    void discoveryFinished(int exitCode, QProcess::ExitStatus status);
    void discoveryError(QProcess::ProcessError processError);

    // recording (sc-android-recorder-recording.cpp)
    QString scrcpyVersionProblem(const QString& scrcpy, QVersionNumber* version) const;
    bool startScrcpy(QString* error);
    bool startScreenrecord(QString* error);
    void startDeviceStream();
    void readDeviceStream();
    void deviceStreamError(QProcess::ProcessError processError);
    void deviceStreamFinished(int exitCode, QProcess::ExitStatus status);
    void muxerFinished(int exitCode, QProcess::ExitStatus status);
    void readScrcpyOutput();
    void handleScrcpyOutput(const QByteArray& bytes);
    void pollOutputFile();
    void markMediaStarted();
    void scrcpyError(QProcess::ProcessError processError);
    void scrcpyFinished(int exitCode, QProcess::ExitStatus status);
    void startTimedOut();
    void stopGraceExpired();
    void finalizeExpired();
    void terminateThenKill(QProcess& process);
    QString scrcpyFailureMessage() const;
    void fail(const QString& message);
    void finishFailure(const QString& message);
    void keptFileChecked();
    void finishInput();
    void resetState();

    // preview (sc-android-recorder-preview.cpp)
    void startPreviewStream();
    void failPreviewStream();
    void readPreviewOutput();
    void previewDecoderStarted();
    void previewDataReceived(const QByteArray& bytes);
    void previewDecoderError(QProcess::ProcessError processError);
    void previewDecoderFinished();
    void emitNewestFrame(const QByteArray& frame);

    QProcess deviceStreamProcess;
    QProcess muxerProcess;
    QProcess scrcpyProcess;
    QProcess stopCommandProcess;
    QProcess discoveryProcess;
    QProcess previewDecoderProcess;
    QFutureWatcher<bool> keptFileCheck; // whether the file a failed recording left plays (after a repair)
    SCAndroidPreviewSource* previewSource = nullptr;
    QTimer discoveryTimeoutTimer;
    QTimer stopGraceTimer;
    QTimer finalizeTimer;
    QTimer startTimeoutTimer;
    QTimer startPollTimer;
    QTimer previewRestartTimer;
    QTimer previewWatchdogTimer;
    QElapsedTimer segmentClock;
    QString serial;
    QString outputPath;
    QByteArray scrcpyLog;
    QByteArray previewBuffer;
    qint64 previewGeneration = 0;
    qint64 decoderGeneration = 0;
    int previewRetryCount = 0;
    quint16 adbPort = 5037;
    bool adbServerInitialized = false;
    bool ownsAdbServerFlag = false;
    int mode = 0;
    bool active = false;
    bool stopping = false;
    bool mediaStarted = false;
    bool inputFinished = false;
    bool previewEnabled = false;
    bool previewFailed = false;
    bool previewUnavailableSent = false;

    QString toolsFolder;
    Timings timings;
    bool starting = false; // inside start(): failures are returned, not signalled
    QString startFailure; // a failure met while starting
    QString pendingFailure; // a failure after video arrived, reported once the muxer has finished the file
    bool scrcpyForced = false; // scrcpy was terminated after its grace: its file may be unfinished
    bool previewToolsNoted = false; // the missing preview tools were logged for this recording
    bool checkingKeptFile = false; // keptFileCheck runs; its recording's `error` is still to come
    QString keptFailure; // that recording's failure text
    QString keptPath; // that recording's file
    QString keptFile; // the playable file the last failed recording left
};
