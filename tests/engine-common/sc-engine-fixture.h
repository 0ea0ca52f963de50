#pragma once

#include "engine/sc-obs-wrapper.h"
#include "sc-test-env.h"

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

namespace SCEngineFixture {

// Opens the log file, starts libobs on the test's display at 1920x1080, 30 fps, builds the screen
// scene and points it at the first screen. Once per process.
bool startEngine(OBSWrapper& engine, QString* logPath);

// True when the test runs on the software frame path (the <area>-software registration).
bool onSoftwareFramePath();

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
