#include "windows/sc-shortcut-edit.h"

#include <QKeyEvent>

namespace {

bool isModifierOnly(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt
        || key == Qt::Key_AltGr || key == Qt::Key_unknown || key == 0;
}

}

SCShortcutEdit::SCShortcutEdit(QWidget* parent)
    : QKeySequenceEdit(parent)
{
}

void SCShortcutEdit::keyPressEvent(QKeyEvent* event)
{
    QKeySequenceEdit::keyPressEvent(event);
    if (isModifierOnly(event->key()) || keySequence().isEmpty())
        return;
    // Keep the first combination and end the edit now. Clearing resets the base editor's recording
    // state, so the key release starts no wait for a second combination.
    const QKeySequence first(keySequence()[0]);
    clear();
    setKeySequence(first);
    Q_EMIT editingFinished();
}
