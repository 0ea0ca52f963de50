// Work queues: the global concurrent queue runs tasks on a worker thread of the library, in the
// order they become due. Tests can hold tasks back and run them by hand (platform-control.h).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZSDispatchQueue* dispatch_queue_t;
typedef void (*dispatch_function_t)(void* context);
typedef uint64_t dispatch_time_t; // nanoseconds of the host clock

enum { DISPATCH_QUEUE_PRIORITY_DEFAULT = 0 };
#define DISPATCH_TIME_NOW ((dispatch_time_t)0)
#define NSEC_PER_SEC 1000000000ull

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags);
// Runs `work(context)` later on the queue. Never blocks on the queue's tasks.
void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work);
// Runs `work(context)` on the queue once the host clock has reached `when`.
void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work);
// `when` (DISPATCH_TIME_NOW or an earlier result) plus `delta` nanoseconds.
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);

#ifdef __cplusplus
}
#endif
