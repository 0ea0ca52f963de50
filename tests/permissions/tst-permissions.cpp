// Permission answers of this desktop, and the fake the permission flows are tested with.

#include "platform/macos-permission-handler-fake.h"
#include "platform/macos-permission-handler.h"
#include "foundation/sc-logger.h"
#include "sc-test-env.h"

#include <QFile>
#include <QTest>
#include <QtConcurrent>

#include <memory>

namespace {

using Status = PermissionHandler::AuthorizationStatus;
using Media = PermissionHandler::MediaType;

bool onXDisplay()
{
    return SCTestEnv::sandbox().endsWith(QStringLiteral("-x11"));
}

QString logPath()
{
    return SCTestEnv::sandbox() + QStringLiteral("/permissions.log");
}

} // namespace

class PermissionsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void desktop_answers();
    void desktop_answersFromOtherThreads();
    void desktop_openingPaneOnlyLogs();

    void fakeMedia_data();
    void fakeMedia();
    void fakeScreenAndAccessibility_data();
    void fakeScreenAndAccessibility();
    void fakeCamera_neverAsked_thenAllowed();
    void fake_recordsPanes_andGoesAwayCleanly();
};

void PermissionsTest::initTestCase()
{
    QVERIFY(SCLogger::instance()->initialize(logPath()));
}

void PermissionsTest::desktop_answers()
{
    QVERIFY(checkCameraPermission());
    QVERIFY(checkMicrophonePermission());
    QVERIFY(requestCameraPermission());
    QVERIFY(requestMicrophonePermission());
    // On the X display: screen capture and the input extension clicks are tracked with.
    QCOMPARE(checkScreenRecordingPermission(), onXDisplay());
    QCOMPARE(requestScreenRecordingPermission(), onXDisplay());
    QCOMPARE(checkAccessibilityPermission(), onXDisplay());
    QCOMPARE(requestAccessibilityPermission(), onXDisplay());
}

void PermissionsTest::desktop_answersFromOtherThreads()
{
    const auto answers = QtConcurrent::run([] {
        return QList<bool> { checkCameraPermission(), checkScreenRecordingPermission(), checkAccessibilityPermission() };
    }).result();
    QCOMPARE(answers, (QList<bool> { true, onXDisplay(), onXDisplay() }));
}

void PermissionsTest::desktop_openingPaneOnlyLogs()
{
    openSystemPreferences("Microphone");
    openSystemPreferences(nullptr);
    QFile log(logPath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QVERIFY(log.readAll().contains("no privacy settings to open (Microphone)"));
}

void PermissionsTest::fakeMedia_data()
{
    QTest::addColumn<int>("media");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("prompted");
    for (const Media media : { Media::Video, Media::Audio }) {
        const char* name = media == Media::Video ? "camera" : "microphone";
        QTest::addRow("%s never asked", name) << int(media) << int(PermissionHandler::NotDetermined) << false << true << true;
        QTest::addRow("%s restricted", name) << int(media) << int(PermissionHandler::Restricted) << false << false << false;
        QTest::addRow("%s denied", name) << int(media) << int(PermissionHandler::Denied) << false << false << false;
        QTest::addRow("%s authorised", name) << int(media) << int(PermissionHandler::Authorized) << true << true << false;
    }
}

void PermissionsTest::fakeMedia()
{
    QFETCH(int, media);
    QFETCH(int, status);
    QFETCH(bool, checked);
    QFETCH(bool, requested);
    QFETCH(bool, prompted);
    const auto type = static_cast<Media>(media);
    const bool camera = type == Media::Video;
    const QString name = camera ? QStringLiteral("camera") : QStringLiteral("microphone");

    FakePermissionHandler fake;
    fake.setMediaStatus(type, static_cast<Status>(status));
    QCOMPARE(camera ? checkCameraPermission() : checkMicrophonePermission(), checked);
    QVERIFY(fake.requests().isEmpty());
    QCOMPARE(camera ? requestCameraPermission() : requestMicrophonePermission(), requested);
    QCOMPARE(fake.requests(), QStringList { name });
    QCOMPARE(fake.prompts(), prompted ? QStringList { name } : QStringList());
    // The other device is untouched.
    QCOMPARE(camera ? checkMicrophonePermission() : checkCameraPermission(), false);
}

void PermissionsTest::fakeScreenAndAccessibility_data()
{
    QTest::addColumn<bool>("screen");
    QTest::addColumn<bool>("granted");
    QTest::newRow("screen recording granted") << true << true;
    QTest::newRow("screen recording not granted") << true << false;
    QTest::newRow("accessibility granted") << false << true;
    QTest::newRow("accessibility not granted") << false << false;
}

void PermissionsTest::fakeScreenAndAccessibility()
{
    QFETCH(bool, screen);
    QFETCH(bool, granted);
    const QString name = screen ? QStringLiteral("screenRecording") : QStringLiteral("accessibility");

    FakePermissionHandler fake;
    if (screen)
        fake.setScreenRecordingGranted(granted);
    else
        fake.setAccessibilityTrusted(granted);
    QCOMPARE(screen ? checkScreenRecordingPermission() : checkAccessibilityPermission(), granted);
    QCOMPARE(screen ? requestScreenRecordingPermission() : requestAccessibilityPermission(), granted);
    QCOMPARE(fake.requests(), QStringList { name });
    QCOMPARE(fake.prompts(), granted ? QStringList() : QStringList { name });
}

void PermissionsTest::fakeCamera_neverAsked_thenAllowed()
{
    FakePermissionHandler fake;
    QVERIFY(!checkCameraPermission());
    QVERIFY(requestCameraPermission());
    QVERIFY(!checkCameraPermission()); // the prompt is still open
    fake.setMediaStatus(Media::Video, PermissionHandler::Authorized);
    QVERIFY(checkCameraPermission());
    QVERIFY(requestCameraPermission());
    QCOMPARE(fake.prompts(), QStringList { QStringLiteral("camera") });
}

void PermissionsTest::fake_recordsPanes_andGoesAwayCleanly()
{
    {
        FakePermissionHandler fake;
        fake.setMediaStatus(Media::Video, PermissionHandler::Denied);
        QVERIFY(!requestCameraPermission());
        openSystemPreferences("Camera");
        openSystemPreferences("ScreenCapture");
        QCOMPARE(fake.openedPanes(), (QStringList { QStringLiteral("Camera"), QStringLiteral("ScreenCapture") }));
    }
    QVERIFY(checkCameraPermission()); // the desktop's answers again
}

QTEST_MAIN(PermissionsTest)
#include "tst-permissions.moc"
