#include "platform/x11-click-tap.h"

#include "platform/x11-xcb-reply.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <utility>

namespace {

// X core button numbers; 4 to 7 are wheel steps.
constexpr uint32_t kLeftButton = 1;
constexpr uint32_t kRightButton = 3;
constexpr uint32_t kFirstWheelButton = 4;
constexpr uint32_t kLastWheelButton = 7;

// Raw events ignore grabs only from XInput 2.1 on; 2.2 is what every current server offers.
constexpr uint32_t kXInputMajor = 2;
constexpr uint32_t kXInputMinor = 2;

struct RawPressMask {
    xcb_input_event_mask_t head;
    uint32_t bits;
};

constexpr uint16_t kButtonMasks = XCB_KEY_BUT_MASK_BUTTON_1 | XCB_KEY_BUT_MASK_BUTTON_2 | XCB_KEY_BUT_MASK_BUTTON_3
    | XCB_KEY_BUT_MASK_BUTTON_4 | XCB_KEY_BUT_MASK_BUTTON_5;
// A button held longer than this no longer keeps the pointer.
constexpr int kHoldUntilReleaseMs = 10000;

uint16_t buttonMask(uint8_t xButton)
{
    return xButton >= 1 && xButton <= 5 ? uint16_t(XCB_KEY_BUT_MASK_BUTTON_1 << (xButton - 1)) : 0;
}

// Whether the events queued on `connection` end with every button up.
bool drainUntilButtonsUp(xcb_connection_t* connection)
{
    bool up = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_BUTTON_PRESS) {
            up = false;
        } else if (type == XCB_BUTTON_RELEASE) {
            const auto* release = reinterpret_cast<const xcb_button_release_event_t*>(event);
            // The state is the one before this release.
            up = (release->state & kButtonMasks & ~buttonMask(release->detail)) == 0;
        }
        std::free(event);
    }
    return up || xcb_connection_has_error(connection);
}

// Closes a connection that holds the pointer once every button is up, so that the release of the
// press the pointer was held for reaches no window either.
void closeAtRelease(xcb_connection_t* connection)
{
    if (drainUntilButtonsUp(connection)) {
        xcb_disconnect(connection);
        return;
    }
    auto* notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, qApp);
    const auto close = [notifier, connection] {
        if (!notifier->isEnabled())
            return;
        notifier->setEnabled(false);
        xcb_disconnect(connection);
        notifier->deleteLater();
    };
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [connection, close] {
        if (drainUntilButtonsUp(connection))
            close();
    });
    QTimer::singleShot(kHoldUntilReleaseMs, notifier, close);
}

}

std::unique_ptr<SCClickTap> createSystemClickTap()
{
    return std::make_unique<X11ClickTap>();
}

X11ClickTap::X11ClickTap(const QByteArray& displayName, QObject* parent)
    : SCClickTap(parent)
    , m_displayName(displayName)
{
}

X11ClickTap::~X11ClickTap()
{
    stop();
}

bool X11ClickTap::start()
{
    if (m_connection)
        return true;

    int screenNumber = 0;
    xcb_connection_t* connection
        = xcb_connect(m_displayName.isEmpty() ? nullptr : m_displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(connection)) {
        qWarning() << "Click capture unavailable: cannot open X display"
                   << (m_displayName.isEmpty() ? qgetenv("DISPLAY") : m_displayName);
        xcb_disconnect(connection);
        return false;
    }

    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    bool usable = extension && extension->present;
    if (usable) {
        xcb_input_xi_query_version_reply_t* version = xcb_input_xi_query_version_reply(
            connection, xcb_input_xi_query_version(connection, kXInputMajor, kXInputMinor), nullptr);
        usable = version
            && (version->major_version > kXInputMajor
                || (version->major_version == kXInputMajor && version->minor_version >= kXInputMinor));
        std::free(version);
    }
    if (!usable) {
        qWarning() << "Click capture unavailable: the X server lacks XInput" << kXInputMajor << "." << kXInputMinor;
        xcb_disconnect(connection);
        return false;
    }

    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_xinputOpcode = extension->major_opcode;

    const RawPressMask mask { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS };
    xcb_generic_error_t* error
        = xcb_request_check(connection, xcb_input_xi_select_events_checked(connection, m_root, 1, &mask.head));
    if (error) {
        qWarning() << "Click capture unavailable: the X server refused raw button events, error" << error->error_code;
        std::free(error);
        xcb_disconnect(connection);
        return false;
    }

    m_connection = connection;
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11ClickTap::readEvents);
    return true;
}

bool X11ClickTap::holdPointer()
{
    if (!m_connection || m_holdingPointer)
        return m_holdingPointer;
    // The presses and releases come to this connection, which reads them only to let go at a release.
    auto grab = takeReply(xcb_grab_pointer_reply(m_connection,
        xcb_grab_pointer(m_connection, 0, m_root, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    m_holdingPointer = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    return m_holdingPointer;
}

void X11ClickTap::stop()
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier->deleteLater();
        m_notifier = nullptr;
    }
    if (!m_connection)
        return;
    xcb_connection_t* connection = std::exchange(m_connection, nullptr);
    const bool holding = std::exchange(m_holdingPointer, false);
    if (holding && !xcb_connection_has_error(connection)) {
        auto pointer = takeReply(xcb_query_pointer_reply(connection, xcb_query_pointer(connection, m_root), nullptr));
        if (pointer && (pointer->mask & kButtonMasks)) {
            closeAtRelease(connection);
            return;
        }
    }
    xcb_disconnect(connection);
}

void X11ClickTap::readEvents()
{
    // A receiver of pressed() may stop or delete this tap.
    const QPointer<X11ClickTap> alive(this);
    while (m_connection) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event)
            break;
        // The server sends no raw events to the client that holds the pointer: the held pointer's
        // own presses stand in for them, with the position.
        const uint8_t type = event->response_type & 0x7f;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        const bool rawPress = !m_holdingPointer && type == XCB_GE_GENERIC && generic->extension == m_xinputOpcode
            && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS;
        const bool heldPress = m_holdingPointer && type == XCB_BUTTON_PRESS;
        uint32_t xButton = 0;
        std::optional<QPoint> position;
        if (rawPress) {
            xButton = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event)->detail;
        } else if (heldPress) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            xButton = press->detail;
            position = QPoint(press->root_x, press->root_y);
        }
        std::free(event);
        if (rawPress || heldPress) {
            handlePress(xButton, position);
            if (!alive)
                return;
        }
    }
    if (m_connection && xcb_connection_has_error(m_connection)) {
        qWarning() << "Click capture stopped: the X connection was lost";
        stop();
    }
}

void X11ClickTap::handlePress(uint32_t xButton, std::optional<QPoint> position)
{
    if (xButton >= kFirstWheelButton && xButton <= kLastWheelButton)
        return;
    if (!position) {
        auto pointer = takeReply(xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        if (!pointer)
            return;
        position = QPoint(pointer->root_x, pointer->root_y);
    }
    const Button button = xButton == kLeftButton ? Left : xButton == kRightButton ? Right : Other;
    emit pressed(*position, button);
}
