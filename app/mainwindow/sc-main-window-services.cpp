#include "mainwindow/sc-main-window-services.h"

#include "engine/sc-obs-wrapper.h"
#include "files/sc-file-manager.h"

#include <QObject>
#include <QWidget>

SCSecondaryWindows::~SCSecondaryWindows() = default;

std::unique_ptr<QObject> SCSecondaryWindowsStandIn::createFileList()
{
    return std::make_unique<SCFileManager>();
}

QWidget* SCSecondaryWindowsStandIn::createSettingsWindow()
{
    return nullptr;
}

QWidget* SCSecondaryWindowsStandIn::createAboutWindow()
{
    return nullptr;
}

QWidget* SCSecondaryWindowsStandIn::createReviewPermissionsWindow(QWidget*)
{
    return nullptr;
}

QWidget* SCSecondaryWindowsStandIn::createUpgradeWindow(QWidget*, const QJsonObject&)
{
    return nullptr;
}

SCMainWindowServices SCMainWindowServices::defaults()
{
    SCMainWindowServices services;
    services.engineFactory = [] { return std::make_unique<OBSWrapper>(); };
    services.secondaryWindows = std::make_shared<SCSecondaryWindowsStandIn>();
    services.endpoints = SCEndpoints::fromBuildSettings();
    return services;
}
