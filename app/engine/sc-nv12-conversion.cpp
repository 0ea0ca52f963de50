#include "engine/sc-nv12-conversion.h"

#include <immintrin.h>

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

// The vector kernels multiply pairs of 16-bit words (pmaddwd), whose factors are signed: the green
// luma factor does not fit, so they take G * kYG as (G << 16) - G * (65536 - kYG), the same integer.
constexpr int kYGBelow = kYG - (1 << kShift);
static_assert(kYGBelow >= -32768 && kYR < 32768 && kYB < 32768, "luma factors must fit 16 signed bits");

// A 32-bit lane holding the two 16-bit words low, high.
constexpr int wordPair(int low, int high)
{
    return int((uint32_t(uint16_t(int16_t(low)))) | (uint32_t(uint16_t(int16_t(high))) << 16));
}

// The scalar kernel: the reference the others match byte for byte.
void lumaRow(const uint8_t* pixels, uint8_t* luma, int from, int width)
{
    for (int x = from; x < width; ++x) {
        const uint8_t* p = pixels + x * kBytesPerPixel;
        luma[x] = uint8_t((kYB * p[0] + kYG * p[1] + kYR * p[2] + kLumaOffset) >> kShift);
    }
}

void chromaPair(int b, int g, int r, uint8_t* chroma)
{
    chroma[0] = uint8_t((kUB * b + kUG * g + kUR * r + kChromaOffset) >> kChromaShift);
    chroma[1] = uint8_t((kVB * b + kVG * g + kVR * r + kChromaOffset) >> kChromaShift);
}

// Chroma of the 2x2 blocks whose left column is `from` (even) or later.
void chromaRow(const uint8_t* top, const uint8_t* bottom, uint8_t* chroma, int from, int width)
{
    const int pairs = width / 2;
    for (int i = from / 2; i < pairs; ++i) {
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

void lumaRowScalar(const uint8_t* pixels, uint8_t* luma, int width)
{
    lumaRow(pixels, luma, 0, width);
}

void chromaRowScalar(const uint8_t* top, const uint8_t* bottom, uint8_t* chroma, int width)
{
    chromaRow(top, bottom, chroma, 0, width);
}

// SSE2, the x86-64 baseline. A pixel is one 32-bit lane: blue and red as its two words (B, R), green
// and the unused byte as the other pair (G, X), so pmaddwd gives each pixel's sum in its own lane.
constexpr int kSse2LumaPixels = 16;
constexpr int kSse2ChromaPixels = 16;

inline __m128i lumaOf4(__m128i pixels)
{
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i br = _mm_and_si128(pixels, lowBytes);
    const __m128i gx = _mm_and_si128(_mm_srli_epi32(pixels, 8), lowBytes);
    __m128i sum = _mm_madd_epi16(br, _mm_set1_epi32(wordPair(kYB, kYR)));
    sum = _mm_add_epi32(sum, _mm_madd_epi16(gx, _mm_set1_epi32(wordPair(kYGBelow, 0))));
    sum = _mm_add_epi32(sum, _mm_slli_epi32(gx, kShift));
    return _mm_srai_epi32(_mm_add_epi32(sum, _mm_set1_epi32(kLumaOffset)), kShift);
}

void lumaRowSse2(const uint8_t* pixels, uint8_t* luma, int width)
{
    int x = 0;
    for (; x + kSse2LumaPixels <= width; x += kSse2LumaPixels) {
        const auto* in = reinterpret_cast<const __m128i*>(pixels + x * kBytesPerPixel);
        const __m128i low = _mm_packs_epi32(lumaOf4(_mm_loadu_si128(in)), lumaOf4(_mm_loadu_si128(in + 1)));
        const __m128i high = _mm_packs_epi32(lumaOf4(_mm_loadu_si128(in + 2)), lumaOf4(_mm_loadu_si128(in + 3)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(luma + x), _mm_packus_epi16(low, high));
    }
    lumaRow(pixels, luma, x, width);
}

// The even and the odd 32-bit lanes of a, then of b.
inline __m128i even(__m128i a, __m128i b)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

inline __m128i odd(__m128i a, __m128i b)
{
    return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

// The U and V of four 2x2 blocks from eight pixels of two rows, as words U, V in each 32-bit lane.
inline __m128i chromaOf4(const __m128i* top, const __m128i* bottom)
{
    const __m128i lowBytes = _mm_set1_epi32(0x00ff00ff);
    const __m128i t0 = _mm_loadu_si128(top), t1 = _mm_loadu_si128(top + 1);
    const __m128i b0 = _mm_loadu_si128(bottom), b1 = _mm_loadu_si128(bottom + 1);
    // Column sums of (B, R) and (G, X) per pixel, then the sums of neighbouring columns.
    const __m128i br0 = _mm_add_epi16(_mm_and_si128(t0, lowBytes), _mm_and_si128(b0, lowBytes));
    const __m128i br1 = _mm_add_epi16(_mm_and_si128(t1, lowBytes), _mm_and_si128(b1, lowBytes));
    const __m128i gx0 = _mm_add_epi16(
        _mm_and_si128(_mm_srli_epi32(t0, 8), lowBytes), _mm_and_si128(_mm_srli_epi32(b0, 8), lowBytes));
    const __m128i gx1 = _mm_add_epi16(
        _mm_and_si128(_mm_srli_epi32(t1, 8), lowBytes), _mm_and_si128(_mm_srli_epi32(b1, 8), lowBytes));
    const __m128i br = _mm_add_epi16(even(br0, br1), odd(br0, br1));
    const __m128i gx = _mm_add_epi16(even(gx0, gx1), odd(gx0, gx1));
    const __m128i offset = _mm_set1_epi32(kChromaOffset);
    __m128i u = _mm_add_epi32(_mm_madd_epi16(br, _mm_set1_epi32(wordPair(kUB, kUR))),
        _mm_madd_epi16(gx, _mm_set1_epi32(wordPair(kUG, 0))));
    __m128i v = _mm_add_epi32(_mm_madd_epi16(br, _mm_set1_epi32(wordPair(kVB, kVR))),
        _mm_madd_epi16(gx, _mm_set1_epi32(wordPair(kVG, 0))));
    u = _mm_srai_epi32(_mm_add_epi32(u, offset), kChromaShift);
    v = _mm_srai_epi32(_mm_add_epi32(v, offset), kChromaShift);
    return _mm_or_si128(u, _mm_slli_epi32(v, 16));
}

void chromaRowSse2(const uint8_t* top, const uint8_t* bottom, uint8_t* chroma, int width)
{
    int x = 0;
    for (; x + kSse2ChromaPixels <= width; x += kSse2ChromaPixels) {
        const auto* t = reinterpret_cast<const __m128i*>(top + x * kBytesPerPixel);
        const auto* b = reinterpret_cast<const __m128i*>(bottom + x * kBytesPerPixel);
        const __m128i first = chromaOf4(t, b);
        const __m128i second = chromaOf4(t + 2, b + 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(chroma + x), _mm_packus_epi16(first, second));
    }
    chromaRow(top, bottom, chroma, x, width);
}

// AVX2: the same arithmetic on twice the lanes. Its packs work inside each 128-bit half, so the
// packed bytes come out in the order 0, 2, 4, 6, 1, 3, 5, 7 of 4-byte groups and are put back.
constexpr int kAvx2LumaPixels = 32;
constexpr int kAvx2ChromaPixels = 32;

__attribute__((target("avx2"))) inline __m256i inOrder(__m256i packed)
{
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}

__attribute__((target("avx2"))) inline __m256i lumaOf8(__m256i pixels)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i br = _mm256_and_si256(pixels, lowBytes);
    const __m256i gx = _mm256_and_si256(_mm256_srli_epi32(pixels, 8), lowBytes);
    __m256i sum = _mm256_madd_epi16(br, _mm256_set1_epi32(wordPair(kYB, kYR)));
    sum = _mm256_add_epi32(sum, _mm256_madd_epi16(gx, _mm256_set1_epi32(wordPair(kYGBelow, 0))));
    sum = _mm256_add_epi32(sum, _mm256_slli_epi32(gx, kShift));
    return _mm256_srai_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(kLumaOffset)), kShift);
}

__attribute__((target("avx2"))) void lumaRowAvx2(const uint8_t* pixels, uint8_t* luma, int width)
{
    int x = 0;
    for (; x + kAvx2LumaPixels <= width; x += kAvx2LumaPixels) {
        const auto* in = reinterpret_cast<const __m256i*>(pixels + x * kBytesPerPixel);
        const __m256i low
            = _mm256_packs_epi32(lumaOf8(_mm256_loadu_si256(in)), lumaOf8(_mm256_loadu_si256(in + 1)));
        const __m256i high
            = _mm256_packs_epi32(lumaOf8(_mm256_loadu_si256(in + 2)), lumaOf8(_mm256_loadu_si256(in + 3)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(luma + x), inOrder(_mm256_packus_epi16(low, high)));
    }
    lumaRow(pixels, luma, x, width);
}

// Per 128-bit half, as even() and odd() above.
__attribute__((target("avx2"))) inline __m256i even(__m256i a, __m256i b)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(2, 0, 2, 0)));
}

__attribute__((target("avx2"))) inline __m256i odd(__m256i a, __m256i b)
{
    return _mm256_castps_si256(
        _mm256_shuffle_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _MM_SHUFFLE(3, 1, 3, 1)));
}

__attribute__((target("avx2"))) inline __m256i chromaOf8(const __m256i* top, const __m256i* bottom)
{
    const __m256i lowBytes = _mm256_set1_epi32(0x00ff00ff);
    const __m256i t0 = _mm256_loadu_si256(top), t1 = _mm256_loadu_si256(top + 1);
    const __m256i b0 = _mm256_loadu_si256(bottom), b1 = _mm256_loadu_si256(bottom + 1);
    const __m256i br0 = _mm256_add_epi16(_mm256_and_si256(t0, lowBytes), _mm256_and_si256(b0, lowBytes));
    const __m256i br1 = _mm256_add_epi16(_mm256_and_si256(t1, lowBytes), _mm256_and_si256(b1, lowBytes));
    const __m256i gx0 = _mm256_add_epi16(
        _mm256_and_si256(_mm256_srli_epi32(t0, 8), lowBytes), _mm256_and_si256(_mm256_srli_epi32(b0, 8), lowBytes));
    const __m256i gx1 = _mm256_add_epi16(
        _mm256_and_si256(_mm256_srli_epi32(t1, 8), lowBytes), _mm256_and_si256(_mm256_srli_epi32(b1, 8), lowBytes));
    const __m256i br = _mm256_add_epi16(even(br0, br1), odd(br0, br1));
    const __m256i gx = _mm256_add_epi16(even(gx0, gx1), odd(gx0, gx1));
    const __m256i offset = _mm256_set1_epi32(kChromaOffset);
    __m256i u = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(wordPair(kUB, kUR))),
        _mm256_madd_epi16(gx, _mm256_set1_epi32(wordPair(kUG, 0))));
    __m256i v = _mm256_add_epi32(_mm256_madd_epi16(br, _mm256_set1_epi32(wordPair(kVB, kVR))),
        _mm256_madd_epi16(gx, _mm256_set1_epi32(wordPair(kVG, 0))));
    u = _mm256_srai_epi32(_mm256_add_epi32(u, offset), kChromaShift);
    v = _mm256_srai_epi32(_mm256_add_epi32(v, offset), kChromaShift);
    return _mm256_or_si256(u, _mm256_slli_epi32(v, 16));
}

__attribute__((target("avx2"))) void chromaRowAvx2(const uint8_t* top, const uint8_t* bottom, uint8_t* chroma, int width)
{
    int x = 0;
    for (; x + kAvx2ChromaPixels <= width; x += kAvx2ChromaPixels) {
        const auto* t = reinterpret_cast<const __m256i*>(top + x * kBytesPerPixel);
        const auto* b = reinterpret_cast<const __m256i*>(bottom + x * kBytesPerPixel);
        const __m256i first = chromaOf8(t, b);
        const __m256i second = chromaOf8(t + 2, b + 2);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(chroma + x), inOrder(_mm256_packus_epi16(first, second)));
    }
    chromaRow(top, bottom, chroma, x, width);
}

using LumaRow = void (*)(const uint8_t*, uint8_t*, int);
using ChromaRow = void (*)(const uint8_t*, const uint8_t*, uint8_t*, int);

struct Rows {
    LumaRow luma;
    ChromaRow chroma;
};

Rows rowsOf(Kernel kernel)
{
    switch (kernel) {
    case Kernel::Avx2:
        return { lumaRowAvx2, chromaRowAvx2 };
    case Kernel::Sse2:
        return { lumaRowSse2, chromaRowSse2 };
    case Kernel::Scalar:
        break;
    }
    return { lumaRowScalar, chromaRowScalar };
}

Kernel widest()
{
    static const Kernel kernel = supported(Kernel::Avx2) ? Kernel::Avx2 : Kernel::Sse2;
    return kernel;
}

}

bool supported(Kernel kernel)
{
    return kernel != Kernel::Avx2 || __builtin_cpu_supports("avx2");
}

void fromBgrx(Kernel kernel, const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma,
    int chromaStride, int width, int height)
{
    const Rows rows = rowsOf(kernel);
    for (int row = 0; row < height; row += 2) {
        const uint8_t* top = bgrx + std::ptrdiff_t(row) * stride;
        const bool pair = row + 1 < height;
        const uint8_t* bottom = pair ? top + stride : top;
        rows.luma(top, luma + std::ptrdiff_t(row) * lumaStride, width);
        if (pair)
            rows.luma(bottom, luma + std::ptrdiff_t(row + 1) * lumaStride, width);
        rows.chroma(top, bottom, chroma + std::ptrdiff_t(row / 2) * chromaStride, width);
    }
}

void fromBgrx(const uint8_t* bgrx, int stride, uint8_t* luma, int lumaStride, uint8_t* chroma, int chromaStride,
    int width, int height)
{
    fromBgrx(widest(), bgrx, stride, luma, lumaStride, chroma, chromaStride, width, height);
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
