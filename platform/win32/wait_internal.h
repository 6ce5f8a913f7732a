// Helpers shared by the objects that can be waited on.
#ifndef QV_WIN32_WAIT_INTERNAL_H
#define QV_WIN32_WAIT_INTERNAL_H

#include <win32/base.h>

#include <errno.h>
#include <pthread.h>
#include <time.h>

// A condition variable that measures its time-outs on the monotonic clock.
static inline int win32_cond_init_monotonic(pthread_cond_t *cond)
{
    pthread_condattr_t attr;
    if (pthread_condattr_init(&attr) != 0)
        return -1;
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    int rc = pthread_cond_init(cond, &attr);
    pthread_condattr_destroy(&attr);
    return rc;
}

static inline struct timespec win32_deadline_after(DWORD ms)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    ts.tv_sec += ms / 1000;
    ts.tv_nsec += (long)(ms % 1000) * 1000000L;
    if (ts.tv_nsec >= 1000000000L)
    {
        ts.tv_sec += 1;
        ts.tv_nsec -= 1000000000L;
    }
    return ts;
}

// Waits on cond (mutex held) until *flag is set or ms ran out. Returns true when the flag is set.
static inline bool win32_wait_flag(pthread_cond_t *cond, pthread_mutex_t *mutex,
                                   const volatile bool *flag, DWORD ms)
{
    if (ms == INFINITE)
    {
        while (!*flag)
            pthread_cond_wait(cond, mutex);
        return true;
    }
    struct timespec deadline = win32_deadline_after(ms);
    while (!*flag)
    {
        if (pthread_cond_timedwait(cond, mutex, &deadline) == ETIMEDOUT)
            return *flag;
    }
    return true;
}

#endif
