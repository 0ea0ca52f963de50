#pragma once

#include "phones/sc-airplay-jpeg-cutter.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTcpServer>
#include <QTimer>

class QTcpSocket;

// Records an iPhone that mirrors its screen to "Zentravo" over AirPlay. The external receiver writes
// the MP4; when it ends, ffprobe and ffmpeg turn that file into a compatible H.264/AAC MP4 at the
// destination. While the receiver runs it can send JPEG preview images to a loopback listener.
// GUI thread only. Each run that start() began ends with exactly one of completed, cancelled or error.
class SCAirPlayRecorder : public QObject {
    Q_OBJECT

public:
    // The waits of one run, in milliseconds; tests shorten them.
    struct Intervals {
        int connectionMs = 120000; // no iPhone mirroring after this: the run fails
        int stopGraceMs = 75000; // the receiver has this long to end after SIGTERM
        int probeMs = 10000; // ffprobe watchdog
    };

    // `toolsFolder` holds ffprobe and ffmpeg (default: beside the executable) and is where the receiver
    // is looked for first (see executable()).
    explicit SCAirPlayRecorder(QObject* parent = nullptr, const QString& toolsFolder = {});
    // Blocks up to 1.5 s for each process it kills; a mirrored recording is moved unconverted to the
    // destination. Emits no signal of its own.
    ~SCAirPlayRecorder() override;

    void setIntervals(const Intervals& intervals);

    // Starts the receiver for a recording at `outputPath` (an MP4). Blocks up to 3 s for the receiver's
    // option check (cached) and up to 5 s for its start. On false, `*error` (when not null) receives
    // the message for the user and no signal follows.
    bool start(const QString& outputPath, QString* error);
    // Asks the run to end: the receiver gets SIGTERM and 75 s; the run then ends through a signal.
    // Does nothing while idle, already stopping or finalizing.
    void stop();
    bool isActive() const { return active; }
    bool isRecording() const { return recording; }
    // While enabled, preview frames are decoded and emitted; disabled, incoming bytes are dropped.
    void setPreviewEnabled(bool enabled);

    // The receiver: "../Resources/platform-tools/ios/uxplay" from the tools folder, else "uxplay"
    // in the tools folder, else on PATH; empty when none is found.
    QString executable() const;
    // Why no recording can start with the receiver found (none found, or it cannot record); empty
    // when it can. Blocks up to 3 s for the receiver's option check (cached).
    QString receiverProblem() const;

signals:
    void started();
    void completed(const QString& outputPath);
    void cancelled();
    void error(const QString& message);
    void previewFrameReady(const QImage& frame);
    void previewUnavailable();

private:
    // Run lifecycle.
    void handleOutput(const QByteArray& output);
    void handleLine(const QString& line);
    void acceptRecordedPath(const QString& path);
    void handleReceiverError(QProcess::ProcessError processError);
    void handleReceiverFinished();
    void handleStopGraceTimeout();
    void finishProcess();
    void fail(const QString& message);
    void resetState();
    QString findRecordedFile() const;
    bool moveRecordingToDestination(const QString& source);

    // Finalisation: ffprobe, then ffmpeg.
    bool startFinalization(const QString& recordedFile);
    void readFinalizerOutput();
    void handleFinalizerFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void finishProbe(int exitCode, QProcess::ExitStatus exitStatus);
    bool startVideoConversion(const QString& recordedFile, int width, int height);
    void finishFinalization(int exitCode, QProcess::ExitStatus exitStatus);
    QString finalizerTail() const;
    QString toolPath(const QString& name) const;

    // Preview.
    QString preparePreview(const QString& pluginsDir);
    void closePreview();
    void acceptPreviewConnections();
    void handlePreviewDisconnected(QTcpSocket* socket);
    void readPreview();

    QString toolsFolder;
    Intervals intervals;

    QProcess receiverProcess;
    QProcess finalizerProcess;
    QTimer connectionTimer;
    QTimer stopGraceTimer;
    QTimer probeTimer;
    QTcpServer previewServer;
    QPointer<QTcpSocket> previewSocket;
    SCAirPlayJpegCutter previewBuffer;
    QByteArray outputBuffer;
    QByteArray finalizerOutput;
    QByteArray probeErrors; // ffprobe's standard error, kept apart from its JSON
    QString destinationPath;
    QString outputBasePath;
    QString recordedFilePath;
    QString convertedFilePath;
    QString failureMessage;
    qint64 audioOffsetNs = 0;
    bool audioOffsetKnown = false;
    bool active = false;
    bool recording = false;
    bool stopping = false;
    bool finalizing = false;
    bool probing = false;
    bool launching = false; // start() waits for the receiver: its launch error is start()'s to report
    bool previewEnabled = false;
    bool previewAvailable = false;
};
