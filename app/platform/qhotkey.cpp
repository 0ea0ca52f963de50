#include "platform/qhotkey.h"

#include "platform/qhotkey-backend.h"
#include "platform/x11-hotkeys.h"

#include <QHash>
#include <QList>
#include <QPointer>

namespace {

struct Holders {
    QHotkeyBackend* backend = nullptr;
    QList<QHotkey*> hotkeys;
};

// Registered hotkeys by combination; a combination is grabbed from its backend once.
QHash<QKeyCombination, Holders>& registry()
{
    static QHash<QKeyCombination, Holders> holders;
    return holders;
}

QHotkeyBackend*& installedBackend()
{
    static QHotkeyBackend* backend = nullptr;
    return backend;
}

} // namespace

QHotkeyBackend::~QHotkeyBackend()
{
    if (installedBackend() == this)
        installedBackend() = nullptr;
    for (auto it = registry().begin(); it != registry().end();) {
        if (it->backend != this) {
            ++it;
            continue;
        }
        for (QHotkey* hotkey : std::as_const(it->hotkeys))
            hotkey->m_backend = nullptr;
        it = registry().erase(it);
    }
}

QHotkeyBackend* QHotkeyBackend::current()
{
    if (installedBackend())
        return installedBackend();
    return X11HotkeyBackend::instance();
}

void QHotkeyBackend::install(QHotkeyBackend* backend)
{
    installedBackend() = backend;
}

bool QHotkeyBackend::deliver(QKeyCombination combination)
{
    const auto it = registry().constFind(combination);
    if (it == registry().cend() || it->backend != this)
        return false;
    // A slot may delete hotkeys, this one included.
    QList<QPointer<QHotkey>> targets;
    for (QHotkey* hotkey : it->hotkeys)
        targets << hotkey;
    for (const QPointer<QHotkey>& hotkey : std::as_const(targets)) {
        if (hotkey && hotkey->isRegistered())
            Q_EMIT hotkey->activated();
    }
    return true;
}

bool QHotkeyBackend::registerHotkey(QHotkey* hotkey, QKeyCombination combination)
{
    auto it = registry().find(combination);
    if (it == registry().end()) {
        if (!grab(combination))
            return false;
        it = registry().insert(combination, Holders { this, {} });
    } else if (it->backend != this) {
        return false; // held through another backend
    }
    it->hotkeys.append(hotkey);
    hotkey->m_backend = this;
    return true;
}

void QHotkeyBackend::unregisterHotkey(QHotkey* hotkey, QKeyCombination combination)
{
    hotkey->m_backend = nullptr;
    const auto it = registry().find(combination);
    if (it == registry().end() || it->backend != this)
        return;
    it->hotkeys.removeOne(hotkey);
    if (it->hotkeys.isEmpty()) {
        registry().erase(it);
        release(combination);
    }
}

QHotkey::QHotkey(const QKeySequence& shortcut, bool autoRegister, QObject* parent)
    : QObject(parent)
    , m_shortcut(shortcut)
{
    if (autoRegister)
        setRegistered(true);
}

QHotkey::~QHotkey()
{
    setRegistered(false);
}

QKeySequence QHotkey::shortcut() const
{
    return m_shortcut;
}

bool QHotkey::isRegistered() const
{
    return m_backend != nullptr;
}

bool QHotkey::setRegistered(bool registered)
{
    if (registered == isRegistered())
        return true;
    if (!registered) {
        m_backend->unregisterHotkey(this, m_shortcut[0]);
        return true;
    }
    // A desktop hotkey is one key combination; a multi-key sequence cannot be grabbed.
    if (m_shortcut.count() != 1)
        return false;
    QHotkeyBackend* backend = QHotkeyBackend::current();
    return backend && backend->registerHotkey(this, m_shortcut[0]);
}

bool QHotkey::resetShortcut()
{
    setRegistered(false);
    m_shortcut = QKeySequence();
    return true;
}
