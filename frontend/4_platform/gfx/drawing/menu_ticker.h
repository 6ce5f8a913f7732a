// Text tickers: a text too long for its field is cut with "..." or, while selected, scrolls
// (bouncing or looping), by characters or by lines.
#ifndef MENU_MENU_TICKER_H
#define MENU_MENU_TICKER_H

#include <cstddef>
#include <cstdint>

enum ticker_type_t
{
    TICKER_TYPE_BOUNCE = 0,
    TICKER_TYPE_LOOP = 1
};

struct ticker_text_info_t
{
    uint64_t idx;
    char *s;
    // Size of s in bytes; nothing is written past it.
    size_t s_size;
    const char *str;
    // Null means "   |   " (stored back).
    const char *spacer;
    size_t len;
    int type;
    bool selected;
};

struct font_handle_t;

struct ticker_smooth_info_t
{
    uint64_t idx;
    const char *src_str;
    const char *spacer;
    char *dst_str;
    unsigned *dst_str_width;
    unsigned *x_offset;
    // Null: every character is glyph_width pixels wide.
    font_handle_t *font;
    size_t dst_str_len;
    unsigned glyph_width;
    unsigned field_width;
    float font_scale;
    int type;
    bool selected;
};

struct ticker_line_info_t
{
    uint64_t idx;
    const char *str;
    char *s;
    size_t len;
    size_t line_len;
    size_t max_lines;
    int type;
};

struct ticker_line_smooth_info_t
{
    uint64_t idx;
    font_handle_t *font;
    const char *src_str;
    float *y_offset;
    char *dst_str;
    size_t dst_str_len;
    char *top_fade_str;
    size_t top_fade_str_len;
    float *top_fade_y_offset;
    float *top_fade_alpha;
    float *bottom_fade_y_offset;
    float *bottom_fade_alpha;
    char *bottom_fade_str;
    size_t bottom_fade_str_len;
    unsigned field_width;
    unsigned field_height;
    float font_scale;
    int type;
    bool fade_enabled;
};

// True while the text scrolls this frame.
bool ticker_text(ticker_text_info_t *info);
bool ticker_line(ticker_line_info_t *info);
// Scrolls by pixels, with a sub-character start offset (x_offset).
bool ticker_text_smooth(ticker_smooth_info_t *info);
// Scrolls a word-wrapped text by pixel lines, with a fading line above and below.
bool ticker_line_smooth(ticker_line_smooth_info_t *info);

#endif
