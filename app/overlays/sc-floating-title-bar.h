#pragma once

#include <QPoint>
#include <QWidget>

class QAbstractButton;

// What the two region title bars share: a frameless tool window that never takes the focus, paints
// the dark toolbar body, and drags itself with the left button, reporting each step through
// dragged(). Presses on its buttons stay with the buttons. GUI thread only.
class SCFloatingTitleBar : public QWidget {
    Q_OBJECT

public:
    // The part of the bar's height below its painted body.
    static int shadowBottom();
    bool isDragging() const;

signals:
    void dragged(const QPoint& delta);

protected:
    explicit SCFloatingTitleBar(QWidget* parent);

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // Runs when a left-button drag begins.
    virtual void dragStarting() { }
    // The bar's draw toggle and clear button, whose tool tips and availability the bar keeps.
    void setDrawingButtons(QAbstractButton* drawToggle, QAbstractButton* clear);
    // Tool tips by the toggle's state; both disabled, saying why, where drawing is impossible.
    // Also runs whenever the bar is shown: a compositing manager may have come or gone meanwhile.
    void updateDrawingAvailability();

private:
    QAbstractButton* drawToggleButton = nullptr;
    QAbstractButton* clearButton = nullptr;
    bool dragging = false;
    QPoint dragAnchor;
};
