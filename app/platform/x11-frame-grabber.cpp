#include "platform/x11-frame-grabber.h"

#include "platform/x11-xcb-reply.h"
#include "foundation/sc-logger.h"

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBitsPerPixel = 32;
// A screen's changes in more rectangles than this are copied as the one rectangle around them: one
// request and one conversion instead of many small ones.
constexpr int kMostDamageParts = 64;

bool screenHas32BitPixels(const xcb_setup_t* setup, uint8_t depth)
{
    for (xcb_format_iterator_t it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth)
            return it.data->bits_per_pixel == kBitsPerPixel;
    }
    return false;
}

}

X11FrameGrabber::X11FrameGrabber() = default;

X11FrameGrabber::~X11FrameGrabber()
{
    followWindow(0);
    releaseSegment();
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11FrameGrabber::open(const QByteArray& displayName)
{
    int screenNumber = 0;
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        SCLogger::instance()->warning(QStringLiteral("[frames] no X display for the screen picture"));
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return false;
    }
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    xcb_screen_iterator_t screen = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screen.rem; ++i)
        xcb_screen_next(&screen);
    m_root = screen.data->root;
    m_rootSize = QSize(screen.data->width_in_pixels, screen.data->height_in_pixels);

    const xcb_query_extension_reply_t* shm = xcb_get_extension_data(m_connection, &xcb_shm_id);
    if (!shm || !shm->present || !screenHas32BitPixels(setup, screen.data->root_depth)) {
        SCLogger::instance()->warning(
            QStringLiteral("[frames] the X screen offers no shared-memory picture of 32-bit pixels"));
        return false;
    }

    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_connection, &xcb_xfixes_id);
    bool regions = false;
    if (xfixes && xfixes->present) {
        const auto version = takeReply(xcb_xfixes_query_version_reply(
            m_connection, xcb_xfixes_query_version(m_connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
            nullptr));
        m_xfixes = version && version->major_version >= 1;
        // Regions came with version 2.
        regions = version && version->major_version >= 2;
    }
    if (!m_xfixes)
        SCLogger::instance()->warning(QStringLiteral("[frames] no XFixes extension; the cursor is not drawn"));

    const xcb_query_extension_reply_t* composite = xcb_get_extension_data(m_connection, &xcb_composite_id);
    if (composite && composite->present) {
        // Naming a window's picture came with version 0.2.
        const auto version = takeReply(xcb_composite_query_version_reply(
            m_connection, xcb_composite_query_version(m_connection, 0, 2), nullptr));
        m_composite = version && (version->major_version > 0 || version->minor_version >= 2);
    }

    const xcb_query_extension_reply_t* input = xcb_get_extension_data(m_connection, &xcb_input_id);
    if (input && input->present) {
        const auto version = takeReply(xcb_input_xi_query_version_reply(
            m_connection, xcb_input_xi_query_version(m_connection, 2, 0), nullptr));
        if (version && version->major_version >= 2) {
            m_xinputOpcode = input->major_opcode;
            struct {
                xcb_input_event_mask_t head;
                uint32_t mask;
            } selection = { { XCB_INPUT_DEVICE_ALL_MASTER, 1 }, XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS };
            xcb_input_xi_select_events(m_connection, m_root, 1, &selection.head);
        }
    }
    if (!m_xinputOpcode)
        SCLogger::instance()->warning(QStringLiteral("[frames] no XInput 2 extension; click rings are off"));
    m_rootDepth = screen.data->root_depth;
    if (regions)
        openDamage();
    if (!m_damage)
        SCLogger::instance()->info(QStringLiteral("[frames] the X server does not report screen changes: whole pictures"));
    xcb_flush(m_connection);
    return true;
}

void X11FrameGrabber::openDamage()
{
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(m_connection, &xcb_damage_id);
    if (!damage || !damage->present)
        return;
    const auto version = takeReply(
        xcb_damage_query_version_reply(m_connection, xcb_damage_query_version(m_connection, 1, 1), nullptr));
    const auto shm = takeReply(
        xcb_shm_query_version_reply(m_connection, xcb_shm_query_version(m_connection), nullptr));
    if (!version || !shm || !shm->shared_pixmaps || shm->pixmap_format != XCB_IMAGE_FORMAT_Z_PIXMAP)
        return;
    m_damageRegion = xcb_generate_id(m_connection);
    xcb_xfixes_create_region(m_connection, m_damageRegion, 0, nullptr);
    // Copies from the root take the windows on it, as a picture of the root does.
    m_copyContext = xcb_generate_id(m_connection);
    const uint32_t values[] = { XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0 };
    xcb_create_gc(m_connection, m_copyContext, m_root, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
    // One notification when the damage stops being empty; its rectangles are fetched, not sent.
    m_damage = xcb_generate_id(m_connection);
    xcb_damage_create(m_connection, m_damage, m_root, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
}

QRect X11FrameGrabber::screenGeometry(int screen)
{
    const QRect root(QPoint(0, 0), m_rootSize);
    if (!m_connection)
        return root;
    const auto reply = takeReply(
        xcb_randr_get_monitors_reply(m_connection, xcb_randr_get_monitors(m_connection, m_root, 1), nullptr));
    if (!reply)
        return root;
    int index = 0;
    for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it), ++index) {
        if (index == screen)
            return QRect(it.data->x, it.data->y, it.data->width, it.data->height);
    }
    return root;
}

QSize X11FrameGrabber::rootSize() const
{
    return m_rootSize;
}

bool X11FrameGrabber::ensureSegment(size_t bytes)
{
    if (bytes <= m_capacity)
        return true;
    releaseSegment();
    m_shmId = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (m_shmId < 0)
        return false;
    void* memory = shmat(m_shmId, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        shmctl(m_shmId, IPC_RMID, nullptr);
        m_shmId = -1;
        return false;
    }
    m_memory = static_cast<uint8_t*>(memory);
    m_segment = xcb_generate_id(m_connection);
    const auto error = takeReply(
        xcb_request_check(m_connection, xcb_shm_attach_checked(m_connection, m_segment, m_shmId, 0)));
    // Once the server holds it, the segment goes away with the last of us to detach.
    shmctl(m_shmId, IPC_RMID, nullptr);
    if (error) {
        shmdt(m_memory);
        m_memory = nullptr;
        m_shmId = -1;
        return false;
    }
    m_capacity = bytes;
    return true;
}

void X11FrameGrabber::releaseSegment()
{
    releaseKeptPicture();
    if (!m_memory)
        return;
    xcb_shm_detach(m_connection, m_segment);
    xcb_flush(m_connection);
    shmdt(m_memory);
    m_memory = nullptr;
    m_shmId = -1;
    m_capacity = 0;
}

bool X11FrameGrabber::grab(const QRect& rect)
{
    if (!m_connection || !QRect(QPoint(0, 0), m_rootSize).contains(rect))
        return false;
    return grabDrawable(m_root, rect);
}

bool X11FrameGrabber::grabDrawable(uint32_t drawable, const QRect& rect)
{
    if (rect.isEmpty())
        return false;
    const int stride = rect.width() * kBitsPerPixel / 8;
    if (!ensureSegment(size_t(stride) * size_t(rect.height())))
        return false;
    const auto reply = takeReply(xcb_shm_get_image_reply(m_connection,
        xcb_shm_get_image(m_connection, drawable, int16_t(rect.x()), int16_t(rect.y()), uint16_t(rect.width()),
            uint16_t(rect.height()), ~0u, XCB_IMAGE_FORMAT_Z_PIXMAP, m_segment, 0),
        nullptr));
    // The segment now holds this picture, not the kept one.
    m_keptRect = QRect();
    // A window of fewer bits per pixel (a 16-bit visual) has no picture this grabber can use.
    if (!reply || !screenHas32BitPixels(xcb_get_setup(m_connection), reply->depth))
        return false;
    m_stride = stride;
    return true;
}

bool X11FrameGrabber::ensureKeptPicture(const QRect& rect)
{
    if (m_keptPixmap && rect.size() == m_keptRect.size()) {
        m_keptRect = rect;
        return true;
    }
    releaseKeptPicture();
    const int stride = rect.width() * kBitsPerPixel / 8;
    if (!ensureSegment(size_t(stride) * size_t(rect.height())))
        return false;
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    const auto error = takeReply(xcb_request_check(m_connection,
        xcb_shm_create_pixmap_checked(m_connection, pixmap, m_root, uint16_t(rect.width()), uint16_t(rect.height()),
            m_rootDepth, m_segment, 0)));
    if (error)
        return false;
    m_keptPixmap = pixmap;
    m_keptRect = rect;
    m_stride = stride;
    return true;
}

void X11FrameGrabber::releaseKeptPicture()
{
    if (m_keptPixmap)
        xcb_free_pixmap(m_connection, m_keptPixmap);
    m_keptPixmap = 0;
    m_keptRect = QRect();
}

bool X11FrameGrabber::takeDamage(QRegion& damage)
{
    xcb_damage_subtract(m_connection, m_damage, XCB_NONE, m_damageRegion);
    const auto reply = takeReply(
        xcb_xfixes_fetch_region_reply(m_connection, xcb_xfixes_fetch_region(m_connection, m_damageRegion), nullptr));
    if (!reply)
        return false;
    const xcb_rectangle_t* rects = xcb_xfixes_fetch_region_rectangles(reply.get());
    const int count = xcb_xfixes_fetch_region_rectangles_length(reply.get());
    std::vector<QRect> parts;
    parts.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        parts.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    // The server's regions are banded as QRegion's are: sorted by rows, then columns, none overlapping.
    damage.setRects(parts.data(), count);
    if (count > kMostDamageParts)
        damage = damage.boundingRect();
    return true;
}

bool X11FrameGrabber::grabChanges(const QRect& rect, const QRegion& stale, QRegion& changed)
{
    const QRect whole(QPoint(0, 0), rect.size());
    changed = whole;
    if (!m_damage)
        return grab(rect);
    if (!m_connection || rect.isEmpty() || !QRect(QPoint(0, 0), m_rootSize).contains(rect))
        return false;
    // Taken first: whatever changes from here on is reported at the next call. Unknown changes mean
    // a whole new copy.
    QRegion damage;
    if (!takeDamage(damage))
        m_keptRect = QRect();
    if (rect == m_keptRect)
        changed = (damage.translated(-rect.topLeft()) | stale) & whole;
    else if (!ensureKeptPicture(rect))
        return false;
    for (const QRect& part : changed) {
        xcb_copy_area(m_connection, m_root, m_keptPixmap, m_copyContext, int16_t(rect.x() + part.x()),
            int16_t(rect.y() + part.y()), int16_t(part.x()), int16_t(part.y()), uint16_t(part.width()),
            uint16_t(part.height()));
    }
    // The copies are done once the server has answered a later request.
    const auto sync = takeReply(
        xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    if (!sync) {
        m_keptRect = QRect();
        return false;
    }
    m_stride = rect.width() * kBitsPerPixel / 8;
    return true;
}

bool X11FrameGrabber::canFollowWindows() const
{
    return m_composite;
}

bool X11FrameGrabber::followWindow(uint32_t window)
{
    if (!m_connection || window == m_window)
        return true;
    if (m_window)
        xcb_composite_unredirect_window(m_connection, m_window, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    m_window = 0;
    if (!window || !m_composite) {
        xcb_flush(m_connection);
        return !window;
    }
    // Automatic: the server still shows the window as before, and keeps its picture whatever covers it.
    const auto error = takeReply(xcb_request_check(m_connection,
        xcb_composite_redirect_window_checked(m_connection, window, XCB_COMPOSITE_REDIRECT_AUTOMATIC)));
    if (error) {
        SCLogger::instance()->warning(QStringLiteral("[frames] the window to record (0x%1) cannot be followed (error %2)")
                                          .arg(window, 0, 16)
                                          .arg(error->error_code));
        return false;
    }
    m_window = window;
    return true;
}

X11FrameGrabber::WindowState X11FrameGrabber::windowState()
{
    WindowState state;
    if (!m_connection || !m_window)
        return state;
    // Three questions in one round trip.
    const xcb_get_geometry_cookie_t geometryCookie = xcb_get_geometry(m_connection, m_window);
    const xcb_get_window_attributes_cookie_t attributesCookie = xcb_get_window_attributes(m_connection, m_window);
    const xcb_translate_coordinates_cookie_t placeCookie = xcb_translate_coordinates(m_connection, m_window, m_root, 0, 0);
    const auto geometry = takeReply(xcb_get_geometry_reply(m_connection, geometryCookie, nullptr));
    const auto attributes = takeReply(
        xcb_get_window_attributes_reply(m_connection, attributesCookie, nullptr));
    const auto place = takeReply(xcb_translate_coordinates_reply(m_connection, placeCookie, nullptr));
    if (!geometry || !attributes || !place)
        return state;
    state.exists = true;
    state.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    state.rect = QRect(place->dst_x, place->dst_y, geometry->width, geometry->height);
    m_windowBorder = geometry->border_width;
    return state;
}

bool X11FrameGrabber::grabWindow(const QRect& rect)
{
    if (!m_connection || !m_window)
        return false;
    // A new name on every grab: the window gets a new picture whenever it is resized or shown again.
    // The picture holds the border too.
    const xcb_pixmap_t pixmap = xcb_generate_id(m_connection);
    xcb_composite_name_window_pixmap(m_connection, m_window, pixmap);
    const bool grabbed = grabDrawable(pixmap, rect.translated(m_windowBorder, m_windowBorder));
    xcb_free_pixmap(m_connection, pixmap);
    return grabbed;
}

uint8_t* X11FrameGrabber::pixels() const
{
    return m_memory;
}

int X11FrameGrabber::stride() const
{
    return m_stride;
}

const X11FrameGrabber::Cursor& X11FrameGrabber::cursor()
{
    m_cursor.known = false;
    if (!m_connection)
        return m_cursor;
    if (!m_xfixes) {
        const auto pointer = takeReply(
            xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
        if (pointer) {
            m_cursor.position = QPoint(pointer->root_x, pointer->root_y);
            m_cursor.known = true;
        }
        return m_cursor;
    }
    const auto image = takeReply(
        xcb_xfixes_get_cursor_image_reply(m_connection, xcb_xfixes_get_cursor_image(m_connection), nullptr));
    if (!image)
        return m_cursor;
    m_cursor.known = true;
    m_cursor.position = QPoint(image->x, image->y);
    if (image->cursor_serial != m_cursorSerial || m_cursor.argb.empty()) {
        m_cursorSerial = image->cursor_serial;
        m_cursor.hotSpot = QPoint(image->xhot, image->yhot);
        m_cursor.size = QSize(image->width, image->height);
        const uint32_t* argb = xcb_xfixes_get_cursor_image_cursor_image(image.get());
        const int count = xcb_xfixes_get_cursor_image_cursor_image_length(image.get());
        m_cursor.argb.assign(argb, argb + count);
    }
    return m_cursor;
}

QList<X11FrameGrabber::Button> X11FrameGrabber::takePresses()
{
    QList<Button> presses;
    if (!m_connection)
        return presses;
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
        const auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_GE_GENERIC && m_xinputOpcode
            && generic->extension == m_xinputOpcode && generic->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
            const uint32_t button = reinterpret_cast<xcb_input_raw_button_press_event_t*>(event)->detail;
            if (button == LeftButton || button == RightButton)
                presses.append(Button(button));
        }
        std::free(event);
    }
    return presses;
}
