// Screenshot page: its extras in code, the folder chooser, the clipboard switch and the screenshot flows.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-screenshot-saver.h"
#include "files/sc-file-manager.h"
#include "foundation/sc-logger.h"
#include "overlays/area-selector.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-screenshot-region-window.h"
#include "overlays/sc-window-highlighter.h"
#include "platform/macos-permission-handler.h"
#include "widgets/sc-message-window.h"
#include "widgets/sc-switch-widget.h"

#include "ui_sc-main-window.h"

#include <QAction>
#include <QBoxLayout>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>

namespace {

constexpr int kMaxHeight = 16777215;
// The title bar is hidden this long before a grab, so it is not in the picture.
constexpr int kCaptureDelayMs = 300;

}

void SCMainWindow::setupScreenshotPage()
{
    if (screenshotPageBuilt) {
        updateScreenshotPageTexts();
        return;
    }
    screenshotPageBuilt = true;
    const std::pair<QWidget*, QLabel*> cards[] = {
        { ui->fullScreenShotWidget, ui->fullScreenShotLabel },
        { ui->selectRegionShotWidget, ui->selectRegionShotLabel },
        { ui->selectWindowShotWidget, ui->selectWindowShotLabel },
    };
    for (const auto& [card, caption] : cards) {
        card->setMinimumHeight(150);
        card->setMaximumHeight(kMaxHeight);
        QSizePolicy policy = card->sizePolicy();
        policy.setVerticalPolicy(QSizePolicy::Expanding);
        card->setSizePolicy(policy);
        auto* layout = qobject_cast<QVBoxLayout*>(card->layout());
        const int i = layout ? layout->indexOf(caption) : -1;
        if (i < 0)
            continue;
        auto* hint = new QLabel(card);
        hint->setObjectName(QStringLiteral("screenshotModeHint"));
        hint->setAlignment(Qt::AlignCenter);
        hint->setStyleSheet(QStringLiteral("color: #8F96A3; font-size: 11px; font-weight: 400; background: transparent;"));
        layout->insertSpacing(i + 1, 4);
        layout->insertWidget(i + 2, hint);
        screenshotModeHints << hint;

        auto* chip = new QLabel(card);
        chip->setObjectName(QStringLiteral("screenshotShortcutChip"));
        chip->setStyleSheet(QStringLiteral("color: #AEB6C6; background: #2E3440; border: 1px solid #4A5366; "
                                           "border-radius: 4px; font-size: 10px; font-weight: 600; padding: 1px 6px;"));
        QSizePolicy chipPolicy = chip->sizePolicy();
        chipPolicy.setRetainSizeWhenHidden(true);
        chip->setSizePolicy(chipPolicy);
        chip->hide();
        auto* chipRow = new QHBoxLayout;
        chipRow->addStretch();
        chipRow->addWidget(chip);
        chipRow->addStretch();
        layout->insertSpacing(i + 3, 6);
        layout->insertLayout(i + 4, chipRow);
        screenshotShortcutChips.insert(card, chip);
    }

    ui->screenshotModesHintLabel->hide();
    ui->changeScreenshotFileLocationBtn->hide();

    ui->screenshotFileLocationLineEdit->setReadOnly(true);
    ui->screenshotFileLocationLineEdit->installEventFilter(this);
    QAction* choose = ui->screenshotFileLocationLineEdit->addAction(
        QIcon(QStringLiteral(":/res/forms/images/dropdown-arrow.svg")), QLineEdit::TrailingPosition);
    connect(choose, &QAction::triggered, this, &SCMainWindow::onChangeScreenshotLocationClicked);

    if (auto* oldLayout = qobject_cast<QBoxLayout*>(ui->screenshotSettingsWidget->layout())) {
        const QMargins margins = oldLayout->contentsMargins();
        const int spacing = oldLayout->spacing();

        auto* outputRow = new QWidget(ui->screenshotSettingsWidget);
        outputRow->setObjectName(QStringLiteral("screenshotOutputRow"));
        auto* outputLayout = new QHBoxLayout(outputRow);
        outputLayout->setContentsMargins(0, 0, 0, 0);
        outputLayout->setSpacing(spacing);
        while (QLayoutItem* item = oldLayout->takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                delete item;
                outputLayout->addWidget(widget, widget == ui->screenshotFileLocation ? 1 : 0);
            } else {
                outputLayout->addItem(item);
            }
        }
        delete oldLayout;

        auto* clipboardRow = new QWidget(ui->screenshotSettingsWidget);
        clipboardRow->setObjectName(QStringLiteral("screenshotClipboardRow"));
        auto* clipboardLayout = new QHBoxLayout(clipboardRow);
        clipboardLayout->setContentsMargins(0, 0, 0, 0);
        clipboardLayout->setSpacing(10);
        auto* clipboardSwitch = new SCSwitchWidget(clipboardRow);
        clipboardSwitch->setObjectName(QStringLiteral("copyToClipboardSwitch"));
        clipboardSwitch->setChecked(settings.value(QStringLiteral("screenshot/copyToClipboard"), true).toBool());
        connect(clipboardSwitch, &SCSwitchWidget::checkedChanged, this,
            [this](bool on) { settings.setValue(QStringLiteral("screenshot/copyToClipboard"), on); });
        screenshotClipboardTitle = new QLabel(clipboardRow);
        screenshotClipboardTitle->setStyleSheet(QStringLiteral("color: #D0D3DA; font-size: 12px; font-weight: 500; background: transparent;"));
        screenshotClipboardTitle->setBuddy(clipboardSwitch);
        screenshotClipboardHint = new QLabel(clipboardRow);
        screenshotClipboardHint->setStyleSheet(QStringLiteral("color: #8F96A3; font-size: 11px; background: transparent;"));
        clipboardLayout->addWidget(clipboardSwitch, 0, Qt::AlignVCenter);
        clipboardLayout->addWidget(screenshotClipboardTitle);
        clipboardLayout->addWidget(screenshotClipboardHint);
        clipboardLayout->addStretch();

        auto* layout = new QVBoxLayout(ui->screenshotSettingsWidget);
        layout->setContentsMargins(margins);
        layout->setSpacing(12);
        layout->addWidget(clipboardRow);
        layout->addWidget(outputRow);
    }

    ui->screenshotSettingsWidget->setMinimumHeight(0);
    ui->screenshotSettingsWidget->setMaximumHeight(kMaxHeight);
    QSizePolicy policy = ui->screenshotSettingsWidget->sizePolicy();
    policy.setVerticalPolicy(QSizePolicy::Fixed);
    ui->screenshotSettingsWidget->setSizePolicy(policy);

    updateScreenshotPageTexts();
}

void SCMainWindow::updateScreenshotPageTexts()
{
    const QString hints[] = { tr("Capture the whole display"), tr("Drag to select an area"), tr("Click a window to capture") };
    for (int i = 0; i < screenshotModeHints.size() && i < 3; ++i)
        screenshotModeHints[i]->setText(hints[i]);
    if (screenshotClipboardTitle)
        screenshotClipboardTitle->setText(tr("Copy to clipboard"));
    if (screenshotClipboardHint)
        screenshotClipboardHint->setText(tr("Paste it straight into chat or documents"));
    ui->screenshotFileLocationLineEdit->setToolTip(tr("Choose Screenshot Save Location"));
}

void SCMainWindow::onChangeScreenshotLocationClicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Choose Screenshot Save Location"),
        ui->screenshotFileLocationLineEdit->text(), QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    if (folder.isEmpty())
        return;
    ui->screenshotFileLocationLineEdit->setText(folder);
    settings.setValue(QStringLiteral("screenshot/saveLocation"), folder);
}

void SCMainWindow::highlightActiveScreenshotMode(QWidget* card)
{
    for (QWidget* mode : { ui->fullScreenShotWidget, ui->selectRegionShotWidget, ui->selectWindowShotWidget }) {
        mode->setProperty("active", mode == card);
        mode->setProperty("pressed", false);
        repolish(mode);
        for (QLabel* label : mode->findChildren<QLabel*>())
            repolish(label);
        mode->update();
    }
}

void SCMainWindow::startFullScreenScreenshot()
{
    if (!checkScreenRecordingPermission()) {
        showReviewPermissionsWindow();
        return;
    }
    highlightActiveScreenshotMode(ui->fullScreenShotWidget);
    initScreenshotRegionWindow();
    QScreen* screen = recordTargetScreen ? recordTargetScreen : QGuiApplication::primaryScreen();
    screenshotRegionWindow->setRegion(screen ? screen->geometry() : QRect());
    screenshotRegionWindow->setScreen(screen);
    screenshotRegionWindow->setFullScreen(true);
    screenshotRegionWindow->show();
}

void SCMainWindow::startWindowScreenshot()
{
    if (!checkScreenRecordingPermission()) {
        showReviewPermissionsWindow();
        return;
    }
    highlightActiveScreenshotMode(ui->selectWindowShotWidget);
    if (!windowHighlighter)
        windowHighlighter = std::make_unique<WindowHighlighter>();
    WindowHighlighter* highlighter = windowHighlighter.get();
    disconnect(highlighter, nullptr, this, nullptr);
    connect(highlighter, &WindowHighlighter::cancelled, this,
        [this, highlighter] { disconnect(highlighter, nullptr, this, nullptr); });
    connect(highlighter, &WindowHighlighter::windowClicked, this,
        [this, highlighter](const QString& deviceId, QScreen* screen, const QRect& rect) {
            SCLogger::instance()->debug(QStringLiteral("Window Screenshot - x=%1, y=%2, width=%3, height=%4")
                                            .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
            recordTargetScreen = screen;
            recordTargetDeviceId = deviceId;
            Q_EMIT targetScreenChanged();
            initScreenshotRegionWindow();
            screenshotRegionWindow->setRegion(rect);
            screenshotRegionWindow->setFullScreen(false);
            screenshotRegionWindow->show();
            disconnect(highlighter, &WindowHighlighter::windowClicked, this, nullptr);
            highlighter->hide();
        });
    highlighter->show();
}

void SCMainWindow::onScreenshotHotkey()
{
    openScreenshotAreaSelector(hotkeyAreaSelector, QStringLiteral("Hotkey Screenshot Area"));
}

void SCMainWindow::openScreenshotAreaSelector(std::unique_ptr<AreaSelector>& selector, const QString& logPrefix)
{
    if (!selector) {
        QScreen* screen = recordTargetScreen ? recordTargetScreen : QGuiApplication::primaryScreen();
        selector = std::make_unique<AreaSelector>(nullptr, screen);
        AreaSelector* opened = selector.get();
        // The selector reports relative to the screen it was made for; a selector kept after Escape keeps it.
        const QPointer<QScreen> selectorScreen = screen;
        connect(opened, &AreaSelector::areaSelected, this, [this, opened, &selector, selectorScreen, logPrefix](const QRect& rect) {
            showPickedScreenshotArea(selectorScreen, rect, logPrefix);
            opened->hide();
            disconnect(opened, nullptr, this, nullptr);
            // Released after the signal has returned into the selector.
            selector.release()->deleteLater();
        });
    }
    selector->show();
}

void SCMainWindow::showPickedScreenshotArea(QScreen* screen, const QRect& rect, const QString& logPrefix)
{
    SCLogger* logger = SCLogger::instance();
    logger->debug(QStringLiteral("%1 - x=%2, y=%3, width=%4, height=%5")
                      .arg(logPrefix).arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
    // The selector reports its rectangle relative to its own screen; the region window takes global
    // coordinates, whatever the layout of the screens.
    const QRect area = screen ? rect.translated(screen->geometry().topLeft()) : rect;
    if (area != rect) {
        logger->debug(QStringLiteral("Translated area - x=%1, y=%2, width=%3, height=%4")
                          .arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height()));
    }
    initScreenshotRegionWindow();
    screenshotRegionWindow->setRegion(area);
    screenshotRegionWindow->setFullScreen(false);
    screenshotRegionWindow->show();
    QGuiApplication::restoreOverrideCursor();
}

void SCMainWindow::initScreenshotRegionWindow()
{
    if (screenshotRegionWindow)
        return;
    screenshotRegionWindow = std::make_unique<SCScreenshotRegionWindow>();
    connect(screenshotRegionWindow.get(), &SCScreenshotRegionWindow::captureClicked, this,
        &SCMainWindow::captureScreenshotRegion);
}

void SCMainWindow::captureScreenshotRegion()
{
    // A framed region loses the frame's line; a full-screen shot is the whole screen.
    const int inset = screenshotRegionWindow->isFullScreen() ? 0 : screenshotRegionWindow->lineThickness() / 2;
    const QRect area = screenshotRegionWindow->region().adjusted(inset, inset, -inset, -inset);
    QPointer<QScreen> screen = recordTargetScreen;
    if (!screen)
        screen = QGuiApplication::screenAt(area.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Returns whether the shot was saved; a grab that gives nothing is reported like a failed save.
    const auto grabAndSave = [this, screen, area] {
        if (!screen)
            return false;
        const QPoint origin = screen->geometry().topLeft();
        const QPixmap shot = screen->grabWindow(0, area.x() - origin.x(), area.y() - origin.y(), area.width(), area.height());
        if (shot.isNull()) {
            handleScreenshotError(tr("The screen could not be captured."));
            return false;
        }
        if (!screenshotSaver->saveScreenshot(shot, QString()))
            return false;
        showScreenshotSaved(screenshotSaver->getLastSavedPath());
        return true;
    };
    // Hidden in both modes: over the screen in full-screen mode, and beside a region, where the title
    // bar's window margin reaches over the area on a display without a compositor.
    captureOverlayActive = true;
    scheduleQuickRecordBarUpdate();
    screenshotRegionWindow->hideTitleWidget();
    QTimer::singleShot(kCaptureDelayMs, this, [this, grabAndSave] {
        grabAndSave();
        // The title bar comes back whatever the outcome, so the user can try again.
        if (screenshotRegionWindow)
            screenshotRegionWindow->showTitleWidget();
        captureOverlayActive = false;
        scheduleQuickRecordBarUpdate();
    });
}

void SCMainWindow::captureRecordingRegion()
{
    if (!recorderRegionWindow)
        return;
    captureOverlayActive = true;
    updateQuickRecordBar();
    const auto done = qScopeGuard([this] {
        captureOverlayActive = false;
        scheduleQuickRecordBarUpdate();
    });
    const int inset = recorderRegionWindow->lineThickness() / 2;
    const QRect area = recorderRegionWindow->region().adjusted(inset, inset, -inset, -inset);
    QScreen* screen = recordTargetScreen;
    if (!screen)
        screen = QGuiApplication::screenAt(area.topLeft());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint origin = screen->geometry().topLeft();
    const QPixmap shot = screen->grabWindow(0, area.x() - origin.x(), area.y() - origin.y(), area.width(), area.height());
    if (!shot.isNull() && screenshotSaver->saveScreenshot(shot, QString()))
        showScreenshotSaved(screenshotSaver->getLastSavedPath());
}

void SCMainWindow::showScreenshotSaved(const QString& path)
{
    if (fileManager)
        fileManager->addFile(path, QStringLiteral("screenshot"));
    SCMessageWindow::information(this, tr("Screenshot Saved"), tr("Screenshot saved to: %1").arg(path), SCMessageWindow::Ok);
    onImageTabClicked();
    QTimer::singleShot(0, this, [this] {
        for (QAbstractButton* tab : { static_cast<QAbstractButton*>(ui->recordingTab), static_cast<QAbstractButton*>(ui->screenshotTab),
                 static_cast<QAbstractButton*>(ui->phoneTab) })
            tab->setChecked(false);
        ui->fileTab->setChecked(true);
        ui->mainFunctionPages->setCurrentWidget(ui->filesPage);
        if (fileManager)
            fileManager->selectListViewItemByIndex(0);
    });
}

void SCMainWindow::handleScreenshotError(const QString& message)
{
    SCMessageWindow::warning(nullptr, tr("Screenshot Error"), tr("Screenshot error: %1").arg(message), SCMessageWindow::Ok);
}
