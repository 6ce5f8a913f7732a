// The pixel menu: packers, frame-buffer geometry, primitives and blitters by pixels on small
// buffers, theme presets (good and broken), the hand-over, the driver's life cycle through its
// record, and a rendered screen of a small list probed pixel by pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <formats/image.h>

#include "../settings/settings_test_support.h"
#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/builtin_cores.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/fonts/font_backend.h"
#include "4_platform/gfx/video/video_driver.h"
#include "6_menu/drivers/bitgui/bitgui.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"

namespace
{
// A video driver that reports a viewport and records the menu texture handed to it.
struct fake_video
{
    unsigned vp_w = 1280, vp_h = 720;
    std::vector<uint16_t> last_frame;
    unsigned frame_w = 0, frame_h = 0;
    int frames = 0;
};
fake_video g_video;
int g_video_data;

void fake_viewport_info(void *, video_viewport_t *vp)
{
    *vp = video_viewport_t{};
    vp->width = vp->full_width = g_video.vp_w;
    vp->height = vp->full_height = g_video.vp_h;
}

void fake_texture_frame(void *, const void *frame, bool rgb32, unsigned w, unsigned h, float)
{
    ASSERT_FALSE(rgb32);
    const uint16_t *p = (const uint16_t *)frame;
    g_video.last_frame.assign(p, p + (size_t)w * h);
    g_video.frame_w = w;
    g_video.frame_h = h;
    g_video.frames++;
}

video_driver_t make_video(const char *ident)
{
    video_driver_t d{};
    d.ident = ident;
    d.viewport_info = fake_viewport_info;
    return d;
}
video_driver_t g_gl_driver = make_video("gl");
video_poke_interface_t make_poke()
{
    video_poke_interface_t p{};
    p.set_texture_frame = fake_texture_frame;
    return p;
}
video_poke_interface_t g_poke = make_poke();

class Bitgui : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings_test::fresh_settings();
        g_video = fake_video{};
        frontend_state_t *fs = frontend_state_get_ptr();
        video_state_get_ptr()->current_video = &g_gl_driver;
        video_state_get_ptr()->video_data = &g_video_data;
        video_state_get_ptr()->poke = &g_poke;
        bitgui_select_pixel_packer_for("gl");
        bitgui_select_blitters(0, false, false);
        st_ = (bitgui_state_t *)std::calloc(1, sizeof(bitgui_state_t));
        ASSERT_TRUE(bitgui_fonts_init(st_));
    }
    void TearDown() override
    {
        bitgui_fonts_free(st_);
        bitgui_buffers_free(st_);
        std::free(st_);
        frontend_state_t *fs = frontend_state_get_ptr();
        video_state_get_ptr()->current_video = nullptr;
        video_state_get_ptr()->video_data = nullptr;
        video_state_get_ptr()->poke = nullptr;
    }
    // A frame buffer of the given size owned by the state.
    void frame(unsigned w, unsigned h)
    {
        std::free(st_->frame_buf.data);
        st_->frame_buf.data = (uint16_t *)std::calloc((size_t)w * h, 2);
        st_->frame_buf.width = w;
        st_->frame_buf.height = h;
    }
    uint16_t px(unsigned x, unsigned y) const
    {
        return st_->frame_buf.data[(size_t)y * st_->frame_buf.width + x];
    }
    // The pixels of a text drawn alone at (0, 0) in a fresh buffer, as set/unset.
    std::vector<bool> ink(const char *text, unsigned w = 64, unsigned h = 12)
    {
        frame(w, h);
        bitgui_blit_text(st_, w, 0, 0, text, 1, 2);
        std::vector<bool> out((size_t)w * h);
        for (size_t i = 0; i < out.size(); i++)
            out[i] = st_->frame_buf.data[i] == 1;
        return out;
    }
    static settings_t *s()
    {
        return host_settings();
    }
    bitgui_state_t *st_ = nullptr;
};

TEST(BitguiPack, LayoutsByVideoDriver)
{
    struct row
    {
        const char *ident;
        uint32_t argb;
        uint16_t packed;
        bool alpha;
    } rows[] = {
        {"gl", 0xFFFFFFFFu, 0xFFFF, true},          {"gl", 0xFF000000u, 0x000F, true},
        {nullptr, 0xFF112233u, 0x123F, true},       {"ps2", 0x80FF0000u, 0x8010, false},
        {"gx", 0xFFFFFFFFu, 0x7FFF, true},          {"gx", 0x10FF8040u, 0x0F84, true},
        {"d3d11", 0xFF112233u, 0x321F, true},       {"psp1", 0xFF112233u, 0xF321, true},
        {"sdl_dingux", 0xFFFFFFFFu, 0xFFDF, false},
    };
    for (const row &r : rows)
    {
        EXPECT_EQ(bitgui_select_pixel_packer_for(r.ident), r.alpha) << (r.ident ? r.ident : "none");
        EXPECT_EQ(bitgui_pack(r.argb), r.packed)
            << (r.ident ? r.ident : "none") << std::hex << " " << r.argb;
    }
}

TEST_F(Bitgui, FrameBufferGeometryFollowsAspectAndWindow)
{
    struct row
    {
        unsigned aspect, vw, vh, w, h, lw;
    } rows[] = {
        {0, 1280, 720, 320, 240, 320}, {2, 1280, 720, 426, 240, 320}, {1, 1280, 720, 426, 240, 426},
        {0, 300, 720, 300, 225, 300},  {5, 300, 720, 300, 200, 300},  {0, 200, 720, 256, 192, 256},
        {0, 1280, 180, 256, 192, 256},
    };
    for (const row &r : rows)
    {
        s()->uints.bitgui_aspect_ratio = r.aspect;
        g_video.vp_w = r.vw;
        g_video.vp_h = r.vh;
        ASSERT_TRUE(bitgui_framebuffer_init(st_, true));
        EXPECT_EQ(st_->frame_buf.width, r.w) << r.aspect << " " << r.vw << "x" << r.vh;
        EXPECT_EQ(st_->frame_buf.height, r.h) << r.aspect << " " << r.vw << "x" << r.vh;
        EXPECT_EQ(st_->layout_width, r.lw) << r.aspect << " " << r.vw << "x" << r.vh;
        unsigned w, h;
        size_t pitch;
        display_get_framebuffer_dims(&w, &h, &pitch);
        EXPECT_EQ(pitch, (size_t)r.w * 2);
    }
    s()->uints.bitgui_aspect_ratio = 0;
    g_video.vp_w = 1280;
    g_video.vp_h = 720;
    ASSERT_TRUE(bitgui_framebuffer_init(st_, true));
    EXPECT_EQ(st_->term_width, 48u);
    EXPECT_EQ(st_->term_height, 17u);
    EXPECT_EQ(st_->value_maxlen, 19u);
    EXPECT_EQ(st_->term_start_x, 16u);
    EXPECT_EQ(st_->term_start_y, 26u);
    EXPECT_EQ(st_->thumb_max_width, 114u);
    EXPECT_EQ(st_->thumb_max_height, 91u);
}

TEST_F(Bitgui, RectanglesAndPatternsClipAndAnchorToTheBuffer)
{
    frame(8, 6);
    uint16_t *b = st_->frame_buf.data;
    bitgui_fill_pattern(b, 8, 6, 0, 0, 8, 6, 1, 2, true);
    EXPECT_EQ(px(0, 0), 1);
    EXPECT_EQ(px(1, 1), 1);
    EXPECT_EQ(px(2, 0), 2);
    EXPECT_EQ(px(2, 2), 1);
    bitgui_fill_pattern(b, 8, 6, 3, 1, 2, 2, 1, 2, false);
    EXPECT_EQ(px(3, 1), 1); // bits 0 of x and y equal: dark, anchored to the buffer
    EXPECT_EQ(px(4, 1), 2);
    bitgui_fill_pattern(b, 8, 6, 0, 0, 100, 100, 7, 7, false);
    for (unsigned i = 0; i < 48; i++)
        ASSERT_EQ(b[i], 7);

    // Unsigned fill clipped at the right and bottom.
    bitgui_fill_rect(b, 8, 6, 6, 4, 50, 50, 9);
    EXPECT_EQ(px(7, 5), 9);
    EXPECT_EQ(px(5, 5), 7);
    EXPECT_EQ(px(6, 3), 7);

    // Signed fill: partly off the top-left edge, wholly off, and empty.
    EXPECT_TRUE(bitgui_fill_rect_signed(b, 8, 6, -2, -2, 3, 3, 5));
    EXPECT_EQ(px(0, 0), 5);
    EXPECT_EQ(px(1, 0), 7);
    EXPECT_FALSE(bitgui_fill_rect_signed(b, 8, 6, -5, 0, 5, 3, 5));
    EXPECT_FALSE(bitgui_fill_rect_signed(b, 8, 6, 8, 0, 2, 2, 5));
    EXPECT_FALSE(bitgui_fill_rect_signed(b, 8, 6, 2, 2, 0, 2, 5));
}

TEST_F(Bitgui, BorderStripsAndShadowLines)
{
    frame(40, 30);
    st_->colors.border_dark = 1;
    st_->colors.border_light = 1;
    st_->colors.shadow = 3;
    st_->shadow_enable = true;
    bitgui_draw_border(st_, st_->frame_buf.data, 40, 30);
    EXPECT_EQ(px(5, 5), 1);
    EXPECT_EQ(px(34, 24), 1); // inside the right and bottom strips
    EXPECT_EQ(px(4, 4), 0);
    EXPECT_EQ(px(10, 15), 3); // inner side of the left strip
    EXPECT_EQ(px(20, 10), 3);
    EXPECT_EQ(px(35, 15), 3); // outer side of the right strip
    EXPECT_EQ(px(20, 25), 3);
    EXPECT_EQ(px(20, 15), 0);
}

TEST_F(Bitgui, TextBlittersDecodeAndAdvance)
{
    // A byte above 0x7F without extended ASCII is skipped without a gap.
    EXPECT_EQ(ink("AB"), ink("A\x80"
                             "B"));
    // With extended ASCII U+00E9 draws glyph 233 and U+0153 glyph 156; a CJK character draws
    // nothing and takes no room.
    bitgui_select_blitters(0, false, true);
    auto glyph = [&](unsigned code)
    {
        std::vector<bool> out(64 * 12);
        for (unsigned y = 0; y < 10; y++)
            for (unsigned x = 0; x < 5; x++)
                out[y * 64 + x] = st_->font_regular->lut[code][y * 5 + x];
        return out;
    };
    EXPECT_EQ(ink("\xC3\xA9"), glyph(233));
    EXPECT_EQ(ink("\xC5\x93"), glyph(156));
    EXPECT_EQ(ink("\xE4\xB8\xAD"
                  "A"),
              ink("A"));
    // Shadows fall right, below and diagonally of every set pixel.
    bitgui_select_blitters(0, true, false);
    frame(16, 12);
    bitgui_blit_symbol_any(st_, 16, 0, 0, BITGUI_SYMBOL_TEXT_CURSOR, 1, 2);
    EXPECT_EQ(px(4, 9), 1);
    EXPECT_EQ(px(5, 9), 2);
    EXPECT_EQ(px(5, 10), 2);
    EXPECT_EQ(px(0, 10), 2);
    EXPECT_EQ(px(6, 0), 0);
    bitgui_blit_symbol_any(st_, 16, 0, 0, 19, 9, 9); // no such symbol
    EXPECT_EQ(px(0, 0), 1);
}

// Every accented letter of the translations draws a glyph of its own: none is dropped, and none
// looks like another (é, è, ê and ë differ, as do the caron and the breve). A Vietnamese letter
// with two marks above is drawn with its vowel mark.
TEST_F(Bitgui, AccentedLettersOfTheTranslationsDrawDistinctGlyphs)
{
    bitgui_select_blitters(0, false, true);
    const std::vector<std::string> letters = {
        "À", "Á", "Â", "Ä", "Ç", "È", "É", "Í", "Ñ", "Ö", "Ú", "Ü", "ß", "à", "á", "â", "ã",
        "ä", "ç", "è", "é", "ê", "ë", "ì", "í", "î", "ï", "ñ", "ò", "ó", "ô", "õ", "ö", "ù",
        "ú", "û", "ü", "ý", "ă", "ą", "ć", "Č", "č", "ď", "Đ", "đ", "ę", "ğ", "ĩ", "İ", "ı",
        "ľ", "Ł", "ł", "ń", "ň", "œ", "Ś", "ś", "Ş", "ş", "Š", "š", "ť", "ũ", "ź", "Ż", "ż",
        "Ž", "ž", "ơ", "Ư", "ư", "¡", "¿", "«", "»", "°", "º", "a", "e", "i", "o", "u", "A",
        "E", "I", "O", "U", "c", "s", "z", "C", "S", "Z", "d", "l", "t", "n", "g"};
    std::map<std::vector<bool>, std::string> seen;
    for (const std::string &l : letters)
    {
        const std::vector<bool> v = ink(l.c_str());
        EXPECT_NE(std::count(v.begin(), v.end(), true), 0) << l << " draws nothing";
        bool outside = false;
        for (unsigned y = 0; y < 12; y++)
            for (unsigned x = 0; x < 64; x++)
                outside = outside || (v[(size_t)y * 64 + x] && (x >= 5 || y >= 10));
        EXPECT_FALSE(outside) << l << " leaves its cell";
        auto [it, fresh] = seen.emplace(v, l);
        EXPECT_TRUE(fresh) << l << " looks like " << it->second;
    }
    // The Spanish menu's "Cargar núcleo": the ú takes its cell, the letters after it follow.
    EXPECT_NE(ink("Cargar n\xC3\xBA"
                  "cleo"),
              ink("Cargar n cleo"));
    EXPECT_EQ(ink("\xE1\xBA\xBF"), ink("\xC3\xAA")); // ế as ê
}

// Rows 8 and 9 of the 10-row cell lie below the baseline (row 7, where the bowls of a, o and the
// foot of the capitals stand): g, j, p, q and y hang into both, so that "Settings" does not read
// "Settin9s".
TEST_F(Bitgui, DescendersHangBelowTheBaseline)
{
    auto rows_inked = [&](const char *text)
    {
        const std::vector<bool> v = ink(text);
        std::vector<bool> rows(12);
        for (unsigned y = 0; y < 12; y++)
            for (unsigned x = 0; x < 64; x++)
                rows[y] = rows[y] || v[(size_t)y * 64 + x];
        return rows;
    };
    for (const char *c : {"g", "j", "p", "q", "y"})
    {
        const std::vector<bool> rows = rows_inked(c);
        EXPECT_TRUE(rows[8]) << c;
        EXPECT_TRUE(rows[9]) << c;
        EXPECT_FALSE(rows[10]) << c << " stays inside its cell";
    }
    for (const char *c : {"a", "o", "s", "S", "9", "t"})
    {
        const std::vector<bool> rows = rows_inked(c);
        EXPECT_TRUE(rows[7]) << c << " stands on the baseline";
        EXPECT_FALSE(rows[8] || rows[9]) << c;
    }
}

TEST(BitguiUtf8, MalformedSequencesStopAtTheEnd)
{
    struct row
    {
        const char *text;
        size_t used;
        uint32_t cp;
    } rows[] = {
        {"A", 1, 'A'},
        {"\xC3\xA9", 2, 0xE9},
        {"\xE2\x87\xA6", 3, 0x21E6},
        {"\xF0\x9F\x98\x80", 4, 0x1F600},
        {"\xC3", 1, 0xFFFD},
        {"\xE4\xB8", 2, 0xFFFD},
        {"\xF0\x9F", 2, 0xFFFD},
        {"\xE4"
         "A",
         1, 0xFFFD},
        {"\x80", 1, 0xFFFD},
        {"\xFF", 1, 0xFFFD},
        {"", 0, 0},
    };
    for (const row &r : rows)
    {
        // An exact heap copy, so that reading past the terminator is caught.
        size_t n = std::strlen(r.text) + 1;
        char *copy = (char *)std::malloc(n);
        std::memcpy(copy, r.text, n);
        uint32_t cp = 0;
        EXPECT_EQ(bitgui_utf8_next(copy, &cp), r.used) << r.text;
        if (r.used)
            EXPECT_EQ(cp, r.cp) << r.text;
        std::free(copy);
    }
}

TEST_F(Bitgui, HandOverPacksAndUpscales)
{
    ASSERT_TRUE(bitgui_framebuffer_init(st_, false));
    menu_state_t *ms = menu_state_get_ptr();
    st_->frame_buf.data[0] = bitgui_pack(0xFFFFFFFFu);
    st_->frame_buf.data[1] = bitgui_pack(0xFF000000u);

    ms->framebuffer_dirty = false;
    bitgui_set_texture(st_);
    EXPECT_EQ(g_video.frames, 0) << "nothing is uploaded while the frame is clean";

    ms->framebuffer_dirty = true;
    bitgui_set_texture(st_);
    ASSERT_EQ(g_video.frames, 1);
    EXPECT_FALSE(ms->framebuffer_dirty);
    EXPECT_EQ(g_video.frame_w, 320u);
    EXPECT_EQ(g_video.last_frame[0], 0xFFFF);
    EXPECT_EQ(g_video.last_frame[1], 0x000F);

    s()->uints.bitgui_internal_upscale_level = 1;
    g_video.vp_w = 1280;
    g_video.vp_h = 960;
    ms->framebuffer_dirty = true;
    bitgui_set_texture(st_);
    EXPECT_EQ(g_video.frame_w, 1600u);
    EXPECT_EQ(g_video.frame_h, 1200u);
    EXPECT_EQ(g_video.last_frame[4], 0xFFFF); // nearest neighbour: the first columns repeat pixel 0
    EXPECT_EQ(g_video.last_frame[9], 0x000F);
    EXPECT_EQ(g_video.last_frame[(size_t)1600 * 4 + 9], 0x000F); // and so do the first rows

    unsigned fx, fy;
    bitgui_upscale_factors(1, 320, 240, 320, 240, &fx, &fy);
    EXPECT_EQ(fx * fy, 1u);
    bitgui_upscale_factors(3, 320, 240, 1280, 960, &fx, &fy);
    EXPECT_EQ(fx, 3u);
    EXPECT_EQ(fy, 3u);
}

// ---- Themes ----------------------------------------------------------------------------------

TEST_F(Bitgui, BuiltInThemesAndTheirVariants)
{
    const bitgui_theme_t *t = bitgui_builtin_theme(4, false);
    EXPECT_EQ(t->hover, 0xFF64FF64u);
    EXPECT_EQ(t->normal, 0xFFFFFFFFu);
    EXPECT_EQ(t->bg_dark, 0xFF1B1B1Bu);
    EXPECT_EQ(t->bg_light, 0xFF363636u);
    EXPECT_EQ(bitgui_builtin_theme(0, true), bitgui_builtin_theme(4, true))
        << "outside 1-33: the fallback";
    EXPECT_EQ(bitgui_builtin_theme(34, false), t);
    EXPECT_EQ(bitgui_builtin_theme(33, false)->particle, 0xFFEE2000u);

    // A packer without alpha keeps the opaque variant although transparency is asked for.
    s()->uints.bitgui_menu_color_theme = 4;
    s()->bools.menu_bitgui_transparency = true;
    st_->transparency_supported = bitgui_select_pixel_packer_for("ps2");
    bitgui_colors_load(st_);
    EXPECT_EQ(st_->colors.bg_dark, bitgui_pack(0xFF1B1B1Bu));
    st_->transparency_supported = bitgui_select_pixel_packer_for("gl");
    bitgui_colors_load(st_);
    EXPECT_EQ(st_->colors.bg_dark, bitgui_pack(0xC0202020u));
    // The dimmed particle colour is three quarters of the particle's brightness, opaque.
    s()->bools.menu_bitgui_transparency = false;
    s()->uints.bitgui_menu_color_theme = 0;
    bitgui_colors_load(st_); // no preset file: the fallback
    EXPECT_EQ(st_->colors.hover, bitgui_pack(0xFF64FF64u));
}

TEST(BitguiTheme, HexColourValues)
{
    struct row
    {
        const char *text;
        bool ok;
        uint32_t value;
    } rows[] = {
        {"0x80FF0000", true, 0x80FF0000u}, {"FF0000", true, 0x00FF0000u},
        {"  0xff", true, 0xFFu},           {"zz", true, 0},
        {"-1", true, 0xFFFFFFFFu},         {"12g4", true, 0x12},
        {"1FFFFFFFF", false, 0},           {"0x", true, 0},
    };
    for (const row &r : rows)
    {
        uint32_t v = 0xDEAD;
        EXPECT_EQ(bitgui_parse_hex_color(r.text, &v), r.ok) << r.text;
        if (r.ok)
            EXPECT_EQ(v, r.value) << r.text;
    }
}

const char *const good_preset = "bitgui_entry_normal_color = \"0xFFFFFFFF\"\n"
                                "bitgui_entry_hover_color = \"0xFF00FF00\"\n"
                                "bitgui_title_color = \"0xFF0000FF\"\n"
                                "bitgui_bg_dark_color = \"0xFF101010\"\n"
                                "bitgui_bg_light_color = \"0x80202020\"\n"
                                "bitgui_border_dark_color = \"0xFF303030\"\n"
                                "bitgui_border_light_color = \"0xFF404040\"\n"
                                "bitgui_wallpaper = \"four.png\"\n"
                                "bitgui_wallpaper_16_9 = \"/abs/wide.png\"\n";

TEST(BitguiTheme, PresetDefaultsAndWallpaperByAspect)
{
    bitgui_theme_t t{};
    char wallpaper[4096];
    ASSERT_TRUE(
        bitgui_theme_preset_parse(good_preset, "/themes", 0, &t, wallpaper, sizeof(wallpaper)));
    EXPECT_EQ(t.hover, 0xFF00FF00u);
    EXPECT_EQ(t.shadow, 0xFF000000u);
    EXPECT_EQ(t.particle, 0x80FFFFFFu)
        << "the normal colour's RGB with the light background's alpha";
    EXPECT_STREQ(wallpaper, "/themes/four.png");
    ASSERT_TRUE(
        bitgui_theme_preset_parse(good_preset, "/themes", 2, &t, wallpaper, sizeof(wallpaper)));
    EXPECT_STREQ(wallpaper, "/abs/wide.png");
    ASSERT_TRUE(
        bitgui_theme_preset_parse(good_preset, "/themes", 3, &t, wallpaper, sizeof(wallpaper)));
    EXPECT_STREQ(wallpaper, "");
}

TEST(BitguiTheme, BrokenPresetsFallBackToClassicGreen)
{
    std::string no_title = good_preset;
    no_title.erase(no_title.find("bitgui_title_color"),
                   std::strlen("bitgui_title_color = \"0xFF0000FF\"\n"));
    std::string overflow = good_preset;
    overflow.replace(overflow.find("0xFF00FF00"), 10, "0x1FFFFFFFF");
    const char *cases[] = {no_title.c_str(), overflow.c_str(), "", "\xFF\xFE garbage",
                           "bitgui_title_color ="};
    const bitgui_theme_t *fallback = bitgui_builtin_theme(4, false);
    for (const char *text : cases)
    {
        bitgui_theme_t t{};
        char wallpaper[64] = "x";
        EXPECT_FALSE(bitgui_theme_preset_parse(text, "/t", 0, &t, wallpaper, sizeof(wallpaper)));
        EXPECT_EQ(std::memcmp(&t, fallback, sizeof(t)), 0);
        EXPECT_STREQ(wallpaper, "");
    }
}

TEST_F(Bitgui, PresetFileOnDiskAndMissingFile)
{
    std::string dir = std::string(std::getenv("HOME") ? std::getenv("HOME") : "/tmp");
    std::string path = dir + "/theme.cfg";
    std::ofstream(path) << good_preset;
    bitgui_theme_t t{};
    EXPECT_TRUE(bitgui_theme_preset_load(st_, &t, path.c_str(), 0, false));
    EXPECT_EQ(t.title, 0xFF0000FFu);
    EXPECT_FALSE(bitgui_theme_preset_load(st_, &t, (dir + "/none.cfg").c_str(), 0, false));
    EXPECT_EQ(t.title, bitgui_builtin_theme(4, false)->title);
}

TEST_F(Bitgui, WallpaperShowsTheCentreUnscaled)
{
    ASSERT_TRUE(bitgui_framebuffer_init(st_, false));
    texture_image img{};
    img.width = 640;
    img.height = 480;
    std::vector<uint32_t> pixels((size_t)640 * 480, 0xFF000000u);
    pixels[(size_t)120 * 640 + 160] = 0xFFFFFFFFu; // becomes the top-left pixel
    img.pixels = pixels.data();
    bitgui_wallpaper_process(st_, &img);
    EXPECT_TRUE(st_->wallpaper_shown);
    EXPECT_EQ(st_->background_buf.data[0], 0xFFFF);
    EXPECT_EQ(st_->background_buf.data[1], 0x000F);

    bitgui_state_t small{};
    img.width = 100; // smaller than the buffer: ignored
    small.background_buf = st_->background_buf;
    bitgui_wallpaper_process(&small, &img);
    EXPECT_FALSE(small.wallpaper_shown);
}

// ---- Thumbnails and particles ------------------------------------------------------------------

TEST_F(Bitgui, ThumbnailsShrinkAndOnlyTheLastRequestShows)
{
    std::vector<uint32_t> pixels((size_t)640 * 480, 0xFFFF0000u);
    texture_image src{pixels.data(), 640, 480, false};
    texture_image out{};
    ASSERT_TRUE(bitgui_image_downscale(0, 114, 91, &src, &out));
    EXPECT_EQ(out.width, 114u);
    EXPECT_EQ(out.height, 85u);
    EXPECT_EQ(out.pixels[0], 0xFFFF0000u);
    std::free(out.pixels);

    ASSERT_TRUE(bitgui_framebuffer_init(st_, false));
    st_->thumbnail_queue_size = 2;
    bitgui_thumbnail_process(st_, &st_->thumbnail, &st_->thumbnail_queue_size, &src);
    EXPECT_FALSE(st_->thumbnail.valid) << "the first of two loads in flight is dropped";
    bitgui_thumbnail_process(st_, &st_->thumbnail, &st_->thumbnail_queue_size, &src);
    EXPECT_TRUE(st_->thumbnail.valid);
    EXPECT_EQ(st_->thumbnail.width, 114u);
    EXPECT_EQ(st_->thumbnail.data[0], bitgui_pack(0xFFFF0000u));

    // A failed load only lowers its side's counter.
    st_->left_thumbnail_queue_size = 1;
    EXPECT_FALSE(bitgui_load_image(st_, nullptr, MENU_IMAGE_LEFT_THUMBNAIL));
    EXPECT_EQ(st_->left_thumbnail_queue_size, 0u);
}

TEST_F(Bitgui, RainUsesItsShareOfParticlesAndSnowWraps)
{
    ASSERT_TRUE(bitgui_framebuffer_init(st_, false));
    bitgui_rand_seed(7);
    st_->particle_effect = 3;
    bitgui_particles_init(st_, 320, 240);
    EXPECT_GT(st_->particles[162].c, 0.0f);
    EXPECT_EQ(st_->particles[163].c, 0.0f);

    st_->particle_effect = 1;
    std::memset(st_->particles, 0, sizeof(st_->particles));
    st_->particles[0] = {-1.5f, 10.0f, -0.4f, 0.0f};
    anim_update(1000, false, 0, 0, 0);
    anim_update(17667, false, 0, 0, 0);
    bitgui_particles_update(st_, 320, 240);
    EXPECT_GT(st_->particles[0].a, 300.0f)
        << "a flake leaving the left edge comes back on the right";
}

// ---- The driver through its record -------------------------------------------------------------

class BitguiDriver : public Bitgui
{
protected:
    void SetUp() override
    {
        Bitgui::SetUp();
        s()->bools.menu_show_sublabels = false;
        s()->bools.menu_core_enable = false;
        s()->bools.menu_timedate_enable = false;
        s()->bools.menu_battery_level_enable = false;
        s()->bools.bitgui_border_filler_enable = false;
        s()->bools.menu_bitgui_shadows = false;
        s()->uints.bitgui_particle_effect = 0;
        frontend_state_t *fs = frontend_state_get_ptr();
        menu_state_get_ptr()->menu_driver_ctx = &menu_driver_bitgui;
        handle_ = (menu_handle_t *)menu_driver_bitgui.init(&drv_, false);
        ASSERT_NE(handle_, nullptr);
        menu_state_get_ptr()->menu_userdata = drv_;
        ms()->menu_list = menu_list_new(&menu_driver_bitgui);
        ASSERT_NE(ms()->menu_list, nullptr);
        ms()->selection_ptr = 0;
        ms()->begin = 0;
    }
    void TearDown() override
    {
        menu_list_free(&menu_driver_bitgui, ms()->menu_list);
        ms()->menu_list = nullptr;
        menu_driver_bitgui.free(drv_);
        std::free(drv_);
        std::free(handle_);
        frontend_state_t *fs = frontend_state_get_ptr();
        menu_state_get_ptr()->menu_driver_ctx = nullptr;
        menu_state_get_ptr()->menu_userdata = nullptr;
        Bitgui::TearDown();
    }
    void entries(size_t n)
    {
        ASSERT_TRUE(menu_entries_append(menu_entries_get_menu_stack_ptr(), nullptr, "main_menu", 0,
                                        0, 0, 0));
        static const char *names[] = {"Load", "Settings", "Quit"};
        for (size_t i = 0; i < n; i++)
        {
            std::string path = i < 3 ? names[i] : "Item " + std::to_string(i);
            ASSERT_TRUE(menu_entries_append(menu_entries_get_selection_buf_ptr(), path.c_str(), "",
                                            0, 0, 0, 0));
        }
    }
    bitgui_state_t *drv() const
    {
        return (bitgui_state_t *)drv_;
    }
    // The pixels of the rendered frame in one colour over [x0, x0 + w) x [y0, y0 + 10).
    std::vector<bool> ink_at(unsigned x0, unsigned y0, unsigned w, uint16_t color) const
    {
        std::vector<bool> out;
        for (unsigned y = 0; y < 10; y++)
            for (unsigned x = 0; x < w; x++)
                out.push_back(drv()->frame_buf.data[(size_t)(y0 + y) * 320 + x0 + x] == color);
        return out;
    }
    // The same region when only the given texts, each at its x, are drawn on one row.
    std::vector<bool> ink_alone(const std::vector<std::pair<int, std::string>> &texts, unsigned x0,
                                unsigned w) const
    {
        bitgui_state_t probe = *drv();
        std::vector<uint16_t> buf((size_t)320 * 12, 0);
        probe.frame_buf = {buf.data(), 320, 12};
        for (const auto &t : texts)
            bitgui_blit_text(&probe, 320, t.first, 0, t.second.c_str(), 1, 0);
        std::vector<bool> out;
        for (unsigned y = 0; y < 10; y++)
            for (unsigned x = 0; x < w; x++)
                out.push_back(buf[(size_t)y * 320 + x0 + x] == 1);
        return out;
    }
    static menu_state_t *ms()
    {
        return menu_state_get_ptr();
    }
    void *drv_ = nullptr;
    menu_handle_t *handle_ = nullptr;
};

TEST_F(BitguiDriver, NavigationScrollsToKeepTheSelectionCentred)
{
    entries(40);
    struct row
    {
        size_t selection, start;
    } rows[] = {{3, 0}, {30, 22}, {39, 23}};
    for (const row &r : rows)
    {
        ms()->selection_ptr = r.selection;
        menu_driver_bitgui.navigation_set(drv_, true);
        EXPECT_EQ(ms()->begin, r.start) << r.selection;
        EXPECT_EQ(drv()->scroll_y, (int16_t)(r.start * 11));
    }
    menu_driver_bitgui.navigation_clear(drv_, false);
    EXPECT_EQ(ms()->begin, 0u);
}

TEST_F(BitguiDriver, EnvironmentPointerAndState)
{
    entries(3);
    EXPECT_EQ(menu_driver_bitgui.environ(MENU_ENV_SCREENSAVER_ON, nullptr, drv_), 0);
    EXPECT_TRUE(drv()->screensaver_active);
    EXPECT_EQ(menu_driver_bitgui.environ(MENU_ENV_SCREENSAVER_OFF, nullptr, drv_), 0);
    EXPECT_FALSE(drv()->screensaver_active);
    EXPECT_EQ(menu_driver_bitgui.environ(MENU_ENV_RESET_HORIZONTAL_LIST, nullptr, drv_), -1);
    EXPECT_EQ(menu_driver_bitgui.environ(MENU_ENV_MOUSE_CURSOR_SHOW, nullptr, nullptr), -1);

    menu_entry_t entry{};
    // A tap on another entry only moves the selection; beyond the list it is ignored.
    EXPECT_EQ(menu_driver_bitgui.pointer_up(drv_, 10, 100, 2, MENU_GESTURE_TAP, nullptr, &entry, 0),
              0);
    EXPECT_EQ(ms()->selection_ptr, 2u);
    EXPECT_EQ(menu_driver_bitgui.pointer_up(drv_, 10, 100, 9, MENU_GESTURE_TAP, nullptr, &entry, 0),
              0);
    EXPECT_EQ(ms()->selection_ptr, 2u);
    EXPECT_EQ(menu_driver_bitgui.pointer_up(drv_, 10, 100, 1, MENU_GESTURE_LONG_PRESS, nullptr,
                                            &entry, 0),
              0);
    EXPECT_EQ(menu_driver_bitgui.pointer_up(nullptr, 0, 0, 0, MENU_GESTURE_TAP, nullptr, &entry, 0),
              -1);
    EXPECT_EQ(display_get_header_height(), 22u);

    char system[16] = "untouched";
    menu_driver_bitgui.get_thumbnail_system(drv_, system, sizeof(system));
    EXPECT_STREQ(system, "untouched");
    // The scan action in a playlist toggles the fullscreen view instead of scanning.
    drv()->is_playlist = true;
    EXPECT_EQ(bitgui_entry_action_filter(drv(), &entry, MENU_ACTION_SCAN),
              (unsigned)MENU_ACTION_NONE);
    EXPECT_TRUE(drv()->show_fullscreen_thumbnail);
}

TEST_F(BitguiDriver, AspectLockBorrowsAndGivesBackTheViewport)
{
    s()->uints.bitgui_aspect_ratio_lock = 2;
    s()->uints.aspect_ratio_index = 1;
    s()->uints.custom_viewport_width = 640;
    s()->uints.custom_viewport_height = 480;
    s()->uints.custom_viewport_x = 3;
    s()->uints.custom_viewport_y = 4;
    g_video.vp_w = 1920;
    g_video.vp_h = 1080;
    menu_driver_bitgui.toggle(drv_, true);
    EXPECT_EQ(s()->uints.aspect_ratio_index, 23u);
    EXPECT_EQ(s()->uints.custom_viewport_width, 1280u);
    EXPECT_EQ(s()->uints.custom_viewport_height, 960u);
    EXPECT_EQ(s()->uints.custom_viewport_x, 320u);
    EXPECT_EQ(s()->uints.custom_viewport_y, 60u);

    // Any configuration save writes the user's values, and the next frame locks again.
    ASSERT_NE(config_before_save_hook, nullptr);
    drv()->menu_aspect_ratio_lock = 2;
    config_before_save_hook();
    EXPECT_EQ(s()->uints.aspect_ratio_index, 1u);
    EXPECT_EQ(s()->uints.custom_viewport_width, 640u);
    video_frame_info_t info{};
    info.width = drv()->window_width;
    info.height = drv()->window_height;
    menu_driver_bitgui.frame(drv_, &info);
    EXPECT_EQ(s()->uints.aspect_ratio_index, 23u);

    menu_driver_bitgui.toggle(drv_, false);
    EXPECT_EQ(s()->uints.aspect_ratio_index, 1u);
    EXPECT_EQ(s()->uints.custom_viewport_width, 640u);
    EXPECT_EQ(s()->uints.custom_viewport_x, 3u);
}

TEST_F(BitguiDriver, RenderedListShowsTheHoverRowAndItMovesDown)
{
    entries(3);
    s()->bools.menu_mouse_enable = false;
    ms()->framebuffer_dirty = true;
    menu_driver_bitgui.render(drv_, 1280, 720, false);
    const bitgui_state_t *d = drv();
    ASSERT_EQ(d->frame_buf.width, 320u);
    const uint16_t hover = d->colors.hover, normal = d->colors.normal;
    ASSERT_NE(hover, normal);
    const unsigned tx = d->term_start_x, ty = d->term_start_y;

    // Counts of label pixels in one colour, with the glyph shape of the text drawn alone.
    auto row_matches = [&](const char *label, unsigned row, uint16_t color)
    {
        std::vector<bool> want;
        {
            bitgui_state_t probe = *d;
            std::vector<uint16_t> buf((size_t)320 * 12, 0);
            probe.frame_buf = {buf.data(), 320, 12};
            bitgui_blit_text(&probe, 320, 0, 0, label, 1, 0);
            for (uint16_t v : buf)
                want.push_back(v == 1);
        }
        unsigned hits = 0, total = 0;
        for (unsigned y = 0; y < 10; y++)
            for (unsigned x = 0; x < 6 * std::strlen(label); x++)
            {
                bool inked =
                    d->frame_buf.data[(size_t)(ty + row * 11 + y) * 320 + tx + 12 + x] == color;
                if (want[(size_t)y * 320 + x])
                {
                    total++;
                    hits += inked;
                }
                else if (inked)
                    return false;
            }
        return total > 0 && hits == total;
    };
    EXPECT_TRUE(row_matches("Load", 0, hover));
    EXPECT_TRUE(row_matches("Settings", 1, normal));
    EXPECT_FALSE(row_matches("Settings", 1, hover));

    // The "down" moves the hover colour one row down.
    ms()->selection_ptr = 1;
    menu_driver_bitgui.navigation_set(drv_, true);
    ms()->framebuffer_dirty = true;
    menu_driver_bitgui.render(drv_, 1280, 720, false);
    EXPECT_TRUE(row_matches("Load", 0, normal));
    EXPECT_TRUE(row_matches("Settings", 1, hover));

    // An unchanged, idle menu costs no drawing.
    d = drv();
    drv()->frame_buf.data[0] = 0x1234;
    ms()->framebuffer_dirty = false;
    menu_driver_bitgui.render(drv_, 1280, 720, true);
    EXPECT_EQ(drv()->frame_buf.data[0], 0x1234);
}

// The descender of the g of "Settings" shows in the rendered list, in the row's colour, normal and
// hovered: nothing of the row's drawing covers the cell's two rows below the baseline.
TEST_F(BitguiDriver, RenderedLabelsKeepTheirDescenders)
{
    entries(3);
    s()->bools.menu_mouse_enable = false;
    for (size_t selection : {0u, 1u})
    {
        ms()->selection_ptr = selection;
        menu_driver_bitgui.navigation_set(drv_, true);
        ms()->framebuffer_dirty = true;
        menu_driver_bitgui.render(drv_, 1280, 720, false);
        const bitgui_state_t *d = drv();
        ASSERT_EQ(d->frame_buf.width, 320u);
        const uint16_t color = selection == 1 ? d->colors.hover : d->colors.normal;
        // "Settings" is row 1; its g is the seventh glyph, 6 pixels a glyph.
        const unsigned gx = d->term_start_x + 12 + 6 * 6, gy = d->term_start_y + 11;
        for (unsigned row : {8u, 9u})
        {
            unsigned inked = 0;
            for (unsigned x = 0; x < 5; x++)
                inked += d->frame_buf.data[(size_t)(gy + row) * 320 + gx + x] == color;
            EXPECT_GT(inked, 0u) << "row " << row << " of the g, selection " << selection;
        }
    }
}

TEST_F(BitguiDriver, MessageBoxDropsEmptyLinesAndKeyboardHitTest)
{
    const bitgui_state_t *d = drv();
    std::fill(drv()->frame_buf.data, drv()->frame_buf.data + 320 * 240, 0);
    drv()->colors.border_dark = drv()->colors.border_light = 0x0F0F;
    bitgui_draw_messagebox(drv(), "ab\n\ncd", 320, 240);
    // Two lines: height 2 * 11 + 16 = 38, width 2 * 6 + 15 = 27, centred.
    const unsigned x = (320 - 27) / 2, y = (240 - 38) / 2;
    EXPECT_EQ(d->frame_buf.data[(size_t)y * 320 + x], 0x0F0F);
    EXPECT_EQ(d->frame_buf.data[(size_t)(y + 37) * 320 + x + 26], 0x0F0F);
    EXPECT_EQ(d->frame_buf.data[(size_t)(y + 38) * 320 + x + 26], 0);

    // The 251 x 145 keyboard in a 256 x 192 frame buffer: key 0's cell starts at (2, 70).
    display_set_framebuffer_dims(256, 192, 512);
    EXPECT_EQ(bitgui_osk_ptr_at_pos(drv_, 2 + 13, 70 + 3, 0, 0), 0);
    EXPECT_EQ(bitgui_osk_ptr_at_pos(drv_, 2 + 12, 70 + 3, 0, 0), -1)
        << "the outline itself is outside";
    EXPECT_EQ(bitgui_osk_ptr_at_pos(drv_, 2 + 21 + 13, 70 + 22 + 3, 0, 0), 12);
    display_set_framebuffer_dims(320, 240, 640);
}

// The keyboard opens with no key selected: it is drawn all the same, only without the outline
// that a selected key gets (it was not drawn at all, so the dialog showed a blank screen).
TEST_F(BitguiDriver, KeyboardWithNoKeySelectedIsDrawn)
{
    // One keyboard frame of the menu input loads the key grid of the current layout.
    input_bits_t current{}, trigger{};
    menu_osk_ptr_set(-1);
    menu_input_frame(frontend_state_get_ptr(), host_settings(), &current, &trigger, true);
    ASSERT_NE(menu_event_get_osk_grid()[0], nullptr);
    // Pixels drawn, and pixels in the hover colour (the selected key's outline has it).
    auto draw = [&](int sel, size_t *hover)
    {
        menu_osk_ptr_set(sel);
        std::fill(drv()->frame_buf.data, drv()->frame_buf.data + 320 * 240, 0);
        bitgui_draw_osk(drv(), 320, 240);
        size_t n = 0;
        *hover = 0;
        for (size_t i = 0; i < 320 * 240; i++)
        {
            n += drv()->frame_buf.data[i] != 0;
            *hover += drv()->frame_buf.data[i] == drv()->colors.hover;
        }
        return n;
    };
    size_t hover_none = 0, hover_first = 0;
    const size_t none = draw(-1, &hover_none);
    draw(0, &hover_first);
    EXPECT_GT(none, 320u * 240u / 4) << "the keyboard's box is drawn";
    EXPECT_GT(hover_first, hover_none) << "a selected key adds its outline";
    menu_osk_ptr_set(-1);
}

// Labels wider than their 45-character field go through the tickers: the selected one scrolls
// as the animation clock moves on (by whole glyphs, or by pixels with the smooth ticker), an
// unselected one is cut with "..." and stays, a short one is drawn whole. While a text scrolls
// the ticker-active flag keeps the menu redrawing.
TEST_F(BitguiDriver, LongTextsScrollThroughTheTickers)
{
    const std::string longer = "Abcdefghijklmnopqrstuvwxyz 0123456789 ABCDEFGHIJKLMNOPQRSTUV";
    ASSERT_EQ(longer.size(), 60u);
    ASSERT_TRUE(
        menu_entries_append(menu_entries_get_menu_stack_ptr(), nullptr, "main_menu", 0, 0, 0, 0));
    for (const char *path : {longer.c_str(), longer.c_str(), "Quit"})
        ASSERT_TRUE(
            menu_entries_append(menu_entries_get_selection_buf_ptr(), path, "", 0, 0, 0, 0));
    s()->bools.menu_mouse_enable = false;
    s()->uints.menu_ticker_type = 0; // bounce
    anim_state_t *anim = anim_get_ptr();
    const anim_state_t saved = *anim;

    const bitgui_state_t *d = drv();
    const unsigned tx = d->term_start_x, ty = d->term_start_y, field = d->term_width * 6;
    ASSERT_EQ(d->term_width, 48u);
    // Label row r over the full field, and the same with only the text drawn, dx pixels right
    // of the label column (with the selection mark for the selected row).
    auto row_ink = [&](unsigned r, uint16_t color)
    { return ink_at(tx, ty + r * 11, field, color); };
    auto alone = [&](const std::string &text, unsigned dx, bool selected = false)
    {
        std::vector<std::pair<int, std::string>> texts{{(int)(tx + 12 + dx), text}};
        if (selected)
            texts.push_back({(int)tx, ">"});
        return ink_alone(texts, tx, field);
    };
    auto render = [&](uint64_t idx)
    {
        anim->ticker_idx = anim->ticker_pixel_idx = idx;
        ms()->framebuffer_dirty = true;
        menu_driver_bitgui.render(drv_, 1280, 720, false);
    };

    struct row
    {
        bool smooth;
        uint64_t later;
        std::string shown; // the selected label at the later index
        unsigned dx;       // and its pixel offset
    } rows[] = {
        // Bounce by glyphs: index 10 is 8 characters in (two steps of pause first).
        {false, 10, longer.substr(8, 45), 0},
        // Bounce by pixels: index 40 is 8 pixels in (32 of pause first): the second glyph shows
        // its last 4 pixels, so the text starts 4 pixels right with the third glyph.
        {true, 40, longer.substr(2, 44), 4},
    };
    for (const row &r : rows)
    {
        SCOPED_TRACE(r.smooth ? "smooth" : "by characters");
        s()->bools.menu_ticker_smooth = r.smooth;
        ms()->selection_ptr = 0;
        render(0);
        EXPECT_EQ(row_ink(0, d->colors.hover), alone(longer.substr(0, 45), 0, true));
        EXPECT_EQ(row_ink(1, d->colors.normal), alone(longer.substr(0, 42) + "...", 0));
        EXPECT_EQ(row_ink(2, d->colors.normal), alone("Quit", 0));
        const std::vector<bool> unselected = row_ink(1, d->colors.normal);
        EXPECT_TRUE(display_get_ticker_active());

        render(r.later);
        EXPECT_EQ(row_ink(0, d->colors.hover), alone(r.shown, r.dx, true))
            << "the selected label moved on";
        EXPECT_EQ(row_ink(1, d->colors.normal), unselected) << "an unselected label does not move";
        EXPECT_EQ(row_ink(2, d->colors.normal), alone("Quit", 0));

        // A scrolling text keeps the menu redrawing though nothing else asks for it.
        ms()->framebuffer_dirty = false;
        display_set_redraw_pending(false);
        drv()->frame_buf.data[0] = 0x1234;
        menu_driver_bitgui.render(drv_, 1280, 720, false);
        EXPECT_NE(drv()->frame_buf.data[0], 0x1234);

        // With the short label selected nothing scrolls, and an undisturbed menu is not redrawn.
        ms()->selection_ptr = 2;
        render(r.later);
        EXPECT_FALSE(display_get_ticker_active());
        EXPECT_EQ(row_ink(0, d->colors.normal), alone(longer.substr(0, 42) + "...", 0));
        ms()->framebuffer_dirty = false;
        drv()->frame_buf.data[0] = 0x1234;
        menu_driver_bitgui.render(drv_, 1280, 720, false);
        EXPECT_EQ(drv()->frame_buf.data[0], 0x1234);
    }
    anim->ticker_idx = saved.ticker_idx;
    anim->ticker_pixel_idx = saved.ticker_pixel_idx;
}

// The title and the footer count as selected: long ones scroll by glyphs.
TEST_F(BitguiDriver, TitleAndFooterScroll)
{
    entries(1);
    s()->bools.menu_mouse_enable = false;
    s()->bools.menu_ticker_smooth = false;
    s()->uints.menu_ticker_type = 0;
    s()->bools.menu_show_sublabels = true;
    const std::string longer(70, 'x');
    std::snprintf(drv()->menu_sublabel, sizeof(drv()->menu_sublabel), "A%s", longer.c_str());
    std::snprintf(drv()->menu_title, sizeof(drv()->menu_title), "T%s", longer.c_str());
    anim_state_t *anim = anim_get_ptr();
    const uint64_t saved = anim->ticker_idx;
    const bitgui_state_t *d = drv();
    const unsigned tx = d->term_start_x, ty = d->term_start_y;
    const unsigned fy = ty + d->term_height * 11 + 2, hy = ty - 11;
    // The ink of one glyph cell in the given colour, and the same of a glyph drawn alone.
    auto cell = [&](unsigned x0, unsigned y0, uint16_t color) { return ink_at(x0, y0, 6, color); };
    auto glyph = [&](const char *g) { return ink_alone({{0, g}}, 0, 6); };
    // The title's field is 48 - 5 - 5 = 38 characters, centred: it starts 5 glyphs in.
    const unsigned title_x = tx + 5 * 6, footer_x = tx + 6;
    auto render = [&](uint64_t idx)
    {
        anim->ticker_idx = idx;
        ms()->framebuffer_dirty = true;
        menu_driver_bitgui.render(drv_, 1280, 720, false);
    };
    render(0);
    EXPECT_EQ(cell(title_x, hy, d->colors.title), glyph("T"));
    EXPECT_EQ(cell(footer_x, fy, d->colors.hover), glyph("A"));
    EXPECT_TRUE(display_get_ticker_active());
    // After the pause of two steps, the next step scrolls the leading "T" and "A" out.
    render(3);
    EXPECT_EQ(cell(title_x, hy, d->colors.title), glyph("X"));
    EXPECT_EQ(cell(footer_x, fy, d->colors.hover), glyph("x"));
    anim->ticker_idx = saved;
}

// The title is drawn in capitals, the accented letters too: a title shows as its capitals drawn
// alone do. Letters without a single capital ("ß") or whose capital the font lacks ("ƀ") stay.
TEST_F(BitguiDriver, TitlesAreCapitalisedAccentsAndAll)
{
    entries(1);
    s()->bools.menu_mouse_enable = false;
    // The accented letters drawn, as for the languages that use them.
    bitgui_select_blitters(0, false, true);
    const bitgui_state_t *d = drv();
    const unsigned hy = d->term_start_y - 11, field = d->term_width * 6;
    auto title_ink = [&](const char *title)
    {
        std::snprintf(drv()->menu_title, sizeof(drv()->menu_title), "%s", title);
        ms()->framebuffer_dirty = true;
        menu_driver_bitgui.render(drv_, 1280, 720, false);
        return ink_at(d->term_start_x, hy, field, d->colors.title);
    };
    const struct
    {
        const char *title, *capitals;
    } cases[] = {
        {"Menú principal", "MENÚ PRINCIPAL"}, {"Vídeo", "VÍDEO"},
        {"Çà ÿ øæ þ", "ÇÀ Ÿ ØÆ Þ"},           {"ĉŝ ĺň žı", "ĈŜ ĹŇ ŽI"},
        {"ǎǐ ǧ șț ȳ", "ǍǏ Ǧ ȘȚ Ȳ"},           {"Straße ƀ", "STRAßE ƀ"},
    };
    for (const auto &c : cases)
    {
        const std::vector<bool> drawn = title_ink(c.title);
        EXPECT_EQ(drawn, title_ink(c.capitals)) << c.title;
    }
    // The font's lookup itself, for the letters cased apart from their runs.
    EXPECT_EQ(bitmap_font_5x10_upper(0x00FF), 0x0178u);
    EXPECT_EQ(bitmap_font_5x10_upper(0x0131), (uint32_t)'I');
    EXPECT_EQ(bitmap_font_5x10_upper(0x00DF), 0x00DFu);
    EXPECT_EQ(bitmap_font_5x10_upper(0x00F7), 0x00F7u);
    EXPECT_EQ(bitmap_font_5x10_upper(0x0148), 0x0147u);
    EXPECT_EQ(bitmap_font_5x10_upper(0x0147), 0x0147u);
    bitgui_select_blitters(0, false, false);
}

// The update-time hook of the animation layer slows smooth tickers to a quarter while bitgui
// is the menu, and is taken back when it goes.
TEST_F(BitguiDriver, SmoothTickerRunsAtAQuarterSpeed)
{
    anim_state_t *anim = anim_get_ptr();
    ASSERT_EQ(anim->updatetime_cb, &bitgui_ticker_update_time);
    auto advance = [&]()
    {
        // 160 frames of 1/60 s in one step.
        const int64_t t0 = anim->old_time + 1000000;
        anim->ticker_is_active = true;
        anim_update(t0, false, 1.0f, 320, 240);
        const uint64_t before = anim->ticker_pixel_idx;
        anim->ticker_is_active = true;
        anim_update(t0 + 160 * 16667, false, 1.0f, 320, 240);
        return anim->ticker_pixel_idx - before;
    };
    const uint64_t slow = advance();
    EXPECT_GE(slow, 39u);
    EXPECT_LE(slow, 41u);
    anim->updatetime_cb = nullptr;
    const uint64_t full = advance();
    EXPECT_GE(full, 159u);
    EXPECT_LE(full, 161u);
    anim->updatetime_cb = &bitgui_ticker_update_time;
}

TEST(BitguiValue, KindsOfValues)
{
    settings_test::fresh_settings();
    struct row
    {
        const char *value;
        bool checked, icons;
        unsigned kind;
    } rows[] = {{"", true, true, 4},         {"", false, true, 0},    {"ON", false, true, 2},
                {"ON", false, false, 1},     {"OFF", false, true, 3}, {"disabled", false, true, 3},
                {"enabled", false, true, 2}, {"4:3", false, true, 1}};
    for (const row &r : rows)
        EXPECT_EQ(bitgui_value_kind(r.value, r.checked, r.icons), r.kind) << r.value;
}

TEST(BitguiRecord, RegisteredUnderItsIdentInListOrder)
{
    const char *want[] = {"ziva", "zuviv", "bitgui", "vev", "null"};
    for (unsigned i = 0; i < 5; i++)
    {
        ASSERT_NE(menu_drivers[i], nullptr);
        EXPECT_STREQ(menu_drivers[i]->ident, want[i]);
    }
    EXPECT_EQ(menu_drivers[2], &menu_driver_bitgui);
    EXPECT_NE(menu_driver_bitgui.set_texture, nullptr);
    EXPECT_NE(menu_driver_bitgui.frame, nullptr);
    EXPECT_EQ(menu_driver_bitgui.pointer_down, nullptr);

    // The default presentation draws, so the default is kept; one chosen by name is kept too.
    settings_test::fresh_settings();
    settings_t *s = host_settings();
    std::snprintf(s->arrays.menu_driver, sizeof(s->arrays.menu_driver), "%s",
                  config_get_default_menu());
    EXPECT_STREQ(menu_driver_find_driver(s, false)->ident, "zuviv");
    std::snprintf(s->arrays.menu_driver, sizeof(s->arrays.menu_driver), "vev");
    EXPECT_STREQ(menu_driver_find_driver(s, false)->ident, "vev");
}
} // namespace

namespace
{

unsigned dummy_frame_width;
void dummy_video(const void *, unsigned width, unsigned, size_t)
{
    dummy_frame_width = width;
}

bool dummy_env(unsigned, void *)
{
    return false;
}

// The dummy core's frame width is the answer of the menu driver the settings name (this driver's
// depends on its aspect), which the host asks through the menu drivers' registry; the others and
// an unknown name keep 320.
TEST(BitguiRecord, DummyCoreFrameWidthFollowsTheNamedMenuDriver)
{
    settings_t *s = config_get_ptr();
    struct
    {
        const char *menu;
        unsigned ratio;
        unsigned width;
    } cases[] = {{"bitgui", 1, 426},
                 {"bitgui", 4, 384},
                 {"bitgui", 0, 320},
                 {"vev", 1, 320},
                 {"unknown", 1, 320}};
    for (const auto &c : cases)
    {
        std::snprintf(s->arrays.menu_driver, sizeof s->arrays.menu_driver, "%s", c.menu);
        s->uints.bitgui_aspect_ratio = c.ratio;
        core_entry_points core{};
        ASSERT_TRUE(builtin_core_bind(CORE_TYPE_DUMMY, &core));
        core.vexa_set_environment(dummy_env);
        core.vexa_set_video_refresh(dummy_video);
        core.vexa_init();
        core.vexa_run();
        EXPECT_EQ(dummy_frame_width, c.width) << c.menu << " " << c.ratio;
        EXPECT_FALSE(core.vexa_load_game(nullptr));
        EXPECT_EQ(core.vexa_serialize_size(), 0u);
        core.vexa_deinit();
    }
}

} // namespace
