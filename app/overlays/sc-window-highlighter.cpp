#include "overlays/sc-window-highlighter.h"

#include "platform/macos-helpers.h"
#include "platform/qhotkey.h"
#include "platform/window-list.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QTimer>
#include <QtDebug>

#include <algorithm>

namespace {

constexpr int kPointerPollMs = 30; // often enough that the highlight keeps up with the pointer
constexpr int kInitialSide = 100; // the square shown around the pointer until a window is found
constexpr int kPenWidth = 2;
constexpr int kOutlineBand = kPenWidth + 1; // the drawn outline lies within this band of the edge
const QColor kFillColor(255, 0, 0, 30);

// The screen whose pixels hold a physical point. Qt keeps each screen's native top-left as its
// logical top-left and scales from there.
QScreen* screenAtPhysical(const QPoint& physical)
{
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect logical = screen->geometry();
        const QRect native(logical.topLeft(), logical.size() * screen->devicePixelRatio());
        if (native.contains(physical))
            return screen;
    }
    return QGuiApplication::primaryScreen();
}

QPointF toLogical(const QPoint& physical, const QScreen* screen)
{
    if (!screen)
        return physical;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (QPointF(physical) - origin) / screen->devicePixelRatio();
}

QPoint toLogical(const QPoint& physical)
{
    return toLogical(physical, screenAtPhysical(physical)).toPoint();
}

// A window's physical frame in logical pixels, scaled by the screen under `physical`, the point at
// which it was found.
QRect logicalBounds(const SCDesktopWindow& window, const QPoint& physical)
{
    const QScreen* screen = screenAtPhysical(physical);
    const qreal ratio = screen ? screen->devicePixelRatio() : 1.0;
    return QRectF(toLogical(window.bounds.topLeft(), screen), QSizeF(window.bounds.size()) / ratio).toAlignedRect();
}

}

WindowHighlighter::WindowHighlighter(QWidget* parent)
    : WindowHighlighter(createSystemWindowList(), createSystemClickTap, parent)
{
}

WindowHighlighter::WindowHighlighter(
    std::unique_ptr<SCWindowList> windows, SCClickTapFactory clickTapFactory, QWidget* parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput)
    , m_windows(std::move(windows))
    , m_clickTapFactory(std::move(clickTapFactory))
    , m_pollTimer(new QTimer(this))
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoMousePropagation);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    qRegisterMetaType<QScreen*>(); // receivers may queue windowClicked
    winId();
    m_pollTimer->setInterval(kPointerPollMs);
    connect(m_pollTimer, &QTimer::timeout, this, &WindowHighlighter::followPointer);
}

WindowHighlighter::~WindowHighlighter() = default;

void WindowHighlighter::cancel()
{
    if (!isVisible())
        return;
    hide();
    emit cancelled();
}

void WindowHighlighter::showEvent(QShowEvent* event)
{
    qDebug() << "WindowHighlighter::showEvent";
    if (!currentScreen)
        currentScreen = QGuiApplication::primaryScreen();

    if (!m_clickTap) {
        std::unique_ptr<SCClickTap> tap = m_clickTapFactory ? m_clickTapFactory() : nullptr;
        if (tap && tap->start()) {
            m_clickTap = std::move(tap);
            // A pick runs its receivers' whole work (frames, capture set-up, hiding this overlay and
            // so stopping the tap): not inside the tap's reading of the X connection.
            connect(m_clickTap.get(), &SCClickTap::pressed, this, &WindowHighlighter::onPressed, Qt::QueuedConnection);
            holdPointer();
        } else {
            qWarning() << "WindowHighlighter: clicks cannot be observed here; Escape still cancels";
        }
    }
    if (!m_escape) {
        m_escape = std::make_unique<QHotkey>(QKeySequence(Qt::Key_Escape), true);
        if (!m_escape->isRegistered())
            qWarning() << "WindowHighlighter: Escape cannot be grabbed";
        connect(m_escape.get(), &QHotkey::activated, this,
            [this] { QMetaObject::invokeMethod(this, &WindowHighlighter::cancel, Qt::QueuedConnection); });
    }

    m_outlineOnly = !m_windows->compositorActive();
    m_highlighted.reset();
    if (const std::optional<QPoint> pointer = m_windows->pointer())
        placeAround(*pointer);
    updateMask();
    m_pollTimer->start();
    raise();
    QWidget::showEvent(event);
}

void WindowHighlighter::hideEvent(QHideEvent* event)
{
    m_pollTimer->stop();
    if (m_clickTap) {
        // A pick hides the highlighter from within the tap's pressed(): the tap goes once that returned.
        m_clickTap->stop();
        m_clickTap->disconnect(this);
        m_clickTap.release()->deleteLater();
    }
    m_holdingPointer = false;
    m_escape.reset();
    QWidget::hideEvent(event);
}

void WindowHighlighter::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateMask();
}

void WindowHighlighter::updateMask()
{
    if (m_outlineOnly)
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(kOutlineBand, kOutlineBand, -kOutlineBand, -kOutlineBand))));
    else
        clearMask();
}

void WindowHighlighter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(Qt::red, kPenWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(kFillColor);
    painter.drawRect(rect().adjusted(1, 1, -1, -1));
}

std::optional<SCDesktopWindow> WindowHighlighter::windowAt(const QPoint& physical)
{
    return m_windows->windowAt(physical, { quint64(winId()) });
}

void WindowHighlighter::placeAround(const QPoint& physical)
{
    const QPoint centre = toLogical(physical);
    setGeometry(centre.x() - kInitialSide / 2, centre.y() - kInitialSide / 2, kInitialSide, kInitialSide);
}

void WindowHighlighter::holdPointer()
{
    m_holdingPointer = m_clickTap->holdPointer();
    if (!m_holdingPointer && !m_holdRefusalLogged)
        qWarning() << "WindowHighlighter: another program holds the pointer; trying again while picking";
    m_holdRefusalLogged = !m_holdingPointer;
}

void WindowHighlighter::followPointer()
{
    // The pointer may still be held by the menu or button that started the pick.
    if (m_clickTap && !m_holdingPointer)
        holdPointer();
    const std::optional<QPoint> pointer = m_windows->pointer();
    if (!pointer)
        return;
    updateCurrentScreen(toLogical(*pointer));
    const std::optional<SCDesktopWindow> window = windowAt(*pointer);
    if (!window) {
        // Over the bare desktop the highlight stays on its window, as long as that window is shown.
        if (!m_highlighted)
            return;
        const QList<SCDesktopWindow> shown = m_windows->windows();
        const quint64 id = *m_highlighted;
        if (std::none_of(shown.cbegin(), shown.cend(), [id](const SCDesktopWindow& candidate) { return candidate.id == id; })) {
            m_highlighted.reset();
            placeAround(*pointer);
        }
        return;
    }
    m_highlighted = window->id;
    if (const QRect bounds = logicalBounds(*window, *pointer); bounds != geometry())
        setGeometry(bounds);
}

void WindowHighlighter::onPressed(const QPoint& physical, SCClickTap::Button button)
{
    if (button != SCClickTap::Left || !isVisible())
        return;
    // The bounds are read now: the window under the click may have moved since the last poll.
    const std::optional<SCDesktopWindow> window = windowAt(physical);
    updateCurrentScreen(toLogical(physical));
    if (currentScreen)
        currentDeviceId = getScreenDeviceId(currentScreen->name(), currentScreen->geometry());
    if (!window)
        return;
    const QRect bounds = logicalBounds(*window, physical);
    qDebug() << "Clicked window - ID:" << window->id << "Name:" << window->name << "Bounds:" << bounds;
    emit windowClicked(currentDeviceId, currentScreen, bounds);
}

void WindowHighlighter::updateCurrentScreen(const QPoint& logical)
{
    QScreen* screen = QGuiApplication::screenAt(logical);
    if (!screen || screen == currentScreen)
        return;
    currentScreen = screen;
    currentDeviceId = getScreenDeviceId(screen->name(), screen->geometry());
    qDebug() << "Screen changed to:" << screen->name() << "with geometry:" << screen->geometry()
             << "device ID:" << currentDeviceId;
}
