#pragma once

#include "engine/sc-mouse-effect.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <functional>

// A small dark canvas on which a drawn arrow cursor shows one set of cursor effects: it wanders on
// its own and clicks every 1.7 s, or follows the mouse while it is over the canvas, where real left
// and right clicks spawn rings. Reads and writes no settings. GUI thread only.
class SCMouseEffectPreview : public QWidget {
    Q_OBJECT

public:
    struct Ring {
        QPointF pos;        // click position (manual) or cursor position at spawn (automatic)
        bool right = false; // right-click ring, else left
        qint64 startMs = 0; // clock time at spawn
        bool automatic = false; // drawn around the moving cursor, not at pos
    };
    // Milliseconds on a steady time base; tests hand in a clock they drive.
    using Clock = std::function<qint64()>;

    explicit SCMouseEffectPreview(QWidget* parent = nullptr);

    void setClock(Clock clock);
    // Shown from the next paint on; live rings take the new colours, radii and duration.
    void setEffect(const SCMouseEffect::Settings& s);
    SCMouseEffect::Settings currentEffect() const;

    QSize sizeHint() const override;
    // The arrow's tip at clock time t: the mouse while it hovers, else a point on the automatic path.
    QPointF cursorPosition(qint64 t) const;
    // Adds a ring unless the effect's switch for that side is off.
    void addRing(const QPointF& pos, bool right, bool automatic);
    // One frame: an automatic click when due, then a repaint. Runs every 16 ms while shown.
    void frameTick();

    const QList<Ring>& liveRings() const;
    int automaticRingCount() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qint64 now() const;

    SCMouseEffect::Settings effect;
    QList<Ring> rings;
    QElapsedTimer clock;
    Clock externalClock;
    QTimer frameTimer;
    bool hovering = false;
    QPointF mousePos;
    qint64 lastAutoRingMs = 0;
    int autoRingCount = 0;
};
