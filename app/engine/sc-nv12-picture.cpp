#include "engine/sc-nv12-picture.h"

#include "engine/sc-nv12-conversion.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr int kBytesPerPixel = 4;

// Bytes of a chroma line: a pair for every two pixels, the last one alone when the width is odd.
int chromaStrideOf(int width)
{
    return (width + 1) / 2 * 2;
}

}

void SCNv12Picture::forget()
{
    m_valid = false;
}

void SCNv12Picture::update(const uint8_t* bgrx, int stride, QSize size, const QRegion& changed)
{
    const QRect whole(QPoint(0, 0), size);
    if (size != m_size) {
        m_size = size;
        m_luma.assign(size_t(size.width()) * size_t(size.height()), 0);
        m_chroma.assign(size_t(chromaStrideOf(size.width())) * size_t((size.height() + 1) / 2), 0);
        m_valid = false;
    }
    if (!m_valid) {
        convert(bgrx, stride, whole);
        m_valid = true;
        return;
    }
    for (const QRect& part : changed & whole) {
        // Chroma belongs to 2x2 blocks: from an even column and row to the next even one, or the edge.
        const int left = part.left() & ~1;
        const int top = part.top() & ~1;
        const int right = qMin(size.width(), (part.right() + 2) & ~1);
        const int bottom = qMin(size.height(), (part.bottom() + 2) & ~1);
        convert(bgrx, stride, QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)));
    }
}

void SCNv12Picture::convert(const uint8_t* bgrx, int stride, const QRect& area)
{
    const int lumaStride = m_size.width();
    const int chromaStride = chromaStrideOf(m_size.width());
    SCNv12Conversion::fromBgrx(bgrx + std::ptrdiff_t(area.top()) * stride + area.left() * kBytesPerPixel, stride,
        m_luma.data() + std::ptrdiff_t(area.top()) * lumaStride + area.left(), lumaStride,
        m_chroma.data() + std::ptrdiff_t(area.top() / 2) * chromaStride + area.left(), chromaStride, area.width(),
        area.height());
}

void SCNv12Picture::copyTo(uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride) const
{
    const size_t lumaBytes = size_t(m_size.width());
    for (int row = 0; row < m_size.height(); ++row)
        std::memcpy(luma + std::ptrdiff_t(row) * lumaStride, m_luma.data() + size_t(row) * lumaBytes, lumaBytes);
    const size_t chromaBytes = size_t(chromaStrideOf(m_size.width()));
    for (int row = 0; row < (m_size.height() + 1) / 2; ++row)
        std::memcpy(chroma + std::ptrdiff_t(row) * chromaStride, m_chroma.data() + size_t(row) * chromaBytes, chromaBytes);
}
