#pragma once

#include "foundation/sc-endpoints.h"

#include <QJsonObject>

#include <functional>
#include <memory>

class OBSWrapper;
class QObject;
class QWidget;

// Makes the settings, about, permissions review and update windows and the produced-files list for the
// main window. Until those windows exist, the stand-in below makes only the list. GUI thread only.
class SCSecondaryWindows {
public:
    virtual ~SCSecondaryWindows();

    // The produced-files list, loaded from its file; owned by the caller. Null while there is none.
    virtual std::unique_ptr<QObject> createFileList() = 0;
    // Each call makes a new window without parent, or null; the caller sets its lifetime flags.
    virtual QWidget* createSettingsWindow() = 0;
    virtual QWidget* createAboutWindow() = 0;
    // A child of `parent`, or null.
    virtual QWidget* createReviewPermissionsWindow(QWidget* parent) = 0;
    // Shows the update `info` describes; an empty `info` makes the window fetch it itself. Or null.
    virtual QWidget* createUpgradeWindow(QWidget* parent, const QJsonObject& info) = 0;
};

// Makes the produced-files list and no window.
class SCSecondaryWindowsStandIn : public SCSecondaryWindows {
public:
    std::unique_ptr<QObject> createFileList() override;
    QWidget* createSettingsWindow() override;
    QWidget* createAboutWindow() override;
    QWidget* createReviewPermissionsWindow(QWidget* parent) override;
    QWidget* createUpgradeWindow(QWidget* parent, const QJsonObject& info) override;
};

// What `main` hands the main window: its engine, its secondary windows and its network addresses.
// Tests hand a fake engine and a loopback server's addresses.
struct SCMainWindowServices {
    // Called once, during construction; must not return null.
    std::function<std::unique_ptr<OBSWrapper>()> engineFactory;
    std::shared_ptr<SCSecondaryWindows> secondaryWindows;
    SCEndpoints endpoints;

    // The real engine, the secondary windows built so far and the build's addresses.
    static SCMainWindowServices defaults();
};
