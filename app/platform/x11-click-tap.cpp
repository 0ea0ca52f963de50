#include "platform/x11-click-tap.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <cstdlib>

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
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11ClickTap::readEvents);
    return true;
}

void X11ClickTap::stop()
{
    m_notifier.reset();
    if (m_connection) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
    }
}

void X11ClickTap::readEvents()
{
    while (m_connection) {
        xcb_generic_event_t* event = xcb_poll_for_event(m_connection);
        if (!event)
            break;
        const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC && generic->extension == m_xinputOpcode
            && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            handleRawPress(reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event)->detail);
        }
        std::free(event);
    }
    if (m_connection && xcb_connection_has_error(m_connection)) {
        qWarning() << "Click capture stopped: the X connection was lost";
        stop();
    }
}

void X11ClickTap::handleRawPress(uint32_t xButton)
{
    if (xButton >= kFirstWheelButton && xButton <= kLastWheelButton)
        return;
    xcb_query_pointer_reply_t* pointer
        = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    if (!pointer)
        return;
    const QPoint position(pointer->root_x, pointer->root_y);
    std::free(pointer);

    const Button button = xButton == kLeftButton ? Left : xButton == kRightButton ? Right : Other;
    emit pressed(position, button);
}
