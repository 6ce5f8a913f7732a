// Performance counter (CLOCK_MONOTONIC in nanoseconds) and system time (CLOCK_REALTIME).
#include <win32/clock.h>

#include <time.h>

// Answers Win32 time queries from the POSIX clocks and turns calendar dates into FILETIME counts.
// The counter and its frequency belong together: counts are nanoseconds, so dividing a difference
// by this constant gives seconds. The conversion runs separately, from checked date fields through
// a day number to 100 ns ticks since 1601.
static const LONGLONG WIN32_PERF_FREQUENCY = 1000000000LL;

BOOL QueryPerformanceCounter(LARGE_INTEGER *count)
{
    struct timespec ts;
    if (!count)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    count->QuadPart = (LONGLONG)ts.tv_sec * WIN32_PERF_FREQUENCY + ts.tv_nsec;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency)
{
    if (!frequency)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    frequency->QuadPart = WIN32_PERF_FREQUENCY;
    return TRUE;
}

void GetSystemTime(LPSYSTEMTIME st)
{
    struct timespec ts;
    struct tm tm;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t secs = ts.tv_sec;
    // The fields are UTC, not local time, and gmtime_r fills the caller's own struct, so threads
    // share no buffer.
    gmtime_r(&secs, &tm);
    st->wYear = (WORD)(tm.tm_year + 1900);
    st->wMonth = (WORD)(tm.tm_mon + 1);
    st->wDayOfWeek = (WORD)tm.tm_wday;
    st->wDay = (WORD)tm.tm_mday;
    st->wHour = (WORD)tm.tm_hour;
    st->wMinute = (WORD)tm.tm_min;
    st->wSecond = (WORD)tm.tm_sec;
    st->wMilliseconds = (WORD)(ts.tv_nsec / 1000000L);
}

// Days since 1970-01-01 of a proleptic Gregorian date (negative before 1970).
static int64_t win32_days_from_civil(int64_t y, unsigned m, unsigned d)
{
    // Years are counted from March, which puts the leap day last. 1970-01-01 becomes year 1969,
    // era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = (unsigned)(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (int64_t)doe - 719468;
}

static bool win32_is_leap(unsigned y)
{
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The weekday field is neither checked nor used.
BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft)
{
    static const unsigned char month_days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (!st || !ft || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
        st->wDay < 1 || st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 ||
        st->wMilliseconds > 999)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    unsigned max_day = month_days[st->wMonth - 1];
    if (st->wMonth == 2 && win32_is_leap(st->wYear))
        max_day = 29;
    if (st->wDay > max_day)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // 1601-01-01 is 134774 days before 1970-01-01.
    int64_t days = win32_days_from_civil(st->wYear, st->wMonth, st->wDay) + 134774;
    // The cast makes the sum 64 bits wide before the multiplications; 1601-01-01 00:00:01 gives 1
    // second and 10000000 ticks.
    uint64_t secs = (uint64_t)days * 86400u + st->wHour * 3600u + st->wMinute * 60u + st->wSecond;
    uint64_t ticks = secs * 10000000u + (uint64_t)st->wMilliseconds * 10000u;
    ft->dwLowDateTime = (DWORD)ticks;
    ft->dwHighDateTime = (DWORD)(ticks >> 32);
    return TRUE;
}
