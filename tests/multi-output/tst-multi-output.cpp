#include "platform/macos-helpers-multi-output.h"
#include "platform/pulse-fake-sink-table.h"
#include "sc-test-env.h"

#include <pulse/def.h>

#include <QtTest>

namespace {

const QString kUid = QStringLiteral("ZentravoMultiOutputDevice");

PulseSink sink(const QString& name, const QString& description)
{
    return PulseSink{name, description, {}};
}

std::shared_ptr<PulseFakeSinkTable> speakersAndLoopback()
{
    return std::make_shared<PulseFakeSinkTable>(
        QList<PulseSink>{sink("speakers", "Built-in Audio"), sink("ZentravoSpeaker", "Zentravo Speaker")},
        QStringLiteral("speakers"));
}

std::optional<PulseSink> find(PulseSinkTable& table, const QString& name)
{
    for (const PulseSink& s : table.sinks()) {
        if (s.name == name)
            return s;
    }
    return std::nullopt;
}

QString pactl(const QStringList& arguments)
{
    QString output;
    if (SCTestEnv::run(QStringLiteral("pactl"), arguments, &output) != 0)
        return {};
    return output.trimmed();
}

}

class TestMultiOutput : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setPulseSinkTable(nullptr); }

    void create_buildsDeviceOverDefaultOutputThenLoopback()
    {
        auto table = speakersAndLoopback();
        setPulseSinkTable(table);
        QCOMPARE(createMultiOutputDevice(), kUid);
        const auto device = find(*table, kUid);
        QVERIFY(device);
        QCOMPARE(device->description, QStringLiteral("Zentravo Multi-Output"));
        QCOMPARE(device->members, (QStringList{"speakers", "ZentravoSpeaker"}));
        QCOMPARE(table->defaultSink(), QStringLiteral("speakers")); // creating does not switch the output
    }

    void create_whenPresent_keepsDeviceAndRebuildsAfterRemove()
    {
        auto table = speakersAndLoopback();
        setPulseSinkTable(table);
        QCOMPARE(createMultiOutputDevice(), kUid);
        const int changes = table->changeCount();
        QCOMPARE(createMultiOutputDevice(), kUid);
        QCOMPARE(table->changeCount(), changes);
        QCOMPARE(table->sinks().size(), 3);

        QVERIFY(removeMultiOutputDevice());
        QVERIFY(!multiOutputDeviceExists());
        table->createNullSink("headphones", "Headphones");
        table->setDefaultSink("headphones");
        QCOMPARE(createMultiOutputDevice(), kUid);
        QCOMPARE(find(*table, kUid)->members, (QStringList{"headphones", "ZentravoSpeaker"}));
    }

    void remove_withoutDevice_succeedsSilently()
    {
        auto table = speakersAndLoopback();
        setPulseSinkTable(table);
        QVERIFY(removeMultiOutputDevice());
        QCOMPARE(table->changeCount(), 0);
    }

    void setDefault_withoutDevice_failsWithWarning()
    {
        setPulseSinkTable(speakersAndLoopback());
        QTest::ignoreMessage(QtWarningMsg, "Multi-output device not found");
        QVERIFY(!setMultiOutputDeviceAsDefault());
    }

    void remove_whenDefault_givesDefaultBackToItsOutput()
    {
        // The fake, like the server, would otherwise hand the default to the first sink left.
        auto table = std::make_shared<PulseFakeSinkTable>(
            QList<PulseSink>{sink("ZentravoSpeaker", "Zentravo Speaker"), sink("speakers", "Built-in Audio")},
            QStringLiteral("speakers"));
        setPulseSinkTable(table);
        QVERIFY(!createMultiOutputDevice().isEmpty());
        QVERIFY(setMultiOutputDeviceAsDefault());
        QCOMPARE(table->defaultSink(), kUid);
        QVERIFY(removeMultiOutputDevice());
        QCOMPARE(table->defaultSink(), QStringLiteral("speakers"));
    }

    void create_findsLoopbackByName_data()
    {
        QTest::addColumn<QList<PulseSink>>("sinks");
        QTest::addColumn<QString>("expectedLoopback");
        QTest::newRow("exact") << QList<PulseSink>{sink("out", "Out"), sink("loop", "Zentravo Speaker")} << "loop";
        QTest::newRow("other case inside longer name")
            << QList<PulseSink>{sink("out", "Out"), sink("loop2", "my ZENTRAVO speaker 2ch")} << "loop2";
        QTest::newRow("first of two in list order")
            << QList<PulseSink>{sink("out", "Out"), sink("second", "Zentravo Speaker 2ch 2"), sink("main", "Zentravo Speaker")}
            << "second";
        QTest::newRow("name alone does not count") << QList<PulseSink>{sink("out", "Out"), sink("ZentravoSpeaker", "Other")}
                                                   << QString();
    }

    void create_findsLoopbackByName()
    {
        QFETCH(QList<PulseSink>, sinks);
        QFETCH(QString, expectedLoopback);
        auto table = std::make_shared<PulseFakeSinkTable>(sinks, QStringLiteral("out"));
        setPulseSinkTable(table);
        if (expectedLoopback.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg, "Failed to find Umbravoid device");
            QVERIFY(createMultiOutputDevice().isEmpty());
            QVERIFY(!multiOutputDeviceExists());
            return;
        }
        QCOMPARE(createMultiOutputDevice(), kUid);
        QCOMPARE(find(*table, kUid)->members, (QStringList{"out", expectedLoopback}));
    }

    void failures_areReportedAndLeaveNoDevice()
    {
        auto table = speakersAndLoopback();
        setPulseSinkTable(table);
        table->failNextChange(PA_ERR_ACCESS);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to create aggregate device, error: \\d+$"));
        QVERIFY(createMultiOutputDevice().isEmpty());
        QVERIFY(!multiOutputDeviceExists());

        QVERIFY(!createMultiOutputDevice().isEmpty());
        table->failNextChange(PA_ERR_ACCESS);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to set default output device, error: \\d+$"));
        QVERIFY(!setMultiOutputDeviceAsDefault());
        QCOMPARE(table->defaultSink(), QStringLiteral("speakers"));

        table->failNextChange(PA_ERR_ACCESS);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Failed to destroy aggregate device, error: \\d+$"));
        QVERIFY(!removeMultiOutputDevice());
        QVERIFY(multiOutputDeviceExists());
    }

    void create_withoutServer_failsOnDefaultOutput()
    {
        auto table = speakersAndLoopback();
        table->setReachable(false);
        setPulseSinkTable(table);
        QTest::ignoreMessage(QtWarningMsg, "Failed to get default output device");
        QVERIFY(createMultiOutputDevice().isEmpty());
        QVERIFY(removeMultiOutputDevice());
    }

    void realServer_removeCreateSetDefault_routesDefaultOutputThroughDevice()
    {
        const QString realOutput = pactl({"get-default-sink"});
        QCOMPARE(realOutput, QStringLiteral("zentravo_test_sink"));
        // Stands in for the loopback driver's installation.
        QCOMPARE(pulseSinkTable()->createNullSink("ZentravoSpeaker", "Zentravo Speaker"), 0);

        QVERIFY(removeMultiOutputDevice());
        QCOMPARE(createMultiOutputDevice(), kUid);
        QVERIFY(setMultiOutputDeviceAsDefault());

        QCOMPARE(pactl({"get-default-sink"}), kUid);
        const auto device = find(*pulseSinkTable(), kUid);
        QVERIFY(device);
        QCOMPARE(device->description, QStringLiteral("Zentravo Multi-Output"));
        QCOMPARE(device->members, (QStringList{realOutput, "ZentravoSpeaker"}));
        QVERIFY(pactl({"list", "short", "modules"}).contains("slaves=zentravo_test_sink,ZentravoSpeaker"));

        // A second round replaces the device instead of stacking another one.
        QVERIFY(removeMultiOutputDevice());
        QCOMPARE(createMultiOutputDevice(), kUid);
        QVERIFY(setMultiOutputDeviceAsDefault());
        QCOMPARE(pactl({"list", "short", "sinks"}).count(kUid), 1);

        QVERIFY(removeMultiOutputDevice());
        QVERIFY(!multiOutputDeviceExists());
        QCOMPARE(pactl({"get-default-sink"}), realOutput);
    }

    void realServer_rejectsUnsafeNames()
    {
        QCOMPARE(pulseSinkTable()->createNullSink("bad name sink_name=x", "Zentravo Speaker"), int(PA_ERR_INVALID));
        QCOMPARE(pulseSinkTable()->createNullSink("ok", "quote\" in it"), int(PA_ERR_INVALID));
        QVERIFY(!pactl({"list", "short", "sinks"}).contains("bad"));
    }
};

QTEST_GUILESS_MAIN(TestMultiOutput)
#include "tst-multi-output.moc"
