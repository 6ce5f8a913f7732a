#ifndef VANTRIC_COMPAT_STRL_H
#define VANTRIC_COMPAT_STRL_H

#include <stddef.h>
/* Before the macros below, so that a C library that declares its own strlcpy keeps it. */
#include <string.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Bounded copy: copies at most size-1 bytes and always terminates dest when size is not 0.
     * Returns strlen(source), so that a result >= size means the copy was cut. */
    size_t strlcpy_vexa__(char *dest, const char *source, size_t size);

    /* Bounded append: appends at most size-strlen(dest)-1 bytes and terminates. Returns
     * strlen(dest) + strlen(source) in every case; nothing is written when dest is already full. */
    size_t strlcat_vexa__(char *dest, const char *source, size_t size);

#ifdef __cplusplus
}
#endif

#ifndef strlcpy
#define strlcpy(dst, src, size) strlcpy_vexa__((dst), (src), (size))
#endif
#ifndef strlcat
#define strlcat(dst, src, size) strlcat_vexa__((dst), (src), (size))
#endif

#endif
