// The vev menu: its layout values by output size and scale, and its icon loading with the
// fallbacks for missing files, on a headless GL context with a temporary assets folder.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <GLES2/gl2.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <formats/vpng.h>
#include <log/log.h>

#include "../settings/settings_test_support.h"
#include "configuration/configuration.h"
#include "gfx/video_driver.h"
#include "menu/drivers/vev.h"
#include "menu/menu_display.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/runloop.h"

namespace
{

// Each row runs the three steps in their required order: the layout is chosen, the scale is
// computed for that layout, and the sizes are applied from both.
TEST(VevLayout, SizesFollowTheScaleFactorAndLayout)
{
    settings_test::fresh_settings();
    // Inputs are the output size and the vev_layout setting; the rest is expected. The large
    // layout scales by width / 1920 and the small one by width / 1280, so 1920 gives 1.0 or 1.5.
    // With setting 0 the size decides: 320 x 240 is small, 321 x 241 already large. Width 100
    // would give 0.052 but is held at 0.1. Whole sizes are cut, not rounded: at 321 the icon is
    // 128 * 0.167 = 21.4, so 21. In the small layout the cursor stays 64 at both scales.
    struct row
    {
        unsigned w, h, choice;
        bool large;
        float s;
        float font, left, top;
        int icon, cursor;
    } rows[] = {
        {1920, 1080, 0, true, 1.0f, 32, 336, 288, 128, 64},
        {1920, 1080, 2, false, 1.5f, 48, 204, 432, 192, 64},
        {320, 240, 0, false, 0.25f, 8, 34, 72, 32, 64},
        {321, 241, 0, true, 321.0f / 1920, 5, 336.0f * 321 / 1920, 288.0f * 321 / 1920, 21, 10},
        {100, 1080, 1, true, 0.1f, 3, 33.6f, 28.8f, 12, 6},
    };
    for (const row &r : rows)
    {
        // vev_use_large_layout is given only the size and takes the choice from the settings, so
        // this has to be set before it is called.
        host_settings()->uints.vev_layout = r.choice;
        vev_state_t *vev = (vev_state_t *)std::calloc(1, sizeof(vev_state_t));
        vev->use_ps3_layout = vev_use_large_layout(r.w, r.h);
        EXPECT_EQ(vev->use_ps3_layout, r.large) << r.w << "x" << r.h;
        vev->scale_factor = vev_compute_scale_factor(r.w, vev->use_ps3_layout);
        EXPECT_NEAR(vev->scale_factor, r.s, 1e-5) << r.w;
        vev->depth = 1;
        vev_apply_layout(vev);
        EXPECT_FLOAT_EQ(vev->layout.font_size, r.font) << r.w;
        EXPECT_NEAR(vev->layout.margins_screen_left, r.left, 1e-3) << r.w;
        EXPECT_NEAR(vev->layout.margins_screen_top, r.top, 1e-3) << r.w;
        EXPECT_EQ(vev->icon_size, r.icon) << r.w;
        EXPECT_EQ(vev->cursor_size, r.cursor) << r.w;
        std::free(vev);
    }
    // The settings are shared by the whole process, so the default goes back for later tests.
    host_settings()->uints.vev_layout = 0;
}

// The second argument is the entry and the third the selection, here 3. Entry 1 lies two above it:
// (1 - 3 - 1) * 64 = -192. The selected entry sits at 3 * 64 = 192 and entry 4 at (1 + 5) * 64 =
// 384. Above the selection, depth 1 adds above_subitem_offset and depth 2 above_item_offset, so
// entry 2 lands at (-1 + 1.5) * 64 = 32.
TEST(VevLayout, EntriesAboveAtAndBelowTheSelection)
{
    vev_state_t vev{};
    vev.layout.icon_spacing_vertical = 64;
    vev.layout.above_subitem_offset = -1;
    vev.layout.above_item_offset = 1.5f;
    vev.layout.active_item_factor = 3;
    vev.layout.under_item_offset = 5;
    vev.depth = 1;
    EXPECT_FLOAT_EQ(vev_item_y(&vev, 1, 3), 64 * (-2 - 1));
    EXPECT_FLOAT_EQ(vev_item_y(&vev, 3, 3), 64 * 3);
    EXPECT_FLOAT_EQ(vev_item_y(&vev, 4, 3), 64 * (1 + 5));
    vev.depth = 2;
    EXPECT_FLOAT_EQ(vev_item_y(&vev, 2, 3), 64 * (-1 + 1.5f));
}

TEST(VevText, KeyboardDialogMasksSecretsOnePerCharacter)
{
    char out[64];
    // The secret is 7 bytes but 6 characters, as \xC3\xA9 is one character in UTF-8; six stars
    // show that characters are counted, not bytes.
    vev_dialog_text(out, sizeof(out), "Password", "s3cr\xC3\xA9t", true);
    EXPECT_STREQ(out, "Password\n******");
    vev_dialog_text(out, sizeof(out), "Name", "abc", false);
    EXPECT_STREQ(out, "Name\nabc");
}

const unsigned W = 1280, H = 720;

// The frontend in this process on the GL driver, with an assets folder of small icons.
class VevGl : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir = std::string(h ? h : "/tmp") + "/vev_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/assets/vev/monochrome/png'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg") << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
                                            "video_font_enable = \"false\"\nvideo_driver = \"gl\"\n";
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg", "-s", dir, "-S", dir, dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
        display = display_state_get();
        // The display driver is looked up only once the frontend runs with its video driver.
        ASSERT_TRUE(display_driver_find(display));
        // The trailing slash is needed, because file names are appended to this string directly.
        icon_dir = dir + "/assets/vev/monochrome/png/";
        // Every icon a flat 8 x 8 square of its own shade.
        for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
        {
            // 8 * 8 pixels of 3 bytes each, all set to i + 1. Every icon file is written here, so
            // a test starts from a complete theme and removes what it wants missing.
            std::vector<uint8_t> px(8 * 8 * 3, (uint8_t)(i + 1));
            ASSERT_TRUE(vpng_save_image_bgr24((icon_dir + vev_icon_file_name(i)).c_str(), px.data(), 8, 8, 24));
        }
        // Zeroed memory means every texture handle starts at 0, which stands for no texture in
        // TearDown and in the tests.
        vev = (vev_state_t *)std::calloc(1, sizeof(vev_state_t));
    }

    void TearDown() override
    {
        // Textures are released before frontend_exit, while the video driver that owns them still
        // exists. Slots at 0 were never loaded or had no fallback and are skipped.
        for (uintptr_t &t : vev->textures)
            if (t)
                video_driver_texture_unload(&t);
        display_white_texture_free();
        std::free(vev);
        if (started)
            frontend_exit();
    }

    // The assertion makes a misspelt icon name fail the test instead of quietly leaving the theme
    // complete.
    void remove_icon(const char *name) { ASSERT_EQ(std::remove((icon_dir + name).c_str()), 0); }

    // Loads the icons and answers what was logged.
    std::string load()
    {
        // Messages are logged only while verbosity is on, so it is switched on around the load and
        // then put back to what it was, keeping other tests unaffected.
        bool *verbose = verbosity_get_ptr();
        const bool was = *verbose;
        *verbose = true;
        ::testing::internal::CaptureStderr();
        vev_load_icons(vev, icon_dir.c_str());
        std::string log = ::testing::internal::GetCapturedStderr();
        *verbose = was;
        return log;
    }

    std::string dir, icon_dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
    display_state_t *display = nullptr;
    vev_state_t *vev = nullptr;
};

TEST_F(VevGl, CompleteThemeLoadsEveryIconAndTheTabs)
{
    std::string log = load();
    EXPECT_FALSE(vev->assets_missing);
    for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
        EXPECT_NE(vev->textures[i], 0u) << vev_icon_file_name(i);
    // A complete theme must load without a single message from the menu.
    EXPECT_EQ(log.find("[VEV]"), std::string::npos) << log;
    // The tab nodes hold the same handles as the texture table, not textures of their own, so
    // TearDown has only the table to release.
    EXPECT_EQ(vev->settings_tab_node.icon, vev->textures[VEV_ICON_SETTINGS]);
    EXPECT_EQ(vev->add_tab_node.icon, vev->textures[VEV_ICON_ADD]);
}

TEST_F(VevGl, MissingIconFallsBackAndIsLogged)
{
    remove_icon("menu_audio.png");
    remove_icon("battery-60.png");
    std::string log = load();
    EXPECT_FALSE(vev->assets_missing);
    // The handles are set although the files are gone, so a substitute was loaded for each.
    EXPECT_NE(vev->textures[57], 0u);
    EXPECT_NE(vev->textures[48], 0u);
    EXPECT_NE(log.find("[VEV] Asset missing: " + icon_dir + "menu_audio.png"), std::string::npos) << log;
    EXPECT_NE(log.find("[VEV] Asset missing: " + icon_dir + "battery-60.png"), std::string::npos) << log;
    // A missing icon with a fallback is reported but must not count as critical, which would turn
    // off all icons.
    EXPECT_EQ(log.find("Critical"), std::string::npos) << log;
}

TEST_F(VevGl, MissingArrowIsCriticalAndStopsTheLoading)
{
    remove_icon("arrow.png");
    std::string log = load();
    EXPECT_TRUE(vev->assets_missing);
    EXPECT_NE(log.find("[VEV] Critical asset missing, no icons will be drawn"), std::string::npos) << log;
    // Loading goes through the table in order and ends at the missing arrow: what came earlier
    // keeps its texture, what comes later stays at 0.
    EXPECT_NE(vev->textures[11], 0u);
    EXPECT_EQ(vev->textures[13], 0u);
}

TEST_F(VevGl, NoFallbackLeavesAnIconWithoutTexture)
{
    // The custom theme raises nothing for icons whose fallback is missing too.
    host_settings()->uints.vev_theme = 7;
    // Two files are removed so that an icon loses its own picture and its fallback together; with
    // only one gone a substitute would be found.
    remove_icon("subsetting.png");
    remove_icon("history.png");
    std::string log = load();
    // Reset right after the load, before the checks, so the shared setting is restored whatever
    // they find.
    host_settings()->uints.vev_theme = 0;
    // An icon left with no texture is accepted here: the slot stays 0 and assets_missing stays
    // false, so the other icons are still drawn.
    EXPECT_EQ(vev->textures[2], 0u);
    EXPECT_NE(vev->textures[3], 0u);
    EXPECT_FALSE(vev->assets_missing);
}

} // namespace
