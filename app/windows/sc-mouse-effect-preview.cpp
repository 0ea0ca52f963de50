#include "windows/sc-mouse-effect-preview.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr int kFrameIntervalMs = 16;
constexpr qint64 kAutoClickIntervalMs = 1700;
constexpr double kPathPeriodMs = 1400.0;
constexpr qreal kCornerRadius = 8;
const QColor kBackground(23, 24, 28);
const QColor kDecoration(42, 44, 51);

QColor withAlpha(QColor c, float a)
{
    c.setAlphaF(qBound(0.0f, a, 1.0f));
    return c;
}

float ringRadius(const SCMouseEffect::Settings& s, float p)
{
    const float h = SCMouseEffect::highlightRadius(s.size);
    const float m = SCMouseEffect::ringMaxRadius(s.size);
    return h + (m - h) * p;
}

QPainterPath arrowPath()
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(0, 17);
    path.lineTo(4.2, 13.2);
    path.lineTo(7.4, 20);
    path.lineTo(10, 18.8);
    path.lineTo(6.9, 12.2);
    path.lineTo(12.2, 12.2);
    path.closeSubpath();
    return path;
}

}

SCMouseEffectPreview::SCMouseEffectPreview(QWidget* parent)
    : QWidget(parent)
    , effect(SCMouseEffect::defaults())
{
    setMouseTracking(true);
    setCursor(Qt::BlankCursor);
    setMinimumSize(200, 170);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    clock.start();
    frameTimer.setInterval(kFrameIntervalMs);
    connect(&frameTimer, &QTimer::timeout, this, &SCMouseEffectPreview::frameTick);
}

void SCMouseEffectPreview::setClock(Clock clockFunction)
{
    externalClock = std::move(clockFunction);
}

qint64 SCMouseEffectPreview::now() const
{
    return externalClock ? externalClock() : clock.elapsed();
}

void SCMouseEffectPreview::setEffect(const SCMouseEffect::Settings& s)
{
    effect = s;
    update();
}

SCMouseEffect::Settings SCMouseEffectPreview::currentEffect() const
{
    return effect;
}

QSize SCMouseEffectPreview::sizeHint() const
{
    return QSize(240, 190);
}

QPointF SCMouseEffectPreview::cursorPosition(qint64 t) const
{
    if (hovering)
        return mousePos;
    const double s = t / kPathPeriodMs;
    return QPointF(width() * (0.55 + 0.2 * std::cos(s)), height() * (0.52 + 0.22 * std::sin(1.3 * s)));
}

void SCMouseEffectPreview::addRing(const QPointF& pos, bool right, bool automatic)
{
    if (!(right ? effect.rightClick : effect.leftClick))
        return;
    rings.append(Ring { pos, right, now(), automatic });
}

void SCMouseEffectPreview::frameTick()
{
    const qint64 t = now();
    if (!hovering && t - lastAutoRingMs > kAutoClickIntervalMs) {
        lastAutoRingMs = t;
        ++autoRingCount;
        addRing(cursorPosition(t), autoRingCount % 3 == 0, true);
    }
    update();
}

const QList<SCMouseEffectPreview::Ring>& SCMouseEffectPreview::liveRings() const
{
    return rings;
}

int SCMouseEffectPreview::automaticRingCount() const
{
    return autoRingCount;
}

void SCMouseEffectPreview::mousePressEvent(QMouseEvent* event)
{
    mousePos = event->position();
    if (event->button() == Qt::LeftButton)
        addRing(event->position(), false, false);
    else if (event->button() == Qt::RightButton)
        addRing(event->position(), true, false);
    event->accept();
}

void SCMouseEffectPreview::mouseMoveEvent(QMouseEvent* event)
{
    mousePos = event->position();
    QWidget::mouseMoveEvent(event);
}

void SCMouseEffectPreview::enterEvent(QEnterEvent* event)
{
    hovering = true;
    mousePos = event->position();
    QWidget::enterEvent(event);
}

void SCMouseEffectPreview::leaveEvent(QEvent* event)
{
    hovering = false;
    lastAutoRingMs = now();
    QWidget::leaveEvent(event);
}

void SCMouseEffectPreview::showEvent(QShowEvent* event)
{
    frameTimer.start();
    QWidget::showEvent(event);
}

void SCMouseEffectPreview::hideEvent(QHideEvent* event)
{
    frameTimer.stop();
    rings.clear();
    QWidget::hideEvent(event);
}

void SCMouseEffectPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(rect(), kBackground);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kDecoration);
    for (int i = 0; i < 6; ++i)
        painter.drawRoundedRect(QRectF(16, 20 * i + 18, (41 * i) % 96 + 54, 7), 3, 3);

    const qint64 t = now();
    const QPointF c = cursorPosition(t);
    const int d = SCMouseEffect::ringDurationMs(effect.speed);
    for (int i = rings.size() - 1; i >= 0; --i) {
        if (t - rings[i].startMs >= d)
            rings.removeAt(i);
    }

    painter.setBrush(Qt::NoBrush);
    for (const Ring& ring : std::as_const(rings)) {
        if (!(ring.right ? effect.rightClick : effect.leftClick))
            continue;
        const float p = static_cast<float>(t - ring.startMs) / d;
        const QColor color = ring.right ? effect.rightClickColor : effect.leftClickColor;
        painter.setPen(QPen(withAlpha(color, (1 - p) * 0.7f), SCMouseEffect::ringThickness(), Qt::SolidLine));
        const qreal r = ringRadius(effect, p);
        painter.drawEllipse(ring.automatic ? c : ring.pos, r, r);
    }

    if (effect.highlight) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withAlpha(effect.highlightColor, 0.3f));
        const qreal r = SCMouseEffect::highlightRadius(effect.size);
        painter.drawEllipse(c, r, r);
    }

    painter.translate(c);
    painter.setPen(QPen(Qt::black, 1.2));
    painter.setBrush(Qt::white);
    painter.drawPath(arrowPath());
}
