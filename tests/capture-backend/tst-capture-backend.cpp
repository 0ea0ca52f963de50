// The desktop-capture backend choice: display capture unless a virtual display is asked for and available.

#include "engine/sc-desktop-capture-backend.h"
#include "foundation/sc-logger.h"
#include "sc-test-env.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

namespace {

int vddWarnings()
{
    return int(SCTestEnv::consoleMessages()
                   .filter(QStringLiteral("[WARNING] [vdd] virtual display capture requested but the driver "
                                          "is not available; falling back to monitor capture"))
                   .size());
}

}

class TestCaptureBackend : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void desiredType_followsSettingAndAvailability_data();
    void desiredType_followsSettingAndAvailability();
    void desiredType_rereadsSettingsOnEveryCall();
    void markInstalled_tracksOnlyVirtualDisplay();

private:
    QTemporaryDir dir_;
    QtMessageHandler previousHandler_ = nullptr;
};

void TestCaptureBackend::initTestCase()
{
    QVERIFY(dir_.isValid());
    QVERIFY(SCLogger::instance()->initialize(SCTestEnv::sandbox() + QStringLiteral("/capture-backend.log")));
    previousHandler_ = qInstallMessageHandler(SCTestEnv::collectConsoleMessage);
}

void TestCaptureBackend::init()
{
    SCTestEnv::consoleMessages().clear();
}

void TestCaptureBackend::cleanupTestCase()
{
    qInstallMessageHandler(previousHandler_);
}

void TestCaptureBackend::desiredType_followsSettingAndAvailability_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: key missing
    QTest::addColumn<int>("availability"); // -1 no test given, 0 test says no, 1 test says yes
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("testCalls");
    QTest::addColumn<int>("warnings");

    QTest::newRow("key missing") << QVariant() << 1 << int(RECORD_TYPE_DISPLAY) << 0 << 0;
    QTest::newRow("key false, driver there") << QVariant(false) << 1 << int(RECORD_TYPE_DISPLAY) << 0 << 0;
    QTest::newRow("key true, driver there") << QVariant(true) << 1 << int(RECORD_TYPE_VIRTUAL_DISPLAY) << 1 << 0;
    QTest::newRow("key true, driver missing") << QVariant(true) << 0 << int(RECORD_TYPE_DISPLAY) << 1 << 1;
    QTest::newRow("key true, no test given") << QVariant(true) << -1 << int(RECORD_TYPE_DISPLAY) << 0 << 1;
    QTest::newRow("key missing, no test given") << QVariant() << -1 << int(RECORD_TYPE_DISPLAY) << 0 << 0;
}

void TestCaptureBackend::desiredType_followsSettingAndAvailability()
{
    QFETCH(QVariant, stored);
    QFETCH(int, availability);

    QSettings settings(dir_.filePath(QString::fromLatin1(QTest::currentDataTag()) + ".ini"), QSettings::IniFormat);
    if (stored.isValid())
        settings.setValue(QStringLiteral("recording/virtualDisplay"), stored);

    int calls = 0;
    std::function<bool()> available;
    if (availability >= 0)
        available = [&calls, availability] {
            ++calls;
            return availability == 1;
        };
    const SCDesktopCaptureBackend backend(settings, available);

    QTEST(int(backend.desiredType()), "type");
    QTEST(calls, "testCalls");
    QTEST(vddWarnings(), "warnings");
    QVERIFY(!backend.virtualDisplayInstalled());
}

void TestCaptureBackend::desiredType_rereadsSettingsOnEveryCall()
{
    QSettings settings(dir_.filePath(QStringLiteral("reread.ini")), QSettings::IniFormat);
    const SCDesktopCaptureBackend backend(settings, [] { return true; });

    QCOMPARE(backend.desiredType(), RECORD_TYPE_DISPLAY);
    settings.setValue(QStringLiteral("recording/virtualDisplay"), true);
    QCOMPARE(backend.desiredType(), RECORD_TYPE_VIRTUAL_DISPLAY);
    settings.setValue(QStringLiteral("recording/virtualDisplay"), false);
    QCOMPARE(backend.desiredType(), RECORD_TYPE_DISPLAY);

    const SCDesktopCaptureBackend withoutDriver(settings, {});
    settings.setValue(QStringLiteral("recording/virtualDisplay"), true);
    QCOMPARE(withoutDriver.desiredType(), RECORD_TYPE_DISPLAY);
    QCOMPARE(withoutDriver.desiredType(), RECORD_TYPE_DISPLAY);
    QCOMPARE(vddWarnings(), 2);
    QCOMPARE(settings.allKeys(), QStringList { QStringLiteral("recording/virtualDisplay") });
}

void TestCaptureBackend::markInstalled_tracksOnlyVirtualDisplay()
{
    QSettings settings(dir_.filePath(QStringLiteral("installed.ini")), QSettings::IniFormat);
    SCDesktopCaptureBackend backend(settings, {});

    backend.markInstalled(RECORD_TYPE_VIRTUAL_DISPLAY);
    QVERIFY(backend.virtualDisplayInstalled());
    backend.markInstalled(RECORD_TYPE_DISPLAY);
    QVERIFY(!backend.virtualDisplayInstalled());
    backend.markInstalled(RECORD_TYPE_VIRTUAL_DISPLAY);
    backend.markInstalled(RECORD_TYPE_WINDOW);
    QVERIFY(!backend.virtualDisplayInstalled());
    QVERIFY(settings.allKeys().isEmpty());
}

QTEST_GUILESS_MAIN(TestCaptureBackend)
#include "tst-capture-backend.moc"
