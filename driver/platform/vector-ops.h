// Vector helpers over Float32 arrays with element strides.
#pragma once

#include "core-foundation.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef long vDSP_Stride;
typedef unsigned long vDSP_Length;

// c[i * strideC] = 0 for i < count.
void vDSP_vclr(Float32* c, vDSP_Stride strideC, vDSP_Length count);
// c[i * strideC] = a[i * strideA] * *scalar for i < count; a and c may be the same array.
void vDSP_vsmul(const Float32* a, vDSP_Stride strideA, const Float32* scalar, Float32* c, vDSP_Stride strideC,
                vDSP_Length count);

#ifdef __cplusplus
}
#endif
