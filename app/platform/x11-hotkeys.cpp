#include "platform/x11-hotkeys.h"

#include <QGuiApplication>
#include <QPointer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include <cstdlib>
#include <memory>

namespace {

constexpr std::uint16_t kGrabbedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

xcb_keysym_t keysymFor(Qt::Key key)
{
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return XK_a + (key - Qt::Key_A);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35)
        return XK_F1 + (key - Qt::Key_F1);
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde)
        return static_cast<xcb_keysym_t>(key); // printable Latin-1 keysyms equal their code points
    switch (key) {
    case Qt::Key_Escape: return XK_Escape;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return XK_Tab;
    case Qt::Key_Backspace: return XK_BackSpace;
    case Qt::Key_Return: return XK_Return;
    case Qt::Key_Enter: return XK_KP_Enter;
    case Qt::Key_Insert: return XK_Insert;
    case Qt::Key_Delete: return XK_Delete;
    case Qt::Key_Pause: return XK_Pause;
    case Qt::Key_Print: return XK_Print;
    case Qt::Key_Home: return XK_Home;
    case Qt::Key_End: return XK_End;
    case Qt::Key_Left: return XK_Left;
    case Qt::Key_Up: return XK_Up;
    case Qt::Key_Right: return XK_Right;
    case Qt::Key_Down: return XK_Down;
    case Qt::Key_PageUp: return XK_Prior;
    case Qt::Key_PageDown: return XK_Next;
    case Qt::Key_Menu: return XK_Menu;
    default: return XCB_NO_SYMBOL;
    }
}

std::uint16_t modifiersFor(Qt::KeyboardModifiers modifiers)
{
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

using KeySymbols = std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)>;

} // namespace

X11HotkeyBackend* X11HotkeyBackend::instance()
{
    static QPointer<X11HotkeyBackend> backend;
    if (!backend && qGuiApp)
        backend = new X11HotkeyBackend(qGuiApp);
    return backend;
}

X11HotkeyBackend::X11HotkeyBackend(QObject* parent)
    : QObject(parent)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return;
    m_connection = x11->connection();
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    if (!screens.rem) {
        m_connection = nullptr;
        return;
    }
    m_root = screens.data->root;
    qGuiApp->installNativeEventFilter(this);
}

X11HotkeyBackend::~X11HotkeyBackend()
{
    // Destroyed with the application: its X connection closes next, and the server drops the grabs.
    if (!m_connection || !qGuiApp)
        return;
    qGuiApp->removeNativeEventFilter(this);
    for (auto it = m_grabs.cbegin(); it != m_grabs.cend(); ++it)
        ungrabVariants(it.key());
    xcb_flush(m_connection);
}

bool X11HotkeyBackend::toGrab(QKeyCombination combination, Grab* grab) const
{
    const xcb_keysym_t keysym = keysymFor(combination.key());
    if (keysym == XCB_NO_SYMBOL)
        return false;
    KeySymbols symbols(xcb_key_symbols_alloc(m_connection), &xcb_key_symbols_free);
    if (!symbols)
        return false;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(
        xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
    if (!keycodes || *keycodes == XCB_NO_SYMBOL)
        return false;
    grab->keycode = *keycodes;
    grab->modifiers = modifiersFor(combination.keyboardModifiers());
    return true;
}

// The modifier bit NumLock sets on this server (usually Mod2), 0 when no key carries it.
std::uint16_t X11HotkeyBackend::numLockMask() const
{
    KeySymbols symbols(xcb_key_symbols_alloc(m_connection), &xcb_key_symbols_free);
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLock(
        symbols ? xcb_key_symbols_get_keycode(symbols.get(), XK_Num_Lock) : nullptr, &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr), &std::free);
    if (!numLock || !mapping)
        return 0;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            for (const xcb_keycode_t* k = numLock.get(); keycode != 0 && *k != XCB_NO_SYMBOL; ++k) {
                if (*k == keycode)
                    return static_cast<std::uint16_t>(1u << modifier);
            }
        }
    }
    return 0;
}

bool X11HotkeyBackend::grab(QKeyCombination combination)
{
    Grab grab;
    if (!m_connection || !toGrab(combination, &grab) || m_grabs.contains(grab))
        return false;
    const std::uint16_t numLock = numLockMask();
    const std::uint16_t variants[] = { 0, XCB_MOD_MASK_LOCK, numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock) };
    bool granted = true;
    for (int i = 0; i < 4; ++i) {
        if (i >= 2 && numLock == 0)
            break;
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(m_connection, 1, m_root,
            grab.modifiers | variants[i], grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        // BadAccess: another client holds this combination.
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            std::free(error);
            granted = false;
        }
    }
    if (!granted) {
        ungrabVariants(grab);
        xcb_flush(m_connection);
        return false;
    }
    m_grabs.insert(grab, combination);
    return true;
}

void X11HotkeyBackend::ungrabVariants(const Grab& grab)
{
    const std::uint16_t numLock = numLockMask();
    for (const std::uint16_t variant : { std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLock,
             static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock) })
        xcb_ungrab_key(m_connection, grab.keycode, m_root, grab.modifiers | variant);
}

void X11HotkeyBackend::release(QKeyCombination combination)
{
    for (auto it = m_grabs.begin(); it != m_grabs.end(); ++it) {
        if (it.value() != combination)
            continue;
        ungrabVariants(it.key());
        xcb_flush(m_connection);
        m_held.remove(it.key().keycode);
        m_grabs.erase(it);
        return;
    }
}

bool X11HotkeyBackend::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & ~0x80;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->root != m_root)
        return false;

    // While a window of this program has the focus, the server reports the grabbed press's release to
    // that window rather than to the root: it ends the hold all the same.
    if (type == XCB_KEY_RELEASE) {
        if (!m_held.remove(key->detail))
            return false;
        m_lastRelease.insert(key->detail, key->time);
        return true;
    }
    if (key->event != m_root)
        return false;

    const auto it = m_grabs.constFind(Grab { key->detail, static_cast<std::uint16_t>(key->state & kGrabbedModifiers) });
    if (it == m_grabs.cend())
        return false;
    // Holding the keys repeats the press: without detectable auto-repeat as a release and a press
    // with the same time stamp, with it as presses alone. Either way only the first one counts.
    const bool repeat = m_held.contains(key->detail) || m_lastRelease.value(key->detail, 0) == key->time;
    m_held.insert(key->detail);
    if (!repeat)
        deliver(it.value());
    return true;
}
