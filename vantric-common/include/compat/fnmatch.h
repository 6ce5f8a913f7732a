#ifndef VANTRIC_COMPAT_FNMATCH_H
#define VANTRIC_COMPAT_FNMATCH_H

#ifdef __cplusplus
extern "C"
{
#endif

    /* Wildcard match with "*", "?", "[set]" (no ranges, no negation) and "\" escapes.
     * 0 when text matches pattern, 1 when it does not. */
    int compat_fnmatch(const char *pattern, const char *text);

#ifdef __cplusplus
}
#endif

#endif
