#ifndef VANTRIC_COMPAT_POSIX_STRING_H
#define VANTRIC_COMPAT_POSIX_STRING_H

#include <stddef.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Case-insensitive comparison (tolower of each byte); the difference of the first two
     * differing lowered bytes, 0 when equal. */
    int vexa_strcasecmp__(const char *a, const char *b);

    /* Heap copy of text (not null); null when memory is short. */
    char *vexa_strdup__(const char *text);

    /* Re-entrant tokenizer over a set of delimiter bytes. Empty tokens are never returned.
     * Null at the end, or when delim or cursor is null. */
    char *vexa_strtok_r__(char *text, const char *delim, char **cursor);

#ifdef __cplusplus
}
#endif

#endif
