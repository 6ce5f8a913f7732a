// Fonts: the glyph renderers ("bitmap" and "stb-unicode" on DejaVu Sans), the choice between
// them, right-to-left Arabic shaping, line metrics without a renderer's metrics, text placement
// limits and the 10 x 10 bitmap font files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <log/log.h>
#include <streams/chunked_stream.h>

#include "1_base/services/frontend_state.h"
#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

const char *dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string logged;
void capture_log(const char *text)
{
    logged += text;
}

class Fonts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logged.clear();
        verbosity_enable();
        log_set_debugger_output(capture_log);
    }
    void TearDown() override
    {
        log_set_debugger_output(nullptr);
    }
};

TEST_F(Fonts, BitmapRendererScalesTheBuiltInFont)
{
    void *h = bitmap_font_renderer.init(nullptr, 24.0f);
    ASSERT_NE(h, nullptr);
    font_atlas *atlas = bitmap_font_renderer.get_atlas(h);
    EXPECT_EQ(atlas->width, 176u);
    EXPECT_EQ(atlas->height, 336u);
    EXPECT_TRUE(atlas->dirty);
    const font_glyph *g = bitmap_font_renderer.get_glyph(h, 'A');
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->width, 10);
    EXPECT_EQ(g->height, 20);
    EXPECT_EQ(g->advance_x, 12);
    EXPECT_EQ(g->draw_offset_y, -16);
    EXPECT_EQ(g->atlas_offset_x, ('A' % 16) * 11);
    EXPECT_EQ(g->atlas_offset_y, ('A' / 16) * 21);
    // 'A' has ink in its cell, the space has none.
    unsigned ink = 0, space_ink = 0;
    const font_glyph *sp = bitmap_font_renderer.get_glyph(h, ' ');
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 10; x++)
        {
            ink +=
                atlas->buffer[(g->atlas_offset_y + y) * atlas->width + g->atlas_offset_x + x] != 0;
            space_ink +=
                atlas->buffer[(sp->atlas_offset_y + y) * atlas->width + sp->atlas_offset_x + x] !=
                0;
        }
    EXPECT_GT(ink, 40u);
    EXPECT_EQ(space_ink, 0u);
    font_line_metrics_t m;
    ASSERT_TRUE(bitmap_font_renderer.get_line_metrics(h, &m));
    EXPECT_FLOAT_EQ(m.height, 22.0f);
    EXPECT_FLOAT_EQ(m.ascender, 16.0f);
    EXPECT_FLOAT_EQ(m.descender, 4.0f);
    EXPECT_EQ(bitmap_font_renderer.get_glyph(h, 256), nullptr);
    bitmap_font_renderer.free(h);
}

TEST_F(Fonts, DefaultRendererIsBitmapWithoutAPathAndAfterAMissingFont)
{
    const font_backend_t *backend = nullptr;
    void *handle = nullptr;
    ASSERT_TRUE(font_backend_create_default(&backend, &handle, nullptr, 16.0f));
    EXPECT_EQ(backend, &bitmap_font_renderer);
    backend->free(handle);
    EXPECT_EQ(logged.find("Failed to create"), std::string::npos)
        << "stb-unicode has no default font to try";
    ASSERT_TRUE(font_backend_create_default(&backend, &handle, "/no/such/font.ttf", 16.0f));
    EXPECT_EQ(backend, &bitmap_font_renderer);
    EXPECT_NE(logged.find("[Font]: Failed to create rendering backend: stb-unicode."),
              std::string::npos)
        << logged;
    EXPECT_NE(logged.find("[Font]: Using font rendering backend: bitmap."), std::string::npos);
    backend->free(handle);
}

TEST_F(Fonts, TrueTypeCellsAreReusedLeastRecentlyUsedFirst)
{
    void *h = stb_unicode_font_renderer.init(dejavu, 16.0f);
    ASSERT_NE(h, nullptr) << "DejaVu Sans is needed (fonts-dejavu-core)";
    font_atlas *atlas = stb_unicode_font_renderer.get_atlas(h);
    EXPECT_EQ(atlas->width, 17u * 16u);
    auto cell = [&](uint32_t code)
    {
        const font_glyph *g = stb_unicode_font_renderer.get_glyph(h, code);
        return g ? std::make_pair(g->atlas_offset_x, g->atlas_offset_y) : std::make_pair(-1, -1);
    };
    // Code points 0-255 fill the cells at start, letters and digits used last: the first new code
    // point takes the cell of code point 0.
    std::pair<int, int> first_cell = std::make_pair(0, 0);
    std::vector<std::pair<int, int>> cells;
    for (uint32_t i = 0; i < 300; i++)
    {
        atlas->dirty = false;
        cells.push_back(cell(0x0400 + i));
        EXPECT_TRUE(atlas->dirty) << i;
    }
    EXPECT_EQ(cells[0], first_cell);
    // After 256 new code points the 257th takes the cell of the first new one, and so on.
    for (uint32_t i = 256; i < 300; i++)
        EXPECT_EQ(cells[i], cells[i - 256]) << i;
    // A cached code point costs no rendering; an evicted one is rendered again into the oldest
    // cell.
    atlas->dirty = false;
    EXPECT_EQ(cell(0x0400 + 299), cells[299]);
    EXPECT_FALSE(atlas->dirty);
    std::pair<int, int> again = cell(0x0400);
    EXPECT_TRUE(atlas->dirty);
    EXPECT_EQ(again, cells[300 - 256]);
    // The letter 'A' has a glyph with an advance; line metrics come from the font.
    const font_glyph *a = stb_unicode_font_renderer.get_glyph(h, 'A');
    ASSERT_NE(a, nullptr);
    EXPECT_GT(a->advance_x, 0);
    font_line_metrics_t m;
    ASSERT_TRUE(stb_unicode_font_renderer.get_line_metrics(h, &m));
    EXPECT_GT(m.height, 16.0f);
    stb_unicode_font_renderer.free(h);
    EXPECT_EQ(stb_unicode_font_renderer.init(dejavu, 0.5f), nullptr);
}

std::string reshape(const std::string &text)
{
    char buffer[64];
    char *out = font_driver_reshape_msg(text.c_str(), buffer);
    std::string s = out;
    if (out != buffer)
        std::free(out);
    return s;
}

TEST_F(Fonts, ArabicRunsAreShapedAndReversed)
{
    struct Case
    {
        const char *in;
        const char *out;
    } cases[] = {
        {"Hello, world", "Hello, world"},
        {"\xD9\x84\xD8\xA7", "\xEF\xBB\xBB"}, // lam alef -> U+FEFB
        {"\xD8\xA8\xD9\x84\xD8\xA7",
         "\xEF\xBB\xBC\xEF\xBA\x91"},             // beh, lam alef -> U+FEFC, beh initial
        {"\xD8\xA8.", ".\xEF\xBA\x8F"},           // beh then a full stop: stop first
        {"ab 12 \xD8\xA8", "ab 12 \xEF\xBA\x8F"}, // the leading Latin part stays
    };
    for (const Case &c : cases)
        EXPECT_EQ(reshape(c.in), c.out) << c.in;
    EXPECT_EQ(font_driver_arabic_replacement("a", "a"), 0u);
}

TEST_F(Fonts, ShapedTextGoesToTheHeapWhenTheBufferIsTooSmall)
{
    char buffer[64];
    std::string small(20, 'x');
    EXPECT_EQ(font_driver_reshape_msg(small.c_str(), buffer), buffer);
    std::string arabic;
    for (int i = 0; i < 40; i++)
        arabic += "\xD8\xA8";
    char *out = font_driver_reshape_msg(arabic.c_str(), buffer);
    ASSERT_NE(out, buffer);
    // Forty joined behs: the last (written first) is final, the first is initial.
    EXPECT_EQ(std::strlen(out), 40u * 3u);
    EXPECT_EQ(std::string(out, 3), "\xEF\xBA\x90");
    EXPECT_EQ(std::string(out + 117, 3), "\xEF\xBA\x91");
    std::free(out);
}

int fixed_width(void *, const char *, size_t, float)
{
    return 6;
}

TEST_F(Fonts, LineMetricsFallBackOnTheWidthOfA)
{
    font_renderer_t renderer{};
    renderer.get_message_width = fixed_width;
    font_handle_t font{&renderer, nullptr, 12.0f};
    EXPECT_EQ(font_driver_get_line_height(&font, 1.0f), 17);
    EXPECT_EQ(font_driver_get_line_ascender(&font, 1.0f), 12);
    EXPECT_EQ(font_driver_get_line_descender(&font, 1.0f), 4);
}

int osd_calls;
void count_osd(void *, const char *, const font_params *, void *)
{
    osd_calls++;
}

TEST_F(Fonts, TextFarOutsideTheScreenIsNotDrawn)
{
    video_driver_state_t *vst = video_state_get_ptr();
    video_poke_interface_t poke{};
    poke.set_osd_msg = count_osd;
    vst->poke = &poke;
    int data = 0;
    vst->video_data = &data;
    osd_calls = 0;
    video_driver_draw_text(nullptr, "x", -65.0f, 10.0f, 640, 480, 0xFFFFFFFFu, 0, 1.0f, false, 0.0f,
                           false);
    EXPECT_EQ(osd_calls, 0);
    video_driver_draw_text(nullptr, "x", -65.0f, 10.0f, 640, 480, 0xFFFFFFFFu, 0, 1.0f, false, 0.0f,
                           true);
    EXPECT_EQ(osd_calls, 1);
    video_driver_draw_text(nullptr, "x", 10.0f, 10.0f, 640, 480, 0xFFFFFF00u, 0, 1.0f, false, 0.0f,
                           false);
    EXPECT_EQ(osd_calls, 1) << "a fully transparent colour draws nothing";
    vst->poke = nullptr;
    vst->video_data = nullptr;
}

TEST_F(Fonts, TenByTenFontFilesAreCheckedForSize)
{
    std::string dir = std::string(std::getenv("HOME")) + "/fonts10";
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::string rus = dir + "/bitmap10x10_rus.bin";
    std::ofstream(rus, std::ios::binary) << std::string(1247, '\0');
    EXPECT_EQ(bitmap_font_lut_load_10x10_from(dir.c_str(), 9), nullptr);
    EXPECT_NE(logged.find("[bitmap 10x10] Font file has invalid size: " + rus), std::string::npos)
        << logged;
    // 96 glyphs of 13 bytes: glyph 1 has only its pixel (3, 2) set (bit 23).
    std::string bytes(1248, '\0');
    bytes[13 + 2] = (char)0x80;
    std::ofstream(rus, std::ios::binary) << bytes;
    bitmap_font *font = bitmap_font_lut_load_10x10_from(dir.c_str(), 9);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->glyph_min, 0x0400);
    EXPECT_EQ(font->glyph_max, 0x045F);
    unsigned set = 0;
    for (unsigned i = 0; i < 100; i++)
        set += font->lut[1][i];
    EXPECT_EQ(set, 1u);
    EXPECT_TRUE(font->lut[1][2 * 10 + 3]);
    bitmap_font_lut_free(font);
    // The same glyphs in a compressed stream are inflated while they are read.
    ASSERT_TRUE(vzipstream_write_file(rus.c_str(), bytes.data(), (int64_t)bytes.size()));
    font = bitmap_font_lut_load_10x10_from(dir.c_str(), 9);
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->lut[1][2 * 10 + 3]);
    bitmap_font_lut_free(font);
    EXPECT_EQ(bitmap_font_lut_load_10x10_from(dir.c_str(), 2), nullptr);
    EXPECT_NE(logged.find("[bitmap 10x10] No font file found for specified language: 2"),
              std::string::npos);
    EXPECT_EQ(bitmap_font_lut_load_10x10_from(dir.c_str(), 0), nullptr);
    EXPECT_NE(logged.find("[bitmap 10x10] Failed to read font file: "), std::string::npos);
    // The built-in font as a table of 5 x 10 glyphs up to the end of Latin Extended-B.
    bitmap_font *builtin = bitmap_font_lut_new_default();
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->glyph_max, BITMAP_FONT_5X10_GLYPHS - 1);
    bitmap_font_lut_free(builtin);
}

} // namespace

// The rasteriser follows the file's offsets unchecked, so a cut or damaged font file must be
// refused when it is opened (the menus then fall back to the bitmap font).
TEST_F(Fonts, CutOrDamagedTrueTypeFilesAreRefused)
{
    std::ifstream in(dejavu, std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(font.size(), 1000u);
    auto be = [&](size_t at, int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++)
            v = (v << 8) | (uint8_t)font[at + i];
        return v;
    };
    size_t loca = 0, loca_len = 0, cmap = 0, hhea = 0, tables = be(4, 2);
    for (size_t i = 0; i < tables; i++)
    {
        size_t at = be(12 + i * 16 + 8, 4);
        if (font.compare(12 + i * 16, 4, "loca") == 0)
            loca = at, loca_len = be(12 + i * 16 + 12, 4);
        else if (font.compare(12 + i * 16, 4, "cmap") == 0)
            cmap = at;
        else if (font.compare(12 + i * 16, 4, "hhea") == 0)
            hhea = at;
    }
    ASSERT_GT(loca_len, 8u);
    ASSERT_GT(cmap, 0u);
    ASSERT_GT(hhea, 0u);
    auto put16 = [](std::string &bytes, size_t at, uint16_t v)
    {
        bytes[at] = (char)(v >> 8);
        bytes[at + 1] = (char)v;
    };
    // Every character map is said to lie far past the end of the file.
    std::string far_map = font;
    for (size_t i = 0, n = be(cmap + 2, 2); i < n; i++)
    {
        put16(far_map, cmap + 4 + i * 8 + 4, 0x7FFF);
        put16(far_map, cmap + 4 + i * 8 + 6, 0xFFF0);
    }
    std::string many_metrics = font;
    put16(many_metrics, hhea + 34, 0xFFFF);

    std::string past_glyphs = font;
    for (size_t i = 0; i < 4; i++)
        past_glyphs[loca + loca_len - 4 + i] =
            (char)0x7F; // the last glyph ends far past the glyph table
    struct
    {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"cut inside the glyph offsets", font.substr(0, loca + loca_len / 2)},
        {"cut inside the table directory", font.substr(0, 12 + tables * 8)},
        {"glyph offset past the glyph table", past_glyphs},
        {"character map past the end of the file", far_map},
        {"more advance widths than the metrics table holds", many_metrics},
    };
    std::string path = std::string(std::getenv("HOME")) + "/damaged.ttf";
    for (const auto &c : cases)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        void *h = stb_unicode_font_renderer.init(path.c_str(), 16.0f);
        EXPECT_EQ(h, nullptr) << c.what;
        if (h)
            stb_unicode_font_renderer.free(h);
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << font;
    void *h = stb_unicode_font_renderer.init(path.c_str(), 16.0f);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(stb_unicode_font_renderer.get_glyph(h, 'A'), nullptr);
    stb_unicode_font_renderer.free(h);
}
