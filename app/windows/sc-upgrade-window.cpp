#include "windows/sc-upgrade-window.h"

#include "foundation/sc-update-document.h"
#include "platform/qwk-widget-window-agent.h"
#include "widgets/sc-helpers.h"
#include "ui_sc-upgrade-window.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkRequest>

namespace {

// Where the last left press on a title bar was; shared by all update windows.
QPoint gDragStart;

}

SCUpgradeWindow::SCUpgradeWindow(
    QWidget* parent, const QJsonObject& upgradeInfo, const SCEndpoints& endpoints, int transferTimeoutMs)
    : QMainWindow(parent), ui(new Ui_SCUpgradeWindow), upgradeInfo(upgradeInfo), endpoints(endpoints),
      transferTimeoutMs(transferTimeoutMs)
{
    ui->setupUi(this);
    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    setWindowTitle(tr("Upgrade"));
    initUI();
    loadStyleSheet();
    Helpers::keepOnlyTitle(ui->titleWidget, ui->upgradeLabel);

    if (upgradeInfo.isEmpty())
        checkForUpdates();
    else
        parseUpgradeInfo(upgradeInfo);
}

SCUpgradeWindow::~SCUpgradeWindow()
{
    delete ui;
}

void SCUpgradeWindow::initUI()
{
    modernizeUI();
    ui->upgradeInfoTextEdit->setTextInteractionFlags(Qt::NoTextInteraction);
    ui->upgradeInfoTextEdit->viewport()->setCursor(Qt::ArrowCursor);
    ui->currentVersionLabel->setText(QCoreApplication::applicationVersion());
    ui->titleWidget->installEventFilter(this);
    ui->stackedWidget->setCurrentIndex(0);
}

void SCUpgradeWindow::modernizeUI()
{
    setFixedSize(460, 320);
    ui->titleWidget->setFixedHeight(40);

    ui->widget_3->setProperty("statusCard", true);
    ui->widget_3->setFixedSize(300, 104);
    ui->widget->setProperty("statusCard", true);
    ui->widget->setFixedSize(320, 118);

    ui->basicInfoWidget->setFixedHeight(54);
    for (QWidget* cell : { ui->widget_7, ui->widget_8, ui->widget_9 })
        cell->setProperty("metadataItem", true);
    ui->lineWidget->hide();
    ui->widget_5->setProperty("changeLogCard", true);
    ui->verticalSpacer->changeSize(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);

    ui->widget_6->setFixedHeight(42);
    ui->laterBtn->setMinimumWidth(112);
    ui->upgradeBtn->setMinimumWidth(96);
    for (QPushButton* button : { ui->laterBtn, ui->upgradeBtn }) {
        button->setFixedHeight(30);
        button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    }

    // The document's values are shown as they are, never read as markup.
    for (QLabel* label : { ui->newVersionLabel, ui->releaseDateLabel, ui->sizeLabel })
        label->setTextFormat(Qt::PlainText);
}

void SCUpgradeWindow::loadStyleSheet()
{
    QFile file(QStringLiteral(":/res/style/upgrade-window-macos.qss"));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        setStyleSheet(QString::fromUtf8(file.readAll()));
}

void SCUpgradeWindow::checkForUpdates()
{
    const QUrl address = SCUpdateDocument::address(endpoints.updateHost);
    if (address.isEmpty()) {
        qDebug() << "No update host is configured";
        showCheckFailed();
        return;
    }
    if (!networkManager)
        networkManager = new QNetworkAccessManager(this);
    QNetworkRequest request(address);
    request.setTransferTimeout(transferTimeoutMs);
    QNetworkReply* reply = networkManager->get(request);
    connect(reply, &QNetworkReply::finished, this, &SCUpgradeWindow::onNetworkReplyFinished);
    connect(reply, &QNetworkReply::errorOccurred, this, &SCUpgradeWindow::onNetworkError);
}

void SCUpgradeWindow::onNetworkError(QNetworkReply::NetworkError code)
{
    qDebug() << "Network error:" << code;
    showCheckFailed();
}

void SCUpgradeWindow::onNetworkReplyFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    if (reply->error() == QNetworkReply::NoError) {
        const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
        if (document.isObject())
            parseUpgradeInfo(document.object());
        else
            showCheckFailed();
    }
    reply->deleteLater();
}

void SCUpgradeWindow::parseUpgradeInfo(const QJsonObject& document)
{
    if (document.isEmpty()) {
        qDebug() << "Failed to parse JSON data";
        showCheckFailed();
        return;
    }
    if (!SCUpdateDocument::hasPlatformInfo(document)) {
        qDebug() << "No Linux upgrade info found";
        showCheckFailed();
        return;
    }
    const QJsonObject info = SCUpdateDocument::platformInfo(document);
    const QString version = info.value(QStringLiteral("version")).toString();
    if (!SCUpdateDocument::isNewer(version)) {
        ui->stackedWidget->setCurrentIndex(1);
        ui->currentVersionLabel->setText(QCoreApplication::applicationVersion());
        return;
    }
    showUpgradeInfo(version, info.value(QStringLiteral("size")).toString(),
        info.value(QStringLiteral("date")).toString(), info.value(QStringLiteral("url")).toString(),
        info.value(QStringLiteral("change")).toArray());
}

void SCUpgradeWindow::showUpgradeInfo(
    const QString& version, const QString& size, const QString& date, const QString& url, const QJsonArray& change)
{
    ui->stackedWidget->setCurrentIndex(2);
    ui->newVersionLabel->setText(version);
    ui->sizeLabel->setText(size);
    ui->releaseDateLabel->setText(date);
    downloadUrl = url;
    QString log;
    for (const QJsonValue& line : change)
        log += line.toString() + QLatin1Char('\n');
    ui->upgradeInfoTextEdit->setPlainText(log);
}

void SCUpgradeWindow::showCheckFailed()
{
    ui->checkingLabel->setText(tr("Could not check for updates."));
    ui->stackedWidget->setCurrentIndex(0);
}

void SCUpgradeWindow::on_laterBtn_clicked()
{
    close();
}

void SCUpgradeWindow::on_upgradeBtn_clicked()
{
    if (downloadUrl.isEmpty())
        return;
    if (!SCUpdateDocument::isSafeDownloadUrl(downloadUrl)) {
        qDebug() << "Not opening a download address that is not https:" << downloadUrl;
        return;
    }
    QDesktopServices::openUrl(QUrl(downloadUrl, QUrl::StrictMode));
}

bool SCUpgradeWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->titleWidget) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton) {
                gDragStart = mouse->globalPosition().toPoint();
                return true;
            }
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton) {
                const QPoint now = mouse->globalPosition().toPoint();
                move(pos() + now - gDragStart);
                gDragStart = now;
                return true;
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
