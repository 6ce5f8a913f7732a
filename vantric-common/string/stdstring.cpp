#include <string/stdstring.h>

#include <encodings/utf.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr unsigned char class_of(int c)
{
    unsigned char bits = 0;
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))
        bits |= CHAR_CLASS_XDIGIT;
    if (c >= 'A' && c <= 'Z')
        bits |= CHAR_CLASS_UPPER | CHAR_CLASS_ALPHA;
    if (c >= 'a' && c <= 'z')
        bits |= CHAR_CLASS_LOWER | CHAR_CLASS_ALPHA;
    if (c == '_')
        bits |= CHAR_CLASS_UNDERSCORE;
    if (c >= '0' && c <= '9')
        bits |= CHAR_CLASS_DIGIT;
    if (c == '\t' || c == '\n' || c == '\r' || c == ' ')
        bits |= CHAR_CLASS_SPACE;
    return bits;
}

struct class_table
{
    unsigned char bits[256];
    constexpr class_table() : bits()
    {
        for (int c = 0; c < 256; c++)
            bits[c] = class_of(c);
    }
};

constexpr class_table table_data;

/* Length of the UTF-8 character at s: the lead byte and every continuation byte behind it. */
size_t utf8_char_len(const char *s)
{
    size_t n = 1;
    while ((s[n] & 0xC0) == 0x80)
        n++;
    return n;
}

/* Bounded copy of the rest of a text that never ends inside a character. */
void copy_rest(char *d, size_t room, const char *s)
{
    utf8cpy(d, room, s, SIZE_MAX);
}

size_t width_of(int line_width)
{
    return line_width > 0 ? (size_t)line_width : 0;
}

} // namespace

extern "C" const unsigned char char_class_table[256] = {
#define ROW(b)                                                                                     \
    table_data.bits[b + 0], table_data.bits[b + 1], table_data.bits[b + 2],                        \
        table_data.bits[b + 3], table_data.bits[b + 4], table_data.bits[b + 5],                    \
        table_data.bits[b + 6], table_data.bits[b + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

bool string_is_equal_noncase(const char *a, const char *b)
{
    if (!a || !b)
        return false;
    if (a == b)
        return true;
    for (; *a && tolower((unsigned char)*a) == tolower((unsigned char)*b); a++, b++)
    {
    }
    return tolower((unsigned char)*a) == tolower((unsigned char)*b);
}

bool string_starts_with(const char *text, const char *prefix)
{
    return text && prefix && strncmp(text, prefix, strlen(prefix)) == 0;
}

bool string_starts_with_n(const char *text, const char *prefix, size_t n)
{
    return text && prefix && strncmp(text, prefix, n) == 0;
}

bool string_ends_with(const char *text, const char *suffix)
{
    if (!text || !suffix)
        return false;
    size_t text_len = strlen(text);
    size_t suffix_len = strlen(suffix);
    return text_len >= suffix_len && memcmp(text + text_len - suffix_len, suffix, suffix_len) == 0;
}

char *string_replace_substring(const char *in, const char *pattern, const char *replacement)
{
    size_t in_len = strlen(in);
    if (!pattern || !replacement || !*pattern)
    {
        char *copy = (char *)malloc(in_len + 1);
        if (copy)
            memcpy(copy, in, in_len + 1);
        return copy;
    }

    size_t pattern_len = strlen(pattern);
    size_t replacement_len = strlen(replacement);
    size_t count = 0;
    for (const char *p = strstr(in, pattern); p; p = strstr(p + pattern_len, pattern))
        count++;

    size_t out_len = in_len - count * pattern_len + count * replacement_len;
    char *out = (char *)malloc(out_len + 1);
    if (!out)
        return nullptr;

    char *d = out;
    const char *s = in;
    for (const char *p = strstr(s, pattern); p; p = strstr(s, pattern))
    {
        memcpy(d, s, (size_t)(p - s));
        d += p - s;
        memcpy(d, replacement, replacement_len);
        d += replacement_len;
        s = p + pattern_len;
    }
    memcpy(d, s, strlen(s) + 1);
    return out;
}

char *string_trim_whitespace(char *text)
{
    if (string_is_empty(text))
        return text;

    size_t len = strlen(text);
    while (len && char_is_space(text[len - 1]))
        len--;
    text[len] = '\0';

    size_t start = 0;
    while (start < len && char_is_space(text[start]))
        start++;
    if (start)
        memmove(text, text + start, len - start + 1);
    return text;
}

void word_wrap(char *dst, size_t dst_size, const char *src, int line_width, int wide_glyph_width,
               unsigned max_lines)
{
    (void)wide_glyph_width;
    if (!dst || !dst_size)
        return;
    size_t src_len = strlen(src);
    if (dst_size < src_len + 1)
    {
        /* The wrapped text has the length of src; a buffer that cannot hold it gets an empty
         * text rather than being left unterminated. */
        dst[0] = '\0';
        return;
    }

    size_t width = width_of(line_width);
    if (src_len < width)
    {
        memcpy(dst, src, src_len + 1);
        return;
    }

    /* Breaks only replace spaces, so dst stays as long as src and a position in dst is the
     * same offset in src. */
    const char *s = src;
    char *d = dst;
    char *last_space = nullptr;
    size_t counter = 0;
    unsigned lines = 1;

    while (*s)
    {
        size_t char_len = utf8_char_len(s);
        counter++;

        if (*s == ' ')
            last_space = d;
        else if (*s == '\n')
        {
            counter = 0;
            lines++;
            if (strlen(s) <= width)
            {
                memcpy(d, s, strlen(s) + 1);
                return;
            }
        }

        memcpy(d, s, char_len);
        d += char_len;
        s += char_len;

        if (counter >= width)
        {
            counter = 0;
            if (last_space && (max_lines == 0 || lines < max_lines))
            {
                s = src + (last_space - dst) + 1;
                d = last_space + 1;
                *last_space = '\n';
                lines++;
                last_space = nullptr;
                if (strlen(s) < width)
                {
                    memcpy(d, s, strlen(s) + 1);
                    return;
                }
            }
        }
    }
    *d = '\0';
}

void word_wrap_wide(char *dst, size_t dst_size, const char *src, int line_width,
                    int wide_glyph_width, unsigned max_lines)
{
    if (!dst || !dst_size)
        return;

    size_t width = width_of(line_width);
    if (strlen(src) < width)
    {
        copy_rest(dst, dst_size, src);
        return;
    }

    /* A break in front of a wide glyph inserts a byte, so positions in dst and src are
     * remembered separately. */
    const char *s = src;
    char *d = dst;
    char *dst_end = dst + dst_size;
    char *line_start = dst;
    char *last_space = nullptr;
    const char *last_space_src = nullptr;
    char *last_wide = nullptr;
    const char *last_wide_src = nullptr;
    long long counter = 0;
    long long limit = (long long)width * 100;
    unsigned lines = 1;

    while (*s)
    {
        size_t char_len = utf8_char_len(s);
        if (char_len >= (size_t)(dst_end - d))
            break;

        if (char_len >= 3)
        {
            counter += wide_glyph_width;
            last_wide = d;
            last_wide_src = s;
        }
        else
            counter += 100;

        if (*s == ' ')
        {
            last_space = d;
            last_space_src = s;
        }
        else if (*s == '\n')
        {
            counter = 0;
            lines++;
            line_start = d + 1;
            if (strlen(s) <= width)
            {
                copy_rest(d, (size_t)(dst_end - d), s);
                return;
            }
        }

        memcpy(d, s, char_len);
        d += char_len;
        s += char_len;

        if (counter < limit)
            continue;
        counter = 0;
        if (max_lines != 0 && lines >= max_lines)
            continue;

        /* A wide glyph that already begins its line is not moved: breaking in front of it
         * again would only add empty lines. */
        if (last_wide && last_wide <= line_start)
            last_wide = nullptr;

        if (last_wide && (!last_space || last_wide > last_space))
        {
            if (dst_end - last_wide < 2)
            {
                d = last_wide;
                break;
            }
            d = last_wide;
            *d++ = '\n';
            s = last_wide_src;
            line_start = d;
            lines++;
            last_wide = nullptr;
            if (strlen(s) <= width)
            {
                copy_rest(d, (size_t)(dst_end - d), s);
                return;
            }
        }
        else if (last_space)
        {
            *last_space = '\n';
            d = last_space + 1;
            s = last_space_src + 1;
            line_start = d;
            lines++;
            last_space = nullptr;
            if (strlen(s) < width)
            {
                copy_rest(d, (size_t)(dst_end - d), s);
                return;
            }
        }
    }
    *d = '\0';
}

char *string_tokenize(char **cursor, const char *delim)
{
    if (!cursor || !*cursor || !delim)
        return nullptr;

    const char *start = *cursor;
    const char *found = *delim ? strstr(start, delim) : nullptr;
    size_t len = found ? (size_t)(found - start) : strlen(start);
    char *token = (char *)malloc(len + 1);
    if (!token)
        return nullptr;
    memcpy(token, start, len);
    token[len] = '\0';
    *cursor = found ? (char *)found + strlen(delim) : nullptr;
    return token;
}
