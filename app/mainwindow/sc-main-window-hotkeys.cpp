// Global hotkeys: registration from the settings, dispatch, the shortcut hints and the settings save.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "foundation/sc-logger.h"
#include "overlays/sc-countdown-widget.h"
#include "overlays/sc-quick-record-bar.h"
#include "platform/qhotkey.h"
#include "widgets/sc-message-window.h"

#include "ui_sc-main-window.h"

#include <QLabel>

namespace {

// The main window's call for each action.
void dispatch(SCMainWindow* window, SCHotkeys::Action action)
{
    switch (action) {
    case SCHotkeys::StartStopRecording: window->onRecordingHotkey(); break;
    case SCHotkeys::RegionScreenshot: window->onScreenshotHotkey(); break;
    case SCHotkeys::RecordRegion: window->startRecordingFromTray(RegionMode); break;
    case SCHotkeys::RecordWindow: window->startRecordingFromTray(WindowMode); break;
    case SCHotkeys::RecordFullScreen: window->startRecordingFromTray(FullScreenMode); break;
    case SCHotkeys::FullScreenScreenshot: window->startFullScreenScreenshot(); break;
    case SCHotkeys::WindowScreenshot: window->startWindowScreenshot(); break;
    }
}

}

QStringList SCMainWindow::initHotkeys()
{
    for (QHotkey* hotkey : std::as_const(hotkeys)) {
        disconnect(hotkey, &QHotkey::activated, this, nullptr);
        hotkey->resetShortcut();
        delete hotkey;
    }
    hotkeys.clear();

    QStringList failures;
    for (SCHotkeys::Action action : SCHotkeys::allActions()) {
        const QKeySequence shortcut = SCHotkeys::load(settings, action);
        if (shortcut.isEmpty())
            continue;
        auto* hotkey = new QHotkey(shortcut, true, this);
        if (!hotkey->isRegistered()) {
            SCLogger::instance()->warning(QStringLiteral("Could not register the %1 hotkey (%2)")
                                              .arg(SCHotkeys::settingsKey(action), shortcut.toString(QKeySequence::PortableText)));
            failures << QStringLiteral("%1 (%2)").arg(SCHotkeys::label(action), shortcut.toString(QKeySequence::NativeText));
        }
        connect(hotkey, &QHotkey::activated, this, [this, action] { dispatch(this, action); });
        hotkeys.insert(action, hotkey);
    }
    updateShortcutHints();
    return failures;
}

void SCMainWindow::onRecordingHotkey()
{
    const auto bringBack = [this] {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        activateWindow();
        raise();
    };
    if (countdownWidget) {
        countdownCancelled = true;
        countdownWidget->stopCountdown();
        countdownWidget->hide();
        isRecording = false;
        bringBack();
        return;
    }
    if (isRecording || isExternalRecorderActive() || (obsWrapper && obsWrapper->isRecordingStart())) {
        stopRecording();
        bringBack();
        return;
    }
    startRecording(false);
}

void SCMainWindow::updateShortcutHints()
{
    const auto sequence = [this](SCHotkeys::Action action) {
        QHotkey* hotkey = hotkeys.value(action);
        return hotkey && hotkey->isRegistered() ? hotkey->shortcut() : QKeySequence();
    };
    if (quickRecordBar) {
        quickRecordBar->setShortcutHints(sequence(SCHotkeys::RecordFullScreen), sequence(SCHotkeys::RecordWindow),
            sequence(SCHotkeys::RecordRegion), sequence(SCHotkeys::RegionScreenshot));
    }
    const std::pair<QWidget*, SCHotkeys::Action> cards[] = {
        { ui->fullScreenShotWidget, SCHotkeys::FullScreenScreenshot },
        { ui->selectRegionShotWidget, SCHotkeys::RegionScreenshot },
        { ui->selectWindowShotWidget, SCHotkeys::WindowScreenshot },
    };
    for (const auto& [card, action] : cards) {
        QLabel* chip = screenshotShortcutChips.value(card);
        if (!chip)
            continue;
        const QKeySequence shortcut = sequence(action);
        chip->setText(shortcut.toString(QKeySequence::NativeText));
        chip->setVisible(!shortcut.isEmpty());
    }
    // The tray menu is a plain menu, which shows no hints.
}

void SCMainWindow::onSettingsSaved()
{
    if (!settings.value(QStringLiteral("recording/floatingBar"), true).toBool())
        quickRecordBarRequested = false;
    scheduleQuickRecordBarUpdate();
    const QString format = settings.value(QStringLiteral("recording/format")).toString();
    initUIStatus();
    const QStringList failures = initHotkeys();
    onLanguageChanged(settings.value(QStringLiteral("general/language")).toString());
    if (!failures.isEmpty()) {
        SCMessageWindow::warning(this, tr("Hotkeys"),
            tr("These shortcuts are already used by another app or the system. Choose different keys in Settings:")
                + QStringLiteral("\n\n") + failures.join(QLatin1Char('\n')),
            SCMessageWindow::Ok);
    }
    setComboBoxByText(ui->recordFormatComboBox, format);
    settings.setValue(QStringLiteral("recording/format"), format);
    updateOutputSummary();
    // The recording page is back: so is the frame of a window or region, so that a start records what
    // the user sees (the language change above has done so for full screen).
    if (screenCaptureEnabled && !isPhoneCaptureEnabled() && recordingMode != FullScreenMode)
        showRecordingModeView();
}
