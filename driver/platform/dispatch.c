#include "dispatch.h"
#include "host-clock.h"
#include "platform-control.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <time.h>

// Host clock

static atomic_bool gFakeClock;
static atomic_uint_fast64_t gFakeTicks;
static atomic_uint gFakeNumer = 1;
static atomic_uint gFakeDenom = 1;

uint64_t mach_absolute_time(void)
{
    if (atomic_load(&gFakeClock))
        return atomic_load(&gFakeTicks);
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (uint64_t)now.tv_sec * NSEC_PER_SEC + (uint64_t)now.tv_nsec;
}

kern_return_t mach_timebase_info(mach_timebase_info_data_t* info)
{
    const bool fake = atomic_load(&gFakeClock);
    info->numer = fake ? atomic_load(&gFakeNumer) : 1;
    info->denom = fake ? atomic_load(&gFakeDenom) : 1;
    return KERN_SUCCESS;
}

void ZSPlatform_UseFakeClock(bool on)
{
    atomic_store(&gFakeClock, on);
}

void ZSPlatform_SetHostTime(UInt64 ticks)
{
    atomic_store(&gFakeTicks, ticks);
}

void ZSPlatform_SetTimebase(UInt32 numer, UInt32 denom)
{
    if (numer == 0 || denom == 0)
        return;
    atomic_store(&gFakeNumer, numer);
    atomic_store(&gFakeDenom, denom);
}

static uint64_t now_nanoseconds(void)
{
    mach_timebase_info_data_t base;
    mach_timebase_info(&base);
    const uint64_t ticks = mach_absolute_time();
    return ticks / base.denom * base.numer + ticks % base.denom * base.numer / base.denom;
}

dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta)
{
    const uint64_t base = when == DISPATCH_TIME_NOW ? now_nanoseconds() : when;
    if (delta < 0)
        return (uint64_t)-delta > base ? 0 : base - (uint64_t)-delta;
    return UINT64_MAX - base < (uint64_t)delta ? UINT64_MAX : base + (uint64_t)delta;
}

// The global queue: tasks kept in due order (first come first for equal times), run one at a
// time by a worker thread, or by ZSPlatform_RunDueTasks while the queue is manual.

typedef struct Task {
    struct Task* next;
    dispatch_time_t due;
    void* context;
    dispatch_function_t work;
} Task;

struct ZSDispatchQueue {
    pthread_mutex_t mutex;
    pthread_cond_t changed;
    Task* tasks;
    int pending;
    bool manual;
    bool workerStarted;
};

static struct ZSDispatchQueue gGlobalQueue = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_COND_INITIALIZER, NULL, 0, false,
                                              false};

dispatch_queue_t dispatch_get_global_queue(long priority, unsigned long flags)
{
    (void)priority;
    (void)flags;
    return &gGlobalQueue;
}

// Takes the first task when it is due; called with the queue locked.
static Task* take_due_task(dispatch_queue_t queue)
{
    Task* first = queue->tasks;
    if (!first || first->due > now_nanoseconds())
        return NULL;
    queue->tasks = first->next;
    --queue->pending;
    return first;
}

static void run_task(Task* task)
{
    task->work(task->context);
    free(task);
}

static void* worker_main(void* argument)
{
    dispatch_queue_t queue = argument;
    pthread_mutex_lock(&queue->mutex);
    for (;;) {
        Task* task = queue->manual ? NULL : take_due_task(queue);
        if (task) {
            pthread_mutex_unlock(&queue->mutex);
            run_task(task);
            pthread_mutex_lock(&queue->mutex);
            continue;
        }
        if (!queue->tasks || queue->manual) {
            pthread_cond_wait(&queue->changed, &queue->mutex);
            continue;
        }
        // Not due yet: wait for the due time, or a little while when the clock is not the real one.
        struct timespec until;
        clock_gettime(CLOCK_REALTIME, &until);
        uint64_t wait = 1000000;
        const uint64_t now = now_nanoseconds();
        if (!atomic_load(&gFakeClock) && queue->tasks->due > now)
            wait = queue->tasks->due - now;
        until.tv_sec += (time_t)(wait / NSEC_PER_SEC);
        until.tv_nsec += (long)(wait % NSEC_PER_SEC);
        if (until.tv_nsec >= (long)NSEC_PER_SEC) {
            until.tv_nsec -= (long)NSEC_PER_SEC;
            ++until.tv_sec;
        }
        pthread_cond_timedwait(&queue->changed, &queue->mutex, &until);
    }
    return NULL;
}

// Called with the queue locked.
static void start_worker(dispatch_queue_t queue)
{
    if (queue->workerStarted)
        return;
    pthread_t thread;
    if (pthread_create(&thread, NULL, worker_main, queue) == 0) {
        pthread_detach(thread);
        queue->workerStarted = true;
    }
}

void dispatch_after_f(dispatch_time_t when, dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    Task* task = malloc(sizeof *task);
    if (!task || !queue || !work)
        abort();
    task->due = when == DISPATCH_TIME_NOW ? now_nanoseconds() : when;
    task->context = context;
    task->work = work;
    pthread_mutex_lock(&queue->mutex);
    Task** place = &queue->tasks;
    while (*place && (*place)->due <= task->due)
        place = &(*place)->next;
    task->next = *place;
    *place = task;
    ++queue->pending;
    if (!queue->manual)
        start_worker(queue);
    pthread_cond_broadcast(&queue->changed);
    pthread_mutex_unlock(&queue->mutex);
}

void dispatch_async_f(dispatch_queue_t queue, void* context, dispatch_function_t work)
{
    dispatch_after_f(DISPATCH_TIME_NOW, queue, context, work);
}

void ZSPlatform_UseManualQueue(bool on)
{
    pthread_mutex_lock(&gGlobalQueue.mutex);
    gGlobalQueue.manual = on;
    if (!on && gGlobalQueue.tasks)
        start_worker(&gGlobalQueue);
    pthread_cond_broadcast(&gGlobalQueue.changed);
    pthread_mutex_unlock(&gGlobalQueue.mutex);
}

int ZSPlatform_RunDueTasks(void)
{
    int ran = 0;
    for (;;) {
        pthread_mutex_lock(&gGlobalQueue.mutex);
        Task* task = take_due_task(&gGlobalQueue);
        pthread_mutex_unlock(&gGlobalQueue.mutex);
        if (!task)
            return ran;
        run_task(task);
        ++ran;
    }
}

int ZSPlatform_PendingTaskCount(void)
{
    pthread_mutex_lock(&gGlobalQueue.mutex);
    const int pending = gGlobalQueue.pending;
    pthread_mutex_unlock(&gGlobalQueue.mutex);
    return pending;
}
