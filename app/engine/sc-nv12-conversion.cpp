#include "engine/sc-nv12-conversion.h"

#include <cstddef>
#include <cstring>

namespace SCNv12Conversion {

namespace {

// BT.709, limited range, in 16-bit fixed point: Y = 16 + 0.1826 R + 0.6142 G + 0.0620 B,
// Cb = 128 - 0.1006 R - 0.3386 G + 0.4392 B, Cr = 128 + 0.4392 R - 0.3989 G - 0.0403 B.
constexpr int kShift = 16;
constexpr int kYR = 11966;
constexpr int kYG = 40254;
constexpr int kYB = 4064;
constexpr int kUR = -6596;
constexpr int kUG = -22189;
constexpr int kUB = 28785;
constexpr int kVR = 28785;
constexpr int kVG = -26145;
constexpr int kVB = -2640;
constexpr int kLumaOffset = (16 << kShift) + (1 << (kShift - 1));
// Chroma comes from the sum of four pixels: two more bits to shift.
constexpr int kChromaShift = kShift + 2;
constexpr int kChromaOffset = (128 << kChromaShift) + (1 << (kChromaShift - 1));
constexpr int kBytesPerPixel = 4;
constexpr uint8_t kBlackLuma = 16;
constexpr uint8_t kNeutralChroma = 128;

void lumaRow(const uint8_t* pixels, uint8_t* luma, int width)
{
    for (int x = 0; x < width; ++x) {
        const uint8_t* p = pixels + x * kBytesPerPixel;
        luma[x] = uint8_t((kYB * p[0] + kYG * p[1] + kYR * p[2] + kLumaOffset) >> kShift);
    }
}

void chromaPair(int b, int g, int r, uint8_t* chroma)
{
    chroma[0] = uint8_t((kUB * b + kUG * g + kUR * r + kChromaOffset) >> kChromaShift);
    chroma[1] = uint8_t((kVB * b + kVG * g + kVR * r + kChromaOffset) >> kChromaShift);
}

void chromaRow(const uint8_t* top, const uint8_t* bottom, uint8_t* chroma, int width)
{
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i) {
        const uint8_t* a = top + i * 2 * kBytesPerPixel;
        const uint8_t* c = bottom + i * 2 * kBytesPerPixel;
        const int b = a[0] + a[4] + c[0] + c[4];
        const int g = a[1] + a[5] + c[1] + c[5];
        const int r = a[2] + a[6] + c[2] + c[6];
        chromaPair(b, g, r, chroma + i * 2);
    }
    if (width % 2) {
        const uint8_t* a = top + (width - 1) * kBytesPerPixel;
        const uint8_t* c = bottom + (width - 1) * kBytesPerPixel;
        chromaPair(2 * (a[0] + c[0]), 2 * (a[1] + c[1]), 2 * (a[2] + c[2]), chroma + pairs * 2);
    }
}

}

void fromBgrx(const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride,
    int width, int height)
{
    for (int row = 0; row < height; row += 2) {
        const uint8_t* top = bgrx + std::ptrdiff_t(row) * stride;
        const bool pair = row + 1 < height;
        const uint8_t* bottom = pair ? top + stride : top;
        lumaRow(top, luma + std::ptrdiff_t(row) * lumaStride, width);
        if (pair)
            lumaRow(bottom, luma + std::ptrdiff_t(row + 1) * lumaStride, width);
        chromaRow(top, bottom, chroma + std::ptrdiff_t(row / 2) * chromaStride, width);
    }
}

void black(uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride, int width, int height)
{
    for (int row = 0; row < height; ++row)
        std::memset(luma + std::ptrdiff_t(row) * lumaStride, kBlackLuma, size_t(width));
    // Each chroma row holds a pair of bytes for every two pixels of two rows.
    const size_t chromaBytes = size_t((width + 1) / 2) * 2;
    for (int row = 0; row < (height + 1) / 2; ++row)
        std::memset(chroma + std::ptrdiff_t(row) * chromaStride, kNeutralChroma, chromaBytes);
}

}
