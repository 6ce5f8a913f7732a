// The character tickers.
#include "menu/menu_ticker.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <encodings/utf.h>
#include <compat/strl.h>
#include <string/stdstring.h>

#include "menu/menu_animation.h"

namespace
{

const char *const default_spacer = "   |   ";

size_t char_count(const char *s)
{
    size_t n = 0;
    for (; *s; s++)
        n += ((unsigned char)*s & 0xC0) != 0x80;
    return n;
}

// The byte offset of character n.
const char *char_at(const char *s, size_t n)
{
    while (*s && n)
    {
        s++;
        while (((unsigned char)*s & 0xC0) == 0x80)
            s++;
        n--;
    }
    return s;
}

// Appends n characters of src to dst (size bytes in all), at a character boundary.
void append_chars(char *dst, size_t size, const char *src, size_t n)
{
    size_t used = std::strlen(dst);
    if (used + 1 >= size)
        return;
    utf8cpy(dst + used, size - used, src, n);
}

} // namespace

bool ticker_text(ticker_text_info_t *info)
{
    if (!info || !info->s || !info->s_size)
        return false;
    info->s[0] = '\0';
    if (!info->str)
        return false;
    if (!info->spacer)
        info->spacer = default_spacer;
    size_t n = char_count(info->str);
    size_t len = info->len;
    if (n <= len)
    {
        utf8cpy(info->s, info->s_size, info->str, n);
        return false;
    }
    if (!info->selected)
    {
        // A field of fewer than three characters shows only what fits of the dots.
        utf8cpy(info->s, info->s_size, info->str, len > 3 ? len - 3 : 0);
        append_chars(info->s, info->s_size, "...", len < 3 ? len : 3);
        return false;
    }
    if (info->type != TICKER_TYPE_LOOP)
    {
        size_t excess = n - len;
        uint64_t phase = info->idx % (2 * excess + 4);
        size_t offset;
        if (phase < 2)
            offset = 0;
        else if (phase < excess + 2)
            offset = (size_t)phase - 2;
        else if (phase < excess + 4)
            offset = excess;
        else
            offset = 2 * excess + 4 - (size_t)phase;
        utf8cpy(info->s, info->s_size, char_at(info->str, offset), len);
    }
    else
    {
        size_t m = char_count(info->spacer);
        size_t phase = (size_t)(info->idx % (n + m));
        size_t w1 = phase < n ? n - phase : 0;
        if (w1 > len)
            w1 = len;
        size_t spacer_off = phase > n ? phase - n : 0;
        // What is left of the spacer, within what is left of the field (a field narrower than
        // the spacer never gives a negative width).
        size_t spacer_left = m > spacer_off ? m - spacer_off : 0;
        size_t w2 = len - w1 < spacer_left ? len - w1 : spacer_left;
        size_t w3 = len > w1 + w2 ? len - (w1 + w2) : 0;
        if (w1)
            utf8cpy(info->s, info->s_size, char_at(info->str, phase < n ? phase : 0), w1);
        if (w2)
            append_chars(info->s, info->s_size, char_at(info->spacer, spacer_off), w2);
        if (w3)
            append_chars(info->s, info->s_size, info->str, w3);
    }
    anim_get_ptr()->ticker_is_active = true;
    return true;
}

bool ticker_line(ticker_line_info_t *info)
{
    if (!info)
        return false;
    if (info->s && info->len)
        info->s[0] = '\0';
    if (!info->str || !*info->str || !info->line_len || !info->max_lines || !info->s || !info->len)
        return false;
    size_t wrapped_size = std::strlen(info->str) + 11;
    std::vector<char> wrapped(wrapped_size);
    word_wrap(wrapped.data(), wrapped_size, info->str, (int)info->line_len, 100, 0);
    std::vector<std::string> lines;
    for (const char *p = wrapped.data(); *p;)
    {
        const char *nl = std::strchr(p, '\n');
        size_t l = nl ? (size_t)(nl - p) : std::strlen(p);
        if (l)
            lines.emplace_back(p, l);
        p += l + (nl ? 1 : 0);
    }
    if (lines.empty())
        return false;
    size_t L = lines.size();
    if (L <= info->max_lines)
    {
        strlcpy_vexa__(info->s, wrapped.data(), info->len);
        return false;
    }
    // 60 ms a character against the fast ticker period. Lines of 5 characters or fewer would
    // give 0 ticks a line; they advance one line a tick.
    uint64_t line_ticks = (uint64_t)((float)info->line_len * 60.0f * 1000.0f * 1000.0f / 1000.0f / 333333.0f);
    if (line_ticks == 0)
        line_ticks = 1;
    uint64_t step = info->idx / line_ticks;
    size_t first;
    if (info->type == TICKER_TYPE_LOOP)
        first = (size_t)(step % (L + 1));
    else
    {
        size_t excess = L - info->max_lines;
        size_t phase = (size_t)(step % (2 * excess + 2));
        if (phase > 0)
            phase--;
        if (phase > excess)
            phase--;
        first = phase <= excess ? phase : 2 * excess - phase;
    }
    for (size_t i = 0; i < info->max_lines; i++)
    {
        size_t k = (first + i) % (L + 1);
        if (i)
            strlcat_vexa__(info->s, "\n", info->len);
        if (k < L)
            strlcat_vexa__(info->s, lines[k].c_str(), info->len);
    }
    anim_get_ptr()->ticker_is_active = true;
    return true;
}
