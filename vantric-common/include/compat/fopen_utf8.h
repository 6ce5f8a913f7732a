#ifndef VANTRIC_COMPAT_FOPEN_UTF8_H
#define VANTRIC_COMPAT_FOPEN_UTF8_H

#include <stdio.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Opens a file whose path and mode are UTF-8; null when either cannot be converted or the
     * open fails. */
    FILE *fopen_utf8(const char *path, const char *mode);

#ifdef __cplusplus
}
#endif

#endif
