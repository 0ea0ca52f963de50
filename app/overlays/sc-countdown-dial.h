#pragma once

#include <QString>
#include <QWidget>

// The countdown's round dial: a dark face, a red ring that shrinks clockwise from 12 o'clock, and
// the number in the middle. GUI thread only.
class SCCountdownDial : public QWidget {
public:
    explicit SCCountdownDial(QWidget* parent);

    void setText(const QString& text);
    // The fraction of the ring drawn, bounded to 0..1.
    void setProgress(double progress);
    QString text() const;
    double progress() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    double m_progress = 1.0;
};
