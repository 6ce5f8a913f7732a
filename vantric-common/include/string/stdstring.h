#ifndef VANTRIC_STRING_STDSTRING_H
#define VANTRIC_STRING_STDSTRING_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <compat/strl.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* Class bits of every byte value, shared by the library's parsers. Bytes from 128 up have
     * no class. Whitespace is exactly tab, line feed, carriage return and space. */
    enum
    {
        CHAR_CLASS_XDIGIT = 1 << 0,
        CHAR_CLASS_UPPER = 1 << 1,
        CHAR_CLASS_LOWER = 1 << 2,
        CHAR_CLASS_UNDERSCORE = 1 << 3,
        CHAR_CLASS_ALPHA = 1 << 5,
        CHAR_CLASS_DIGIT = 1 << 6,
        CHAR_CLASS_SPACE = 1 << 7
    };

    extern const unsigned char char_class_table[256];

    static inline bool char_is_space(int c)
    {
        return (char_class_table[(unsigned char)c] & CHAR_CLASS_SPACE) != 0;
    }

    static inline bool char_is_digit(int c)
    {
        return (char_class_table[(unsigned char)c] & CHAR_CLASS_DIGIT) != 0;
    }

    static inline bool char_is_xdigit(int c)
    {
        return (char_class_table[(unsigned char)c] & CHAR_CLASS_XDIGIT) != 0;
    }

    static inline bool char_is_alpha(int c)
    {
        return (char_class_table[(unsigned char)c] & CHAR_CLASS_ALPHA) != 0;
    }

    static inline bool char_is_alnum(int c)
    {
        return (char_class_table[(unsigned char)c] & (CHAR_CLASS_ALPHA | CHAR_CLASS_DIGIT)) != 0;
    }

    static inline bool char_is_upper(int c)
    {
        return (char_class_table[(unsigned char)c] & CHAR_CLASS_UPPER) != 0;
    }

    static inline bool char_is_lower(int c)
    {
        return (char_class_table[(unsigned char)c] & CHAR_CLASS_LOWER) != 0;
    }

    /* Predicates: null pointers answer false (true for emptiness). */
    static inline bool string_is_empty(const char *text)
    {
        return !text || !*text;
    }

    static inline bool string_is_equal(const char *a, const char *b)
    {
        return a && b && strcmp(a, b) == 0;
    }

    bool string_is_equal_noncase(const char *a, const char *b);
    bool string_starts_with(const char *text, const char *prefix);
    bool string_starts_with_n(const char *text, const char *prefix, size_t n);
    bool string_ends_with(const char *text, const char *suffix);

    /* New heap string with every non-overlapping occurrence of pattern (not empty) replaced,
     * left to right; a plain copy when pattern or replacement is null; null when memory is short.
     */
    char *string_replace_substring(const char *in, const char *pattern, const char *replacement);

    /* Removes whitespace at both ends in place; returns text. */
    char *string_trim_whitespace(char *text);

    /* Copies src into dst with line feeds so that lines hold at most line_width characters,
     * breaking at spaces; with max_lines above 0 no more than max_lines lines are made.
     * wide_glyph_width is ignored here; it exists so both wrap functions share one shape.
     * dst is always terminated (when dst_size is not 0): when src does not fit, dst becomes empty.
     */
    void word_wrap(char *dst, size_t dst_size, const char *src, int line_width,
                   int wide_glyph_width, unsigned max_lines);

    /* The same for scripts with wide glyphs (characters of three or more bytes), whose width is
     * wide_glyph_width percent of a normal glyph and which may be broken between. */
    void word_wrap_wide(char *dst, size_t dst_size, const char *src, int line_width,
                        int wide_glyph_width, unsigned max_lines);

    /* Heap copy of the text from *cursor up to the delimiter string; the cursor moves behind
     * it, or becomes null when there was none. Empty tokens are returned. Null when *cursor is
     * null or memory is short. */
    char *string_tokenize(char **cursor, const char *delim);

#ifdef __cplusplus
}
#endif

#endif
