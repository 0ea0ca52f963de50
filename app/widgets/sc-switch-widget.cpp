#include "widgets/sc-switch-widget.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>

namespace {

constexpr int kSlideMs = 140;
constexpr QSize kSize(30, 16);
constexpr double kKnobDiameter = 11.0;
constexpr double kDisabledOpacity = 0.45;

QColor blendColor(const QColor& a, const QColor& b, double t)
{
    const float f = static_cast<float>(std::clamp(t, 0.0, 1.0));
    const auto mix = [f](float from, float to) { return from + (to - from) * f; };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
        mix(a.alphaF(), b.alphaF()));
}

}

SCSwitchWidget::SCSwitchWidget(QWidget* parent)
    : QWidget(parent)
    , m_animation(new QPropertyAnimation(this, "position", this))
{
    m_animation->setDuration(kSlideMs);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

SCSwitchWidget::~SCSwitchWidget() = default;

bool SCSwitchWidget::isChecked() const
{
    return m_checked;
}

void SCSwitchWidget::setChecked(bool checked)
{
    if (checked == m_checked)
        return;
    m_checked = checked;
    m_animation->stop();
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(checked ? 1.0 : 0.0);
    m_animation->start();
    Q_EMIT checkedChanged(checked);
    update();
}

double SCSwitchWidget::position() const
{
    return m_position;
}

void SCSwitchWidget::setPosition(double position)
{
    if (position == m_position)
        return;
    m_position = position;
    update();
}

QColor SCSwitchWidget::activeColor() const
{
    return m_activeColor;
}

void SCSwitchWidget::setActiveColor(const QColor& color)
{
    if (color == m_activeColor)
        return;
    m_activeColor = color;
    update();
}

QColor SCSwitchWidget::inactiveColor() const
{
    return m_inactiveColor;
}

void SCSwitchWidget::setInactiveColor(const QColor& color)
{
    if (color == m_inactiveColor)
        return;
    m_inactiveColor = color;
    update();
}

QSize SCSwitchWidget::sizeHint() const
{
    return kSize;
}

QSize SCSwitchWidget::minimumSizeHint() const
{
    return kSize;
}

void SCSwitchWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = true;
    update();
    event->accept();
}

void SCSwitchWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const bool toggles = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    if (toggles)
        setChecked(!m_checked);
    update();
    event->accept();
}

void SCSwitchWidget::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        setChecked(!m_checked);
        event->accept();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void SCSwitchWidget::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void SCSwitchWidget::leaveEvent(QEvent* event)
{
    m_hovered = false;
    m_pressed = false;
    update();
    QWidget::leaveEvent(event);
}

void SCSwitchWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(isEnabled() ? 1.0 : kDisabledOpacity);

    const QRectF track(0.75, 0.75, width() - 1.5, height() - 1.5);
    const double radius = track.height() / 2.0;

    QColor fill = blendColor(m_inactiveColor, QColor(QStringLiteral("#3D3F48")), m_position);
    if (m_hovered)
        fill = fill.lighter(108);
    if (m_pressed)
        fill = fill.darker(106);

    QColor border = blendColor(QColor(QStringLiteral("#4A4D57")), QColor(QStringLiteral("#5B5E6A")), m_position);
    if (m_hovered)
        border = border.lighter(112);
    if (hasFocus())
        border = QColor(QStringLiteral("#858A96"));

    painter.setPen(QPen(border, 1.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const double margin = (track.height() - kKnobDiameter) / 2.0;
    const double travel = track.width() - kKnobDiameter - 2.0 * margin;
    QRectF knob(track.left() + margin + m_position * travel, track.center().y() - kKnobDiameter / 2.0,
        kKnobDiameter, kKnobDiameter);
    if (m_pressed)
        knob.adjust(0.4, 0.4, -0.4, -0.4);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 24));
    painter.drawEllipse(knob.adjusted(-0.3, -0.3, 0.3, 0.3));

    painter.setBrush(blendColor(QColor(QStringLiteral("#D9DCE3")), m_activeColor, m_position));
    painter.drawEllipse(knob);

    painter.setPen(QPen(QColor(255, 255, 255, 42), 0.75, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(knob.adjusted(0.4, 0.4, -0.4, -0.4));
}

void SCSwitchWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    update();
}
