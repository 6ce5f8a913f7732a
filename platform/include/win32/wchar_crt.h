/* The C runtime's wide-path functions over their POSIX forms. Paths are converted with the
 * layer's UTF-8 codec (win32/findapi.h); '\' and '/' both separate folders. */
#ifndef QV_PLATFORM_WIN32_WCHAR_CRT_H
#define QV_PLATFORM_WIN32_WCHAR_CRT_H

#include <stdint.h>
#include <stdio.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* What the stat functions report. */
    struct _stat64
    {
        uint32_t st_mode; /* the POSIX mode bits */
        int64_t st_size;
    };

    /* 0 when the path can be queried, -1 otherwise (errno set). */
    int _stat64(const char *path, struct _stat64 *buffer);
    int _wstat64(const wchar_t *path, struct _stat64 *buffer);
    /* Creates one folder (mode 0777 before the umask): 0, or -1 with errno set. */
    int _wmkdir(const wchar_t *path);
    /* fopen with a wide path and a wide mode. */
    FILE *_wfopen(const wchar_t *path, const wchar_t *mode);
    /* rename and remove with wide paths: 0, or -1 with errno set. */
    int _wrename(const wchar_t *old_name, const wchar_t *new_name);
    int _wremove(const wchar_t *path);

#ifdef __cplusplus
}
#endif

#endif
