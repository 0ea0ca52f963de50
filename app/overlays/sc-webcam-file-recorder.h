#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>

class QImage;
class QTimer;

// Writes the webcam's own file: `ffmpeg` (from the tools folder) encodes raw RGB pictures piped to
// its standard input into H.264, scaled to 720 lines. Pictures are written at the declared rate
// whatever the camera delivers (the newest one is repeated or skipped), at the declared size, and
// skipped while the encoder's input backlog is full. GUI thread only.
class SCWebcamFileRecorder : public QObject {
    Q_OBJECT

public:
    // `toolsFolder` empty: the folder of the running executable.
    explicit SCWebcamFileRecorder(const QString& toolsFolder = {}, QObject* parent = nullptr);
    ~SCWebcamFileRecorder() override; // finishes a running file, as stop() does

    // The encoder's arguments for a file at `path` fed `size` pictures at `fps` per second.
    static QStringList arguments(const QString& path, const QSize& size, int fps);

    // Starts the encoder; blocks up to 3 s for it to start. False, with error() emitted, when it
    // does not start or a recording is already running (which then goes on, without error()).
    bool start(const QString& path, const QSize& size, int fps);
    // Takes the camera's newest picture. Any size and format; converted at once.
    void addFrame(const QImage& image);
    // Finishes the file: writes the pictures due until now, closes the encoder's input and waits
    // for it to exit, up to stopTimeoutMs (then kills it). Blocks the caller that long at most.
    void stop();

    bool isRecording() const { return m_process != nullptr; }
    int droppedFrames() const { return m_dropped; }

    void setStopTimeoutMs(int milliseconds) { m_stopTimeoutMs = milliseconds; }

signals:
    // A failure the user should hear of, in the user's language: the encoder could not start,
    // exited while recording, or did not finish the file.
    void error(const QString& message);

private:
    void writeDueFrames();
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void onProcessError(QProcess::ProcessError processError);
    // The encoder exited or stopped taking input on its own: no more pictures, one error().
    void encoderLost(const QString& logText);
    void readStandardError();
    void finish();
    QString exitText() const;

    QString m_toolsFolder;
    QProcess* m_process = nullptr; // the running encoder; null while idle
    QTimer* m_pacer = nullptr;
    QElapsedTimer m_clock; // since the start
    QSize m_size;
    int m_fps = 0;
    QByteArray m_picture; // the newest picture, packed RGB rows of the declared size
    qint64 m_written = 0; // frame slots filled (written or skipped) since the start
    int m_dropped = 0;
    bool m_stopping = false;
    bool m_exited = false; // the encoder exited, or its input broke, on its own
    int m_stopTimeoutMs;
};
