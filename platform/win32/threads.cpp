// Threads, thread ids, thread waits and sleeping over pthreads.
#include <win32/threads.h>

#include "wait_internal.h"

#include <atomic>
#include <limits.h>
#include <new>
#include <sched.h>
#include <stdlib.h>
#include <time.h>

namespace
{
struct win32_thread
{
    win32_object header;
    pthread_t thread;
    DWORD id;
    LPTHREAD_START_ROUTINE start;
    LPVOID param;
    pthread_mutex_t mutex;
    pthread_cond_t done_cond;
    volatile bool done;
    // The pthread is joinable: the first wait that sees it done joins it, so that a wait ends
    // only once the thread has ended whole (its thread-local destructors, which free what
    // libraries keep for it, run after its start routine); closing the handle without a wait
    // detaches it. Both under the mutex.
    bool reaping; // joined, being joined, or detached
    bool reaped;  // joined
    DWORD exit_code;
    // One reference for the handle, one for the running thread; the last one frees the record.
    std::atomic<int> refs;
};
} // namespace

static std::atomic<DWORD> win32_next_thread_id{1};
static thread_local DWORD win32_current_thread_id = 0;

static DWORD win32_thread_id_alloc(void)
{
    DWORD id = win32_next_thread_id.fetch_add(1);
    if (id == 0)
        id = win32_next_thread_id.fetch_add(1);
    return id;
}

static void win32_thread_release(win32_thread *t)
{
    if (t->refs.fetch_sub(1) == 1)
    {
        pthread_cond_destroy(&t->done_cond);
        pthread_mutex_destroy(&t->mutex);
        free(t);
    }
}

static void *win32_thread_main(void *arg)
{
    win32_thread *t = static_cast<win32_thread *>(arg);
    win32_current_thread_id = t->id;
    DWORD code = t->start(t->param);
    pthread_mutex_lock(&t->mutex);
    t->exit_code = code;
    t->done = true;
    pthread_cond_broadcast(&t->done_cond);
    pthread_mutex_unlock(&t->mutex);
    win32_thread_release(t);
    return nullptr;
}

static BOOL win32_thread_close(win32_object *obj)
{
    win32_thread *t = reinterpret_cast<win32_thread *>(obj);
    pthread_mutex_lock(&t->mutex);
    if (!t->reaping)
    {
        t->reaping = t->reaped = true; // nothing waits on it any more
        pthread_detach(t->thread);
    }
    pthread_mutex_unlock(&t->mutex);
    win32_thread_release(t);
    return TRUE;
}

static DWORD win32_thread_wait(win32_object *obj, DWORD ms)
{
    win32_thread *t = reinterpret_cast<win32_thread *>(obj);
    pthread_mutex_lock(&t->mutex);
    bool done = win32_wait_flag(&t->done_cond, &t->mutex, &t->done, ms);
    if (done && !t->reaping)
    {
        // Its start routine has returned: what is left of the thread ends without waiting on
        // anything of ours.
        t->reaping = true;
        pthread_mutex_unlock(&t->mutex);
        pthread_join(t->thread, nullptr);
        pthread_mutex_lock(&t->mutex);
        t->reaped = true;
        pthread_cond_broadcast(&t->done_cond);
    }
    else if (done)
    {
        // Another wait joins it.
        while (!t->reaped)
            pthread_cond_wait(&t->done_cond, &t->mutex);
    }
    pthread_mutex_unlock(&t->mutex);
    return done ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                    LPTHREAD_START_ROUTINE start, LPVOID param, DWORD creation_flags,
                    LPDWORD thread_id)
{
    (void)attributes;
    if (!start)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (creation_flags != 0)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    win32_thread *t = static_cast<win32_thread *>(calloc(1, sizeof(*t)));
    if (!t)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    win32_object_init(&t->header, WIN32_OBJECT_THREAD, win32_thread_close, win32_thread_wait);
    t->start = start;
    t->param = param;
    t->exit_code = STILL_ACTIVE;
    t->id = win32_thread_id_alloc();
    new (&t->refs) std::atomic<int>(2);
    if (pthread_mutex_init(&t->mutex, nullptr) != 0)
    {
        free(t);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (win32_cond_init_monotonic(&t->done_cond) != 0)
    {
        pthread_mutex_destroy(&t->mutex);
        free(t);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    if (stack_size)
    {
        if (stack_size < (SIZE_T)PTHREAD_STACK_MIN)
            stack_size = PTHREAD_STACK_MIN;
        pthread_attr_setstacksize(&attr, stack_size);
    }
    int rc = pthread_create(&t->thread, &attr, win32_thread_main, t);
    pthread_attr_destroy(&attr);
    if (rc != 0)
    {
        pthread_cond_destroy(&t->done_cond);
        pthread_mutex_destroy(&t->mutex);
        free(t);
        SetLastError(rc == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : win32_error_from_errno(rc));
        return nullptr;
    }
    if (thread_id)
        *thread_id = t->id;
    return &t->header;
}

DWORD GetCurrentThreadId(void)
{
    if (win32_current_thread_id == 0)
        win32_current_thread_id = win32_thread_id_alloc();
    return win32_current_thread_id;
}

BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code)
{
    win32_object *obj = win32_object_from_handle(thread, WIN32_OBJECT_THREAD);
    if (!obj || !exit_code)
    {
        SetLastError(obj ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    win32_thread *t = reinterpret_cast<win32_thread *>(obj);
    pthread_mutex_lock(&t->mutex);
    *exit_code = t->exit_code;
    pthread_mutex_unlock(&t->mutex);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms)
{
    win32_object *obj = win32_object_from_handle(h, WIN32_OBJECT_NONE);
    if (!obj || !obj->wait)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    return obj->wait(obj, ms);
}

void Sleep(DWORD ms)
{
    if (ms == 0)
    {
        sched_yield();
        return;
    }
    if (ms == INFINITE)
    {
        for (;;)
        {
            struct timespec ts = {3600, 0};
            nanosleep(&ts, nullptr);
        }
    }
    struct timespec ts;
    ts.tv_sec = ms / 1000;
    ts.tv_nsec = (long)(ms % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR)
    {
    }
}

BOOL SwitchToThread(void)
{
    sched_yield();
    return TRUE;
}
