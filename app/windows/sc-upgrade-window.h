#pragma once

#include "foundation/sc-endpoints.h"
#include "foundation/sc-update-document.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMainWindow>
#include <QNetworkReply>

class QNetworkAccessManager;
class Ui_SCUpgradeWindow;

// The small window that says whether a newer version exists and, if so, shows its version, date,
// size and change log with a button that opens its download page. Given an empty document it fetches
// the update document itself. GUI thread only.
class SCUpgradeWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr int kTransferTimeoutMs = SCUpdateDocument::kTransferTimeoutMs;

    SCUpgradeWindow(QWidget* parent, const QJsonObject& upgradeInfo,
        const SCEndpoints& endpoints = SCEndpoints::fromBuildSettings(), int transferTimeoutMs = kTransferTimeoutMs);
    ~SCUpgradeWindow() override;

    // Fetches "/zentravo/upgrade.json" from the update host; with no host configured it sends nothing
    // and shows that the check failed.
    void checkForUpdates();
    // Shows the up-to-date page or the update page for this build's member of the document.
    void parseUpgradeInfo(const QJsonObject& document);
    void showUpgradeInfo(const QString& version, const QString& size, const QString& date, const QString& url,
        const QJsonArray& change);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void onNetworkReplyFinished();
    void onNetworkError(QNetworkReply::NetworkError code);
    void on_laterBtn_clicked();
    void on_upgradeBtn_clicked();

private:
    void initUI();
    void modernizeUI();
    void loadStyleSheet();
    void showCheckFailed();

    Ui_SCUpgradeWindow* ui = nullptr;
    QNetworkAccessManager* networkManager = nullptr;
    QString downloadUrl;
    QJsonObject upgradeInfo;
    SCEndpoints endpoints;
    int transferTimeoutMs = kTransferTimeoutMs;
};
