// The main window on a real X display (Xvfb and openbox), at the display's density and with the toolkit
// scaling by 2: the real program with the real engine, and every page of the window. Screenshots are
// written to <build>/tests/mainwindow/screenshots/ for a person to look at.

#include "sc-main-window-fixture.h"
#include "overlays/sc-fullscreen-toolbar.h"

#include "foundation/sc-settings-format.h"
#include "platform/macos-permission-handler-fake.h"
#include "sc-test-env.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTime>

namespace {

const QString kProgram = QStringLiteral(ZENTRAVO_PROGRAM);

int toolkitScale()
{
    return SCTestEnv::sandbox().endsWith(QStringLiteral("-scaled")) ? 2 : 1;
}

QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/mainwindow/screenshots");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/%1-scale%2.png").arg(name).arg(toolkitScale());
}

using SCTestEnv::runText;
using SCTestEnv::xWindowGeometry;

// The program's visible top-level window titled "Zentravo".
QRect programWindow()
{
    return xWindowGeometry(runText(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--name", "^Zentravo$" })
                              .section(u'\n', 0, 0));
}

// The screen's pixels inside `physical` (physical pixels), as they are on the display.
QImage grabPhysical(const QRect& physical)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen->devicePixelRatio();
    const QRect logical(QPoint(qRound(physical.x() / ratio), qRound(physical.y() / ratio)), physical.size() / ratio);
    return screen->grabWindow(0, logical.x(), logical.y(), logical.width(), logical.height()).toImage();
}

// The look every page shares: the title bar and the sidebar in their colours.
void verifyChrome(const QImage& image)
{
    const int s = toolkitScale();
    QCOMPARE(image.size(), QSize(760 * s, 400 * s));
    QCOMPARE(image.pixelColor(250 * s, 3 * s), QColor("#202126"));
    QCOMPARE(image.pixelColor(4 * s, 390 * s), QColor("#16171B"));
}

QString logText()
{
    const QString folder = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quilbern/Zentravo/logs");
    QString text;
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("screen-recorder_*.log") }, QDir::Files))
        text += SCTestEnv::readText(folder + u'/' + name);
    return text;
}

}

class MainWindowDesktopTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void realProgram_showsWindowWithEngineStarted()
    {
        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.setStandardOutputFile(QProcess::nullDevice());
        program.start(kProgram, {});
        QVERIFY(program.waitForStarted(10000));
        QRect geometry;
        QVERIFY(SCTestEnv::waitFor([&] { return !(geometry = programWindow()).isNull(); }, 30000));
        // The engine starts during construction; the window is drawn after the settings reach it.
        QVERIFY(SCTestEnv::waitFor([] { return logText().contains(QStringLiteral("Main window displayed")); }, 30000));
        QTest::qWait(500);

        const QImage image = grabPhysical(programWindow());
        QVERIFY(image.save(screenshotPath(QStringLiteral("program"))));
        verifyChrome(image);
        const QString log = logText();
        QVERIFY2(log.contains(QStringLiteral("[obs] ")), "libobs wrote nothing to the log");
        QVERIFY(!log.contains(QStringLiteral("Failed to initialize OBS")));
        QVERIFY(!log.contains(QStringLiteral("Failed to load OBS modules")));

        program.terminate();
        QVERIFY(program.waitForFinished(15000));
    }

    void pages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("tab");
        // The phone capture page: "android" or "iphone", then "ready", "waiting" or "recording".
        QTest::addColumn<QString>("phone");
        QTest::newRow("recording") << "recordingPage" << "recordingTab" << "";
        QTest::newRow("screenshot") << "screenshotPage" << "screenshotTab" << "";
        QTest::newRow("files") << "filesPage" << "fileTab" << "";
        QTest::newRow("phone-choice") << "phonePage" << "phoneTab" << "";
        QTest::newRow("phone-capture") << "phoneCapturePage" << "phoneTab" << "android ready";
        QTest::newRow("phone-capture-iphone-waiting") << "phoneCapturePage" << "phoneTab" << "iphone waiting";
        QTest::newRow("phone-capture-android-recording") << "phoneCapturePage" << "phoneTab" << "android recording";
    }

    void pages()
    {
        QFETCH(QString, page);
        QFETCH(QString, tab);
        QFETCH(QString, phone);
        FakePermissionHandler permissions;
        SCFakeEngine::Log log;
        SCTestMainWindow window(fakeServices(log));
        window.move(100, 60); // whole on the 1080-pixel display also at scale 2
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* pages = window.findChild<QStackedWidget*>(QStringLiteral("mainFunctionPages"));
        pages->setCurrentWidget(window.findChild<QWidget*>(page));
        window.findChild<QAbstractButton*>(tab)->setChecked(true);
        if (phone.startsWith(QStringLiteral("android"))) {
            window.androidSerial = QStringLiteral("ZX1G12345");
            window.androidDeviceName = QStringLiteral("Test Phone X1");
            window.setAndroidCaptureEnabled(true);
        } else if (!phone.isEmpty()) {
            window.setAirPlayCaptureEnabled(true);
        }
        window.phoneRecording = phone.endsWith(QStringLiteral("waiting")) || phone.endsWith(QStringLiteral("recording"));
        if (phone.endsWith(QStringLiteral("recording"))) {
            window.recordingElapsed = QTime(0, 12, 34);
            window.updateRecordingStatus(0);
        }
        window.updatePhoneCaptureHint();
        const QString name = phone.isEmpty() || phone == QStringLiteral("android ready")
            ? page : page + QStringLiteral("-") + QString(phone).replace(u' ', u'-');
        // The full-screen mode's toolbar sits at the top of the screen, over the window at scale 2.
        if (window.fullscreenToolbar)
            window.fullscreenToolbar->hideToolbar();
        // Until the window manager and the toolkit have settled the window and drawn the page whole.
        QTest::qWait(300);
        QImage image;
        SCTestEnv::waitFor([&] {
            image = grabPhysical(xWindowGeometry(QString::number(window.winId())));
            const int s = toolkitScale();
            return image.size() == QSize(760 * s, 400 * s) && image.pixelColor(4 * s, 390 * s) == QColor("#16171B");
        }, 5000);
        QVERIFY(image.save(screenshotPath(name)));
        verifyChrome(image);
    }
};

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", QByteArray::number(toolkitScale()));
    QApplication::setApplicationName(QStringLiteral("Zentravo"));
    QApplication::setOrganizationName(QStringLiteral("Quilbern"));
    QApplication::setApplicationVersion(QStringLiteral("4.5.0"));
    SCSettingsFormat::install();
    QApplication app(argc, argv);
    MainWindowDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-main-window-desktop.moc"
