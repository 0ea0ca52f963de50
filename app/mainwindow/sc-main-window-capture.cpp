// Recording mode and capture target: the modes, the region and window picks, the recording region
// window's wiring, the capture-ratio presets, and the engine's crop and video size.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "foundation/sc-logger.h"
#include "overlays/area-selector.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-window-highlighter.h"
#include "platform/macos-helpers.h"

#include "ui_sc-main-window.h"

#include <QButtonGroup>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalBlocker>
#include <QTimer>

namespace {

struct RatioPreset {
    const char* name;
    int width;
    int height;
};

constexpr RatioPreset kRatioPresets[] = {
    { "16:9", 1920, 1080 },
    { "9:16", 608, 1080 },
    { "4:3", 1440, 1080 },
    { "1:1", 1080, 1080 },
};

}

void SCMainWindow::setupVirtualDisplayUi()
{
    auto* tabs = new QButtonGroup(this);
    tabs->setExclusive(true);
    for (QAbstractButton* tab : { ui->recordingTab, ui->virtualDisplayTab, ui->phoneTab, ui->screenshotTab, ui->fileTab })
        tabs->addButton(tab);
    ui->virtualDisplayTab->hide();
}

bool SCMainWindow::activateRecordingMode(int mode)
{
    if (countdownWidget || isRecording || isExternalRecorderActive() || (obsWrapper && obsWrapper->isRecordingStart()))
        return false;
    if (isPhoneCaptureEnabled()) {
        setCaptureRatioIndex(0);
        if (androidCaptureEnabled)
            androidCaptureEnabled = false;
        else
            airPlayCaptureEnabled = false;
    }
    ui->mainFunctionPages->setCurrentWidget(ui->recordingPage);
    ui->recordingTab->setChecked(true);
    ui->phoneTab->setChecked(false);
    ui->screenshotTab->setChecked(false);
    ui->fileTab->setChecked(false);
    ui->screenSwitch->setChecked(true);
    settings.setValue(QStringLiteral("recording/screenSwitch"), true);
    changeFormatFromAudioToMP4();
    recordingMode = mode;
    if (mode == FullScreenMode) {
        highlightActiveRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
    } else if (mode == RegionMode) {
        highlightActiveRecordingMode(ui->selectRegionWidget);
        selectAreaWithSelector();
    } else {
        highlightActiveRecordingMode(ui->selectWindowWidget);
        selectWindowForRecording();
    }
    return true;
}

void SCMainWindow::showRecordingModeView()
{
    if ((recordingMode == WindowMode || recordingMode == RegionMode) && recorderRegionWindow) {
        highlightActiveRecordingMode(recordingMode == RegionMode ? ui->selectRegionWidget : ui->selectWindowWidget);
        recorderRegionWindow->show();
        return;
    }
    // Nothing framed (or full screen chosen): the whole target screen, with its toolbar.
    highlightActiveRecordingMode(ui->fullScreenWidget);
    onFullScreenClicked();
}

void SCMainWindow::onFullScreenClicked()
{
    if (isPhoneCaptureEnabled()) {
        if (fullscreenToolbar)
            fullscreenToolbar->hideToolbar();
        if (recorderRegionWindow)
            recorderRegionWindow->hide();
        return;
    }
    setCaptureRatioIndex(0);
    if (!QGuiApplication::screens().contains(recordTargetScreen))
        recordTargetScreen = QGuiApplication::primaryScreen();
    if (!recordTargetScreen)
        return;
    regionStart = QPoint(0, 0);
    regionEnd = QPoint(recordTargetScreen->geometry().width(), recordTargetScreen->geometry().height());
    setupRecordingArea();
    if (recorderRegionWindow)
        recorderRegionWindow->hide();
    initFullscreenToolbar();
    fullscreenToolbar->setTargetScreen(recordTargetScreen);
    fullscreenToolbar->hideToolbar();
    fullscreenToolbar->showToolbar();
    recordingMode = FullScreenMode;
}

void SCMainWindow::onSelectRegionClicked()
{
    SCLogger::instance()->info(QStringLiteral("Select region clicked"));
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
}

void SCMainWindow::selectAreaWithSelector()
{
    {
        const QSignalBlocker blocker(ui->ratioComboBox);
        ui->ratioComboBox->setCurrentIndex(0);
    }
    ui->lockRadioBtn->setChecked(false);
    if (recorderRegionWindow)
        recorderRegionWindow->setLockRatio(false);
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    if (!recordAreaSelector) {
        // A selector closed with Escape is kept and shown again on the screen it was made for.
        recordAreaSelectorScreen = recordTargetScreen;
        recordAreaSelector = std::make_unique<AreaSelector>(nullptr, recordTargetScreen);
        connect(recordAreaSelector.get(), &AreaSelector::areaSelected, this, [this](const QRect& rect) {
            SCLogger::instance()->debug(QStringLiteral("Selected Area - x=%1, y=%2, width=%3, height=%4")
                                            .arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()));
            // The rectangle is relative to the selector's own screen, which becomes the target.
            QScreen* screen = recordAreaSelectorScreen ? recordAreaSelectorScreen.data() : QGuiApplication::primaryScreen();
            setRecordTargetScreen(screen);
            const QPoint origin = screen->geometry().topLeft();
            const QRect area = rect.translated(origin);
            initRecordingRegionWindow();
            const int half = recorderRegionWindow->lineThickness() / 2;
            recorderRegionWindow->setRegion(area.adjusted(-half, -half, half, half));
            recorderRegionWindow->show();
            regionStart = area.topLeft() - origin;
            regionEnd = QPoint(area.x() + area.width(), area.y() + area.height()) - origin;
            SCLogger::instance()->debug(QStringLiteral("Setting screen-relative coordinates: startPos=(%1,%2), endPos=(%3,%4)")
                                            .arg(regionStart.x()).arg(regionStart.y()).arg(regionEnd.x()).arg(regionEnd.y()));
            setupRecordingArea();
            QGuiApplication::restoreOverrideCursor();
            recordAreaSelector->hide();
            disconnect(recordAreaSelector.get(), nullptr, this, nullptr);
            // The selector emits from its own event handler: release it once that has returned.
            recordAreaSelector.release()->deleteLater();
        });
    }
    QGuiApplication::setOverrideCursor(QCursor(Qt::CrossCursor));
    recordAreaSelector->show();
}

void SCMainWindow::selectWindowForRecording()
{
    if (!windowHighlighter)
        windowHighlighter = std::make_unique<WindowHighlighter>();
    windowHighlighter->setAttribute(Qt::WA_MacAlwaysShowToolWindow);
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    disconnect(windowHighlighter.get(), nullptr, this, nullptr);
    connect(windowHighlighter.get(), &WindowHighlighter::cancelled, this, [this] { disconnect(windowHighlighter.get(), nullptr, this, nullptr); });
    connect(windowHighlighter.get(), &WindowHighlighter::windowClicked, this, [this](const QString& deviceId, QScreen* screen, const QRect& rect) {
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        recordTargetScreen = screen;
        recordTargetDeviceId = deviceId;
        Q_EMIT targetScreenChanged();
        initRecordingRegionWindow();
        const int half = recorderRegionWindow->lineThickness() / 2;
        recorderRegionWindow->setRegion(rect.adjusted(-half, -half, half, half));
        recorderRegionWindow->show();
        const QPoint origin = screen->geometry().topLeft();
        regionStart = rect.topLeft() - origin;
        regionEnd = QPoint(rect.x() + rect.width(), rect.y() + rect.height()) - origin;
        SCLogger::instance()->debug(QStringLiteral("Setting screen-relative coordinates: startPos=(%1,%2), endPos=(%3,%4)")
                                        .arg(regionStart.x()).arg(regionStart.y()).arg(regionEnd.x()).arg(regionEnd.y()));
        setupRecordingArea();
        disconnect(windowHighlighter.get(), nullptr, this, nullptr);
        windowHighlighter->hide();
        ui->ratioComboBox->setCurrentIndex(0);
        ui->lockRadioBtn->setChecked(false);
    });
    windowHighlighter->show();
}

QString SCMainWindow::getQScreenDeviceId(QScreen* screen) const
{
    return screen ? getScreenDeviceId(screen->name(), screen->geometry()) : QString();
}

void SCMainWindow::setRecordTargetScreen(QScreen* screen)
{
    if (!screen || screen == recordTargetScreen || !QGuiApplication::screens().contains(screen))
        return;
    const QString id = getQScreenDeviceId(screen);
    recordTargetScreen = screen;
    recordTargetDeviceId = id;
    Q_EMIT targetScreenChanged();
    if (fullscreenToolbar)
        fullscreenToolbar->setTargetScreen(screen);
}

void SCMainWindow::onTargetScreenChanged()
{
    const QStringList names = obsWrapper ? obsWrapper->getRecordTargets() : QStringList();
    const QStringList ids = obsWrapper ? obsWrapper->getRecordTargetIds() : QStringList();
    if (names.size() > 1) {
        const int index = ids.indexOf(recordTargetDeviceId);
        if (index >= 0 && index < names.size())
            recordTargetId = names.at(index);
    }
    updateScreenPreview();
}

void SCMainWindow::setupRecordingArea()
{
    if (!recordTargetScreen || !QGuiApplication::screens().contains(recordTargetScreen))
        recordTargetScreen = QGuiApplication::primaryScreen();
    if (!recordTargetScreen)
        return;
    const QStringList ids = obsWrapper->getRecordTargetIds();
    const QStringList names = obsWrapper->getRecordTargets();
    const int index = ids.indexOf(recordTargetDeviceId);
    if (index >= 0 && index < names.size())
        recordTargetId = names.at(index);

    const qreal dpr = recordTargetScreen->devicePixelRatio();
    const QRect geometry = recordTargetScreen->geometry();
    SCLogger::instance()->debug(QStringLiteral("Screen geometry: x=%1, y=%2, width=%3, height=%4")
                                    .arg(geometry.x()).arg(geometry.y()).arg(geometry.width()).arg(geometry.height()));
    const QRect region(regionStart, QSize(regionEnd.x() - regionStart.x(), regionEnd.y() - regionStart.y()));
    const QSize out = (recordingMode != FullScreenMode && outputSize.isValid())
        ? outputSize
        : QSize(qRound(region.width() * dpr), qRound(region.height() * dpr));
    const int left = qRound(regionStart.x() * dpr);
    const int top = qRound(regionStart.y() * dpr);
    const int right = qRound(geometry.width() * dpr) - left - out.width();
    const int bottom = qRound(geometry.height() * dpr) - top - out.height();
    SCLogger::instance()->debug(QStringLiteral("position %1 %2 %3 %4").arg(left).arg(right).arg(top).arg(bottom));
    if (!sizeEditInProgress) {
        {
            const QSignalBlocker widthBlocker(ui->widthLineEdit);
            const QSignalBlocker heightBlocker(ui->heightLineEdit);
            ui->widthLineEdit->setText(QString::number(out.width()));
            ui->heightLineEdit->setText(QString::number(out.height()));
        }
        if (recorderRegionWindow)
            recorderRegionWindow->updateDimensionLabel(out.width(), out.height());
    }
    if (!screenSourceReady)
        return;
    obsWrapper->updateRecordItem(recordTargetId.toUtf8().constData(), RECORD_TYPE_DISPLAY, false, left, right, top, bottom);
    const int width4 = (out.width() + 3) & ~3;
    const int height4 = (out.height() + 3) & ~3;
    SCLogger::instance()->debug(QStringLiteral("Recording area set to: %1x%2").arg(width4).arg(height4));
    if (!isRecording && obsWrapper->resetVideo(width4, height4, width4, height4, recordingFps()) != 0)
        SCLogger::instance()->warning(QStringLiteral("Failed to reset video"));
}

void SCMainWindow::initRecordingRegionWindow()
{
    if (recorderRegionWindow)
        return;
    recorderRegionWindow = new SCRecorderRegionWindow(nullptr);
    // The region window has no parent; it goes with the main window.
    connect(this, &QObject::destroyed, recorderRegionWindow, &QObject::deleteLater);
    recorderRegionWindow->setDimensionControls(ui->ratioComboBox, ui->widthLineEdit, ui->lockRadioBtn, ui->heightLineEdit);
    connect(recorderRegionWindow, &SCRecorderRegionWindow::windowGeometryChanged, this, &SCMainWindow::onRegionFrameChanged);
    connect(recorderRegionWindow, &SCRecorderRegionWindow::closeClicked, this, [this] {
        highlightActiveRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
    });
    connect(recorderRegionWindow, &SCRecorderRegionWindow::startRecording, this, &SCMainWindow::startRecordingHandler);
    connect(recorderRegionWindow, &SCRecorderRegionWindow::stopRecording, this, &SCMainWindow::stopRecording);
    connect(recorderRegionWindow, &SCRecorderRegionWindow::pauseClicked, this, &SCMainWindow::pauseFromFloatingControl);
    connect(recorderRegionWindow, &SCRecorderRegionWindow::captureClicked, this, &SCMainWindow::captureRecordingRegion);
    connect(recorderRegionWindow, &SCRecorderRegionWindow::scheduledRangeSet, this, &SCMainWindow::setScheduledRange);
    connect(recorderRegionWindow, &SCRecorderRegionWindow::scheduledRangeClear, this, &SCMainWindow::clearScheduledRange);
}

void SCMainWindow::onRegionFrameChanged(bool isMoving, QPoint topLeft, QPoint bottomRight)
{
    SCLogger::instance()->debug(QStringLiteral("Window coords: (%1,%2) (%3,%4)").arg(topLeft.x()).arg(topLeft.y()).arg(bottomRight.x()).arg(bottomRight.y()));
    const int half = recorderRegionWindow->lineThickness() / 2;
    QScreen* screen = recordTargetScreen ? recordTargetScreen : QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->geometry().topLeft() : QPoint();
    regionStart = topLeft + QPoint(half, half) - origin;
    regionEnd = bottomRight - QPoint(half, half) + QPoint(1, 1) - origin;
    if (!isMoving)
        outputSize = QSize();
    if (isRecording == isMoving)
        setupRecordingArea();
    if (!ui->lockRadioBtn->isChecked())
        ui->ratioComboBox->setCurrentIndex(0);
}

void SCMainWindow::pauseFromFloatingControl()
{
    if (obsWrapper && obsWrapper->isRecordingStart() && !isExternalRecorderActive())
        obsWrapper->pauseRecording();
}

void SCMainWindow::activateCaptureRatio(int index)
{
    const int count = captureRatioItemCount > 0 ? captureRatioItemCount : ui->captureRatioComboBox->count();
    if (index < 0 || index >= count)
        return;
    setCaptureRatioIndex(index);
    ui->screenSwitch->setChecked(true);
    settings.setValue(QStringLiteral("recording/screenSwitch"), true);
    changeFormatFromAudioToMP4();
    if (index != 0) {
        recordingMode = RegionMode;
        highlightActiveRecordingMode(ui->selectRegionWidget);
        if (fullscreenToolbar)
            fullscreenToolbar->hideToolbar();
        initRecordingRegionWindow();
        {
            const QSignalBlocker blocker(ui->ratioComboBox);
            ui->ratioComboBox->setCurrentIndex(index);
        }
        onRatioSelectionChanged(ui->ratioComboBox->currentText());
    } else {
        recordingMode = FullScreenMode;
        highlightActiveRecordingMode(ui->fullScreenWidget);
        onFullScreenClicked();
    }
}

void SCMainWindow::onRatioSelectionChanged(const QString& ratio)
{
    if (fullscreenToolbar)
        fullscreenToolbar->hideToolbar();
    recordingMode = RegionMode;
    highlightActiveRecordingMode(ui->selectRegionWidget);
    const int index = ui->ratioComboBox->findText(ratio, Qt::MatchExactly | Qt::MatchCaseSensitive);
    const bool preset = index >= 1;
    if (recorderRegionWindow)
        ui->lockRadioBtn->setChecked(preset);
    if (preset)
        setCaptureRatioIndex(index);
    for (const RatioPreset& entry : kRatioPresets) {
        if (ratio == QLatin1String(entry.name))
            createDrawWindowWithDimensions(entry.width, entry.height);
    }
    if (recorderRegionWindow)
        ui->lockRadioBtn->setChecked(preset);
}

void SCMainWindow::createDrawWindowWithDimensions(int width, int height)
{
    QScreen* screen = recordTargetScreen ? recordTargetScreen : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const qreal dpr = screen->devicePixelRatio();
    const int contentWidth = qRound(width / dpr);
    const int contentHeight = qRound(height / dpr);
    initRecordingRegionWindow();
    const int edge = recorderRegionWindow->lineThickness() / 2;
    const int frameWidth = contentWidth + 2 * edge;
    const int frameHeight = contentHeight + 2 * edge;
    const QRect geometry = screen->geometry();
    const int x = geometry.x() + (geometry.width() - frameWidth) / 2;
    const int y = geometry.y() + (geometry.height() - frameHeight) / 2;
    recorderRegionWindow->setRegion(QRect(x, y, frameWidth, frameHeight));
    recorderRegionWindow->show();
    regionStart = QPoint(x + edge - geometry.x(), y + edge - geometry.y());
    regionEnd = regionStart + QPoint(contentWidth, contentHeight);
    {
        const QSignalBlocker widthBlocker(ui->widthLineEdit);
        const QSignalBlocker heightBlocker(ui->heightLineEdit);
        ui->widthLineEdit->setText(QString::number(width));
        ui->heightLineEdit->setText(QString::number(height));
    }
    recorderRegionWindow->updateDimensionLabel(width, height);
    outputSize = QSize(width, height);
    recorderRegionWindow->setLockRatio(ui->lockRadioBtn->isChecked());
    setupRecordingArea();
}

void SCMainWindow::setCaptureRatioIndex(int index)
{
    const int count = captureRatioItemCount > 0 ? captureRatioItemCount : ui->captureRatioComboBox->count();
    if (index < 0 || index >= count)
        return;
    const QSignalBlocker blocker(ui->captureRatioComboBox);
    ui->captureRatioComboBox->setCurrentIndex(index);
    QString text = ui->captureRatioComboBox->itemText(index);
    const int suffix = text.lastIndexOf(QStringLiteral(" ("));
    if (index > 0 && suffix > 0)
        text.truncate(suffix);
    if (ui->captureRatioComboBox->lineEdit())
        ui->captureRatioComboBox->lineEdit()->setText(text);
    QTimer::singleShot(0, this, [this] { centerCaptureRatioEditor(); });
}

void SCMainWindow::initFullscreenToolbar()
{
    if (fullscreenToolbar)
        return;
    auto* created = new SCFullscreenToolbar();
    fullscreenToolbar.reset(created);
    connect(created, &SCFullscreenToolbar::mainWindowRequested, this, &SCMainWindow::showFromTray);
    created->setTargetScreen(recordTargetScreen);
    connect(created, &SCFullscreenToolbar::recordingToggled, this, [this](bool on) {
        if (on)
            startRecording(false);
        else
            stopRecording();
    });
    connect(created, &SCFullscreenToolbar::pauseToggled, this, &SCMainWindow::pauseFromFloatingControl);
    connect(created, &SCFullscreenToolbar::screenshotCaptureStarted, this, [this] {
        captureOverlayActive = true;
        updateQuickRecordBar();
    });
    connect(created, &SCFullscreenToolbar::screenshotCaptureFinished, this, [this] {
        captureOverlayActive = false;
        scheduleQuickRecordBarUpdate();
    });
    connect(created, &SCFullscreenToolbar::screenshotSaved, this, &SCMainWindow::showScreenshotSaved);
    connect(created, &SCFullscreenToolbar::scheduledRangeSet, this, &SCMainWindow::setScheduledRange);
    connect(created, &SCFullscreenToolbar::scheduledRangeClear, this, &SCMainWindow::clearScheduledRange);
}

void SCMainWindow::scheduleQuickRecordBarUpdate()
{
    if (!quickRecordBar || quickRecordBarUpdateScheduled || quitting)
        return;
    quickRecordBarUpdateScheduled = true;
    QTimer::singleShot(0, this, [this] {
        quickRecordBarUpdateScheduled = false;
        updateQuickRecordBar();
    });
}
