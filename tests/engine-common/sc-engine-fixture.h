#pragma once

#include "engine/sc-obs-wrapper.h"
#include "sc-test-env.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QList>
#include <QMutex>
#include <QString>

// The real engine with its recording members in reach of the tests.
class SCTestEngine : public OBSWrapper {
public:
    using OBSWrapper::captureSource;
    using OBSWrapper::microphoneSource;
    using OBSWrapper::mixers;
    using OBSWrapper::output;
    using OBSWrapper::outputSettings;
    using OBSWrapper::playerSource;
    using OBSWrapper::usingHardwareEncoder;
    using OBSWrapper::usingTexturePath;
};

// Collects the engine's status codes from any thread, in order of emission.
class SCStatusLog : public QObject {
public:
    explicit SCStatusLog(OBSWrapper& engine);
    QList<int> codes() const;
    void clear();
    // Waits (processing events) until `code` was emitted `count` times in all.
    bool waitForCount(int code, int count, int timeoutMs);

private:
    mutable QMutex mutex;
    QList<int> received;
};

// How long a recording ran, measured around the calls that start and end it: at least from the
// start's return to the end's call, at most from the start's call to the end's return. Several
// stretches (a pause between them) add up. With the frames the engine took by the end, a file's
// length is no shorter than those at 30 a second (a starved machine takes fewer than the time
// allows) and no longer than the time it ran.
class SCRecordingStretch {
public:
    void starting() { outer.start(); }
    void started() { inner.start(); }
    // Processes events until the stretch ran `ms` by its inner clock.
    void runFor(int ms) const;
    void ending() { least += inner.elapsed() / 1000.0; }
    // The same, with the frames the engine's output took so far in all.
    void ending(SCTestEngine& engine);
    void ended() { most += outer.elapsed() / 1000.0; }

    double leastSeconds() const { return least; }
    double mostSeconds() const { return most; }
    // True when `seconds` lies in the measured range widened by `slack` on both sides; the range
    // starts at the frames taken when they were counted.
    bool holds(double seconds, double slack) const;
    QString describe(double seconds) const;

private:
    QElapsedTimer outer;
    QElapsedTimer inner;
    double least = 0.0;
    double most = 0.0;
    int frames = -1;
};

namespace SCEngineFixture {

// Opens the log file, starts libobs on the test's display at 1920x1080, 30 fps, builds the screen
// scene and points it at the first screen. Once per process.
bool startEngine(OBSWrapper& engine, QString* logPath);

// True when the test runs on the software frame path (the <area>-software registration).
bool onSoftwareFramePath();

// Waits (processing events) until the engine's current output handed `frames` frames in all to its
// encoder: progress on the recording's own clock, at 30 frames a second.
bool waitForFrames(SCTestEngine& engine, int frames, int timeoutMs = 30000);

// For checks that something did not happen after a call: returns once a marker queued on the
// engine's thread after the call ran and libobs's video thread ticked three more times, so what the
// call set off on either of them is done. False when libobs's video does not tick.
bool settle(OBSWrapper& engine);

// The screen target the fixture recorded from.
QString firstTarget(OBSWrapper& engine);

// ffprobe's format and streams of a file as JSON.
QJsonObject probe(const QString& path);
// Duration of the file in seconds (-1 when unknown).
double duration(const QJsonObject& probed);
// The same, and for files whose header holds no duration (a stream cut off before its stop),
// the end of the last packet.
double duration(const QString& path);
// Codec names of the streams, in stream order.
QStringList codecs(const QJsonObject& probed);
QJsonObject firstVideoStream(const QJsonObject& probed);

using SCTestEnv::readText;

// A folder for recordings inside the test's sandbox.
QString recordingsDir();

}
