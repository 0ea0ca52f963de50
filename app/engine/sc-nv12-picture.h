#pragma once

#include <QRegion>
#include <QSize>

#include <cstdint>
#include <vector>

// A picture kept in NV12 between frames, so that a frame converts only the parts of the screen that
// changed since the one before: the result is byte for byte what converting all of it gives. Used by
// one thread.
class SCNv12Picture {
public:
    // Converts `changed` (pixel coordinates, widened to whole 2x2 blocks) of the 32-bit picture
    // `bgrx`; all of it when the size changed or after forget().
    void update(const uint8_t* bgrx, int stride, QSize size, const QRegion& changed);
    // The next update converts the whole picture.
    void forget();
    // Copies both planes into a frame of the same size.
    void copyTo(uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride) const;

private:
    void convert(const uint8_t* bgrx, int stride, const QRect& area);

    QSize m_size;
    std::vector<uint8_t> m_luma;
    std::vector<uint8_t> m_chroma;
    bool m_valid = false;
};
