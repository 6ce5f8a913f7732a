/* Library loading over dlopen, and the system's messages for error codes. */
#ifndef QV_WIN32_DYLIB_H
#define QV_WIN32_DYLIB_H

#include <win32/base.h>

#include <stdarg.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef void *HMODULE;
    typedef void (*FARPROC)(void);

    /* Loads a library. A relative path is taken relative to the package root, which is the folder
     * of the running program. NULL with the last error set on failure (ERROR_MOD_NOT_FOUND for a
     * missing file, ERROR_BAD_EXE_FORMAT for a file that is not a loadable library). */
    HMODULE LoadPackagedLibrary(LPCWSTR file_name, DWORD reserved);
    /* NULL with ERROR_PROC_NOT_FOUND when the symbol is missing. */
    FARPROC GetProcAddress(HMODULE module, LPCSTR name);
    BOOL FreeLibrary(HMODULE module);

    /* The package root used for relative library paths, ending with '/'. */
    const char *win32_package_root(void);

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u

#define LANG_ENGLISH 0x09u
#define SUBLANG_ENGLISH_US 0x01u
#define SUBLANG_DEFAULT 0x01u
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))

/* Only FORMAT_MESSAGE_FROM_SYSTEM (with IGNORE_INSERTS) into a caller buffer is supported. The
 * system message for an error code, or 0 with ERROR_MR_MID_NOT_FOUND when there is none. The
 * message of the last failed dlopen/dlsym of the calling thread is used for ERROR_MOD_NOT_FOUND,
 * ERROR_BAD_EXE_FORMAT and ERROR_PROC_NOT_FOUND when one is known. */
#define ERROR_MR_MID_NOT_FOUND 317u
    DWORD FormatMessageA(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id,
                         LPSTR buffer, DWORD size, va_list *arguments);

#ifdef __cplusplus
}
#endif

#endif
