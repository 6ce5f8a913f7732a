/* Win32 file functions over POSIX file descriptors. Paths are wide strings; '\' and '/' both
 * separate folders. Results and GetLastError codes follow the Win32 functions of the same names. */
#ifndef QV_PLATFORM_WIN32_FILEAPI_H
#define QV_PLATFORM_WIN32_FILEAPI_H

#include <win32/base.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u

    typedef struct _SECURITY_ATTRIBUTES
    {
        DWORD nLength;
        LPVOID lpSecurityDescriptor;
        BOOL bInheritHandle;
    } SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

    typedef struct _CREATEFILE2_EXTENDED_PARAMETERS
    {
        DWORD dwSize;
        DWORD dwFileAttributes;
        DWORD dwFileFlags;
        DWORD dwSecurityQosFlags;
        LPSECURITY_ATTRIBUTES lpSecurityAttributes;
        HANDLE hTemplateFile;
    } CREATEFILE2_EXTENDED_PARAMETERS, *LPCREATEFILE2_EXTENDED_PARAMETERS;

    /* Asynchronous I/O is not offered: an OVERLAPPED pointer must be null. */
    typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

    /* Opens or creates a file. INVALID_HANDLE_VALUE on failure. CREATE_ALWAYS and OPEN_ALWAYS on an
     * existing file succeed and set ERROR_ALREADY_EXISTS; otherwise a success sets ERROR_SUCCESS.
     */
    HANDLE CreateFile2(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                       DWORD creation_disposition, LPCREATEFILE2_EXTENDED_PARAMETERS params);
    BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
                  LPOVERLAPPED overlapped);
    BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
                   LPOVERLAPPED overlapped);
    BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER *new_position,
                          DWORD move_method);
    BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER *size);
    BOOL FlushFileBuffers(HANDLE file);
    BOOL SetEndOfFile(HANDLE file);
    BOOL DeleteFileW(LPCWSTR file_name);
    BOOL CreateDirectoryW(LPCWSTR path_name, LPSECURITY_ATTRIBUTES security);

    /* The POSIX descriptor behind a file handle, or -1 when the handle is not an open file. */
    int win32_file_descriptor(HANDLE file);

    /* Converts a wide path to UTF-8 with '/' separators into out (size bytes).
     * Returns false when the path is null or does not fit. */
    BOOL win32_path_to_utf8(LPCWSTR path, char *out, size_t size);

#ifdef __cplusplus
}
#endif

#endif
