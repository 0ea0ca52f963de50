#include "phones/sc-airplay-jpeg-cutter.h"

#include <QBuffer>
#include <QImageReader>

namespace {
const QByteArray kStartMarker("\xFF\xD8", 2);
const QByteArray kEndMarker("\xFF\xD9", 2);
}

QByteArray SCAirPlayJpegCutter::append(const QByteArray& bytes)
{
    buffer.append(bytes);
    QByteArray latest;
    for (;;) {
        const qsizetype start = buffer.indexOf(kStartMarker);
        if (start < 0) {
            // A lone FF at the end may be the first half of the next start marker.
            buffer = buffer.endsWith('\xFF') ? QByteArray(1, '\xFF') : QByteArray();
            break;
        }
        if (start > 0)
            buffer.remove(0, start);
        const qsizetype end = buffer.indexOf(kEndMarker, 2);
        if (end < 0)
            break;
        latest = buffer.left(end + 2);
        buffer.remove(0, end + 2);
    }
    if (buffer.size() > kMaxBufferedBytes)
        buffer.clear();
    return latest;
}

QImage SCAirPlayJpegCutter::decode(const QByteArray& jpeg)
{
    QBuffer device;
    device.setData(jpeg);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, "JPEG");
    const QSize size = reader.size();
    if (size.isEmpty() || size.width() > kMaxSide || size.height() > kMaxSide)
        return {};
    return reader.read();
}
