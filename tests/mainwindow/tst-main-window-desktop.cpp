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
#include <QLabel>
#include <QProcess>
#include <QScreen>
#include <QStackedWidget>
#include <QTest>
#include <QTime>

#include <algorithm>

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

// The page's visible label or button whose text contains `text`, or null.
QWidget* shownWith(QWidget* page, const QString& text)
{
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(child); label && label->text().contains(text))
            return label;
        if (auto* button = qobject_cast<QAbstractButton*>(child); button && button->text().contains(text))
            return button;
    }
    return nullptr;
}

// The texts of the page's visible labels and buttons.
QStringList shownTexts(QWidget* page)
{
    QStringList texts;
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (!child->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(child))
            texts << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(child))
            texts << button->text();
    }
    return texts;
}

// Whether the window's picture (physical pixels, the window at its origin) has strokes inside
// `widget`: pixels that stand out from the widget's own background at its corner.
bool inked(const QImage& image, QWidget* widget)
{
    const int s = toolkitScale();
    const QRect area(widget->mapTo(widget->window(), QPoint(0, 0)) * s, widget->size() * s);
    if (!image.rect().contains(area))
        return false;
    const QColor ground = image.pixelColor(area.topLeft() + QPoint(1, 1));
    int strokes = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            strokes += qAbs(c.red() - ground.red()) + qAbs(c.green() - ground.green()) + qAbs(c.blue() - ground.blue()) > 90;
        }
    return strokes >= 6;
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

        // Until the window manager has settled the window and the toolkit has drawn it.
        QImage image;
        SCTestEnv::waitFor([&] {
            image = grabPhysical(programWindow());
            const int s = toolkitScale();
            return image.size() == QSize(760 * s, 400 * s) && image.pixelColor(250 * s, 3 * s) == QColor("#202126")
                && image.pixelColor(4 * s, 390 * s) == QColor("#16171B");
        }, 10000);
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
        // Texts only this page shows, each drawn on the screen.
        QTest::addColumn<QStringList>("shows");
        QTest::newRow("recording") << "recordingPage" << "recordingTab" << ""
                                   << QStringList { "Capture Area", "Sources", "System Audio", "Start Recording" };
        QTest::newRow("screenshot") << "screenshotPage" << "screenshotTab" << ""
                                    << QStringList { "Screenshot Area", "Full Screen", "Region", "Window", "Save to" };
        QTest::newRow("files") << "filesPage" << "fileTab" << "" << QStringList { "Video", "Audio", "Screenshot" };
        QTest::newRow("phone-choice") << "phonePage" << "phoneTab" << ""
                                      << QStringList { "Connect iPhone", "Connect Android", "Mirror with AirPlay" };
        QTest::newRow("phone-capture") << "phoneCapturePage" << "phoneTab" << "android ready"
                                       << QStringList { "Test Phone X1", "Ready to record", "Keep your phone unlocked",
                                              "Start Recording" };
        QTest::newRow("phone-capture-iphone-waiting")
            << "phoneCapturePage" << "phoneTab" << "iphone waiting"
            << QStringList { "iPhone via AirPlay", "Waiting for iPhone", "On your iPhone (on the same Wi-Fi):", "Cancel" };
        QTest::newRow("phone-capture-android-recording") << "phoneCapturePage" << "phoneTab" << "android recording"
                                                         << QStringList { "Test Phone X1", "Recording in progress", "Stop Recording" };
    }

    void pages()
    {
        QFETCH(QString, page);
        QFETCH(QString, tab);
        QFETCH(QString, phone);
        QFETCH(QStringList, shows);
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
        // The page's own texts, and where each is on the window.
        QWidget* shown = pages->currentWidget();
        QCOMPARE(shown->objectName(), page);
        QList<QWidget*> marks;
        for (const QString& text : std::as_const(shows)) {
            QWidget* mark = shownWith(shown, text);
            QVERIFY2(mark, qPrintable(text + QStringLiteral(" is not shown; the page shows: ") + shownTexts(shown).join(u'|')));
            marks << mark;
        }
        // Until the window manager and the toolkit have settled the window and drawn the page whole.
        QImage image;
        SCTestEnv::waitFor([&] {
            image = grabPhysical(xWindowGeometry(QString::number(window.winId())));
            const int s = toolkitScale();
            return image.size() == QSize(760 * s, 400 * s) && image.pixelColor(4 * s, 390 * s) == QColor("#16171B")
                && image.pixelColor(250 * s, 3 * s) == QColor("#202126") // the toolbar has faded away
                && std::all_of(marks.begin(), marks.end(), [&](QWidget* mark) { return inked(image, mark); });
        }, 5000);
        QVERIFY(image.save(screenshotPath(name)));
        verifyChrome(image);
        for (int i = 0; i < marks.size(); ++i)
            QVERIFY2(inked(image, marks.at(i)), qPrintable(shows.at(i) + QStringLiteral(" is not drawn")));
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
