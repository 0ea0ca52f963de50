#include "vector-ops.h"

// The unit-stride loops are written without aliasing so that the compiler vectorises them
// (this file is built with -O3, see CMakeLists.txt).

static void scale_in_place(Float32* c, Float32 factor, vDSP_Length count)
{
    for (vDSP_Length i = 0; i < count; ++i)
        c[i] *= factor;
}

static void scale_into(const Float32* restrict a, Float32* restrict c, Float32 factor, vDSP_Length count)
{
    for (vDSP_Length i = 0; i < count; ++i)
        c[i] = a[i] * factor;
}

void vDSP_vclr(Float32* c, vDSP_Stride strideC, vDSP_Length count)
{
    for (vDSP_Length i = 0; i < count; ++i)
        c[(vDSP_Stride)i * strideC] = 0.0f;
}

void vDSP_vsmul(const Float32* a, vDSP_Stride strideA, const Float32* scalar, Float32* c, vDSP_Stride strideC,
                vDSP_Length count)
{
    const Float32 factor = *scalar;
    if (strideA == 1 && strideC == 1 && a == c) {
        scale_in_place(c, factor, count);
    } else if (strideA == 1 && strideC == 1 && (a + count <= c || c + count <= a)) {
        scale_into(a, c, factor, count);
    } else {
        for (vDSP_Length i = 0; i < count; ++i)
            c[(vDSP_Stride)i * strideC] = a[(vDSP_Stride)i * strideA] * factor;
    }
}
