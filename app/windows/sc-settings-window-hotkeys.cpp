// Shortcut editing on the Hotkeys page: every edit is checked at once, accepted ones go into the
// snapshot, rejected ones are explained in the page's error line.

#include "windows/sc-settings-window.h"

#include "platform/qhotkey.h"

#include <QKeySequenceEdit>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

void SCSettingsWindow::onHotkeyEdited(SCHotkeys::Action action)
{
    QKeySequenceEdit* edit = hotkeyEdits.value(action);
    if (!edit)
        return;
    const QKeySequence sequence = edit->keySequence();
    const QKeySequence pending = cache.hotkeys.value(action);
    if (sequence.isEmpty()) {
        const QSignalBlocker blocker(edit);
        edit->setKeySequence(pending);
        return;
    }

    const QString error = hotkeyError(action, sequence);
    if (error.isEmpty()) {
        hotkeyErrorLabel->hide();
        cache.hotkeys.insert(action, sequence);
        updateHotkeyClearButtons();
        return;
    }
    hotkeyErrorLabel->setText(
        QStringLiteral("%1: %2").arg(sequence.toString(QKeySequence::NativeText), error));
    hotkeyErrorLabel->show();
    const QSignalBlocker blocker(edit);
    edit->setKeySequence(pending);
}

// The first check the sequence fails, as the text the error line shows; empty when it passes all.
QString SCSettingsWindow::hotkeyError(SCHotkeys::Action action, const QKeySequence& sequence) const
{
    QString error = SCHotkeys::validate(sequence);
    if (!error.isEmpty())
        return error;

    QList<QKeySequence> current;
    for (SCHotkeys::Action each : SCHotkeys::allActions())
        current << (each == action ? sequence : cache.hotkeys.value(each));
    SCHotkeys::Action other = action;
    if (SCHotkeys::findConflict(current, action, sequence, &other))
        return tr("This shortcut is already used for %1.").arg(SCHotkeys::label(other));

    error = SCHotkeys::reservationText(SCHotkeys::reservation(sequence));
    if (!error.isEmpty())
        return error;

    // A trial registration meets only other programs: the main window holds none of its own
    // hotkeys while this window is open. The trial hotkey unregisters when it goes.
    const QHotkey trial(sequence, true);
    if (!trial.isRegistered())
        return tr("Another app or the system is already using this shortcut.");
    return QString();
}

void SCSettingsWindow::onHotkeyCleared(SCHotkeys::Action action)
{
    if (QKeySequenceEdit* edit = hotkeyEdits.value(action)) {
        const QSignalBlocker blocker(edit);
        edit->clear();
        edit->clearFocus();
    }
    hotkeyErrorLabel->hide();
    cache.hotkeys.insert(action, QKeySequence());
    updateHotkeyClearButtons();
}

void SCSettingsWindow::updateHotkeyClearButtons()
{
    for (auto it = hotkeyClearButtons.cbegin(); it != hotkeyClearButtons.cend(); ++it)
        it.value()->setVisible(!cache.hotkeys.value(it.key()).isEmpty());
}
