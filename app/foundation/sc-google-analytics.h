#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class QNetworkAccessManager;
class QTimer;

// Usage events over the GA4 Measurement Protocol: one POST with a JSON body per event, sent together one
// second after the first queued event. Fire and forget. GUI thread only.
class SCGoogleAnalytics : public QObject {
    Q_OBJECT

public:
    struct Event {
        QString name;
        QMap<QString, QVariant> params;
    };

    // `collectionEndpoint` is the base address of the collection host; empty sends nothing.
    explicit SCGoogleAnalytics(const QString& collectionEndpoint, QObject* parent = nullptr);
    // Posts what is still queued; requests still in flight are abandoned.
    ~SCGoogleAnalytics() override;

    // Called once, before the first trackEvent. The identifiers are never logged.
    void initialize(const QString& measurementId, const QString& apiSecret);
    // Queued; ignored while no measurement identifier is set.
    void trackEvent(const QString& name, const QMap<QString, QVariant>& params);
    // How long after the first queued event the queue goes out (one second). Tests shorten it.
    void setFlushDelay(int milliseconds);

    // The platform name the start-up event reports.
    static QString platformName();

private Q_SLOTS:
    void onNetworkReplyFinished();
    void flushEvents();

private:
    void addToQueue(const Event& event);
    void sendEvent(const Event& event);
    static QString generateSessionId();
    static QString generateClientId();

    QString m_collectionEndpoint;
    QString m_measurementId;
    QString m_apiSecret;
    QString m_sessionId;
    QNetworkAccessManager* m_network = nullptr;
    QList<Event> m_queue;
    QTimer* m_flushTimer = nullptr;
};
