#include "sc-engine-fixture.h"

#include "foundation/sc-logger.h"
#include "sc-test-env.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScreen>
#include <QTest>

SCStatusLog::SCStatusLog(OBSWrapper& engine)
{
    connect(&engine, &OBSWrapper::recordStatusChanged, this, [this](int code) {
        QMutexLocker lock(&mutex);
        received.append(code);
    }, Qt::DirectConnection);
}

QList<int> SCStatusLog::codes() const
{
    QMutexLocker lock(&mutex);
    return received;
}

void SCStatusLog::clear()
{
    QMutexLocker lock(&mutex);
    received.clear();
}

bool SCStatusLog::waitForCount(int code, int count, int timeoutMs)
{
    return SCTestEnv::waitFor([&] { return codes().count(code) >= count; }, timeoutMs);
}

void SCRecordingStretch::runFor(int ms) const
{
    QTest::qWait(int(std::max<qint64>(0, ms - inner.elapsed())));
}

void SCRecordingStretch::ending(SCTestEngine& engine)
{
    ending();
    frames = engine.output ? int(obs_output_get_total_frames(engine.output)) : 0;
}

bool SCRecordingStretch::holds(double seconds, double slack) const
{
    const double shortest = frames >= 0 ? frames / 30.0 : least;
    return seconds >= shortest - slack && seconds <= most + slack;
}

QString SCRecordingStretch::describe(double seconds) const
{
    return QStringLiteral("%1 s, recorded between %2 and %3 s, %4 frames taken").arg(seconds).arg(least).arg(most).arg(frames);
}

namespace SCEngineFixture {

bool startEngine(OBSWrapper& engine, QString* logPath)
{
    const QString log = SCTestEnv::sandbox() + QStringLiteral("/engine.log");
    if (logPath)
        *logPath = log;
    if (!SCLogger::instance()->initialize(log))
        return false;
    const QSize screen = QGuiApplication::primaryScreen()->size();
    if (!engine.initOBSLib())
        return false;
    engine.initOBSPath();
    if (!engine.initOBSVideo(screen.width(), screen.height(), 30) || !engine.initOBSAudio()
        || !engine.loadOBSModules())
        return false;
    if (engine.addSceneSource(RECORD_TYPE_DISPLAY) != 0)
        return false;
    engine.searchRecordTargets(RECORD_TYPE_DISPLAY);
    const QString target = firstTarget(engine);
    return !target.isEmpty() && engine.updateRecordItem(target.toUtf8().constData(), RECORD_TYPE_DISPLAY, false, 0, 0, 0, 0);
}

bool onSoftwareFramePath()
{
    return qgetenv("ZENTRAVO_FRAME_PATH") == "software";
}

bool waitForFrames(SCTestEngine& engine, int frames, int timeoutMs)
{
    return SCTestEnv::waitFor(
        [&] { return engine.output && int(obs_output_get_total_frames(engine.output)) >= frames; }, timeoutMs);
}

bool settle(OBSWrapper& engine)
{
    bool markerRan = false;
    QMetaObject::invokeMethod(&engine, [&markerRan] { markerRan = true; }, Qt::QueuedConnection);
    const uint32_t ticks = obs_get_total_frames();
    return SCTestEnv::waitFor([&] { return markerRan && obs_get_total_frames() >= ticks + 3; }, 10000);
}

QString firstTarget(OBSWrapper& engine)
{
    const QStringList targets = engine.getRecordTargets();
    return targets.isEmpty() ? QString() : targets.last();
}

QJsonObject probe(const QString& path)
{
    QString out;
    const QString ffprobe = QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe");
    SCTestEnv::run(ffprobe,
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-print_format"), QStringLiteral("json"),
            QStringLiteral("-show_format"), QStringLiteral("-show_streams"), path },
        &out);
    return QJsonDocument::fromJson(out.toUtf8()).object();
}

double duration(const QJsonObject& probed)
{
    bool ok = false;
    const double seconds = probed.value(QStringLiteral("format")).toObject().value(QStringLiteral("duration")).toString().toDouble(&ok);
    return ok ? seconds : -1.0;
}

double duration(const QString& path)
{
    const double fromHeader = duration(probe(path));
    if (fromHeader >= 0.0)
        return fromHeader;
    QString out;
    SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe"),
        { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
            QStringLiteral("packet=pts_time,duration_time"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path },
        &out);
    const QStringList last = out.trimmed().split(QLatin1Char('\n')).last().split(QLatin1Char(','));
    bool ptsOk = false;
    bool durationOk = false;
    const double end = last.value(0).toDouble(&ptsOk) + last.value(1).toDouble(&durationOk);
    return ptsOk && durationOk ? end : -1.0;
}

QStringList codecs(const QJsonObject& probed)
{
    QStringList names;
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray())
        names.append(stream.toObject().value(QStringLiteral("codec_name")).toString());
    return names;
}

QJsonObject firstVideoStream(const QJsonObject& probed)
{
    for (const QJsonValue& stream : probed.value(QStringLiteral("streams")).toArray()) {
        if (stream.toObject().value(QStringLiteral("codec_type")).toString() == QLatin1String("video"))
            return stream.toObject();
    }
    return {};
}


QString recordingsDir()
{
    const QString dir = SCTestEnv::sandbox() + QStringLiteral("/recordings");
    QDir().mkpath(dir);
    return dir;
}

}
