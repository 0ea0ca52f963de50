// The quality list with its estimates, the Custom entry, and the advanced video dialog.

#include "settings-window-test.h"

#include "sc-combo-popup.h"
#include "sc-test-env.h"

#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace SettingsTest;

namespace {

constexpr int kDialogWaitMs = 5000;

struct AdvancedDialog {
    QDialog* dialog = nullptr;
    QComboBox* frameRate = nullptr;
    QComboBox* mode = nullptr;
    QSpinBox* bitrate = nullptr;

    explicit AdvancedDialog(QDialog* d)
        : dialog(d)
    {
        const QList<QComboBox*> combos = d->findChildren<QComboBox*>();
        frameRate = combos.value(0);
        mode = combos.value(1);
        bitrate = d->findChild<QSpinBox*>();
    }
    void press(const QString& name) { dialog->findChild<QPushButton*>(name)->click(); }
};

// Clicks "Advanced…" and hands the open dialog to `act`, which must close it. A dialog that did
// not appear in time is reported; one left open is rejected, so no test hangs in its exec().
bool withAdvancedDialog(SCSettingsWindow& window, const std::function<void(AdvancedDialog&)>& act)
{
    bool ran = false;
    QTimer poll;
    QDeadlineTimer deadline(kDialogWaitMs);
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = window.findChild<QDialog*>(QStringLiteral("advancedVideoDialog"));
        if (dialog && dialog->isVisible()) {
            poll.stop();
            AdvancedDialog handles(dialog);
            act(handles);
            ran = true;
            if (dialog->isVisible())
                dialog->reject();
        } else if (deadline.hasExpired()) {
            poll.stop();
        }
    });
    poll.start();
    window.findChild<QPushButton*>(QStringLiteral("advancedVideoButton"))->click();
    return ran;
}

QComboBox* qualityCombo(const QWidget& window)
{
    return child<QComboBox>(window, QStringLiteral("videoQualityComboBox"));
}

QString infoTip(const QWidget& window)
{
    return child<QLabel>(window, QStringLiteral("videoQualityInfo"))->toolTip();
}

QStringList levelTexts(int standard, int high, int best)
{
    return { QStringLiteral("Standard (~%1 MB/min)").arg(standard), QStringLiteral("High (~%1 MB/min)").arg(high),
        QStringLiteral("Best (~%1 MB/min)").arg(best) };
}

}

// Prints the quality list and the automatic bitrate the dialog shows, for the screens this process has.
int runQualityProbe(int fps)
{
    prepareStore({ { "recording/fps", fps } });
    auto window = openWindow();
    int shown = -1;
    withAdvancedDialog(*window, [&](AdvancedDialog& d) { shown = d.bitrate->value(); });
    std::printf("%s\n%d\n", qPrintable(comboTexts(qualityCombo(*window)).join(u'|')), shown);
    return 0;
}

class SettingsQualityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void estimates_atFullHd();
    void estimates_followTheScreen_data();
    void estimates_followTheScreen();
    void advancedFrameRate_rebuildsEstimatesWithoutActivation();
    void customBitrate_addsSelectedCustomItem();
    void pickingLevel_dropsCustomBitrate();
    void pickingCustom_changesNothing();
    void dialog_okAndCancel_data();
    void dialog_okAndCancel();
    void dialog_modeSwitchKeepsFieldValue();
};

void SettingsQualityTest::estimates_atFullHd()
{
    prepareStore();
    auto window = openWindow();
    auto* combo = qualityCombo(*window);
    QCOMPARE(comboTexts(combo), levelTexts(36, 60, 96));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("high"));
    QCOMPARE(infoTip(*window), QStringLiteral("1920 × 1080 at 30 fps. Still screens use less."));
    QCOMPARE(child<QLabel>(*window, QStringLiteral("videoQualityInfo"))->accessibleDescription(), infoTip(*window));
    QCOMPARE(combo->itemData(1, Qt::ToolTipRole).toString(), QStringLiteral("Sharp text and smooth motion. Recommended."));
}

void SettingsQualityTest::estimates_followTheScreen_data()
{
    QTest::addColumn<QString>("screen"); // width, height, device pixel ratio
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("items");
    QTest::addColumn<int>("dialogMbps");
    QTest::newRow("2880x1800 (1440x900 at 2x)") << "1440,900,2" << 30
                                                << "Standard (~90 MB/min)|High (~150 MB/min)|Best (~240 MB/min)" << 20;
    QTest::newRow("3840x2160 at 24 fps") << "3840,2160,1" << 24
                                         << "Standard (~126 MB/min)|High (~210 MB/min)|Best (~336 MB/min)" << 28;
    QTest::newRow("5500 kbit/s shows 6") << "1485,960,1" << 30
                                         << "Standard (~25 MB/min)|High (~41 MB/min)|Best (~66 MB/min)" << 6;
    QTest::newRow("lowest estimate shows 2") << "320,200,1" << 24
                                             << "Standard (~11 MB/min)|High (~11 MB/min)|Best (~11 MB/min)" << 2;
}

void SettingsQualityTest::estimates_followTheScreen()
{
    QFETCH(QString, screen);
    QFETCH(int, fps);
    QFETCH(QString, items);
    QFETCH(int, dialogMbps);

    QTemporaryDir folder;
    const QStringList parts = screen.split(u',');
    const QString config = folder.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral(R"({"screens":[{"name":"probe","x":0,"y":0,"width":%1,"height":%2,)"
                              R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":%3}]})")
                   .arg(parts[0], parts[1], parts[2])
                   .toUtf8());
    file.close();

    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.path()); // a store of its own
    probe.setProcessEnvironment(environment);
    probe.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--probe"), QString::number(fps) });
    QVERIFY(probe.waitForFinished(30000));
    const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n');
    QVERIFY2(lines.size() >= 2, qPrintable(probe.readAllStandardError()));
    QCOMPARE(lines[0], items);
    QCOMPARE(lines[1].toInt(), dialogMbps);
}

void SettingsQualityTest::advancedFrameRate_rebuildsEstimatesWithoutActivation()
{
    prepareStore({ { "recording/quality", "standard" } });
    auto window = openWindow();
    auto* combo = qualityCombo(*window);
    QSignalSpy activated(combo, &QComboBox::activated);
    QVERIFY(withAdvancedDialog(*window, [](AdvancedDialog& d) {
        d.frameRate->setCurrentIndex(d.frameRate->findData(60));
        d.press(QStringLiteral("saveSettingsButton"));
    }));
    QCOMPARE(comboTexts(combo), levelTexts(55, 91, 146));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("standard"));
    QCOMPARE(infoTip(*window), QStringLiteral("1920 × 1080 at 60 fps. Still screens use less."));
    QCOMPARE(activated.size(), 0);
    saveButton(*window)->click();
    QCOMPARE(storeText(QStringLiteral("recording/fps")), QStringLiteral("60"));
    QCOMPARE(storeText(QStringLiteral("recording/quality")), QStringLiteral("standard"));
}

void SettingsQualityTest::customBitrate_addsSelectedCustomItem()
{
    prepareStore({ { "recording/customBitrateKbps", 8500 }, { "recording/quality", "best" } });
    auto window = openWindow();
    auto* combo = qualityCombo(*window);
    QCOMPARE(comboTexts(combo), levelTexts(36, 60, 96) << QStringLiteral("Custom (8.5 Mbit/s)"));
    QCOMPARE(combo->currentIndex(), 3);
    QCOMPARE(infoTip(*window), QStringLiteral("About 64 MB/min. Pick a quality to switch back."));
    saveButton(*window)->click(); // the custom entry keeps the stored level
    QCOMPARE(storeText(QStringLiteral("recording/quality")), QStringLiteral("best"));
    QCOMPARE(storeText(QStringLiteral("recording/customBitrateKbps")), QStringLiteral("8500"));
}

void SettingsQualityTest::pickingLevel_dropsCustomBitrate()
{
    prepareStore({ { "recording/customBitrateKbps", 8500 } });
    auto window = openWindow();
    window->show();
    auto* combo = qualityCombo(*window);
    QVERIFY(chooseInPopup(combo, 2));
    QCOMPARE(comboTexts(combo), levelTexts(36, 60, 96));
    QCOMPARE(combo->currentData().toString(), QStringLiteral("best"));
    QCOMPARE(infoTip(*window), QStringLiteral("1920 × 1080 at 30 fps. Still screens use less."));
    saveButton(*window)->click();
    QCOMPARE(storeText(QStringLiteral("recording/customBitrateKbps")), QStringLiteral("0"));
    QCOMPARE(storeText(QStringLiteral("recording/quality")), QStringLiteral("best"));
}

void SettingsQualityTest::pickingCustom_changesNothing()
{
    prepareStore({ { "recording/customBitrateKbps", 12000 }, { "recording/quality", "standard" } });
    auto window = openWindow();
    auto* combo = qualityCombo(*window);
    QCOMPARE(combo->itemText(3), QStringLiteral("Custom (12 Mbit/s)"));
    window->show();
    QVERIFY(chooseInPopup(combo, 3));
    QCOMPARE(combo->count(), 4);
    saveButton(*window)->click();
    QCOMPARE(storeText(QStringLiteral("recording/customBitrateKbps")), QStringLiteral("12000"));
    QCOMPARE(storeText(QStringLiteral("recording/quality")), QStringLiteral("standard"));
}

void SettingsQualityTest::dialog_okAndCancel_data()
{
    QTest::addColumn<int>("storedKbps");
    QTest::addColumn<int>("fps");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<int>("mbps");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("shownMbps"); // the field when the dialog opens
    QTest::addColumn<QString>("savedFps");
    QTest::addColumn<QString>("savedKbps");

    QTest::newRow("OK custom 8") << 0 << 30 << true << 8 << "saveSettingsButton" << 8 << "30" << "8000";
    QTest::newRow("OK automatic ignores field") << 9000 << 24 << false << 40 << "saveSettingsButton" << 9 << "24" << "0";
    QTest::newRow("OK custom at 60 fps") << 0 << 60 << true << 150 << "saveSettingsButton" << 8 << "60" << "150000";
    QTest::newRow("Cancel keeps snapshot") << 0 << 60 << true << 20 << "cancelSettingsButton" << 8 << "30" << "0";
    QTest::newRow("Cancel keeps custom") << 7000 << 24 << false << 3 << "cancelSettingsButton" << 7 << "30" << "7000";
}

void SettingsQualityTest::dialog_okAndCancel()
{
    QFETCH(int, storedKbps);
    QFETCH(int, fps);
    QFETCH(bool, custom);
    QFETCH(int, mbps);
    QFETCH(QString, button);
    QFETCH(int, shownMbps);
    QFETCH(QString, savedFps);
    QFETCH(QString, savedKbps);

    prepareStore({ { "recording/customBitrateKbps", storedKbps } });
    auto window = openWindow();
    QSignalSpy rebuilt(qualityCombo(*window)->model(), &QAbstractItemModel::rowsRemoved);
    int opened = -1;
    QVERIFY(withAdvancedDialog(*window, [&](AdvancedDialog& d) {
        opened = d.bitrate->value();
        QCOMPARE(d.frameRate->currentData().toInt(), 30);
        QCOMPARE(d.mode->currentData().toBool(), storedKbps > 0);
        d.frameRate->setCurrentIndex(d.frameRate->findData(fps));
        d.mode->setCurrentIndex(custom ? 1 : 0);
        d.bitrate->setValue(mbps);
        d.press(button);
    }));
    QCOMPARE(opened, shownMbps);
    QCOMPARE(rebuilt.isEmpty(), button == QLatin1String("cancelSettingsButton"));
    saveButton(*window)->click();
    QCOMPARE(storeText(QStringLiteral("recording/fps")), savedFps);
    QCOMPARE(storeText(QStringLiteral("recording/customBitrateKbps")), savedKbps);
}

void SettingsQualityTest::dialog_modeSwitchKeepsFieldValue()
{
    prepareStore({ { "recording/customBitrateKbps", 12000 } });
    auto window = openWindow();
    QVERIFY(withAdvancedDialog(*window, [](AdvancedDialog& d) {
        QCOMPARE(d.dialog->windowTitle(), QStringLiteral("Advanced video settings"));
        QCOMPARE(d.frameRate->count(), 3);
        QCOMPARE(d.frameRate->itemText(0), QStringLiteral("24 fps"));
        QCOMPARE(d.bitrate->suffix(), QStringLiteral(" Mbit/s"));
        QVERIFY(d.bitrate->isEnabled());
        d.mode->setCurrentIndex(0);
        QVERIFY(!d.bitrate->isEnabled());
        QCOMPARE(d.bitrate->value(), 12);
        d.mode->setCurrentIndex(1);
        QVERIFY(d.bitrate->isEnabled());
        QCOMPARE(d.bitrate->value(), 12);
        d.dialog->reject();
    }));
}

int runQualityTests(int argc, char** argv)
{
    SettingsQualityTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst-settings-quality.moc"
