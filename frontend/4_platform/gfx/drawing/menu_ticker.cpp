// The character tickers.
#include "4_platform/gfx/drawing/menu_ticker.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <compat/strl.h>
#include <encodings/utf.h>
#include <string/stdstring.h>

#include "1_base/messages/messages.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/fonts/font_driver.h"

namespace
{

// Fits text into a field and scrolls what is too long, by whole characters, by pixels, by lines,
// or by lines at a pixel offset. Each entry point checks its input, measures or wraps the text,
// and returns false with still text (or an emptied output) when nothing has to move. Otherwise the
// caller's idx, reduced modulo the length of one cycle, gives the position, so no scroll state is
// kept here between calls. Types other than TICKER_TYPE_LOOP run to the end and back; the loop
// type wraps round through a spacer or a blank line. Scrolling calls also set ticker_is_active on
// the shared animation state.
const char *const default_spacer = "   |   ";

// Counts UTF-8 characters, not bytes, by skipping continuation bytes (binary 10xxxxxx). A
// three-byte character therefore counts as 1.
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
    // Stops at the terminator, so an n past the end gives the empty tail of the string, not a
    // pointer beyond it.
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
    // dst must already be terminated, since the append position comes from strlen. The check also
    // keeps size - used from reaching zero or wrapping round.
    size_t used = std::strlen(dst);
    if (used + 1 >= size)
        return;
    utf8cpy(dst + used, size - used, src, n);
}

} // namespace

// Returns true only when the text scrolls. len is a width in characters while s_size is the byte
// size of s, so a long multi-byte text can run out of bytes before it fills the field.
bool ticker_text(ticker_text_info_t *info)
{
    if (!info || !info->s || !info->s_size)
        return false;
    info->s[0] = '\0';
    if (!info->str)
        return false;
    // Written back into the caller's struct, so the default spacer stays set there after the call.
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
        // The cycle rests at both ends. With n = 10 and len = 6, excess is 4 and the cycle 12
        // ticks: phases 0 to 2 give offset 0, 3 to 5 give 1 to 3, 6 to 8 give 4, and 9 to 11 give
        // 3 down to 1.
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
        // The field is a window over text, spacer, then the text again, filled as w1, w2 and w3
        // characters. With n = 10, m = 7 and len = 6, phase 8 shows the last 2 characters and 4 of
        // the spacer; phase 12 shows the last 5 of the spacer and 1 from the start of the text.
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
        // The first non-empty piece may follow nothing, but s was emptied at the top, so the
        // appends below can rely on a terminated string.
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

// Shows max_lines lines of the wrapped text at a time and moves by a whole line. Returns true only
// when there are more lines than that.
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
        // Empty lines are left out of the list, so two newlines in a row add no step to the
        // scroll.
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
    uint64_t line_ticks =
        (uint64_t)((float)info->line_len * 60.0f * 1000.0f * 1000.0f / 1000.0f / 333333.0f);
    if (line_ticks == 0)
        line_ticks = 1;
    // One step is one line of movement. A line_len of 20 gives 3.6, cut to 3 ticks a step, so idx
    // 7 is step 2.
    uint64_t step = info->idx / line_ticks;
    size_t first;
    if (info->type == TICKER_TYPE_LOOP)
        first = (size_t)(step % (L + 1));
    else
    {
        // Both ends are held for two steps. With excess 2 the cycle is 6 steps and first runs 0,
        // 0, 1, 2, 2, 1; the two decrements fold the repeated steps away before the way back is
        // mirrored.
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

namespace
{

// The widths of a text's characters: up to 64 in place, more on the heap.
struct char_widths
{
    unsigned local[64];
    unsigned *heap = nullptr;
    // Points at local or at heap. A copied object would still point into the first one's storage
    // and free the heap block a second time, so objects are passed by reference.
    unsigned *w = local;
    size_t n = 0;
    ~char_widths()
    {
        std::free(heap);
    }
    // False when a width cannot be measured or memory is short.
    bool measure(const char *s, font_handle_t *font, unsigned glyph_width, float scale)
    {
        // n is set before anything can fail, so after a false return the widths may be only partly
        // filled and must not be used.
        n = char_count(s);
        if (n > 64)
        {
            heap = (unsigned *)std::calloc(n, sizeof(unsigned));
            if (!heap)
                return false;
            w = heap;
        }
        const char *p = s;
        for (size_t i = 0; i < n; i++)
        {
            // The distance to the next character is the byte length of this one, which lets each
            // character be measured alone whatever its encoding length.
            const char *next = char_at(p, 1);
            if (font)
            {
                int cw = font_driver_get_message_width(font, p, (size_t)(next - p), scale);
                if (cw < 0)
                    return false;
                w[i] = (unsigned)cw;
            }
            else
                w[i] = glyph_width;
            p = next;
        }
        return true;
    }
    // Clamps at n, so a range that runs past the last character adds only the widths that exist.
    unsigned sum(size_t from, size_t count) const
    {
        unsigned s = 0;
        for (size_t i = from; i < from + count && i < n; i++)
            s += w[i];
        return s;
    }
};

// Clears the outputs and returns false so that callers can return its result directly. Each
// pointer is tested because it also runs when a required one is null.
bool smooth_fail(ticker_smooth_info_t *info)
{
    if (info->x_offset)
        *info->x_offset = 0;
    if (info->dst_str && info->dst_str_len)
        info->dst_str[0] = '\0';
    if (info->dst_str_width)
        *info->dst_str_width = 0;
    return false;
}

// Finds the character at pixel offset p: the first character not wholly left of it, and how much
// of that character shows.
void locate(const char_widths &cw, unsigned p, size_t *skip, unsigned *x)
{
    if (p == 0)
    {
        *skip = 0;
        *x = 0;
        return;
    }
    // A character cut by the left edge is not drawn: skip is the one after it, and x the part of
    // the cut one still inside the field, by which the rest is shifted right. With widths of 10, p
    // = 15 gives skip 2 and x 5, and p = 10 gives skip 1 and x 0. When the last character is the
    // cut one, skip equals n, which callers test before using it as an index.
    unsigned rest = p;
    size_t k = 0;
    while (k + 1 < cw.n && cw.w[k] < rest)
        rest -= cw.w[k++];
    *skip = k + 1;
    *x = cw.w[k] > rest ? cw.w[k] - rest : 0;
}

// Characters from `from` that fit in room pixels after start; their width in *width and the
// width up to and including the first one that does not fit in *next.
size_t take(const char_widths &cw, size_t from, unsigned start, unsigned room, unsigned *width,
            unsigned *next)
{
    // With widths of 10, start 5 and room 30, two characters fit (5 + 20 = 25), so width is 20 and
    // next is 30.
    size_t k = 0;
    unsigned sum = 0;
    while (from + k < cw.n && start + sum + cw.w[from + k] <= room)
        sum += cw.w[from + k++];
    *width = sum;
    // When the characters run out before the room does, next equals width. A caller can thus tell
    // from start + next whether the text goes on past the field.
    if (next)
        *next = from + k < cw.n ? sum + cw.w[from + k] : sum;
    return k;
}

void copy_chars(char *dst, size_t size, const char *src, size_t from, size_t count)
{
    if (count)
        append_chars(dst, size, char_at(src, from), count);
}

} // namespace

// Works in pixels: dst_str receives whole characters only, and x_offset is how far right they have
// to be drawn to make the movement smooth. Without a font every character is glyph_width wide.
bool ticker_text_smooth(ticker_smooth_info_t *info)
{
    if (!info || !info->dst_str || !info->dst_str_len || !info->x_offset)
        return info ? smooth_fail(info) : false;
    if (!info->src_str || !*info->src_str || !info->field_width ||
        (!info->font && !info->glyph_width))
        return smooth_fail(info);
    if (!info->spacer)
        info->spacer = default_spacer;
    info->dst_str[0] = '\0';
    char_widths src;
    if (!src.measure(info->src_str, info->font, info->glyph_width, info->font_scale))
        return smooth_fail(info);
    // W is the sum of the characters measured singly, the same widths that locate and take step
    // through, so positions and total agree.
    unsigned W = src.sum(0, src.n);
    unsigned F = info->field_width;
    if (W <= F)
    {
        strlcpy_vexa__(info->dst_str, info->src_str, info->dst_str_len);
        if (info->dst_str_width)
            *info->dst_str_width = W;
        *info->x_offset = 0;
        return false;
    }
    if (!info->selected)
    {
        unsigned dot = info->glyph_width;
        if (info->font)
        {
            int d = font_driver_get_message_width(info->font, ".", 1, info->font_scale);
            if (d < 0)
                return smooth_fail(info);
            dot = (unsigned)d;
        }
        // Three dots must fit whole; a narrower field gets an empty string. This also keeps F - 3
        // * dot from wrapping below zero.
        if (F < 3 * dot)
            return smooth_fail(info);
        unsigned width = 0;
        size_t k = take(src, 0, 0, F - 3 * dot, &width, nullptr);
        utf8cpy(info->dst_str, info->dst_str_len, info->src_str, k);
        append_chars(info->dst_str, info->dst_str_len, "...", 3);
        if (info->dst_str_width)
            *info->dst_str_width = 3 * dot + width;
        *info->x_offset = 0;
        return false;
    }
    char_widths sp;
    // An empty spacer fails here for both scroll types, though the bounce does not draw it.
    if (!sp.measure(info->spacer, info->font, info->glyph_width, info->font_scale) || sp.n == 0)
        return smooth_fail(info);
    unsigned S = sp.sum(0, sp.n);
    unsigned out_width = 0;
    *info->x_offset = 0;
    if (info->type != TICKER_TYPE_LOOP)
    {
        // Moves one pixel a tick and holds 32 ticks at each end. With W - F = 36 the period is
        // 136: phases 0 to 31 give 0, 32 to 67 give 0 to 35, 68 to 99 give 36, and 100 to 135 go
        // from 36 down to 1.
        uint64_t period = 2 * (uint64_t)(W - F) + 64;
        uint64_t phase = info->idx % period;
        unsigned p;
        if (phase <= 31)
            p = 0;
        else if (phase < period / 2)
            p = (unsigned)(phase - 32);
        else if (phase < period / 2 + 32)
            p = W - F;
        else
            p = (unsigned)(period - phase);
        size_t skip;
        unsigned x;
        locate(src, p, &skip, &x);
        *info->x_offset = x;
        size_t k = skip < src.n ? take(src, skip, x, F, &out_width, nullptr) : 0;
        copy_chars(info->dst_str, info->dst_str_len, info->src_str, skip, k);
    }
    else
    {
        // phase is a pixel position within text plus spacer. Below W the left edge lies in the
        // text, and from W on in the spacer.
        unsigned phase = (unsigned)(info->idx % (W + S));
        size_t skip1 = 0, k1 = 0, skip2 = 0, k2 = 0, k3 = 0;
        unsigned room = F;
        bool done = false;
        if (phase < W)
        {
            unsigned x, w1, next;
            locate(src, phase, &skip1, &x);
            *info->x_offset = x;
            k1 = skip1 < src.n ? take(src, skip1, x, room, &w1, &next) : (w1 = next = 0, 0);
            out_width += w1;
            // next includes the first character that did not fit, so room falls to 0 while the
            // text still runs past the field. With ten characters of width 10 and F = 50, phase 25
            // gives x 5 and next 50, leaving nothing; phase 65 gives x 5 and next 30, leaving 15
            // pixels for the spacer.
            room -= std::min(room, x + next);
            done = room == 0;
        }
        if (!done)
        {
            unsigned g = 0, w2, next2;
            // At phase == W the spacer starts exactly at the left edge, so skip2 and g stay 0.
            // Below W, x_offset keeps the value set for the text.
            if (phase > W)
            {
                locate(sp, phase - W, &skip2, &g);
                *info->x_offset = g;
            }
            k2 = skip2 < sp.n ? take(sp, skip2, g, room, &w2, &next2) : (w2 = next2 = 0, 0);
            out_width += w2;
            // The text starts again only if the whole spacer left pixels over. When a spacer
            // character did not fit, g + next2 exceeds room and r equals room.
            unsigned r = std::min(room, g + next2);
            if (r != room)
            {
                unsigned w3;
                k3 = take(src, 0, 0, room - r, &w3, nullptr);
                out_width += w3;
            }
        }
        // copy_chars appends, so these three calls must stay in the order in which the pieces
        // appear from left to right.
        copy_chars(info->dst_str, info->dst_str_len, info->src_str, skip1, k1);
        copy_chars(info->dst_str, info->dst_str_len, info->spacer, skip2, k2);
        copy_chars(info->dst_str, info->dst_str_len, info->src_str, 0, k3);
    }
    // The width covers the characters placed in dst_str, without the shift given in x_offset.
    if (info->dst_str_width)
        *info->dst_str_width = out_width;
    anim_get_ptr()->ticker_is_active = true;
    return true;
}

namespace
{

// Word-wraps text at line_len characters and splits it into its non-empty lines.
bool wrap_lines(const char *text, size_t line_len, int wide_percent, bool wide,
                std::vector<std::string> &lines)
{
    size_t size = std::strlen(text) + 11;
    std::vector<char> wrapped(size);
    if (wide)
        word_wrap_wide(wrapped.data(), size, text, (int)line_len, wide_percent, 0);
    else
        word_wrap(wrapped.data(), size, text, (int)line_len, wide_percent, 0);
    for (const char *p = wrapped.data(); *p;)
    {
        const char *nl = std::strchr(p, '\n');
        size_t l = nl ? (size_t)(nl - p) : std::strlen(p);
        if (l)
            lines.emplace_back(p, l);
        p += l + (nl ? 1 : 0);
    }
    return !lines.empty();
}

// count lines from first (index L is the blank line between the end and the start), joined.
void build_window(const std::vector<std::string> &lines, size_t first, size_t count, char *dst,
                  size_t size)
{
    // Null or zero-sized outputs are skipped, so a caller may leave out a string it does not want.
    if (!dst || !size)
        return;
    dst[0] = '\0';
    size_t L = lines.size();
    for (size_t i = 0; i < count; i++)
    {
        size_t k = (first + i) % (L + 1);
        // The newline is added before the blank entry too, so the joined text keeps one row for
        // each index and the rows below stay in place.
        if (i)
            strlcat_vexa__(dst, "\n", size);
        if (k < L)
            strlcat_vexa__(dst, lines[k].c_str(), size);
    }
}

// Index L, the blank line, is outside the list and leaves dst empty.
void set_line(const std::vector<std::string> &lines, size_t k, char *dst, size_t size)
{
    if (!dst || !size)
        return;
    dst[0] = '\0';
    if (k < lines.size())
        strlcpy_vexa__(dst, lines[k].c_str(), size);
}

void fades_clear(ticker_line_smooth_info_t *info)
{
    if (info->top_fade_str && info->top_fade_str_len)
        info->top_fade_str[0] = '\0';
    if (info->bottom_fade_str && info->bottom_fade_str_len)
        info->bottom_fade_str[0] = '\0';
    float *f[4] = {info->top_fade_y_offset, info->top_fade_alpha, info->bottom_fade_y_offset,
                   info->bottom_fade_alpha};
    for (float *p : f)
        if (p)
            *p = 0.0f;
}

bool line_smooth_fail(ticker_line_smooth_info_t *info)
{
    if (info->dst_str && info->dst_str_len)
        info->dst_str[0] = '\0';
    if (info->fade_enabled)
        fades_clear(info);
    return false;
}

} // namespace

// Scrolls wrapped lines by pixels. While a line is passing, dst_str holds one line fewer than the
// field takes, and the lines leaving and entering go to the top and bottom fade outputs with their
// own offsets and alphas.
bool ticker_line_smooth(ticker_line_smooth_info_t *info)
{
    if (!info)
        return false;
    font_handle_t *font = info->font;
    if (!font || !font->renderer || !font->renderer->get_message_width || !info->src_str ||
        !*info->src_str || !info->field_width || !info->field_height || !info->y_offset)
        return line_smooth_fail(info);
    int g = font_driver_get_message_width(font, "a", 1, info->font_scale);
    int h = font_driver_get_line_height(font, info->font_scale);
    if (g <= 0 || h <= 0)
        return line_smooth_fail(info);
    // The field is turned into C columns of the width of "a" and M rows. A 400 pixel field with an
    // "a" of 10 wraps at 40 columns.
    size_t C = info->field_width / (unsigned)g;
    size_t M = info->field_height / (unsigned)h;
    if (C < 1 || M < 1)
        return line_smooth_fail(info);

    int wide_percent = 100;
    bool wide = false;
    const char *sample = nullptr;
    uint32_t *lang = msg_language_get_ptr();
    // For these language values one multi-byte character is measured and the wide wrapping
    // function is used.
    switch (lang ? *lang : 0)
    {
        case 1:
            sample = "\xE6\xBC\xA2";
            break;
        case 10:
            sample = "\xEB\xA9\x94";
            break;
        case 11:
            sample = "\xE4\xB8\xBB";
            break;
        case 12:
            sample = "\xE8\x8F\x9C";
            break;
        default:
            break;
    }
    if (sample)
    {
        wide = true;
        int sw = font_driver_get_message_width(font, sample, std::strlen(sample), info->font_scale);
        // The width of the sample relative to "a", in percent: 20 pixels against 10 gives 200. If
        // it cannot be measured, 100 stays.
        if (sw > 0)
            wide_percent = sw * 100 / g;
    }
    std::vector<std::string> lines;
    if (!wrap_lines(info->src_str, C, wide_percent, wide, lines))
        return line_smooth_fail(info);
    size_t L = lines.size();
    if (L <= M)
    {
        build_window(lines, 0, L, info->dst_str, info->dst_str_len);
        *info->y_offset = 0.0f;
        if (info->fade_enabled)
            fades_clear(info);
        return false;
    }
    // Ticks for one line of movement, about 3.6 for each column: C = 40 gives 144.
    uint64_t T = (uint64_t)((float)C * 60.0f * 1000.0f / 1000.0f / 16.666666f);
    if (T == 0)
        T = 1;
    float fh = (float)h;
    size_t first = 0, shown = M;
    float y = 0.0f, top_alpha = 0.0f, bottom_alpha = 0.0f;
    bool fading = false;
    if (info->type != TICKER_TYPE_LOOP)
    {
        size_t E = L - M;
        // The cycle is a rest of T at the top, E * T down, a rest of T at the bottom and E * T
        // back. With E = 2 and T = 144 that is 864 ticks: 0 to 143 rest, 144 to 431 down, 432 to
        // 575 rest, 576 to 863 back.
        uint64_t i = info->idx % (2 * T * (E + 1));
        if (i >= T)
        {
            uint64_t t = i - T;
            bool back = false;
            if (t >= E * T && t < (E + 1) * T)
                first = E;
            else
            {
                if (t >= (E + 1) * T)
                {
                    t -= (E + 1) * T;
                    back = true;
                }
                // u counts the lines already passed and r the ticks into the current one. At r ==
                // 0 the lines sit exactly on the rows, so all M are shown without fades.
                uint64_t u = t / T, r = t % T;
                if (r == 0)
                    first = back ? E - (size_t)u : (size_t)u;
                else
                {
                    shown = M - 1;
                    float frac = (float)(T - r) / (float)T;
                    // q falls from near 1 to near -1 over the line, so the leaving line fades out
                    // in the first half and the entering one fades in during the second. With T =
                    // 144, r = 36 gives a top alpha of 0.5 and r = 108 a bottom alpha of 0.5.
                    float q = (float)((int64_t)T - 2 * (int64_t)r) / (float)T;
                    if (!back)
                    {
                        first = (size_t)u + 1;
                        y = fh * frac;
                        top_alpha = std::max(q, 0.0f);
                        bottom_alpha = std::max(-q, 0.0f);
                    }
                    else
                    {
                        // On the way back the lines move down, so y grows with r and the two
                        // alphas change places: the bottom line leaves and the top one enters.
                        first = E - (size_t)u;
                        y = (1.0f - frac) * fh;
                        top_alpha = std::max(-q, 0.0f);
                        bottom_alpha = std::max(q, 0.0f);
                    }
                    fading = true;
                }
            }
        }
    }
    else
    {
        // The loop has no rests, and the extra T ticks in the cycle carry the blank line through.
        uint64_t i = info->idx % ((L + 1) * T);
        first = (size_t)(i / T);
        uint64_t r = i % T;
        y = (float)(T - r) * fh / (float)T;
        // On the last tick of a line the offset is down to fh / T, and all M lines are shown as
        // plain text. The next tick raises first by one and puts y back to a full line, with the
        // former first line as the top fade.
        if (r != T - 1)
        {
            shown = M - 1;
            float q = (float)((int64_t)T - 2 * (int64_t)r) / (float)T;
            top_alpha = std::max(q, 0.0f);
            bottom_alpha = std::max(-q, 0.0f);
            fading = true;
        }
    }
    *info->y_offset = y;
    build_window(lines, first, shown, info->dst_str, info->dst_str_len);
    if (info->fade_enabled)
    {
        // Clearing first leaves empty strings and zeros on ticks without a fade, so nothing
        // remains from an earlier call.
        fades_clear(info);
        if (fading)
        {
            size_t top = first == 0 ? L : first - 1;
            size_t bottom = (first + shown) % (L + 1);
            set_line(lines, top, info->top_fade_str, info->top_fade_str_len);
            set_line(lines, bottom, info->bottom_fade_str, info->bottom_fade_str_len);
            // The fading lines sit directly above and below the shown block. With fh = 20, y = 15
            // and 3 lines shown, the top one is at -5 and the bottom one at 75.
            if (info->top_fade_y_offset)
                *info->top_fade_y_offset = y - fh;
            if (info->bottom_fade_y_offset)
                *info->bottom_fade_y_offset = fh * (float)shown + y;
            if (info->top_fade_alpha)
                *info->top_fade_alpha = top_alpha;
            if (info->bottom_fade_alpha)
                *info->bottom_fade_alpha = bottom_alpha;
        }
    }
    anim_get_ptr()->ticker_is_active = true;
    return true;
}
