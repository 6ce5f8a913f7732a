// Threads, critical-section locks and a first-in first-out condition variable built from two
// auto-reset events and a lock of its own.
#include <rthreads/rthreads.h>

#include <win32/clock.h>
#include <win32/threads.h>

#include <atomic>
#include <stdlib.h>

struct thread_handle
{
    HANDLE handle;
    uint32_t thread_id;
};

struct thread_start
{
    void (*func)(void *);
    void *data;
};

struct mutex_handle
{
    CRITICAL_SECTION cs;
};

struct cond_waiter
{
    cond_waiter *next;
};

struct cond_handle
{
    HANDLE handoff_event;
    HANDLE wake_event;
    cond_waiter *queue_head;
    int32_t waiter_count;
    int32_t pending_wakes;
    CRITICAL_SECTION lock;
};

static DWORD thread_trampoline(LPVOID arg)
{
    thread_start *start = static_cast<thread_start *>(arg);
    if (!start)
        return 0;
    void (*func)(void *) = start->func;
    void *data = start->data;
    free(start);
    func(data);
    return 0;
}

thread_handle *thread_create(void (*func)(void *), void *data)
{
    thread_handle *thread = static_cast<thread_handle *>(calloc(1, sizeof(*thread)));
    if (!thread)
        return nullptr;
    thread_start *start = static_cast<thread_start *>(calloc(1, sizeof(*start)));
    if (!start)
    {
        free(thread);
        return nullptr;
    }
    start->func = func;
    start->data = data;
    DWORD id = 0;
    thread->handle = CreateThread(nullptr, 0, thread_trampoline, start, 0, &id);
    if (!thread->handle)
    {
        free(start);
        free(thread);
        return nullptr;
    }
    thread->thread_id = id;
    return thread;
}

void thread_join(thread_handle *thread)
{
    if (!thread)
        return;
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    free(thread);
}

uint32_t thread_get_id(const thread_handle *thread)
{
    return thread ? thread->thread_id : 0;
}

mutex_handle *mutex_new(void)
{
    mutex_handle *lock = static_cast<mutex_handle *>(calloc(1, sizeof(*lock)));
    if (!lock)
        return nullptr;
    InitializeCriticalSection(&lock->cs);
    return lock;
}

void mutex_free(mutex_handle *lock)
{
    if (!lock)
        return;
    DeleteCriticalSection(&lock->cs);
    free(lock);
}

void mutex_lock(mutex_handle *lock)
{
    if (lock)
        EnterCriticalSection(&lock->cs);
}

void mutex_unlock(mutex_handle *lock)
{
    if (lock)
        LeaveCriticalSection(&lock->cs);
}

cond_handle *cond_new(void)
{
    cond_handle *cond = static_cast<cond_handle *>(calloc(1, sizeof(*cond)));
    if (!cond)
        return nullptr;
    cond->wake_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!cond->wake_event)
    {
        free(cond);
        return nullptr;
    }
    cond->handoff_event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!cond->handoff_event)
    {
        CloseHandle(cond->wake_event);
        free(cond);
        return nullptr;
    }
    InitializeCriticalSection(&cond->lock);
    return cond;
}

void cond_free(cond_handle *cond)
{
    if (!cond)
        return;
    CloseHandle(cond->wake_event);
    CloseHandle(cond->handoff_event);
    DeleteCriticalSection(&cond->lock);
    free(cond);
}

void cond_signal(cond_handle *cond)
{
    if (!cond)
        return;
    EnterCriticalSection(&cond->lock);
    if (cond->waiter_count == 0)
    {
        LeaveCriticalSection(&cond->lock);
        return;
    }
    if (cond->pending_wakes == 0)
        SetEvent(cond->wake_event);
    cond->pending_wakes++;
    LeaveCriticalSection(&cond->lock);
    // A waiter that is not at the head passes the turn on until the head runs.
    SetEvent(cond->handoff_event);
}

void cond_wait(cond_handle *cond, mutex_handle *lock)
{
    cond_wait_timeout(cond, lock, COND_WAIT_FOREVER);
}

// Counter frequency for time-outs, read on the first wait of the process.
static std::atomic<int64_t> cond_counter_frequency{0};
static std::atomic<bool> cond_first_wait{true};

static DWORD cond_remaining_ms(uint32_t ms, const LARGE_INTEGER &start)
{
    if (ms == COND_WAIT_FOREVER)
        return INFINITE;
    LARGE_INTEGER now;
    int64_t freq = cond_counter_frequency.load();
    if (freq <= 0 || !QueryPerformanceCounter(&now))
        return ms;
    int64_t elapsed = (now.QuadPart - start.QuadPart) * 1000 / freq;
    if (elapsed < 0)
        elapsed = 0;
    if (elapsed > (int64_t)ms)
        elapsed = ms;
    return (DWORD)(ms - elapsed);
}

static void cond_unlink_waiter(cond_handle *cond, cond_waiter *waiter)
{
    cond_waiter **link = &cond->queue_head;
    while (*link && *link != waiter)
        link = &(*link)->next;
    if (*link)
        *link = waiter->next;
    cond->waiter_count--;
}

bool cond_wait_timeout(cond_handle *cond, mutex_handle *lock, uint32_t ms)
{
    LARGE_INTEGER start = {};

    EnterCriticalSection(&cond->lock);
    if (cond_first_wait.exchange(false) || cond_counter_frequency.load() == 0)
    {
        LARGE_INTEGER freq;
        cond_counter_frequency.store(QueryPerformanceFrequency(&freq) ? freq.QuadPart : 0);
    }
    if (ms != COND_WAIT_FOREVER)
        QueryPerformanceCounter(&start);

    cond_waiter self = {nullptr};
    cond_waiter **tail = &cond->queue_head;
    while (*tail)
        tail = &(*tail)->next;
    *tail = &self;
    cond->waiter_count++;

    bool head_timed_out = false;
    while (cond->queue_head != &self)
    {
        if (cond->pending_wakes > 0)
            SetEvent(cond->handoff_event);
        DWORD remaining = cond_remaining_ms(ms, start);

        mutex_unlock(lock);
        LeaveCriticalSection(&cond->lock);
        Sleep(0);
        DWORD rc = WaitForSingleObject(cond->handoff_event, remaining);
        mutex_lock(lock);
        EnterCriticalSection(&cond->lock);

        if (rc == WAIT_TIMEOUT)
        {
            if (cond->queue_head == &self)
            {
                head_timed_out = true;
                break;
            }
            cond_unlink_waiter(cond, &self);
            LeaveCriticalSection(&cond->lock);
            return false;
        }
    }

    // At the head. Only the time that is left is waited, so hand-offs never extend the limit.
    DWORD final_wait = head_timed_out ? 0 : cond_remaining_ms(ms, start);
    mutex_unlock(lock);
    LeaveCriticalSection(&cond->lock);
    DWORD rc = WaitForSingleObject(cond->wake_event, final_wait);
    mutex_lock(lock);
    EnterCriticalSection(&cond->lock);

    // A signal that arrived between the time-out and retaking the locks belongs to this waiter.
    if (rc == WAIT_TIMEOUT && cond->pending_wakes > 0)
        rc = WaitForSingleObject(cond->wake_event, 0);

    cond->queue_head = self.next;
    cond->waiter_count--;
    if (rc != WAIT_OBJECT_0)
    {
        LeaveCriticalSection(&cond->lock);
        return false;
    }
    cond->pending_wakes--;
    if (cond->pending_wakes > 0)
    {
        SetEvent(cond->wake_event);
        SetEvent(cond->handoff_event);
    }
    LeaveCriticalSection(&cond->lock);
    return true;
}
