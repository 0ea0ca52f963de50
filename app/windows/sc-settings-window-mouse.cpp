// The mouse-effect panel of the Mouse page: switches, swatches and choices beside a live preview.

#include "windows/sc-settings-window.h"

#include "widgets/sc-switch-widget.h"
#include "windows/sc-color-swatches.h"
#include "windows/sc-mouse-effect-preview.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kEffectComboWidth = 104;
constexpr int kEffectRowMinimumHeight = 36;

void selectByData(QComboBox* combo, int value)
{
    combo->setCurrentIndex(qMax(0, combo->findData(value)));
}

}

QWidget* SCSettingsWindow::buildMouseEffectPanel()
{
    auto* panel = new QWidget;
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->setContentsMargins(0, 2, 0, 4);
    panelLayout->setSpacing(16);
    auto* rows = new QVBoxLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    const QList<QString> highlightNames = { tr("Green"), tr("Yellow"), tr("Blue"), tr("White") };
    const QList<QString> leftNames = { tr("Blue"), tr("Cyan"), tr("Green"), tr("Yellow") };
    const QList<QString> rightNames = { tr("Red"), tr("Orange"), tr("Purple"), tr("Pink") };

    highlightSwatches = new SCColorSwatches(SCMouseEffect::highlightColors(), highlightNames, nullptr);
    highlightSwitch = new SCSwitchWidget(nullptr);
    leftClickSwatches = new SCColorSwatches(SCMouseEffect::leftClickColors(), leftNames, nullptr);
    leftClickSwitch = new SCSwitchWidget(nullptr);
    rightClickSwatches = new SCColorSwatches(SCMouseEffect::rightClickColors(), rightNames, nullptr);
    rightClickSwitch = new SCSwitchWidget(nullptr);
    effectSizeCombo = new QComboBox;
    effectSizeCombo->addItem(tr("Small"), static_cast<int>(SCMouseEffect::Small));
    effectSizeCombo->addItem(tr("Medium"), static_cast<int>(SCMouseEffect::Medium));
    effectSizeCombo->addItem(tr("Large"), static_cast<int>(SCMouseEffect::Large));
    ringSpeedCombo = new QComboBox;
    ringSpeedCombo->addItem(tr("Fast"), static_cast<int>(SCMouseEffect::Fast));
    ringSpeedCombo->addItem(tr("Normal"), static_cast<int>(SCMouseEffect::Normal));
    ringSpeedCombo->addItem(tr("Slow"), static_cast<int>(SCMouseEffect::Slow));
    for (QComboBox* combo : { effectSizeCombo, ringSpeedCombo }) {
        combo->setSizePolicy(QSizePolicy::Fixed, combo->sizePolicy().verticalPolicy());
        combo->setFixedWidth(kEffectComboWidth);
    }

    const auto addRow = [&](const QString& title, const QList<QWidget*>& controls) {
        if (rows->count() > 0) {
            auto* divider = new QFrame(panel);
            divider->setProperty("settingsDivider", true);
            divider->setFixedHeight(1);
            rows->addWidget(divider);
        }
        auto* row = new QWidget(panel);
        row->setMinimumHeight(kEffectRowMinimumHeight);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        rowLayout->setSpacing(10);
        auto* label = new QLabel(title, row);
        label->setProperty("rowLabel", true);
        rowLayout->addWidget(label);
        rowLayout->addStretch();
        for (QWidget* control : controls) {
            control->setParent(row);
            control->setAccessibleName(title);
            rowLayout->addWidget(control, 0, Qt::AlignVCenter);
        }
        rows->addWidget(row);
    };
    addRow(tr("Cursor highlight"), { highlightSwatches, highlightSwitch });
    addRow(tr("Highlight size"), { effectSizeCombo });
    addRow(tr("Left click"), { leftClickSwatches, leftClickSwitch });
    addRow(tr("Right click"), { rightClickSwatches, rightClickSwitch });
    addRow(tr("Ring speed"), { ringSpeedCombo });
    rows->addStretch();

    auto* previewColumn = new QVBoxLayout;
    previewColumn->setContentsMargins(0, 6, 0, 0);
    previewColumn->setSpacing(6);
    mouseEffectPreview = new SCMouseEffectPreview(panel);
    mouseEffectPreview->setAccessibleName(tr("Mouse effect preview"));
    previewColumn->addWidget(mouseEffectPreview, 1);
    auto* helper = new QLabel(tr("Click or right-click the preview to try it"), panel);
    helper->setProperty("helperText", true);
    helper->setWordWrap(true);
    previewColumn->addWidget(helper, 0);

    panelLayout->addLayout(rows, 3);
    panelLayout->addLayout(previewColumn, 2);

    const auto refreshPreview = [this] { mouseEffectPreview->setEffect(mouseEffectFromControls()); };
    for (SCSwitchWidget* sw : { highlightSwitch, leftClickSwitch, rightClickSwitch })
        connect(sw, &SCSwitchWidget::checkedChanged, this, refreshPreview);
    for (SCColorSwatches* swatches : { highlightSwatches, leftClickSwatches, rightClickSwatches })
        connect(swatches, &SCColorSwatches::colorChanged, this, refreshPreview);
    for (QComboBox* combo : { effectSizeCombo, ringSpeedCombo })
        connect(combo, &QComboBox::currentIndexChanged, this, refreshPreview);
    return panel;
}

SCMouseEffect::Settings SCSettingsWindow::mouseEffectFromControls() const
{
    SCMouseEffect::Settings s;
    s.highlight = highlightSwitch->isChecked();
    s.highlightColor = highlightSwatches->color();
    s.size = static_cast<SCMouseEffect::Size>(effectSizeCombo->currentData().toInt());
    s.leftClick = leftClickSwitch->isChecked();
    s.leftClickColor = leftClickSwatches->color();
    s.rightClick = rightClickSwitch->isChecked();
    s.rightClickColor = rightClickSwatches->color();
    s.speed = static_cast<SCMouseEffect::Speed>(ringSpeedCombo->currentData().toInt());
    return s;
}

void SCSettingsWindow::setMouseEffectControls(const SCMouseEffect::Settings& s)
{
    highlightSwitch->setChecked(s.highlight);
    highlightSwatches->setColor(s.highlightColor);
    selectByData(effectSizeCombo, static_cast<int>(s.size));
    leftClickSwitch->setChecked(s.leftClick);
    leftClickSwatches->setColor(s.leftClickColor);
    rightClickSwitch->setChecked(s.rightClick);
    rightClickSwatches->setColor(s.rightClickColor);
    selectByData(ringSpeedCombo, static_cast<int>(s.speed));
    mouseEffectPreview->setEffect(mouseEffectFromControls());
}
