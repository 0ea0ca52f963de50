// The Android recorder as the main window drives it, offscreen with a fake engine and the fake phone:
// a scrcpy too old refused at the start button before any countdown, and a recording whose scrcpy had
// to be killed, whose file reaches the files page only when it plays.
#include "phones/sc-android-recorder.h"
#include "sc-fake-phone.h"
#include "sc-main-window-fixture.h"

#include <QListView>
#include <QPushButton>
#include <QStackedWidget>

#include <memory>

namespace {

constexpr int kRunWaitMs = 30000; // real processes on a loaded machine
const QString kSerial = QStringLiteral("ZX1G12345");

class PhoneWindow : public SCMainWindow {
public:
    explicit PhoneWindow(SCMainWindowServices services)
        : SCMainWindow(std::move(services))
    {
    }

    using SCMainWindow::androidDeviceName;
    using SCMainWindow::androidSerial;
    using SCMainWindow::fileManager;
    using SCMainWindow::isExternalRecorderActive;
    using SCMainWindow::isRecording;
    using SCMainWindow::outputPath;
    using SCMainWindow::setAndroidCaptureEnabled;

    QPushButton* startButton() const { return findChild<QPushButton*>(QStringLiteral("phoneStartBtn")); }
    QString page() const
    {
        return findChild<QStackedWidget*>(QStringLiteral("mainFunctionPages"))->currentWidget()->objectName();
    }
    bool lists(const QString& path) const
    {
        for (const FileData& file : fileManager->getAllFiles()) {
            if (QFileInfo(file.filepath) == QFileInfo(path))
                return true;
        }
        return false;
    }
};

}

class AndroidMainWindowTest : public QObject {
    Q_OBJECT

    SCFakeEngine::Log log;
    std::unique_ptr<SCFakePhone> phone;
    QStringList messages; // title and text of every message window, answered with Ok

    // A shown window whose chosen phone is the fake phone, on the phone capture page.
    std::unique_ptr<PhoneWindow> androidWindow()
    {
        SCMainWindowServices services = fakeServices(log);
        services.phoneToolsFolder = phone->toolsFolder();
        auto window = std::make_unique<PhoneWindow>(std::move(services));
        window->androidSerial = kSerial;
        window->androidDeviceName = QStringLiteral("Test Phone X1");
        window->setAndroidCaptureEnabled(true);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return nullptr;
        return window;
    }

private Q_SLOTS:
    void initTestCase() { SCLogger::instance()->initialize(QString()); }

    void init()
    {
        clearStoreRecordingAtOnce();
        phone = std::make_unique<SCFakePhone>();
        phone->set(QStringLiteral("sdk"), "30\n");
        answerMessagesWithOkKeepingTexts(messages);
    }

    void cleanup()
    {
        SCMessageWindow::setResponder({});
        phone.reset();
    }

    // scrcpy 1.x cannot record with the options the recording needs: the start button brings one
    // warning naming the version found and the one needed, and no countdown, no scrcpy, no file.
    void startButton_oldScrcpy_refusedBeforeCountdown()
    {
        QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 3);
        phone->set(QStringLiteral("version"), "scrcpy 1.25 <https://example.invalid/scrcpy>\n");
        phone->set(QStringLiteral("scrcpy-mode"), "line");
        auto window = androidWindow();
        QVERIFY(window);
        const QString countdownLine = QStringLiteral("Positioning countdown widget");
        const qsizetype countdowns = loggedText().count(countdownLine);

        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QCOMPARE(messages,
            QStringList { QStringLiteral("Android Recording: Android 11 and later phones are recorded with scrcpy 2.0 or "
                                         "later, but the scrcpy found is version 1.25. Install scrcpy 2.0 or later to "
                                         "record this phone.") });
        QCOMPARE(loggedText().count(countdownLine), countdowns);
        QVERIFY(!window->isExternalRecorderActive());
        QVERIFY(!window->isRecording);
        QVERIFY(!phone->has(QStringLiteral("scrcpy-args")));
        QCOMPARE(window->startButton()->text(), QStringLiteral("Start Recording"));

        // A scrcpy new enough records after the same click.
        phone->set(QStringLiteral("version"), "scrcpy 2.4\n");
        QSettings().setValue(QStringLiteral("recording/countdownSeconds"), 0);
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QVERIFY(SCTestEnv::waitFor([&] { return window->isRecording; }, kRunWaitMs));
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        const QString path = window->outputPath;
        QVERIFY(SCTestEnv::waitFor([&] { return window->lists(path); }, kRunWaitMs));
        QCOMPARE(messages.size(), 1);
    }

    void startButton_killedScrcpy_listedOnlyWhenItPlays_data()
    {
        QTest::addColumn<bool>("indexed"); // the file scrcpy leaves has its index
        QTest::newRow("without its index") << false;
        QTest::newRow("with its index") << true;
    }

    // Stopped from the page, scrcpy ignores the stop and is killed: the message says the recording was
    // cut short; its file is on the files page only when it plays.
    void startButton_killedScrcpy_listedOnlyWhenItPlays()
    {
        QFETCH(bool, indexed);
        const QString folder = SCTestEnv::sandbox();
        const QString clip = QDir(folder).filePath(QStringLiteral("clip.h264"));
        const QString whole = QDir(folder).filePath(QStringLiteral("whole.mp4"));
        QFile clipFile(clip);
        QVERIFY(clipFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        clipFile.write(SCFakePhone::makeClip(QStringLiteral("432x960"), 30));
        clipFile.close();
        QCOMPARE(SCTestEnv::run(SCFakePhone::ffmpegPath(),
                     { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                         QStringLiteral("-f"), QStringLiteral("h264"), QStringLiteral("-i"), clip, QStringLiteral("-c"),
                         QStringLiteral("copy"), whole }),
            0);
        QByteArray content = SCTestEnv::readFile(whole);
        if (!indexed)
            content.truncate(content.indexOf("moov") - 8); // all but the index the muxer writes last
        phone->set(QStringLiteral("record-content"), content);
        phone->set(QStringLiteral("scrcpy-mode"), "partial");
        phone->set(QStringLiteral("ignore-stop"));
        phone->set(QStringLiteral("ignore-term"));
        auto window = androidWindow();
        QVERIFY(window);

        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QVERIFY(SCTestEnv::waitFor([&] { return window->isRecording; }, kRunWaitMs));
        const QString path = window->outputPath;
        QTest::mouseClick(window->startButton(), Qt::LeftButton);
        QVERIFY(SCTestEnv::waitFor([&] { return !messages.isEmpty(); }, kRunWaitMs));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("Android Recording: scrcpy did not stop in time and was ended.")),
            qPrintable(messages.first()));
        QVERIFY2(messages.first().contains(QStringLiteral("The recording was cut short")), qPrintable(messages.first()));
        QVERIFY(QFileInfo(path).size() > 0); // what was recorded stays on disk either way
        QVERIFY(!window->isRecording);
        if (indexed) {
            QVERIFY(window->lists(path));
            QVERIFY(SCTestEnv::waitFor([&] { return window->page() == QStringLiteral("filesPage"); }, 5000));
            QCOMPARE(SCTestEnv::run(QStringLiteral(ZENTRAVO_BUNDLE_BIN_DIR "/ffprobe"),
                         { QStringLiteral("-v"), QStringLiteral("error"), path }),
                0);
        } else {
            QVERIFY2(messages.first().contains(QStringLiteral("cannot be played, so it was not added to your recordings")),
                qPrintable(messages.first()));
            QVERIFY(!window->lists(path));
            QCoreApplication::processEvents(); // the turn in which a listed file's page would open
            QCOMPARE(window->page(), QStringLiteral("phoneCapturePage"));
        }
    }
};

int main(int argc, char** argv)
{
    return runMainWindowTest<AndroidMainWindowTest>(argc, argv, "offscreen");
}

#include "tst-android-main-window.moc"
