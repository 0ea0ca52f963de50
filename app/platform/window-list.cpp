#include "platform/window-list.h"

SCWindowList::~SCWindowList() = default;

std::optional<SCDesktopWindow> SCWindowList::windowAt(const QPoint& physical, const QList<quint64>& skipped)
{
    for (const SCDesktopWindow& window : windows()) {
        if (!skipped.contains(window.id) && window.bounds.contains(physical))
            return window;
    }
    return std::nullopt;
}
