/* Common Win32 types, error codes and kernel handles of the Linux platform layer. */
#ifndef QV_PLATFORM_WIN32_BASE_H
#define QV_PLATFORM_WIN32_BASE_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Maps the Win32 type names onto C types, mostly of fixed width, so LONG stays 32 bits even where
   a Linux long has 64. WCHAR follows wchar_t, 32 bits on Linux, so wide text is not an array of
   16-bit units. A HANDLE is an untyped pointer, and one function closes every kind of kernel
   object through the record it starts with. */
typedef int BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef wchar_t WCHAR;
typedef const WCHAR *LPCWSTR;
typedef WCHAR *LPWSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef DWORD *LPDWORD;
typedef void *HANDLE;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t SIZE_T;

typedef union _LARGE_INTEGER
{
    /* The halves overlay QuadPart in little-endian order: a QuadPart of 0x100000002 reads as
       LowPart 2 and HighPart 1, and the sign sits in HighPart. */
    struct
    {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* All bits set, hence not null: a null test alone does not catch it. */
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

/* System error codes. */
#define ERROR_SUCCESS 0u
#define ERROR_FILE_NOT_FOUND 2u
#define ERROR_PATH_NOT_FOUND 3u
#define ERROR_TOO_MANY_OPEN_FILES 4u
#define ERROR_ACCESS_DENIED 5u
#define ERROR_INVALID_HANDLE 6u
#define ERROR_NOT_ENOUGH_MEMORY 8u
#define ERROR_OUTOFMEMORY 14u
#define ERROR_WRITE_PROTECT 19u
#define ERROR_SHARING_VIOLATION 32u
#define ERROR_HANDLE_EOF 38u
#define ERROR_NOT_SUPPORTED 50u
#define ERROR_FILE_EXISTS 80u
#define ERROR_INVALID_PARAMETER 87u
#define ERROR_BROKEN_PIPE 109u
#define ERROR_DISK_FULL 112u
#define ERROR_INSUFFICIENT_BUFFER 122u
#define ERROR_INVALID_NAME 123u
#define ERROR_NEGATIVE_SEEK 131u
#define ERROR_DIR_NOT_EMPTY 145u
#define ERROR_BUSY 170u
#define ERROR_ALREADY_EXISTS 183u
#define ERROR_FILENAME_EXCED_RANGE 206u
#define ERROR_DIRECTORY 267u
/* memoryapi.h defines this macro too, which C accepts only while both definitions stay identical. */
#define ERROR_NOACCESS 998u
#define ERROR_GEN_FAILURE 31u

/* Every kernel object behind a HANDLE starts with this record; CloseHandle calls destroy. */
struct win32_object
{
    void (*destroy)(struct win32_object *object);
};

BOOL CloseHandle(HANDLE handle);
DWORD GetLastError(void);
void SetLastError(DWORD code);

/* The Win32 error code closest to a POSIX errno value. */
DWORD win32_error_from_errno(int err);

#ifdef __cplusplus
}
#endif

#endif
