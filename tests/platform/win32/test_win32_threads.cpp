/*
 * Tests threads, events, timed waits and critical sections through the Win32 calls. Events serve
 * as gates that hold a thread at a known point, a zero or short timeout asks whether an object is
 * signalled, and an infinite wait joins a thread. Threads receive pointers to locals of the test
 * that starts them, so a test must wait for the thread's last use of them before it returns.
 */
#include <win32/threads.h>

#include <gtest/gtest.h>

#include <atomic>

#include <pthread.h>

namespace
{
// Stays parked until the test sets the event, so the test can look at a thread that is surely
// still running. The 7 is an exit code that can't be mistaken for zero or STILL_ACTIVE.
DWORD wait_for_event_then_return(LPVOID param)
{
    HANDLE ev = static_cast<HANDLE>(param);
    WaitForSingleObject(ev, INFINITE);
    return 7;
}

TEST(Win32Threads, ThreadWaitAndExitCode)
{
    HANDLE release = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(release, nullptr);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, wait_for_event_then_return, release, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, GetCurrentThreadId());

    DWORD code = 0;
    // The thread can't end before the SetEvent below, so this wait must time out however the
    // threads are scheduled.
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);

    ASSERT_TRUE(SetEvent(release));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    // An ended thread stays signalled.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(release));
}

// With the thread handle closed early, done is the only sign that the thread got through.
struct LateRunner
{
    HANDLE release;
    HANDLE done;
};

DWORD run_after_release(LPVOID param)
{
    LateRunner *r = static_cast<LateRunner *>(param);
    WaitForSingleObject(r->release, INFINITE);
    SetEvent(r->done);
    return 0;
}

// The thread's record must outlive a handle that is closed while the thread still runs.
TEST(Win32Threads, HandleClosedWhileThreadRuns)
{
    LateRunner r = {CreateEventA(nullptr, FALSE, FALSE, nullptr),
                    CreateEventA(nullptr, FALSE, FALSE, nullptr)};
    HANDLE thread = CreateThread(nullptr, 0, run_after_release, &r, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(CloseHandle(thread));
    SetEvent(r.release);
    // A limit instead of INFINITE makes the test fail, not hang, if the thread is lost along with
    // its handle.
    EXPECT_EQ(WaitForSingleObject(r.done, 5000), WAIT_OBJECT_0);
    // After done is signalled the thread still has to leave SetEvent and end, so it gets a moment
    // before the events are closed.
    Sleep(5);
    CloseHandle(r.release);
    CloseHandle(r.done);
}

// A thread handle is signalled once the thread has ended whole: the destructors of what
// libraries keep per thread run after its start routine has returned, and a wait that ended
// before them let the process exit under them (a library's exit-time teardown then freed the
// same memory twice).
std::atomic<bool> thread_data_freed{false};
// Registered as a pthread key destructor, so it runs on the ending thread after the start routine
// has returned.
void free_thread_data(void *)
{
    Sleep(50); // long enough that a wait ending before this destructor shows
    thread_data_freed = true;
}

TEST(Win32Threads, AWaitEndsAfterTheThreadsOwnDestructors)
{
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, free_thread_data), 0);
    for (int waiters : {1, 2})
    {
        thread_data_freed = false;
        HANDLE thread = CreateThread(
            nullptr, 0,
            [](LPVOID k) -> DWORD
            {
                // The value only has to be non-null, because pthreads skips the destructor for a
                // null value.
                pthread_setspecific(*static_cast<pthread_key_t *>(k), k);
                return 0;
            },
            &key, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        // A second waiter on another thread ends no sooner than the one that joins it.
        std::atomic<bool> other_saw_freed{false};
        HANDLE other = nullptr;
        if (waiters == 2)
        {
            // A lambda converts to a plain function pointer only without captures, and its one
            // parameter already carries the result flag, so the handle travels in a static. It is
            // set before the thread starts.
            static HANDLE shared;
            shared = thread;
            other = CreateThread(
                nullptr, 0,
                [](LPVOID seen) -> DWORD
                {
                    WaitForSingleObject(shared, INFINITE);
                    // Copies the flag as soon as the wait ends. A false here means that this
                    // waiter was let go while the destructor was still in its 50 ms sleep.
                    static_cast<std::atomic<bool> *>(seen)->store(thread_data_freed.load());
                    return 0;
                },
                &other_saw_freed, 0, nullptr);
            ASSERT_NE(other, nullptr);
        }
        EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
        EXPECT_TRUE(thread_data_freed) << waiters << " waiter(s)";
        if (other != nullptr)
        {
            EXPECT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
            EXPECT_TRUE(other_saw_freed);
            CloseHandle(other);
        }
        // Closed only after the second waiter has ended, since that one waits on the same handle.
        CloseHandle(thread);
    }
    pthread_key_delete(key);
}

TEST(Win32Threads, BadHandlesAndArguments)
{
    // Its address is a valid, non-null pointer that is no handle, which a plain null check would
    // not catch.
    int not_an_object = 0;
    struct Case
    {
        HANDLE handle;
    } cases[] = {{nullptr}, {INVALID_HANDLE_VALUE}, {&not_an_object}};
    for (const Case &c : cases)
    {
        SetLastError(ERROR_SUCCESS);
        EXPECT_FALSE(CloseHandle(c.handle));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
        EXPECT_EQ(WaitForSingleObject(c.handle, 0), WAIT_FAILED);
        EXPECT_FALSE(SetEvent(c.handle));
    }
    EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Suspended creation and named events are refused with a null handle instead of being quietly
    // treated as the plain kind.
    EXPECT_EQ(
        CreateThread(nullptr, 0, wait_for_event_then_return, nullptr, CREATE_SUSPENDED, nullptr),
        nullptr);
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "named"), nullptr);
}

TEST(Win32Threads, LastErrorIsPerThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID) -> DWORD
        {
            DWORD seen = GetLastError();
            SetLastError(ERROR_FILE_NOT_FOUND);
            return seen;
        },
        nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    WaitForSingleObject(thread, INFINITE);
    // A marker that the thread can't return, so the check below also fails if no exit code is
    // written.
    DWORD seen = 1234;
    GetExitCodeThread(thread, &seen);
    CloseHandle(thread);
    // The new thread starts from ERROR_SUCCESS and not from its creator's code, and the code it
    // sets itself does not reach this thread.
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Win32Events, AutoResetAndManualReset)
{
    // The second argument chooses manual reset and the third the initial state.
    HANDLE autoev = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(autoev, nullptr);
    ASSERT_NE(manual, nullptr);

    // An initially signalled auto-reset event satisfies exactly one wait.
    EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_TIMEOUT);
    // Setting twice is not counted.
    SetEvent(autoev);
    SetEvent(autoev);
    EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoev, 0), WAIT_TIMEOUT);

    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    // A wait does not use up a manual-reset event, so it satisfies waits until ResetEvent.
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    ResetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

    CloseHandle(autoev);
    CloseHandle(manual);
}

TEST(Win32Events, TimedWaitLastsItsLimit)
{
    HANDLE ev = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    timespec a, b;
    clock_gettime(CLOCK_MONOTONIC, &a);
    EXPECT_EQ(WaitForSingleObject(ev, 20), WAIT_TIMEOUT);
    clock_gettime(CLOCK_MONOTONIC, &b);
    // The nanosecond part may be negative and still adds up: from 1.990 s to 2.010 s gives 1000 -
    // 980 = 20 ms.
    double ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
    // Half a millisecond of slack below the limit. There is no upper bound, because a busy machine
    // can wake the thread late.
    EXPECT_GE(ms, 19.5);
    CloseHandle(ev);
}

struct SectionProbe
{
    CRITICAL_SECTION *cs;
    std::atomic<int> result{-1};
};

DWORD try_enter_from_other_thread(LPVOID param)
{
    SectionProbe *probe = static_cast<SectionProbe *>(param);
    BOOL got = TryEnterCriticalSection(probe->cs);
    // Left at once on the same thread, so a successful probe leaves the section free.
    if (got)
        LeaveCriticalSection(probe->cs);
    probe->result = got ? 1 : 0;
    return 0;
}

// Asks from a new thread whether the section is free, because the owner itself would get in by
// re-entry. Returns 1 if free, 0 if held and -1 if the thread stored nothing. The wait keeps the
// local probe alive until the thread is done with it.
int probe_section(CRITICAL_SECTION *cs)
{
    SectionProbe probe;
    probe.cs = cs;
    HANDLE t = CreateThread(nullptr, 0, try_enter_from_other_thread, &probe, 0, nullptr);
    WaitForSingleObject(t, INFINITE);
    CloseHandle(t);
    return probe.result;
}

TEST(Win32CriticalSection, ReentrantForItsOwnerOnly)
{
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    EnterCriticalSection(&cs);
    // Counts as a second entry, so two leaves are needed before another thread can get in.
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    EXPECT_EQ(probe_section(&cs), 0);
    LeaveCriticalSection(&cs);
    // Entered twice, left once: still held.
    EXPECT_EQ(probe_section(&cs), 0);
    LeaveCriticalSection(&cs);
    EXPECT_EQ(probe_section(&cs), 1);
    DeleteCriticalSection(&cs);
}
} // namespace
