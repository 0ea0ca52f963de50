#include "platform/x11-window-list.h"

#include "platform/x11-compositing.h"

#include <QtDebug>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeDeleter>;

// `_NET_FRAME_EXTENTS` holds four CARDINALs: left, right, top, bottom.
constexpr int kFrameExtentCount = 4;
// Longest client list read, in 32-bit items.
constexpr uint32_t kMaxClients = 4096;

QList<uint32_t> cardinals(const QByteArray& bytes)
{
    QList<uint32_t> values(bytes.size() / int(sizeof(uint32_t)));
    if (values.isEmpty())
        return values;
    std::memcpy(values.data(), bytes.constData(), size_t(values.size()) * sizeof(uint32_t));
    return values;
}

}

std::unique_ptr<SCWindowList> createSystemWindowList()
{
    return std::make_unique<X11WindowList>();
}

X11WindowList::X11WindowList(const QByteArray& displayName)
{
    xcb_connection_t* connection
        = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &m_screenNumber);
    if (xcb_connection_has_error(connection)) {
        qWarning() << "Window list unavailable: cannot open X display"
                   << (displayName.isEmpty() ? qgetenv("DISPLAY") : displayName);
        xcb_disconnect(connection);
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < m_screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_connection = connection;
}

X11WindowList::~X11WindowList()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool X11WindowList::connected() const
{
    return m_connection && !xcb_connection_has_error(m_connection);
}

xcb_atom_t X11WindowList::atom(const QByteArray& name)
{
    const auto known = m_atoms.constFind(name);
    if (known != m_atoms.constEnd())
        return *known;
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(name.size()), name.constData()), nullptr));
    if (!reply)
        return XCB_ATOM_NONE;
    m_atoms.insert(name, reply->atom);
    return reply->atom;
}

QByteArray X11WindowList::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longLength)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, name, type, 0, longLength), nullptr));
    if (!reply || reply->type == XCB_ATOM_NONE)
        return {};
    return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
        xcb_get_property_value_length(reply.get()));
}

bool X11WindowList::windowManagerRunning()
{
    // A window manager names a check window on the root and on that window itself; a stale root
    // property left by one that exited names a window that is gone.
    const xcb_atom_t check = atom("_NET_SUPPORTING_WM_CHECK");
    const QList<uint32_t> onRoot = cardinals(property(m_root, check, XCB_ATOM_WINDOW, 1));
    if (onRoot.isEmpty())
        return false;
    const QList<uint32_t> onChild = cardinals(property(onRoot.first(), check, XCB_ATOM_WINDOW, 1));
    return !onChild.isEmpty() && onChild.first() == onRoot.first();
}

QList<xcb_window_t> X11WindowList::rootChildren()
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr));
    if (!tree)
        return {};
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    return QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
}

QString X11WindowList::windowName(xcb_window_t window)
{
    const QByteArray utf8 = property(window, atom("_NET_WM_NAME"), atom("UTF8_STRING"));
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    return QString::fromLatin1(property(window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING));
}

QList<SCDesktopWindow> X11WindowList::describe(const QList<xcb_window_t>& stacking, bool managed)
{
    const xcb_atom_t wmState = atom("_NET_WM_STATE");
    const xcb_atom_t hidden = atom("_NET_WM_STATE_HIDDEN");
    const xcb_atom_t frameExtents = atom("_NET_FRAME_EXTENTS");

    QList<SCDesktopWindow> result;
    for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
        const xcb_window_t window = *it;
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE
            || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            continue;
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
        if (!geometry)
            continue;

        SCDesktopWindow entry;
        entry.id = window;
        entry.name = windowName(window);
        if (!managed) {
            // A child of the root: its position is the outer corner of its border.
            const int border = geometry->border_width;
            entry.bounds = QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
            result << entry;
            continue;
        }
        if (cardinals(property(window, wmState, XCB_ATOM_ATOM)).contains(hidden))
            continue;
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
        if (!origin)
            continue;
        QRect bounds(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
        const QList<uint32_t> extents = cardinals(property(window, frameExtents, XCB_ATOM_CARDINAL, kFrameExtentCount));
        if (extents.size() == kFrameExtentCount)
            bounds.adjust(-int(extents[0]), -int(extents[2]), int(extents[1]), int(extents[3]));
        entry.bounds = bounds;
        result << entry;
    }
    return result;
}

QList<SCDesktopWindow> X11WindowList::windows()
{
    if (!connected())
        return {};
    if (windowManagerRunning())
        return describe(cardinals(property(m_root, atom("_NET_CLIENT_LIST_STACKING"), XCB_ATOM_WINDOW, kMaxClients)), true);
    return describe(rootChildren(), false);
}

std::optional<QPoint> X11WindowList::pointer()
{
    if (!connected())
        return std::nullopt;
    Reply<xcb_query_pointer_reply_t> reply(
        xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(reply->root_x, reply->root_y);
}

bool X11WindowList::compositorActive()
{
    return connected() && X11Compositing::isActive();
}
