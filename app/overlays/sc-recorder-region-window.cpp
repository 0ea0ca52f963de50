#include "overlays/sc-recorder-region-window.h"

#include "overlays/sc-overlay-kit.h"
#include "overlays/sc-recording-title-widget.h"
#include "overlays/sc-region-window.h"
#include "windows/sc-schedule-window.h"

SCRecorderRegionWindow::SCRecorderRegionWindow(QWidget* parent)
    : QObject(parent)
    , regionFrame(new SCRegionWindow(nullptr))
    , titleBar(new SCRecordingTitleWidget(nullptr))
{
    connect(regionFrame, &SCRegionWindow::regionChanged, this, &SCRecorderRegionWindow::onRegionChanged);
    connect(titleBar, &SCRecordingTitleWidget::startRecordingClicked, this, &SCRecorderRegionWindow::onRecordOrStopClicked);
    connect(titleBar, &SCRecordingTitleWidget::closeClicked, this, [this] {
        hide();
        emit closeClicked();
    });
    connect(titleBar, &SCRecordingTitleWidget::dragged, this, &SCRecorderRegionWindow::onTitleDragged);
    connect(titleBar, &SCRecordingTitleWidget::drawToggled, this, &SCRecorderRegionWindow::onDrawToggled);
    connect(titleBar, &SCRecordingTitleWidget::clearClicked, this, &SCRecorderRegionWindow::onClearClicked);
    connect(titleBar, &SCRecordingTitleWidget::captureClicked, this, &SCRecorderRegionWindow::captureClicked);
    connect(titleBar, &SCRecordingTitleWidget::pauseClicked, this, &SCRecorderRegionWindow::pauseClicked);
    connect(titleBar, &SCRecordingTitleWidget::scheduleClicked, this, &SCRecorderRegionWindow::onScheduleClicked);
}

SCRecorderRegionWindow::~SCRecorderRegionWindow()
{
    delete regionFrame;
    delete titleBar;
    delete scheduleWindow;
}

void SCRecorderRegionWindow::setRegion(const QRect& rect)
{
    regionFrame->setRegion(rect);
    updateTitlePosition();
}

QRect SCRecorderRegionWindow::region() const
{
    return regionFrame->region();
}

int SCRecorderRegionWindow::width() const
{
    return regionFrame->region().width();
}

int SCRecorderRegionWindow::height() const
{
    return regionFrame->region().height();
}

int SCRecorderRegionWindow::lineThickness() const
{
    return regionFrame->lineThickness();
}

void SCRecorderRegionWindow::resizeContent(int width, int height)
{
    const int border = 2 * (lineThickness() / 2);
    regionFrame->setRegion(QRect(regionFrame->region().topLeft(), QSize(width + border, height + border)));
    updateTitlePosition();
}

void SCRecorderRegionWindow::setLockRatio(bool on)
{
    regionFrame->setLockRatio(on);
}

void SCRecorderRegionWindow::setDimensionControls(QComboBox* ratio, QLineEdit* width, QPushButton* lock, QLineEdit* height)
{
    titleBar->setDimensionControls(ratio, width, lock, height);
}

void SCRecorderRegionWindow::updateDimensionLabel(int width, int height)
{
    titleBar->updateDimensionLabel(width, height);
}

void SCRecorderRegionWindow::updateTimerLabel(const QString& text)
{
    titleBar->updateTimerLabel(text);
}

void SCRecorderRegionWindow::setRecordingState(bool on)
{
    recording = on;
    titleBar->setRecordingState(on);
    regionFrame->setResizeEnabled(!on);
    regionFrame->setRecordingLook(on);
    updateTitlePosition();
    if (titleBar->isVisible())
        titleBar->raise();
}

void SCRecorderRegionWindow::setPaused(bool on)
{
    titleBar->setPaused(on);
}

void SCRecorderRegionWindow::scheduleRecordingStop()
{
    titleBar->setScheduleTooltip(tr("Schedule Recording"));
    titleBar->setScheduleChecked(false);
    if (scheduleWindow) {
        scheduleWindow->close();
        scheduleWindow->deleteLater();
        scheduleWindow = nullptr;
    }
}

void SCRecorderRegionWindow::show()
{
    regionFrame->show();
    titleBar->show();
    updateTitlePosition();
    regionFrame->raise();
    titleBar->raise();
}

void SCRecorderRegionWindow::hide()
{
    regionFrame->hide();
    titleBar->hide();
}

bool SCRecorderRegionWindow::isVisible() const
{
    return titleBar->isVisible();
}

void SCRecorderRegionWindow::onRegionChanged(const QRect& rect)
{
    if (!titleBar->isDragging())
        updateTitlePosition();
    emit windowGeometryChanged(titleBar->isDragging(), rect.topLeft(), rect.bottomRight());
    emit regionChanged(rect);
}

void SCRecorderRegionWindow::onTitleDragged(const QPoint& delta)
{
    regionFrame->moveRegion(delta);
}

void SCRecorderRegionWindow::onDrawToggled(bool checked)
{
    regionFrame->setDrawingEnabled(checked);
    // The overlay takes every press over the frame; a bar placed inside the frame stays above it,
    // so drawing can always be switched off again.
    if (checked)
        titleBar->raise();
}

void SCRecorderRegionWindow::onClearClicked()
{
    regionFrame->clearDrawing();
}

void SCRecorderRegionWindow::updateTitlePosition()
{
    titleBar->adjustSize();
    titleBar->move(SCOverlayKit::titleBarPosition(
        regionFrame->region(), regionFrame->contentRect().top(), titleBar->size(), titleBar->shadowBottom()));
}

void SCRecorderRegionWindow::onRecordOrStopClicked()
{
    // The owner answers with setRecordingState once the recording really started or stopped; a
    // refused start leaves this window as it was.
    if (recording)
        emit stopRecording();
    else
        emit startRecording();
    emit startRecordingClicked();
}

void SCRecorderRegionWindow::onScheduleClicked()
{
    if (scheduleWindow) {
        scheduleWindow->showCentredOn(titleBar);
        return;
    }
    scheduleWindow = new SCScheduleWindow(nullptr);
    scheduleWindow->setWindowModality(Qt::ApplicationModal);
    scheduleWindow->showCentredOn(titleBar);
    connect(scheduleWindow, &SCScheduleWindow::scheduledRangeSet, this, [this](std::pair<int, int> range) {
        titleBar->setScheduleTooltip(SCOverlayKit::scheduleTooltip(range));
        emit scheduledRangeSet(range);
    });
    connect(scheduleWindow, &SCScheduleWindow::scheduledRangeClear, this, &SCRecorderRegionWindow::onScheduleCleared);
}

void SCRecorderRegionWindow::onScheduleCleared()
{
    emit scheduledRangeClear();
    titleBar->setScheduleChecked(false);
    titleBar->setScheduleTooltip(tr("Schedule Recording"));
}
