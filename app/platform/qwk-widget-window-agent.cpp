#include "platform/qwk-widget-window-agent.h"

#include "platform/x11-stacking.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyleHints>
#include <QToolButton>
#include <QWidget>
#include <QWindow>

namespace QWK {

namespace {

constexpr int kButtonSize = 12;    // px, round buttons in the title bar's left corner
constexpr int kButtonSpacing = 8;  // px between the buttons
constexpr int kButtonInset = 12;   // px from the left edge (and from the top without a title bar)

const char* const kWindowButtonStyle = R"(
QToolButton { border: none; border-radius: 6px; padding: 0; min-width: 12px; max-width: 12px;
              min-height: 12px; max-height: 12px; }
QToolButton#qwkCloseButton { background: #FF5F57; }
QToolButton#qwkCloseButton:hover { background: #FF7A73; }
QToolButton#qwkCloseButton:pressed { background: #D9463F; }
QToolButton#qwkMinimizeButton { background: #FEBC2E; }
QToolButton#qwkMinimizeButton:hover { background: #FFCB55; }
QToolButton#qwkMinimizeButton:pressed { background: #D89A1A; }
)";

} // namespace

WidgetWindowAgent::WidgetWindowAgent(QObject* parent)
    : QObject(parent)
{
}

WidgetWindowAgent::~WidgetWindowAgent() = default;

bool WidgetWindowAgent::setup(QWidget* window)
{
    if (!window || m_window)
        return false;
    m_window = window;
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    if (wasVisible)
        window->show();
    createWindowButtons();
    return true;
}

void WidgetWindowAgent::setTitleBar(QWidget* titleBar)
{
    if (m_titleBar == titleBar)
        return;
    if (m_titleBar)
        m_titleBar->removeEventFilter(this);
    m_titleBar = titleBar;
    m_pressed = false;
    m_manualMove = false;
    if (m_titleBar)
        m_titleBar->installEventFilter(this);
    placeWindowButtons();
}

void WidgetWindowAgent::setHitTestVisible(QWidget* widget, bool visible)
{
    if (!widget)
        return;
    if (visible)
        m_hitTestVisible.insert(widget);
    else
        m_hitTestVisible.remove(widget);
}

void WidgetWindowAgent::createWindowButtons()
{
    auto* buttons = new QWidget(m_window);
    buttons->setObjectName(QStringLiteral("qwkWindowButtons"));
    buttons->setStyleSheet(QString::fromLatin1(kWindowButtonStyle));
    auto* layout = new QHBoxLayout(buttons);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(kButtonSpacing);

    auto addButton = [&](const char* objectName, const QString& text) {
        auto* button = new QToolButton(buttons);
        button->setObjectName(QString::fromLatin1(objectName));
        button->setFixedSize(kButtonSize, kButtonSize);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::ArrowCursor);
        button->setToolTip(text);
        button->setAccessibleName(text);
        layout->addWidget(button);
        return button;
    };
    QPointer<QWidget> window = m_window;
    connect(addButton("qwkCloseButton", tr("Close window")), &QToolButton::clicked, this, [window] {
        if (window)
            window->close();
    });
    // A minimised modal dialog would leave the user facing a blocked window with nothing to click.
    if (!qobject_cast<QDialog*>(m_window.data())) {
        connect(addButton("qwkMinimizeButton", tr("Minimize window")), &QToolButton::clicked, this, [window] {
            if (window)
                window->showMinimized();
        });
    }
    buttons->adjustSize();
    m_windowButtons = buttons;
    m_window->installEventFilter(this);
    placeWindowButtons();
}

void WidgetWindowAgent::placeWindowButtons()
{
    if (!m_windowButtons || !m_window)
        return;
    QWidget* host = m_titleBar ? m_titleBar.data() : m_window.data();
    if (m_windowButtons->parentWidget() != host) {
        m_windowButtons->setParent(host);
        m_windowButtons->show();
    }
    const int top = m_titleBar ? (host->height() - m_windowButtons->height()) / 2 : kButtonInset;
    m_windowButtons->move(kButtonInset, qMax(0, top));
    m_windowButtons->raise();
}

bool WidgetWindowAgent::isHitTestVisibleAt(const QPoint& titleBarPos) const
{
    for (QWidget* w = m_titleBar->childAt(titleBarPos); w && w != m_titleBar; w = w->parentWidget()) {
        if (w == m_windowButtons || m_hitTestVisible.contains(w))
            return true;
    }
    return false;
}

bool WidgetWindowAgent::beginMove(const QPoint& pressPos, const QPoint& globalPos)
{
    // The window manager follows the pointer from where it is now, the drag distance past the press.
    QWindow* handle = m_window->windowHandle();
    if (handle && handle->startSystemMove())
        return true;
    // No window manager takes the move over: follow the pointer ourselves, from the press.
    m_manualMove = true;
    m_manualMoveOffset = pressPos - m_window->frameGeometry().topLeft();
    m_window->move(globalPos - m_manualMoveOffset);
    return true;
}

void WidgetWindowAgent::setKeptAboveOverlays(bool kept)
{
    m_keptAboveOverlays = kept;
}

void WidgetWindowAgent::keepAboveOverlays(QEvent::Type type)
{
    if (!m_window->isModal() && !m_keptAboveOverlays)
        return;
    // The window manager's frame exists once the window is painted on screen; it may raise the
    // window again when it activates it.
    if (type == QEvent::Show) {
        m_placeAbovePending = true;
    } else if ((type == QEvent::Paint && m_placeAbovePending) || type == QEvent::WindowActivate) {
        m_placeAbovePending = false;
        X11Stacking::placeAboveOverlays(m_window);
    }
}

bool WidgetWindowAgent::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window)
        keepAboveOverlays(event->type());
    if (watched == m_window && m_titleBar.isNull()) {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show)
            placeWindowButtons();
        return false;
    }
    if (watched != m_titleBar || !m_window)
        return false;

    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::Show:
        placeWindowButtons();
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || isHitTestVisibleAt(mouse->position().toPoint()))
            return false;
        m_pressed = true;
        m_pressPos = mouse->globalPosition().toPoint();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint globalPos = mouse->globalPosition().toPoint();
        if (m_manualMove) {
            m_window->move(globalPos - m_manualMoveOffset);
            return true;
        }
        if (!m_pressed)
            return false;
        if (!(mouse->buttons() & Qt::LeftButton)) {
            m_pressed = false;
            return false;
        }
        if ((globalPos - m_pressPos).manhattanLength() < QGuiApplication::styleHints()->startDragDistance())
            return true;
        m_pressed = false;
        return beginMove(m_pressPos, globalPos);
    }
    case QEvent::MouseButtonRelease: {
        const bool consumed = m_pressed || m_manualMove;
        m_pressed = false;
        m_manualMove = false;
        return consumed;
    }
    default:
        break;
    }
    return false;
}

} // namespace QWK
