#include "system-log.h"
#include "platform-control.h"

#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

enum { kLevels = 8 };
static atomic_long gLogCounts[kLevels];
static pthread_mutex_t gLastMutex = PTHREAD_MUTEX_INITIALIZER;
static char gLastMessage[1024];

void SystemLog(int level, const char* format, ...)
{
    char message[sizeof gLastMessage];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    syslog(level, "%s", message);
    if (level >= 0 && level < kLevels)
        atomic_fetch_add(&gLogCounts[level], 1);
    pthread_mutex_lock(&gLastMutex);
    memcpy(gLastMessage, message, sizeof message);
    pthread_mutex_unlock(&gLastMutex);
}

long ZSPlatform_LogCount(int level)
{
    return level >= 0 && level < kLevels ? atomic_load(&gLogCounts[level]) : 0;
}

Boolean ZSPlatform_LastLogMessage(char* buffer, CFIndex bufferSize)
{
    pthread_mutex_lock(&gLastMutex);
    const size_t length = strlen(gLastMessage);
    const bool fits = bufferSize > 0 && length < (size_t)bufferSize;
    if (fits)
        memcpy(buffer, gLastMessage, length + 1);
    pthread_mutex_unlock(&gLastMutex);
    return fits;
}
