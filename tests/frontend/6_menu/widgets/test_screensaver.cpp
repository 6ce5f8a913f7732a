// The screensaver: particles per effect, re-creation, the "*" fallback without the font file, and
// a screen without width or height.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "6_menu/menu_screensaver.h"

namespace
{

// The width is 10 pixels per byte times the scale, so one byte at scale 1.0 measures 10. The text
// itself is never read.
int fake_width(void *, const char *, size_t len, float scale)
{
    return (int)(len * 10 * scale);
}
// The fields are set by position, and only the name and the width callback are filled. Code under
// test that calls another callback of this renderer would jump through a null pointer.
const font_renderer_t fake_renderer = {nullptr, nullptr, nullptr,    "fake", nullptr,
                                       nullptr, nullptr, fake_width, nullptr};
// Counts successful font creations. A test that expects 0 proves that fake_font_init was not
// reached.
int fonts_made;
bool fake_font_init(void **handle, void *, const char *, float size, bool)
{
    font_handle_t *f = (font_handle_t *)std::calloc(1, sizeof(font_handle_t));
    f->renderer = &fake_renderer;
    f->size = size;
    *handle = f;
    fonts_made++;
    return true;
}
// Fails like a driver that cannot make a font: null handle and false. It leaves fonts_made alone.
bool no_font_init(void **handle, void *, const char *, float, bool)
{
    *handle = nullptr;
    return false;
}
display_driver_interface with_font = {
    nullptr, nullptr,        nullptr,
    nullptr, nullptr,        nullptr,
    nullptr, fake_font_init, GFX_VIDEO_DRIVER_GENERIC,
    "fonts", false,          nullptr,
    nullptr,
};
display_driver_interface without_font = {
    nullptr, nullptr,      nullptr,
    nullptr, nullptr,      nullptr,
    nullptr, no_font_init, GFX_VIDEO_DRIVER_GENERIC,
    "none",  false,        nullptr,
    nullptr,
};

struct Screensaver : ::testing::Test
{
    display_state_t display = {};
    anim_state_t anim = {};
    menu_screensaver_t *ss = nullptr;
    void SetUp() override
    {
        display.driver = &with_font;
        // 1000 / 60, one frame in milliseconds at 60 frames a second.
        anim.delta_time = 16.666668f;
        ss = screensaver_new();
        // A fixed seed gives each test the same random sequence, whatever ran before it.
        screensaver_srand(1234);
        fonts_made = 0;
    }
    // Runs even when an ASSERT ends the test early, so the screensaver is freed on that path too.
    void TearDown() override
    {
        screensaver_free(ss);
    }
};

} // namespace

TEST_F(Screensaver, BlankLoadsNoFontAndMakesNoParticles)
{
    screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_BLANK, 1.0f, 0xFFFFFF, 640, 480, "");
    EXPECT_EQ(fonts_made, 0);
    EXPECT_EQ(ss->particles, nullptr);
}

TEST_F(Screensaver, EffectsMakeTheirParticlesAndFallBackToStarsWithoutTheFontFile)
{
    screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_SNOW, 1.0f, 0xFF8000, 640, 480,
                        "/nonexistent");
    EXPECT_EQ(fonts_made, 1);
    // An ASSERT, because the loop below would dereference a null array.
    ASSERT_NE(ss->particles, nullptr);
    // The fake driver ignores the path, so font creation succeeds although the directory does not
    // exist. Only the glyph choice falls back.
    EXPECT_FALSE(ss->unicode_enabled);
    EXPECT_EQ(ss->font_size, 48.5f);
    for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
    {
        EXPECT_STREQ(ss->particles[i].glyph, "*");
        // Tinted orange: red full, blue none, alpha opaque.
        EXPECT_EQ(ss->particles[i].color & 0xFFu, 0xFFu);
        // The tint 0xFF8000 has blue 00 in its lowest byte. The particle colour holds blue in bits
        // 8 to 15, above the alpha byte.
        EXPECT_EQ((ss->particles[i].color >> 8) & 0xFFu, 0u);
    }
    // Later particles of the snow are larger.
    EXPECT_LT(ss->particles[0].size, ss->particles[255].size);

    // Switching to the vortex re-creates every particle: radii from 1 to the half diagonal + 1.
    screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_VORTEX, 1.0f, 0xFF8000, 640, 480,
                        "/nonexistent");
    for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
    {
        EXPECT_GE(ss->particles[i].a, 0.0f);
        // Half the diagonal of 640 x 480 is sqrt(320² + 240²) = 400, plus 1 gives 401.
        EXPECT_LE(ss->particles[i].a, 401.0f);
        if (i)
            EXPECT_LE(ss->particles[i - 1].a, ss->particles[i].a); // sorted by radius
    }
}

TEST_F(Screensaver, StarsThatReachDepthZeroRestartAtFullDepth)
{
    screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_STARFIELD, 1.0f, 0xFFFFFF, 640, 480,
                        "");
    // Set only after the first call, which made the stars with a normal step. The next call then
    // moves existing stars by a thousand frames at once.
    anim.delta_time = 1000.0f * 16.666668f; // a long step: every star passes the viewer
    screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_STARFIELD, 1.0f, 0xFFFFFF, 640, 480,
                        "");
    for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
    {
        // The restart depth equals the 640 passed as width.
        EXPECT_EQ(ss->particles[i].c, 640.0f);
        EXPECT_EQ(ss->particles[i].size, 1.0f);
    }
}

TEST_F(Screensaver, AnEmptyScreenHasNoParticles)
{
    const unsigned sizes[][2] = {{0, 480}, {640, 0}, {0, 0}};
    for (auto &s : sizes)
    {
        screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_SNOW, 1.0f, 0xFFFFFF, s[0], s[1],
                            "");
        // Changing the effect at the same size covers the re-creation path as well as the first
        // creation.
        screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_STARFIELD, 1.0f, 0xFFFFFF, s[0],
                            s[1], "");
        EXPECT_EQ(ss->particles, nullptr) << s[0] << "x" << s[1];
    }
}

TEST_F(Screensaver, AFontThatFailsDisablesTheGlyphsForGood)
{
    display.driver = &without_font;
    screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_SNOW, 1.0f, 0xFFFFFF, 640, 480, "");
    EXPECT_FALSE(ss->font_enabled);
    // A working driver is back, yet the count stays 0: after one failure the screensaver does not
    // ask for a font again.
    display.driver = &with_font;
    screensaver_iterate(ss, &display, &anim, MENU_SCREENSAVER_SNOW, 1.0f, 0xFFFFFF, 640, 480, "");
    EXPECT_EQ(fonts_made, 0);
}
