// The update check: one silent fetch of the update document five seconds after start.

#include "mainwindow/sc-main-window.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVersionNumber>
#include <QWindow>

namespace {

constexpr int kUpgradeCheckDelayMs = 5000;
const QString kDocumentPath = QStringLiteral("/zentravo/upgrade.json");
const QString kOwnVersion = QStringLiteral("4.5.0");
// This build's member of the update document.
const QString kPlatformMember = QStringLiteral("linux");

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
    QString host = services.endpoints.updateHost.trimmed();
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    if (host.isEmpty())
        return;
    auto* manager = new QNetworkAccessManager(this);
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(host + kDocumentPath)));
    connect(reply, &QNetworkReply::finished, this, [this, manager, reply] {
        manager->deleteLater();
        if (reply->error() != QNetworkReply::NoError)
            return;
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        if (document.isNull() || !document.isObject())
            return;
        const QJsonObject top = document.object();
        if (!top.contains(kPlatformMember))
            return;
        const QString version = top.value(kPlatformMember).toObject().value(QStringLiteral("version")).toString();
        if (QVersionNumber::fromString(version) > QVersionNumber::fromString(kOwnVersion))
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
