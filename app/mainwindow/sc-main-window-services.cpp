#include "mainwindow/sc-main-window-services.h"

#include "engine/sc-obs-wrapper.h"
#include "files/sc-file-manager.h"
#include "windows/sc-about-window.h"
#include "windows/sc-review-app-permissions-window.h"
#include "windows/sc-settings-window.h"
#include "windows/sc-upgrade-window.h"

SCSecondaryWindows::~SCSecondaryWindows() = default;

SCSecondaryWindowsDefault::SCSecondaryWindowsDefault(SCEndpoints endpointsIn)
    : endpoints(std::move(endpointsIn))
{
}

std::unique_ptr<SCFileManager> SCSecondaryWindowsDefault::createFileList()
{
    return std::make_unique<SCFileManager>();
}

QWidget* SCSecondaryWindowsDefault::createSettingsWindow()
{
    return new SCSettingsWindow(nullptr);
}

QWidget* SCSecondaryWindowsDefault::createAboutWindow()
{
    return new SCAboutWindow(nullptr, endpoints);
}

SCReviewAppPermissionsWindow* SCSecondaryWindowsDefault::createReviewPermissionsWindow(QWidget* parent)
{
    return new SCReviewAppPermissionsWindow(parent);
}

QWidget* SCSecondaryWindowsDefault::createUpgradeWindow(QWidget* parent, const QJsonObject& info)
{
    return new SCUpgradeWindow(parent, info, endpoints);
}

SCMainWindowServices SCMainWindowServices::defaults()
{
    SCMainWindowServices services;
    services.engineFactory = [] { return std::make_unique<OBSWrapper>(); };
    services.endpoints = SCEndpoints::fromBuildSettings();
    services.secondaryWindows = std::make_shared<SCSecondaryWindowsDefault>(services.endpoints);
    return services;
}
