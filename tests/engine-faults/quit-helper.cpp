// Starts the engine, records MP4 for a second and quits: "stopped" stops the recording first,
// "recording" returns from main while the recording still runs. Exit code 0 when it recorded.
//     engine-quit-helper <output path without extension> stopped|recording
#include "sc-engine-fixture.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

constexpr int kRecordMs = 1000;

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const bool stopFirst = qstrcmp(argv[2], "stopped") == 0;
    OBSWrapper engine;
    if (!SCEngineFixture::startEngine(engine, nullptr))
        return 3;
    engine.setupFFmpeg(path, 1280, 720, 30, SCRecordingQuality::High, OutputFormat::MP4, 0,
        QStringLiteral("software"), 0);
    if (engine.startRecording() != 0)
        return 4;
    QEventLoop loop;
    QTimer::singleShot(kRecordMs, &loop, &QEventLoop::quit);
    loop.exec();
    if (stopFirst && engine.stopRecording(false) != 0)
        return 5;
    return 0;
}
