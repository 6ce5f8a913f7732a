#include <compat/fnmatch.h>

#include <cstring>

int compat_fnmatch(const char *pattern, const char *text)
{
    for (;; pattern++, text++)
    {
        if (!*pattern)
            return *text ? 1 : 0;

        if (*pattern == '*')
        {
            while (*pattern == '*')
                pattern++;
            if (!*pattern)
                return 0;
            for (; *text; text++)
            {
                if (compat_fnmatch(pattern, text) == 0)
                    return 0;
            }
            /* What follows the stars is not a star, so it cannot match the empty rest. */
            return 1;
        }

        if (!*text)
            return 1;

        switch (*pattern)
        {
            case '?':
                break;
            case '[':
            {
                const char *end = strchr(pattern + 1, ']');
                if (!end || end == pattern + 1)
                    return 1;
                if (!memchr(pattern + 1, *text, (size_t)(end - pattern - 1)))
                    return 1;
                pattern = end;
                break;
            }
            case '\\':
                pattern++;
                if (!*pattern || *pattern != *text)
                    return 1;
                break;
            default:
                if (*pattern != *text)
                    return 1;
                break;
        }
    }
}
