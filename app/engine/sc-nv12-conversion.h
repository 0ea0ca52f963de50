#pragma once

#include <cstdint>

// Pictures of 32-bit pixels (blue, green, red, unused byte in memory order) to NV12 with the
// BT.709 matrix in limited range, the colours libobs's own canvas records with: luma for every
// pixel, chroma from the mean of each 2x2 block (the last column or row alone when the size is odd).
// Every kernel gives the same bytes; the widest one the CPU runs is chosen once, at first use.
namespace SCNv12Conversion {

enum class Kernel { Scalar, Sse2, Avx2 };

void fromBgrx(const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride,
    int width, int height);
// The same with a given kernel, for tests and benchmarks; `kernel` must be supported.
void fromBgrx(Kernel kernel, const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma,
    int chromaStride, int width, int height);
bool supported(Kernel kernel);

// A black picture (luma 16, chroma 128) of that size.
void black(uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride, int width, int height);

}
