/*
 * Bounded copy and append that terminate the result when there is room. Both return the length the
 * full result would need, so a return of size or more means the text was cut.
 */
#include <compat/strl.h>

#include <cstring>

size_t strlcpy_vexa__(char *dest, const char *source, size_t size)
{
    size_t src_len = strlen(source);
    if (size)
    {
        size_t n = src_len < size - 1 ? src_len : size - 1;
        memcpy(dest, source, n);
        dest[n] = '\0';
    }
    return src_len;
}

size_t strlcat_vexa__(char *dest, const char *source, size_t size)
{
    size_t len = strnlen(dest, size);
    size_t src_len = strlen(source);
    if (len < size)
    {
        size_t room = size - len - 1;
        size_t n = src_len < room ? src_len : room;
        memcpy(dest + len, source, n);
        dest[len + n] = '\0';
    }
    return len + src_len;
}
