#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// The picture area of the phone preview window: the last frame scaled to fit with its aspect kept, or
// a message when there is none. Paints every pixel itself. GUI thread only.
class SCPhonePreviewCanvas : public QWidget {
public:
    explicit SCPhonePreviewCanvas(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Each stores its argument and schedules a repaint.
    void setFrame(const QImage& image);
    void clearFrame();
    void setMessage(const QString& text);

    const QImage& currentFrame() const { return frame; }
    const QString& currentMessage() const { return message; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage frame;
    QString message;
};
