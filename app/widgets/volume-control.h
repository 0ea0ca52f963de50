#pragma once

#include <QMutex>
#include <QTimer>
#include <QWidget>

#include <array>

// Small horizontal audio level meter: one bar of eight rounded segments for the loudest channel.
// Levels arrive through setLevels (any thread); painting runs on the meter's own 40 ms timer, which
// runs only while the meter is on and shown (a hidden or minimised window stops it), and skips the
// repaint while the bar already shows its level.
class VolumeControl : public QWidget {
    Q_OBJECT

public:
    static constexpr int kMaxChannels = 8;
    // Latest per-channel levels in dBFS, passed by value: a queued connection carries a copy taken
    // when the signal is emitted, never a pointer into arrays that the audio threads keep writing.
    using Levels = std::array<float, kMaxChannels>;

    explicit VolumeControl(QWidget* parent = nullptr);
    ~VolumeControl() override;

    // Stores at most 8; painting reads clamp(count, 1, 8) channels.
    void setChannelCount(int count);
    void setAudioChannel(int channel);
    // true: the lit length grows with loudness; false: it shows the complement.
    void setInverting(bool inverting);

    // The meter's own on/off switch; hides QWidget::setEnabled and leaves the Qt enabled state alone.
    // Off clears the levels and draws nothing.
    void setEnabled(bool on);
    bool isMeterEnabled() const;

    // Thread-safe. Clears every stored level and the displayed level.
    void resetLevels();
    // Thread-safe, copies only; the timer repaints.
    void setLevels(const Levels& magnitude, const Levels& peak, const Levels& inputPeak);

    // The smoothed fraction 0..1 the bar shows; advanced by each repaint.
    double displayLevel() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_channelCount = kMaxChannels;
    int m_audioChannel = 0;
    bool m_inverting = false;
    bool m_meterEnabled = false;
    Levels m_magnitude {};
    Levels m_peak {};
    Levels m_inputPeak {};
    mutable QMutex m_mutex;
    double m_floorDb = -90.0;
    double m_displayLevel = 0.0;
    QTimer m_repaintTimer;
    bool m_shown = false;

    void updateRepaintTimer();
    // The fraction the stored levels ask the bar to show; the caller holds the mutex.
    double targetLevel() const;
};
