// The phone preview window (frames, fitting, visibility, stop) and the phone connection dialog (device
// items, statuses, refreshes, stale answers, errors, keys) on the offscreen platform.
#include "foundation/sc-logger.h"
#include "foundation/sc-translator.h"
#include "phones/sc-android-recorder.h"
#include "phones/sc-phone-connection-dialog.h"
#include "phones/sc-phone-preview-canvas.h"
#include "phones/sc-phone-preview-window.h"
#include "sc-fake-phone.h"
#include "sc-test-env.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

namespace {

constexpr int kUiWaitMs = 5000;
constexpr int kListingWaitMs = 15000; // the first listing also chooses the adb server
constexpr int kTestPollMs = 50; // the dialog's 2 s poll, shortened

using Devices = QList<SCAndroidRecorder::Device>;

// The canvas has no meta-object of its own: found by its name.
const SCPhonePreviewCanvas* canvasOf(const SCPhonePreviewWindow& window)
{
    return static_cast<const SCPhonePreviewCanvas*>(window.findChild<QWidget*>(QStringLiteral("phonePreviewCanvas")));
}

QString canvasMessage(const SCPhonePreviewWindow& window)
{
    return canvasOf(window)->currentMessage();
}

bool canvasHasFrame(const SCPhonePreviewWindow& window)
{
    return !canvasOf(window)->currentFrame().isNull();
}

QImage frameOf(int width, int height, QImage::Format format = QImage::Format_RGB32)
{
    QImage frame(width, height, format);
    frame.fill(Qt::darkCyan);
    return frame;
}

// The picture area's aspect equals the frame's within a pixel of rounding.
bool fitsAspect(const QWidget& window, const QSize& frame)
{
    const double expected = double(frame.width()) / frame.height();
    const int pictureHeight = window.height() - 36;
    return pictureHeight > 0 && qAbs(window.width() - pictureHeight * expected) <= 1.0;
}

// A shown preview window with a spy on its visibility reports.
struct Preview {
    Preview()
        : visibility(&window, &SCPhonePreviewWindow::previewVisibilityChanged)
        , stops(&window, &SCPhonePreviewWindow::stopRequested)
    {
    }

    bool show()
    {
        window.move(20, 20);
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }

    SCPhonePreviewWindow window;
    QSignalSpy visibility;
    QSignalSpy stops;
};

// The dialog over a real recorder whose adb is the fake phone's.
struct Dialog {
    explicit Dialog(SCFakePhone& phone)
        : recorder(std::make_unique<SCAndroidRecorder>(nullptr, phone.toolsFolder()))
        , dialog(recorder.get())
        , accepted(&dialog, &QDialog::accepted)
        , rejected(&dialog, &QDialog::rejected)
        , android(&dialog, &SCPhoneConnectionDialog::androidSelected)
        , iphone(&dialog, &SCPhoneConnectionDialog::iphoneSelected)
    {
        dialog.findChild<QTimer*>(QStringLiteral("androidDiscoveryTimer"))->setInterval(kTestPollMs);
    }

    bool show(SCPhoneConnectionDialog::PhoneType type)
    {
        dialog.setPhoneType(type);
        dialog.show();
        return QTest::qWaitForWindowExposed(&dialog);
    }

    QComboBox* combo() const { return dialog.findChild<QComboBox*>(QStringLiteral("phoneDeviceComboBox")); }
    QPushButton* primary() const { return dialog.findChild<QPushButton*>(QStringLiteral("phonePrimaryButton")); }
    QPushButton* button(const char* name) const { return dialog.findChild<QPushButton*>(QLatin1String(name)); }
    QString status() const { return dialog.findChild<QLabel*>(QStringLiteral("phoneStatusLabel"))->text(); }
    QString state() const
    {
        return dialog.findChild<QWidget*>(QStringLiteral("phoneStatusCard"))->property("state").toString();
    }
    QStringList items() const
    {
        QStringList texts;
        for (int i = 0; i < combo()->count(); ++i)
            texts << combo()->itemText(i);
        return texts;
    }
    bool waitForStatus(const QString& text, int timeoutMs = kListingWaitMs) const
    {
        const bool reached = SCTestEnv::waitFor([&] { return status() == text; }, timeoutMs);
        if (!reached)
            qWarning("status is \"%s\"", qPrintable(status()));
        return reached;
    }

    std::unique_ptr<SCAndroidRecorder> recorder;
    SCPhoneConnectionDialog dialog;
    QSignalSpy accepted;
    QSignalSpy rejected;
    QSignalSpy android;
    QSignalSpy iphone;
};

const QString kLooking = QStringLiteral("Looking for your phone. Keep it unlocked.");
const QString kReady = QStringLiteral("Connected. Select Use this phone to continue.");
const QString kUnavailable = QStringLiteral("The phone connection is unavailable. Close this window and try again.");
const QString kPlaceholder = QStringLiteral("Waiting for a phone...");

}

class PhoneWindowsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void fittedPreviewSize_data();
    void fittedPreviewSize();

    void preview_frameWhileHiddenOrMinimised_isIgnored_data();
    void preview_frameWhileHiddenOrMinimised_isIgnored();
    void preview_frameLimits_data();
    void preview_frameLimits();
    void preview_showAndHide_reportVisibilityAndClearTheFrame();
    void preview_newShapeRefitsAtOnce_sameShapeNever();
    void preview_userResize_keepsTheAspect_data();
    void preview_userResize_keepsTheAspect();
    void preview_maximised_neverRefits();
    void preview_fit_staysOnTheScreen();
    void preview_unavailable_thenFrame_showsThePicture();
    void preview_stopTwice_oneRequest_untilShowWaiting();
    void preview_closed_hidesAndShowsAgain();
    void preview_agentButtons_closeAndMinimise_reportHidden();
    void preview_titleTooltip_data();
    void preview_titleTooltip();
    void preview_languageChange_retranslates();

    void dialog_iPhoneTab_noDiscovery();
    void dialog_listing_itemsAndStatus_data();
    void dialog_listing_itemsAndStatus();
    void dialog_selection_keptAcrossRefreshes();
    void dialog_useThisPhone_emitsSerialAndName();
    void dialog_staleAnswers_areDropped_data();
    void dialog_staleAnswers_areDropped();
    void dialog_sameTabClick_keepsTheList();
    void dialog_listingFails_retryRestarts();
    void dialog_androidRecordingActive_stopsPolling();
    void dialog_recorderDestroyed_offersRetry();
    void dialog_withoutRecorder_reportsUnavailable();
    void dialog_longStatus_wrapsAndTheHeightFollows();
    void dialog_keys_data();
    void dialog_keys();
    void dialog_closeButtons_reject();

private:
    std::unique_ptr<SCFakePhone> phone;
};

void PhoneWindowsTest::initTestCase()
{
    SCLogger::instance()->initialize(QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("phone-windows.log")));
    qRegisterMetaType<Devices>();
}

void PhoneWindowsTest::init()
{
    phone = std::make_unique<SCFakePhone>();
    phone->set(QStringLiteral("devices"), "List of devices attached\n");
}

void PhoneWindowsTest::fittedPreviewSize_data()
{
    QTest::addColumn<QSize>("current");
    QTest::addColumn<double>("aspect");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("maximum");
    QTest::addColumn<bool>("widthDriven");
    QTest::addColumn<QSize>("expected");

    const QSize min(180, 140);
    const QSize max(1400, 860);
    QTest::newRow("portrait, height-driven") << QSize(360, 620) << 0.5 << min << max << false << QSize(292, 620);
    QTest::newRow("portrait, width-driven") << QSize(360, 620) << 0.5 << min << max << true << QSize(360, 756);
    QTest::newRow("landscape, height-driven") << QSize(360, 620) << 2.0 << min << max << false << QSize(1168, 620);
    QTest::newRow("too tall: width follows the maximum height")
        << QSize(500, 620) << 0.5 << min << max << true << QSize(412, 860);
    QTest::newRow("too wide: height follows the maximum width")
        << QSize(360, 2000) << 2.0 << min << max << false << QSize(1400, 736);
    QTest::newRow("too narrow: width follows the minimum") << QSize(50, 620) << 0.5 << min << max << true
                                                          << QSize(180, 396);
    QTest::newRow("too low: height follows the minimum height")
        << QSize(360, 100) << 0.5 << min << max << false << QSize(180, 396);
    QTest::newRow("no width fits both limits: limits clamp") << QSize(360, 620) << 0.001 << min << max << false
                                                            << QSize(180, 860);
    QTest::newRow("extremely tall frame: no overflow") << QSize(360, 620) << 1.0 / 8192 << QSize(1, 1)
                                                      << QSize(16777215, 16777215) << true << QSize(360, 2949156);
    QTest::newRow("minimum below the title bar") << QSize(10, 10) << 1.0 << QSize(0, 0) << QSize(0, 0) << false
                                                << QSize(1, 37);
}

void PhoneWindowsTest::fittedPreviewSize()
{
    QFETCH(QSize, current);
    QFETCH(double, aspect);
    QFETCH(QSize, minimum);
    QFETCH(QSize, maximum);
    QFETCH(bool, widthDriven);
    QFETCH(QSize, expected);
    QCOMPARE(SCPhonePreview::fittedPreviewSize(current, aspect, 36, minimum, maximum, widthDriven), expected);
}

void PhoneWindowsTest::preview_frameWhileHiddenOrMinimised_isIgnored_data()
{
    QTest::addColumn<bool>("minimised");
    QTest::newRow("never shown") << false;
    QTest::newRow("minimised") << true;
}

void PhoneWindowsTest::preview_frameWhileHiddenOrMinimised_isIgnored()
{
    QFETCH(bool, minimised);
    Preview p;
    if (minimised) {
        QVERIFY(p.show());
        p.window.showMinimized();
        QVERIFY(SCTestEnv::waitFor([&] { return p.visibility.size() == 2; }, kUiWaitMs));
        QCOMPARE(p.visibility.last().first().toBool(), false);
    }
    const QSize before = p.window.size();
    p.window.setFrame(frameOf(960, 432));
    QVERIFY(!canvasHasFrame(p.window));
    QCOMPARE(canvasMessage(p.window), QStringLiteral("Waiting for preview…"));
    QCOMPARE(p.window.size(), before);
}

void PhoneWindowsTest::preview_frameLimits_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("shown");
    QTest::newRow("8193 wide") << QSize(8193, 16) << int(QImage::Format_Grayscale8) << false;
    QTest::newRow("8193 high") << QSize(16, 8193) << int(QImage::Format_Grayscale8) << false;
    QTest::newRow("8192 a side, exactly 64 MiB") << QSize(8192, 8192) << int(QImage::Format_Grayscale8) << true;
    QTest::newRow("over 64 MiB") << QSize(8192, 2049) << int(QImage::Format_RGB32) << false;
    QTest::newRow("null image") << QSize() << int(QImage::Format_RGB32) << false;
}

void PhoneWindowsTest::preview_frameLimits()
{
    QFETCH(QSize, size);
    QFETCH(int, format);
    QFETCH(bool, shown);
    Preview p;
    QVERIFY(p.show());
    p.window.setFrame(size.isValid() ? frameOf(size.width(), size.height(), QImage::Format(format)) : QImage());
    QCOMPARE(canvasHasFrame(p.window), shown);
}

void PhoneWindowsTest::preview_showAndHide_reportVisibilityAndClearTheFrame()
{
    Preview p;
    QVERIFY(p.show());
    QCOMPARE(p.visibility.size(), 1);
    QCOMPARE(p.visibility.first().first().toBool(), true);
    p.window.setFrame(frameOf(432, 960));
    QVERIFY(canvasHasFrame(p.window));

    p.window.hide();
    QCOMPARE(p.visibility.size(), 2);
    QCOMPARE(p.visibility.last().first().toBool(), false);
    QVERIFY(!canvasHasFrame(p.window));
    QCOMPARE(canvasMessage(p.window), QStringLiteral("Waiting for preview…"));

    QVERIFY(p.show());
    QCOMPARE(p.visibility.size(), 3);
    QCOMPARE(p.visibility.last().first().toBool(), true);
    QVERIFY(!canvasHasFrame(p.window));
}

void PhoneWindowsTest::preview_newShapeRefitsAtOnce_sameShapeNever()
{
    Preview p;
    QVERIFY(p.show());
    p.window.setFrame(frameOf(432, 960));
    QVERIFY(fitsAspect(p.window, QSize(432, 960)));
    QCOMPARE(p.window.height(), 620); // the first fit keeps the height
    QTest::qWait(0);

    // A frame within 0.001 of the shape does not refit, even after the user changed the size.
    p.window.resize(p.window.width() + 40, p.window.height());
    const QSize resized = p.window.size();
    p.window.setFrame(frameOf(433, 962));
    QCOMPARE(p.window.size(), resized);

    // The phone turned sideways: refitted before setFrame returns, height-driven.
    const int height = p.window.height();
    p.window.setFrame(frameOf(960, 432));
    QVERIFY(fitsAspect(p.window, QSize(960, 432)));
    QVERIFY(p.window.width() > p.window.height());
    QVERIFY(qAbs(p.window.height() - height) <= 1 || p.window.width() == p.window.screen()->availableGeometry().width());
}

void PhoneWindowsTest::preview_userResize_keepsTheAspect_data()
{
    QTest::addColumn<QSize>("delta");
    QTest::addColumn<bool>("widthKept");
    QTest::newRow("wider: the width drives") << QSize(60, 0) << true;
    QTest::newRow("diagonal: the width drives") << QSize(-40, 50) << true;
    QTest::newRow("taller: the height drives") << QSize(0, -80) << false;
}

void PhoneWindowsTest::preview_userResize_keepsTheAspect()
{
    QFETCH(QSize, delta);
    QFETCH(bool, widthKept);
    Preview p;
    QVERIFY(p.show());
    p.window.setFrame(frameOf(432, 960));
    QTest::qWait(0);
    const QSize target = p.window.size() + delta;
    p.window.resize(target);
    QVERIFY(SCTestEnv::waitFor([&] { return fitsAspect(p.window, QSize(432, 960)); }, kUiWaitMs));
    if (widthKept)
        QCOMPARE(p.window.width(), target.width());
    else
        QCOMPARE(p.window.height(), target.height());
}

void PhoneWindowsTest::preview_maximised_neverRefits()
{
    Preview p;
    QVERIFY(p.show());
    p.window.showMaximized();
    QVERIFY(SCTestEnv::waitFor([&] { return p.window.isMaximized(); }, kUiWaitMs));
    QTest::qWait(0);
    const QSize maximised = p.window.size();
    p.window.setFrame(frameOf(432, 960));
    p.window.setFrame(frameOf(960, 432));
    QTest::qWait(0);
    QCOMPARE(p.window.size(), maximised);
    QVERIFY(canvasHasFrame(p.window));
}

void PhoneWindowsTest::preview_fit_staysOnTheScreen()
{
    Preview p;
    QVERIFY(p.show());
    const QRect area = p.window.screen()->availableGeometry();
    p.window.move(area.right() - 100, area.top() + 40);
    p.window.setFrame(frameOf(960, 432)); // much wider: would run off the right edge
    const QRect frame = p.window.frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QCOMPARE(frame.right(), area.right());
}

void PhoneWindowsTest::preview_unavailable_thenFrame_showsThePicture()
{
    Preview p;
    QVERIFY(p.show());
    p.window.showUnavailable();
    QCOMPARE(canvasMessage(p.window), QStringLiteral("Preview unavailable"));
    p.window.setFrame(frameOf(432, 960));
    QVERIFY(canvasHasFrame(p.window));
    p.window.clearFrame();
    QVERIFY(!canvasHasFrame(p.window));
    QCOMPARE(canvasMessage(p.window), QStringLiteral("Waiting for preview…"));
}

void PhoneWindowsTest::preview_stopTwice_oneRequest_untilShowWaiting()
{
    Preview p;
    QVERIFY(p.show());
    auto* stop = p.window.findChild<QPushButton*>(QStringLiteral("phonePreviewStopButton"));
    QTest::mouseClick(stop, Qt::LeftButton);
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(p.stops.size(), 1);
    QVERIFY(!stop->isEnabled());
    p.window.showWaiting();
    QVERIFY(stop->isEnabled());
    QTest::mouseClick(stop, Qt::LeftButton);
    QCOMPARE(p.stops.size(), 2);
}

void PhoneWindowsTest::preview_closed_hidesAndShowsAgain()
{
    Preview p;
    QVERIFY(p.show());
    QVERIFY(!p.window.close()); // the close is refused: the window only hides
    QVERIFY(!p.window.isVisible());
    QCOMPARE(p.visibility.last().first().toBool(), false);
    QVERIFY(p.show());
    QCOMPARE(p.visibility.last().first().toBool(), true);
    p.window.setFrame(frameOf(432, 960));
    QVERIFY(canvasHasFrame(p.window));
}

void PhoneWindowsTest::preview_agentButtons_closeAndMinimise_reportHidden()
{
    Preview p;
    QVERIFY(p.show());
    auto* closeButton = p.window.findChild<QToolButton*>(QStringLiteral("qwkCloseButton"));
    auto* minimiseButton = p.window.findChild<QToolButton*>(QStringLiteral("qwkMinimizeButton"));
    QVERIFY(closeButton && minimiseButton);
    // Left of the title, clear of the stop button.
    auto* title = p.window.findChild<QLabel*>(QStringLiteral("phonePreviewWindowTitle"));
    auto* stop = p.window.findChild<QPushButton*>(QStringLiteral("phonePreviewStopButton"));
    const QRect buttons(minimiseButton->parentWidget()->mapTo(&p.window, QPoint()), minimiseButton->parentWidget()->size());
    QVERIFY(buttons.right() < title->mapTo(&p.window, QPoint()).x());
    QVERIFY(buttons.right() < stop->mapTo(&p.window, QPoint()).x());
    QVERIFY(!p.window.findChild<QPushButton*>(QStringLiteral("phonePreviewCloseButton"))->isVisible());

    QTest::mouseClick(minimiseButton, Qt::LeftButton);
    QVERIFY(SCTestEnv::waitFor([&] { return p.visibility.size() == 2; }, kUiWaitMs));
    QCOMPARE(p.visibility.last().first().toBool(), false);
    p.window.showNormal();
    QVERIFY(SCTestEnv::waitFor([&] { return p.visibility.size() == 3; }, kUiWaitMs));
    QCOMPARE(p.visibility.last().first().toBool(), true);

    QTest::mouseClick(closeButton, Qt::LeftButton);
    QVERIFY(!p.window.isVisible());
    QCOMPARE(p.visibility.size(), 4);
    QCOMPARE(p.visibility.last().first().toBool(), false);
}

void PhoneWindowsTest::preview_titleTooltip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("no name") << QString() << QStringLiteral("Phone Preview");
    QTest::newRow("blanks only") << QStringLiteral("   ") << QStringLiteral("Phone Preview");
    QTest::newRow("name, trimmed") << QStringLiteral(" Test Phone X1 ") << QStringLiteral("Phone Preview\nTest Phone X1");
}

void PhoneWindowsTest::preview_titleTooltip()
{
    QFETCH(QString, name);
    QFETCH(QString, tooltip);
    SCPhonePreviewWindow window;
    window.setDeviceName(name);
    auto* title = window.findChild<QLabel*>(QStringLiteral("phonePreviewWindowTitle"));
    QCOMPARE(title->toolTip(), tooltip);
    QCOMPARE(title->accessibleDescription(), name.trimmed());
}

void PhoneWindowsTest::preview_languageChange_retranslates()
{
    SCTranslator translator;
    QVERIFY(translator.load(QStringLiteral("de_DE")));
    QCoreApplication::installTranslator(&translator);
    Preview p;
    QVERIFY(p.show());
    QCOMPARE(p.window.windowTitle(), QStringLiteral("Telefonvorschau"));
    QVERIFY(translator.load(QStringLiteral("en_US"))); // windows hear of it through a posted event
    QVERIFY(SCTestEnv::waitFor([&] { return p.window.windowTitle() == QStringLiteral("Phone Preview"); }, kUiWaitMs));
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(canvasMessage(p.window), QStringLiteral("Waiting for preview…"));
}

void PhoneWindowsTest::dialog_iPhoneTab_noDiscovery()
{
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::IPhone));
    QTest::qWait(3 * kTestPollMs);
    QVERIFY(phone->adbCallsWith(QStringLiteral("devices")).isEmpty());
    QVERIFY(d.button("iphoneTabButton")->isChecked());
    QVERIFY(!d.button("androidTabButton")->isChecked());
    QCOMPARE(d.dialog.findChild<QStackedWidget*>(QStringLiteral("phoneSetupSteps"))->currentIndex(), 0);
    QVERIFY(!d.combo()->isVisible());
    QCOMPARE(d.primary()->text(), QStringLiteral("Use iPhone"));
    QVERIFY(d.primary()->isEnabled());
    QCOMPARE(d.status(), QStringLiteral("Recording begins when Screen Mirroring connects."));
    QCOMPARE(d.state(), QStringLiteral("neutral"));
}

void PhoneWindowsTest::dialog_listing_itemsAndStatus_data()
{
    QTest::addColumn<QByteArray>("listing");
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("state");

    const QString waiting = QStringLiteral("Waiting for a phone. Check USB debugging and your data cable.");
    const QString unauthorized = QStringLiteral("Phone found. Unlock it and accept Allow USB debugging.");
    const QString offline = QStringLiteral("Phone offline. Unlock it and reconnect the USB cable.");
    QTest::newRow("name and the serial's last five") << QByteArray("ZX1G12345 device model:Test_Phone_X1\n")
                                                     << QStringList { "Test Phone X1 · 12345" } << kReady << "ready";
    QTest::newRow("name equal to the serial") << QByteArray("ABC123DEF device usb:1-1\n")
                                              << QStringList { "ABC123DEF" } << kReady << "ready";
    QTest::newRow("empty name") << QByteArray("R58N12ABCDE device model:\n") << QStringList { "Android Phone · ABCDE" }
                                << kReady << "ready";
    QTest::newRow("short serial") << QByteArray("A1 device model:Pixel\n") << QStringList { "Pixel · A1" } << kReady
                                  << "ready";
    QTest::newRow("usable beside unauthorized")
        << QByteArray("U1 unauthorized\nP7SERIAL device model:Pixel_7\n") << QStringList { "Pixel 7 · ERIAL" } << kReady
        << "ready";
    QTest::newRow("unauthorized wins over offline") << QByteArray("O1 offline\nU1 unauthorized\n")
                                                    << QStringList { kPlaceholder } << unauthorized << "waiting";
    QTest::newRow("offline only") << QByteArray("O1 offline\n") << QStringList { kPlaceholder } << offline << "waiting";
    QTest::newRow("state is case-sensitive") << QByteArray("D1 Device\n") << QStringList { kPlaceholder } << waiting
                                             << "waiting";
    QTest::newRow("nothing connected") << QByteArray() << QStringList { kPlaceholder } << waiting << "waiting";
}

void PhoneWindowsTest::dialog_listing_itemsAndStatus()
{
    QFETCH(QByteArray, listing);
    QFETCH(QStringList, items);
    QFETCH(QString, status);
    QFETCH(QString, state);
    phone->set(QStringLiteral("devices"), "List of devices attached\n" + listing);
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(d.waitForStatus(status));
    QCOMPARE(d.items(), items);
    QCOMPARE(d.state(), state);
    const bool usable = state == QLatin1String("ready");
    QCOMPARE(d.combo()->isEnabled(), usable);
    QCOMPARE(d.primary()->isEnabled(), usable);
    QCOMPARE(d.primary()->text(), QStringLiteral("Use this phone"));
    QVERIFY(d.combo()->isVisible());
    QCOMPARE(d.dialog.findChild<QStackedWidget*>(QStringLiteral("phoneSetupSteps"))->currentIndex(), 1);
}

void PhoneWindowsTest::dialog_selection_keptAcrossRefreshes()
{
    phone->set(QStringLiteral("devices"), "List of devices attached\nAAAAA1 device model:A\nBBBBB2 device model:B\n");
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(SCTestEnv::waitFor([&] { return d.combo()->count() == 2; }, kListingWaitMs));
    d.combo()->setCurrentIndex(1);

    phone->set(QStringLiteral("devices"),
        "List of devices attached\nCCCCC3 device model:C\nBBBBB2 device model:B\nAAAAA1 device model:A\n");
    QVERIFY(SCTestEnv::waitFor([&] { return d.combo()->count() == 3; }, kListingWaitMs));
    QCOMPARE(d.combo()->currentText(), QStringLiteral("B · BBBB2"));

    phone->set(QStringLiteral("devices"), "List of devices attached\nCCCCC3 device model:C\nAAAAA1 device model:A\n");
    QVERIFY(SCTestEnv::waitFor([&] { return d.combo()->count() == 2; }, kListingWaitMs));
    QCOMPARE(d.combo()->currentIndex(), 0);
    QCOMPARE(d.combo()->currentText(), QStringLiteral("C · CCCC3"));
}

void PhoneWindowsTest::dialog_useThisPhone_emitsSerialAndName()
{
    phone->set(QStringLiteral("devices"), "List of devices attached\nZX1G12345 device model:Test_Phone_X1\n");
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(d.waitForStatus(kReady));
    QTest::mouseClick(d.primary(), Qt::LeftButton);
    QCOMPARE(d.accepted.size(), 1);
    QCOMPARE(d.android.size(), 1);
    QCOMPARE(d.android.first(), (QVariantList { QStringLiteral("ZX1G12345"), QStringLiteral("Test Phone X1") }));
    QVERIFY(!d.dialog.isVisible());
}

void PhoneWindowsTest::dialog_staleAnswers_areDropped_data()
{
    QTest::addColumn<bool>("bySwitchingTabs");
    QTest::newRow("hidden and shown again") << false;
    QTest::newRow("tabs switched back and forth") << true;
}

// The listing hangs, so every answer here is one the test hands over as the recorder's signal.
void PhoneWindowsTest::dialog_staleAnswers_areDropped()
{
    QFETCH(bool, bySwitchingTabs);
    phone->set(QStringLiteral("devices.hang"));
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(SCTestEnv::waitFor([&] { return !phone->adbCallsWith(QStringLiteral("devices")).isEmpty(); }, kListingWaitMs));
    const Devices devices { { QStringLiteral("SERIAL1"), QStringLiteral("Phone One"), QStringLiteral("device") } };

    if (bySwitchingTabs) {
        QTest::mouseClick(d.button("iphoneTabButton"), Qt::LeftButton);
        QTest::mouseClick(d.button("androidTabButton"), Qt::LeftButton);
    } else {
        d.dialog.hide();
        emit d.recorder->devicesRefreshed(devices); // the answer arrives while hidden
        QCOMPARE(d.items(), QStringList { kPlaceholder });
        QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    }
    QCOMPARE(d.status(), kLooking);
    if (bySwitchingTabs) {
        emit d.recorder->devicesRefreshed(devices); // answers the request of the earlier tab visit
        QCOMPARE(d.status(), kLooking);
        QCOMPARE(d.items(), QStringList { kPlaceholder });
    }
    // The next tick asks again; its answer is taken.
    QVERIFY(SCTestEnv::waitFor(
        [&] {
            emit d.recorder->devicesRefreshed(devices);
            return d.status() == kReady;
        },
        kUiWaitMs));
    QCOMPARE(d.items(), QStringList { QStringLiteral("Phone One · RIAL1") });
    // Answers nobody asked for change nothing.
    emit d.recorder->devicesRefreshed({});
    emit d.recorder->deviceDiscoveryFailed(QStringLiteral("late failure"));
    QCOMPARE(d.status(), kReady);
}

void PhoneWindowsTest::dialog_sameTabClick_keepsTheList()
{
    phone->set(QStringLiteral("devices"), "List of devices attached\nZX1G12345 device model:Test_Phone_X1\n");
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(d.waitForStatus(kReady));
    QTest::mouseClick(d.button("androidTabButton"), Qt::LeftButton);
    QCOMPARE(d.status(), kReady);
    QVERIFY(d.button("androidTabButton")->isChecked());
    QCOMPARE(d.items(), QStringList { QStringLiteral("Test Phone X1 · 12345") });
}

void PhoneWindowsTest::dialog_listingFails_retryRestarts()
{
    phone->set(QStringLiteral("devices"), "List of devices attached\nZX1G12345 device model:Test_Phone_X1\n");
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(d.waitForStatus(kReady));

    phone->set(QStringLiteral("devices.exit"), "1");
    const QString failure = QStringLiteral("Could not find Android phones. Check the USB connection and try again.");
    QVERIFY(d.waitForStatus(failure));
    QCOMPARE(d.state(), QStringLiteral("error"));
    QCOMPARE(d.primary()->text(), QStringLiteral("Retry"));
    QVERIFY(d.primary()->isEnabled());
    QVERIFY(!d.combo()->isEnabled());
    QCOMPARE(d.items(), QStringList { QStringLiteral("Test Phone X1 · 12345") }); // kept, disabled
    // Polling has stopped.
    const int listings = phone->adbCallsWith(QStringLiteral("devices")).size();
    QTest::qWait(4 * kTestPollMs);
    QCOMPARE(phone->adbCallsWith(QStringLiteral("devices")).size(), listings);

    phone->remove(QStringLiteral("devices.exit"));
    QTest::keyClick(&d.dialog, Qt::Key_Return); // the primary button, reading "Retry"
    QVERIFY(d.waitForStatus(kReady));
    QCOMPARE(d.accepted.size(), 0);
    QVERIFY(d.combo()->isEnabled());
}

void PhoneWindowsTest::dialog_androidRecordingActive_stopsPolling()
{
    phone->set(QStringLiteral("sdk"), "29\n"); // screenrecord mode; no video ever comes: it stays waiting
    Dialog d(*phone);
    QString error;
    const QString path = QDir(SCTestEnv::sandbox()).filePath(QStringLiteral("recordings/active.mp4"));
    QVERIFY2(d.recorder->start(QStringLiteral("FAKE001"), path, &error), qPrintable(error));
    QVERIFY(d.recorder->isActive());
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QCOMPARE(d.status(), QStringLiteral("Stop the current recording before connecting another phone."));
    QCOMPARE(d.state(), QStringLiteral("error"));
    QCOMPARE(d.primary()->text(), QStringLiteral("Retry"));
    QTest::qWait(4 * kTestPollMs);
    QVERIFY(phone->adbCallsWith(QStringLiteral("devices")).isEmpty());
}

void PhoneWindowsTest::dialog_recorderDestroyed_offersRetry()
{
    phone->set(QStringLiteral("devices.hang"));
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(SCTestEnv::waitFor([&] { return !phone->adbCallsWith(QStringLiteral("devices")).isEmpty(); }, kListingWaitMs));
    d.recorder.reset();
    QCOMPARE(d.status(), kUnavailable);
    QCOMPARE(d.state(), QStringLiteral("error"));
    QCOMPARE(d.primary()->text(), QStringLiteral("Retry"));
    QTest::mouseClick(d.primary(), Qt::LeftButton);
    QCOMPARE(d.status(), kUnavailable);
    QCOMPARE(d.primary()->text(), QStringLiteral("Retry"));
    QCOMPARE(d.accepted.size(), 0);
}

void PhoneWindowsTest::dialog_withoutRecorder_reportsUnavailable()
{
    SCPhoneConnectionDialog dialog(nullptr);
    dialog.setPhoneType(SCPhoneConnectionDialog::Android);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("phoneStatusLabel"))->text(), kUnavailable);
    QCOMPARE(dialog.findChild<QPushButton*>(QStringLiteral("phonePrimaryButton"))->text(), QStringLiteral("Retry"));
}

void PhoneWindowsTest::dialog_longStatus_wrapsAndTheHeightFollows()
{
    phone->set(QStringLiteral("devices.hang"));
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::Android));
    QVERIFY(SCTestEnv::waitFor([&] { return !phone->adbCallsWith(QStringLiteral("devices")).isEmpty(); }, kListingWaitMs));
    QTest::qWait(0);
    const QSize before = d.dialog.size();
    emit d.recorder->deviceDiscoveryFailed(QStringLiteral("A long failure text. ").repeated(12));
    QCOMPARE(d.state(), QStringLiteral("error"));
    QVERIFY(SCTestEnv::waitFor([&] { return d.dialog.height() > before.height(); }, kUiWaitMs));
    QCOMPARE(d.dialog.width(), before.width());

    // Narrower: the steps wrap and the height still fits the content.
    d.dialog.resize(480, d.dialog.height());
    QVERIFY(SCTestEnv::waitFor([&] {
        return d.primary()->mapTo(&d.dialog, QPoint(0, d.primary()->height())).y() + 18 == d.dialog.height();
    }, kUiWaitMs));
    QCOMPARE(d.dialog.width(), 480);
}

void PhoneWindowsTest::dialog_keys_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("Return on the iPhone tab") << int(SCPhoneConnectionDialog::IPhone) << int(Qt::Key_Return) << "iphone";
    QTest::newRow("Enter on the Android tab with a phone")
        << int(SCPhoneConnectionDialog::Android) << int(Qt::Key_Enter) << "android";
    QTest::newRow("Escape on the iPhone tab") << int(SCPhoneConnectionDialog::IPhone) << int(Qt::Key_Escape) << "rejected";
    QTest::newRow("Escape on the Android tab") << int(SCPhoneConnectionDialog::Android) << int(Qt::Key_Escape)
                                               << "rejected";
}

void PhoneWindowsTest::dialog_keys()
{
    QFETCH(int, type);
    QFETCH(int, key);
    QFETCH(QString, outcome);
    phone->set(QStringLiteral("devices"), "List of devices attached\nZX1G12345 device model:Test_Phone_X1\n");
    Dialog d(*phone);
    QVERIFY(d.show(SCPhoneConnectionDialog::PhoneType(type)));
    if (type == SCPhoneConnectionDialog::Android)
        QVERIFY(d.waitForStatus(kReady));
    d.combo()->setFocus();
    QTest::keyClick(d.dialog.focusWidget() ? d.dialog.focusWidget() : &d.dialog, Qt::Key(key));
    QCOMPARE(d.accepted.size(), outcome == QLatin1String("rejected") ? 0 : 1);
    QCOMPARE(d.rejected.size(), outcome == QLatin1String("rejected") ? 1 : 0);
    QCOMPARE(d.iphone.size(), outcome == QLatin1String("iphone") ? 1 : 0);
    QCOMPARE(d.android.size(), outcome == QLatin1String("android") ? 1 : 0);
}

void PhoneWindowsTest::dialog_closeButtons_reject()
{
    for (const char* name : { "phoneCancelButton", "qwkCloseButton" }) {
        Dialog d(*phone);
        QVERIFY(d.show(SCPhoneConnectionDialog::IPhone));
        auto* button = d.dialog.findChild<QAbstractButton*>(QLatin1String(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(d.rejected.size(), 1);
        QVERIFY(!d.dialog.isVisible());
    }
    // Only a close button: a minimised modal dialog would block the user.
    SCPhoneConnectionDialog dialog(nullptr);
    QVERIFY(!dialog.findChild<QToolButton*>(QStringLiteral("qwkMinimizeButton")));
}

QTEST_MAIN(PhoneWindowsTest)
#include "tst-phone-windows.moc"
