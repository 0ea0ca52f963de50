#include "platform/qhotkey-fake-backend.h"

QHotkeyFakeBackend::QHotkeyFakeBackend()
{
    install(this);
}

bool QHotkeyFakeBackend::trigger(const QKeySequence& sequence)
{
    return sequence.count() == 1 && deliver(sequence[0]);
}

void QHotkeyFakeBackend::refuse(const QKeySequence& sequence)
{
    if (sequence.count() == 1)
        m_refused.insert(sequence[0]);
}

QList<QKeySequence> QHotkeyFakeBackend::grabbed() const
{
    QList<QKeySequence> sequences;
    for (const QKeyCombination combination : m_grabbed)
        sequences << QKeySequence(combination);
    return sequences;
}

bool QHotkeyFakeBackend::grab(QKeyCombination combination)
{
    if (m_refused.contains(combination))
        return false;
    m_grabbed.append(combination);
    return true;
}

void QHotkeyFakeBackend::release(QKeyCombination combination)
{
    m_grabbed.removeOne(combination);
}
