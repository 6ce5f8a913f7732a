/*
 * Provides case-blind comparison, string duplication and reentrant tokenizing on plain C strings.
 * The tokenizer writes terminators into the caller's text and keeps its place in the caller's
 * cursor, so the text must be writable.
 */
#include <compat/posix_string.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

int vexa_strcasecmp__(const char *a, const char *b)
{
    for (;; a++, b++)
    {
        int ca = tolower((unsigned char)*a);
        int cb = tolower((unsigned char)*b);
        if (ca != cb || !ca)
            return ca - cb;
    }
}

char *vexa_strdup__(const char *text)
{
    size_t len = strlen(text) + 1;
    char *copy = (char *)malloc(len);
    if (copy)
        memcpy(copy, text, len);
    return copy;
}

// Pass the text first, then null to continue. With "," as delimiter, ",a,,b" gives "a", "b", then
// null.
char *vexa_strtok_r__(char *text, const char *delim, char **cursor)
{
    if (!cursor || !delim)
        return nullptr;
    if (text)
        *cursor = text;
    char *pos = *cursor;
    if (!pos)
        return nullptr;

    /* Skip (and blank) leading delimiters; an empty token is never returned. */
    while (*pos && strchr(delim, *pos))
        *pos++ = '\0';
    if (!*pos)
    {
        *cursor = pos;
        return nullptr;
    }

    char *token = pos;
    while (*pos && !strchr(delim, *pos))
        pos++;
    if (*pos)
        *pos++ = '\0';
    *cursor = pos;
    return token;
}
