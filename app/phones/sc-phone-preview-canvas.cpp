#include "phones/sc-phone-preview-canvas.h"

#include <QPainter>

namespace {

const QColor kBackground(0x10, 0x11, 0x15);
const QColor kMessageColor(0x9F, 0xA7, 0xB5);
constexpr int kMessageInsetX = 20; // px left and right of the message
constexpr int kMessageInsetY = 12; // px above and below it

}

SCPhonePreviewCanvas::SCPhonePreviewCanvas(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("phonePreviewCanvas"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(1, 1);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QSize SCPhonePreviewCanvas::sizeHint() const
{
    return { 280, 400 };
}

QSize SCPhonePreviewCanvas::minimumSizeHint() const
{
    return { 1, 1 };
}

void SCPhonePreviewCanvas::setFrame(const QImage& image)
{
    frame = image;
    update();
}

void SCPhonePreviewCanvas::clearFrame()
{
    frame = QImage();
    update();
}

void SCPhonePreviewCanvas::setMessage(const QString& text)
{
    message = text;
    update();
}

void SCPhonePreviewCanvas::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    if (frame.isNull()) {
        painter.setPen(kMessageColor);
        painter.drawText(rect().adjusted(kMessageInsetX, kMessageInsetY, -kMessageInsetX, -kMessageInsetY),
            Qt::AlignCenter | Qt::TextWordWrap, message);
        return;
    }
    QSizeF scaled = QSizeF(frame.size());
    scaled.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0, scaled.width(),
        scaled.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, frame);
}
