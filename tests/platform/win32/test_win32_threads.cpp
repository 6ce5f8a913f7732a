#include <win32/threads.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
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
    EXPECT_EQ(WaitForSingleObject(r.done, 5000), WAIT_OBJECT_0);
    Sleep(5);
    CloseHandle(r.release);
    CloseHandle(r.done);
}

TEST(Win32Threads, BadHandlesAndArguments)
{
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
    DWORD seen = 1234;
    GetExitCodeThread(thread, &seen);
    CloseHandle(thread);
    EXPECT_EQ(seen, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(Win32Events, AutoResetAndManualReset)
{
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
    double ms = (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) / 1e6;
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
    if (got)
        LeaveCriticalSection(probe->cs);
    probe->result = got ? 1 : 0;
    return 0;
}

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
