#pragma once

#include "platform/click-tap.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QHotkey;
class QScreen;
class QTimer;
class SCWindowList;
struct SCDesktopWindow;

// Lets the user pick one on-screen window, of any application, with the mouse. While shown it is a
// click-through, always-on-top overlay over the window under the pointer (followed by polling the
// pointer); a left click reports that window and the screen under the click, and Escape cancels.
// The pointer is held while picking, so the picking click acts on no window. The overlay never hides
// itself after a click: the receiver of windowClicked hides it. GUI thread only.
class WindowHighlighter : public QWidget {
    Q_OBJECT

public:
    explicit WindowHighlighter(QWidget* parent = nullptr);
    // Tests hand in their own desktop and click tap.
    WindowHighlighter(std::unique_ptr<SCWindowList> windows, SCClickTapFactory clickTapFactory, QWidget* parent = nullptr);
    ~WindowHighlighter() override;

    // While shown: hides the highlighter and emits cancelled(). Hidden: does nothing.
    void cancel();

signals:
    // `rect`: the frame rectangle of the window under the click, read at the click, in Qt global
    // coordinates (logical pixels). `deviceId` is the capture display id of `screen`.
    void windowClicked(QString deviceId, QScreen* screen, const QRect& rect);
    void cancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followPointer();
    // The 100 x 100 square shown around the pointer while no window is highlighted.
    void placeAround(const QPoint& physical);
    void holdPointer();
    void onPressed(const QPoint& physical, SCClickTap::Button button);
    // The topmost window at a physical point, passing over the highlighter itself.
    std::optional<SCDesktopWindow> windowAt(const QPoint& physical);
    void updateCurrentScreen(const QPoint& logical);
    void updateMask();

    QScreen* currentScreen = nullptr;
    QString currentDeviceId;

    std::unique_ptr<SCWindowList> m_windows;
    SCClickTapFactory m_clickTapFactory;
    std::unique_ptr<SCClickTap> m_clickTap;
    std::unique_ptr<QHotkey> m_escape;
    QTimer* m_pollTimer = nullptr;
    std::optional<quint64> m_highlighted; // the window the highlight stands on
    bool m_holdingPointer = false;
    bool m_holdRefusalLogged = false;
    bool m_outlineOnly = false; // no compositor: only the outline is shown, through a window mask
};
