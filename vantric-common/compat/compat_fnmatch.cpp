#include <compat/fnmatch.h>

#include <cstring>

namespace
{

/* Matches the one pattern element at p ("?", a "[set]", an escaped or a plain byte; never
 * "*") against the byte c. Returns the length of the element when it matches, else 0. A set
 * without its "]", the empty set and a trailing "\" never match. */
size_t match_element(const char *p, char c)
{
    switch (*p)
    {
        case '?':
            return 1;
        case '[':
        {
            const char *end = strchr(p + 1, ']');
            if (!end || end == p + 1)
                return 0;
            return memchr(p + 1, c, (size_t)(end - p - 1)) ? (size_t)(end - p) + 1 : 0;
        }
        case '\\':
            return p[1] && p[1] == c ? 2 : 0;
        default:
            return *p == c ? 1 : 0;
    }
}

} // namespace

int compat_fnmatch(const char *pattern, const char *text)
{
    /* Every element other than "*" matches exactly one byte, so when a try fails it is enough
     * to let the most recent star take one more byte: the answer is the same as trying the
     * rest of the pattern at every position after each star, without the exponential cost. */
    const char *p = pattern;
    const char *t = text;
    const char *star_p = nullptr;
    const char *star_t = nullptr;

    while (*t)
    {
        if (*p == '*')
        {
            while (*p == '*')
                p++;
            if (!*p)
                return 0;
            star_p = p;
            star_t = t;
            continue;
        }
        size_t len = *p ? match_element(p, *t) : 0;
        if (len)
        {
            p += len;
            t++;
            continue;
        }
        if (!star_p)
            return 1;
        p = star_p;
        t = ++star_t;
    }
    while (*p == '*')
        p++;
    return *p ? 1 : 0;
}
