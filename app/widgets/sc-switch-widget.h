#pragma once

#include <QColor>
#include <QWidget>

class QPropertyAnimation;

// The program's animated on/off toggle: a rounded track with a sliding knob, painted in code.
// checkedChanged is emitted on every change of state, whether from a click, a key or setChecked.
class SCSwitchWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool checked READ isChecked WRITE setChecked NOTIFY checkedChanged)
    Q_PROPERTY(double position READ position WRITE setPosition)
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor)
    Q_PROPERTY(QColor inactiveColor READ inactiveColor WRITE setInactiveColor)

public:
    explicit SCSwitchWidget(QWidget* parent = nullptr);
    ~SCSwitchWidget() override;

    bool isChecked() const;
    // Emits checkedChanged at once and slides the knob over 140 ms; the current state is ignored.
    void setChecked(bool checked);

    // Knob position, 0.0 at the off end, 1.0 at the on end; written by the slide animation.
    double position() const;
    void setPosition(double position);

    QColor activeColor() const;
    void setActiveColor(const QColor& color);
    QColor inactiveColor() const;
    void setInactiveColor(const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_checked = false;
    double m_position = 0.0;
    QPropertyAnimation* m_animation = nullptr;
    QColor m_activeColor { QStringLiteral("#D65A53") };
    QColor m_inactiveColor { QStringLiteral("#34363E") };
    bool m_hovered = false;
    bool m_pressed = false;
};
