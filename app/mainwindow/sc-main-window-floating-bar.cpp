// Recording control: the quick record bar, which stands in for the main window while that is hidden
// or minimised and nothing records, and decides when it shows.

#include "mainwindow/sc-main-window.h"

#include "engine/sc-obs-wrapper.h"
#include "overlays/area-selector.h"
#include "overlays/sc-fullscreen-toolbar.h"
#include "overlays/sc-quick-record-bar.h"
#include "overlays/sc-recorder-region-window.h"
#include "overlays/sc-screenshot-region-window.h"
#include "overlays/sc-window-highlighter.h"
#include "platform/macos-helpers.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

namespace {

// Reports every show, hide and window-state change of a top-level window; consumes nothing.
class QuickRecordVisibilityFilter : public QObject {
public:
    QuickRecordVisibilityFilter(QObject* parent, std::function<void(QWidget*, QEvent::Type)> callback)
        : QObject(parent)
        , callback(std::move(callback))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowStateChange)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && widget->windowType() != Qt::ToolTip && widget->windowType() != Qt::Popup)
            callback(widget, type);
        return false;
    }

private:
    std::function<void(QWidget*, QEvent::Type)> callback;
};

bool isPicker(const QWidget* widget)
{
    return qobject_cast<const AreaSelector*>(widget) || qobject_cast<const WindowHighlighter*>(widget);
}

}

void SCMainWindow::initQuickRecordBar()
{
    auto* bar = new SCQuickRecordBar();
    quickRecordBar.reset(bar);
    connect(bar, &SCQuickRecordBar::mainWindowRequested, this, &SCMainWindow::showFromTray);
    connect(bar, &SCQuickRecordBar::screenshotRequested, this, &SCMainWindow::onScreenshotHotkey);
    const QVariant position = settings.value(QStringLiteral("quickRecordBar/position"));
    if (position.isValid())
        bar->restorePosition(position.toPoint());
    connect(bar, &SCQuickRecordBar::positionChanged, this, [this](const QPoint& point) {
        settings.setValue(QStringLiteral("quickRecordBar/position"), point);
    });
    connect(bar, &SCQuickRecordBar::dismissed, this, [this] {
        quickRecordBarRequested = false;
        quickRecordBarDismissed = true;
        updateQuickRecordBar();
    });
    connect(bar, &SCQuickRecordBar::recordRequested, this, [this, bar](SCQuickRecordBar::Mode mode) {
        if (quitting || startInProgress || countdownWidget || isRecording || isExternalRecorderActive()
            || obsWrapper->isRecordingStart() || QApplication::activeModalWidget())
            return;
        quickRecordBarRequested = false;
        QScreen* screen = QGuiApplication::screenAt(bar->geometry().center());
        if (mode == SCQuickRecordBar::FullScreen || mode == SCQuickRecordBar::Window || mode == SCQuickRecordBar::Region)
            startRecordingFromQuickBar(mode, screen);
        scheduleQuickRecordBarUpdate();
    });
    quickRecordVisibilityFilter = new QuickRecordVisibilityFilter(this, [this](QWidget* widget, QEvent::Type type) {
        if (!quickRecordBar || widget == quickRecordBar.get())
            return;
        if (type == QEvent::Show && (widget->isModal() || isPicker(widget) || (screenshotRegionWindow && screenshotRegionWindow->isVisible())))
            quickRecordBar->hide();
        scheduleQuickRecordBarUpdate();
    });
    qApp->installEventFilter(quickRecordVisibilityFilter);
    scheduleQuickRecordBarUpdate();
}

void SCMainWindow::startRecordingFromQuickBar(int mode, QScreen* screen)
{
    if (mode != WindowMode)
        setRecordTargetScreen(screen);
    activateApplication();
    quickBarStartInProgress = true;
    if (!activateRecordingMode(mode))
        quickBarStartInProgress = false;
    else if (mode == FullScreenMode)
        startRecording(false);
    scheduleQuickRecordBarUpdate();
}

void SCMainWindow::updateQuickRecordBar()
{
    SCQuickRecordBar* bar = quickRecordBar.get();
    if (!bar)
        return;
    if (quitting) {
        bar->hide();
        return;
    }
    const bool hidden = !isVisible() || isMinimized();
    if (!hidden)
        quickRecordBarDismissed = false;
    const bool busy = startInProgress || countdownWidget || isRecording || isExternalRecorderActive()
        || (obsWrapper && obsWrapper->isRecordingStart()) || startPendingOnPermissions;
    const bool enabled = settings.value(QStringLiteral("recording/floatingBar"), true).toBool();
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto anyVisible = [&windows](const std::function<bool(QWidget*)>& test) {
        return std::any_of(windows.begin(), windows.end(), [&test](QWidget* widget) { return widget->isVisible() && test(widget); });
    };
    if (quickBarStartInProgress) {
        const bool overlay = (recorderRegionWindow && recorderRegionWindow->isVisible()) || anyVisible(isPicker);
        if (!hidden || (!busy && !overlay))
            quickBarStartInProgress = false;
    }
    const bool takeover = hidden && !busy && enabled && !quickBarStartInProgress;
    if (takeover && !regionWindowHiddenForBar) {
        regionWindowHiddenForBar = true;
        regionWindowWasVisible = recorderRegionWindow && recorderRegionWindow->isVisible();
        if (regionWindowWasVisible)
            recorderRegionWindow->hide();
    } else if (!takeover && regionWindowHiddenForBar) {
        regionWindowHiddenForBar = false;
        if (regionWindowWasVisible && recorderRegionWindow)
            recorderRegionWindow->show();
        regionWindowWasVisible = false;
    }
    const bool blocked = captureOverlayActive || QApplication::activeModalWidget()
        || (screenshotRegionWindow && screenshotRegionWindow->isVisible())
        || anyVisible([](QWidget* widget) { return widget->isModal() || isPicker(widget); });
    const bool showBar = enabled && (hidden || quickRecordBarRequested) && !busy && !quickRecordBarDismissed && !blocked
        && !quickBarStartInProgress;
    // One floating recording control at a time: the bar stands in for the full-screen toolbar.
    if (fullscreenToolbar)
        fullscreenToolbar->setSuppressed(takeover || showBar);
    if (showBar) {
        if (!bar->isVisible())
            bar->showBar(QGuiApplication::screens().contains(recordTargetScreen) ? recordTargetScreen : screen());
        return;
    }
    bar->hide();
}
