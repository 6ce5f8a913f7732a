/*
 * Finds a substring without regard to case by trying casencmp at each position. An empty needle
 * matches at the start, and the result points into the haystack itself.
 */
#include <compat/strcasestr.h>

#include <cctype>
#include <cstring>

int casencmp(const char *a, const char *b, size_t n)
{
    for (size_t i = 0; i < n; i++)
    {
        int ca = tolower((unsigned char)a[i]);
        int cb = tolower((unsigned char)b[i]);
        if (ca != cb)
            return ca - cb;
    }
    return 0;
}

char *strcasestr_vexa__(const char *haystack, const char *needle)
{
    size_t hay_len = strlen(haystack);
    size_t needle_len = strlen(needle);
    // Also keeps the unsigned subtraction below from wrapping.
    if (needle_len > hay_len)
        return nullptr;
    for (size_t i = 0; i <= hay_len - needle_len; i++)
    {
        if (!casencmp(haystack + i, needle, needle_len))
            return (char *)haystack + i;
    }
    return nullptr;
}
