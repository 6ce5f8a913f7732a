/* Win32 threads, waits, critical sections, events and sleeping, implemented over pthreads. */
#ifndef QV_WIN32_THREADS_H
#define QV_WIN32_THREADS_H

#include <win32/base.h>

#include <pthread.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef DWORD (*LPTHREAD_START_ROUTINE)(LPVOID param);

    typedef struct SECURITY_ATTRIBUTES
    {
        DWORD nLength;
        LPVOID lpSecurityDescriptor;
        BOOL bInheritHandle;
    } SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

#define CREATE_SUSPENDED 0x00000004u
#define STILL_ACTIVE 259u

    /* Starts a thread on start(param). dwCreationFlags must be 0 (CREATE_SUSPENDED is not
     * supported). The handle stays valid after the thread ends, until CloseHandle. */
    HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack_size,
                        LPTHREAD_START_ROUTINE start, LPVOID param, DWORD creation_flags,
                        LPDWORD thread_id);
    DWORD GetCurrentThreadId(void);
    BOOL GetExitCodeThread(HANDLE thread, LPDWORD exit_code);

    /* WAIT_OBJECT_0 when a thread has ended or an event was signalled (an auto-reset event is
     * reset by the wait), WAIT_TIMEOUT after ms milliseconds, WAIT_FAILED for a bad handle. */
    DWORD WaitForSingleObject(HANDLE h, DWORD ms);

    /* Sleep(0) yields the rest of the time slice. */
    void Sleep(DWORD ms);
    BOOL SwitchToThread(void);

    /* Re-entrant lock: the owning thread may enter again and leaves as often as it entered. */
    typedef struct CRITICAL_SECTION
    {
        pthread_mutex_t mutex;
        int initialized;
    } CRITICAL_SECTION, *LPCRITICAL_SECTION;

    void InitializeCriticalSection(LPCRITICAL_SECTION cs);
    BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION cs, DWORD spin_count);
    void DeleteCriticalSection(LPCRITICAL_SECTION cs);
    void EnterCriticalSection(LPCRITICAL_SECTION cs);
    BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);
    void LeaveCriticalSection(LPCRITICAL_SECTION cs);

    /* Events. The name must be null (named events are not supported). */
    HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manual_reset, BOOL initial_state,
                        LPCSTR name);
    BOOL SetEvent(HANDLE event);
    BOOL ResetEvent(HANDLE event);

#ifdef __cplusplus
}
#endif

#endif
