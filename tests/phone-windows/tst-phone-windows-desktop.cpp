// The phone preview window and the phone connection dialog on Xvfb with openbox, at the display's
// density and scaled by 2: screenshots of their states, a title-bar drag and the agent's buttons.
#include "foundation/sc-logger.h"
#include "phones/sc-android-recorder.h"
#include "phones/sc-phone-connection-dialog.h"
#include "phones/sc-phone-preview-window.h"
#include "sc-fake-phone.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

constexpr int kUiWaitMs = 5000;
constexpr int kExposeWaitMs = 15000; // the window manager maps windows slowly on a loaded machine
const QColor kFrameColour(0x33, 0x66, 0xCC);

int toolkitScale()
{
    return SCTestEnv::sandbox().endsWith(QStringLiteral("-scaled")) ? 2 : 1;
}

QString screenshotPath(const QString& name)
{
    const QString folder = QStringLiteral(ZENTRAVO_BINARY_DIR) + QStringLiteral("/tests/phone-windows/screenshots");
    QDir().mkpath(folder);
    return folder + QStringLiteral("/%1-scale%2.png").arg(name).arg(toolkitScale());
}

bool xdotool(const QStringList& arguments)
{
    return SCTestEnv::xdotool(arguments);
}

bool moveMouse(const QPoint& global)
{
    const QPoint physical = global * toolkitScale();
    return xdotool({ QStringLiteral("mousemove"), QString::number(physical.x()), QString::number(physical.y()) });
}

bool clickAt(const QWidget* widget)
{
    return moveMouse(widget->mapToGlobal(widget->rect().center())) && xdotool({ QStringLiteral("click"), QStringLiteral("1") });
}


// The window as it is on the display, in physical pixels.
QImage grab(const QWidget& window)
{
    QCoreApplication::processEvents();
    const QRect frame = window.frameGeometry();
    return QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
}

// Takes the picture once the window is drawn: `ready` checks a pixel that only the finished drawing has.
QImage settledGrab(const QWidget& window, const std::function<bool(const QImage&)>& ready)
{
    QImage image;
    SCTestEnv::waitFor([&] {
        image = grab(window);
        return image.size() == window.frameGeometry().size() * toolkitScale() && ready(image);
    }, kUiWaitMs);
    return image;
}

QColor pixelAt(const QImage& image, const QPoint& logical)
{
    return image.pixelColor(logical * toolkitScale());
}

}

class PhoneWindowsDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void preview_screenshots_data();
    void preview_screenshots();
    void preview_titleBarDrag_movesIt();
    void preview_agentButtons_hideAndMinimise();
    void dialog_screenshots_data();
    void dialog_screenshots();
    void dialog_opensCentredOverItsWindow();

private:
    std::unique_ptr<SCFakePhone> phone;
};

void PhoneWindowsDesktopTest::initTestCase()
{
    SCLogger::instance()->initialize(QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("phone-windows.log")));
}

void PhoneWindowsDesktopTest::init()
{
    phone = std::make_unique<SCFakePhone>();
    moveMouse(QPoint(1, 1)); // no hover highlight in the pictures
}

void PhoneWindowsDesktopTest::preview_screenshots_data()
{
    QTest::addColumn<QString>("state");
    QTest::newRow("waiting") << "waiting";
    QTest::newRow("frame") << "frame";
    QTest::newRow("unavailable") << "unavailable";
}

void PhoneWindowsDesktopTest::preview_screenshots()
{
    QFETCH(QString, state);
    SCPhonePreviewWindow window;
    window.setDeviceName(QStringLiteral("Test Phone X1"));
    window.resize(300, 460); // whole on the 1080-pixel display also at scale 2
    window.move(100, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kExposeWaitMs));
    if (state == QLatin1String("frame")) {
        QImage frame(432, 960, QImage::Format_RGB32);
        frame.fill(kFrameColour);
        window.setFrame(frame);
        QVERIFY(SCTestEnv::waitFor([&] { return qAbs(window.width() - (window.height() - 36) * 0.45) <= 1; }, kUiWaitMs));
    } else if (state == QLatin1String("unavailable")) {
        window.showUnavailable();
    }
    const QPoint centre(window.width() / 2, 36 + (window.height() - 36) / 2);
    const QColor expected = state == QLatin1String("frame") ? kFrameColour : QColor(0x10, 0x11, 0x15);
    const QPoint probe = state == QLatin1String("frame") ? centre : QPoint(4, window.height() - 4);
    const QImage image = settledGrab(window, [&](const QImage& shot) { return pixelAt(shot, probe) == expected; });
    QVERIFY(image.save(screenshotPath(QStringLiteral("preview-") + state)));
    QCOMPARE(pixelAt(image, probe), expected);
    QCOMPARE(pixelAt(image, QPoint(window.width() / 2, 2)), QColor(0x25, 0x26, 0x2C)); // title bar
}

void PhoneWindowsDesktopTest::preview_titleBarDrag_movesIt()
{
    SCPhonePreviewWindow window;
    window.move(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kExposeWaitMs));
    auto* title = window.findChild<QLabel*>(QStringLiteral("phonePreviewWindowTitle"));
    const QPoint start = title->mapToGlobal(title->rect().center());
    const QPoint delta(120, 70);
    const QPoint before = SCTestEnv::xWindowPosition(window.winId());
    QVERIFY(moveMouse(start));
    QVERIFY(xdotool({ QStringLiteral("mousedown"), QStringLiteral("1") }));
    QTest::qWait(100); // the window manager takes the move over from the press
    for (int i = 1; i <= 6; ++i) { // small steps, as a hand moves
        moveMouse(start + delta * i / 6);
        QTest::qWait(20);
    }
    QTest::qWait(50); // the last motion reaches the mover before the release
    QVERIFY(xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }));
    // The move starts at the first step past the drag distance and follows the pointer from there.
    const QPoint expected = (delta - delta / 6) * toolkitScale();
    QVERIFY2(SCTestEnv::waitFor([&] { return SCTestEnv::xWindowPosition(window.winId()) - before == expected; }, kUiWaitMs),
        qPrintable(QStringLiteral("moved by %1,%2")
                       .arg((SCTestEnv::xWindowPosition(window.winId()) - before).x())
                       .arg((SCTestEnv::xWindowPosition(window.winId()) - before).y())));
}

void PhoneWindowsDesktopTest::preview_agentButtons_hideAndMinimise()
{
    SCPhonePreviewWindow window;
    QSignalSpy visibility(&window, &SCPhonePreviewWindow::previewVisibilityChanged);
    window.move(200, 100);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kExposeWaitMs));
    QCOMPARE(visibility.size(), 1);

    QVERIFY(clickAt(window.findChild<QToolButton*>(QStringLiteral("qwkMinimizeButton"))));
    QVERIFY(SCTestEnv::waitFor([&] { return visibility.size() == 2; }, kUiWaitMs));
    QCOMPARE(visibility.last().first().toBool(), false);
    window.showNormal();
    window.raise();
    window.activateWindow();
    QVERIFY(SCTestEnv::waitFor([&] { return visibility.size() == 3; }, kExposeWaitMs));
    QCOMPARE(visibility.last().first().toBool(), true);
    QVERIFY(QTest::qWaitForWindowExposed(&window, kExposeWaitMs));

    QVERIFY(clickAt(window.findChild<QToolButton*>(QStringLiteral("qwkCloseButton"))));
    QVERIFY(SCTestEnv::waitFor([&] { return !window.isVisible(); }, kUiWaitMs));
    QCOMPARE(visibility.size(), 4);
    QCOMPARE(visibility.last().first().toBool(), false);

    window.show(); // closed, not destroyed: it comes back
    QVERIFY(QTest::qWaitForWindowExposed(&window, kExposeWaitMs));
    QCOMPARE(visibility.last().first().toBool(), true);
}

void PhoneWindowsDesktopTest::dialog_screenshots_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("listing"); // "exit" makes the listing fail
    QTest::addColumn<QString>("state");
    QTest::newRow("iphone") << int(SCPhoneConnectionDialog::IPhone) << QByteArray() << "neutral";
    QTest::newRow("android-ready") << int(SCPhoneConnectionDialog::Android)
                                   << QByteArray("ZX1G12345 device model:Test_Phone_X1\n") << "ready";
    QTest::newRow("android-waiting") << int(SCPhoneConnectionDialog::Android) << QByteArray("U1 unauthorized\n")
                                     << "waiting";
    QTest::newRow("android-error") << int(SCPhoneConnectionDialog::Android) << QByteArray("exit") << "error";
}

void PhoneWindowsDesktopTest::dialog_screenshots()
{
    QFETCH(int, type);
    QFETCH(QByteArray, listing);
    QFETCH(QString, state);
    if (listing == "exit")
        phone->set(QStringLiteral("devices.exit"), "1");
    else
        phone->set(QStringLiteral("devices"), "List of devices attached\n" + listing);
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    SCPhoneConnectionDialog dialog(&recorder);
    dialog.setPhoneType(SCPhoneConnectionDialog::PhoneType(type));
    dialog.move(100, 0); // whole on the 1080-pixel display also at scale 2
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kExposeWaitMs));
    auto* card = dialog.findChild<QWidget*>(QStringLiteral("phoneStatusCard"));
    QVERIFY(SCTestEnv::waitFor([&] { return card->property("state").toString() == state; }, kExposeWaitMs));
    QTest::qWait(100); // the height follows the status text on the next turn of the event loop
    QVERIFY2(dialog.frameGeometry().bottom() < dialog.screen()->geometry().bottom(),
        qPrintable(QString::number(dialog.height())));

    // Content below the last widget reaches the bottom: the height fits the content.
    auto* primary = dialog.findChild<QPushButton*>(QStringLiteral("phonePrimaryButton"));
    QCOMPARE(primary->mapTo(&dialog, QPoint(0, primary->height())).y() + 18, dialog.height());
    const QImage image = settledGrab(dialog, [&](const QImage& shot) {
        return pixelAt(shot, QPoint(4, dialog.height() - 4)) == QColor(0x21, 0x22, 0x27);
    });
    QVERIFY(image.save(screenshotPath(QStringLiteral("dialog-") + QString::fromLatin1(QTest::currentDataTag()))));
    QCOMPARE(pixelAt(image, QPoint(dialog.width() - 4, 2)), QColor(0x25, 0x26, 0x2B)); // title bar
    QCOMPARE(pixelAt(image, QPoint(4, dialog.height() - 4)), QColor(0x21, 0x22, 0x27));
    const QColor dots[] = { { 0x7F, 0x89, 0x9A }, { 0x82, 0xBA, 0x9B }, { 0xC7, 0xAD, 0x83 }, { 0xE0, 0x75, 0x70 } };
    const QStringList states { "neutral", "ready", "waiting", "error" };
    auto* dot = dialog.findChild<QLabel*>(QStringLiteral("phoneStatusDot"));
    QCOMPARE(pixelAt(image, dot->mapTo(&dialog, dot->rect().center())), dots[states.indexOf(state)]);
}

// Opened as the main window opens it, over a window at the screen's right: the dialog stands centred
// over that window on the display, not where the window manager would put a new window.
void PhoneWindowsDesktopTest::dialog_opensCentredOverItsWindow()
{
    phone->set(QStringLiteral("devices"), "List of devices attached\n");
    SCAndroidRecorder recorder(nullptr, phone->toolsFolder());
    QWidget owner;
    owner.setWindowTitle(QStringLiteral("Owner"));
    owner.setAutoFillBackground(true);
    QPalette palette = owner.palette();
    palette.setColor(QPalette::Window, kFrameColour);
    owner.setPalette(palette);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QSize ownerSize(600, 450);
    owner.resize(ownerSize);
    owner.move(available.right() - ownerSize.width() - 20, available.top() + 60);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner, kExposeWaitMs));
    const QRect ownerFrame = owner.frameGeometry();
    QVERIFY(ownerFrame.center().x() > available.center().x() + 100);

    auto* dialog = new SCPhoneConnectionDialog(&recorder, &owner);
    QPointer<SCPhoneConnectionDialog> alive(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->setPhoneType(SCPhoneConnectionDialog::Android);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(dialog, kExposeWaitMs));

    // Centred over the window, then moved whole onto the screen (the dialog may be taller than the
    // window); compared where the display has it, in physical pixels.
    const auto expected = [&] {
        QRect place(QPoint(), dialog->size());
        place.moveCenter(ownerFrame.center());
        place.moveBottom(qMin(place.bottom(), available.bottom()));
        place.moveTop(qMax(place.top(), available.top()));
        return place.topLeft();
    };
    const int scale = toolkitScale();
    const QPoint ownerCentre = ownerFrame.center() * scale;
    const auto offset = [&] { return SCTestEnv::xWindowPosition(dialog->winId()) - expected() * scale; };
    QVERIFY2(SCTestEnv::waitFor([&] { return offset().manhattanLength() <= 2 * scale; }, kUiWaitMs),
        qPrintable(QStringLiteral("dialog at %1,%2 from where it belongs").arg(offset().x()).arg(offset().y())));
    QVERIFY(available.contains(dialog->frameGeometry()));

    // The window's centre shows the dialog, not the window.
    settledGrab(*dialog, [&](const QImage& shot) {
        return pixelAt(shot, QPoint(4, dialog->height() - 4)) == QColor(0x21, 0x22, 0x27);
    });
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QVERIFY(screen.save(screenshotPath(QStringLiteral("dialog-centred"))));
    QVERIFY(screen.pixelColor(ownerCentre) != kFrameColour);
    QCOMPARE(screen.pixelColor(ownerFrame.topLeft() * scale + QPoint(30, 60) * scale), kFrameColour);

    dialog->close();
    QVERIFY(SCTestEnv::waitFor([&] { return !alive; }, kUiWaitMs));
}

int main(int argc, char** argv)
{
    qputenv("QT_SCALE_FACTOR", QByteArray::number(toolkitScale()));
    QApplication app(argc, argv);
    PhoneWindowsDesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-phone-windows-desktop.moc"
