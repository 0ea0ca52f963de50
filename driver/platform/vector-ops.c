#include "vector-ops.h"

void vDSP_vclr(Float32* c, vDSP_Stride strideC, vDSP_Length count)
{
    if (strideC == 1) {
        for (vDSP_Length i = 0; i < count; ++i)
            c[i] = 0.0f;
        return;
    }
    for (vDSP_Length i = 0; i < count; ++i)
        c[(vDSP_Stride)i * strideC] = 0.0f;
}

void vDSP_vsmul(const Float32* a, vDSP_Stride strideA, const Float32* scalar, Float32* c, vDSP_Stride strideC,
                vDSP_Length count)
{
    const Float32 factor = *scalar;
    if (strideA == 1 && strideC == 1) {
        for (vDSP_Length i = 0; i < count; ++i)
            c[i] = a[i] * factor;
        return;
    }
    for (vDSP_Length i = 0; i < count; ++i)
        c[(vDSP_Stride)i * strideC] = a[(vDSP_Stride)i * strideA] * factor;
}
