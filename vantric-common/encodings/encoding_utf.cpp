/*
 * Converts text between UTF-8, UTF-16 and a single-byte local encoding, and copies or walks UTF-8
 * by character. The allocating functions run a converter twice, first without output to measure
 * and then to fill a buffer of that size. Those working on wchar_t share the helpers in the
 * unnamed namespace, while utf16_conv_utf8 handles counted 16-bit input and reports malformed
 * surrogates instead of replacing them. Allocated results come from malloc or calloc and belong to
 * the caller.
 */
#include <encodings/utf.h>

#include <compat/strl.h>

#include <cstdlib>
#include <cstring>

namespace
{

/* The platform's code-page conversion services, as far as this module uses them: each
 * answers the length of the result including its terminator (the input is terminated), or 0
 * when the input cannot be converted. With a null output only the length is computed. */
enum code_page
{
    // Each byte stands for the code point of the same value, 0 to 0xFF.
    CODE_PAGE_ANSI,
    CODE_PAGE_UTF8
};

/* Strict UTF-8 decoding: overlong forms, surrogates, values above U+10FFFF and cut
 * sequences are refused. Returns the sequence length, 0 when malformed. */
size_t decode_utf8_strict(const unsigned char *s, uint32_t *cp)
{
    unsigned char lead = s[0];
    if (lead < 0x80)
    {
        *cp = lead;
        return 1;
    }
    size_t len;
    uint32_t value;
    uint32_t min;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms. For C3 A9 the lead
    // gives 3, and the next byte makes it (3 << 6) | 0x29 = 0xE9.
    if (lead >= 0xC2 && lead <= 0xDF)
    {
        len = 2;
        value = lead & 0x1F;
        min = 0x80;
    }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        len = 3;
        value = lead & 0x0F;
        min = 0x800;
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        len = 4;
        value = lead & 0x07;
        min = 0x10000;
    }
    else
        return 0;

    // The terminator is not a continuation byte, so a sequence cut by the end of the text stops
    // here without reading past it.
    for (size_t i = 1; i < len; i++)
    {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (s[i] & 0x3F);
    }
    // Catches what the lead byte alone cannot: E0 80 80 decodes to less than 0x800, and F4 90 80
    // 80 exceeds U+10FFFF.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *cp = value;
    return len;
}

// Writes 16-bit units even where wchar_t is wider. The output has no bound here, so it must have
// the room found by a measuring call with the same page.
size_t multibyte_to_wide(code_page page, const char *in, wchar_t *out)
{
    const unsigned char *s = (const unsigned char *)in;
    size_t units = 0;
    for (;;)
    {
        uint32_t cp;
        size_t len = 1;
        if (page == CODE_PAGE_ANSI)
            cp = *s;
        else
        {
            len = decode_utf8_strict(s, &cp);
            if (!len)
                return 0;
        }
        if (cp >= 0x10000)
        {
            if (out)
            {
                // U+1F600 less 0x10000 is 0xF600; its upper bits give 0xD83D and its lower ten
                // bits 0xDE00.
                out[units] = (wchar_t)(0xD800 + ((cp - 0x10000) >> 10));
                out[units + 1] = (wchar_t)(0xDC00 + ((cp - 0x10000) & 0x3FF));
            }
            units += 2;
        }
        else
        {
            if (out)
                out[units] = (wchar_t)cp;
            units++;
        }
        // Tested after storing, so the terminator is both written and counted.
        if (!cp)
            return units;
        s += len;
    }
}

/* Reads one code point from terminated wide text; an unpaired surrogate gives U+FFFD. */
uint32_t next_wide(const wchar_t **cursor)
{
    const wchar_t *w = *cursor;
    uint32_t unit = (uint32_t)w[0] & 0xFFFF;
    *cursor = w + 1;
    if (unit >= 0xD800 && unit <= 0xDBFF)
    {
        // Reading one unit ahead is within the text: the current unit is not the terminator. An
        // unpaired high surrogate uses up only itself, and the unit after it is decoded on the
        // next call.
        uint32_t low = (uint32_t)w[1] & 0xFFFF;
        if (low >= 0xDC00 && low <= 0xDFFF)
        {
            *cursor = w + 2;
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        return 0xFFFD;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF)
        return 0xFFFD;
    return unit;
}

// The counterpart of multibyte_to_wide, with the same measuring call and the same need for room in
// the output.
size_t wide_to_multibyte(code_page page, const wchar_t *in, char *out)
{
    size_t bytes = 0;
    for (;;)
    {
        uint32_t cp = next_wide(&in);
        unsigned char buf[4];
        size_t len;
        if (page == CODE_PAGE_ANSI)
        {
            // Code points above 0xFF have no byte in this page; a whole surrogate pair becomes a
            // single question mark.
            buf[0] = (unsigned char)(cp <= 0xFF ? cp : '?');
            len = 1;
        }
        else if (cp < 0x80)
        {
            buf[0] = (unsigned char)cp;
            len = 1;
        }
        else if (cp < 0x800)
        {
            buf[0] = (unsigned char)(0xC0 | (cp >> 6));
            buf[1] = (unsigned char)(0x80 | (cp & 0x3F));
            len = 2;
        }
        else if (cp < 0x10000)
        {
            // U+20AC becomes E2 82 AC.
            buf[0] = (unsigned char)(0xE0 | (cp >> 12));
            buf[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            buf[2] = (unsigned char)(0x80 | (cp & 0x3F));
            len = 3;
        }
        else
        {
            buf[0] = (unsigned char)(0xF0 | (cp >> 18));
            buf[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F));
            buf[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F));
            buf[3] = (unsigned char)(0x80 | (cp & 0x3F));
            len = 4;
        }
        if (out)
            memcpy(out + bytes, buf, len);
        bytes += len;
        if (!cp)
            return bytes;
    }
}

char *copy_text(const char *text)
{
    size_t len = strlen(text) + 1;
    char *copy = (char *)malloc(len);
    if (copy)
        memcpy(copy, text, len);
    return copy;
}

} // namespace

// Converts in_size units and writes no terminator. A null out only counts the bytes. It stops at
// the first unpaired surrogate and returns false, with out_chars giving the bytes produced before
// it.
bool utf16_conv_utf8(uint8_t *out, size_t *out_chars, const uint16_t *in, size_t in_size)
{
    size_t out_pos = 0;
    size_t in_pos = 0;
    bool ok = true;

    while (in_pos < in_size)
    {
        uint32_t value = in[in_pos++];
        if (value >= 0xD800 && value <= 0xDFFF)
        {
            // A low surrogate may not come first, and a high one needs a unit after it.
            if (value >= 0xDC00 || in_pos == in_size)
            {
                ok = false;
                break;
            }
            uint32_t low = in[in_pos];
            if (low < 0xDC00 || low > 0xDFFF)
            {
                ok = false;
                break;
            }
            in_pos++;
            value = (((value - 0xD800) << 10) | (low - 0xDC00)) + 0x10000;
        }

        if (value < 0x80)
        {
            if (out)
                out[out_pos] = (uint8_t)value;
            out_pos++;
            continue;
        }

        static const uint8_t lead_marks[] = {0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
        unsigned k = 1;
        // k is the number of continuation bytes: 1 below 0x800, 2 below 0x10000, otherwise 3, as
        // surrogate pairs end at 0x10FFFF. U+20AC gets k = 2 and the lead byte 2 + 0xE0 = 0xE2.
        for (uint32_t bits = 11; k < 5 && value >= (1u << bits); bits += 5)
            k++;
        if (out)
        {
            out[out_pos] = (uint8_t)((value >> (6 * k)) + lead_marks[k]);
            for (unsigned i = 1; i <= k; i++)
                out[out_pos + i] = (uint8_t)(0x80 | ((value >> (6 * (k - i))) & 0x3F));
        }
        out_pos += k + 1;
    }

    *out_chars = out_pos;
    return ok;
}

// Copies at most chars characters and d_len - 1 bytes, and returns the bytes copied without the
// terminator. With a null source d is left untouched.
size_t utf8cpy(char *d, size_t d_len, const char *s, size_t chars)
{
    if (!s || !d_len)
        return 0;

    const unsigned char *sb = (const unsigned char *)s;
    const unsigned char *end = sb;
    while (chars-- && *end)
    {
        end++;
        while ((*end & 0xC0) == 0x80)
            end++;
    }

    size_t len = (size_t)(end - sb);
    if (len > d_len - 1)
    {
        len = d_len - 1;
        // sb[len] is the first byte dropped; if it is a continuation byte, its character would be
        // split, so step back to the lead. Bytes 61 C3 A9 with d_len 3 keep only 61.
        while (len && (sb[len] & 0xC0) == 0x80)
            len--;
    }
    memcpy(d, s, len);
    d[len] = '\0';
    return len;
}

// Returns the next character and moves the pointer behind it. The terminator is stepped over too,
// so stop once 0 is returned.
uint32_t utf8_walk(const char **string)
{
    const unsigned char *s = (const unsigned char *)*string;
    uint32_t lead = *s++;
    if (lead < 0x80)
    {
        *string = (const char *)s;
        return lead;
    }
    unsigned follow = lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or three following
    // bytes.
    uint32_t result = lead & (0x3Fu >> follow);
    // Only continuation bytes belong to the character: a sequence cut short (by the terminator
    // or by another character) gives the replacement character and stops before that byte.
    for (unsigned i = 0; i < follow; i++, s++)
    {
        if ((*s & 0xC0) != 0x80)
        {
            *string = (const char *)s;
            return 0xFFFD;
        }
        result = (result << 6) | (*s & 0x3F);
    }
    *string = (const char *)s;
    return result;
}

// Takes zero-terminated input. On malformed text or a failed allocation it returns false and
// leaves s unchanged.
bool utf16_to_char_string(const uint16_t *in, char *s, size_t len)
{
    size_t units = 0;
    while (in[units])
        units++;

    size_t needed = 0;
    utf16_conv_utf8(nullptr, &needed, in, units);
    // The extra byte holds the terminator and keeps the request above zero for empty text.
    uint8_t *buf = (uint8_t *)calloc(needed + 1, 1);
    if (!buf)
        return false;

    size_t produced = 0;
    bool ok = utf16_conv_utf8(buf, &produced, in, units);
    if (ok)
    {
        buf[produced] = 0;
        strlcpy_vexa__(s, (const char *)buf, len);
    }
    free(buf);
    return ok;
}

char *local_to_utf8_string_alloc(const char *str)
{
    if (!str)
        return nullptr;

    size_t wide_len = multibyte_to_wide(CODE_PAGE_ANSI, str, nullptr);
    if (!wide_len)
        return copy_text(str);

    wchar_t *wide = (wchar_t *)calloc(wide_len + 2, sizeof(wchar_t));
    if (!wide)
        return nullptr;
    multibyte_to_wide(CODE_PAGE_ANSI, str, wide);
    // Empty input gives null, not an empty string.
    if (!wide[0])
    {
        free(wide);
        return nullptr;
    }

    size_t utf8_len = wide_to_multibyte(CODE_PAGE_UTF8, wide, nullptr);
    if (!utf8_len)
    {
        free(wide);
        return copy_text(str);
    }
    char *out = (char *)calloc(utf8_len + 1, 1);
    if (out)
        wide_to_multibyte(CODE_PAGE_UTF8, wide, out);
    free(wide);
    if (out && !out[0])
    {
        free(out);
        return nullptr;
    }
    return out;
}

// Null and empty input give null. Text that is not strict UTF-8 is read as a whole in the local
// page, so a lone byte E9 becomes U+00E9, but one bad byte also splits every valid sequence beside
// it into single bytes.
wchar_t *utf8_to_utf16_string_alloc(const char *str)
{
    if (!str || !*str)
        return nullptr;

    code_page page = CODE_PAGE_UTF8;
    size_t len = multibyte_to_wide(page, str, nullptr);
    if (!len)
    {
        page = CODE_PAGE_ANSI;
        len = multibyte_to_wide(page, str, nullptr);
        if (!len)
            return nullptr;
    }

    wchar_t *out = (wchar_t *)calloc(len, sizeof(wchar_t));
    if (out)
        multibyte_to_wide(page, str, out);
    return out;
}

// Null and empty input give null. Unpaired surrogates do not fail the conversion; they come out as
// U+FFFD.
char *utf16_to_utf8_string_alloc(const wchar_t *str)
{
    if (!str || !*str)
        return nullptr;

    code_page page = CODE_PAGE_UTF8;
    size_t len = wide_to_multibyte(page, str, nullptr);
    if (!len)
    {
        page = CODE_PAGE_ANSI;
        len = wide_to_multibyte(page, str, nullptr);
        if (!len)
            return nullptr;
    }

    char *out = (char *)calloc(len, 1);
    if (out)
        wide_to_multibyte(page, str, out);
    return out;
}
