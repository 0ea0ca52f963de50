#include "phones/sc-phone-preview-window.h"

#include "phones/sc-phone-preview-canvas.h"
#include "platform/qwk-widget-window-agent.h"

#include <QCloseEvent>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kTitleBarHeight = 36; // px above the picture
constexpr int kMaxFrameSide = 8192; // px
constexpr qsizetype kMaxFrameBytes = qsizetype(64) * 1024 * 1024;
constexpr double kAspectTolerance = 0.001; // frames this close in shape do not refit the window

const QString kLogoIcon = QStringLiteral(":/res/forms/images/logo.svg");
const QString kStopIcon = QStringLiteral(":/res/forms/images/toolbar-stop.svg");
const QString kCloseIcon = QStringLiteral(":/res/forms/images/close.svg");
const QString kCloseHoverIcon = QStringLiteral(":/res/forms/images/close-white.svg");

const char* const kStyleSheet = R"(
QWidget#phonePreviewWindow { background: #202126; color: #DDE0E7; }
QWidget#phonePreviewTitleBar { background: #25262C; border-bottom: 1px solid #34363F; }
QLabel { background: transparent; color: #DDE0E7; font-size: 12px; }
QLabel#phonePreviewWindowTitle { color: #C6CBD5; font-size: 11px; }
QWidget#phonePreviewCanvas { font-size: 12px; }
QPushButton { outline: none; border-radius: 6px; font-size: 12px; }
QPushButton#phonePreviewStopButton { background: #3B2C30; border: 1px solid #654043; padding: 0; }
QPushButton#phonePreviewStopButton:hover { background: #513438; border-color: #A65450; }
QPushButton#phonePreviewStopButton:pressed { background: #302529; border-color: #BC4841; }
QPushButton#phonePreviewStopButton:disabled { background: #2C2E35; border-color: #383B44; }
QPushButton#phonePreviewCloseButton { padding: 0; background: transparent; border: none; border-radius: 4px; }
QPushButton#phonePreviewCloseButton:hover { background: #C42B1C; }
QPushButton#phonePreviewCloseButton:pressed { background: #B22A1C; }
)";

QPushButton* titleButton(QWidget* parent, const char* objectName, const QString& icon, int iconSide)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setFixedSize(28, 28);
    button->setIcon(QIcon(icon));
    button->setIconSize(QSize(iconSide, iconSide));
    button->setAutoDefault(false);
    return button;
}

}

namespace SCPhonePreview {

QSize fittedPreviewSize(const QSize& current, double aspect, int chromeHeight, const QSize& minimum,
    const QSize& maximum, bool widthDriven)
{
    const int minW = qMax(1, minimum.width());
    const int minH = qMax(chromeHeight + 1, minimum.height());
    const int maxW = qMax(minW, maximum.width());
    const int maxH = qMax(minH, maximum.height());

    const double lowW = qMax(double(minW), (minH - chromeHeight) * aspect);
    const double highW = qMin(double(maxW), (maxH - chromeHeight) * aspect);
    double desired = widthDriven ? double(current.width()) : qMax(1, current.height() - chromeHeight) * aspect;
    if (lowW <= highW)
        desired = qBound(lowW, desired, highW);
    // Rounded in 64 bits: a very narrow frame makes the derived height far larger than an int holds.
    const int w = int(std::clamp<qint64>(std::llround(desired), minW, maxW));
    const qint64 h = std::llround(w / aspect) + chromeHeight;
    return { w, int(std::clamp<qint64>(h, minH, maxH)) };
}

}

SCPhonePreviewWindow::SCPhonePreviewWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setObjectName(QStringLiteral("phonePreviewWindow"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setWindowIcon(QIcon(kLogoIcon));
    setMinimumSize(180, 140);
    resize(360, 620);
    setCursor(Qt::ArrowCursor);

    auto* rootLayout = new QVBoxLayout(this);
    rootLayout->setContentsMargins(0, 0, 0, 0);
    rootLayout->setSpacing(0);

    auto* titleBar = new QWidget(this);
    titleBar->setObjectName(QStringLiteral("phonePreviewTitleBar"));
    titleBar->setFixedHeight(kTitleBarHeight);
    titleBar->setAttribute(Qt::WA_StyledBackground);
    auto* titleLayout = new QHBoxLayout(titleBar);
    titleLayout->setContentsMargins(12, 0, 6, 0);
    titleLayout->setSpacing(7);

    auto* iconLabel = new QLabel(titleBar);
    iconLabel->setFixedSize(16, 16);
    iconLabel->setPixmap(QIcon(kLogoIcon).pixmap(16, 16));
    iconLabel->hide();
    titleLayout->addWidget(iconLabel);

    titleLabel = new QLabel(titleBar);
    titleLabel->setObjectName(QStringLiteral("phonePreviewWindowTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLayout->addWidget(titleLabel, 1);

    stopButton = titleButton(titleBar, "phonePreviewStopButton", kStopIcon, 20);
    titleLayout->addWidget(stopButton);
    closeButton = titleButton(titleBar, "phonePreviewCloseButton", kCloseIcon, 14);
    closeButton->installEventFilter(this);
    closeButton->hide();
    titleLayout->addWidget(closeButton);

    rootLayout->addWidget(titleBar);
    canvas = new SCPhonePreviewCanvas(this);
    rootLayout->addWidget(canvas, 1);

    auto* agent = new QWK::WidgetWindowAgent(this);
    agent->setup(this);
    agent->setTitleBar(titleBar);
    agent->setHitTestVisible(stopButton, true);
    // The agent's window buttons sit in the title bar's left corner: the title starts right of them.
    if (auto* windowButtons = titleBar->findChild<QWidget*>(QStringLiteral("qwkWindowButtons")))
        titleLayout->setContentsMargins(12 + windowButtons->width() + titleLayout->spacing(), 0, 6, 0);

    setStyleSheet(QString::fromLatin1(kStyleSheet));

    connect(stopButton, &QPushButton::clicked, this, [this] {
        stopButton->setEnabled(false);
        emit stopRequested();
    });
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);

    retranslateUi();
}

void SCPhonePreviewWindow::setDeviceName(const QString& name)
{
    deviceName = name.trimmed();
    updateTitle();
}

void SCPhonePreviewWindow::setFrame(const QImage& frame)
{
    if (!previewVisible || frame.isNull() || frame.width() > kMaxFrameSide || frame.height() > kMaxFrameSide
        || frame.sizeInBytes() > kMaxFrameBytes)
        return;
    bool aspectChanged = true;
    if (displayState == 1 && !lastFrameSize.isEmpty()) {
        const double aspect = double(frame.width()) / frame.height();
        const double lastAspect = double(lastFrameSize.width()) / lastFrameSize.height();
        aspectChanged = std::abs(aspect - lastAspect) > kAspectTolerance;
    }
    lastFrameSize = frame.size();
    displayState = 1;
    canvas->setFrame(frame);
    if (aspectChanged)
        fitWindowToFrame(false);
}

void SCPhonePreviewWindow::showWaiting()
{
    clearFrame();
    stopButton->setEnabled(true);
}

void SCPhonePreviewWindow::clearFrame()
{
    canvas->clearFrame();
    displayState = 0;
    updateMessage();
}

void SCPhonePreviewWindow::showUnavailable()
{
    canvas->clearFrame();
    displayState = 2;
    updateMessage();
}

void SCPhonePreviewWindow::retranslateUi()
{
    setWindowTitle(tr("Phone Preview"));
    updateTitle();
    const QString closeText = tr("Close");
    const QString keepsRecording = tr("Closing this window keeps recording.");
    closeButton->setAccessibleName(closeText);
    closeButton->setAccessibleDescription(keepsRecording);
    closeButton->setToolTip(closeText + QLatin1Char('\n') + keepsRecording);
    stopButton->setAccessibleName(tr("Stop Recording"));
    stopButton->setToolTip(tr("Stop Recording"));
    updateMessage();
    scheduleFrameFit(true);
}

void SCPhonePreviewWindow::updateTitle()
{
    const QString title = tr("Phone Preview");
    titleLabel->setText(
        titleLabel->fontMetrics().elidedText(title, Qt::ElideRight, titleLabel->contentsRect().width()));
    titleLabel->setAccessibleName(title);
    titleLabel->setAccessibleDescription(deviceName);
    titleLabel->setToolTip(deviceName.isEmpty() ? title : title + QLatin1Char('\n') + deviceName);
}

void SCPhonePreviewWindow::updateMessage()
{
    canvas->setMessage(displayState == 2 ? tr("Preview unavailable") : tr("Waiting for preview…"));
}

void SCPhonePreviewWindow::updatePreviewVisibility()
{
    const bool visible = isVisible() && !isMinimized();
    if (visible == previewVisible)
        return;
    clearFrame();
    previewVisible = visible;
    emit previewVisibilityChanged(visible);
}

void SCPhonePreviewWindow::scheduleFrameFit(bool widthDriven)
{
    if (fitting || displayState != 1)
        return;
    pendingWidthDriven = widthDriven;
    if (fitScheduled)
        return;
    fitScheduled = true;
    QTimer::singleShot(0, this, [this] {
        fitScheduled = false;
        fitWindowToFrame(pendingWidthDriven);
    });
}

void SCPhonePreviewWindow::fitWindowToFrame(bool widthDriven)
{
    if (fitting || displayState != 1 || lastFrameSize.isEmpty() || !previewVisible
        || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    fitting = true;
    layout()->activate();

    const double aspect = double(lastFrameSize.width()) / lastFrameSize.height();
    const QScreen* windowScreen = screen();
    const QRect area = windowScreen ? windowScreen->availableGeometry() : frameGeometry();
    const QSize decoration = frameGeometry().size() - size();
    const QSize maximum(qMin(maximumWidth(), area.width() - decoration.width()),
        qMin(maximumHeight(), area.height() - decoration.height()));
    resize(SCPhonePreview::fittedPreviewSize(size(), aspect, kTitleBarHeight, minimumSize(), maximum, widthDriven));
    layout()->activate();
    updateTitle();

    // Keep the whole frame on the screen's available area.
    const QRect f = frameGeometry();
    const int x = qBound(area.left(), f.left(), qMax(area.left(), area.right() - f.width() + 1));
    const int y = qBound(area.top(), f.top(), qMax(area.top(), area.bottom() - f.height() + 1));
    if (QPoint(x, y) != f.topLeft())
        move(pos() + QPoint(x, y) - f.topLeft());
    fitting = false;
}

bool SCPhonePreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == closeButton) {
        if (event->type() == QEvent::Enter)
            closeButton->setIcon(QIcon(kCloseHoverIcon));
        else if (event->type() == QEvent::Leave)
            closeButton->setIcon(QIcon(kCloseIcon));
    }
    return QWidget::eventFilter(watched, event);
}

void SCPhonePreviewWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateTitle();
    scheduleFrameFit(event->size().width() != event->oldSize().width());
}

void SCPhonePreviewWindow::closeEvent(QCloseEvent* event)
{
    event->ignore();
    hide();
}

void SCPhonePreviewWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updatePreviewVisibility();
}

void SCPhonePreviewWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updatePreviewVisibility();
}

void SCPhonePreviewWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    else if (event->type() == QEvent::WindowStateChange)
        updatePreviewVisibility();
}
