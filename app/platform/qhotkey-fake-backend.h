#pragma once

#include "platform/qhotkey-backend.h"

#include <QKeySequence>
#include <QList>
#include <QSet>

// A desktop for tests of windows that use hotkeys: while it exists (one at a time), new registrations go to it;
// tests press combinations with `trigger` and make combinations unavailable with `refuse`.
// Hotkeys still registered with it when it is destroyed become unregistered. GUI thread only.
class QHotkeyFakeBackend : public QHotkeyBackend {
public:
    QHotkeyFakeBackend();

    // Presses the sequence's combination: its registered hotkeys fire. False when none holds it.
    bool trigger(const QKeySequence& sequence);

    // The combination counts as held by another application: registering it fails.
    void refuse(const QKeySequence& sequence);

    // Combinations currently grabbed, in grab order.
    QList<QKeySequence> grabbed() const;

protected:
    bool grab(QKeyCombination combination) override;
    void release(QKeyCombination combination) override;

private:
    QSet<QKeyCombination> m_refused;
    QList<QKeyCombination> m_grabbed;
};
