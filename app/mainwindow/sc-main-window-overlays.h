#pragma once

// Stand-ins for the capture overlays the main window drives, until the overlays land: the area
// selector, the window highlighter and the screenshot region window, each with the calls and signals
// the main window uses and nothing on screen but an empty widget. GUI thread only.

#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

// The rubber-band selector over one screen; reports a rectangle relative to that screen's top-left.
class SCAreaSelectorStandIn : public QWidget {
    Q_OBJECT

public:
    SCAreaSelectorStandIn(QWidget* parent, QScreen* screen);
    QScreen* selectorScreen() const;

Q_SIGNALS:
    void areaSelected(const QRect& rect);

private:
    QPointer<QScreen> targetScreen;
};

// The window pick; reports the clicked window's display identifier, screen and global bounds.
class SCWindowHighlighterStandIn : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

Q_SIGNALS:
    void windowClicked(const QString& deviceId, QScreen* screen, const QRect& rect);
    void cancelled();
};

// The screenshot frame with its title bar and capture button.
class SCScreenshotRegionWindowStandIn : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    // The framed rectangle, global coordinates, including the frame line.
    void setRegion(const QRect& rect);
    QRect region() const;
    // The screen of full-screen mode; null: the primary screen.
    void setScreen(QScreen* screen);
    void setFullScreen(bool fullScreen);
    bool isFullScreenMode() const;
    void setTitleBarVisible(bool visible);
    bool isTitleBarVisible() const;
    int lineThickness() const;

Q_SIGNALS:
    void captureClicked();

private:
    QRect framed;
    QPointer<QScreen> fullScreenScreen;
    bool fullScreen = false;
    bool titleBarVisible = true;
};

// The recording frame with its title bar.
class SCRecorderRegionWindowStandIn : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

    void setLockRatio(bool locked);
    bool isRatioLocked() const;
    // Resizes the frame so that its content is w x h logical pixels, keeping the top-left corner.
    void resizeContent(int w, int h);
    int lineThickness() const;

private:
    bool ratioLocked = false;
};
