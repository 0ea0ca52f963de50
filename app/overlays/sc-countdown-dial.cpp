#include "overlays/sc-countdown-dial.h"

#include <QPainter>

#include <algorithm>

namespace {

const QColor kFace(QStringLiteral("#24252B"));
const QColor kTrack(QStringLiteral("#34363E"));
const QColor kAccent(QStringLiteral("#D34840"));
const QColor kNumber(QStringLiteral("#FFFFFF"));
constexpr double kRingInset = 4.5;
constexpr double kRingWidth = 7.0;
constexpr int kNumberPixelSize = 58;

}

SCCountdownDial::SCCountdownDial(QWidget* parent)
    : QWidget(parent)
{
}

void SCCountdownDial::setText(const QString& text)
{
    m_text = text;
    update();
}

void SCCountdownDial::setProgress(double progress)
{
    progress = std::clamp(progress, 0.0, 1.0);
    if (qFuzzyCompare(1 + progress, 1 + m_progress))
        return;
    m_progress = progress;
    update();
}

QString SCCountdownDial::text() const
{
    return m_text;
}

double SCCountdownDial::progress() const
{
    return m_progress;
}

void SCCountdownDial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF circle = QRectF(rect()).adjusted(kRingInset, kRingInset, -kRingInset, -kRingInset);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kFace);
    painter.drawEllipse(circle);

    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kTrack, kRingWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.drawEllipse(circle);

    if (m_progress > 0) {
        painter.setPen(QPen(kAccent, kRingWidth, Qt::SolidLine, Qt::RoundCap, Qt::BevelJoin));
        painter.drawArc(circle, 90 * 16, -int(m_progress * 360 * 16));
    }

    QFont numberFont = font();
    numberFont.setFamilies({ QStringLiteral("sans-serif") });
    numberFont.setPixelSize(kNumberPixelSize);
    numberFont.setBold(true);
    painter.setFont(numberFont);
    painter.setPen(kNumber);
    painter.drawText(rect(), Qt::AlignCenter, m_text);
}
