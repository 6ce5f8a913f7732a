#ifndef VANTRIC_COMPAT_STRCASESTR_H
#define VANTRIC_COMPAT_STRCASESTR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Compares exactly n bytes ignoring case (does not stop at NUL). */
    int casencmp(const char *a, const char *b, size_t n);

    /* First occurrence of needle in haystack ignoring case; an empty needle yields haystack. */
    char *strcasestr_vexa__(const char *haystack, const char *needle);

#ifdef __cplusplus
}
#endif

#endif
