#include "engine/sc-nv12-picture.h"

#include "engine/sc-nv12-conversion.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr int kBytesPerPixel = 4;
// Notes remembered, and buffers tracked: more than a video holds frames. A buffer older than the
// notes remembered is converted whole.
constexpr size_t kKeptNotes = 16;
constexpr size_t kTrackedBuffers = 16;

}

void SCNv12Picture::forget()
{
    m_changes.clear();
    m_written.clear();
}

void SCNv12Picture::note(QSize size, const QRegion& changed)
{
    if (size != m_size) {
        m_size = size;
        forget();
    }
    ++m_generation;
    m_changes.emplace_back(m_generation, changed & QRect(QPoint(0, 0), size));
    if (m_changes.size() > kKeptNotes)
        m_changes.pop_front();
}

void SCNv12Picture::writeTo(
    const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride)
{
    const QRect whole(QPoint(0, 0), m_size);
    auto written = std::find_if(m_written.begin(), m_written.end(), [luma](const Written& w) { return w.luma == luma; });
    // A buffer written here holds the picture of the note it was written at: it needs every change
    // noted since, and all of them must still be remembered.
    const bool known = written != m_written.end() && !m_changes.empty() && written->generation + 1 >= m_changes.front().first;
    QRegion needed;
    if (!known) {
        needed = whole;
    } else {
        for (const auto& [generation, changed] : m_changes) {
            if (generation > written->generation)
                needed += changed;
        }
    }
    for (const QRect& part : needed) {
        // Chroma belongs to 2x2 blocks: from an even column and row to the next even one, or the edge.
        const int left = part.left() & ~1;
        const int top = part.top() & ~1;
        const int right = qMin(m_size.width(), (part.right() + 2) & ~1);
        const int bottom = qMin(m_size.height(), (part.bottom() + 2) & ~1);
        SCNv12Conversion::fromBgrx(bgrx + std::ptrdiff_t(top) * stride + left * kBytesPerPixel, stride,
            luma + std::ptrdiff_t(top) * lumaStride + left, lumaStride,
            chroma + std::ptrdiff_t(top / 2) * chromaStride + left, chromaStride, right - left, bottom - top);
    }
    if (written == m_written.end()) {
        if (m_written.size() == kTrackedBuffers)
            m_written.erase(m_written.begin());
        m_written.push_back({ luma, m_generation });
    } else {
        written->generation = m_generation;
    }
}
