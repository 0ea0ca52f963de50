#include "platform/macos-helpers.h"

#include "platform/x11-screens.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

int macScreenTopInset(QScreen* screen)
{
    if (!screen)
        return 0;
    // Qt's available geometry already leaves out the panels the desktop reserves (_NET_WORKAREA).
    return qMax(0, screen->availableGeometry().top() - screen->geometry().top());
}

QString screenDeviceIdForDisplayNumber(quint32 displayNumber)
{
    const auto hex = [displayNumber](int width) {
        return QStringLiteral("%1").arg(displayNumber, width, 16, QLatin1Char('0')).toUpper();
    };
    return QStringLiteral("%1-%2-%3-%4-%5").arg(hex(8), hex(4), QStringLiteral("0000"), QStringLiteral("0000"), hex(12));
}

namespace {

// The toolkit keeps a screen's top-left corner in device pixels and scales only its size.
QRect toPoints(const QRect& bounds)
{
    qreal ratio = 1.0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen->geometry().topLeft() == bounds.topLeft()) {
            ratio = screen->devicePixelRatio();
            break;
        }
    }
    return QRect(bounds.x(), bounds.y(), static_cast<int>(std::trunc(bounds.width() / ratio)),
        static_cast<int>(std::trunc(bounds.height() / ratio)));
}

} // namespace

QString getScreenDeviceId(const QString& screenName, const QRect& geometry)
{
    const auto monitors = X11Screens::captureMonitors();
    if (!monitors)
        return {};
    for (qsizetype i = 0; i < monitors->size(); ++i) {
        if (toPoints(monitors->at(i)) == geometry)
            return screenDeviceIdForDisplayNumber(static_cast<quint32>(i + 1));
    }
    if (screenName.isEmpty() || monitors->isEmpty())
        return {};
    return screenDeviceIdForDisplayNumber(1);
}

void activateApplication()
{
    QWidget* active = QApplication::activeWindow();
    QWidget* first = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        if (!widget->isVisible() || (type != Qt::Window && type != Qt::Dialog))
            continue;
        widget->raise();
        if (!first)
            first = widget;
    }
    if (QWidget* target = active ? active : first)
        target->activateWindow();
}

void installDockReopenHandler(std::function<void()> handler)
{
    Q_UNUSED(handler);
}
