/* Threads, re-entrant locks and condition variables with first-in first-out wake-up. */
#ifndef QV_RTHREADS_H
#define QV_RTHREADS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct thread_handle thread_handle;
    typedef struct mutex_handle mutex_handle;
    typedef struct cond_handle cond_handle;

/* No time limit for cond_wait_timeout. */
#define COND_WAIT_FOREVER 0xFFFFFFFFu

    /* Starts func(data) on a new thread; null when the thread or its memory cannot be had. */
    thread_handle *thread_create(void (*func)(void *), void *data);
    /* Waits until the thread has ended and frees the handle. */
    void thread_join(thread_handle *thread);
    /* The system id of the thread (never 0 for a started thread). */
    uint32_t thread_get_id(const thread_handle *thread);

    /* A re-entrant lock: its holder may take it again and releases it as often. Lock, unlock and
     * free of a null lock do nothing. */
    mutex_handle *mutex_new(void);
    void mutex_free(mutex_handle *lock);
    void mutex_lock(mutex_handle *lock);
    void mutex_unlock(mutex_handle *lock);

    /* Condition variables. Waiters are woken one per signal, in the order in which they began to
     * wait; a signal with no waiter is lost. */
    cond_handle *cond_new(void);
    void cond_free(cond_handle *cond);
    void cond_signal(cond_handle *cond);
    /* The caller holds lock; it is released while blocked and held again on return. */
    void cond_wait(cond_handle *cond, mutex_handle *lock);
    /* True when woken by a signal, false when ms milliseconds ran out (COND_WAIT_FOREVER: no
     * limit). */
    bool cond_wait_timeout(cond_handle *cond, mutex_handle *lock, uint32_t ms);

#ifdef __cplusplus
}
#endif

#endif
