/* The path of the running program. */
#ifndef QV_WIN32_LIBLOADERAPI_H
#define QV_WIN32_LIBLOADERAPI_H

#include <win32/base.h>
#include <win32/dylib.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Only the running program (module NULL) is supported: its full path, from /proc/self/exe,
     * widened to UTF-16 units, terminated. When the path does not fit in size units it is cut to
     * size - 1 units, terminated, the result is size and the last error ERROR_INSUFFICIENT_BUFFER.
     * 0 with the last error set when the path cannot be read or the module is not NULL. */
    DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size);

#ifdef __cplusplus
}
#endif

#endif
