#include "foundation/sc-google-analytics.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QUuid>

namespace {

constexpr int kFlushDelayMs = 1000; // events queued within this second go out together
constexpr int kEngagementTimeMs = 100;
const char* const kClientIdKey = "ga_client_id";

}

SCGoogleAnalytics::SCGoogleAnalytics(const QString& collectionEndpoint, QObject* parent)
    : QObject(parent)
    , m_collectionEndpoint(collectionEndpoint)
    , m_network(new QNetworkAccessManager(this))
    , m_flushTimer(new QTimer(this))
{
    m_flushTimer->setSingleShot(true);
    m_flushTimer->setTimerType(Qt::PreciseTimer);
    m_flushTimer->setInterval(kFlushDelayMs);
    connect(m_flushTimer, &QTimer::timeout, this, &SCGoogleAnalytics::flushEvents);
}

SCGoogleAnalytics::~SCGoogleAnalytics()
{
    flushEvents();
}

void SCGoogleAnalytics::initialize(const QString& measurementId, const QString& apiSecret)
{
    m_measurementId = measurementId;
    m_apiSecret = apiSecret;
    m_sessionId = generateSessionId();
}

void SCGoogleAnalytics::trackEvent(const QString& name, const QMap<QString, QVariant>& params)
{
    if (m_measurementId.isEmpty())
        return;
    addToQueue(Event { name, params });
}

void SCGoogleAnalytics::setFlushDelay(int milliseconds)
{
    m_flushTimer->setInterval(milliseconds);
}

QString SCGoogleAnalytics::platformName()
{
    return QStringLiteral("Linux");
}

void SCGoogleAnalytics::addToQueue(const Event& event)
{
    m_queue.append(event);
    if (!m_flushTimer->isActive())
        m_flushTimer->start();
}

void SCGoogleAnalytics::flushEvents()
{
    for (const Event& event : std::as_const(m_queue))
        sendEvent(event);
    m_queue.clear();
}

void SCGoogleAnalytics::sendEvent(const Event& event)
{
    if (m_measurementId.isEmpty() || m_apiSecret.isEmpty() || m_collectionEndpoint.isEmpty())
        return;

    QSettings settings;
    const QString clientId = settings.value(QString::fromLatin1(kClientIdKey), generateClientId()).toString();
    settings.setValue(QString::fromLatin1(kClientIdKey), clientId);

    QJsonObject params;
    params.insert(QStringLiteral("client_id"), clientId);
    params.insert(QStringLiteral("timestamp_micros"), QString::number(QDateTime::currentMSecsSinceEpoch() * 1000));
    params.insert(QStringLiteral("session_id"), m_sessionId);
    params.insert(QStringLiteral("engagement_time_msec"), kEngagementTimeMs);
    for (auto it = event.params.cbegin(); it != event.params.cend(); ++it)
        params.insert(it.key(), QJsonValue::fromVariant(it.value()));

    QJsonObject eventObject;
    eventObject.insert(QStringLiteral("name"), event.name);
    eventObject.insert(QStringLiteral("params"), params);

    QJsonObject body;
    body.insert(QStringLiteral("client_id"), clientId);
    body.insert(QStringLiteral("events"), QJsonArray { eventObject });

    const QUrl url(m_collectionEndpoint
            + QStringLiteral("/mp/collect?measurement_id=%1&api_secret=%2").arg(m_measurementId, m_apiSecret),
        QUrl::TolerantMode);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain;charset=UTF-8"));
    QNetworkReply* reply = m_network->post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    connect(reply, &QNetworkReply::finished, this, &SCGoogleAnalytics::onNetworkReplyFinished);
}

void SCGoogleAnalytics::onNetworkReplyFinished()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        reply->deleteLater();
}

QString SCGoogleAnalytics::generateSessionId()
{
    return QString::number(QDateTime::currentSecsSinceEpoch());
}

QString SCGoogleAnalytics::generateClientId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}
