#include "overlays/sc-screenshot-title-widget.h"

#include "overlays/sc-overlay-kit.h"
#include "widgets/toolbar-surface.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPushButton>

namespace {

const QString kExtraRules = QStringLiteral(R"(
SCScreenshotTitleWidget QPushButton#drawToggleButton:checked {
    background: rgba(255, 255, 255, 0.12); border-color: rgba(255, 255, 255, 0.12);
}
SCScreenshotTitleWidget QPushButton#closeButton:hover { background: #C42B1C; }
)");

}

SCScreenshotTitleWidget::SCScreenshotTitleWidget(QWidget* parent)
    : SCFloatingTitleBar(parent)
{
    setupUI();
    setupConnections();
    loadStyleSheet();
    retranslateUi();
}

void SCScreenshotTitleWidget::setupUI()
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 20);
    layout->setSpacing(4);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    layout->addWidget(ToolbarSurface::makeGrip(this, true));
    layout->addSpacing(4);

    recordButton = SCOverlayKit::makeTextButton(this, "recordButton", "capture-white.svg");
    layout->addWidget(recordButton);

    const auto addDivider = [this, layout] {
        layout->addSpacing(4);
        layout->addWidget(ToolbarSurface::makeDivider(this));
        layout->addSpacing(4);
    };
    addDivider();
    drawToggleButton = SCOverlayKit::makeToolButton(this, "drawToggleButton", "pen-white.svg");
    drawToggleButton->setCheckable(true);
    clearButton = SCOverlayKit::makeToolButton(this, "clearButton", "clear-white.svg");
    layout->addWidget(drawToggleButton);
    layout->addWidget(clearButton);
    setDrawingButtons(drawToggleButton, clearButton);
    addDivider();
    closeButton = SCOverlayKit::makeToolButton(this, "closeButton", "close-white.svg", 14);
    layout->addWidget(closeButton);
}

void SCScreenshotTitleWidget::setupConnections()
{
    connect(recordButton, &QPushButton::clicked, this, &SCScreenshotTitleWidget::captureClicked);
    connect(drawToggleButton, &QPushButton::toggled, this, &SCScreenshotTitleWidget::drawToggled);
    connect(clearButton, &QPushButton::clicked, this, &SCScreenshotTitleWidget::clearClicked);
    connect(closeButton, &QPushButton::clicked, this, &SCScreenshotTitleWidget::closeClicked);
}

void SCScreenshotTitleWidget::loadStyleSheet()
{
    setStyleSheet(SCOverlayKit::readStyleSheets({ QStringLiteral(":/res/style/fullscreen-toolbar.qss") }) + kExtraRules);
}

void SCScreenshotTitleWidget::retranslateUi()
{
    recordButton->setText(tr("Capture"));
    recordButton->setToolTip(tr("Save Screenshot"));
    SCOverlayKit::fitTextButton(recordButton);
    closeButton->setToolTip(tr("Close"));
    for (QPushButton* button : { recordButton, closeButton })
        button->setAccessibleName(button->toolTip());
    updateDrawingAvailability();
    adjustSize();
}

void SCScreenshotTitleWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    SCFloatingTitleBar::changeEvent(event);
}
