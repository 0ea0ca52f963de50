#pragma once

#include "engine/sc-obs-wrapper.h"
#include "mainwindow/sc-main-window.h"

#include <QList>
#include <QSize>
#include <QStringList>

// An engine that starts and records nothing: it remembers what the window asked and answers the
// status codes the real engine emits.
class SCFakeEngine : public OBSWrapper {
public:
    struct Log {
        QStringList calls;
        QList<QList<int>> videoArguments;
    };

    SCFakeEngine(Log& log, QString failingStep)
        : log(log)
        , failingStep(std::move(failingStep))
    {
    }

    bool initOBSLib() override { return step(QStringLiteral("initOBSLib")); }
    void initOBSPath() override { step(QStringLiteral("initOBSPath")); }
    bool initOBSVideo(int width, int height, int fps) override
    {
        log.videoArguments.append({ width, height, fps });
        return step(QStringLiteral("initOBSVideo"));
    }
    bool initOBSAudio() override { return step(QStringLiteral("initOBSAudio")); }
    bool loadOBSModules() override { return step(QStringLiteral("loadOBSModules")); }
    bool isRecordingStart() const override { return recording; }

    int startRecording() override
    {
        recording = true;
        Q_EMIT recordStatusChanged(0);
        return 0;
    }
    int pauseRecording() override
    {
        fakePaused = !fakePaused;
        Q_EMIT recordStatusChanged(fakePaused ? 1 : 0);
        return 0;
    }
    int stopRecording(bool) override
    {
        log.calls << QStringLiteral("stopRecording");
        recording = false;
        Q_EMIT recordStatusChanged(2);
        return 0;
    }

private:
    bool step(const QString& name)
    {
        log.calls << name;
        return name != failingStep;
    }

    Log& log;
    QString failingStep;
    bool recording = false;
    bool fakePaused = false;
};

// The window with its state in reach of the tests.
class SCTestMainWindow : public SCMainWindow {
public:
    explicit SCTestMainWindow(SCMainWindowServices services)
        : SCMainWindow(std::move(services))
    {
    }

    using SCMainWindow::centerChildWindow;
    using SCMainWindow::initUIStatus;
    using SCMainWindow::isRecording;
    using SCMainWindow::mouseTracker;
    using SCMainWindow::quitting;
    using SCMainWindow::recordingPaused;
    using SCMainWindow::reviewPermissionsWindow;
    using SCMainWindow::trayIcon;

    OBSWrapper& engine() { return *obsWrapper; }
};

// Services with a fake engine whose calls land in `log`; `failingStep` names a start-up step that fails.
inline SCMainWindowServices fakeServices(SCFakeEngine::Log& log, const QString& failingStep = {})
{
    SCMainWindowServices services;
    services.engineFactory = [&log, failingStep] { return std::make_unique<SCFakeEngine>(log, failingStep); };
    services.secondaryWindows = std::make_shared<SCSecondaryWindowsStandIn>();
    return services;
}
