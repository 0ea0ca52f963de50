#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

class QSettings;

// The seven system-wide shortcuts: settings keys, defaults, labels, loading, saving and the checks the
// settings window runs on every edit. Shortcuts are stated in Qt's modifier names.
namespace SCHotkeys {

enum Action {
    StartStopRecording = 0,
    RegionScreenshot = 1,
    RecordRegion = 2,
    RecordWindow = 3,
    RecordFullScreen = 4,
    FullScreenScreenshot = 5,
    WindowScreenshot = 6,
};

enum Reservation {
    NotReserved = 0,
    ReservedBySystem = 1,
    CommonAppShortcut = 2,
};

// The actions in catalogue order: settings rows, registration and conflict search follow it.
QList<Action> allActions();
QString settingsKey(Action action);
QKeySequence defaultSequence(Action action);
QString label(Action action);

// The stored shortcut; an empty sequence when the stored text is empty (no shortcut), the action's
// default when the stored text is not an acceptable shortcut.
QKeySequence load(const QSettings& settings, Action action);
// Writes at once: the portable text of the sequence, or the empty string for no shortcut.
void save(QSettings& settings, Action action, const QKeySequence& sequence);

// Empty when acceptable, otherwise the translated reason.
QString validate(const QKeySequence& sequence);
// Whether another action than `self` already has `sequence`; `current` is index-aligned with allActions().
bool findConflict(const QList<QKeySequence>& current, Action self, const QKeySequence& sequence, Action* other);
Reservation reservation(const QKeySequence& sequence);
QString reservationText(Reservation reservation);

}
