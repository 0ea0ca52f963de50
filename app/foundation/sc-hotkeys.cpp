#include "foundation/sc-hotkeys.h"

#include "foundation/sc-logger.h"

#include <QCoreApplication>
#include <QSettings>

namespace SCHotkeys {

namespace {

struct ActionInfo {
    const char* key;
    QKeyCombination defaultCombination;
    const char* label;
};

const ActionInfo* info(Action action)
{
    static const ActionInfo table[] = {
        { "hotkeys/recording", QKeyCombination(Qt::Key_F9), QT_TRANSLATE_NOOP("SCHotkeys", "Start/Stop Recording") },
        { "hotkeys/screenshot", QKeyCombination(Qt::Key_F10), QT_TRANSLATE_NOOP("SCHotkeys", "Region Screenshot") },
        { "hotkeys/recordRegion", QKeyCombination(Qt::AltModifier, Qt::Key_F9),
            QT_TRANSLATE_NOOP("SCHotkeys", "Record Region") },
        { "hotkeys/recordWindow", QKeyCombination(Qt::ShiftModifier, Qt::Key_F9),
            QT_TRANSLATE_NOOP("SCHotkeys", "Record Window") },
        { "hotkeys/recordFullScreen", QKeyCombination(Qt::ControlModifier, Qt::Key_F9),
            QT_TRANSLATE_NOOP("SCHotkeys", "Record Full Screen") },
        { "hotkeys/screenshotFullScreen", QKeyCombination(Qt::ControlModifier, Qt::Key_F10),
            QT_TRANSLATE_NOOP("SCHotkeys", "Full Screen Screenshot") },
        { "hotkeys/screenshotWindow", QKeyCombination(Qt::AltModifier, Qt::Key_F10),
            QT_TRANSLATE_NOOP("SCHotkeys", "Window Screenshot") },
    };
    const int index = static_cast<int>(action);
    return index >= 0 && index < static_cast<int>(std::size(table)) ? &table[index] : nullptr;
}

QString translate(const char* text)
{
    return QCoreApplication::translate("SCHotkeys", text);
}

QKeyCombination normalized(QKeyCombination combination)
{
    Qt::KeyboardModifiers modifiers = combination.keyboardModifiers() & ~Qt::KeypadModifier;
    int key = combination.key();
    switch (key) {
    case Qt::Key_NumberSign: key = Qt::Key_3; break;
    case Qt::Key_Dollar: key = Qt::Key_4; break;
    case Qt::Key_Percent: key = Qt::Key_5; break;
    case Qt::Key_AsciiCircum: key = Qt::Key_6; break;
    case Qt::Key_Backtab:
        key = Qt::Key_Tab;
        modifiers |= Qt::ShiftModifier;
        break;
    default: break;
    }
    return QKeyCombination(modifiers, static_cast<Qt::Key>(key));
}

bool isModifierKey(int key)
{
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Meta || key == Qt::Key_Alt;
}

}

QList<Action> allActions()
{
    return { StartStopRecording, RegionScreenshot, RecordRegion, RecordWindow, RecordFullScreen,
        FullScreenScreenshot, WindowScreenshot };
}

QString settingsKey(Action action)
{
    const ActionInfo* entry = info(action);
    return entry ? QString::fromLatin1(entry->key) : QString();
}

QKeySequence defaultSequence(Action action)
{
    const ActionInfo* entry = info(action);
    return entry ? QKeySequence(entry->defaultCombination) : QKeySequence();
}

QString label(Action action)
{
    const ActionInfo* entry = info(action);
    return entry ? translate(entry->label) : QString();
}

QKeySequence load(const QSettings& settings, Action action)
{
    const QString stored = settings.value(settingsKey(action)).toString().trimmed();
    if (stored.isEmpty())
        return {};
    const QKeySequence parsed = QKeySequence::fromString(stored, QKeySequence::PortableText);
    if (!parsed.isEmpty() && parsed[0].key() != Qt::Key_unknown && validate(QKeySequence(parsed[0])).isEmpty())
        return QKeySequence(parsed[0]);
    // A text no key combination can come from (edited by hand, or from another version): the
    // action keeps its default rather than having no shortcut at all.
    SCLogger::instance()->warning(QStringLiteral("[hotkeys] %1 holds \"%2\", which is not a usable shortcut; using the default")
                                      .arg(settingsKey(action), stored));
    return defaultSequence(action);
}

void save(QSettings& settings, Action action, const QKeySequence& sequence)
{
    settings.setValue(settingsKey(action),
        sequence.isEmpty() ? QString() : sequence.toString(QKeySequence::PortableText));
}

QString validate(const QKeySequence& sequence)
{
    if (sequence.isEmpty())
        return {};
    if (sequence.count() > 1)
        return translate(QT_TRANSLATE_NOOP("SCHotkeys", "Use a single key combination."));
    const QKeyCombination combination = sequence[0];
    const int key = combination.key();
    if (key == Qt::Key_unknown || isModifierKey(key))
        return translate(QT_TRANSLATE_NOOP("SCHotkeys", "Add a key to the modifier."));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return {};
    if (combination.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return {};
    return translate(
        QT_TRANSLATE_NOOP("SCHotkeys", "Use a function key (F1-F12) or combine a key with Ctrl, Alt or Super."));
}

bool findConflict(const QList<QKeySequence>& current, Action self, const QKeySequence& sequence, Action* other)
{
    if (sequence.isEmpty())
        return false;
    const QList<Action> actions = allActions();
    for (qsizetype i = 0; i < actions.size() && i < current.size(); ++i) {
        if (actions[i] == self || current[i] != sequence)
            continue;
        if (other)
            *other = actions[i];
        return true;
    }
    return false;
}

Reservation reservation(const QKeySequence& sequence)
{
    using K = QKeyCombination;
    constexpr auto Ctrl = Qt::ControlModifier;
    constexpr auto Alt = Qt::AltModifier;
    constexpr auto Shift = Qt::ShiftModifier;
    constexpr auto Meta = Qt::MetaModifier;
    // What the common Linux desktops and the X server keep for themselves: window switching and
    // closing, the session and terminal keys, workspace switching, the virtual terminals. Every
    // Super combination and the Print key with any modifiers are the desktop's as well (below).
    static const QList<QKeyCombination> system = [] {
        QList<QKeyCombination> keys = {
            K(Alt, Qt::Key_Tab), K(Alt | Shift, Qt::Key_Tab), K(Alt, Qt::Key_F2), K(Alt, Qt::Key_F4),
            K(Alt, Qt::Key_Space), K(Ctrl | Alt, Qt::Key_Delete), K(Ctrl | Alt, Qt::Key_Backspace),
            K(Ctrl | Alt, Qt::Key_T), K(Ctrl | Alt, Qt::Key_L), K(Ctrl | Alt, Qt::Key_Left),
            K(Ctrl | Alt, Qt::Key_Right), K(Ctrl | Alt, Qt::Key_Up), K(Ctrl | Alt, Qt::Key_Down),
        };
        for (int key = Qt::Key_F1; key <= Qt::Key_F12; ++key)
            keys.append(K(Ctrl | Alt, static_cast<Qt::Key>(key)));
        return keys;
    }();
    static const QList<QKeyCombination> commonApp = {
        K(Ctrl, Qt::Key_A), K(Ctrl, Qt::Key_C), K(Ctrl, Qt::Key_V), K(Ctrl, Qt::Key_X), K(Ctrl, Qt::Key_Z),
        K(Ctrl | Shift, Qt::Key_Z), K(Ctrl, Qt::Key_S), K(Ctrl, Qt::Key_O), K(Ctrl, Qt::Key_N), K(Ctrl, Qt::Key_P),
        K(Ctrl, Qt::Key_F), K(Ctrl, Qt::Key_W), K(Ctrl, Qt::Key_T), K(Ctrl, Qt::Key_Q), K(Ctrl, Qt::Key_Comma),
    };
    if (sequence.count() != 1)
        return NotReserved;
    const QKeyCombination combination = normalized(sequence[0]);
    if (system.contains(combination) || combination.key() == Qt::Key_Print || (combination.keyboardModifiers() & Meta))
        return ReservedBySystem;
    if (commonApp.contains(combination))
        return CommonAppShortcut;
    return NotReserved;
}

QString reservationText(Reservation reservation)
{
    switch (reservation) {
    case ReservedBySystem: return translate(QT_TRANSLATE_NOOP("SCHotkeys", "Your desktop uses this shortcut."));
    case CommonAppShortcut:
        return translate(
            QT_TRANSLATE_NOOP("SCHotkeys", "Most apps use this shortcut, so it would stop working in them."));
    case NotReserved: break;
    }
    return {};
}

}
