#include "foundation/sc-google-analytics.h"
#include "sc-loopback-http-server.h"
#include "sc-test-env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

namespace {

using Request = SCLoopbackHttpServer::Request;

// The queue's delay where it is not what a test is about.
constexpr int kShortFlushMs = 20;

QJsonObject params(const Request& request)
{
    return QJsonDocument::fromJson(request.body).object()["events"].toArray().first().toObject()["params"].toObject();
}

}

class TestAnalytics : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Quilbern"));
        QCoreApplication::setApplicationName(QStringLiteral("Zentravo"));
    }

    void init() { QSettings().clear(); }

    void startupEvent_postsTheExactBody()
    {
        SCLoopbackHttpServer server;
        SCGoogleAnalytics analytics(server.base());
        analytics.initialize(QStringLiteral("G-TEST123456"), QStringLiteral("secret_ABCdef-123456789"));
        const qint64 sessionSeconds = QDateTime::currentSecsSinceEpoch();
        const QString queuedAt = QDateTime::currentDateTime().toString(Qt::ISODate);
        analytics.trackEvent(QStringLiteral("app_startup"),
            { { "version", "4.5.0" }, { "platform", SCGoogleAnalytics::platformName() }, { "timestamp", queuedAt } });
        QVERIFY(SCTestEnv::waitFor([&] { return server.requests.size() == 1; }, 5000));

        const Request& request = server.requests.first();
        QCOMPARE(request.method, QByteArray("POST"));
        QCOMPARE(request.target, QByteArray("/mp/collect?measurement_id=G-TEST123456&api_secret=secret_ABCdef-123456789"));
        QCOMPARE(request.headers.value("content-type"), QByteArray("text/plain;charset=UTF-8"));

        const QString clientId = QSettings().value(QStringLiteral("ga_client_id")).toString();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"))
                    .match(clientId)
                    .hasMatch());
        const QString micros = params(request)["timestamp_micros"].toString();
        QVERIFY(micros.endsWith(QStringLiteral("000")));
        const QString session = params(request)["session_id"].toString();
        QVERIFY(qAbs(session.toLongLong() - sessionSeconds) <= 1);

        const QString expected = QStringLiteral(
            R"({"client_id":"%1","events":[{"name":"app_startup","params":{"client_id":"%1","engagement_time_msec":100,)"
            R"("platform":"Linux","session_id":"%2","timestamp":"%3","timestamp_micros":"%4","version":"4.5.0"}}]})")
                                     .arg(clientId, session, queuedAt, micros);
        QCOMPARE(QString::fromUtf8(request.body), expected);
    }

    void events_areBatchedOneSecondAfterTheFirst()
    {
        SCLoopbackHttpServer server;
        SCGoogleAnalytics analytics(server.base());
        analytics.initialize(QStringLiteral("G-TEST123456"), QStringLiteral("secret"));
        const qint64 start = server.clock.elapsed();
        analytics.trackEvent(QStringLiteral("first"), {});
        QTest::qWait(300);
        analytics.trackEvent(QStringLiteral("second"), {});
        QVERIFY(SCTestEnv::waitFor([&] { return server.requests.size() == 2; }, 5000));
        QVERIFY(server.requests[0].receivedAtMs - start >= 1000);
        QVERIFY(server.requests[1].body.contains("\"name\":\"second\""));
        QVERIFY(server.requests[0].body.contains("\"name\":\"first\""));

        const qint64 third = server.clock.elapsed();
        analytics.trackEvent(QStringLiteral("third"), { { "session_id", "replaced" } });
        QVERIFY(SCTestEnv::waitFor([&] { return server.requests.size() == 3; }, 5000));
        QVERIFY(server.requests[2].receivedAtMs - third >= 1000);
        QCOMPARE(params(server.requests[2])["session_id"].toString(), QStringLiteral("replaced"));
    }

    void clientId_isKeptAcrossLaunches()
    {
        SCLoopbackHttpServer server;
        for (int launch = 0; launch < 2; ++launch) {
            SCGoogleAnalytics analytics(server.base());
            analytics.setFlushDelay(kShortFlushMs);
            analytics.initialize(QStringLiteral("G-TEST123456"), QStringLiteral("secret"));
            analytics.trackEvent(QStringLiteral("app_startup"), {});
            QVERIFY(SCTestEnv::waitFor([&] { return server.requests.size() == launch + 1; }, 5000));
        }
        QCOMPARE(params(server.requests[0])["client_id"], params(server.requests[1])["client_id"]);
    }

    void missingSettings_sendNothing_data()
    {
        QTest::addColumn<bool>("withEndpoint");
        QTest::addColumn<QString>("measurementId");
        QTest::addColumn<QString>("apiSecret");
        QTest::newRow("no endpoint") << false << "G-TEST123456" << "secret";
        QTest::newRow("no measurement id") << true << "" << "secret";
        QTest::newRow("no api secret") << true << "G-TEST123456" << "";
    }

    void missingSettings_sendNothing()
    {
        QFETCH(bool, withEndpoint);
        QFETCH(QString, measurementId);
        QFETCH(QString, apiSecret);
        SCLoopbackHttpServer server;
        // A client with every setting, sending to the same server after the one under test: by the
        // time its event arrived, anything the other had sent would have arrived too.
        const auto sendMarker = [&server] {
            const qsizetype before = server.requests.size();
            SCGoogleAnalytics marker(server.base());
            marker.setFlushDelay(kShortFlushMs);
            marker.initialize(QStringLiteral("G-TEST123456"), QStringLiteral("secret"));
            marker.trackEvent(QStringLiteral("marker"), {});
            return SCTestEnv::waitFor([&] { return server.requests.size() > before; }, 5000);
        };
        {
            SCGoogleAnalytics analytics(withEndpoint ? server.base() : QString());
            analytics.setFlushDelay(kShortFlushMs);
            analytics.initialize(measurementId, apiSecret);
            analytics.trackEvent(QStringLiteral("app_startup"), {});
            QVERIFY(!QSettings().contains(QStringLiteral("ga_client_id")));
            QVERIFY(sendMarker());
            QSettings().remove(QStringLiteral("ga_client_id"));
        }
        // Its destruction posts what it still holds.
        QVERIFY(!QSettings().contains(QStringLiteral("ga_client_id")));
        QVERIFY(sendMarker());
        QCOMPARE(server.requests.size(), 2);
        for (const auto& request : std::as_const(server.requests))
            QVERIFY2(request.body.contains("\"name\":\"marker\""), request.body.constData());
    }
};

QTEST_GUILESS_MAIN(TestAnalytics)
#include "tst-analytics.moc"
