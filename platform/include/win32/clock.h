/* The performance counter and the system time, implemented over clock_gettime. */
#ifndef QV_WIN32_CLOCK_H
#define QV_WIN32_CLOCK_H

#include <win32/base.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct SYSTEMTIME
    {
        WORD wYear;
        WORD wMonth;
        WORD wDayOfWeek;
        WORD wDay;
        WORD wHour;
        WORD wMinute;
        WORD wSecond;
        WORD wMilliseconds;
    } SYSTEMTIME, *LPSYSTEMTIME;

    /* 100-nanosecond intervals since 1601-01-01 UTC. */
    typedef struct FILETIME
    {
        DWORD dwLowDateTime;
        DWORD dwHighDateTime;
    } FILETIME, *LPFILETIME;

    /* A monotonic counter and its ticks per second (constant for the life of the process). */
    BOOL QueryPerformanceCounter(LARGE_INTEGER *count);
    BOOL QueryPerformanceFrequency(LARGE_INTEGER *frequency);

    /* The current time in UTC. */
    void GetSystemTime(LPSYSTEMTIME st);
    /* FALSE with ERROR_INVALID_PARAMETER when a field is out of range (wDayOfWeek is ignored). */
    BOOL SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft);

#ifdef __cplusplus
}
#endif

#endif
