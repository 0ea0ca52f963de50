// The restyled layout of the settings window: icon rail, scrolling pages of cards, the added rows,
// the shortcut rows, the style sheet and dragging by the title bar.

#include "windows/sc-settings-window.h"

#include "ui_sc-settings-window.h"

#include "foundation/sc-format-tables.h"
#include "widgets/sc-switch-widget.h"
#include "windows/sc-shortcut-edit.h"

#include <QComboBox>
#include <QDebug>
#include <QFile>
#include <QFrame>
#include <QIcon>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgRenderer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr QSize kMinimumWindowSize(560, 440);
constexpr QSize kDefaultWindowSize(600, 520);
constexpr int kTitleBarHeight = 40;
constexpr int kTabRailWidth = 48;
constexpr int kButtonBoxHeight = 50;
constexpr int kRowMinimumHeight = 32;
constexpr int kFormatComboWidth = 104;
constexpr int kWideComboWidth = 170;
constexpr int kFormLabelWidth = 90;
constexpr int kChangeButtonWidth = 58;
constexpr int kSecondsEditWidth = 48;
constexpr int kHotkeyEditWidth = 150;
constexpr int kClearButtonSize = 24;
constexpr QSize kDialogButtonSize(68, 26);
const char* const kImages = ":/res/forms/images/";

using Card = QPair<QString, QList<QWidget*>>;

void setFlag(QWidget* widget, const char* property)
{
    widget->setProperty(property, true);
}

QLabel* rowLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    setFlag(label, "rowLabel");
    return label;
}

QWidget* newRow(QWidget* parent = nullptr)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    return row;
}

void fixWidth(QWidget* widget, int width)
{
    widget->setSizePolicy(QSizePolicy::Fixed, widget->sizePolicy().verticalPolicy());
    widget->setFixedWidth(width);
}

// Label left, switch right: the label takes the switch's text, the switch keeps it as tool tip.
void makeSwitchRow(QWidget* row, SCSwitchWidget* sw, const QString& label)
{
    auto* layout = qobject_cast<QHBoxLayout*>(row ? row->layout() : nullptr);
    if (!layout || !sw)
        return;
    sw->setToolTip(label);
    layout->removeWidget(sw);
    layout->insertWidget(0, rowLabel(label, row));
    layout->insertStretch(1);
    layout->addWidget(sw, 0, Qt::AlignVCenter);
}

QWidget* buildCard(const QString& title, const QList<QWidget*>& rows, QWidget* parent)
{
    auto* card = new QWidget(parent);
    setFlag(card, "settingsCard");
    card->setAttribute(Qt::WA_StyledBackground, true);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(3);
    auto* titleLabel = new QLabel(title, card);
    setFlag(titleLabel, "cardTitle");
    layout->addWidget(titleLabel);
    for (int i = 0; i < rows.size(); ++i) {
        QWidget* row = rows[i];
        row->setParent(card);
        setFlag(row, "settingsRow");
        row->setMinimumHeight(kRowMinimumHeight);
        layout->addWidget(row);
        if (i + 1 < rows.size()) {
            auto* divider = new QFrame(card);
            setFlag(divider, "settingsDivider");
            divider->setFixedHeight(1);
            layout->addWidget(divider);
        }
    }
    return card;
}

// Replaces the page's rows with a scrolling column: a header with the title, then the cards.
void buildSettingsPage(QWidget* page, const QString& title, const QString& subtitle, const QList<Card>& cards,
    const QStringList& cardNames = {})
{
    auto* pageLayout = qobject_cast<QVBoxLayout*>(page->layout());
    if (!pageLayout)
        return;
    for (const Card& card : cards) {
        for (QWidget* widget : card.second) {
            pageLayout->removeWidget(widget);
            widget->setParent(nullptr);
        }
    }
    while (QLayoutItem* item = pageLayout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->setParent(nullptr);
        delete item;
    }
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    auto* scrollArea = new QScrollArea(page);
    scrollArea->setObjectName(QStringLiteral("settingsScrollArea"));
    scrollArea->setFrameShape(QFrame::NoFrame);
    scrollArea->setWidgetResizable(true);
    scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    auto* content = new QWidget;
    setFlag(content, "settingsPageContent");
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(12, 8, 12, 10);
    contentLayout->setSpacing(8);

    auto* header = new QWidget(content);
    setFlag(header, "settingsHeader");
    header->setToolTip(subtitle);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(2, 0, 0, 1);
    headerLayout->setSpacing(0);
    auto* titleLabel = new QLabel(title, header);
    setFlag(titleLabel, "pageTitle");
    headerLayout->addWidget(titleLabel);
    contentLayout->addWidget(header);

    for (int i = 0; i < cards.size(); ++i) {
        QWidget* card = buildCard(cards[i].first, cards[i].second, content);
        if (i < cardNames.size())
            card->setObjectName(cardNames[i]);
        contentLayout->addWidget(card);
    }
    contentLayout->addStretch();
    scrollArea->setWidget(content);
    pageLayout->addWidget(scrollArea);
}

QPixmap renderSvg(const QString& path, const QSize& logicalSize, qreal devicePixelRatio)
{
    QPixmap pixmap(logicalSize * devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}

void SCSettingsWindow::modernizeUi(const QStringList& encoderProviders)
{
    setMinimumSize(kMinimumWindowSize);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize stored = settings.value(QStringLiteral("settingsWindow/size")).toSize();
    resize(stored.isValid() ? stored.expandedTo(kMinimumWindowSize) : kDefaultWindowSize);

    ui->titleWidget->setFixedHeight(kTitleBarHeight);
    ui->tabWidget->setFixedWidth(kTabRailWidth);
    ui->buttonBoxWidget->setFixedHeight(kButtonBoxHeight);
    if (QLayout* layout = ui->buttonBoxWidget->layout()) {
        layout->setContentsMargins(10, 4, 10, 14);
        layout->setSpacing(0);
    }

    auto* centralLayout = qobject_cast<QVBoxLayout*>(ui->centralwidget->layout());
    auto* mainLayout = qobject_cast<QHBoxLayout*>(ui->mainWidget->layout());
    if (centralLayout && mainLayout) {
        centralLayout->removeWidget(ui->buttonBoxWidget);
        mainLayout->removeWidget(ui->settingsPagesWidget);
        auto* column = new QWidget(ui->mainWidget);
        auto* columnLayout = new QVBoxLayout(column);
        columnLayout->setContentsMargins(0, 0, 0, 0);
        columnLayout->setSpacing(0);
        columnLayout->addWidget(ui->settingsPagesWidget, 1);
        columnLayout->addWidget(ui->buttonBoxWidget, 0);
        mainLayout->addWidget(column, 1);
    }

    const QString images = QString::fromLatin1(kImages);
    const QList<QPair<QPushButton*, QString>> tabs = {
        { ui->recordingSettingsTab, tr("Recording") },
        { ui->screenshotSettingsTab, tr("Screenshot") },
        { ui->mouseSettingsTab, tr("Mouse") },
        { ui->hotkeysSettingsTab, tr("Hotkeys") },
    };
    const QStringList icons = { QStringLiteral("settings-nav-record.svg"), QStringLiteral("settings-nav-screenshot.svg"),
        QStringLiteral("settings-mouse.svg"), QStringLiteral("settings-shortcut.svg") };
    for (int i = 0; i < tabs.size(); ++i) {
        QPushButton* tab = tabs[i].first;
        tab->setIcon(QIcon(images + icons[i]));
        tab->setIconSize(QSize(20, 20));
        tab->setText(QString());
        tab->setToolTip(tabs[i].second);
        tab->setFixedSize(32, 32);
    }
    if (auto* rail = qobject_cast<QVBoxLayout*>(ui->tabWidget->layout())) {
        rail->setContentsMargins(8, 6, 8, 0);
        rail->setSpacing(4);
        rail->removeWidget(ui->mouseSettingsTab);
        rail->removeWidget(ui->hotkeysSettingsTab);
        rail->insertWidget(2, ui->mouseSettingsTab);
        rail->insertWidget(3, ui->hotkeysSettingsTab);
    }

    makeSwitchRow(ui->widget_9, ui->lastPartCheckBox, tr("Record Last"));
    makeSwitchRow(ui->widget_13, ui->cameraSeparateCheckBox, tr("Record Camera to Separate File"));
    makeSwitchRow(ui->widget_10, ui->showCursorCheckBox, tr("Capture Mouse Cursor"));
    makeSwitchRow(ui->widget_11, ui->highlightCursorCheckBox, tr("Add Mouse Effect"));
    ui->lastSecondLineEdit->setFixedWidth(kSecondsEditWidth);
    ui->lastSecondLineEdit->setAlignment(Qt::AlignCenter);

    QWidget* encoderRow = buildEncoderRow(encoderProviders);
    QWidget* qualityRow = buildQualityRow();
    QWidget* countdownRow = buildCountdownRow();
    QWidget* floatingBarRow = buildFloatingBarRow();

    buildSettingsPage(ui->recorderSettingsPage, tr("Recording"), tr("Configure recording output and capture behavior."),
        { { tr("Output"), { ui->widget_5, encoderRow, qualityRow, ui->widget_6 } },
            { tr("Capture options"), { countdownRow, floatingBarRow, ui->widget_9, ui->widget_13 } } },
        { QStringLiteral("recordingOutputCard"), QStringLiteral("recordingOptionsCard") });
    buildSettingsPage(ui->screenshotSettingsPage, tr("Screenshot"), tr("Choose the image format and save location."),
        { { tr("Output"), { ui->widget_7, ui->widget_8 } } });
    QWidget* panel = buildMouseEffectPanel();
    buildSettingsPage(ui->mouseSettingsPage, tr("Mouse"), tr("Control cursor visibility and recording effects."),
        { { tr("Cursor"), { ui->widget_10, ui->widget_11 } }, { tr("Mouse effect"), { panel } } });
    mouseEffectCard = panel->parentWidget();

    QMap<SCHotkeys::Action, QWidget*> hotkeyRows;
    for (SCHotkeys::Action action : SCHotkeys::allActions())
        hotkeyRows.insert(action, buildHotkeyRow(action));
    const auto rowsOf = [&](const QList<SCHotkeys::Action>& actions) {
        QList<QWidget*> rows;
        for (SCHotkeys::Action action : actions)
            rows << hotkeyRows.value(action);
        return rows;
    };
    buildSettingsPage(ui->hotkeysSettingsPage, tr("Hotkeys"), tr("Assign shortcuts for common actions."),
        { { tr("Recording"),
              rowsOf({ SCHotkeys::StartStopRecording, SCHotkeys::RecordFullScreen, SCHotkeys::RecordRegion,
                  SCHotkeys::RecordWindow }) },
            { tr("Screenshot"),
                rowsOf({ SCHotkeys::FullScreenScreenshot, SCHotkeys::RegionScreenshot,
                    SCHotkeys::WindowScreenshot }) } });
    placeHotkeyErrorLabel();
    applyWidthsAndPolicies();
}

QWidget* SCSettingsWindow::buildEncoderRow(const QStringList& encoderProviders)
{
    QWidget* row = newRow();
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    QLabel* label = rowLabel(tr("Video encoder"), row);
    videoEncoderComboBox = new QComboBox(row);
    videoEncoderComboBox->setObjectName(QStringLiteral("videoEncoderComboBox"));
    videoEncoderComboBox->addItem(tr("Automatic"), QStringLiteral("auto"));
    videoEncoderComboBox->addItem(tr("Software (CPU)"), QStringLiteral("software"));
    const QList<QPair<QString, QString>> hardware = {
        { tr("NVIDIA NVENC"), QStringLiteral("nvidia") },
        { tr("AMD AMF"), QStringLiteral("amd") },
        { tr("Intel Quick Sync"), QStringLiteral("intel") },
        { tr("Apple hardware"), QStringLiteral("apple") },
    };
    for (const auto& [text, provider] : hardware) {
        if (encoderProviders.contains(provider))
            videoEncoderComboBox->addItem(text, provider);
    }
    videoEncoderComboBox->setToolTip(tr("Automatic prefers hardware encoding when available. Software uses the CPU."));
    videoEncoderComboBox->setItemData(
        0, tr("Use an available hardware encoder, with software fallback."), Qt::ToolTipRole);
    videoEncoderComboBox->setItemData(1, tr("Encode with x264 on the CPU."), Qt::ToolTipRole);
    const int apple = videoEncoderComboBox->findData(QStringLiteral("apple"));
    if (apple >= 0)
        videoEncoderComboBox->setItemData(
            apple, tr("Encode using Apple VideoToolbox hardware acceleration."), Qt::ToolTipRole);
    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(videoEncoderComboBox);
    return row;
}

QWidget* SCSettingsWindow::buildQualityRow()
{
    auto* row = new QWidget;
    auto* outer = new QHBoxLayout(row);
    outer->setContentsMargins(0, 2, 0, 2);
    outer->setSpacing(8);
    auto* inner = new QHBoxLayout;
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(5);
    QLabel* label = rowLabel(tr("Video quality"), row);
    inner->addWidget(label);

    videoQualityInfo = new QLabel(row);
    videoQualityInfo->setObjectName(QStringLiteral("videoQualityInfo"));
    videoQualityInfo->setPixmap(
        renderSvg(QString::fromLatin1(kImages) + QStringLiteral("info.svg"), QSize(14, 14), devicePixelRatioF()));
    videoQualityInfo->setFixedSize(14, 14);
    videoQualityInfo->setCursor(Qt::WhatsThisCursor);
    inner->addWidget(videoQualityInfo, 0, Qt::AlignVCenter);
    inner->addStretch();

    videoQualityComboBox = new QComboBox(row);
    videoQualityComboBox->setObjectName(QStringLiteral("videoQualityComboBox"));
    videoQualityComboBox->setAccessibleName(label->text());
    videoQualityComboBox->setToolTip(tr("Higher quality looks sharper and makes larger files."));
    label->setBuddy(videoQualityComboBox);
    fixWidth(videoQualityComboBox, kWideComboWidth);
    connect(videoQualityComboBox, &QComboBox::activated, this, &SCSettingsWindow::onVideoQualityActivated);

    auto* advanced = new QPushButton(tr("Advanced…"), row);
    advanced->setObjectName(QStringLiteral("advancedVideoButton"));
    advanced->setToolTip(tr("Frame rate and a custom bitrate"));
    connect(advanced, &QPushButton::clicked, this, &SCSettingsWindow::showAdvancedVideoSettings);

    outer->addLayout(inner, 1);
    outer->addWidget(videoQualityComboBox, 0, Qt::AlignVCenter);
    outer->addWidget(advanced, 0, Qt::AlignVCenter);
    return row;
}

QWidget* SCSettingsWindow::buildCountdownRow()
{
    QWidget* row = newRow();
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    QLabel* label = rowLabel(tr("Recording countdown"), row);
    recordingCountdownComboBox = new QComboBox(row);
    recordingCountdownComboBox->setObjectName(QStringLiteral("recordingCountdownComboBox"));
    recordingCountdownComboBox->setAccessibleName(label->text());
    label->setBuddy(recordingCountdownComboBox);
    for (int seconds : RECORDING_COUNTDOWN_OPTIONS)
        recordingCountdownComboBox->addItem(seconds == 0 ? tr("Off") : tr("%1 seconds").arg(seconds), seconds);
    recordingCountdownComboBox->setToolTip(tr("Choose how long to wait before recording starts."));
    recordingCountdownComboBox->setSizePolicy(
        QSizePolicy::Fixed, recordingCountdownComboBox->sizePolicy().verticalPolicy());
    recordingCountdownComboBox->setMinimumWidth(kFormatComboWidth);
    recordingCountdownComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(recordingCountdownComboBox);
    return row;
}

QWidget* SCSettingsWindow::buildFloatingBarRow()
{
    QWidget* row = newRow();
    floatingRecordingBarSwitch = new SCSwitchWidget(row);
    floatingRecordingBarSwitch->setObjectName(QStringLiteral("floatingRecordingBarSwitch"));
    floatingRecordingBarSwitch->setAccessibleName(tr("Floating recording bar"));
    row->layout()->addWidget(floatingRecordingBarSwitch);
    makeSwitchRow(row, floatingRecordingBarSwitch, tr("Floating recording bar"));
    const QString tip = tr("Show quick recording controls when Zentravo is minimized or hidden.");
    row->setToolTip(tip);
    floatingRecordingBarSwitch->setToolTip(tip);
    return row;
}

QWidget* SCSettingsWindow::buildHotkeyRow(SCHotkeys::Action action)
{
    QWidget* row = newRow();
    auto* layout = static_cast<QHBoxLayout*>(row->layout());
    QLabel* label = rowLabel(SCHotkeys::label(action), row);

    auto* edit = new SCShortcutEdit(row);
    edit->setObjectName(QStringLiteral("hotkeyEdit%1").arg(static_cast<int>(action)));
    edit->setFixedWidth(kHotkeyEditWidth);
    edit->setFocusPolicy(Qt::ClickFocus);
    edit->setAccessibleName(label->text());
    edit->setToolTip(tr("Click, then press the keys. Clear to turn the shortcut off."));
    if (auto* line = edit->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); line && edit->layout())
        edit->layout()->setAlignment(line, Qt::AlignTop);
    label->setBuddy(edit);

    auto* clear = new QToolButton(row);
    clear->setObjectName(QStringLiteral("hotkeyClearButton"));
    clear->setIcon(QIcon(QString::fromLatin1(kImages) + QStringLiteral("settings-close.svg")));
    clear->setIconSize(QSize(12, 12));
    clear->setFixedSize(kClearButtonSize, kClearButtonSize);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setToolTip(tr("Clear"));
    clear->setAccessibleName(tr("Clear"));
    clear->setFocusPolicy(Qt::NoFocus);
    QSizePolicy keepSlot = clear->sizePolicy();
    keepSlot.setRetainSizeWhenHidden(true);
    clear->setSizePolicy(keepSlot);

    layout->addWidget(label);
    layout->addStretch();
    layout->addWidget(edit);
    layout->addSpacing(4);
    layout->addWidget(clear);
    hotkeyEdits.insert(action, edit);
    hotkeyClearButtons.insert(action, clear);
    return row;
}

void SCSettingsWindow::placeHotkeyErrorLabel()
{
    hotkeyErrorLabel = new QLabel;
    hotkeyErrorLabel->setObjectName(QStringLiteral("hotkeyErrorLabel"));
    hotkeyErrorLabel->setWordWrap(true);
    hotkeyErrorLabel->setContentsMargins(4, 0, 4, 0);
    hotkeyErrorLabel->setStyleSheet(QStringLiteral("color: #E86B65;"));
    hotkeyErrorLabel->hide();
    auto* scrollArea = ui->hotkeysSettingsPage->findChild<QScrollArea*>(
        QStringLiteral("settingsScrollArea"), Qt::FindDirectChildrenOnly);
    auto* content = scrollArea && scrollArea->widget()
        ? qobject_cast<QVBoxLayout*>(scrollArea->widget()->layout())
        : nullptr;
    if (content)
        content->insertWidget(content->count() - 1, hotkeyErrorLabel, 0);
    else
        hotkeyErrorLabel->setParent(this); // never shown without its page; owned by the window
}

void SCSettingsWindow::applyWidthsAndPolicies()
{
    for (QLabel* label : { ui->label_3, ui->label_8, ui->label_9, ui->label_10 })
        label->setFixedWidth(kFormLabelWidth);
    fixWidth(ui->recordingFormatComboBox, kFormatComboWidth);
    fixWidth(ui->screenshotFormatComboBox, kFormatComboWidth);
    fixWidth(videoEncoderComboBox, kWideComboWidth);
    ui->changeRecordingFileLocationBtn->setFixedWidth(kChangeButtonWidth);
    ui->changeScreenshotFileLocationBtn->setFixedWidth(kChangeButtonWidth);
    ui->widget_12->setSizePolicy(QSizePolicy::Fixed, ui->widget_12->sizePolicy().verticalPolicy());
    for (QWidget* formatRow : { ui->widget_5, ui->widget_7 }) {
        if (auto* layout = qobject_cast<QHBoxLayout*>(formatRow->layout()))
            layout->insertStretch(1);
    }
    if (QPushButton* save = ui->buttonBox->button(QDialogButtonBox::Save)) {
        save->setObjectName(QStringLiteral("saveSettingsButton"));
        save->setFixedSize(kDialogButtonSize);
        save->setIcon(QIcon()); // text-only, as the style sheet draws it
    }
    if (QPushButton* cancel = ui->buttonBox->button(QDialogButtonBox::Cancel)) {
        cancel->setObjectName(QStringLiteral("cancelSettingsButton"));
        cancel->setFixedSize(kDialogButtonSize);
        cancel->setIcon(QIcon());
    }
}

void SCSettingsWindow::loadStyleSheet()
{
    const QString path = QStringLiteral(":/res/style/") + QStringLiteral("settings-window-macos.qss");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        qWarning() << "Failed to load stylesheet from:" << path;
        qWarning() << "Error:" << file.errorString();
        return;
    }
    const QString sheet = QString::fromUtf8(file.readAll());
    file.close();
    setStyleSheet(sheet);
    qDebug() << "Loaded stylesheet from:" << path;
}

bool SCSettingsWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->titleWidget) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                dragPosition = mouse->globalPosition().toPoint() - frameGeometry().topLeft();
        } else if (event->type() == QEvent::MouseMove) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->buttons() & Qt::LeftButton)
                move(mouse->globalPosition().toPoint() - dragPosition);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
