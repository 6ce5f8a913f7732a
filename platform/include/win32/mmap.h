/* Win32 file mappings over mmap: a mapping object for an open file, views of it, and their
 * release. Views are whole-file or prefix views starting at offset 0 or a page multiple. */
#ifndef QV_PLATFORM_WIN32_MMAP_H
#define QV_PLATFORM_WIN32_MMAP_H

#include <win32/base.h>
#include <win32/fileapi.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

    /* A mapping of the file's first maximum_size bytes (0: its current size). Null on failure,
     * with the last error set (ERROR_FILE_INVALID for an empty file, as on Windows). */
    HANDLE CreateFileMappingFromApp(HANDLE file, LPSECURITY_ATTRIBUTES attributes,
                                    ULONG page_protection, ULONGLONG maximum_size, LPCWSTR name);
    /* Maps bytes_to_map bytes (0: the whole mapping) at offset; null on failure. The view
     * stays valid after the mapping handle is closed. */
    LPVOID MapViewOfFileFromApp(HANDLE mapping, ULONG desired_access, ULONGLONG offset,
                                SIZE_T bytes_to_map);
    BOOL UnmapViewOfFile(LPCVOID base);

#define ERROR_FILE_INVALID 1006u

#ifdef __cplusplus
}
#endif

#endif
