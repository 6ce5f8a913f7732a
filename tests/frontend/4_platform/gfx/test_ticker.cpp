// Character and line tickers on ASCII, UTF-8 and wide glyphs, small fields and small buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "4_platform/gfx/fonts/font_driver.h"

namespace
{

std::string tick(const char *str, size_t len, uint64_t idx, int type, bool selected,
                 const char *spacer = nullptr, size_t buf_size = 4096)
{
    std::string buf(buf_size, '\x7f');
    ticker_text_info_t t = {idx, buf.data(), buf_size, str, spacer, len, type, selected};
    ticker_text(&t);
    return std::string(buf.c_str());
}

} // namespace

TEST(Ticker, FitsCutsAndBounces)
{
    EXPECT_EQ(tick("short", 10, 0, TICKER_TYPE_BOUNCE, true), "short");
    EXPECT_EQ(tick("abcdefghijklmnopqrstuvwxy", 10, 0, TICKER_TYPE_BOUNCE, false), "abcdefg...");
    // Excess 1: period 6, offsets 0 0 0 1 1 1.
    const char *offsets[] = {"abcdefghij", "abcdefghij", "abcdefghij",
                             "bcdefghijk", "bcdefghijk", "bcdefghijk"};
    for (int phase = 0; phase < 6; phase++)
        EXPECT_EQ(tick("abcdefghijk", 10, (uint64_t)phase, TICKER_TYPE_BOUNCE, true),
                  offsets[phase])
            << phase;
    EXPECT_TRUE(anim_get_ptr()->ticker_is_active);
    anim_get_ptr()->ticker_is_active = false;
}

TEST(Ticker, LoopRunsIntoTheSpacer)
{
    // At phase n the field starts with the spacer.
    EXPECT_EQ(tick("abcdefghijkl", 10, 12, TICKER_TYPE_LOOP, true), "   |   abc");
    EXPECT_EQ(tick("abcdefghijkl", 10, 8, TICKER_TYPE_LOOP, true), "ijkl   |  ");
    // A field narrower than the spacer, in the middle of it.
    EXPECT_EQ(tick("abcdefgh", 2, 10, TICKER_TYPE_LOOP, true, "-----"), "--");
    EXPECT_EQ(tick("abcdefgh", 3, 11, TICKER_TYPE_LOOP, true, "12345"), "45a");
}

TEST(Ticker, CountsCharactersNotBytes)
{
    // Two-byte and three-byte characters, never split.
    const char *text = "ÄÖÜäöüßéèêëï"; // 12 characters, 24 bytes
    EXPECT_EQ(tick(text, 12, 0, TICKER_TYPE_BOUNCE, false), text);
    EXPECT_EQ(tick(text, 8, 0, TICKER_TYPE_BOUNCE, false), "ÄÖÜäö...");
    EXPECT_EQ(tick("漢字仮名交じり文です", 5, 3, TICKER_TYPE_BOUNCE, true), "字仮名交じ");
    // A buffer too small for the field stops at a character boundary inside it.
    std::string cut = tick("漢字仮名交じり文です", 5, 0, TICKER_TYPE_BOUNCE, true, nullptr, 8);
    EXPECT_EQ(cut, "漢字");
    // Fields of up to 3 characters show dots only.
    EXPECT_EQ(tick("abcdef", 2, 0, TICKER_TYPE_BOUNCE, false), "..");
    anim_get_ptr()->ticker_is_active = false;
}

TEST(TickerLine, WindowsOfLines)
{
    char out[256];
    const char *text = "one two three four five six";
    ticker_line_info_t t = {0, text, out, sizeof(out), 9, 2, TICKER_TYPE_LOOP};
    // The wrap at 9 gives four lines: "one two", "three", "four", "five six".
    EXPECT_TRUE(ticker_line(&t));
    EXPECT_STREQ(out, "one two\nthree");
    // One tick of 1 line is 9 * 60 ms / 333 ms = 1 tick; a blank line passes between end and start.
    t.idx = 3;
    ticker_line(&t);
    EXPECT_STREQ(out, "five six\n");
    t.idx = 4;
    ticker_line(&t);
    EXPECT_STREQ(out, "\none two");
    // Exactly max_lines lines: copied whole, not scrolling.
    t.max_lines = 4;
    EXPECT_FALSE(ticker_line(&t));
    EXPECT_STREQ(out, "one two\nthree\nfour\nfive six");
    // Lines of 5 characters or fewer still scroll (one line a tick).
    ticker_line_info_t narrow = {2, "aaa bbb ccc ddd", out, sizeof(out), 3, 1, TICKER_TYPE_LOOP};
    EXPECT_TRUE(ticker_line(&narrow));
    EXPECT_STREQ(out, "ccc");
    ticker_line_info_t empty = {0, "", out, sizeof(out), 3, 1, TICKER_TYPE_LOOP};
    EXPECT_FALSE(ticker_line(&empty));
    EXPECT_STREQ(out, "");
    anim_get_ptr()->ticker_is_active = false;
}

namespace
{

struct smooth_result
{
    std::string text;
    unsigned width, x;
    bool scrolling;
};

// Fixed-width mode: every character 10 pixels wide, a field of 100 pixels.
smooth_result smooth(const char *src, uint64_t idx, int type, bool selected,
                     const char *spacer = nullptr)
{
    char out[256];
    unsigned width = 12345, x = 12345;
    ticker_smooth_info_t t = {idx,         src, spacer, out,  &width, &x,      nullptr,
                              sizeof(out), 10,  100,    1.0f, type,   selected};
    bool r = ticker_text_smooth(&t);
    return {out, width, x, r};
}

} // namespace

TEST(TickerSmooth, FitsCutsBouncesAndLoopsByPixels)
{
    smooth_result r = smooth("hello", 0, TICKER_TYPE_BOUNCE, true);
    EXPECT_FALSE(r.scrolling);
    EXPECT_EQ(r.text, "hello");
    EXPECT_EQ(r.width, 50u);

    r = smooth("abcdefghijklmnopqrstuvwxy", 0, TICKER_TYPE_BOUNCE, false);
    EXPECT_EQ(r.text, "abcdefg...");
    EXPECT_EQ(r.width, 100u);

    // 150 pixels in a 100-pixel field: the period is 2 x 50 + 64; 32 ticks of pause at each end.
    const char *text = "abcdefghijklmno";
    struct
    {
        uint64_t idx;
        const char *shown;
        unsigned x;
    } rows[] = {
        {0, "abcdefghij", 0},  {31, "abcdefghij", 0},  {40, "bcdefghij", 2},
        {82, "fghijklmno", 0}, {113, "fghijklmno", 0}, {163, "bcdefghij", 9},
    };
    for (auto &row : rows)
    {
        r = smooth(text, row.idx, TICKER_TYPE_BOUNCE, true);
        EXPECT_TRUE(r.scrolling);
        EXPECT_EQ(r.text, row.shown) << row.idx;
        EXPECT_EQ(r.x, row.x) << row.idx;
    }

    // Loop: at a phase of the text's width the field starts with the spacer.
    r = smooth(text, 150, TICKER_TYPE_LOOP, true);
    EXPECT_EQ(r.text, "   |   abc");
    EXPECT_EQ(r.width, 100u);

    // An empty spacer while selected: nothing.
    r = smooth(text, 5, TICKER_TYPE_LOOP, true, "");
    EXPECT_FALSE(r.scrolling);
    EXPECT_EQ(r.text, "");
    EXPECT_EQ(r.x, 0u);
    anim_get_ptr()->ticker_is_active = false;
}

namespace
{

int ten_px(void *, const char *msg, size_t len, float)
{
    size_t n = 0;
    for (size_t i = 0; i < len && msg[i]; i++)
        n += ((unsigned char)msg[i] & 0xC0) != 0x80;
    return (int)n * 10;
}
bool twenty_high(void *, font_line_metrics_t *m)
{
    m->height = 20;
    m->ascender = 15;
    m->descender = 5;
    return true;
}
const font_renderer_t ten_px_renderer = {nullptr, nullptr, nullptr, "ten",      nullptr,
                                         nullptr, nullptr, ten_px,  twenty_high};

struct line_result
{
    bool scrolling;
    std::string main, top, bottom;
    float y, top_y, top_alpha, bottom_y, bottom_alpha;
};

// A 100 x 40 field: 10 characters a line, 2 lines; 36 pixel ticks a line.
line_result smooth_lines(uint64_t idx, int type, font_handle_t *font)
{
    char main[256], top[64], bottom[64];
    line_result r{};
    ticker_line_smooth_info_t t = {
        idx,          font,           "aaaaaaaa bbbbbbbb cccccccc dddddddd",
        &r.y,         main,           sizeof(main),
        top,          sizeof(top),    &r.top_y,
        &r.top_alpha, &r.bottom_y,    &r.bottom_alpha,
        bottom,       sizeof(bottom), 100,
        40,           1.0f,           type,
        true};
    r.scrolling = ticker_line_smooth(&t);
    r.main = main;
    r.top = top;
    r.bottom = bottom;
    return r;
}

} // namespace

TEST(TickerLineSmooth, ScrollsLinesByPixelsWithFadingEdges)
{
    font_handle_t font = {&ten_px_renderer, nullptr, 20};
    EXPECT_FALSE(smooth_lines(0, TICKER_TYPE_LOOP, nullptr).scrolling);

    line_result r = smooth_lines(0, TICKER_TYPE_LOOP, &font);
    EXPECT_TRUE(r.scrolling);
    EXPECT_EQ(r.main, "aaaaaaaa");
    EXPECT_FLOAT_EQ(r.y, 20.0f);
    EXPECT_EQ(r.top, ""); // the blank line before the start
    EXPECT_FLOAT_EQ(r.top_alpha, 1.0f);
    EXPECT_EQ(r.bottom, "bbbbbbbb");
    EXPECT_FLOAT_EQ(r.bottom_y, 40.0f);
    EXPECT_FLOAT_EQ(r.bottom_alpha, 0.0f);

    r = smooth_lines(35, TICKER_TYPE_LOOP, &font); // the last tick of a line: both lines, no fade
    EXPECT_EQ(r.main, "aaaaaaaa\nbbbbbbbb");
    EXPECT_FLOAT_EQ(r.top_alpha, 0.0f);

    // Bounce: a pause on the first line, scrolling up, a pause on the last two lines.
    r = smooth_lines(20, TICKER_TYPE_BOUNCE, &font);
    EXPECT_EQ(r.main, "aaaaaaaa\nbbbbbbbb");
    EXPECT_FLOAT_EQ(r.y, 0.0f);
    r = smooth_lines(54, TICKER_TYPE_BOUNCE, &font);
    EXPECT_EQ(r.main, "bbbbbbbb");
    EXPECT_FLOAT_EQ(r.y, 10.0f);
    EXPECT_EQ(r.top, "aaaaaaaa");
    EXPECT_EQ(r.bottom, "cccccccc");
    r = smooth_lines(108, TICKER_TYPE_BOUNCE, &font);
    EXPECT_EQ(r.main, "cccccccc\ndddddddd");
    anim_get_ptr()->ticker_is_active = false;
}
