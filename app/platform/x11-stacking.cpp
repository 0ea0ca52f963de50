#include "platform/x11-stacking.h"
#include "platform/x11-xcb-reply.h"

#include <QApplication>
#include <QSet>
#include <QWidget>

#include <xcb/xcb.h>

namespace X11Stacking {

namespace {

// The window's ancestor that is a child of the root: the window manager's frame, or the window itself.
xcb_window_t topLevelOf(xcb_connection_t* connection, xcb_window_t window, xcb_window_t* root)
{
    for (;;) {
        auto tree = takeReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr));
        if (!tree)
            return XCB_WINDOW_NONE;
        *root = tree->root;
        if (tree->parent == tree->root || tree->parent == XCB_WINDOW_NONE)
            return window;
        window = tree->parent;
    }
}

QSet<xcb_window_t> visibleOverlays(const QWidget* except)
{
    QSet<xcb_window_t> overlays;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget* widget : windows) {
        if (widget == except || !widget->isVisible() || !widget->testAttribute(Qt::WA_WState_Created))
            continue;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::ToolTip || type == Qt::Popup || !widget->windowFlags().testFlag(Qt::BypassWindowManagerHint))
            continue;
        overlays.insert(static_cast<xcb_window_t>(widget->winId()));
    }
    return overlays;
}

} // namespace

void placeAboveOverlays(QWidget* window)
{
    if (!window || !window->isVisible() || !window->testAttribute(Qt::WA_WState_Created) || !qGuiApp
        || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return;
    const QSet<xcb_window_t> overlays = visibleOverlays(window);
    if (overlays.isEmpty())
        return;

    xcb_window_t root = XCB_WINDOW_NONE;
    const xcb_window_t top = topLevelOf(connection, static_cast<xcb_window_t>(window->winId()), &root);
    if (top == XCB_WINDOW_NONE)
        return;
    auto tree = takeReply(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return;
    // Bottom to top: each one moved goes directly below `top`, so above the ones moved before it.
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());
    bool aboveTop = false;
    for (int i = 0; i < count; ++i) {
        if (children[i] == top) {
            aboveTop = true;
            continue;
        }
        if (!aboveTop || !overlays.contains(children[i]))
            continue;
        const uint32_t values[] = { top, XCB_STACK_MODE_BELOW };
        xcb_configure_window(connection, children[i], XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values);
    }
    xcb_flush(connection);
}

}
