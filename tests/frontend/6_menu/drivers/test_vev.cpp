// The vev menu: its layout values by output size and scale, and its icon loading with the
// fallbacks for missing files, on a headless GL context with a temporary assets folder.
#include <gtest/gtest.h>

#include "stats_box_fixture.h"
#include "window_shot.h"

#include "explore_icon_fixture.h"
#include "kept_lists_close.h"
#include "player_keys.h"
#include "playlist_folder.h"
#include "support/inprocess_host.h"

#include <GLES2/gl2.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <file/file_path.h>
#include <formats/vpng.h>
#include <log/log.h>

#include "../settings/settings_test_support.h"
#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/cheevos/cheevos_json.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/drivers/vev/vev.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"

namespace
{

TEST(VevLayout, SizesFollowTheScaleFactorAndLayout)
{
    settings_test::fresh_settings();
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
    host_settings()->uints.vev_layout = 0;
}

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

// The battery and the clock keep left of the statistics box in the top right corner while the
// widgets draw it (frame rate or frame count), and stay in their usual places otherwise.
TEST(VevLayout, TheClockAndBatteryKeepLeftOfTheStatisticsBox)
{
    settings_test::fresh_settings();
    vev_state_t vev{};
    vev.use_ps3_layout = vev_use_large_layout(1280, 720);
    vev.scale_factor = vev_compute_scale_factor(1280, vev.use_ps3_layout);
    vev.depth = 1;
    vev_apply_layout(&vev);
    const float isz = (float)vev.icon_size, left = vev.layout.margins_title_left;
    StatsBoxFixture f(90, 60);
    for (const StatsBoxFixture::row &r : kStatsBoxRows)
    {
        const video_frame_info_t info = f.frame(r);
        const std::string what = StatsBoxFixture::what(r);
        const bool box = f.box;
        const int bx = f.bx, by = f.by;
        const int battery_width = r.battery ? 70 : 0;
        const vev_header_status_t h = vev_header_status_layout(
            &vev, 1280, battery_width, r.battery, widgets_stats_right_limit(&info, 0, (int)isz));
        // The clock's visible half-size icon and its text end left of the battery's.
        const float clock_right = std::max(h.clock_icon_x + isz * 0.75f, h.clock_text_right);
        if (r.battery)
            EXPECT_LT(clock_right, h.battery_text_right) << what;
        if (box)
        {
            ASSERT_LT(by, (int)isz) << what; // the box reaches down into the row
            EXPECT_LE(clock_right, (float)bx) << what;
            EXPECT_LE(h.right, (float)bx) << what;
            if (r.battery)
                EXPECT_LE(h.battery_icon_x + isz, (float)bx) << what;
            EXPECT_GT(h.shift, 0.0f) << what;
        }
        else
        {
            const float clock_shift = r.battery ? (float)(int)(isz / 2.5f + battery_width) : 0;
            EXPECT_FLOAT_EQ(h.shift, 0.0f) << what;
            EXPECT_FLOAT_EQ(h.clock_text_right, 1280.0f - left - isz / 4 - clock_shift) << what;
            EXPECT_FLOAT_EQ(h.clock_icon_x, 1280.0f - clock_shift - isz + isz / 8) << what;
            EXPECT_FLOAT_EQ(h.battery_icon_x, (float)(int)(1280.0f - isz / 2 - left)) << what;
        }
    }
}

TEST(VevText, KeyboardDialogMasksSecretsOnePerCharacter)
{
    char out[64];
    vev_dialog_text(out, sizeof(out), "Password", "s3cr\xC3\xA9t", true);
    EXPECT_STREQ(out, "Password\n******");
    vev_dialog_text(out, sizeof(out), "Name", "abc", false);
    EXPECT_STREQ(out, "Name\nabc");
}

TEST(VevIcons, LabelThenTypeThenTheGenericIcons)
{
    vev_state_t vev{};
    for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
        vev.textures[i] = 1000 + i;
    vev.tabs[0] = VEV_TAB_MAIN;
    vev.tabs[1] = VEV_TAB_FAVORITES;
    vev.system_tab_end = 1;
    struct
    {
        unsigned label_id, type;
        bool checked;
        size_t tab;
        const char *file;
    } rows[] = {
        {3455, 1, false, 0, "folder.png"}, // the label wins over the type
        {0, 1, false, 0, "file.png"},
        {0, 2, false, 0, "folder.png"},
        {0, 32, false, 1, "favorites-content.png"}, // a playlist entry on the favourites tab
        {0, 32, false, 0, "file.png"},
        {0, 7789, false, 0, "input_DPAD-U.png"},     // bind slot offsets
        {0, 7825 + 4, false, 0, "input_DPAD-U.png"}, // raw offset 4 stands first in the order
        {0, 7825 + 24 + 5, false, 0, "input_DPAD-D.png"},
        {0, 8210 + 0, false, 0, "input_BTN-D.png"},
        {0, 7824, false, 0, "input_TURBO.png"},
        {0, 999, true, 0, "menu_check.png"},
        {0, 148, false, 0, "setting.png"},
        {0, 999, false, 0, "subsetting.png"},
        {836, 0, false, 0, "Vantric - Pad.png"}, // inside the range of user bind lists
    };
    for (const auto &r : rows)
    {
        vev.categories_selection_ptr = r.tab;
        uintptr_t tex = vev_entry_icon(&vev, nullptr, r.label_id, r.type, r.checked);
        ASSERT_GE(tex, 1000u);
        EXPECT_STREQ(vev_icon_file_name((unsigned)(tex - 1000)), r.file)
            << r.label_id << " " << r.type;
    }
    // A playlist tab's content icon stands for its entries.
    vev_entry_node_t tab_node{};
    tab_node.content_icon = 77;
    EXPECT_EQ(vev_entry_icon(&vev, &tab_node, 0, 32, false), 77u);

    // Achievements: a loaded badge, the generic icon without one, "menu_info.png" beyond the list.
    cheevos_state_t *ach = cheevos_state_get();
    cheevos_achievement_t cheevo{};
    cheevo.badge_texture = 4242;
    cheevos_menu_item_t items[2] = {{&cheevo, 0}, {nullptr, 0}};
    cheevos_menu_item_t *saved = ach->menu_items;
    const uint32_t saved_count = ach->menu_count;
    ach->menu_items = items;
    ach->menu_count = 2;
    EXPECT_EQ(vev_entry_icon(&vev, nullptr, 0, 0x40000, false), 4242u);
    EXPECT_EQ(vev_entry_icon(&vev, nullptr, 0, 0x40001, false), 1000u + 56);
    EXPECT_EQ(vev_entry_icon(&vev, nullptr, 0, 0x40002, false), 1000u + 60);
    ach->menu_items = saved;
    ach->menu_count = saved_count;

    // Explore entries: the system's icon where the explore view has one, else the type rules.
    ExploreIconFixture explore;
    ASSERT_TRUE(explore.ready());
    EXPECT_EQ(
        vev_entry_icon(&vev, nullptr, MSG_ID_KEY_EXPLORE_ITEM, ENTRY_TYPE_EXPLORE_VALUE, false),
        555u);
    EXPECT_EQ(
        vev_entry_icon(&vev, nullptr, MSG_ID_KEY_EXPLORE_ITEM, ENTRY_TYPE_EXPLORE_VALUE + 1, false),
        1000u + VEV_ICON_SUBSETTING);
    EXPECT_EQ(vev_entry_icon(&vev, nullptr, 0, ENTRY_TYPE_EXPLORE_VALUE, false),
              1000u + VEV_ICON_SUBSETTING);
}

TEST(VevActions, FilterDropsFastTabSwitchesAndClosesFullscreenThumbnails)
{
    vev_state_t vev{};
    vev.depth = 1;
    menu_state_t *ms = menu_state_get_ptr();
    const unsigned accel = ms->scroll.acceleration;
    // A held direction (acceleration on) switches tabs at most once per 99 ms.
    ms->scroll.acceleration = 10;
    vev.last_tab_switch_time = host_time_usec() + 10000000;
    EXPECT_EQ(vev_filter_action(&vev, MENU_ACTION_RIGHT), (unsigned)MENU_ACTION_NONE);
    // A single press is never dropped, and stamps the time.
    ms->scroll.acceleration = 0;
    EXPECT_EQ(vev_filter_action(&vev, MENU_ACTION_LEFT), (unsigned)MENU_ACTION_LEFT);
    EXPECT_LE(vev.last_tab_switch_time, host_time_usec());
    // Deeper, left and right are the entries' own.
    vev.depth = 2;
    ms->scroll.acceleration = 10;
    vev.last_tab_switch_time = host_time_usec() + 10000000;
    EXPECT_EQ(vev_filter_action(&vev, MENU_ACTION_RIGHT), (unsigned)MENU_ACTION_RIGHT);
    ms->scroll.acceleration = accel;

    // With the fullscreen thumbnails shown any action closes them; only OK and select go on,
    // and not in a file browser.
    struct
    {
        unsigned action;
        bool file_list;
        unsigned passed;
    } rows[] = {{MENU_ACTION_OK, false, MENU_ACTION_OK},
                {MENU_ACTION_SELECT, false, MENU_ACTION_SELECT},
                {MENU_ACTION_OK, true, MENU_ACTION_NONE},
                {MENU_ACTION_DOWN, false, MENU_ACTION_NONE},
                {MENU_ACTION_CANCEL, false, MENU_ACTION_NONE}};
    for (const auto &r : rows)
    {
        vev.show_fullscreen_thumbnails = true;
        vev.is_file_list = r.file_list;
        EXPECT_EQ(vev_filter_action(&vev, r.action), r.passed) << r.action;
        EXPECT_FALSE(vev.show_fullscreen_thumbnails);
    }
    vev.show_fullscreen_thumbnails = true;
    EXPECT_EQ(vev_filter_action(&vev, MENU_ACTION_NONE), (unsigned)MENU_ACTION_NONE);
    EXPECT_TRUE(vev.show_fullscreen_thumbnails);
}

TEST(VevText, OnlyTheLastMessageBoxTextIsKept)
{
    vev_state_t vev{};
    menu_driver_vev.render_messagebox(&vev, "first");
    menu_driver_vev.render_messagebox(&vev, "second");
    menu_driver_vev.render_messagebox(&vev, "");
    ASSERT_NE(vev.box_message, nullptr);
    EXPECT_STREQ(vev.box_message, "second");
    std::free(vev.box_message);
}

const unsigned W = 1280, H = 720;

// The frontend in this process on the GL driver, with an assets folder of small icons.
class VevGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir = std::string(h ? h : "/tmp") + "/vev_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(
            std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "/assets/vev/monochrome/png'")
                            .c_str()),
            0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg")
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_font_enable = \"false\"\nvideo_driver = \"gl\"\n";
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
        display = display_state_get();
        ASSERT_TRUE(display_driver_find(display));
        icon_dir = dir + "/assets/vev/monochrome/png/";
        // Every icon a flat 8 x 8 square of its own shade.
        for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
        {
            std::vector<uint8_t> px(8 * 8 * 3, (uint8_t)(i + 1));
            ASSERT_TRUE(vpng_save_image_bgr24((icon_dir + vev_icon_file_name(i)).c_str(), px.data(),
                                              8, 8, 24));
        }
        vev = (vev_state_t *)std::calloc(1, sizeof(vev_state_t));
    }

    void TearDown() override
    {
        for (uintptr_t &t : vev->textures)
            if (t)
                video_driver_texture_unload(&t);
        display_white_texture_free();
        std::free(vev);
        if (started)
            frontend_exit();
    }

    void remove_icon(const char *name)
    {
        ASSERT_EQ(std::remove((icon_dir + name).c_str()), 0);
    }

    // Loads the icons and answers what was logged.
    std::string load()
    {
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

// A language chosen while the menu runs takes its script's font at the next frame: the package's
// CJK font (here a monospaced stand-in, told apart by its equal widths) replaces the theme font.
TEST_F(VevGl, ALanguageChangedInTheMenuLoadsItsFontAtOnce)
{
    const char sans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const char mono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (access(sans, R_OK) != 0 || access(mono, R_OK) != 0)
        GTEST_SKIP() << "no DejaVu fonts";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/assets/pkg' && cp '" + sans + "' '" + dir +
                           "/assets/vev/monochrome/font.ttf' && cp '" + mono + "' '" + dir +
                           "/assets/pkg/chinese-fallback-font.ttf'")
                              .c_str()),
              0);
    settings_t *s = host_settings();
    std::snprintf(s->paths.assets_directory, sizeof(s->paths.assets_directory), "%s/assets",
                  dir.c_str());
    s->paths.vev_font[0] = '\0';
    s->uints.vev_theme = 0;
    auto width = [&](const char *text)
    {
        return vev->font ? font_driver_get_message_width(vev->font, text, std::strlen(text), 1.0f)
                         : -1;
    };
    const uint32_t saved = *msg_language_get_ptr();
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    vev_context_reset_internal(vev, false, false);
    const bool large = vev_use_large_layout(1280, 720);
    vev->use_ps3_layout = vev->last_use_ps3_layout = large;
    vev->scale_factor = vev_compute_scale_factor(1280, large);
    ASSERT_LT(width("iiii"), width("mmmm"));
    *msg_language_get_ptr() = MSG_LANGUAGE_JAPANESE;
    vev_render(vev, 1280, 720, false);
    EXPECT_GT(width("iiii"), 0);
    EXPECT_EQ(width("iiii"), width("mmmm"));
    *msg_language_get_ptr() = saved;
    vev_render(vev, 1280, 720, false);
    EXPECT_LT(width("iiii"), width("mmmm"));
    for (font_handle_t **f : {&vev->font, &vev->font2})
        if (*f)
        {
            font_driver_free(*f);
            *f = nullptr;
        }
    std::free(vev->bg_file_path);
    vev->bg_file_path = nullptr;
}

TEST_F(VevGl, CompleteThemeLoadsEveryIconAndTheTabs)
{
    std::string log = load();
    EXPECT_FALSE(vev->assets_missing);
    for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
        EXPECT_NE(vev->textures[i], 0u) << vev_icon_file_name(i);
    EXPECT_EQ(log.find("[VEV]"), std::string::npos) << log;
    EXPECT_EQ(vev->settings_tab_node.icon, vev->textures[VEV_ICON_SETTINGS]);
    EXPECT_EQ(vev->add_tab_node.icon, vev->textures[VEV_ICON_ADD]);
}

TEST_F(VevGl, MissingIconFallsBackAndIsLogged)
{
    remove_icon("menu_audio.png");
    remove_icon("battery-60.png");
    std::string log = load();
    EXPECT_FALSE(vev->assets_missing);
    EXPECT_NE(vev->textures[57], 0u);
    EXPECT_NE(vev->textures[48], 0u);
    EXPECT_NE(log.find("[VEV] Asset missing: " + icon_dir + "menu_audio.png"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[VEV] Asset missing: " + icon_dir + "battery-60.png"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("Critical"), std::string::npos) << log;
}

TEST_F(VevGl, MissingArrowIsCriticalAndStopsTheLoading)
{
    remove_icon("arrow.png");
    std::string log = load();
    EXPECT_TRUE(vev->assets_missing);
    EXPECT_NE(log.find("[VEV] Critical asset missing, no icons will be drawn"), std::string::npos)
        << log;
    EXPECT_NE(vev->textures[11], 0u);
    EXPECT_EQ(vev->textures[13], 0u);
}

TEST_F(VevGl, NoFallbackLeavesAnIconWithoutTexture)
{
    // The custom theme raises nothing for icons whose fallback is missing too.
    host_settings()->uints.vev_theme = 7;
    remove_icon("subsetting.png");
    remove_icon("history.png");
    std::string log = load();
    host_settings()->uints.vev_theme = 0;
    EXPECT_EQ(vev->textures[2], 0u);
    EXPECT_NE(vev->textures[3], 0u);
    EXPECT_FALSE(vev->assets_missing);
}

TEST(VevRecord, FourthDriverWithItsOwnSlots)
{
    EXPECT_EQ(menu_drivers[3], &menu_driver_vev);
    EXPECT_STREQ(menu_driver_vev.ident, "vev");
    EXPECT_EQ(menu_driver_vev.set_texture, nullptr);
    EXPECT_EQ(menu_driver_vev.pointer_down, nullptr);
    EXPECT_NE(menu_driver_vev.frame, nullptr);
    EXPECT_NE(menu_driver_vev.lists_init, nullptr);
    EXPECT_NE(menu_driver_vev.bind_init, nullptr);
    menu_list_info_t info{};
    file_list list{};
    info.list = &list;
    EXPECT_EQ(menu_driver_vev.list_push(nullptr, nullptr, &info, MENU_LIST_PLAYLIST_FILES), -1);
}

// ---- The main menu through the "gl" driver ------------------------------------------------------

const char k_font[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A recording wrapper around the real font renderer: every text with its position and colour.
struct drawn_text_t
{
    std::string text;
    float x, y;
    uint32_t colour;
};
std::vector<drawn_text_t> g_drawn;
const font_renderer_t *g_real = nullptr;
font_renderer_t g_recording;
std::string g_suppress;

void recording_render(void *video_data, void *data, const char *msg, const font_params *params)
{
    unsigned w = 0, h = 0;
    video_driver_get_size(&w, &h);
    g_drawn.push_back({msg, params->x * (float)w, (1.0f - params->y) * (float)h, params->color});
    if (g_suppress == msg)
        return;
    g_real->render_msg(video_data, data, msg, params);
}

class VevMenu : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(k_font, R_OK) != 0)
            GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) are not installed";
        const char *h = std::getenv("QV_TEST_HOME");
        dir = std::string(h ? h : "/tmp") + "/vevmenu_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        const std::string theme = dir + "/assets/vev/monochrome";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + theme + "/png' && cp '" +
                               k_font + "' '" + theme + "/font.ttf'")
                                  .c_str()),
                  0);
        // Icons: small squares, each of its own mid grey, so that no icon has the text colour.
        for (unsigned i = 0; i < VEV_ICON_COUNT; i++)
        {
            std::vector<uint8_t> px(16 * 16 * 3, (uint8_t)(40 + i));
            ASSERT_TRUE(vpng_save_image_bgr24((theme + "/png/" + vev_icon_file_name(i)).c_str(),
                                              px.data(), 16, 16, 48));
        }
        std::ofstream(dir + "/test.cfg")
            << extra_config
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\nvideo_driver = "
               "\"gl\"\n"
               "menu_driver = \"vev\"\nvideo_font_enable = \"false\"\nmenu_enable_widgets = "
               "\"false\"\n"
               "video_window_save_positions = \"true\"\nvideo_windowed_position_width = \"1280\"\n"
               "video_windowed_position_height = \"720\"\naspect_ratio_index = "
               "\"1\"\nvideo_force_aspect = \"true\"\n"
               "menu_timedate_enable = \"false\"\nmenu_battery_level_enable = \"false\"\n"
               "menu_shader_pipeline = \"0\"\nvev_shadows_enable = \"false\"\nmenu_show_sublabels "
               "= \"false\"\n"
               "menu_scale_factor = \"1.000000\"\nassets_directory = \""
            << dir << "/assets\"\n";
        args = {"quorvane_app", "-c", dir + "/test.cfg", "-s", dir, "-S", dir};
        // An earlier test in this process may leave a quick menu pending from its content.
        menu_state_get_ptr()->pending_quick_menu = false;
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        if (!frontend_state_get_ptr()->menu_alive)
            menu_state_enter();
        ASSERT_TRUE(frontend_state_get_ptr()->menu_alive);
        ASSERT_STREQ(menu_driver_ident_get(), "vev");
        vev = (vev_state_t *)menu_state_get_ptr()->menu_userdata;
        ASSERT_NE(vev, nullptr);
    }

    void TearDown() override
    {
        if (vev && vev->font && vev->font->renderer == &g_recording)
            vev->font->renderer = g_real;
        if (vev && vev->font2 && vev->font2->renderer == &g_recording)
            vev->font2->renderer = g_real;
        g_suppress.clear();
        if (started)
            frontend_exit();
    }

    // The playlist folder, shown as tabs, holding the playlist `name` of one game.
    std::string use_one_game_playlist(const std::string &name)
    {
        const std::string lists = use_playlist_folder_in(dir);
        std::ofstream(lists + "/" + name)
            << "{\n  \"version\": \"1.4\",\n  \"items\": [\n    {\"path\": \"/r/a.z64\", "
               "\"label\": \"A\", \"core_path\": \"DETECT\", \"core_name\": \"DETECT\"}\n  ]\n}\n";
        return lists;
    }

    void wrap_font()
    {
        ASSERT_NE(vev->font, nullptr);
        g_real = vev->font->renderer;
        g_recording = *g_real;
        g_recording.render_msg = recording_render;
        vev->font->renderer = &g_recording;
        if (vev->font2 && vev->font2->renderer == g_real)
            vev->font2->renderer = &g_recording;
    }

    // Menu frames with the animation clock stepped past the end of every animation in between.
    void settle()
    {
        for (int i = 0; i < 3; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
            anim_state_t *a = anim_get_ptr();
            anim_update(a->old_time + 5000000, false, 1.0f, 1280, 720);
        }
        frontend_state_get_ptr()->frame_limit_min_time = 0;
        ASSERT_NE(frontend_iterate(), -1);
    }

    // The window read back as RGB rows from the top.
    std::vector<uint8_t> shot()
    {
        g_drawn.clear();
        return window_rgb(width, height);
    }

    std::string label_of(size_t i)
    {
        menu_entry_t e{};
        e.path_enabled = e.rich_label_enabled = true;
        menu_entry_get(&e, 0, i, nullptr, true);
        return e.rich_label[0] ? e.rich_label : e.path;
    }

    const drawn_text_t *find_drawn(const std::string &text)
    {
        for (const auto &d : g_drawn)
            if (d.text == text)
                return &d;
        return nullptr;
    }

    static bool white(const uint8_t *px)
    {
        return px[0] >= 250 && px[1] >= 250 && px[2] >= 250;
    }

    // Lines before the fixture's own configuration (the first line of a key wins).
    std::string extra_config;
    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
    vev_state_t *vev = nullptr;
    unsigned width = 0, height = 0;
};

TEST_F(VevMenu, MainMenuShowsTheSelectedLabelAndFollowsDown)
{
    settle();
    ASSERT_EQ(menu_entries_get_stack_size(), 1u);
    ASSERT_FALSE(vev->assets_missing);
    ASSERT_FLOAT_EQ(vev->alpha, 1.0f);
    wrap_font();
    std::vector<uint8_t> first = shot();
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 720u);
    EXPECT_EQ(vev->icon_size, 85); // 1280 / 1920 of 128
    bool varied = false;
    for (size_t i = 3; i < first.size() && !varied; i += 3)
        varied = std::memcmp(&first[i], &first[0], 3) != 0;
    EXPECT_TRUE(varied);
    // The background is the colour theme's gradient ("Electric Blue"): its top-left and
    // bottom-right corners.
    auto at = [&](unsigned x, unsigned y) { return &first[((size_t)y * width + x) * 3]; };
    EXPECT_NEAR(at(1, 1)[0], 1, 4);
    EXPECT_NEAR(at(1, 1)[1], 93, 4);
    EXPECT_NEAR(at(1, 1)[2], 194, 4);
    EXPECT_NEAR(at(width - 2, height - 2)[1], 73, 4);
    EXPECT_NEAR(at(width - 2, height - 2)[2], 183, 4);

    // The selected label is drawn opaque at its entry's place by the entry position rule.
    const size_t before = menu_selection_get();
    const std::string label = label_of(before);
    ASSERT_FALSE(label.empty());
    const drawn_text_t *drawn = find_drawn(label);
    ASSERT_NE(drawn, nullptr) << label;
    // The core line names the program's own version.
    EXPECT_NE(find_drawn(std::string(QUORVANE_VERSION) + " - " + msg_text_get(3388)), nullptr);
    EXPECT_EQ(drawn->colour, 0xFFFFFFFFu);
    const vev_layout_t &l = vev->layout;
    EXPECT_NEAR(drawn->y,
                l.margins_screen_top + vev_item_y(vev, (int)before, before) + l.margins_label_top,
                1.0f);
    EXPECT_NEAR(drawn->x, l.margins_screen_left + l.icon_spacing_horizontal + l.margins_label_left,
                1.0f);

    // The same frame without that text: only the label's region changes, and its white ink is
    // the text's shape.
    g_suppress = label;
    std::vector<uint8_t> without = shot();
    g_suppress.clear();
    const int x0 = std::max(0, (int)drawn->x - 4), x1 = std::min((int)width, (int)drawn->x + 500);
    const int y0 = std::max(0, (int)drawn->y - 30), y1 = std::min((int)height, (int)drawn->y + 12);
    unsigned diff = 0, ink = 0, ink_in_diff = 0, diff_outside = 0;
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
        {
            const size_t i = ((size_t)y * width + x) * 3;
            const bool changed = std::memcmp(&first[i], &without[i], 3) != 0;
            const bool inside = (int)x >= x0 && (int)x < x1 && (int)y >= y0 && (int)y < y1;
            if (!inside)
            {
                diff_outside += changed;
                continue;
            }
            diff += changed;
            if (white(&first[i]))
            {
                ink++;
                ink_in_diff += changed;
            }
        }
    EXPECT_EQ(diff_outside, 0u);
    EXPECT_GT(ink, 40u);
    EXPECT_GE(ink_in_diff * 10, ink * 9) << ink_in_diff << " of " << ink;
    EXPECT_GE(ink * 4, diff);

    // Down: the picture changes, the new selection is drawn opaque and the old one passive.
    menu_entry_t entry{};
    menu_entry_get(&entry, 0, before, nullptr, true);
    menu_driver_vev.entry_action(vev, &entry, before, MENU_ACTION_DOWN);
    settle();
    ASSERT_EQ(menu_selection_get(), before + 1);
    std::vector<uint8_t> second = shot();
    EXPECT_NE(first, second);
    const drawn_text_t *next = find_drawn(label_of(before + 1));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->colour, 0xFFFFFFFFu);
    EXPECT_NEAR(next->y,
                l.margins_screen_top + l.icon_spacing_vertical * l.active_item_factor +
                    l.margins_label_top,
                1.0f);
    const drawn_text_t *old = find_drawn(label);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->colour & 0xFF, (uint32_t)(0.85f * 255));
    EXPECT_LT(old->y, next->y);
}

// A sublabel longer than its field scrolls by pixel lines with the smooth ticker: the block sits
// still on its first lines, then moves up by fractions of a line with the lines leaving and
// coming in faded.
TEST_F(VevMenu, LongSublabelScrollsSmoothlyByPixels)
{
    settings_t *s = host_settings();
    s->bools.menu_show_sublabels = true;
    s->bools.menu_ticker_smooth = true;
    s->uints.menu_ticker_type = TICKER_TYPE_BOUNCE;
    settle();
    std::string sublabel;
    for (int i = 0; i < 60; i++)
        sublabel += "word" + std::to_string(i) + " ";
    sublabel.pop_back();
    file_list *list = menu_entries_get_selection_buf_ptr();
    auto *cbs = (menu_entry_callbacks_t *)list->list[menu_selection_get()].actiondata;
    ASSERT_NE(cbs, nullptr);
    std::strncpy(cbs->sublabel_cache, sublabel.c_str(), sizeof(cbs->sublabel_cache) - 1);
    wrap_font();
    ASSERT_NE(vev->font2, nullptr);
    const int line_h = font_driver_get_line_height(vev->font2, 1.0f);
    ASSERT_GT(line_h, 0);

    // Sublabel texts of one frame (each drawn line is a piece of the sublabel): the y of the
    // opaque main block, and whether a line was drawn half faded.
    struct frame_t
    {
        float block_y = -1;
        bool faded = false;
    };
    auto frame_at = [&](uint64_t idx)
    {
        anim_get_ptr()->ticker_pixel_line_idx = idx;
        shot();
        frame_t f;
        for (const auto &d : g_drawn)
        {
            const std::string first = d.text.substr(0, d.text.find('\n'));
            if (first.empty() || sublabel.find(first) == std::string::npos)
                continue;
            const uint32_t a = d.colour & 0xFF;
            if (a == 255)
                f.block_y = d.y;
            else if (a > 0)
                f.faded = true;
        }
        return f;
    };
    const frame_t still = frame_at(0);
    ASSERT_GE(still.block_y, 0.0f) << "no sublabel block drawn";
    EXPECT_FALSE(still.faded);
    bool moved_by_part_of_a_line = false, faded_while_moving = false;
    for (uint64_t idx = 37; idx < 37 * 40; idx += 37)
    {
        const frame_t f = frame_at(idx);
        ASSERT_GE(f.block_y, 0.0f) << idx;
        const float dy = f.block_y - still.block_y;
        EXPECT_GE(dy, -0.5f) << idx;
        EXPECT_LE(dy, (float)line_h + 0.5f) << idx;
        if (dy > 0.5f && dy < (float)line_h - 0.5f)
        {
            moved_by_part_of_a_line = true;
            faded_while_moving |= f.faded;
        }
    }
    EXPECT_TRUE(moved_by_part_of_a_line);
    EXPECT_TRUE(faded_while_moving);
}

// Both ribbon backgrounds (the simplified one, the default, and the shaded one) from their mesh of
// 32 rows of 32 columns look as they do from a mesh four times as fine (63 rows of 64 columns, each
// row running the other way): the ribbon lights the same pixels, and they differ by a few levels at
// most.
TEST_F(VevMenu, RibbonFromItsSmallMeshKeepsThePicture)
{
    settings_t *s = host_settings();
    settle();
    display_coord_array *ribbon = &display_state_get()->coords;
    ASSERT_EQ(ribbon->coords.vertices, 32u * 32u * 2u);
    const display_coords ours = ribbon->coords;
    std::vector<float> fine;
    for (int r = 0; r < 63; r++)
        for (int c = 0; c < 64; c++)
        {
            const float x = (float)((r & 1) ? 63 - c : c) / 63.0f * 2.0f - 1.0f;
            fine.insert(fine.end(), {x, (float)r / 63.0f * 2.0f - 1.0f, x,
                                     (float)(r + 1) / 63.0f * 2.0f - 1.0f});
        }
    std::vector<float> zero(fine.size() * 2, 0.0f);

    for (unsigned pipeline : {1u, 2u})
    {
        SCOPED_TRACE(pipeline);
        s->uints.menu_shader_pipeline = pipeline;
        // Frames in turn: the ribbon over the gradient from both meshes, then the gradient alone
        // (each ribbon frame moves it on by one small time step).
        std::vector<uint8_t> coarse_a = shot();
        ribbon->coords = {fine.data(), zero.data(), zero.data(), zero.data(),
                          (unsigned)(fine.size() / 2)};
        std::vector<uint8_t> reference = shot();
        ribbon->coords = ours;
        std::vector<uint8_t> coarse_b = shot();
        s->uints.menu_shader_pipeline = 0;
        std::vector<uint8_t> plain = shot();
        ASSERT_EQ(plain.size(), reference.size());

        unsigned lit = 0, lit_both = 0, far = 0;
        double diff = 0;
        for (size_t i = 0; i < plain.size(); i += 3)
        {
            auto brighter = [&](const std::vector<uint8_t> &img) {
                return img[i] + img[i + 1] + img[i + 2] >
                       plain[i] + plain[i + 1] + plain[i + 2] + 6;
            };
            const bool in_ref = brighter(reference);
            const bool in_ours = brighter(coarse_a) || brighter(coarse_b);
            lit += in_ref;
            lit_both += in_ref && in_ours;
            for (int k = 0; k < 3; k++)
            {
                // Against the nearer of the frames just before and after the reference.
                const int d = std::min(std::abs(coarse_a[i + k] - reference[i + k]),
                                       std::abs(coarse_b[i + k] - reference[i + k]));
                diff += d;
                far += d > 24;
            }
        }
        ASSERT_GT(lit, plain.size() / 3 / 20) << "the ribbon is not drawn";
        EXPECT_GE(lit_both * 100, lit * 97ull) << lit_both << " of " << lit;
        EXPECT_LT(diff / (double)plain.size(), 1.0);
        EXPECT_LT(far * 1000ull, plain.size()) << far;
    }
}

// Over the ribbon, the clock icon in the header and the back arrow of a sub-list are drawn as the
// icons they are, with the stock program and blending (the ribbon's program once stayed in use and
// drew them as thin dark slivers of its wave).
TEST_F(VevMenu, HeaderIconsAndBackArrowOverTheRibbonAreTheirIcons)
{
    settings_t *s = host_settings();
    s->uints.menu_shader_pipeline = 2;
    s->bools.menu_timedate_enable = true;
    s->bools.vev_shadows_enable = true;
    settle();
    // Into the first entry's list: the back arrow shows.
    const size_t sel = menu_selection_get();
    menu_entry_t e{};
    menu_entry_get(&e, 0, sel, nullptr, true);
    ASSERT_EQ(menu_entry_action(&e, sel, MENU_ACTION_OK), 0);
    settle();
    ASSERT_GT(menu_entries_get_stack_size(), 1u);
    ASSERT_GT(vev->arrow_alpha, 0.99f);
    std::vector<uint8_t> img = shot();
    ASSERT_EQ(width, 1280u);
    const int isz = vev->icon_size;
    const vev_layout_t &l = vev->layout;
    struct Icon
    {
        const char *what;
        unsigned index;
        float left, bottom; // the icon's left edge and bottom line, from the top of the window
    } icons[] = {
        {"clock", VEV_ICON_CLOCK, (float)width - (float)isz + isz / 8.0f, (float)isz},
        {"back arrow", VEV_ICON_ARROW,
         vev->x + l.margins_screen_left + l.icon_spacing_horizontal + isz / 2.0f,
         l.icon_spacing_vertical * l.active_item_factor + l.margins_screen_top + isz / 2.0f},
    };
    for (const Icon &icon : icons)
    {
        SCOPED_TRACE(icon.what);
        // The middle of the icon's square (the clock is drawn at half size: its middle half)
        // shows the icon's own grey in the icon colour all over.
        const int grey = (int)std::lround((40.0f + (float)icon.index) * vev_item_color()[0]);
        unsigned off = 0, total = 0;
        for (int y = (int)icon.bottom - isz * 5 / 8 + 1; y < (int)icon.bottom - isz * 3 / 8 - 1;
             y++)
            for (int x = (int)icon.left + isz * 3 / 8 + 1; x < (int)icon.left + isz * 5 / 8 - 1;
                 x++)
            {
                const uint8_t *px = &img[((size_t)y * width + (size_t)x) * 3];
                total++;
                for (int k = 0; k < 3; k++)
                    off += std::abs((int)px[k] - grey) > 2;
            }
        ASSERT_GT(total, 0u);
        EXPECT_EQ(off, 0u) << "of " << total * 3 << " channels";
    }
}

TEST_F(VevMenu, MissingArrowDrawsNoIconsButStillTheLabels)
{
    settle();
    // Icon pixels (the squares' equal-channel shades, tinted) inside the selected entry's icon.
    auto icon_pixels = [&](const std::vector<uint8_t> &img)
    {
        const vev_layout_t &l = vev->layout;
        const int isz = vev->icon_size;
        const int x0 = (int)(l.margins_screen_left + l.icon_spacing_horizontal) - isz / 2;
        const int bottom =
            (int)(l.margins_screen_top + l.icon_spacing_vertical * l.active_item_factor) + isz / 2;
        unsigned n = 0;
        for (int y = bottom - isz + 2; y < bottom - 2; y++)
            for (int x = x0 + 2; x < x0 + isz - 2; x++)
            {
                const uint8_t *p = &img[((size_t)y * width + (size_t)x) * 3];
                if (std::abs(p[0] - p[1]) <= 1 && std::abs(p[0] - p[2]) <= 1 && p[0] >= 30 &&
                    p[0] < 40 + VEV_ICON_COUNT)
                    n++;
            }
        return n;
    };
    std::vector<uint8_t> with_icons = shot();
    EXPECT_GT(icon_pixels(with_icons), 1000u);

    std::remove((dir + "/assets/vev/monochrome/png/arrow.png").c_str());
    menu_driver_vev.context_destroy(vev);
    menu_driver_vev.context_reset(vev, false);
    ASSERT_TRUE(vev->assets_missing);
    wrap_font();
    settle();
    std::vector<uint8_t> without_icons = shot();
    EXPECT_EQ(icon_pixels(without_icons), 0u);
    EXPECT_NE(find_drawn(label_of(menu_selection_get())), nullptr);
}

TEST_F(VevMenu, TabsWrapAroundAndTheHighlightFollows)
{
    settle();
    const size_t last = vev_last_tab_position(vev);
    ASSERT_EQ(last, 8u); // every system tab, no playlists
    file_list *stack = menu_entries_get_menu_stack_ptr();
    auto top = [&] { return stack->list[stack->size - 1]; };

    // Right: the settings tab, built from the label and type written into the top level.
    menu_driver_vev.list_cache(vev, MENU_VIEW_HORIZONTAL, MENU_ACTION_RIGHT);
    EXPECT_EQ(vev->categories_selection_ptr, 1u);
    EXPECT_STREQ(top().label, msg_text_get(3295));
    EXPECT_EQ(top().type, 109u);
    ASSERT_TRUE(menu_list_refresh_current());
    settle();
    EXPECT_EQ(vev->categories_active_idx, 1);
    EXPECT_FLOAT_EQ(vev->categories_x_pos, -vev->layout.icon_spacing_horizontal);
    EXPECT_FLOAT_EQ(vev->settings_tab_node.alpha, vev->layout.c_active_alpha);
    EXPECT_FLOAT_EQ(vev->main_menu_node.alpha, vev->layout.c_passive_alpha);

    // Left twice: back to the main menu, then round to the last tab.
    menu_driver_vev.list_cache(vev, MENU_VIEW_HORIZONTAL, MENU_ACTION_LEFT);
    ASSERT_TRUE(menu_list_refresh_current());
    settle();
    EXPECT_EQ(vev->categories_active_idx, 0);
    menu_driver_vev.list_cache(vev, MENU_VIEW_HORIZONTAL, MENU_ACTION_LEFT);
    EXPECT_EQ(vev->categories_selection_ptr, last);
    EXPECT_STREQ(top().label, msg_text_get(3304));
    EXPECT_EQ(top().type, 116u);
    menu_list_refresh_current();
    settle();
    EXPECT_EQ(vev->categories_active_idx, (int)last);

    // Right from the last tab: the main menu again, highlighted.
    menu_driver_vev.list_cache(vev, MENU_VIEW_HORIZONTAL, MENU_ACTION_RIGHT);
    EXPECT_EQ(vev->categories_selection_ptr, 0u);
    EXPECT_STREQ(top().label, msg_text_get(3316));
    ASSERT_TRUE(menu_list_refresh_current());
    settle();
    EXPECT_EQ(vev->categories_active_idx, 0);
    EXPECT_FLOAT_EQ(vev->categories_x_pos, 0.0f);
}

// LEFT and RIGHT on a top-level entry go through the entry's own callbacks, as the frame step
// sends them, and move between the tabs; deeper they are the entry's own.
// A playlist file of the playlist folder gets its tab, with the theme's icons of its name for the
// tab and for its entries.
TEST_F(VevMenu, PlaylistTabsTakeTheIconsOfTheirName)
{
    settle();
    const std::string lists = use_one_game_playlist("Sys.vpl");
    const std::string png = dir + "/assets/vev/monochrome/png/";
    std::vector<uint8_t> px(16 * 16 * 3, 90);
    ASSERT_TRUE(vpng_save_image_bgr24((png + "Sys.png").c_str(), px.data(), 16, 16, 48));
    ASSERT_TRUE(vpng_save_image_bgr24((png + "Sys-content.png").c_str(), px.data(), 16, 16, 48));

    vev_reset_horizontal_list(vev);
    ASSERT_EQ(vev->horizontal_list.size, 1u);
    EXPECT_EQ(vev_last_tab_position(vev), 9u);
    const vev_entry_node_t *node = (const vev_entry_node_t *)vev->horizontal_list.list[0].userdata;
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->icon, 0u);
    EXPECT_NE(node->content_icon, 0u);

    // Playlists without icons of their own share the default ones, loaded once.
    ASSERT_TRUE(vpng_save_image_bgr24((png + "default.png").c_str(), px.data(), 16, 16, 48));
    ASSERT_TRUE(
        vpng_save_image_bgr24((png + "default-content.png").c_str(), px.data(), 16, 16, 48));
    for (const char *name : {"/Other.vpl", "/Third.vpl"})
        std::ofstream(lists + name) << "{\n  \"version\": \"1.4\",\n  \"items\": []\n}\n";
    vev_reset_horizontal_list(vev);
    ASSERT_EQ(vev->horizontal_list.size, 3u);
    std::map<std::string, const vev_entry_node_t *> nodes;
    for (size_t i = 0; i < vev->horizontal_list.size; i++)
        nodes[path_basename(vev->horizontal_list.list[i].path)] =
            (const vev_entry_node_t *)vev->horizontal_list.list[i].userdata;
    ASSERT_TRUE(nodes["Other.vpl"] && nodes["Third.vpl"] && nodes["Sys.vpl"]);
    EXPECT_NE(nodes["Other.vpl"]->icon, 0u);
    EXPECT_EQ(nodes["Other.vpl"]->icon, nodes["Third.vpl"]->icon);
    EXPECT_EQ(nodes["Other.vpl"]->content_icon, nodes["Third.vpl"]->content_icon);
    EXPECT_EQ(nodes["Other.vpl"]->icon, vev->playlist_default_icons[0]);
    EXPECT_NE(nodes["Sys.vpl"]->icon, nodes["Other.vpl"]->icon);
    vev_unload_playlist_icons(vev);
    EXPECT_EQ(nodes["Other.vpl"]->icon, 0u);
    EXPECT_EQ(vev->playlist_default_icons[0], 0u);
    EXPECT_EQ(vev->playlist_default_icons[1], 0u);
}

// A player's first session, every step a key as the player presses it: a folder scanned into a
// playlist from Import Content -> Manual Scan with a default core, the game run from the
// playlist's tab, the menu brought back over it with F1. The entries of the running game's
// playlist entry are its Quick Menu, and the title says so there and on the screens under it
// (Latency), not the playlist's name ("roms"); the playlist itself keeps its name.
class VevPlayer : public VevMenu
{
protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        extra_config = player_keys::first_session_folders(
            std::string(h ? h : "/tmp") + "/vev_player_files", TESTCORE_PATH);
        frame_clock::install();
        VevMenu::SetUp();
    }
    void TearDown() override
    {
        VevMenu::TearDown();
        frame_clock::remove();
    }
};

TEST_F(VevPlayer, AGameRunFromAScannedPlaylistTitlesItsQuickMenuSo)
{
    using namespace player_keys;
    const auto shown = [&] { return label_of(menu_selection_get()); };
    settle();
    // Along the tabs to Import Content, down to Manual Scan.
    while (std::string(vev->title_name) != "Import Content" && vev->categories_selection_ptr < 12)
        taps({VEXAK_RIGHT});
    taps({VEXAK_DOWN, VEXAK_DOWN, VEXAK_RETURN});
    ASSERT_NO_FATAL_FAILURE(scan_the_rom_folder(shown));
    ASSERT_TRUE(wait_until([&] { return vev->horizontal_list.size == 1; }))
        << "the scan made no playlist tab";

    // Back to the tab, along to the playlist's, the game.
    taps({VEXAK_BACKSPACE});
    while (vev->categories_selection_ptr != vev_last_tab_position(vev) &&
           vev->categories_selection_ptr < 12)
        taps({VEXAK_RIGHT});
    EXPECT_STREQ(vev->title_name, "roms");
    ASSERT_NO_FATAL_FAILURE(run_the_entry_and_press_f1(shown));
    EXPECT_EQ(vev->categories_selection_ptr, vev_last_tab_position(vev));
    EXPECT_STREQ(vev->title_name, "Quick Menu");
    ASSERT_NO_FATAL_FAILURE(down_to("Latency", shown, 100));
    taps({VEXAK_RETURN});
    EXPECT_STREQ(vev->title_name, "Latency");
    taps({VEXAK_BACKSPACE, VEXAK_BACKSPACE});
    EXPECT_STREQ(vev->title_name, "roms");
}

// The footer's line (the program's version and the core's name) stands alone at the bottom: the
// rows of a list longer than the screen stop above it, whatever entry is selected, and are not
// drawn over it (the Quick Menu's "Rewind" row was).
TEST_F(VevMenu, ListRowsStopAboveTheFootersLine)
{
    settle();
    player_keys::tap(VEXAK_RIGHT);
    settle();
    ASSERT_STREQ(vev->title_name, "Settings");
    ASSERT_GT(menu_entries_get_size(), 12u);
    wrap_font();
    for (size_t selected : {(size_t)0, (size_t)2})
    {
        menu_selection_set(selected);
        vev_selection_changed(vev, false);
        settle();
        shot();
        const drawn_text_t *footer = nullptr;
        for (const auto &d : g_drawn)
            if (d.text.rfind("0.1.0 - ", 0) == 0)
                footer = &d;
        ASSERT_NE(footer, nullptr) << "no footer line";
        const float line_top = footer->y - vev->layout.font_size;
        size_t rows = 0;
        float lowest = 0.0f;
        for (const auto &d : g_drawn)
        {
            if (&d == footer || d.y < vev->layout.margins_screen_top)
                continue;
            rows++;
            lowest = std::max(lowest, d.y);
            EXPECT_LT(d.y, line_top) << "\"" << d.text << "\" reaches the footer's line";
        }
        EXPECT_GE(rows, 4u);
        EXPECT_GT(lowest, line_top - 3 * vev->layout.icon_spacing_vertical)
            << "the list stops short of the footer";
    }
}

TEST_F(VevMenu, LeftAndRightOnTheEntriesSwitchTabs)
{
    settle();
    file_list *stack = menu_entries_get_menu_stack_ptr();
    auto press = [&](unsigned action)
    {
        const size_t sel = menu_selection_get();
        menu_entry_t e{};
        menu_entry_get(&e, 0, sel, nullptr, false);
        menu_entry_action(&e, sel, action);
        settle();
    };
    const std::string main_first = label_of(0);

    press(MENU_ACTION_RIGHT);
    EXPECT_EQ(vev->categories_selection_ptr, 1u);
    EXPECT_EQ(vev->categories_active_idx, 1);
    EXPECT_STREQ(stack->list[stack->size - 1].label, msg_text_get(3295));
    ASSERT_GT(menu_entries_get_size(), 0u);
    EXPECT_NE(label_of(0), main_first); // the settings tab's list is shown
    EXPECT_EQ(menu_selection_get(), 0u);

    press(MENU_ACTION_LEFT);
    EXPECT_EQ(vev->categories_selection_ptr, 0u);
    EXPECT_EQ(vev->categories_active_idx, 0);
    EXPECT_EQ(label_of(0), main_first);

    // Every tab's own entries (settings groups, empty-list placeholders, explore items) pass
    // RIGHT on, round to the main menu.
    const size_t last = vev_last_tab_position(vev);
    for (size_t k = 1; k <= last + 1; k++)
    {
        const std::string tab = stack->list[stack->size - 1].label;
        press(MENU_ACTION_RIGHT);
        EXPECT_EQ(vev->categories_selection_ptr, k % (last + 1)) << "right from " << tab;
    }
    EXPECT_EQ(label_of(0), main_first);

    // Without wrap-around, left on the first tab stays there.
    settings_t *s = host_settings();
    const bool wrap = s->bools.menu_navigation_wraparound_enable;
    s->bools.menu_navigation_wraparound_enable = false;
    press(MENU_ACTION_LEFT);
    EXPECT_EQ(vev->categories_selection_ptr, 0u);
    s->bools.menu_navigation_wraparound_enable = true;
    press(MENU_ACTION_LEFT);
    EXPECT_EQ(vev->categories_selection_ptr, vev_last_tab_position(vev));
    s->bools.menu_navigation_wraparound_enable = wrap;
}

// Closing a game started from a list below the tabs (a playlist entry's actions) brings the menu
// back with its lists kept as they were, and then drops it to the tab's own list. That list is
// laid out at the tab's level: the entries move back under the tab and the back arrow goes.
TEST_F(VevMenu, AListKeptAsItWasFollowsTheLevelTheStackDroppedTo)
{
    settle();
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t at = 0;
    while (at < list->size && std::strcmp(list->list[at].label, "load_content") != 0)
        at++;
    ASSERT_LT(at, list->size);
    menu_selection_set(at);
    menu_entry_t e{};
    menu_entry_get(&e, 0, at, nullptr, false);
    menu_entry_action(&e, at, MENU_ACTION_OK);
    settle();
    ASSERT_EQ(vev->depth, 2);
    ASSERT_FLOAT_EQ(vev->x, (float)(-2 * vev->icon_size));
    ASSERT_FLOAT_EQ(vev->arrow_alpha, 1.0f);

    ASSERT_NO_FATAL_FAILURE(close_content_keeping_lists());
    settle();
    ASSERT_EQ(menu_entries_get_stack_size(), 1u);
    EXPECT_EQ(vev->depth, 1);
    EXPECT_FLOAT_EQ(vev->x, 0.0f);
    EXPECT_FLOAT_EQ(vev->arrow_alpha, 0.0f);
}

TEST_F(VevMenu, ResizeRebuildsTheLayoutButKeepsTheIcons)
{
    settle();
    const uintptr_t arrow = vev->textures[VEV_ICON_ARROW];
    ASSERT_NE(arrow, 0u);
    font_handle_t *font = vev->font;
    menu_driver_vev.render(vev, 1920, 1080, false);
    EXPECT_FLOAT_EQ(vev->scale_factor, 1.0f);
    EXPECT_EQ(vev->icon_size, 128);
    EXPECT_FLOAT_EQ(vev->layout.font_size, 32.0f);
    EXPECT_NE(vev->font, nullptr);
    EXPECT_EQ(vev->textures[VEV_ICON_ARROW], arrow);
    // The same size again changes nothing.
    font = vev->font;
    menu_driver_vev.render(vev, 1920, 1080, false);
    EXPECT_EQ(vev->font, font);
    // A window at 320 x 240 takes the compact layout.
    menu_driver_vev.render(vev, 320, 240, false);
    EXPECT_FALSE(vev->use_ps3_layout);
    EXPECT_FLOAT_EQ(vev->layout.icon_spacing_horizontal, 250.0f * vev->scale_factor);
}

TEST_F(VevMenu, TapsAndSwipesMoveTheSelection)
{
    settle();
    ASSERT_GT(menu_entries_get_size(), 2u);
    const vev_layout_t &l = vev->layout;
    const unsigned x = (unsigned)(l.margins_screen_left + l.icon_spacing_horizontal);
    menu_entry_t entry{};
    menu_entry_get(&entry, 0, menu_selection_get(), nullptr, true);
    // A tap on another entry only moves the selection there.
    EXPECT_EQ(menu_driver_vev.pointer_up(vev, x, 400, 2, MENU_GESTURE_TAP, nullptr, &entry, 0), 0);
    EXPECT_EQ(menu_selection_get(), 2u);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);
    // A long press on an entry that is not the selected one does nothing.
    EXPECT_EQ(
        menu_driver_vev.pointer_up(vev, x, 400, 0, MENU_GESTURE_LONG_PRESS, nullptr, &entry, 0), 0);
    EXPECT_EQ(menu_selection_get(), 2u);
    // A swipe down with fewer entries above than fit below goes back to the first entry.
    EXPECT_EQ(
        menu_driver_vev.pointer_up(vev, x, 400, 2, MENU_GESTURE_SWIPE_DOWN, nullptr, &entry, 0), 0);
    EXPECT_EQ(menu_selection_get(), 0u);
    // A swipe up in the list selects the last entry still on screen below the selection.
    size_t first = 0, last = 0;
    vev_visible_range(vev, 720, menu_entries_get_size(), 0, &first, &last);
    ASSERT_GT(last, 0u);
    EXPECT_EQ(menu_driver_vev.pointer_up(vev, x, 400, 0, MENU_GESTURE_SWIPE_UP, nullptr, &entry, 0),
              0);
    EXPECT_EQ(menu_selection_get(), last);
}

TEST_F(VevMenu, SaveStatePreviewPathFollowsTheSlot)
{
    settle();
    const std::string state = dir + "/game.state";
    for (const char *suffix : {".png", "3.png", ".auto.png"})
        std::ofstream(state + suffix) << "x";
    std::strncpy(frontend_state_get_ptr()->globals.name_savestate, state.c_str(),
                 sizeof(frontend_state_get_ptr()->globals.name_savestate) - 1);
    host_settings()->bools.savestate_thumbnail_enable = true;
    vev->is_quick_menu = true;
    // The selected entry stands for the save-state action.
    file_list *list = menu_entries_get_selection_buf_ptr();
    char *label = list->list[0].label;
    list->list[0].label = (char *)"savestate";
    struct
    {
        int slot;
        std::string expect;
    } rows[] = {{0, state + ".png"}, {3, state + "3.png"}, {-1, state + ".auto.png"}, {5, ""}};
    for (const auto &r : rows)
    {
        host_settings()->ints.state_slot = r.slot;
        menu_driver_vev.update_savestate_thumbnail_path(vev, 0);
        EXPECT_EQ(vev->savestate_thumbnail_path, r.expect) << r.slot;
    }
    // Any other entry has no preview.
    host_settings()->ints.state_slot = 0;
    list->list[0].label = (char *)"resume_content";
    menu_driver_vev.update_savestate_thumbnail_path(vev, 0);
    EXPECT_STREQ(vev->savestate_thumbnail_path, "");
    list->list[0].label = label;
    vev->is_quick_menu = false;
    host_settings()->ints.state_slot = 0;
    host_settings()->bools.savestate_thumbnail_enable = false;
    frontend_state_get_ptr()->globals.name_savestate[0] = '\0';
}

} // namespace
