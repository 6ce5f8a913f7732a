// Critical sections (recursive pthread mutexes) and events over a mutex and a condition.
#include <win32/threads.h>

#include "wait_internal.h"

#include <stdlib.h>

// Provides critical sections and events on top of pthread mutexes. A critical section lives in the
// caller's own structure and is used directly, while an event is a heap object reached through a
// handle. SetEvent and ResetEvent change the event's flag under its mutex, and waiters arrive at
// win32_event_wait through the wait pointer in the object header.
void InitializeCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    // A thread may enter a section it already holds, where a default mutex could block it forever.
    // Each enter then needs its own leave.
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&cs->mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    cs->initialized = 1;
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin_count)
{
    (void)spin_count;
    InitializeCriticalSection(cs);
    return TRUE;
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs)
{
    // The flag makes a second delete do nothing, but it is read from the structure, so memory that
    // was never set up must be zeroed.
    if (!cs->initialized)
        return;
    pthread_mutex_destroy(&cs->mutex);
    cs->initialized = 0;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_lock(&cs->mutex);
}

// Succeeds as well when the calling thread already owns the section, and then adds a level that
// must be left again.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs)
{
    return pthread_mutex_trylock(&cs->mutex) == 0 ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs)
{
    pthread_mutex_unlock(&cs->mutex);
}

namespace
{
struct win32_event
{
    win32_object header;
    pthread_mutex_t mutex;
    pthread_cond_t cond;
    volatile bool signalled;
    bool manual_reset;
};
} // namespace

// Destroying a condition or mutex still in use is undefined, so no thread may be waiting on the
// event when its handle is closed.
static BOOL win32_event_close(win32_object *obj)
{
    win32_event *ev = reinterpret_cast<win32_event *>(obj);
    pthread_cond_destroy(&ev->cond);
    pthread_mutex_destroy(&ev->mutex);
    free(ev);
    return TRUE;
}

static DWORD win32_event_wait(win32_object *obj, DWORD ms)
{
    win32_event *ev = reinterpret_cast<win32_event *>(obj);
    pthread_mutex_lock(&ev->mutex);
    bool got = win32_wait_flag(&ev->cond, &ev->mutex, &ev->signalled, ms);
    // An auto-reset event is consumed before the mutex is released, so one SetEvent lets a single
    // waiter through.
    if (got && !ev->manual_reset)
        ev->signalled = false;
    pthread_mutex_unlock(&ev->mutex);
    return got ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                    LPCSTR name)
{
    (void)attributes;
    // Named events are refused, so a caller never gets a private event in place of a shared one.
    if (name)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    win32_event *ev = static_cast<win32_event *>(calloc(1, sizeof(*ev)));
    if (!ev)
    {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (pthread_mutex_init(&ev->mutex, nullptr) != 0)
    {
        free(ev);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // From here each failure undoes the earlier steps in reverse order.
    if (win32_cond_init_monotonic(&ev->cond) != 0)
    {
        pthread_mutex_destroy(&ev->mutex);
        free(ev);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    ev->signalled = initial_state != FALSE;
    ev->manual_reset = manual_reset != FALSE;
    win32_object_init(&ev->header, WIN32_OBJECT_EVENT, win32_event_close, win32_event_wait);
    SetLastError(ERROR_SUCCESS);
    return &ev->header;
}

static win32_event *win32_event_from_handle(HANDLE h)
{
    win32_object *obj = win32_object_from_handle(h, WIN32_OBJECT_EVENT);
    if (!obj)
        SetLastError(ERROR_INVALID_HANDLE);
    return reinterpret_cast<win32_event *>(obj);
}

BOOL SetEvent(HANDLE event)
{
    win32_event *ev = win32_event_from_handle(event);
    if (!ev)
        return FALSE;
    pthread_mutex_lock(&ev->mutex);
    ev->signalled = true;
    // A manual-reset event stays set and frees all waiters; an auto-reset one can satisfy just
    // one, so one is woken. Setting it twice before a wait still counts once.
    if (ev->manual_reset)
        pthread_cond_broadcast(&ev->cond);
    else
        pthread_cond_signal(&ev->cond);
    pthread_mutex_unlock(&ev->mutex);
    return TRUE;
}

BOOL ResetEvent(HANDLE event)
{
    win32_event *ev = win32_event_from_handle(event);
    if (!ev)
        return FALSE;
    pthread_mutex_lock(&ev->mutex);
    ev->signalled = false;
    pthread_mutex_unlock(&ev->mutex);
    return TRUE;
}
