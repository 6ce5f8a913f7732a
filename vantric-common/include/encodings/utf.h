#ifndef VANTRIC_ENCODINGS_UTF_H
#define VANTRIC_ENCODINGS_UTF_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Wide strings at the platform boundary are wchar_t arrays holding UTF-16 code units (one unit
     * per element, surrogate pairs for characters beyond U+FFFF), terminated by a 0 unit, as the
     * platform interfaces expect them. The "ANSI" code page is ISO-8859-1 here. */

    /* Encodes in_size UTF-16 units as UTF-8 into out, or only counts when out is null. *out_chars
     * receives the number of bytes produced (up to the failure point). False at a malformed
     * surrogate. No terminator is written. */
    bool utf16_conv_utf8(uint8_t *out, size_t *out_chars, const uint16_t *in, size_t in_size);

    /* Copies at most chars characters and at most d_len-1 bytes of s into d without cutting a
     * character, and terminates d. Returns the bytes copied; 0 (d untouched) when s is null. */
    size_t utf8cpy(char *d, size_t d_len, const char *s, size_t chars);

    /* Decodes the character at *string and moves *string past it. A character cut short by a byte
     * that does not continue it (the terminator included) gives U+FFFD, and *string stops at
     * that byte. */
    uint32_t utf8_walk(const char **string);

    /* Converts the terminated UTF-16 text in to UTF-8 and copies it into s bounded by len.
     * False (s untouched) at a malformed surrogate or when memory is short. */
    bool utf16_to_char_string(const uint16_t *in, char *s, size_t len);

    /* New heap UTF-8 text from text in the ANSI code page; a plain copy when it cannot be
     * converted; null for empty text or when memory is short. */
    char *local_to_utf8_string_alloc(const char *str);

    /* New heap wide text; null for null or empty text. Text that is not valid UTF-8 is read in
     * the ANSI code page. */
    wchar_t *utf8_to_utf16_string_alloc(const char *str);

    /* New heap UTF-8 text from wide text; null for null or empty text. Unpaired surrogates become
     * U+FFFD. */
    char *utf16_to_utf8_string_alloc(const wchar_t *str);

#ifdef __cplusplus
}
#endif

#endif
