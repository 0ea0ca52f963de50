// The system log (syslog), with levels from <syslog.h>.
#pragma once

#include <syslog.h>

#ifdef __cplusplus
extern "C" {
#endif

void SystemLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

#ifdef __cplusplus
}
#endif
