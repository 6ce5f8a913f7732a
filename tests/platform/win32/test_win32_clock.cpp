/*
 * Checks the Win32 clock calls against fixed tick counts and the system's own clock. The
 * conversion of calendar times is tested first with a table of exact values and refusals. The test
 * of the current time then relies on that conversion to turn its reading into Unix seconds, which
 * must fall between two readings of CLOCK_REALTIME.
 */
#include <win32/clock.h>

#include <gtest/gtest.h>

#include <time.h>

namespace
{
// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
uint64_t filetime_ticks(const FILETIME &ft)
{
    return ((uint64_t)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
}

TEST(Win32Clock, PerformanceCounterIsMonotonic)
{
    LARGE_INTEGER freq, prev, now;
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    ASSERT_GT(freq.QuadPart, 0);
    ASSERT_TRUE(QueryPerformanceCounter(&prev));
    for (int i = 0; i < 1000; i++)
    {
        ASSERT_TRUE(QueryPerformanceCounter(&now));
        // Equal readings are allowed, as two calls may fall within one tick.
        ASSERT_GE(now.QuadPart, prev.QuadPart);
        prev = now;
    }
    EXPECT_FALSE(QueryPerformanceCounter(nullptr));
}

TEST(Win32Clock, SystemTimeToFileTime)
{
    // The third number of a row is the day of the week. Ticks are 100 ns from 1601, so 1.001 s is
    // 10010000.
    struct Case
    {
        SYSTEMTIME st;
        bool ok;
        uint64_t ticks;
    } cases[] = {
        {{1601, 1, 0, 1, 0, 0, 0, 0}, true, 0},
        {{1601, 1, 0, 1, 0, 0, 1, 1}, true, 10010000},
        {{1970, 1, 4, 1, 0, 0, 0, 0}, true, 116444736000000000ULL},
        // 2000-02-29 12:34:56.789 UTC is 951827696.789 s after 1970.
        {{2000, 2, 2, 29, 12, 34, 56, 789}, true, 116444736000000000ULL + 9518276967890000ULL},
        {{2001, 2, 0, 29, 0, 0, 0, 0}, false, 0},
        {{1900, 2, 0, 29, 0, 0, 0, 0}, false, 0},
        {{1600, 12, 0, 31, 0, 0, 0, 0}, false, 0},
        {{2020, 13, 0, 1, 0, 0, 0, 0}, false, 0},
        {{2020, 4, 0, 31, 0, 0, 0, 0}, false, 0},
        {{2020, 1, 0, 0, 0, 0, 0, 0}, false, 0},
        {{2020, 1, 0, 1, 24, 0, 0, 0}, false, 0},
        {{2020, 1, 0, 1, 0, 60, 0, 0}, false, 0},
        {{2020, 1, 0, 1, 0, 0, 60, 0}, false, 0},
        {{2020, 1, 0, 1, 0, 0, 0, 1000}, false, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay << " " << c.st.wHour
                     << ":" << c.st.wMinute << ":" << c.st.wSecond << "." << c.st.wMilliseconds);
        // Filled beforehand, so that the first row's expected 0 must have been written by the
        // call.
        FILETIME ft = {0xAAAAAAAA, 0xAAAAAAAA};
        SetLastError(ERROR_SUCCESS);
        EXPECT_EQ(SystemTimeToFileTime(&c.st, &ft) != FALSE, c.ok);
        if (c.ok)
            EXPECT_EQ(filetime_ticks(ft), c.ticks);
        else
            EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    }
}

TEST(Win32Clock, SystemTimeIsUtcNow)
{
    SYSTEMTIME st;
    FILETIME ft;
    // time() may read a coarser clock than the system time; compare against the same clock.
    struct timespec ts_before, ts_after;
    clock_gettime(CLOCK_REALTIME, &ts_before);
    GetSystemTime(&st);
    clock_gettime(CLOCK_REALTIME, &ts_after);
    time_t before = ts_before.tv_sec;
    time_t after = ts_after.tv_sec;
    ASSERT_TRUE(SystemTimeToFileTime(&st, &ft));
    // The division drops the milliseconds; 11644473600 is 1970's tick count in the table divided
    // by 10000000.
    int64_t unix_secs = (int64_t)(filetime_ticks(ft) / 10000000ULL) - 11644473600LL;
    EXPECT_GE(unix_secs, (int64_t)before);
    EXPECT_LE(unix_secs, (int64_t)after);
    struct tm tm;
    gmtime_r(&before, &tm);
    EXPECT_EQ(st.wYear, tm.tm_year + 1900);
    EXPECT_LT(st.wMilliseconds, 1000);
}
} // namespace
