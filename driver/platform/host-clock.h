// The host clock: a monotonic tick counter and the time base that turns ticks into nanoseconds
// (nanoseconds = ticks * numer / denom). Tests can replace both (platform-control.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int kern_return_t;
enum { KERN_SUCCESS = 0 };

typedef struct {
    uint32_t numer;
    uint32_t denom;
} mach_timebase_info_data_t;

uint64_t mach_absolute_time(void);
kern_return_t mach_timebase_info(mach_timebase_info_data_t* info);

#ifdef __cplusplus
}
#endif
