#pragma once

#include <QEvent>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>

class QWidget;

namespace QWK {

// Frameless top-level windows on X11: removes the system frame, lets a title-bar widget move the
// window (through the window manager, or by hand when none runs) and gives the window small close
// and minimise buttons, since the removed frame held the only ones the user could reach.
// GUI thread only. Parent it to the window it manages so both go together.
class WidgetWindowAgent : public QObject {
    Q_OBJECT

public:
    explicit WidgetWindowAgent(QObject* parent = nullptr);
    ~WidgetWindowAgent() override;

    // Makes `window` frameless and adds the window buttons. Once per agent; false for a null window
    // or a second call.
    bool setup(QWidget* window);

    // Pressing and dragging on `titleBar` (a descendant of the window) moves the window. Null: no title bar.
    void setTitleBar(QWidget* titleBar);

    // A press on a hit-test-visible widget inside the title bar, or on any of its children, reaches
    // that widget instead of starting a move.
    void setHitTestVisible(QWidget* widget, bool visible = true);

    // A modal window opens for the task at hand and goes above the program's floating overlays when it
    // is shown or activated; a window that is not modal does so too once this is set (a notice).
    void setKeptAboveOverlays(bool kept);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWindowButtons();
    void placeWindowButtons();
    bool isHitTestVisibleAt(const QPoint& titleBarPos) const;
    bool beginMove(const QPoint& pressPos, const QPoint& globalPos);
    void keepAboveOverlays(QEvent::Type type);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_titleBar;
    QPointer<QWidget> m_windowButtons;
    QSet<const QWidget*> m_hitTestVisible;
    // A left press on the title bar waits for the pointer to travel before the move starts, so that
    // a plain click never hands the pointer to the window manager.
    bool m_pressed = false;
    QPoint m_pressPos;
    bool m_manualMove = false;
    bool m_placeAbovePending = false;
    bool m_keptAboveOverlays = false;
    QPoint m_manualMoveOffset;
};

} // namespace QWK
