#include "overlays/sc-recording-title-widget.h"

#include "overlays/sc-overlay-kit.h"
#include "widgets/toolbar-surface.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QWidgetAction>

namespace {

const QString kImages = QStringLiteral(":/res/forms/images/");
constexpr int kMenuDrop = 10; // px between the size control and its menu

// The rules of the bar itself, after the shared sheets.
const QString kInlineSheet = QStringLiteral(R"(
SCRecordingTitleWidget QPushButton#captureButton, SCRecordingTitleWidget QPushButton#clearButton,
SCRecordingTitleWidget QPushButton#drawToggleButton, SCRecordingTitleWidget QPushButton#scheduleButton,
SCRecordingTitleWidget QPushButton#closeButton {
    min-width: 32px; max-width: 32px; min-height: 32px; max-height: 32px;
    background: transparent; border: 1px solid transparent; border-radius: 9px;
}
SCRecordingTitleWidget QPushButton#captureButton:hover, SCRecordingTitleWidget QPushButton#clearButton:hover,
SCRecordingTitleWidget QPushButton#drawToggleButton:hover, SCRecordingTitleWidget QPushButton#scheduleButton:hover,
SCRecordingTitleWidget QPushButton#closeButton:hover {
    background: rgba(255, 255, 255, 0.08);
}
SCRecordingTitleWidget QPushButton#drawToggleButton:checked, SCRecordingTitleWidget QPushButton#scheduleButton:checked {
    background: rgba(255, 255, 255, 0.12); border-color: rgba(255, 255, 255, 0.12);
}
SCRecordingTitleWidget QPushButton#closeButton:hover { background: #C42B1C; }
SCRecordingTitleWidget QWidget#dimensionTrigger {
    min-width: 0px; min-height: 32px; max-height: 32px;
    background: rgba(255, 255, 255, 0.06); border: 1px solid rgba(255, 255, 255, 0.08); border-radius: 9px;
}
SCRecordingTitleWidget QPushButton#dimensionButton {
    min-width: 0px; min-height: 24px; max-height: 24px;
    padding: 0 4px 0 6px; color: #DDE1E8; font-size: 12px;
}
SCRecordingTitleWidget QPushButton#dimensionDropDownButton { min-height: 24px; max-height: 24px; }
SCRecordingTitleWidget QPushButton#dimensionLockButton {
    min-width: 24px; max-width: 24px; min-height: 24px; max-height: 24px;
}
)");

QString sizeText(const QString& width, const QString& height)
{
    return QStringLiteral("%1 × %2").arg(width, height);
}

// Takes the widget out of its parent's layout and away from its parent.
void unparent(QWidget* widget)
{
    if (QWidget* parent = widget->parentWidget(); parent && parent->layout())
        parent->layout()->removeWidget(widget);
    widget->setParent(nullptr);
}

}

SCRecordingTitleWidget::SCRecordingTitleWidget(QWidget* parent)
    : SCFloatingTitleBar(parent)
{
    setupUI();
    setupConnections();
    loadStyleSheet();
    retranslateUi();
}

void SCRecordingTitleWidget::setupUI()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 20);
    layout->setSpacing(4);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(ToolbarSurface::makeGrip(this, true));

    statusContainer = new QWidget(this);
    statusContainer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* statusLayout = new QHBoxLayout(statusContainer);
    statusLayout->setContentsMargins(6, 0, 6, 0);
    statusLayout->setSpacing(8);
    statusDot = new QLabel(statusContainer);
    statusDot->setObjectName(QStringLiteral("statusDot"));
    statusDot->setFixedSize(10, 10);
    timerLabel = new QLabel(QStringLiteral("00:00"), statusContainer);
    timerLabel->setObjectName(QStringLiteral("timerLabel"));
    pausedLabel = new QLabel(statusContainer);
    pausedLabel->setObjectName(QStringLiteral("pausedLabel"));
    statusLayout->addWidget(statusDot);
    statusLayout->addWidget(timerLabel);
    statusLayout->addWidget(pausedLabel);
    layout->addWidget(statusContainer);

    layout->addWidget(setupDimensionTrigger());

    recordButton = SCOverlayKit::makeTextButton(this, "recordButton", "toolbar-record-white.svg");
    layout->addWidget(recordButton);

    pauseButton = SCOverlayKit::makeToolButton(this, "pauseButton", "toolbar-pause.svg");
    stopButton = SCOverlayKit::makeToolButton(this, "stopButton", "toolbar-stop-white.svg");
    captureButton = SCOverlayKit::makeToolButton(this, "captureButton", "toolbar-capture.svg");
    drawToggleButton = SCOverlayKit::makeToolButton(this, "drawToggleButton", "pen-white.svg");
    drawToggleButton->setCheckable(true);
    clearButton = SCOverlayKit::makeToolButton(this, "clearButton", "clear-white.svg");
    scheduleButton = SCOverlayKit::makeToolButton(this, "scheduleButton", "toolbar-schedule.svg");
    scheduleButton->setCheckable(true);
    closeButton = SCOverlayKit::makeToolButton(this, "closeButton", "close-white.svg", 14);
    setDrawingButtons(drawToggleButton, clearButton);

    const auto addDivider = [this, layout] {
        layout->addSpacing(4);
        layout->addWidget(ToolbarSurface::makeDivider(this));
        layout->addSpacing(4);
    };
    layout->addWidget(pauseButton);
    layout->addWidget(stopButton);
    addDivider();
    layout->addWidget(captureButton);
    layout->addWidget(drawToggleButton);
    layout->addWidget(clearButton);
    addDivider();
    layout->addWidget(scheduleButton);
    layout->addWidget(closeButton);

    dimensionMenu = new QMenu(this);
    dimensionMenu->setObjectName(QStringLiteral("dimensionMenu"));
    dimensionControls = new QWidget(dimensionMenu);
    dimensionControls->setObjectName(QStringLiteral("dimensionControls"));
    dimensionControls->setAttribute(Qt::WA_StyledBackground);
    dimensionControlsLayout = new QHBoxLayout(dimensionControls);
    dimensionControlsLayout->setContentsMargins(8, 6, 8, 6);
    dimensionControlsLayout->setSpacing(4);
    auto* action = new QWidgetAction(dimensionMenu);
    action->setDefaultWidget(dimensionControls);
    dimensionMenu->addAction(action);
}

QWidget* SCRecordingTitleWidget::setupDimensionTrigger()
{
    dimensionTrigger = new QWidget(this);
    dimensionTrigger->setObjectName(QStringLiteral("dimensionTrigger"));
    dimensionTrigger->setAttribute(Qt::WA_StyledBackground);
    dimensionTrigger->setFixedHeight(32);
    dimensionTrigger->hide();
    auto* layout = new QHBoxLayout(dimensionTrigger);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(0);

    dimensionLockButton = new QPushButton(dimensionTrigger);
    dimensionLockButton->setObjectName(QStringLiteral("dimensionLockButton"));
    dimensionLockButton->setFixedSize(24, 24);
    dimensionLockButton->setCheckable(true);
    dimensionLockButton->setIcon(QIcon(kImages + QStringLiteral("unlock.svg")));
    dimensionLockButton->setIconSize(QSize(13, 13));
    dimensionButton = new QPushButton(dimensionTrigger);
    dimensionButton->setObjectName(QStringLiteral("dimensionButton"));
    dimensionButton->setFixedHeight(24);
    dimensionDropDownButton = new QPushButton(dimensionTrigger);
    dimensionDropDownButton->setObjectName(QStringLiteral("dimensionDropDownButton"));
    dimensionDropDownButton->setFixedSize(20, 24);
    dimensionDropDownButton->setIcon(QIcon(kImages + QStringLiteral("dropdown-arrow.svg")));
    dimensionDropDownButton->setIconSize(QSize(10, 6));
    for (QPushButton* button : { dimensionLockButton, dimensionButton, dimensionDropDownButton }) {
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    return dimensionTrigger;
}

void SCRecordingTitleWidget::setupConnections()
{
    connect(dimensionDropDownButton, &QPushButton::clicked, dimensionButton, &QPushButton::click);
    connect(dimensionMenu, &QMenu::aboutToHide, this, [this] {
        dimensionButton->setDown(false);
        dimensionButton->setAttribute(Qt::WA_UnderMouse, false);
        dimensionButton->update();
    });
    connect(captureButton, &QPushButton::clicked, this, &SCRecordingTitleWidget::captureClicked);
    connect(drawToggleButton, &QPushButton::toggled, this, &SCRecordingTitleWidget::drawToggled);
    connect(clearButton, &QPushButton::clicked, this, &SCRecordingTitleWidget::clearClicked);
    connect(dimensionButton, &QPushButton::clicked, this, [this] {
        dimensionMenu->popup(dimensionTrigger->mapToGlobal(QPoint(0, dimensionTrigger->height() + kMenuDrop)));
    });
    connect(scheduleButton, &QPushButton::clicked, this, &SCRecordingTitleWidget::scheduleClicked);
    connect(recordButton, &QPushButton::clicked, this, &SCRecordingTitleWidget::startRecordingClicked);
    connect(stopButton, &QPushButton::clicked, this, &SCRecordingTitleWidget::startRecordingClicked);
    connect(pauseButton, &QPushButton::clicked, this, &SCRecordingTitleWidget::pauseClicked);
    connect(closeButton, &QPushButton::clicked, this, &SCRecordingTitleWidget::closeClicked);
}

void SCRecordingTitleWidget::loadStyleSheet()
{
    setStyleSheet(SCOverlayKit::readStyleSheets(
                      { QStringLiteral(":/res/style/draw-window.qss"), QStringLiteral(":/res/style/fullscreen-toolbar.qss") })
        + kInlineSheet);
}

void SCRecordingTitleWidget::retranslateUi()
{
    recordButton->setText(tr("Record"));
    recordButton->setToolTip(tr("Start Recording"));
    SCOverlayKit::fitTextButton(recordButton);
    stopButton->setToolTip(tr("Stop Recording"));
    captureButton->setToolTip(tr("Screenshot"));
    closeButton->setToolTip(tr("Close"));
    dimensionButton->setToolTip(tr("Capture Size"));
    if (scheduleButton->toolTip().isEmpty())
        scheduleButton->setToolTip(tr("Schedule Recording"));
    if (dimensionButton->text().isEmpty())
        dimensionButton->setText(tr("Size"));
    pausedLabel->setText(tr("Paused"));
    updateState();
}

void SCRecordingTitleWidget::updateState()
{
    const bool ready = !recording;
    const bool showPaused = recording && paused;
    timerLabel->setVisible(!ready);
    pausedLabel->setVisible(showPaused);
    dimensionTrigger->setVisible(ready && hasDimensionControls);
    recordButton->setVisible(ready);
    closeButton->setVisible(ready);
    pauseButton->setVisible(!ready);
    stopButton->setVisible(!ready);
    if (!ready)
        dimensionMenu->close();
    SCOverlayKit::showRecordingState(statusDot, pauseButton, recording, paused);
    updateDrawingAvailability();
    for (QPushButton* button : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        button->setAccessibleName(button->toolTip());
    adjustSize();
}

void SCRecordingTitleWidget::setRecordingState(bool on)
{
    recording = on;
    if (!on)
        paused = false;
    updateState();
}

void SCRecordingTitleWidget::setPaused(bool on)
{
    // "Paused" comes or goes and the bar's width with it: the pause button, now the resume button,
    // stays where it was, under the pointer.
    const bool anchored = isVisible() && pauseButton->isVisible();
    const int anchorX = x() + pauseButton->x();
    paused = on && recording;
    updateState();
    if (!anchored)
        return;
    layout()->setGeometry(rect());
    int left = anchorX - pauseButton->x();
    if (const QScreen* shown = screen()) {
        const QRect available = shown->availableGeometry();
        left = qBound(available.left(), left, qMax(available.left(), available.right() - width() + 1));
    }
    move(left, y());
}

void SCRecordingTitleWidget::updateTimerLabel(const QString& text)
{
    timerLabel->setText(SCOverlayKit::compactTime(text));
}

void SCRecordingTitleWidget::setDimensionControls(QComboBox* ratio, QLineEdit* width, QPushButton* lock, QLineEdit* height)
{
    if (!ratio || !width || !lock || !height || dimensionControlsLayout->indexOf(ratio) >= 0)
        return;
    for (QWidget* control : std::initializer_list<QWidget*> { ratio, width, lock, height })
        unparent(control);

    ratio->setParent(dimensionControls);
    ratio->setFixedSize(88, 26);
    ratio->setToolTip(tr("Aspect Ratio"));
    connect(ratio, &QComboBox::activated, dimensionMenu, &QMenu::close, Qt::QueuedConnection);
    width->setParent(dimensionControls);
    width->setFixedSize(54, 26);
    width->setAlignment(Qt::AlignCenter);
    width->setToolTip(tr("Width"));
    auto* separator = new QLabel(QStringLiteral("×"), dimensionControls);
    separator->setObjectName(QStringLiteral("dimensionSeparator"));
    separator->setFixedWidth(10);
    separator->setAlignment(Qt::AlignCenter);
    height->setParent(dimensionControls);
    height->setFixedSize(54, 26);
    height->setAlignment(Qt::AlignCenter);
    height->setToolTip(tr("Height"));
    lock->setParent(dimensionControls);
    lock->setFixedSize(26, 26);
    for (QWidget* item : std::initializer_list<QWidget*> { ratio, width, separator, height, lock })
        dimensionControlsLayout->addWidget(item);

    widthEdit = width;
    heightEdit = height;
    connect(width, &QLineEdit::textChanged, this, &SCRecordingTitleWidget::refreshDimensionText);
    connect(height, &QLineEdit::textChanged, this, &SCRecordingTitleWidget::refreshDimensionText);
    connect(lock, &QPushButton::toggled, this, &SCRecordingTitleWidget::syncLockButton);
    connect(dimensionLockButton, &QPushButton::toggled, lock, &QPushButton::setChecked);
    syncLockButton(lock->isChecked());
    refreshDimensionText();

    for (QWidget* control : std::initializer_list<QWidget*> { ratio, width, lock, height })
        control->show();
    hasDimensionControls = true;
    updateState();
}

void SCRecordingTitleWidget::syncLockButton(bool checked)
{
    dimensionLockButton->setChecked(checked);
    dimensionLockButton->setIcon(QIcon(kImages + (checked ? QStringLiteral("lock.svg") : QStringLiteral("unlock.svg"))));
    dimensionLockButton->setToolTip(checked ? tr("Unlock Aspect Ratio") : tr("Lock Aspect Ratio"));
}

void SCRecordingTitleWidget::refreshDimensionText()
{
    const QString width = widthEdit->text().trimmed();
    const QString height = heightEdit->text().trimmed();
    dimensionButton->setText(width.isEmpty() || height.isEmpty() ? tr("Size") : sizeText(width, height));
    adjustSize();
}

void SCRecordingTitleWidget::updateDimensionLabel(int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    dimensionButton->setText(sizeText(QString::number(width), QString::number(height)));
    adjustSize();
}

void SCRecordingTitleWidget::setScheduleChecked(bool checked)
{
    scheduleButton->setChecked(checked);
}

void SCRecordingTitleWidget::setScheduleTooltip(const QString& tooltip)
{
    scheduleButton->setToolTip(tooltip);
    scheduleButton->setAccessibleName(tooltip);
}

void SCRecordingTitleWidget::dragStarting()
{
    dimensionMenu->close();
}

void SCRecordingTitleWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    SCFloatingTitleBar::changeEvent(event);
}
