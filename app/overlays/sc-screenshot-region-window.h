#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPoint>
#include <QRect>

class QScreen;
class QWidget;
class SCRegionWindow;
class SCScreenshotTitleWidget;

// What the user sees between choosing a screenshot area and taking the shot: the region frame and a
// title bar with Capture, draw, clear and close; in full-screen mode only the bar, centred at the top
// of the target screen. Takes no screenshot itself. GUI thread only.
class SCScreenshotRegionWindow : public QObject {
    Q_OBJECT

public:
    explicit SCScreenshotRegionWindow(QWidget* parent = nullptr);
    ~SCScreenshotRegionWindow() override;

    // A frame rectangle in global coordinates; the area to grab is it shrunk by lineThickness() / 2.
    void setRegion(const QRect& region);
    QRect region() const;
    int lineThickness() const;
    // Takes effect at the next show() or title placement.
    void setFullScreen(bool fullScreen);
    bool isFullScreen() const;
    // The screen of the full-screen placement; null means the primary screen.
    void setScreen(QScreen* screen);
    void show();
    void hide();
    // Whether the title bar is shown.
    bool isVisible() const;
    void hideTitleWidget();
    void showTitleWidget();

signals:
    void regionChanged(const QRect& region);
    void windowGeometryChanged(bool isMoving, QPoint topLeft, QPoint bottomRight);
    void captureClicked();
    // The window has already hidden itself.
    void closeClicked();

private Q_SLOTS:
    void onRegionChanged(const QRect& region);
    void onTitleDragged(const QPoint& delta);
    void onDrawToggled(bool checked);
    void onClearClicked();
    void onDrawingFinished();

private:
    void updateTitlePosition();

    SCRegionWindow* regionWindow = nullptr;
    SCScreenshotTitleWidget* titleWidget = nullptr;
    QScreen* targetScreen = nullptr;
    bool fullScreen = false;
    QMetaObject::Connection drawingFinishedConnection;
};
