/* Memory protection over mprotect, and the two views of a block of generated code: executable
 * in place, writable at a second address. */
#ifndef QV_PLATFORM_WIN32_MEMORYAPI_H
#define QV_PLATFORM_WIN32_MEMORYAPI_H

#include <win32/base.h>

#ifdef __cplusplus
extern "C"
{
#endif

#ifndef PAGE_READONLY
#define PAGE_READONLY 0x02u
#endif
#ifndef PAGE_READWRITE
#define PAGE_READWRITE 0x04u
#endif
#define PAGE_EXECUTE_READ 0x20u
#define PAGE_EXECUTE_READWRITE 0x40u

#define ERROR_NOACCESS 998u
#define ERROR_INVALID_ADDRESS 487u

    /* Changes the protection of every page that [address, address + size) touches. The
     * previous protection of the first page goes to *old_protect. FALSE with the last error set
     * when the protection is not one of PAGE_READONLY, PAGE_READWRITE, PAGE_EXECUTE_READ and
     * PAGE_EXECUTE_READWRITE (ERROR_INVALID_PARAMETER), old_protect is null (ERROR_NOACCESS) or
     * a page is not mapped (ERROR_INVALID_ADDRESS). */
    BOOL VirtualProtect(LPVOID address, SIZE_T size, DWORD new_protect, LPDWORD old_protect);

    /* Replaces the pages of [address, address + size) (page-aligned) with a shared memory
     * object mapped there read+execute, and maps the same object read+write at a second
     * address, returned in *writable. Whatever the range held is copied into it. FALSE with the
     * last error set when the object or either view cannot be made; the range is then left as
     * it was. */
    BOOL CreateCodeViews(LPVOID address, SIZE_T size, LPVOID *writable);
    /* As CreateCodeViews, but what the range held is dropped: both views start as zeros, and
     * the range's pages are never read (a large range costs no more than its mapping). */
    BOOL CreateEmptyCodeViews(LPVOID address, SIZE_T size, LPVOID *writable);
    /* Unmaps the writable view and gives the range back as private read+write memory (zeroed). */
    BOOL ReleaseCodeViews(LPVOID address, SIZE_T size, LPVOID writable);

#ifdef __cplusplus
}
#endif

#endif
