// Loading the store into the window, Save, Cancel and the values Save refuses.

#include "settings-window-test.h"

#include "sc-test-env.h"
#include "widgets/sc-switch-widget.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace SettingsTest;

namespace {

const QStringList kKeysSaveWrites = {
    "hotkeys/recording", "hotkeys/screenshot", "hotkeys/recordRegion", "hotkeys/recordWindow",
    "hotkeys/recordFullScreen", "hotkeys/screenshotFullScreen", "hotkeys/screenshotWindow", "recording/format",
    "recording/saveLocation", "screenshot/format", "screenshot/saveLocation", "recording/videoEncoder",
    "recording/quality", "recording/fps", "recording/customBitrateKbps", "recording/countdownSeconds",
    "recording/floatingBar", "mouse/showCursor", "mouse/showHighlight", "mouse/effect/highlight",
    "mouse/effect/highlightColor", "mouse/effect/size", "mouse/effect/leftClick", "mouse/effect/leftClickColor",
    "mouse/effect/rightClick", "mouse/effect/rightClickColor", "mouse/effect/speed", "recording/lastPart",
    "recording/lastSecond", "recording/cameraSeparate",
};

}

class SettingsStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        messages().clear();
        folderDialogCaptions().clear();
        answerFolderDialogsWith(QString());
    }

    void storedValue_isShownAndNormalisedBySave_data();
    void storedValue_isShownAndNormalisedBySave();
    void save_writesEveryKeyOnceAndEmitsOnce();
    void cancel_afterFolderPick_keepsOnlyThatFolder();
    void folderDialogClosedWithoutChoice_changesNothing();
    void save_refusesValuesThatLoseRecordings_data();
    void save_refusesValuesThatLoseRecordings();
    void save_withRecordLastOff_storesZeroForText_data();
    void save_withRecordLastOff_storesZeroForText();
};

void SettingsStoreTest::storedValue_isShownAndNormalisedBySave_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("saved");

    const QVariant missing;
    QTest::newRow("format without item") << QVariantMap { { "recording/format", "M3U8" } }
                                         << "recordingFormatComboBox" << "MP4" << "recording/format" << "MP4";
    QTest::newRow("format lower case") << QVariantMap { { "recording/format", "mp4" } } << "recordingFormatComboBox"
                                       << "MP4" << "recording/format" << "MP4";
    QTest::newRow("format FLAC") << QVariantMap { { "recording/format", "FLAC" } } << "recordingFormatComboBox"
                                 << "FLAC" << "recording/format" << "FLAC";
    QTest::newRow("screenshot jpg lower case") << QVariantMap { { "screenshot/format", "jpg" } }
                                               << "screenshotFormatComboBox" << "PNG" << "screenshot/format" << "PNG";
    QTest::newRow("screenshot JPG") << QVariantMap { { "screenshot/format", "JPG" } } << "screenshotFormatComboBox"
                                    << "JPG" << "screenshot/format" << "JPG";
    QTest::newRow("encoder not offered") << QVariantMap { { "recording/videoEncoder", "nvidia" } }
                                         << "videoEncoderComboBox" << "Software (CPU)" << "recording/videoEncoder"
                                         << "software";
    QTest::newRow("encoder missing") << QVariantMap {} << "videoEncoderComboBox" << "Automatic"
                                     << "recording/videoEncoder" << "auto";
    QTest::newRow("quality padded Best") << QVariantMap { { "recording/quality", " Best " } }
                                         << "videoQualityComboBox" << "Best (~96 MB/min)" << "recording/quality"
                                         << "best";
    QTest::newRow("quality unknown") << QVariantMap { { "recording/quality", "ultra" } } << "videoQualityComboBox"
                                     << "High (~60 MB/min)" << "recording/quality" << "high";
    QTest::newRow("fps 25") << QVariantMap { { "recording/fps", 25 } } << "videoQualityInfo"
                            << "1920 × 1080 at 30 fps. Still screens use less." << "recording/fps" << "30";
    QTest::newRow("fps 60") << QVariantMap { { "recording/fps", 60 } } << "videoQualityInfo"
                            << "1920 × 1080 at 60 fps. Still screens use less." << "recording/fps" << "60";
    QTest::newRow("bitrate below range") << QVariantMap { { "recording/customBitrateKbps", 500 } }
                                         << "videoQualityComboBox" << "Custom (1 Mbit/s)"
                                         << "recording/customBitrateKbps" << "1000";
    QTest::newRow("bitrate above range") << QVariantMap { { "recording/customBitrateKbps", 200000 } }
                                         << "videoQualityComboBox" << "Custom (150 Mbit/s)"
                                         << "recording/customBitrateKbps" << "150000";
    QTest::newRow("bitrate negative") << QVariantMap { { "recording/customBitrateKbps", -5 } }
                                      << "videoQualityComboBox" << "High (~60 MB/min)"
                                      << "recording/customBitrateKbps" << "0";
    QTest::newRow("countdown 7") << QVariantMap { { "recording/countdownSeconds", 7 } }
                                 << "recordingCountdownComboBox" << "3 seconds" << "recording/countdownSeconds" << "3";
    QTest::newRow("countdown text") << QVariantMap { { "recording/countdownSeconds", "soon" } }
                                    << "recordingCountdownComboBox" << "3 seconds" << "recording/countdownSeconds"
                                    << "3";
    QTest::newRow("countdown off") << QVariantMap { { "recording/countdownSeconds", 0 } }
                                   << "recordingCountdownComboBox" << "Off" << "recording/countdownSeconds" << "0";
    QTest::newRow("floating bar missing") << QVariantMap {} << "floatingRecordingBarSwitch" << "on"
                                          << "recording/floatingBar" << "true";
    QTest::newRow("record last missing") << QVariantMap { { "recording/lastPart", missing } }
                                         << "lastSecondLineEdit" << " [read-only]" << "recording/lastPart" << "false";
    QTest::newRow("seconds missing") << QVariantMap { { "recording/lastSecond", missing } } << "lastPartCheckBox"
                                     << "off" << "recording/lastSecond" << "0";
    QTest::newRow("record last 30 s") << QVariantMap { { "recording/lastPart", true }, { "recording/lastSecond", 30 } }
                                      << "lastSecondLineEdit" << "30" << "recording/lastSecond" << "30";
    QTest::newRow("record last off keeps seconds shown")
        << QVariantMap { { "recording/lastPart", false }, { "recording/lastSecond", 12 } } << "lastSecondLineEdit"
        << "12 [read-only]" << "recording/lastSecond" << "12";
    QTest::newRow("highlight without cursor") << QVariantMap { { "mouse/showHighlight", true },
        { "mouse/showCursor", false } } << "showCursorCheckBox" << "on" << "mouse/showCursor" << "true";
    QTest::newRow("highlight colour not in palette")
        << QVariantMap { { "mouse/effect/highlightColor", "#123456" } } << "" << "" << "mouse/effect/highlightColor"
        << "#00ff80";
    QTest::newRow("highlight colour with alpha") << QVariantMap { { "mouse/effect/highlightColor", "#80ffd60a" } }
                                                 << "" << "" << "mouse/effect/highlightColor" << "#ffd60a";
    QTest::newRow("ring speed slow") << QVariantMap { { "mouse/effect/speed", "slow" } } << "" << ""
                                     << "mouse/effect/speed" << "slow";
    QTest::newRow("shortcut cleared") << QVariantMap { { "hotkeys/recordWindow", "" } } << "hotkeyEdit3" << ""
                                      << "hotkeys/recordWindow" << "";
    QTest::newRow("shortcut not acceptable, default") << QVariantMap { { "hotkeys/recording", "Shift+A" } } << "hotkeyEdit0"
                                                      << "F9" << "hotkeys/recording" << "F9";
    QTest::newRow("shortcut stored") << QVariantMap { { "hotkeys/recordRegion", "Alt+F9" } } << "hotkeyEdit2"
                                     << "Alt+F9" << "hotkeys/recordRegion" << "Alt+F9";
    QTest::newRow("camera separate") << QVariantMap { { "recording/cameraSeparate", true } }
                                     << "cameraSeparateCheckBox" << "on" << "recording/cameraSeparate" << "true";
}

void SettingsStoreTest::storedValue_isShownAndNormalisedBySave()
{
    QFETCH(QVariantMap, stored);
    QFETCH(QString, widget);
    QFETCH(QString, shown);
    QFETCH(QString, key);
    QFETCH(QString, saved);

    prepareStore(stored);
    auto window = openWindow();
    if (!widget.isEmpty())
        QCOMPARE(shownValue(*window, widget), shown);
    saveButton(*window)->click();
    QVERIFY(messages().isEmpty());
    QCOMPARE(storeText(key), saved);
}

void SettingsStoreTest::save_writesEveryKeyOnceAndEmitsOnce()
{
    prepareStore();
    auto window = openWindow();
    window->show();
    QSignalSpy updated(window.get(), &SCSettingsWindow::updateSettings);
    saveButton(*window)->click();
    QCOMPARE(updated.size(), 1);
    QVERIFY(!window->isVisible());
    const QVariantMap stored = storeContents();
    for (const QString& key : kKeysSaveWrites)
        QVERIFY2(stored.contains(key), qPrintable(key));
    // The window has no control for these: it leaves them to the main window.
    QVERIFY(!stored.contains(QStringLiteral("general/language")));
    QVERIFY(!stored.contains(QStringLiteral("general/closeAction")));
}

void SettingsStoreTest::cancel_afterFolderPick_keepsOnlyThatFolder()
{
    prepareStore({ { "recording/format", "AVI" } });
    auto window = openWindow();
    window->show();
    const QVariantMap before = storeContents();
    const QString picked = SCTestEnv::sandbox() + QStringLiteral("/home/Picked");
    answerFolderDialogsWith(picked);

    child<QPushButton>(*window, QStringLiteral("changeRecordingFileLocationBtn"))->click();
    QCOMPARE(folderDialogCaptions(), QStringList { "Choose Save Location" });
    QCOMPARE(shownValue(*window, QStringLiteral("recordingFileLocationLE")), picked);
    child<QComboBox>(*window, QStringLiteral("recordingFormatComboBox"))->setCurrentIndex(0);
    child<SCSwitchWidget>(*window, QStringLiteral("cameraSeparateCheckBox"))->setChecked(true);
    QSignalSpy updated(window.get(), &SCSettingsWindow::updateSettings);
    cancelButton(*window)->click();

    QVERIFY(!window->isVisible());
    QCOMPARE(updated.size(), 0);
    QVariantMap expected = before;
    expected.insert(QStringLiteral("recording/saveLocation"), picked);
    QVariantMap after = storeContents();
    after.remove(QStringLiteral("settingsWindow/size"));
    QCOMPARE(after, expected);
}

void SettingsStoreTest::folderDialogClosedWithoutChoice_changesNothing()
{
    prepareStore();
    auto window = openWindow();
    const QString shown = shownValue(*window, QStringLiteral("screenshotFileLocationLE"));
    const QVariantMap before = storeContents();
    child<QPushButton>(*window, QStringLiteral("changeScreenshotFileLocationBtn"))->click();
    QCOMPARE(folderDialogCaptions(), QStringList { "Choose Screenshot Save Location" });
    QCOMPARE(shownValue(*window, QStringLiteral("screenshotFileLocationLE")), shown);
    QCOMPARE(storeContents(), before);
}

void SettingsStoreTest::save_refusesValuesThatLoseRecordings_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("recordLast");
    QTest::addColumn<QString>("message");

    const QString notFull = QStringLiteral("The recordings folder must be a full path, such as /home/you/Videos.");
    QTest::newRow("empty recordings folder") << "recordingFileLocationLE" << "" << false << notFull;
    QTest::newRow("relative recordings folder") << "recordingFileLocationLE" << "Videos/new" << false << notFull;
    QTest::newRow("recordings folder that cannot exist")
        << "recordingFileLocationLE" << "/proc/zentravo/recordings" << false
        << "The recordings folder cannot be created: /proc/zentravo/recordings";
    QTest::newRow("relative screenshots folder")
        << "screenshotFileLocationLE" << "./shots" << false
        << "The screenshots folder must be a full path, such as /home/you/Pictures.";
    const QString seconds = QStringLiteral("Enter a whole number of seconds above 0 for Record Last.");
    QTest::newRow("record last with 0 s") << "lastSecondLineEdit" << "0" << true << seconds;
    QTest::newRow("record last with empty seconds") << "lastSecondLineEdit" << "" << true << seconds;
    QTest::newRow("record last with text") << "lastSecondLineEdit" << "12a" << true << seconds;
    QTest::newRow("record last with negative seconds") << "lastSecondLineEdit" << "-4" << true << seconds;
    QTest::newRow("record last with fraction") << "lastSecondLineEdit" << "2.5" << true << seconds;
}

void SettingsStoreTest::save_refusesValuesThatLoseRecordings()
{
    QFETCH(QString, widget);
    QFETCH(QString, text);
    QFETCH(bool, recordLast);
    QFETCH(QString, message);

    prepareStore({ { "recording/lastPart", false }, { "recording/lastSecond", 20 } });
    auto window = openWindow();
    window->show();
    const QVariantMap before = storeContents();
    child<SCSwitchWidget>(*window, QStringLiteral("lastPartCheckBox"))->setChecked(recordLast);
    child<QLineEdit>(*window, widget)->setText(text);
    QSignalSpy updated(window.get(), &SCSettingsWindow::updateSettings);

    saveButton(*window)->click();
    QCOMPARE(messages(), QStringList { message });
    QVERIFY(window->isVisible());
    QCOMPARE(updated.size(), 0);
    QCOMPARE(storeContents(), before);
}

void SettingsStoreTest::save_withRecordLastOff_storesZeroForText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("saved");
    QTest::newRow("number and letter") << "12a" << "0";
    QTest::newRow("empty") << "" << "0";
    QTest::newRow("number") << "45" << "45";
}

void SettingsStoreTest::save_withRecordLastOff_storesZeroForText()
{
    QFETCH(QString, text);
    QFETCH(QString, saved);
    prepareStore({ { "recording/lastPart", false } });
    auto window = openWindow();
    child<QLineEdit>(*window, QStringLiteral("lastSecondLineEdit"))->setText(text);
    saveButton(*window)->click();
    QVERIFY(messages().isEmpty());
    QCOMPARE(storeText(QStringLiteral("recording/lastSecond")), saved);
    QCOMPARE(storeText(QStringLiteral("recording/lastPart")), QStringLiteral("false"));
}

int runStoreTests(int argc, char** argv)
{
    SettingsStoreTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-settings-store.moc"
