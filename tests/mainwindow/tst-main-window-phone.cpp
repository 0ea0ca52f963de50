// The main window's phone unit on the offscreen platform with a fake engine: the capture page per
// state, the refusals, and whole runs of the real phone recorders over a fake adb and a stand-in
// AirPlay receiver, from the connection dialog to the files page.

#include "platform/macos-permission-handler-fake.h"
#include "phones/sc-airplay-recorder.h"
#include "phones/sc-android-recorder.h"
#include "phones/sc-phone-connection-dialog.h"
#include "phones/sc-phone-preview-canvas.h"
#include "phones/sc-phone-preview-window.h"
#include "sc-fake-phone.h"
#include "sc-main-window-fixture.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>
#include <QHostAddress>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

// Lets every event already queued be handled, and those its handlers queue in turn: two rounds of
// a queued marker, each run only after what was posted before it.
bool handleQueuedEvents(QObject* context)
{
    for (int round = 0; round < 2; ++round) {
        auto ran = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(context, [ran] { *ran = true; }, Qt::QueuedConnection);
        if (!SCTestEnv::waitFor([ran] { return *ran; }, 5000))
            return false;
    }
    return true;
}

constexpr int kRunWaitMs = 30000; // real processes on a loaded machine
const QString kSerial = QStringLiteral("ZX1G12345");
const QString kImages = QStringLiteral(":/res/forms/images/");
const QString kFakeReceiver = QStringLiteral(ZENTRAVO_SOURCE_DIR "/tests/airplay/fake-uxplay");

// The window with the phone unit's state in reach; `fakeRecorderActive` 0 or 1 stands in for the
// recorders' activity, -1 asks the real recorders.
class PhoneWindow : public SCMainWindow {
public:
    explicit PhoneWindow(SCMainWindowServices services)
        : SCMainWindow(std::move(services))
    {
    }

    int fakeRecorderActive = -1;
    bool isExternalRecorderActive() const override
    {
        return fakeRecorderActive < 0 ? SCMainWindow::isExternalRecorderActive() : fakeRecorderActive == 1;
    }

    using SCMainWindow::airPlayCaptureEnabled;
    using SCMainWindow::airPlayRecorder;
    using SCMainWindow::androidCaptureEnabled;
    using SCMainWindow::androidDeviceName;
    using SCMainWindow::androidRecorder;
    using SCMainWindow::androidSerial;
    using SCMainWindow::captureRatioItemCount;
    using SCMainWindow::countdownWidget;
    using SCMainWindow::isRecording;
    using SCMainWindow::isPhoneCaptureEnabled;
    using SCMainWindow::outputPath;
    using SCMainWindow::phoneChosen;
    using SCMainWindow::phoneConnectionDialog;
    using SCMainWindow::phoneKind;
    using SCMainWindow::phonePreviewWindow;
    using SCMainWindow::phoneStopRequested;
    using SCMainWindow::setAirPlayCaptureEnabled;
    using SCMainWindow::setAndroidCaptureEnabled;
    using SCMainWindow::showPhoneConnectionDialog;
    using SCMainWindow::showPhonePreview;
    using SCMainWindow::startAndroidRecording;
    using SCMainWindow::startRecording;
    using SCMainWindow::updatePhoneCaptureHint;

    OBSWrapper& engine() { return *obsWrapper; }

    template <typename T = QWidget>
    T* child(const char* name) const
    {
        return findChild<T*>(QLatin1String(name));
    }
    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QString text(const char* name) const { return child<QLabel>(name)->text(); }
    QString page() const { return child<QStackedWidget>("mainFunctionPages")->currentWidget()->objectName(); }
    QString statusState() const { return child("phoneStatusWidget")->property("state").toString(); }
    QString selectedPath() const
    {
        return child<QListView>("fileListView")->currentIndex().data(SCFileManager::kPathRole).toString();
    }
};

SCPhonePreviewCanvas* previewCanvas(QWidget* preview)
{
    for (QWidget* widget : preview->findChildren<QWidget*>()) {
        if (auto* canvas = dynamic_cast<SCPhonePreviewCanvas*>(widget))
            return canvas;
    }
    return nullptr;
}

QImage filled(const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool sameIcon(const QIcon& icon, const QString& file)
{
    return icon.pixmap(QSize(16, 16)).toImage() == QIcon(kImages + file).pixmap(QSize(16, 16)).toImage();
}

// Plays the phone side of the preview's forwarded port: every connection gets `payload`.
class PhoneStreamServer : public QTcpServer {
public:
    explicit PhoneStreamServer(const QByteArray& payload)
    {
        listen(QHostAddress(QHostAddress::LocalHost), 0);
        connect(this, &QTcpServer::newConnection, this, [this, payload] {
            while (QTcpSocket* socket = nextPendingConnection())
                socket->write(payload);
        });
    }
};

void writeExecutable(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
    file.close();
    file.setPermissions(file.permissions() | QFileDevice::ExeOwner);
}

// A tools folder holding the stand-in AirPlay receiver with its scenario, and the real ffprobe and ffmpeg.
class ReceiverTools {
public:
    explicit ReceiverTools(const QString& scenario)
    {
        QFile::copy(kFakeReceiver, path(QStringLiteral("uxplay")));
        writeExecutable(path(QStringLiteral("scenario.sh")), scenario.toUtf8());
        for (const QString& tool : { QStringLiteral("ffprobe"), QStringLiteral("ffmpeg") })
            QFile::link(QStandardPaths::findExecutable(tool), path(tool));
    }

    QString folder() const { return root.path(); }
    QString path(const QString& name) const { return root.filePath(name); }

private:
    QTemporaryDir root { SCTestEnv::sandbox() + QStringLiteral("/receiver-XXXXXX") };
};

}

class PhoneUnitTest : public QObject {
    Q_OBJECT

    SCFakeEngine::Log log;
    std::unique_ptr<SCFakePhone> phone;
    // Title and text of every message window, answered with Ok.
    QStringList messages;
    QString saveFolder;

    std::unique_ptr<PhoneWindow> makeWindow(const QString& phoneTools = {})
    {
        SCMainWindowServices services = fakeServices(log);
        services.phoneToolsFolder = phoneTools.isEmpty() ? phone->toolsFolder() : phoneTools;
        auto window = std::make_unique<PhoneWindow>(std::move(services));
        QCoreApplication::processEvents();
        return window;
    }

    // A window whose chosen phone is the fake Android phone, on the capture page.
    std::unique_ptr<PhoneWindow> androidWindow(const QString& name = QStringLiteral("Test Phone X1"))
    {
        auto window = makeWindow();
        window->androidSerial = kSerial;
        window->androidDeviceName = name;
        window->setAndroidCaptureEnabled(true);
        return window;
    }

private Q_SLOTS:
    void initTestCase()
    {
        SCLogger::instance()->initialize(QString());
    }

    void init()
    {
        saveFolder = clearStoreRecordingAtOnce();
        phone = std::make_unique<SCFakePhone>();
        answerMessagesWithOkKeepingTexts(messages);
    }

    void cleanup()
    {
        SCMessageWindow::setResponder({});
        phone.reset();
    }

    void construction_badgeConnectButtonsAndNoPhone()
    {
        auto window = makeWindow();
        auto* badge = window->child("androidRecordingDurationWidget");
        QVERIFY(badge);
        QCOMPARE(badge->parentWidget()->objectName(), QStringLiteral("phonePreviewWidget"));
        QCOMPARE(window->child<QBoxLayout>("phonePreviewLayout")->indexOf(badge), 4);
        QCOMPARE(badge->size(), QSize(116, 30));
        QVERIFY(badge->isHidden());
        QCOMPARE(window->text("androidRecordingDurationLabel"), QStringLiteral("00:00:00"));
        QCOMPARE(window->child("androidRecordingDurationDot")->size(), QSize(8, 8));
        for (const char* name : { "connectIPhoneBtn", "connectAndroidBtn" }) {
            QCOMPARE(window->button(name)->layoutDirection(), Qt::RightToLeft);
            QCOMPARE(window->button(name)->iconSize(), QSize(10, 10));
            QVERIFY(sameIcon(window->button(name)->icon(), QStringLiteral("right-arrow.svg")));
        }
        QCOMPARE(window->captureRatioItemCount, window->child<QComboBox>("captureRatioComboBox")->count());
        QVERIFY(!window->isExternalRecorderActive());

        // No phone chosen: the phone tab shows the connect page, and its start button does nothing.
        QTest::mouseClick(window->button("phoneTab"), Qt::LeftButton);
        QCOMPARE(window->page(), QStringLiteral("phonePage"));
        QVERIFY(!window->isPhoneCaptureEnabled());
        window->button("phoneStartBtn")->click();
        QVERIFY(window->outputPath.isEmpty());
        QVERIFY(messages.isEmpty());
    }

    // The capture page's widgets for each phone kind and state.
    void captureHint_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("dot");
        QTest::addColumn<QString>("startText");
        QTest::addColumn<QString>("startIcon");
        // Enabled, in order: recordPhoneBtn, phonePreviewBtn, phoneStartBtn, phoneOutputLocationBtn;
        // then whether phoneGuidanceWidget shows.
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("hint");

        const QString android = QStringLiteral("Keep your phone unlocked and connected by USB.");
        const QString iphoneIdle = QStringLiteral("Click Start Recording, then on your iPhone:");
        const QString iphoneBusy = QStringLiteral("On your iPhone (on the same Wi-Fi):");
        const QString record = QStringLiteral("record-action.svg");
        const QString stop = QStringLiteral("toolbar-stop.svg");
        QTest::newRow("android ready") << "android" << "ready" << "Test Phone X1" << "Ready to record" << "ready"
                                       << "Start Recording" << record << "1011 1" << android;
        QTest::newRow("android, no name") << "android-unnamed" << "ready" << "Android Phone" << "Ready to record"
                                          << "ready" << "Start Recording" << record << "1011 1" << android;
        QTest::newRow("android waiting") << "android" << "waiting" << "Test Phone X1" << "Connecting to Android"
                                         << "waiting" << "Cancel" << stop << "0010 1" << android;
        QTest::newRow("android recording") << "android" << "recording" << "Test Phone X1" << "Recording in progress"
                                           << "recording" << "Stop Recording" << stop << "0110 0" << android;
        QTest::newRow("android stop requested") << "android" << "stopping" << "Test Phone X1" << "Recording in progress"
                                                << "recording" << "Stop Recording" << stop << "0000 0" << android;
        QTest::newRow("android countdown") << "android" << "countdown" << "Test Phone X1" << "Ready to record" << "ready"
                                           << "Start Recording" << record << "0000 1" << android;
        QTest::newRow("iphone ready") << "iphone" << "ready" << "iPhone via AirPlay" << "Ready to record" << "ready"
                                      << "Start Recording" << record << "1011 1" << iphoneIdle;
        QTest::newRow("iphone waiting") << "iphone" << "waiting" << "iPhone via AirPlay" << "Waiting for iPhone"
                                        << "waiting" << "Cancel" << stop << "0010 1" << iphoneBusy;
        QTest::newRow("iphone recording") << "iphone" << "recording" << "iPhone via AirPlay" << "Recording in progress"
                                          << "recording" << "Stop Recording" << stop << "0110 0" << iphoneBusy;
        QTest::newRow("iphone stop requested") << "iphone" << "stopping" << "iPhone via AirPlay"
                                               << "Recording in progress" << "recording" << "Stop Recording" << stop
                                               << "0000 0" << iphoneBusy;
        QTest::newRow("iphone countdown") << "iphone" << "countdown" << "iPhone via AirPlay" << "Ready to record"
                                          << "ready" << "Start Recording" << record << "0000 1" << iphoneIdle;
    }

    void captureHint()
    {
        QFETCH(QString, kind);
        QFETCH(QString, state);
        QFETCH(QString, title);
        QFETCH(QString, status);
        QFETCH(QString, dot);
        QFETCH(QString, startText);
        QFETCH(QString, startIcon);
        QFETCH(QString, enabled);
        QFETCH(QString, hint);
        const bool android = kind.startsWith(QStringLiteral("android"));
        ReceiverTools receiver(QStringLiteral("wait_for_stop\n"));
        auto window = android ? androidWindow(kind == QStringLiteral("android") ? QStringLiteral("Test Phone X1") : QString())
                              : makeWindow(receiver.folder());
        if (!android)
            window->setAirPlayCaptureEnabled(true);
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));

        const auto check = [&] {
            QCOMPARE(window->text("phoneDeviceName"), title);
            QCOMPARE(window->text("phoneCaptureHintLabel"), hint);
            QCOMPARE(window->text("phoneRouteLabel"),
                android ? QStringLiteral("Phone audio is available on Android 11+.")
                        : QStringLiteral("Control Center  ›  Screen Mirroring  ›  Zentravo"));
            QCOMPARE(window->text("phoneRecordingStatusLabel"), status);
            QCOMPARE(window->statusState(), dot);
            QCOMPARE(window->button("phoneStartBtn")->text(), startText);
            QVERIFY(sameIcon(window->button("phoneStartBtn")->icon(), startIcon));
            QString flags;
            for (const char* name : { "recordPhoneBtn", "phonePreviewBtn", "phoneStartBtn", "phoneOutputLocationBtn" })
                flags += window->button(name)->isEnabled() ? u'1' : u'0';
            flags += QStringLiteral(" ") + (window->child("phoneGuidanceWidget")->isHidden() ? u'0' : u'1');
            QCOMPARE(flags, enabled);
            QLabel* icon = window->child<QLabel>("phoneDeviceIcon");
            QVERIFY(!icon->hasScaledContents());
            const QString iconFile = android ? QStringLiteral("android-phone.svg") : QStringLiteral("iphone-airplay.svg");
            QCOMPARE(icon->pixmap().toImage(), QIcon(kImages + iconFile).pixmap(icon->size(), window->devicePixelRatioF()).toImage());
            QCOMPARE(window->child("androidRecordingDurationWidget")->isHidden(),
                state != QStringLiteral("recording") && state != QStringLiteral("stopping"));
        };

        if (state == QStringLiteral("countdown")) {
            // The page while the Start button's own countdown runs; the recording hotkey then cancels it.
            QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 3);
            bool seen = false;
            QTimer::singleShot(0, window.get(), [&] {
                seen = window->countdownWidget != nullptr;
                check();
                window->onRecordingHotkey();
            });
            window->button("phoneStartBtn")->click();
            QVERIFY(seen);
            QVERIFY(!window->isExternalRecorderActive());
            return;
        }
        if (state != QStringLiteral("ready"))
            window->fakeRecorderActive = 1;
        if (state == QStringLiteral("recording") || state == QStringLiteral("stopping"))
            window->updateRecordingStatus(0);
        if (state == QStringLiteral("stopping"))
            window->phoneStopRequested = true;
        window->updatePhoneCaptureHint();
        check();
    }

    // Each call is refused while the window is busy; a pick in the dialog during a countdown or an
    // engine recording stores the phone but leaves the capture off.
    void refusals_data()
    {
        QTest::addColumn<QString>("busy");
        QTest::addColumn<bool>("pickStored");
        QTest::newRow("screen recording") << "screen" << false;
        QTest::newRow("phone recorder active") << "phone" << false;
        QTest::newRow("countdown") << "countdown" << true;
        QTest::newRow("engine records") << "engine" << true;
    }

    void refusals()
    {
        QFETCH(QString, busy);
        QFETCH(bool, pickStored);
        auto window = makeWindow();
        window->showPhoneConnectionDialog(SCPhoneConnectionDialog::IPhone);
        QPointer<SCPhoneConnectionDialog> dialog = window->phoneConnectionDialog;
        QVERIFY(dialog && dialog->isVisible());
        dialog->hide(); // the dialog stays, as it would behind a countdown started from the hotkey
        const auto refused = [&] {
            const QString page = window->page();
            window->androidSerial = kSerial;
            window->setAndroidCaptureEnabled(true);
            window->setAirPlayCaptureEnabled(true);
            QVERIFY(!window->isPhoneCaptureEnabled());
            QVERIFY(!window->phoneChosen);
            QCOMPARE(window->page(), page);

            window->androidSerial.clear();
            Q_EMIT dialog->androidSelected(QStringLiteral("NEW00001"), QStringLiteral("New Phone"));
            QCOMPARE(window->androidSerial, pickStored ? QStringLiteral("NEW00001") : QString());
            QCOMPARE(window->androidDeviceName, pickStored ? QStringLiteral("New Phone") : QString());
            QVERIFY(!window->androidCaptureEnabled);
            QVERIFY(!QSettings().contains(QStringLiteral("recording/androidDevice")));

            delete dialog.data();
            window->showPhoneConnectionDialog(SCPhoneConnectionDialog::Android);
            QVERIFY(!window->phoneConnectionDialog);
            window->showPhonePreview();
            QVERIFY(!window->phonePreviewWindow);
        };
        if (busy == QStringLiteral("countdown")) {
            // The calls come while a screen recording's own countdown runs; the hotkey then cancels it.
            FakePermissionHandler permissions;
            permissions.setScreenRecordingGranted(true);
            QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 3);
            bool seen = false;
            QTimer::singleShot(0, window.get(), [&] {
                seen = window->countdownWidget != nullptr;
                refused();
                window->onRecordingHotkey();
            });
            window->startRecording(false);
            QVERIFY(seen);
            return;
        }
        if (busy == QStringLiteral("screen")) {
            window->engine().startRecording();
            QVERIFY(window->isRecording);
        } else if (busy == QStringLiteral("phone")) {
            window->fakeRecorderActive = 1;
        } else {
            window->engine().startRecording();
            window->isRecording = false;
        }
        refused();
    }

    void enabling_serialNeededFalseKeepsPageAndPhoneTabReenables()
    {
        auto window = makeWindow();
        window->setAndroidCaptureEnabled(true); // no serial yet
        QVERIFY(!window->androidCaptureEnabled);
        QCOMPARE(window->page(), QStringLiteral("recordingPage"));

        window->androidSerial = kSerial;
        window->setAndroidCaptureEnabled(true);
        QVERIFY(window->androidCaptureEnabled && window->phoneChosen);
        QCOMPARE(window->phoneKind, 1);
        QCOMPARE(QSettings().value(QStringLiteral("recording/androidDevice")).toString(), kSerial);
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));
        QVERIFY(window->button("phoneTab")->isChecked());
        QVERIFY(!window->button("recordingTab")->isChecked());

        window->setAirPlayCaptureEnabled(true);
        QVERIFY(window->airPlayCaptureEnabled && !window->androidCaptureEnabled);
        QCOMPARE(window->phoneKind, 0);
        window->setAndroidCaptureEnabled(true);
        QTest::mouseClick(window->button("fileTab"), Qt::LeftButton);
        window->setAndroidCaptureEnabled(false);
        QVERIFY(!window->androidCaptureEnabled && !window->airPlayCaptureEnabled);
        QCOMPARE(window->page(), QStringLiteral("filesPage"));

        // The recording tab switches the capture off; the phone tab switches the chosen kind on again.
        QTest::mouseClick(window->button("recordingTab"), Qt::LeftButton);
        QVERIFY(!window->isPhoneCaptureEnabled());
        QTest::mouseClick(window->button("phoneTab"), Qt::LeftButton);
        QVERIFY(window->androidCaptureEnabled);
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));
        QCOMPARE(window->button("phoneStartBtn")->text(), QStringLiteral("Start Recording"));
    }

    void startWithoutSerial_warns()
    {
        auto window = makeWindow();
        window->startAndroidRecording();
        QCOMPARE(messages, QStringList { QStringLiteral("Android Recording: Select an authorized Android phone first.") });
        QVERIFY(phone->adbCalls().isEmpty());
    }

    // Frames reach the preview only from the capture's recorder, while it records and no stop was asked;
    // the window is made once, closing only hides it, and status 2 hides it.
    void preview_gatedReusedAndHidden()
    {
        auto window = androidWindow();
        window->fakeRecorderActive = 1; // waiting for video
        window->button("phonePreviewBtn")->click();
        QVERIFY(!window->phonePreviewWindow);
        Q_EMIT window->androidRecorder->previewFrameReady(filled(QSize(432, 960), Qt::red));

        window->updateRecordingStatus(0);
        QVERIFY(window->button("phonePreviewBtn")->isEnabled());
        window->button("phonePreviewBtn")->click();
        QPointer<SCPhonePreviewWindow> preview = window->phonePreviewWindow;
        QVERIFY(preview && preview->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        SCPhonePreviewCanvas* canvas = previewCanvas(preview);
        QVERIFY(canvas && canvas->currentFrame().isNull());
        Q_EMIT window->airPlayRecorder->previewFrameReady(filled(QSize(960, 432), Qt::blue));
        QVERIFY(canvas->currentFrame().isNull());
        Q_EMIT window->androidRecorder->previewFrameReady(filled(QSize(432, 960), Qt::red));
        QCOMPARE(canvas->currentFrame().size(), QSize(432, 960));
        Q_EMIT window->airPlayRecorder->previewUnavailable();
        QCOMPARE(canvas->currentFrame().size(), QSize(432, 960));
        Q_EMIT window->androidRecorder->previewUnavailable();
        QVERIFY(canvas->currentFrame().isNull());
        QCOMPARE(canvas->currentMessage(), QStringLiteral("Preview unavailable"));

        preview->close();
        QVERIFY(preview && !preview->isVisible());
        window->button("phonePreviewBtn")->click();
        QCOMPARE(window->phonePreviewWindow.data(), preview.data());
        QVERIFY(preview->isVisible());
        QCOMPARE(canvas->currentMessage(), QStringLiteral("Waiting for preview…"));

        // The preview's stop request: nothing without an active recorder, else the stop sequence,
        // asked for with a click on the preview's stop button.
        window->fakeRecorderActive = 0;
        Q_EMIT preview->stopRequested();
        QVERIFY(!window->phoneStopRequested && preview->isVisible());
        window->fakeRecorderActive = 1;
        auto* stop = preview->findChild<QPushButton*>(QStringLiteral("phonePreviewStopButton"));
        QVERIFY(stop && stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(window->phoneStopRequested);
        QVERIFY(!preview->isVisible());
        QVERIFY(!window->button("phonePreviewBtn")->isEnabled());
        Q_EMIT window->androidRecorder->previewFrameReady(filled(QSize(432, 960), Qt::red));
        QVERIFY(canvas->currentFrame().isNull());
        window->showPhonePreview();
        QVERIFY(!preview->isVisible());

        window->fakeRecorderActive = 0;
        window->updateRecordingStatus(2);
        QVERIFY(!window->phoneStopRequested && !preview->isVisible());
        QVERIFY(window->child("androidRecordingDurationWidget")->isHidden());
    }

    // The window goes while the Android recorder records: the recorder ends its processes, the
    // preview goes with the window, and nothing calls back into it.
    void android_windowDestroyedWhileRecording()
    {
        phone->set(QStringLiteral("sdk"), "30\n");
        phone->set(QStringLiteral("scrcpy-mode"), "line");
        auto window = androidWindow();
        window->button("phoneStartBtn")->click();
        QVERIFY(SCTestEnv::waitFor([&] { return window->isRecording; }, kRunWaitMs));
        QPointer<SCPhonePreviewWindow> preview = window->phonePreviewWindow;
        QVERIFY(preview);
        window.reset();
        QVERIFY(!preview);
        QCoreApplication::processEvents();
        QVERIFY(messages.isEmpty());
    }

    // A start the recorder refuses: one warning with its reason, no status, the page still ready.
    void refusedStart_oneWarningNoStatus_data()
    {
        QTest::addColumn<bool>("android");
        QTest::addColumn<QString>("message");
        QTest::newRow("android, adb missing") << true << "Android Recording: ";
        QTest::newRow("iphone, receiver cannot record") << false << "iPhone Recording: The AirPlay receiver ";
    }

    void refusedStart_oneWarningNoStatus()
    {
        QFETCH(bool, android);
        QFETCH(QString, message);
        phone->removeTool(QStringLiteral("adb"));
        // A receiver whose help lists no MP4 recording.
        ReceiverTools receiver(QStringLiteral("exit 0\n"));
        writeExecutable(receiver.path(QStringLiteral("help.txt")), "-n name   Name of the server\n");
        auto window = android ? androidWindow() : makeWindow(receiver.folder());
        if (!android)
            window->setAirPlayCaptureEnabled(true);
        const QString titleBefore = window->text("phoneDeviceName");
        QSignalSpy androidEnds(window->androidRecorder.get(), &SCAndroidRecorder::error);
        QSignalSpy airPlayEnds(window->airPlayRecorder.get(), &SCAirPlayRecorder::error);

        window->button("phoneStartBtn")->click();
        QVERIFY(handleQueuedEvents(window.get())); // a late signal would be handled by then
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(message) && messages.first().size() > message.size(),
            qPrintable(messages.first()));
        QCOMPARE(androidEnds.count() + airPlayEnds.count(), 0);
        QVERIFY(!window->isRecording);
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Ready to record"));
        QCOMPARE(window->button("phoneStartBtn")->text(), QStringLiteral("Start Recording"));
        QCOMPARE(window->text("phoneDeviceName"), titleBefore);
        QVERIFY(window->child("androidRecordingDurationWidget")->isHidden());
    }

    // A receiver that cannot record is named when "Use iPhone" is chosen, and a start is refused before
    // its countdown rather than after it.
    void iphoneReceiverCannotRecord_warnsAtChoiceAndBeforeCountdown()
    {
        QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 3);
        ReceiverTools receiver(QStringLiteral("exit 0\n"));
        writeExecutable(receiver.path(QStringLiteral("help.txt")), "-n name   Name of the server\n");
        auto window = makeWindow(receiver.folder());
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QString refusal = QStringLiteral("iPhone Recording: The AirPlay receiver ");

        QTest::mouseClick(window->button("phoneTab"), Qt::LeftButton);
        QTest::mouseClick(window->button("connectIPhoneBtn"), Qt::LeftButton);
        QPointer<SCPhoneConnectionDialog> dialog = window->phoneConnectionDialog;
        QVERIFY(dialog && dialog->isVisible());
        auto* use = dialog->findChild<QPushButton*>(QStringLiteral("phonePrimaryButton"));
        QCOMPARE(use->text(), QStringLiteral("Use iPhone"));
        QTest::mouseClick(use, Qt::LeftButton);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(refusal), qPrintable(messages.first()));
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));

        const QString countdownLine = QStringLiteral("Positioning countdown widget");
        const qsizetype countdowns = loggedText().count(countdownLine);
        QTest::mouseClick(window->button("phoneStartBtn"), Qt::LeftButton);
        QCOMPARE(messages.size(), 2);
        QVERIFY2(messages.last().startsWith(refusal), qPrintable(messages.last()));
        QCOMPARE(loggedText().count(countdownLine), countdowns);
        QVERIFY(!window->isExternalRecorderActive());
    }

    // The fake phone, the real recorder: chosen in the dialog, connecting, recording with its badge
    // and preview, stopped, and on the files page.
    void android_fullRun()
    {
        phone->set(QStringLiteral("devices"), "List of devices attached\nZX1G12345 device model:Test_Phone_X1\n");
        phone->set(QStringLiteral("sdk"), "30\n");
        phone->set(QStringLiteral("scrcpy-mode"), "line");
        const QByteArray clip = SCFakePhone::makeClip(QStringLiteral("432x960"), 300);
        QVERIFY(!clip.isEmpty());
        PhoneStreamServer previewSide(clip);
        phone->set(QStringLiteral("forward.port"), QByteArray::number(previewSide.serverPort()));
        auto window = makeWindow();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        QTest::mouseClick(window->button("phoneTab"), Qt::LeftButton);
        QTest::mouseClick(window->button("connectAndroidBtn"), Qt::LeftButton);
        QPointer<SCPhoneConnectionDialog> dialog = window->phoneConnectionDialog;
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        auto* devices = dialog->findChild<QComboBox*>(QStringLiteral("phoneDeviceComboBox"));
        QVERIFY(SCTestEnv::waitFor([&] { return devices->isEnabled() && devices->currentText() == QStringLiteral("Test Phone X1 · 12345"); },
            kRunWaitMs));
        auto* use = dialog->findChild<QPushButton*>(QStringLiteral("phonePrimaryButton"));
        QCOMPARE(use->text(), QStringLiteral("Use this phone"));
        QTest::mouseClick(use, Qt::LeftButton);
        QVERIFY(SCTestEnv::waitFor([&] { return !dialog; }, 5000));
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));
        QCOMPARE(window->text("phoneDeviceName"), QStringLiteral("Test Phone X1"));
        QCOMPARE(QSettings().value(QStringLiteral("recording/androidDevice")).toString(), kSerial);

        QTest::mouseClick(window->button("phoneStartBtn"), Qt::LeftButton);
        QVERIFY(window->isExternalRecorderActive());
        QVERIFY(window->outputPath.startsWith(saveFolder) && window->outputPath.endsWith(QStringLiteral(".mp4")));
        if (!window->isRecording) { // video may already have arrived on a slow machine
            QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Connecting to Android"));
            QCOMPARE(window->button("phoneStartBtn")->text(), QStringLiteral("Cancel"));
            QVERIFY(!window->button("phonePreviewBtn")->isEnabled());
        }
        QVERIFY(sameIcon(window->button("phoneStartBtn")->icon(), QStringLiteral("toolbar-stop.svg")));

        QVERIFY(SCTestEnv::waitFor([&] { return window->isRecording; }, kRunWaitMs));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Recording in progress"));
        QCOMPARE(window->button("phoneStartBtn")->text(), QStringLiteral("Stop Recording"));
        QVERIFY(window->child("androidRecordingDurationWidget")->isVisible());
        QPointer<SCPhonePreviewWindow> preview = window->phonePreviewWindow;
        QVERIFY(preview && preview->isVisible());
        SCPhonePreviewCanvas* canvas = previewCanvas(preview);
        QVERIFY(canvas);
        QVERIFY(SCTestEnv::waitFor([&] { return !canvas->currentFrame().isNull(); }, kRunWaitMs));
        QCOMPARE(canvas->currentFrame().size(), QSize(432, 960));
        QVERIFY(SCTestEnv::waitFor(
            [&] { return window->text("androidRecordingDurationLabel") != QStringLiteral("00:00:00"); }, kRunWaitMs));

        // Stopped from the page: finishing, then the file on the files page and the preview gone.
        QTest::mouseClick(window->button("phoneStartBtn"), Qt::LeftButton);
        QVERIFY(window->phoneStopRequested);
        QVERIFY(!preview->isVisible());
        if (window->isExternalRecorderActive()) {
            QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Finishing Android recording"));
            QVERIFY(!window->button("phoneStartBtn")->isEnabled());
        }
        const QString path = window->outputPath;
        QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == path; }, kRunWaitMs));
        QCOMPARE(window->page(), QStringLiteral("filesPage"));
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(!window->isRecording && !window->phoneStopRequested);
        QVERIFY(window->child("androidRecordingDurationWidget")->isHidden());
        QCOMPARE(window->text("androidRecordingDurationLabel"), QStringLiteral("00:00:00"));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Ready to record"));
        QVERIFY(messages.isEmpty());
    }

    // A recording the phone cut short keeps its file: the warning, and the file on the files page.
    void android_cutShort_warnsAndShowsTheKeptFile()
    {
        phone->set(QStringLiteral("sdk"), "29\n");
        phone->set(QStringLiteral("segment-1.h264"), SCFakePhone::makeClip(QStringLiteral("432x960"), 30));
        phone->set(QStringLiteral("segment-1.exit"), "1");
        phone->set(QStringLiteral("segment-1.stderr"), "error: device offline\n");
        auto window = androidWindow();
        window->button("phoneStartBtn")->click();
        QVERIFY(SCTestEnv::waitFor([&] { return !messages.isEmpty(); }, kRunWaitMs));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("Android Recording: The Android device stopped sending video")),
            qPrintable(messages.first()));
        const QString path = window->outputPath;
        QVERIFY(QFileInfo(path).size() > 0);
        QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == path; }, 5000));
        QCOMPARE(window->page(), QStringLiteral("filesPage"));
        QVERIFY(!window->isRecording);
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Ready to record"));
    }

    // A phone that never sends video leaves no file: the warning only.
    void android_noVideo_warnsWithoutFile()
    {
        phone->set(QStringLiteral("sdk"), "30\n");
        phone->set(QStringLiteral("scrcpy-mode"), "fail");
        phone->set(QStringLiteral("scrcpy-output"), "ERROR: Device disconnected\n");
        auto window = androidWindow();
        window->button("phoneStartBtn")->click();
        QVERIFY(SCTestEnv::waitFor([&] { return !messages.isEmpty(); }, kRunWaitMs));
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().startsWith(QStringLiteral("Android Recording: ")));
        QVERIFY(handleQueuedEvents(window.get()));
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));
        QVERIFY(!QFileInfo::exists(window->outputPath));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Ready to record"));
    }

    // iPhone: waiting for the mirror, cancelled from the page without a message.
    void iphone_cancelWhileWaiting()
    {
        ReceiverTools tools(QStringLiteral("wait_for_stop\nexit 0\n"));
        auto window = makeWindow(tools.folder());
        window->setAirPlayCaptureEnabled(true);
        QSignalSpy cancelled(window->airPlayRecorder.get(), &SCAirPlayRecorder::cancelled);
        window->button("phoneStartBtn")->click();
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join(u'\n')));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Waiting for iPhone"));
        QCOMPARE(window->text("phoneCaptureHintLabel"), QStringLiteral("On your iPhone (on the same Wi-Fi):"));
        QCOMPARE(window->button("phoneStartBtn")->text(), QStringLiteral("Cancel"));
        QCOMPARE(window->statusState(), QStringLiteral("waiting"));

        window->button("phoneStartBtn")->click();
        if (window->isExternalRecorderActive()) {
            QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Stopping AirPlay receiver"));
            QVERIFY(!window->button("phoneStartBtn")->isEnabled());
        }
        QVERIFY(cancelled.wait(kRunWaitMs));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Ready to record"));
        QCOMPARE(window->button("phoneStartBtn")->text(), QStringLiteral("Start Recording"));
        QVERIFY(window->button("phoneStartBtn")->isEnabled());
        QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));
        QVERIFY(handleQueuedEvents(window.get()));
        QVERIFY(messages.isEmpty());
        QVERIFY(!window->phonePreviewWindow);
    }

    // iPhone: a mirrored recording, stopped, ends converted on the files page.
    void iphone_recordingEndsOnTheFilesPage()
    {
        const QString sample = SCTestEnv::sandbox() + QStringLiteral("/iphone-sample.mp4");
        QCOMPARE(SCTestEnv::run(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                     { "-v", "error", "-f", "lavfi", "-i", "testsrc=size=360x780:rate=30", "-f", "lavfi", "-i",
                         "sine=frequency=440", "-t", "1", "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                         "yuv420p", "-c:a", "aac", "-y", sample }),
            0);
        ReceiverTools tools(QStringLiteral("record '%1'\necho \"Started recording to: $base.1.mp4\"\nwait_for_stop\n"
                                           "echo 'Stopped recording'\nexit 0\n")
                                .arg(sample));
        auto window = makeWindow(tools.folder());
        window->setAirPlayCaptureEnabled(true);
        window->button("phoneStartBtn")->click();
        QVERIFY(SCTestEnv::waitFor([&] { return window->isRecording; }, kRunWaitMs));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Recording in progress"));
        QVERIFY(window->phonePreviewWindow && window->phonePreviewWindow->isVisible());
        QVERIFY(window->button("phonePreviewBtn")->isEnabled());

        // Stopped from the preview window's button.
        auto* stop = window->phonePreviewWindow->findChild<QPushButton*>(QStringLiteral("phonePreviewStopButton"));
        QVERIFY(stop && stop->isEnabled());
        QTest::mouseClick(stop, Qt::LeftButton);
        QVERIFY(window->phoneStopRequested);
        QVERIFY(!window->phonePreviewWindow->isVisible());
        const QString path = window->outputPath;
        QVERIFY(SCTestEnv::waitFor([&] { return window->selectedPath() == path; }, kRunWaitMs * 4));
        QVERIFY(QFileInfo(path).size() > 0);
        QCOMPARE(window->page(), QStringLiteral("filesPage"));
        QCOMPARE(window->text("phoneRecordingStatusLabel"), QStringLiteral("Ready to record"));
        QVERIFY(messages.isEmpty());
    }
};

int main(int argc, char** argv)
{
    return runMainWindowTest<PhoneUnitTest>(argc, argv, "offscreen");
}

#include "tst-main-window-phone.moc"
