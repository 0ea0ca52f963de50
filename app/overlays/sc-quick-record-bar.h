#pragma once

#include <QKeySequence>
#include <QPointer>
#include <QWidget>

class QScreen;
class QTimer;
class QToolButton;
class QVariantAnimation;

// The small floating bar that offers the recording actions while the main window is out of sight:
// drag handle, logo (bring back the main window), full screen / region / window, screenshot and
// close. A mode or screenshot click hides the bar first and then reports the request. It fades to
// 55 % after 1.5 s away from the pointer and always stays inside the available area of one screen.
// Reads and writes no settings. GUI thread only.
class SCQuickRecordBar : public QWidget {
    Q_OBJECT

public:
    enum Mode { FullScreen = 0, Window = 1, Region = 2 };
    Q_ENUM(Mode)

    SCQuickRecordBar();

    // Full opacity at once; a bar without a position is first placed 20 px from the bottom-right
    // of the available area of `screen` (or of the screen under the pointer).
    void showBar(QScreen* screen);
    // Taken as it is; the next showBar() brings a position outside every screen back.
    void restorePosition(const QPoint& topLeft);
    void setShortcutHints(const QKeySequence& fullScreen, const QKeySequence& window, const QKeySequence& region,
        const QKeySequence& screenshot);
    void retranslateUi();
    void keepOnScreen();

signals:
    void recordRequested(SCQuickRecordBar::Mode mode);
    void screenshotRequested();
    // At the end of every drag, also one that did not move the bar.
    void positionChanged(const QPoint& position);
    void mainWindowRequested();
    // The bar was closed; it is hidden already.
    void dismissed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setUpLayout();
    void setUpConnections();
    void watchScreen(QScreen* screen);
    void fadeTo(double target);
    void onIdle();
    QScreen* screenForPosition(const QPoint& point) const;
    void moveWithinScreen(const QPoint& topLeft, QScreen* screen);

    QWidget* dragHandle = nullptr;
    QToolButton* openButton = nullptr;
    QToolButton* fullScreenButton = nullptr;
    QToolButton* windowButton = nullptr;
    QToolButton* regionButton = nullptr;
    QToolButton* screenshotButton = nullptr;
    QToolButton* hideButton = nullptr;
    QVariantAnimation* fadeAnimation = nullptr;
    QTimer* idleTimer = nullptr;
    QKeySequence fullScreenShortcut;
    QKeySequence windowShortcut;
    QKeySequence regionShortcut;
    QKeySequence screenshotShortcut;
    QPointer<QScreen> lastScreen;
    QPoint dragOffset;
    bool placed = false;
    bool dragging = false;
};
