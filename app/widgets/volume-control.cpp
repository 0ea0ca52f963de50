#include "widgets/volume-control.h"

#include <QMutexLocker>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRepaintMs = 40;
constexpr int kSegments = 8;
constexpr double kSegmentGap = 2.0;
constexpr double kMaxBarHeight = 4.0;
constexpr int kMinWidth = 20;
constexpr int kMinHeight = 3;
constexpr double kRiseFactor = 0.58;
constexpr double kFallFactor = 0.16;
// Below this distance to its target the bar looks still, and the timer leaves it unpainted.
constexpr double kSettledDistance = 1e-4;

const QColor kGreen(QStringLiteral("#70B99B"));
const QColor kAmber(QStringLiteral("#C2A05D"));
const QColor kRed(QStringLiteral("#D65A53"));
const QColor kTrack(QStringLiteral("#343740"));

// dBFS to the lit fraction of the bar: -52 dB is empty, -18 dB six segments, -8 dB seven, 0 dB full.
double levelFraction(double db)
{
    if (db <= -52.0)
        return 0.0;
    if (db < -18.0)
        return 0.75 * (db + 52.0) / 34.0;
    if (db < -8.0)
        return 0.75 + 0.125 * (db + 18.0) / 10.0;
    return std::min(1.0, 0.875 + 0.125 * (db + 8.0) / 8.0);
}

QColor blend(const QColor& a, const QColor& b, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    const auto mix = [t](float from, float to) { return static_cast<float>(from + (to - from) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()));
}

QColor litColor(double fill)
{
    if (fill <= 0.75)
        return kGreen;
    if (fill <= 0.875)
        return blend(kGreen, kAmber, (fill - 0.75) / 0.125);
    return blend(kAmber, kRed, (fill - 0.875) / 0.125);
}

}

VolumeControl::VolumeControl(QWidget* parent)
    : QWidget(parent)
    , m_repaintTimer(this)
{
    m_repaintTimer.setInterval(kRepaintMs);
    m_repaintTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_repaintTimer, &QTimer::timeout, this, [this] {
        QMutexLocker lock(&m_mutex);
        if (std::abs(targetLevel() - m_displayLevel) >= kSettledDistance)
            update();
    });
}

VolumeControl::~VolumeControl()
{
    m_repaintTimer.stop();
}

void VolumeControl::setChannelCount(int count)
{
    m_channelCount = std::min(count, kMaxChannels);
}

void VolumeControl::setAudioChannel(int channel)
{
    m_audioChannel = channel;
}

void VolumeControl::setInverting(bool inverting)
{
    m_inverting = inverting;
}

void VolumeControl::setEnabled(bool on)
{
    m_meterEnabled = on;
    if (!on)
        resetLevels();
    updateRepaintTimer();
    update();
}

void VolumeControl::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_shown = true;
    updateRepaintTimer();
}

void VolumeControl::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_shown = false;
    updateRepaintTimer();
}

void VolumeControl::updateRepaintTimer()
{
    if (m_meterEnabled && m_shown)
        m_repaintTimer.start();
    else
        m_repaintTimer.stop();
}

bool VolumeControl::isMeterEnabled() const
{
    return m_meterEnabled;
}

void VolumeControl::resetLevels()
{
    {
        QMutexLocker lock(&m_mutex);
        m_magnitude.fill(0.0f);
        m_peak.fill(0.0f);
        m_inputPeak.fill(0.0f);
        m_displayLevel = 0.0;
    }
    update();
}

void VolumeControl::setLevels(const Levels& magnitude, const Levels& peak, const Levels& inputPeak)
{
    QMutexLocker lock(&m_mutex);
    m_magnitude = magnitude;
    m_peak = peak;
    m_inputPeak = inputPeak;
}

double VolumeControl::displayLevel() const
{
    QMutexLocker lock(&m_mutex);
    return m_displayLevel;
}

double VolumeControl::targetLevel() const
{
    double maxMagnitude = m_floorDb;
    double maxPeak = m_floorDb;
    bool hasSignal = false;
    const int channels = std::clamp(m_channelCount, 1, kMaxChannels);
    for (int i = 0; i < channels; ++i) {
        if (std::isfinite(m_magnitude[i])) {
            maxMagnitude = std::max(maxMagnitude, double(m_magnitude[i]));
            hasSignal = hasSignal || m_magnitude[i] != 0.0f;
        }
        if (std::isfinite(m_peak[i])) {
            maxPeak = std::max(maxPeak, double(m_peak[i]));
            hasSignal = hasSignal || m_peak[i] != 0.0f;
        }
    }
    const double target = hasSignal ? levelFraction(std::max(maxMagnitude, maxPeak)) : 0.0;
    return m_inverting ? target : 1.0 - target;
}

void VolumeControl::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    if (!m_meterEnabled || w < kMinWidth || h < kMinHeight)
        return;

    const double barHeight = std::min(kMaxBarHeight, double(h));
    const double barTop = (h - barHeight) / 2.0;

    double fill = 0.0;
    {
        QMutexLocker lock(&m_mutex);
        const double target = targetLevel();
        const double factor = target > m_displayLevel ? kRiseFactor : kFallFactor;
        m_displayLevel += (target - m_displayLevel) * factor;
        fill = std::clamp(m_displayLevel, 0.0, 1.0);
    }

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    const double lit = fill * kSegments;
    const QColor color = litColor(fill);
    const double segment = (w - kSegmentGap * (kSegments - 1)) / kSegments;
    const double radius = std::min(segment, barHeight) / 2.0;

    for (int i = 0; i < kSegments; ++i) {
        const QRectF rect(i * (segment + kSegmentGap), barTop, segment, barHeight);
        painter.setBrush(kTrack);
        painter.drawRoundedRect(rect, radius, radius);
        const double part = std::clamp(lit - i, 0.0, 1.0);
        if (part <= 0.0)
            continue;
        painter.save();
        painter.setClipRect(QRectF(rect.left(), rect.top(), segment * part, barHeight), Qt::ReplaceClip);
        painter.setBrush(color);
        painter.drawRoundedRect(rect, radius, radius);
        painter.restore();
    }
}
