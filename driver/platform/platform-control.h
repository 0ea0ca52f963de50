// Controls for the program that hosts the driver (the audio server, or a test playing it):
// bundle registration, a fake host clock, a manually run work queue, allocation failures and
// counters that show what the driver left behind. Not for the driver itself.
#pragma once

#include "core-foundation.h"

#ifdef __cplusplus
extern "C" {
#endif

// Makes the bundle at `directory` findable by `identifier`.
void ZSPlatform_RegisterBundle(const char* identifier, const char* directory);
void ZSPlatform_UnregisterBundles(void);

// Fake clock: while on, mach_absolute_time returns the value set here, and the time base is the
// one set here (1/1 until changed). Off returns to the monotonic clock in nanoseconds.
void ZSPlatform_UseFakeClock(bool on);
void ZSPlatform_SetHostTime(UInt64 ticks);
void ZSPlatform_SetTimebase(UInt32 numer, UInt32 denom);

// Manual queue: while on, queued tasks wait until ZSPlatform_RunDueTasks runs those that are due
// on the host clock (the worker thread runs nothing). Returns how many ran.
void ZSPlatform_UseManualQueue(bool on);
int ZSPlatform_RunDueTasks(void);
int ZSPlatform_PendingTaskCount(void);

// The next `count` allocator allocations fail (return null).
void ZSPlatform_FailNextAllocations(int count);

// Strings, URLs, numbers and UUIDs created and not yet freed.
long ZSPlatform_LiveObjectCount(void);

// Messages written to the system log at `level` since the start, and the latest one at any level.
long ZSPlatform_LogCount(int level);
Boolean ZSPlatform_LastLogMessage(char* buffer, CFIndex bufferSize);

#ifdef __cplusplus
}
#endif
