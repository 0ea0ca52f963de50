// The update check: one silent fetch of the update document five seconds after start.

#include "mainwindow/sc-main-window.h"

#include "foundation/sc-update-document.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWindow>

namespace {

constexpr int kUpgradeCheckDelayMs = 5000;

}

void SCMainWindow::setupUpgradeCheck()
{
    upgradeCheckTimer = new QTimer(this);
    upgradeCheckTimer->setSingleShot(true);
    upgradeCheckTimer->setInterval(kUpgradeCheckDelayMs);
    connect(upgradeCheckTimer, &QTimer::timeout, this, &SCMainWindow::checkForUpgrade);
    upgradeCheckTimer->start();
}

void SCMainWindow::checkForUpgrade()
{
    const QUrl address = SCUpdateDocument::address(services.endpoints.updateHost);
    if (address.isEmpty())
        return;
    auto* manager = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    request.setTransferTimeout(upgradeCheckTimeoutMs);
    QNetworkReply* reply = manager->get(request);
    connect(reply, &QNetworkReply::finished, this, [this, manager, reply] {
        manager->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        if (document.isNull() || !document.isObject())
            return;
        const QJsonObject top = document.object();
        const QJsonObject info = SCUpdateDocument::platformInfo(top);
        // An offer whose download page is not https would only lead to a button that opens nothing.
        if (SCUpdateDocument::isNewer(info.value(QStringLiteral("version")).toString())
            && SCUpdateDocument::isSafeDownloadUrl(info.value(QStringLiteral("url")).toString()))
            showUpgradeWindow(top);
    });
}

void SCMainWindow::showUpgradeWindow(const QJsonObject& info)
{
    QWidget* window = services.secondaryWindows->createUpgradeWindow(nullptr, info);
    if (!window)
        return;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->winId();
    if (QWindow* handle = window->windowHandle())
        handle->setTransientParent(windowHandle());
    centerChildWindow(window);
    window->show();
    window->raise();
    window->activateWindow();
}
