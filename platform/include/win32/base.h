/* Basic Win32 types, error codes and kernel-object handles, implemented on Linux.
 *
 * Every HANDLE that this layer hands out points at an object that starts with a
 * win32_object header; CloseHandle and the wait functions dispatch through it. */
#ifndef QV_WIN32_BASE_H
#define QV_WIN32_BASE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef uint32_t DWORD;
    typedef int BOOL;
    typedef uint8_t BYTE;
    typedef uint16_t WORD;
    typedef int32_t LONG;
    typedef uint32_t ULONG;
    typedef int64_t LONGLONG;
    typedef uint64_t ULONGLONG;
    typedef uint64_t DWORD64;
    typedef uintptr_t ULONG_PTR;
    typedef uintptr_t SIZE_T;
    typedef void *HANDLE;
    typedef void *LPVOID;
    typedef const void *LPCVOID;
    typedef DWORD *LPDWORD;
    typedef char CHAR;
    typedef char *LPSTR;
    typedef const char *LPCSTR;
    /* Wide text holds one UTF-16 unit per element (wchar_t is wider on Linux), so L"..." literals
     * and the common library's UTF-16 strings can be passed as they are. */
    typedef wchar_t WCHAR;
    typedef WCHAR *LPWSTR;
    typedef const WCHAR *LPCWSTR;

    typedef union LARGE_INTEGER
    {
        struct
        {
            DWORD LowPart;
            LONG HighPart;
        };
        struct
        {
            DWORD LowPart;
            LONG HighPart;
        } u;
        LONGLONG QuadPart;
    } LARGE_INTEGER;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define WINAPI
#define INFINITE 0xFFFFFFFFu
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define ERROR_SUCCESS 0u
#define ERROR_INVALID_FUNCTION 1u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_NOT_READY 21u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_HANDLE_EOF 38u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_MOD_NOT_FOUND 126u
#define ERROR_PROC_NOT_FOUND 127u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_BAD_EXE_FORMAT 193u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_NO_UNICODE_TRANSLATION 1113u
#define ERROR_DIRECTORY 267u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_LOCK_VIOLATION 33u
#define ERROR_BUSY 170u
#define ERROR_TIMEOUT 1460u

    /* Last-error value of the calling thread. */
    DWORD GetLastError(void);
    void SetLastError(DWORD code);

    /* The Win32 error code closest to a POSIX errno value. */
    DWORD win32_error_from_errno(int err);

    /* Kinds of kernel objects behind a HANDLE. */
    enum win32_object_kind
    {
        WIN32_OBJECT_NONE = 0,
        WIN32_OBJECT_FILE,
        WIN32_OBJECT_THREAD,
        WIN32_OBJECT_EVENT,
        WIN32_OBJECT_FILE_MAPPING,
        WIN32_OBJECT_FIND,
        WIN32_OBJECT_OTHER
    };

#define WIN32_OBJECT_MAGIC 0x4B4F424Au

    struct win32_object;

    /* Releases the object (and frees it); returns FALSE with the last error set on failure. */
    typedef BOOL (*win32_object_close_t)(struct win32_object *obj);
    /* Waits up to ms milliseconds (INFINITE: no limit); returns WAIT_OBJECT_0, WAIT_TIMEOUT or
     * WAIT_FAILED. */
    typedef DWORD (*win32_object_wait_t)(struct win32_object *obj, DWORD ms);

    typedef struct win32_object
    {
        uint32_t magic;
        uint32_t kind;
        win32_object_close_t close;
        win32_object_wait_t wait;
    } win32_object;

    /* Fills the header of an object that is about to be handed out as a HANDLE. */
    void win32_object_init(win32_object *obj, uint32_t kind, win32_object_close_t close_fn,
                           win32_object_wait_t wait_fn);

    /* The object behind a handle, or NULL when the handle is null, INVALID_HANDLE_VALUE or not one
     * of ours. With kind != WIN32_OBJECT_NONE the object must also be of that kind. */
    win32_object *win32_object_from_handle(HANDLE h, uint32_t kind);

    BOOL CloseHandle(HANDLE h);

#ifdef __cplusplus
}
#endif

#endif
