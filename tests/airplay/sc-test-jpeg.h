#pragma once

#include <QBuffer>
#include <QColor>
#include <QImage>

// A real JPEG of the given size and colour, as the preview pipeline would send one.
inline QByteArray testJpeg(int width, int height, QColor colour, int quality = 90)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return buffer.data();
}
