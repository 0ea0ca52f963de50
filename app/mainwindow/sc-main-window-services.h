#pragma once

#include "foundation/sc-endpoints.h"

#include <QJsonObject>
#include <QWidget>

#include <functional>
#include <memory>

class OBSWrapper;
class SCFileManager;
class SCReviewAppPermissionsWindow;

// Makes the settings, about, permissions review and update windows and the produced-files list for the
// main window; tests hand their own to see what the window asks for. GUI thread only.
class SCSecondaryWindows {
public:
    virtual ~SCSecondaryWindows();

    // The produced-files list, loaded from its file; owned by the caller. Null while there is none.
    virtual std::unique_ptr<SCFileManager> createFileList() = 0;
    // Each call makes a new window without parent, or null; the caller sets its lifetime flags. The
    // settings window announces a save with the signal updateSettings().
    virtual QWidget* createSettingsWindow() = 0;
    virtual QWidget* createAboutWindow() = 0;
    // A child of `parent`, or null.
    virtual SCReviewAppPermissionsWindow* createReviewPermissionsWindow(QWidget* parent) = 0;
    // Shows the update `info` describes; an empty `info` makes the window fetch it itself. Or null.
    virtual QWidget* createUpgradeWindow(QWidget* parent, const QJsonObject& info) = 0;
};

// The program's own windows and list, talking to `endpoints`.
class SCSecondaryWindowsDefault : public SCSecondaryWindows {
public:
    explicit SCSecondaryWindowsDefault(SCEndpoints endpoints);

    std::unique_ptr<SCFileManager> createFileList() override;
    QWidget* createSettingsWindow() override;
    QWidget* createAboutWindow() override;
    SCReviewAppPermissionsWindow* createReviewPermissionsWindow(QWidget* parent) override;
    QWidget* createUpgradeWindow(QWidget* parent, const QJsonObject& info) override;

private:
    SCEndpoints endpoints;
};

// What `main` hands the main window: its engine, its secondary windows, its network addresses and
// the phone tools folder.
// Tests hand a fake engine and a loopback server's addresses.
struct SCMainWindowServices {
    // Called once, during construction; must not return null.
    std::function<std::unique_ptr<OBSWrapper>()> engineFactory;
    // Null: the program's own, with `endpoints`.
    std::shared_ptr<SCSecondaryWindows> secondaryWindows;
    SCEndpoints endpoints;
    // Where the phone recorders look for adb, scrcpy, the AirPlay receiver, ffmpeg and ffprobe;
    // empty: the program's own lookup. Tests hand a folder of fakes.
    QString phoneToolsFolder;

    // The real engine, the program's secondary windows and the build's addresses.
    static SCMainWindowServices defaults();
};
