#pragma once

#include <cstdint>

// Pictures of 32-bit pixels (blue, green, red, unused byte in memory order) to NV12 with the
// BT.709 matrix in limited range, the colours libobs's own canvas records with: luma for every
// pixel, chroma from the mean of each 2x2 block (the last column or row alone when the size is odd).
namespace SCNv12Conversion {

void fromBgrx(const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride,
    int width, int height);

// A black picture (luma 16, chroma 128) of that size.
void black(uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride, int width, int height);

}
