#pragma once

#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QWidget>

class QScreen;

// The rubber-band region picker: covers one screen, dims it, and reports a left-button drag as a
// rectangle relative to that screen (logical pixels). Escape hides it without a report. It never
// hides itself after a selection; emitting areaSelected() is the last thing it does, so a receiver
// may delete it there. GUI thread only.
class AreaSelector : public QWidget {
    Q_OBJECT

public:
    // A null screen means the primary screen. Not shown by the constructor.
    explicit AreaSelector(QWidget* parent = nullptr, QScreen* screen = nullptr);

signals:
    void areaSelected(const QRect& area);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QPoint startPoint;
    QPoint endPoint;
    QRect selectedArea;
    bool selecting = false;
    double devicePixelRatio = 1.0;
    QScreen* targetScreen = nullptr;
    // Where translucent windows are drawn opaque: the screen as it was just before showing.
    QPixmap backdrop;
};
