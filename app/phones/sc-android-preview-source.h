#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

// The live H.264 stream of an Android phone's screen for the preview: installs the phone-side scrcpy
// server under a name of its own, forwards a local port to it through adb, starts it and hands every
// byte read from the loopback connection to `dataReceived`. Each start is one attempt that removes
// its own forward and server file when it ends. GUI thread only; only destruction blocks (bounded).
class SCAndroidPreviewSource : public QObject {
    Q_OBJECT

public:
    // Time limits in milliseconds; tests shorten them.
    struct Timings {
        int versionMs = 3000; // scrcpy --version
        int pushMs = 10000; // adb push of the server file
        int forwardMs = 5000; // adb forward
        int firstDataMs = 10000; // first stream byte after the server launch
        int reconnectMs = 150; // between connection attempts before the first byte
        int cleanupKillMs = 2000; // a cleanup command still running is killed
    };

    explicit SCAndroidPreviewSource(QObject* parent);
    // Stops the current attempt; every attempt still cleaning up runs its blocking cleanup (about 4 s at most).
    ~SCAndroidPreviewSource() override;

    void setTimings(const Timings& timings);

    // Drops the current attempt and begins a new one; failures arrive as `failed` (possibly inside this call).
    void start(const QString& adbPath, const QString& scrcpyPath, const QString& serverPath, const QString& serial,
        quint16 adbPort);
    // Ends the current attempt, if any, without `failed`.
    void stop();

signals:
    void dataReceived(QByteArray bytes);
    void failed();

private:
    class Session;

    QPointer<Session> currentSession;
    Timings timings;
};
