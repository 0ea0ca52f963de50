#include "overlays/sc-quick-record-bar.h"

#include "overlays/sc-overlay-kit.h"
#include "platform/sc-window-shape.h"
#include "widgets/toolbar-surface.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>

namespace {

constexpr int kFadeMs = 180;
constexpr int kIdleMs = 1500;
constexpr double kIdleOpacity = 0.55;
constexpr double kOpacityStep = 1.0 / 255;
constexpr int kEdgeGap = 20; // between a first-placed bar and the available area's edges
constexpr double kBodyInset = 10.5;
constexpr double kBodyRadius = 18.0;

const QString kStyleSheet = QStringLiteral(R"(
QWidget#quickRecordBar QToolButton {
    color: #DEE3ED; background: transparent; border: 1px solid transparent; border-radius: 11px; padding: 0;
}
QWidget#quickRecordBar QToolButton:hover { background: rgba(48, 54, 65, 180); }
QWidget#quickRecordBar QToolButton:pressed { background: rgba(59, 65, 78, 218); }
QWidget#quickRecordModes {
    background: rgba(38, 43, 53, 72); border: 1px solid rgba(106, 118, 141, 65); border-radius: 15px;
}
QWidget#quickRecordBar QToolButton[captureMode="true"]:hover {
    color: #FFFFFF; background: rgba(56, 63, 77, 176); border-color: rgba(101, 114, 136, 120);
}
QWidget#quickRecordBar QToolButton[captureMode="true"]:pressed {
    color: #FFFFFF; background: rgba(72, 51, 61, 218); border-color: #80515F;
}
QToolButton#quickRecordHideButton:hover { background: rgba(72, 46, 56, 200); border-color: #714351; }
QToolTip {
    color: #ECEEF4; background: #222630; border: 1px solid #424B5B; padding: 6px 9px; font-size: 11px;
}
)");

QToolButton* makeButton(QWidget* parent, const char* objectName, const char* iconFile, int width)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setIcon(QIcon(QStringLiteral(":/res/forms/images/") + QLatin1String(iconFile)));
    button->setIconSize(QSize(18, 18));
    button->setFixedSize(width, 32);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QWidget* makeDivider(QWidget* parent)
{
    auto* divider = new QWidget(parent);
    divider->setFixedSize(1, 22);
    divider->setStyleSheet(QStringLiteral("background: rgba(130, 142, 164, 45);"));
    divider->setAttribute(Qt::WA_StyledBackground);
    divider->setAttribute(Qt::WA_TransparentForMouseEvents);
    return divider;
}

// Label and keys on one unbroken line, the keys in grey; the label alone without keys.
QString tooltipText(const QString& label, const QKeySequence& keys)
{
    if (keys.isEmpty())
        return label;
    return QStringLiteral("<p style=\"white-space:pre\">%1&nbsp;&nbsp;&nbsp;<span style=\"color:#8E97A8;\">%2</span></p>")
        .arg(label.toHtmlEscaped(), keys.toString(QKeySequence::NativeText).toHtmlEscaped());
}

QPoint pointerPosition(const QMouseEvent* event)
{
    return event->globalPosition().toPoint();
}

}


SCQuickRecordBar::SCQuickRecordBar()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | SCOverlayKit::kOverlayStacking)
    , dragHandle(ToolbarSurface::makeGrip(this, false))
    , openButton(makeButton(this, "quickRecordOpenButton", "logo.svg", 32))
    , fullScreenButton(makeButton(this, "quickRecordFullScreenButton", "full-screen-white.svg", 32))
    , windowButton(makeButton(this, "quickRecordWindowButton", "lock-window-white.svg", 32))
    , regionButton(makeButton(this, "quickRecordRegionButton", "select-region-white.svg", 32))
    , screenshotButton(makeButton(this, "quickRecordScreenshotButton", "capture-white.svg", 34))
    , hideButton(makeButton(this, "quickRecordHideButton", "close-white.svg", 28))
    , fadeAnimation(new QVariantAnimation(this))
    , idleTimer(new QTimer(this))
{
    fadeAnimation->setDuration(kFadeMs);
    idleTimer->setSingleShot(true);
    idleTimer->setInterval(kIdleMs);

    setObjectName(QStringLiteral("quickRecordBar"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Without a compositing manager only the body is left of the window: its shadow would be a black box.
    SCWindowShape::shapeWithoutCompositor(this, [](const QSize& size) {
        const QRectF body = QRectF(QPointF(0, 0), size).adjusted(kBodyInset, kBodyInset, -kBodyInset, -kBodyInset);
        return SCWindowShape::roundedRect(body.adjusted(-0.5, -0.5, 0.5, 0.5), kBodyRadius);
    });
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setWindowFlag(Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    setFocusPolicy(Qt::NoFocus);

    QFont barFont = font();
    barFont.setFamilies({ QStringLiteral("sans-serif") });
    barFont.setPixelSize(12);
    barFont.setWeight(QFont::Medium);
    setFont(barFont);
    setStyleSheet(kStyleSheet);

    // The six-dot grip of the toolbars, a little taller here, with the open-hand cursor.
    dragHandle->setObjectName(QStringLiteral("quickRecordDragHandle"));
    dragHandle->setFixedSize(10, 36);
    dragHandle->installEventFilter(this);
    openButton->setIconSize(QSize(24, 24));
    hideButton->setIconSize(QSize(12, 12));

    setUpLayout();
    setUpConnections();
    retranslateUi();
}

void SCQuickRecordBar::setUpLayout()
{
    auto* modes = new QWidget(this);
    modes->setObjectName(QStringLiteral("quickRecordModes"));
    modes->setAttribute(Qt::WA_StyledBackground);
    auto* modesLayout = new QHBoxLayout(modes);
    modesLayout->setContentsMargins(3, 3, 3, 3);
    modesLayout->setSpacing(2);
    for (QToolButton* button : { fullScreenButton, regionButton, windowButton }) {
        button->setProperty("captureMode", true);
        button->setFixedSize(36, 36);
        modesLayout->addWidget(button);
    }
    screenshotButton->setFixedHeight(34);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(6);
    layout->addWidget(dragHandle);
    layout->addWidget(openButton, 0, Qt::AlignVCenter);
    layout->addWidget(makeDivider(this), 0, Qt::AlignVCenter);
    layout->addSpacing(2);
    layout->addWidget(modes);
    layout->addWidget(makeDivider(this), 0, Qt::AlignVCenter);
    layout->addWidget(screenshotButton, 0, Qt::AlignVCenter);
    layout->addWidget(hideButton, 0, Qt::AlignVCenter);
}

void SCQuickRecordBar::setUpConnections()
{
    const auto requestMode = [this](QToolButton* button, Mode mode) {
        connect(button, &QToolButton::clicked, this, [this, mode] {
            hide();
            emit recordRequested(mode);
        });
    };
    requestMode(fullScreenButton, FullScreen);
    requestMode(windowButton, Window);
    requestMode(regionButton, Region);
    connect(screenshotButton, &QToolButton::clicked, this, [this] {
        hide();
        emit screenshotRequested();
    });
    connect(openButton, &QToolButton::clicked, this, &SCQuickRecordBar::mainWindowRequested);
    connect(fadeAnimation, &QVariantAnimation::valueChanged, this,
        [this](const QVariant& value) { setWindowOpacity(value.toDouble()); });
    connect(idleTimer, &QTimer::timeout, this, &SCQuickRecordBar::onIdle);
    connect(hideButton, &QToolButton::clicked, this, &QWidget::close);

    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        keepOnScreen();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen* screen) {
        if (lastScreen == screen)
            lastScreen.clear();
        QTimer::singleShot(0, this, &SCQuickRecordBar::keepOnScreen);
    });
}

void SCQuickRecordBar::watchScreen(QScreen* screen)
{
    connect(screen, &QScreen::availableGeometryChanged, this, &SCQuickRecordBar::keepOnScreen);
    connect(screen, &QScreen::geometryChanged, this, &SCQuickRecordBar::keepOnScreen);
}

void SCQuickRecordBar::setShortcutHints(const QKeySequence& fullScreen, const QKeySequence& window,
    const QKeySequence& region, const QKeySequence& screenshot)
{
    fullScreenShortcut = fullScreen;
    windowShortcut = window;
    regionShortcut = region;
    screenshotShortcut = screenshot;
    retranslateUi();
}

void SCQuickRecordBar::retranslateUi()
{
    setWindowTitle(tr("Floating recording bar"));
    const struct {
        QToolButton* button;
        QString label;
        QKeySequence keys;
    } buttons[] = {
        { fullScreenButton, tr("Record Full Screen"), fullScreenShortcut },
        { windowButton, tr("Record Window"), windowShortcut },
        { regionButton, tr("Record Region"), regionShortcut },
        { screenshotButton, tr("Screenshot"), screenshotShortcut },
        { openButton, tr("Show main window"), {} },
        { hideButton, tr("Hide floating bar"), {} },
    };
    for (const auto& item : buttons) {
        item.button->setAccessibleName(item.label);
        item.button->setToolTip(tooltipText(item.label, item.keys));
    }
    dragHandle->setToolTip(tr("Drag to move"));
    dragHandle->setAccessibleName(dragHandle->toolTip());

    if (layout()) {
        layout()->invalidate();
        setFixedSize(layout()->sizeHint());
        keepOnScreen();
    }
}

QScreen* SCQuickRecordBar::screenForPosition(const QPoint& point) const
{
    if (QScreen* screen = QGuiApplication::screenAt(point))
        return screen;
    if (lastScreen && QGuiApplication::screens().contains(lastScreen.data()))
        return lastScreen;
    return QGuiApplication::primaryScreen();
}

void SCQuickRecordBar::moveWithinScreen(const QPoint& topLeft, QScreen* screen)
{
    if (!screen)
        return;
    const QRect a = screen->availableGeometry();
    const int x = qBound(a.left(), topLeft.x(), qMax(a.left(), a.right() - width() + 1));
    const int y = qBound(a.top(), topLeft.y(), qMax(a.top(), a.bottom() - height() + 1));
    move(x, y);
    lastScreen = screen;
}

void SCQuickRecordBar::keepOnScreen()
{
    if (placed)
        moveWithinScreen(pos(), screenForPosition(geometry().center()));
}

void SCQuickRecordBar::restorePosition(const QPoint& topLeft)
{
    move(topLeft);
    placed = true;
}

void SCQuickRecordBar::showBar(QScreen* screen)
{
    if (placed) {
        keepOnScreen();
    } else {
        QScreen* target = screen && QGuiApplication::screens().contains(screen) ? screen : screenForPosition(QCursor::pos());
        if (!target)
            return;
        const QRect a = target->availableGeometry();
        moveWithinScreen(QPoint(a.right() - width() - (kEdgeGap - 1), a.bottom() - height() - (kEdgeGap - 1)), target);
        placed = true;
    }
    fadeAnimation->stop();
    setWindowOpacity(1.0);
    show();
    idleTimer->start();
}

void SCQuickRecordBar::fadeTo(double target)
{
    fadeAnimation->stop();
    // The window keeps its opacity in steps of 1/255.
    if (qAbs(windowOpacity() - target) < kOpacityStep)
        return;
    fadeAnimation->setStartValue(windowOpacity());
    fadeAnimation->setEndValue(target);
    fadeAnimation->start();
}

void SCQuickRecordBar::onIdle()
{
    if (!dragging && !geometry().contains(QCursor::pos()))
        fadeTo(kIdleOpacity);
}

void SCQuickRecordBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    dragging = true;
    dragHandle->setCursor(Qt::ClosedHandCursor);
    dragOffset = pointerPosition(event) - pos();
    event->accept();
}

void SCQuickRecordBar::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint pointer = pointerPosition(event);
    moveWithinScreen(pointer - dragOffset, screenForPosition(pointer));
    placed = true;
    event->accept();
}

void SCQuickRecordBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    dragging = false;
    dragHandle->setCursor(Qt::OpenHandCursor);
    emit positionChanged(pos());
    event->accept();
}

bool SCQuickRecordBar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == dragHandle) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            mousePressEvent(static_cast<QMouseEvent*>(event));
            return event->isAccepted();
        case QEvent::MouseButtonRelease:
            mouseReleaseEvent(static_cast<QMouseEvent*>(event));
            return event->isAccepted();
        case QEvent::MouseMove:
            mouseMoveEvent(static_cast<QMouseEvent*>(event));
            return event->isAccepted();
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SCQuickRecordBar::enterEvent(QEnterEvent* event)
{
    idleTimer->stop();
    fadeTo(1.0);
    QWidget::enterEvent(event);
}

void SCQuickRecordBar::leaveEvent(QEvent* event)
{
    if (isVisible())
        idleTimer->start();
    QWidget::leaveEvent(event);
}

void SCQuickRecordBar::hideEvent(QHideEvent* event)
{
    dragging = false;
    dragHandle->setCursor(Qt::OpenHandCursor);
    idleTimer->stop();
    fadeAnimation->stop();
    QWidget::hideEvent(event);
}

void SCQuickRecordBar::closeEvent(QCloseEvent* event)
{
    hide();
    emit dismissed();
    event->accept();
}

void SCQuickRecordBar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void SCQuickRecordBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = QRectF(rect()).adjusted(kBodyInset, kBodyInset, -kBodyInset, -kBodyInset);

    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(rect());
    outside.addRoundedRect(body, kBodyRadius, kBodyRadius);
    painter.setClipPath(outside);
    painter.setPen(Qt::NoPen);
    for (int i = 9; i >= 1; --i) {
        painter.setBrush(QColor(0, 0, 0, 11 - i));
        painter.drawRoundedRect(body.translated(0, 2).adjusted(-i, -0.6 * i, i, 0.6 * i), kBodyRadius + i, kBodyRadius + i);
    }
    painter.setClipping(false);

    QLinearGradient fill(body.topLeft(), body.bottomLeft());
    fill.setColorAt(0, QColor(36, 41, 51, 200));
    fill.setColorAt(1, QColor(27, 31, 40, 216));
    QLinearGradient outline(body.topLeft(), body.bottomLeft());
    outline.setColorAt(0, QColor(95, 106, 127, 175));
    outline.setColorAt(1, QColor(63, 72, 91, 160));
    painter.setBrush(fill);
    painter.setPen(QPen(QBrush(outline), 1));
    painter.drawRoundedRect(body, kBodyRadius, kBodyRadius);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 8), 1));
    painter.drawRoundedRect(body.adjusted(1, 1, -1, -1), kBodyRadius - 1, kBodyRadius - 1);
}
