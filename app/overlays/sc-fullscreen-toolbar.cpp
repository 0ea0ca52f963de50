#include "overlays/sc-fullscreen-toolbar.h"

#include "engine/sc-screenshot-saver.h"
#include "overlays/sc-overlay-kit.h"
#include "platform/macos-helpers.h"
#include "platform/sc-screen-name.h"
#include "widgets/toolbar-surface.h"
#include "windows/sc-schedule-window.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QTimer>
#include <QVariantAnimation>

namespace {

const QString kPositionKey = QStringLiteral("fullscreenToolbar/centerX");
const QString kStyleSheetPath = QStringLiteral(":/res/style/fullscreen-toolbar.qss");
constexpr int kFadeMs = 150;
constexpr int kPollMs = 50;
constexpr int kTopReach = 10; // px below the toolbar's top edge that still count as "at the top"

QString screenLabel(QScreen* screen)
{
    if (!screen)
        return {};
    const QString name = SCScreenName::monitorName(screen);
    if (!name.isEmpty())
        return name;
    return SCFullscreenToolbar::tr("Display %1").arg(QGuiApplication::screens().indexOf(screen) + 1);
}

QPoint roundedGlobal(const QMouseEvent* event)
{
    return event->globalPosition().toPoint();
}

}

SCFullscreenToolbar::SCFullscreenToolbar(QWidget* parent)
    : QWidget(parent)
    , screenshot(new SCScreenshot(this))
    , scheduleParent(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    ToolbarSurface::shapeToBody(this);
    setWindowFlags(Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint | Qt::Tool | Qt::NoDropShadowWindowHint
        | Qt::BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_AlwaysStackOnTop);
    // Never the active window: without this its buttons would never show their tool tips.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);

    centerX = qBound(0.0, QSettings().value(kPositionKey, 0.5).toDouble(), 1.0);

    loadStyleSheet();
    setupUI();
    setupConnections();
    setupFadeAnimation();
    retranslateUi();
    updateState();

    mousePollTimer = new QTimer(this);
    mousePollTimer->setInterval(kPollMs);
    connect(mousePollTimer, &QTimer::timeout, this, &SCFullscreenToolbar::checkMousePosition);
}

SCFullscreenToolbar::~SCFullscreenToolbar()
{
    delete scheduleWindow.data();
}

void SCFullscreenToolbar::loadStyleSheet()
{
    QFile file(kStyleSheetPath);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Failed to load stylesheet from:" << kStyleSheetPath << file.errorString();
        return;
    }
    setStyleSheet(QString::fromUtf8(file.readAll()));
}

void SCFullscreenToolbar::setupUI()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 20);
    layout->setSpacing(4);

    grip = ToolbarSurface::makeGrip(this, false);
    grip->installEventFilter(this);
    layout->addWidget(grip);

    statusArea = new QWidget(this);
    statusArea->setObjectName(QStringLiteral("statusArea"));
    ToolbarSurface::setHoverCursor(statusArea, Qt::PointingHandCursor);
    statusArea->installEventFilter(this);
    auto* statusLayout = new QHBoxLayout(statusArea);
    statusLayout->setContentsMargins(6, 0, 8, 0);
    statusLayout->setSpacing(8);
    statusDot = new QLabel(statusArea);
    statusDot->setObjectName(QStringLiteral("statusDot"));
    statusDot->setFixedSize(10, 10);
    readyLabel = new QLabel(statusArea);
    readyLabel->setObjectName(QStringLiteral("readyLabel"));
    timerLabel = new QLabel(QStringLiteral("00:00"), statusArea);
    timerLabel->setObjectName(QStringLiteral("timerLabel"));
    pausedLabel = new QLabel(statusArea);
    pausedLabel->setObjectName(QStringLiteral("pausedLabel"));
    for (QWidget* item : std::initializer_list<QWidget*> { statusDot, readyLabel, timerLabel, pausedLabel })
        statusLayout->addWidget(item);
    layout->addWidget(statusArea);

    recordButton = SCOverlayKit::makeTextButton(this, "recordButton", "toolbar-record-white.svg");

    pauseButton = SCOverlayKit::makeToolButton(this, "pauseButton", "toolbar-pause.svg");
    stopButton = SCOverlayKit::makeToolButton(this, "stopButton", "toolbar-stop-white.svg");
    captureButton = SCOverlayKit::makeToolButton(this, "captureButton", "toolbar-capture.svg");
    scheduleButton = SCOverlayKit::makeToolButton(this, "scheduleButton", "toolbar-schedule.svg");
    scheduleButton->setCheckable(true);
    autoHideButton = SCOverlayKit::makeToolButton(this, "autoHideButton", "toolbar-pin.svg");
    autoHideButton->setCheckable(true);
    autoHideButton->setChecked(!autoHideEnabled);

    const auto addDivider = [this, layout] {
        layout->addSpacing(4);
        layout->addWidget(ToolbarSurface::makeDivider(this));
        layout->addSpacing(4);
    };
    layout->addWidget(recordButton);
    layout->addWidget(pauseButton);
    layout->addWidget(stopButton);
    addDivider();
    layout->addWidget(captureButton);
    layout->addWidget(scheduleButton);
    addDivider();
    layout->addWidget(autoHideButton);
}

void SCFullscreenToolbar::setupConnections()
{
    connect(autoHideButton, &QPushButton::toggled, this, &SCFullscreenToolbar::onAutoHideToggled);
    connect(recordButton, &QPushButton::clicked, this, &SCFullscreenToolbar::toggleRecording);
    connect(stopButton, &QPushButton::clicked, this, &SCFullscreenToolbar::toggleRecording);
    connect(pauseButton, &QPushButton::clicked, this, &SCFullscreenToolbar::pauseToggled);
    connect(captureButton, &QPushButton::clicked, this, &SCFullscreenToolbar::saveScreenshot);
    connect(scheduleButton, &QPushButton::toggled, this, &SCFullscreenToolbar::onScheduleToggled);
    connect(scheduleButton, &QPushButton::clicked, this, &SCFullscreenToolbar::openScheduleWindow);
}

void SCFullscreenToolbar::setupFadeAnimation()
{
    fadeAnimation = new QVariantAnimation(this);
    fadeAnimation->setDuration(kFadeMs);
    connect(fadeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (isVisible() && windowHandle())
            setWindowOpacity(value.toDouble());
    });
    connect(fadeAnimation, &QVariantAnimation::finished, this, [this] {
        if (fadeAnimation->endValue().toDouble() < 0.1)
            hide();
    });
}

void SCFullscreenToolbar::retranslateUi()
{
    recordButton->setText(tr("Record"));
    recordButton->setToolTip(tr("Start Recording"));
    stopButton->setToolTip(tr("Stop Recording"));
    captureButton->setToolTip(tr("Screenshot"));
    if (!scheduleActive)
        scheduleButton->setToolTip(tr("Schedule Recording"));
    scheduleButton->setAccessibleName(tr("Schedule Recording"));
    autoHideButton->setToolTip(
        autoHideEnabled ? tr("Hide the toolbar until the mouse reaches the top") : tr("Keep the toolbar visible"));
    statusArea->setToolTip(tr("Show main window"));
    grip->setToolTip(tr("Drag to move"));
    pausedLabel->setText(tr("Paused"));
    readyLabel->setText(QStringLiteral("%1 · %2").arg(tr("Full Screen"), screenLabel(currentScreen())));
    for (QPushButton* button : { stopButton, captureButton, autoHideButton })
        button->setAccessibleName(button->toolTip());

    SCOverlayKit::fitTextButton(recordButton);
    updateState();
}

void SCFullscreenToolbar::updateState()
{
    // A click on pause or resume changes the width: the button stays where it was, under the pointer.
    const bool anchored = isVisible() && pauseButton->isVisible() && recording;
    const int anchorX = x() + pauseButton->x();
    readyLabel->setVisible(!recording);
    timerLabel->setVisible(recording);
    pausedLabel->setVisible(recording && paused);
    recordButton->setVisible(!recording);
    pauseButton->setVisible(recording);
    stopButton->setVisible(recording);

    SCOverlayKit::showRecordingState(statusDot, pauseButton, recording, paused);

    ensurePolished();
    // The status area's labels came or went: its size too, before the toolbar's is taken.
    statusArea->layout()->invalidate();
    statusArea->updateGeometry();
    layout()->invalidate();
    layout()->activate();
    setFixedSize(layout()->sizeHint());
    QScreen* screen = currentScreen();
    if (!screen)
        return;
    if (anchored) {
        // The window system reports the new size later: lay the buttons out for it now.
        layout()->setGeometry(rect());
        const QRect g = screen->geometry();
        const int left = qBound(g.left(), anchorX - pauseButton->x(), qMax(g.left(), g.right() - width() + 1));
        centerX = qBound(0.0, double(left + width() / 2 - g.left()) / g.width(), 1.0);
    }
    move(toolbarGeometry(screen).topLeft());
}

QScreen* SCFullscreenToolbar::currentScreen() const
{
    return targetScreen ? targetScreen.data() : QGuiApplication::primaryScreen();
}

QRect SCFullscreenToolbar::toolbarGeometry(QScreen* screen) const
{
    const QRect g = screen->geometry();
    const int top = g.top() + macScreenTopInset(screen);
    const int centre = g.left() + qRound(centerX * g.width());
    const int left = qBound(g.left(), centre - width() / 2, qMax(g.left(), g.right() - width() + 1));
    return QRect(QPoint(left, top), size());
}

void SCFullscreenToolbar::setTargetScreen(QScreen* screen)
{
    targetScreen = screen;
    retranslateUi();
}

void SCFullscreenToolbar::showToolbar()
{
    wanted = true;
    if (!suppressed)
        reveal();
}

void SCFullscreenToolbar::hideToolbar()
{
    wanted = false;
    conceal();
}

void SCFullscreenToolbar::setSuppressed(bool on)
{
    if (suppressed == on)
        return;
    suppressed = on;
    // Another floating control stands in for the toolbar: one at the top of a screen is enough, pinned
    // or not. A pinned toolbar comes back once it may; one that hides itself waits for the pointer.
    if (on) {
        fadeAnimation->stop();
        revealed = false;
        hide();
    } else if (wanted && !autoHideEnabled) {
        reveal();
    }
}

void SCFullscreenToolbar::setAutoHide(bool on)
{
    autoHideEnabled = on;
    autoHideButton->setChecked(!on);
    const QString tip = on ? tr("Hide the toolbar until the mouse reaches the top") : tr("Keep the toolbar visible");
    autoHideButton->setToolTip(tip);
    autoHideButton->setAccessibleName(tip);
    if (on)
        mousePollTimer->start();
    else
        mousePollTimer->stop();
}

bool SCFullscreenToolbar::autoHide() const
{
    return autoHideEnabled;
}

void SCFullscreenToolbar::onAutoHideToggled(bool checked)
{
    setAutoHide(!checked);
}

void SCFullscreenToolbar::setRecordingState(bool on)
{
    recording = on;
    if (!on)
        paused = false;
    updateState();
}

void SCFullscreenToolbar::setPaused(bool on)
{
    paused = recording && on;
    updateState();
}

void SCFullscreenToolbar::updateTimerLabel(const QString& text)
{
    timerLabel->setText(SCOverlayKit::compactTime(text));
}

void SCFullscreenToolbar::reveal()
{
    QScreen* screen = currentScreen();
    if (!screen)
        return;
    if (firstShowPending) {
        winId();
        setWindowOpacity(0.0);
        firstShowPending = false;
    }
    ensurePolished();
    move(toolbarGeometry(screen).topLeft());
    if (revealed)
        return;
    fadeAnimation->stop();
    setWindowOpacity(0.0);
    show();
    raise();
    revealed = true;
    fadeAnimation->setStartValue(0.0);
    fadeAnimation->setEndValue(1.0);
    fadeAnimation->start();
}

void SCFullscreenToolbar::conceal()
{
    if (!revealed)
        return;
    revealed = false;
    fadeAnimation->stop();
    fadeAnimation->setStartValue(windowOpacity());
    fadeAnimation->setEndValue(0.0);
    fadeAnimation->start();
}

void SCFullscreenToolbar::checkMousePosition()
{
    if (!wanted || !autoHideEnabled)
        return;
    const QPoint p = QCursor::pos();
    QScreen* screen = currentScreen();
    if (!screen)
        return;
    const QRect g = screen->geometry();
    const QRect t = toolbarGeometry(screen);
    if (revealed)
        move(t.topLeft());
    const bool atTop = g.contains(p) && p.y() <= t.top() + kTopReach;
    if (atTop) {
        if (!revealed && !suppressed)
            reveal();
    } else if (revealed && !rect().contains(mapFromGlobal(p))) {
        conceal();
    }
}

void SCFullscreenToolbar::beginDrag(const QPoint& pos)
{
    dragActive = true;
    dragMoved = false;
    dragStartPos = pos;
    dragOffsetX = pos.x() - x();
}

bool SCFullscreenToolbar::dragTo(const QPoint& pos)
{
    if (!dragActive)
        return false;
    if (!dragMoved && (pos - dragStartPos).manhattanLength() < QApplication::startDragDistance())
        return false;
    QScreen* screen = currentScreen();
    if (!screen)
        return false;
    if (!dragMoved) {
        dragMoved = true;
        ToolbarSurface::setHoverCursor(grip, Qt::ClosedHandCursor);
    }
    const QRect g = screen->geometry();
    const int newX = qBound(g.left(), pos.x() - dragOffsetX, qMax(g.left(), g.right() - width() + 1));
    centerX = qBound(0.0, double(newX + width() / 2 - g.left()) / g.width(), 1.0);
    move(newX, toolbarGeometry(screen).top());
    return true;
}

void SCFullscreenToolbar::endDrag()
{
    if (dragMoved) {
        QSettings().setValue(kPositionKey, centerX);
        ToolbarSurface::setHoverCursor(grip, Qt::OpenHandCursor);
    }
    dragActive = false;
    dragMoved = false;
}

void SCFullscreenToolbar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        beginDrag(roundedGlobal(event));
    event->accept();
}

void SCFullscreenToolbar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        dragTo(roundedGlobal(event));
    event->accept();
}

void SCFullscreenToolbar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        endDrag();
    event->accept();
}

bool SCFullscreenToolbar::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != statusArea && watched != grip)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        beginDrag(roundedGlobal(mouse));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        const bool moved = dragMoved;
        endDrag();
        if (!moved && watched == statusArea)
            emit mainWindowRequested();
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->buttons() & Qt::LeftButton)
            dragTo(roundedGlobal(mouse));
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void SCFullscreenToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (dragMoved)
        return;
    if (QScreen* screen = currentScreen())
        move(toolbarGeometry(screen).topLeft());
}

void SCFullscreenToolbar::leaveEvent(QEvent* event)
{
    checkMousePosition();
    QWidget::leaveEvent(event);
}

void SCFullscreenToolbar::paintEvent(QPaintEvent*)
{
    ToolbarSurface::paint(this);
}

void SCFullscreenToolbar::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QWidget::changeEvent(event);
}

void SCFullscreenToolbar::toggleRecording()
{
    // Ask for the opposite of the state the owner last set; the owner answers with
    // setRecordingState once it really started or stopped, and a refused start changes nothing here.
    emit recordingToggled(!recording);
}

void SCFullscreenToolbar::saveScreenshot()
{
    emit screenshotCaptureStarted();
    const auto finished = qScopeGuard([this] { emit screenshotCaptureFinished(); });

    QScreen* screen = this->screen();
    if (!screen)
        screen = QGuiApplication::screenAt(pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPixmap picture = screen->grabWindow(0);
    if (!picture.isNull() && screenshot->saveScreenshot(picture, QString()))
        emit screenshotSaved(screenshot->getLastSavedPath());
}

void SCFullscreenToolbar::onScheduleToggled()
{
    // The check mark shows whether a schedule is set; a click alone never changes it.
    const QSignalBlocker blocker(scheduleButton);
    scheduleButton->setChecked(scheduleActive);
}

void SCFullscreenToolbar::openScheduleWindow()
{
    if (scheduleWindow) {
        scheduleWindow->showCentredOn(this);
        return;
    }
    auto* window = new SCScheduleWindow(scheduleParent);
    scheduleWindow = window;
    window->setWindowModality(Qt::ApplicationModal);
    window->showCentredOn(this);
    connect(window, &SCScheduleWindow::scheduledRangeSet, this, [this](std::pair<int, int> range) {
        scheduleButton->setToolTip(SCOverlayKit::scheduleTooltip(range));
        emit scheduledRangeSet(range);
        scheduleActive = true;
        scheduleButton->setChecked(true);
    });
    connect(window, &SCScheduleWindow::scheduledRangeClear, this, [this] {
        emit scheduledRangeClear();
        scheduleActive = false;
        scheduleButton->setChecked(false);
        scheduleButton->setToolTip(tr("Schedule Recording"));
    });
}

void SCFullscreenToolbar::scheduleRecordingStop()
{
    scheduleActive = false;
    scheduleButton->setToolTip(tr("Schedule Recording"));
    scheduleButton->setChecked(false);
    if (scheduleWindow) {
        scheduleWindow->close();
        scheduleWindow->deleteLater();
        scheduleWindow.clear();
    }
}
