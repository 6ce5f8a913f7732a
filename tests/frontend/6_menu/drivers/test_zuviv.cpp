// zuviv: sublabel wrapping, masked and formatted texts, themes and icons, the tab row, the list
// start shared with vev, the key filter, and the main menu rendered through the "gl" driver on a
// headless EGL context and read back.
#include <gtest/gtest.h>

#include "stats_box_fixture.h"
#include "window_shot.h"

#include "../settings/settings_test_support.h"
#include "explore_icon_fixture.h"
#include "kept_lists_close.h"
#include "player_keys.h"
#include "playlist_folder.h"
#include "support/allocation_probe.h"
#include "support/frame_clock.h"
#include "support/gl_objects.h"
#include "support/inprocess_host.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include <file/file_path.h>
#include <formats/vpng.h>
#include <log/log.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_state.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/cheevos/cheevos_json.h"
#include "5_host/content/thumbnail_path.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/drivers/vev/vev_shared.h"
#include "6_menu/drivers/zuviv/zuviv.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"

namespace
{

struct StateDeleter
{
    void operator()(zuviv_state_t *p) const
    {
        std::free(p);
    }
};

std::unique_ptr<zuviv_state_t, StateDeleter> blank_state(void)
{
    return std::unique_ptr<zuviv_state_t, StateDeleter>(
        (zuviv_state_t *)std::calloc(1, sizeof(zuviv_state_t)));
}

// ---- Text layout
// ------------------------------------------------------------------------------------

TEST(ZuvivText, SublabelWrapsByGlyphWidthAndWideGlyphRatio)
{
    struct Case
    {
        const char *name;
        const char *text;
        int available_px;
        int glyph_px;
        int wide_ratio;
        bool wide;
        unsigned lines;
        const char *wrapped;
    } cases[] = {
        {"ascii fits", "one two", 80, 10, 100, false, 1, "one two"},
        {"ascii breaks at spaces", "one two three four", 80, 10, 100, false, 3,
         "one two\nthree\nfour"},
        {"wider glyphs give fewer characters a line", "one two three four", 80, 20, 100, false, 4,
         "one\ntwo\nthree\nfour"},
        {"two-byte characters count once", "h\xC3\xA9llo w\xC3\xB6rld", 50, 10, 100, false, 2,
         "h\xC3\xA9llo\nw\xC3\xB6rld"},
        {"cjk at the normal width", "漢字漢字漢字", 70, 10, 100, true, 1, "漢字漢字漢字"},
        {"cjk twice as wide breaks between glyphs", "漢字漢字漢字", 70, 10, 200, true, 2,
         "漢字漢\n字漢字"},
        {"empty sublabel", "", 60, 10, 100, false, 0, ""},
    };
    auto st = blank_state();
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL].glyph_width = c.glyph_px;
        st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL].wideglyph_width = c.wide_ratio;
        st->word_wrap = c.wide ? word_wrap_wide : word_wrap;
        char out[256];
        EXPECT_EQ(zuviv_wrap_sublabel(st.get(), out, sizeof(out), c.text, c.available_px), c.lines);
        EXPECT_STREQ(out, c.wrapped);
    }
}

TEST(ZuvivText, SecretsAreMaskedPerCharacterAndTheIndexFormatKeepsItsConversions)
{
    char out[32];
    zuviv_mask_text(out, sizeof(out), "p\xC3\xA4ss");
    EXPECT_STREQ(out, "****");
    zuviv_mask_text(out, 3, "secret");
    EXPECT_STREQ(out, "**");

    const char *english = "Entry: %lu/%lu";
    struct
    {
        const char *translated;
        const char *expect;
    } formats[] = {
        {"Eintrag: %lu/%lu", "Eintrag: %lu/%lu"},
        {"Eintrag: %lu von %lu (100%%)", "Eintrag: %lu von %lu (100%%)"},
        {"Eintrag: %s/%lu", english},
        {"Eintrag: %lu/%lu/%n", english},
        {"Eintrag: %lu", english},
        {"", english},
        {nullptr, english},
    };
    for (const auto &f : formats)
        EXPECT_STREQ(zuviv_entry_index_format(f.translated, english), f.expect)
            << (f.translated ? f.translated : "null");
}

// A label or value wider than its field is cut with "..." on the entries not selected (only the
// selected one scrolls), by pixels and by characters; a text that fits and a field of no width show
// the whole text.
TEST(ZuvivText, TickerCutsLongTextsOfEntriesNotSelected)
{
    settings_t *s = (settings_t *)std::calloc(1, sizeof(settings_t));
    zuviv_font_t f{};
    f.glyph_width = 10;
    struct Case
    {
        bool smooth;
        const char *text;
        unsigned field;
        const char *shown;
    } cases[] = {
        {true, "/work/data/quorvane/downloads/", 100, "/work/d..."},
        {false, "/work/data/quorvane/downloads/", 100, "/work/d..."},
        {true, "short", 100, "short"},
        {false, "short", 100, "short"},
        {true, "/work/data/quorvane/downloads/", 0, "/work/data/quorvane/downloads/"},
        {false, "/work/data/quorvane/downloads/", 0, "/work/data/quorvane/downloads/"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.smooth ? "smooth " : "by characters ") + c.text + " in " +
                     std::to_string(c.field));
        s->bools.menu_ticker_smooth = c.smooth;
        char out[128];
        unsigned off = 99;
        zuviv_ticker(s, f, c.text, out, sizeof(out), c.field, false, &off);
        EXPECT_STREQ(out, c.shown);
        EXPECT_EQ(off, 0u);
    }
    std::free(s);
}

// ---- Themes and icons
// -----------------------------------------------------------------------------------

TEST(ZuvivTheme, UnknownNumbersGiveBasicBlackAndOpacitySetsTheBackgroundAlphas)
{
    const zuviv_theme_t *black = zuviv_theme_get(1);
    EXPECT_EQ(zuviv_theme_get(9), black);
    EXPECT_STREQ(black->directory, "dark");
    EXPECT_EQ(black->text, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(black->background[0], 0x2D / 255.0f);
    // Basic White's opacity array is a gradient: bottom #B0B0B0, top #EBEBEB.
    const zuviv_theme_t *white = zuviv_theme_get(0);
    EXPECT_FLOAT_EQ(white->background_opacity[0], 0xB0 / 255.0f);
    EXPECT_FLOAT_EQ(white->background_opacity[8], 0xEB / 255.0f);

    auto st = blank_state();
    for (float &c : st->white)
        c = 1.0f;
    zuviv_set_theme(st.get(), 9);
    EXPECT_EQ(st->theme, black);
    struct
    {
        float opacity, bottom, top;
    } cases[] = {
        {0.9f, 0.75f, 1.0f}, {0.6f, 0.0f, 0.6f / 0.9f}, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}};
    for (const auto &c : cases)
    {
        zuviv_apply_background_opacity(st.get(), c.opacity);
        const float *a = st->theme->background_opacity;
        EXPECT_NEAR(a[3], c.bottom, 1e-5) << c.opacity;
        EXPECT_NEAR(a[7], c.bottom, 1e-5) << c.opacity;
        EXPECT_NEAR(a[11], c.top, 1e-5) << c.opacity;
        EXPECT_NEAR(a[15], c.top, 1e-5) << c.opacity;
    }
}

// The textures behind the numbers: achievement badges with their periodic reload, explore icons.
TEST(ZuvivTheme, EntryTexturesForBadgesAndExploreEntries)
{
    auto st = blank_state();
    for (unsigned i = 0; i < ZUVIV_ICON_COUNT; i++)
        st->icons[i] = 1000 + i;
    cheevos_state_t *ach = cheevos_state_get();
    cheevos_achievement_t loaded{}, placeholder{};
    loaded.badge_texture = 4242;
    placeholder.badge_kind = 62;
    cheevos_menu_item_t items[2] = {{&loaded, 0}, {&placeholder, 0}};
    cheevos_menu_item_t *saved = ach->menu_items;
    const uint32_t saved_count = ach->menu_count;
    ach->menu_items = items;
    ach->menu_count = 2;
    EXPECT_EQ(zuviv_entry_icon(st.get(), 0, 0x40000, false), 4242u);
    EXPECT_EQ(zuviv_entry_icon(st.get(), 0, 0x40001, false), 1000u + 57); // menu_achievements.png
    EXPECT_EQ(placeholder.badge_kind, 63);
    zuviv_entry_icon(st.get(), 0, 0x40001, false); // the 64th lookup asks for the badge again
    EXPECT_EQ(placeholder.badge_kind, 2);
    EXPECT_EQ(zuviv_entry_icon(st.get(), 0, 0x40002, false), 1000u + 61); // menu_info.png
    ach->menu_items = saved;
    ach->menu_count = saved_count;
    EXPECT_STREQ(zuviv_icon_name(61), "menu_info.png");

    ExploreIconFixture explore;
    ASSERT_TRUE(explore.ready());
    EXPECT_EQ(zuviv_entry_icon(st.get(), MSG_ID_KEY_EXPLORE_ITEM, ENTRY_TYPE_EXPLORE_VALUE, false),
              555u);
    EXPECT_EQ(
        zuviv_entry_icon(st.get(), MSG_ID_KEY_EXPLORE_ITEM, ENTRY_TYPE_EXPLORE_VALUE + 1, false),
        1000u + ZUVIV_ICON_SUBSETTING);
    EXPECT_EQ(zuviv_entry_icon(st.get(), 0, ENTRY_TYPE_EXPLORE_VALUE, false),
              1000u + ZUVIV_ICON_SUBSETTING);
    // Only the explore entry with an icon gets the icon's room in the row.
    EXPECT_TRUE(zuviv_entry_has_icon(MSG_ID_KEY_EXPLORE_ITEM, ENTRY_TYPE_EXPLORE_VALUE));
    EXPECT_FALSE(zuviv_entry_has_icon(MSG_ID_KEY_EXPLORE_ITEM, ENTRY_TYPE_EXPLORE_VALUE + 1));
    EXPECT_FALSE(zuviv_entry_has_icon(0, ENTRY_TYPE_EXPLORE_VALUE));
    EXPECT_TRUE(zuviv_entry_has_icon(0, 2));
}

// A playlist entry (type 32) shows the kind of its tab: a picture in Images (a screenshot showed
// the plain file icon there), a song in Music, the plain file icon in History and Favorites and
// in a playlist tab without a content icon of its own.
TEST(ZuvivTheme, ContentEntriesShowTheKindOfTheirTab)
{
    auto st = blank_state();
    for (unsigned i = 0; i < ZUVIV_ICON_COUNT; i++)
        st->icons[i] = 1000 + i;
    const uint8_t tabs[] = {ZUVIV_TAB_MAIN,      ZUVIV_TAB_SETTINGS, ZUVIV_TAB_HISTORY,
                            ZUVIV_TAB_FAVORITES, ZUVIV_TAB_MUSIC,    ZUVIV_TAB_IMAGES};
    std::memcpy(st->tabs, tabs, sizeof(tabs));
    st->tab_count = 5;
    struct
    {
        size_t row;
        unsigned type;
        uintptr_t icon;
    } const cases[] = {
        {5, 32, 1000u + 37},                      // image.png
        {4, 32, 1000u + 36},                      // music.png
        {2, 32, 1000u + 31},                      // file.png
        {3, 32, 1000u + 31}, {6, 32, 1000u + 31}, // a playlist tab, no content icon
        {5, 2, 1000u + 32},                       // a folder stays a folder
    };
    for (const auto &c : cases)
    {
        st->sidebar_selection = c.row;
        EXPECT_EQ(zuviv_entry_icon(st.get(), 0, c.type, false), c.icon)
            << "row " << c.row << " type " << c.type;
    }
    EXPECT_STREQ(zuviv_icon_name(ZUVIV_ICON_IMAGE), "image.png");
    EXPECT_STREQ(zuviv_icon_name(ZUVIV_ICON_MUSIC), "music.png");
}

TEST(ZuvivTheme, EntryIconsByLabelThenType)
{
    struct
    {
        unsigned label, type;
        const char *icon;
    } cases[] = {
        {0, 32, "file.png"},
        {0, 2, "folder.png"},
        {3826, 0, "menu_video.png"},        // a label wins over the type
        {2786, 2, "subsetting.png"},        // the label table can say "no icon"
        {0, 7789, "input_DPAD-U.png"},      // first bind position
        {0, 7825 + 16, "input_STCK-R.png"}, // left stick's right half-axis in pad order
        {0, 8210 + 4, "input_DPAD-U.png"},  // the up button of the second block
        {0, 8210 + 0, "input_BTN-D.png"},   // B
        {0, 0x40000 + 3, "menu_achievements.png"},
        {0, 10440, "disc.png"},
        {0, 12345, "subsetting.png"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(zuviv_icon_name(zuviv_entry_icon_number(c.label, c.type)), c.icon)
            << "label " << c.label << " type " << c.type;
    EXPECT_STREQ(zuviv_icon_name(0), "quorvane.png");
    EXPECT_STREQ(zuviv_icon_name(115), "input_TURBO.png");
    EXPECT_EQ(zuviv_icon_name(116), nullptr);
}

TEST(ZuvivTabs, KioskModeDropsSettingsAndAddAndContentTabsAreKnown)
{
    settings_t *s = (settings_t *)std::calloc(1, sizeof(settings_t));
    ASSERT_NE(s, nullptr);
    s->bools.content_show_settings = s->bools.content_show_favorites =
        s->bools.content_show_history = true;
    s->bools.content_show_add = s->bools.content_show_explore = true;
    uint8_t tabs[9] = {};
    ASSERT_EQ(zuviv_build_tabs(s, tabs), 5u);
    const uint8_t all[] = {ZUVIV_TAB_MAIN,    ZUVIV_TAB_SETTINGS, ZUVIV_TAB_FAVORITES,
                           ZUVIV_TAB_HISTORY, ZUVIV_TAB_ADD,      ZUVIV_TAB_EXPLORE};
    EXPECT_EQ(std::memcmp(tabs, all, sizeof(all)), 0);

    s->bools.kiosk_mode_enable = true;
    ASSERT_EQ(zuviv_build_tabs(s, tabs), 3u);
    const uint8_t kiosk[] = {ZUVIV_TAB_MAIN, ZUVIV_TAB_FAVORITES, ZUVIV_TAB_HISTORY,
                             ZUVIV_TAB_EXPLORE};
    EXPECT_EQ(std::memcmp(tabs, kiosk, sizeof(kiosk)), 0);

    auto st = blank_state();
    st->tab_count = (uint8_t)zuviv_build_tabs(s, st->tabs);
    EXPECT_FALSE(zuviv_row_is_content_tab(st.get(), 0));
    EXPECT_TRUE(zuviv_row_is_content_tab(st.get(), 1));  // favorites
    EXPECT_FALSE(zuviv_row_is_content_tab(st.get(), 3)); // explore
    EXPECT_TRUE(zuviv_row_is_content_tab(st.get(), 4));  // the first playlist
    std::free(s);
}

TEST(ZuvivTabs, PlaylistDisplayNames)
{
    char out[256];
    zuviv_playlist_display_name(out, sizeof(out), "/p/Maker - System.vpl", false);
    EXPECT_STREQ(out, "Maker - System");
    zuviv_playlist_display_name(out, sizeof(out), "/p/Maker - System.vpl", true);
    EXPECT_STREQ(out, "System");
    zuviv_playlist_display_name(out, sizeof(out), "Plain.vpl", true);
    EXPECT_STREQ(out, "Plain");
}

// The metadata texts of a playlist entry, composed once per content change.
TEST(ZuvivMetadata, EntryIndexCoreAndDisabledRuntimeTexts)
{
    settings_test::fresh_settings();
    settings_t *s = host_settings();
    s->bools.playlist_show_entry_idx = true;
    s->bools.content_runtime_log = s->bools.content_runtime_log_aggregate = false;
    s->bools.zuviv_scroll_content_metadata = true;
    menu_state_t *ms = menu_state_get_ptr();
    ms->menu_list = menu_list_new(&menu_driver_null);
    ASSERT_NE(ms->menu_list, nullptr);
    file_list *list = menu_entries_get_selection_buf_ptr();
    for (unsigned i = 0; i < 10; i++)
        ASSERT_TRUE(menu_entries_append(list, "game", "", 0, 32, 0, i));
    menu_selection_set(2);
    playlist_config_t cfg{};
    cfg.capacity = 16;
    playlist_t *playlist = playlist_init(&cfg);
    ASSERT_NE(playlist, nullptr);
    for (unsigned i = 0; i < 10; i++)
    {
        const std::string path = "/games/" + std::to_string(i) + ".n64";
        playlist_entry entry{};
        entry.path = (char *)path.c_str();
        entry.core_path = entry.core_name = (char *)"DETECT";
        ASSERT_TRUE(playlist_push(playlist, &entry));
    }
    menu_playlist_install(playlist);

    auto st = blank_state();
    st->is_playlist = true;
    st->thumbnail_path_data = thumbnail_path_new();
    ASSERT_NE(st->thumbnail_path_data, nullptr);
    struct
    {
        const char *core;
        bool builtin;
    } cores[] = {{"DETECT", false}, {"", false}, {"imageviewer", true}};
    for (const auto &c : cores)
    {
        std::snprintf(st->thumbnail_path_data->core_name,
                      sizeof(st->thumbnail_path_data->core_name), "%s", c.core);
        zuviv_refresh_metadata(st.get());
        EXPECT_EQ(st->is_builtin_player, c.builtin) << c.core;
        if (!c.builtin)
            EXPECT_EQ(std::string(st->core_text),
                      std::string(msg_text_get(4919)) + " " + msg_text_get(50))
                << c.core;
    }
    EXPECT_STREQ(st->entry_index_text, "Entry: 3/10");
    EXPECT_EQ(std::string(st->runtime_text),
              std::string(msg_text_get(4920)) + " " + msg_text_get(3369));
    EXPECT_EQ(std::string(st->last_played_text),
              std::string(msg_text_get(4921)) + " " + msg_text_get(3369));
    EXPECT_EQ(st->core_lines, 1u);

    // Not scrolling: the last-played text breaks after 30 characters.
    s->bools.zuviv_scroll_content_metadata = false;
    st->thumbnail_bar_width = 400;
    st->fonts[ZUVIV_FONT_FOOTER].glyph_width = 10;
    st->fonts[ZUVIV_FONT_FOOTER].wideglyph_width = 100;
    // The selected entry's own core is named (not the thumbnail's record of it).
    playlist_entry update{};
    update.core_path = (char *)"/cores/x.so";
    update.core_name = (char *)"a core name long enough to wrap over two lines";
    playlist_update(playlist, 2, &update);
    s->bools.zuviv_scroll_content_metadata = true;
    zuviv_refresh_metadata(st.get());
    EXPECT_EQ(std::string(st->core_text),
              std::string(msg_text_get(4919)) + " a core name long enough to wrap over two lines");
    s->bools.zuviv_scroll_content_metadata = false;
    zuviv_refresh_metadata(st.get());
    EXPECT_GT(st->core_lines, 1u);
    EXPECT_EQ(st->last_played_lines, 1u);

    // An entry left to detection starts on the playlist's default core when it is installed: that
    // core is named, not "Autodetect".
    const char *tmp = std::getenv("QV_TEST_HOME");
    const std::string folder = std::string(tmp ? tmp : "/tmp") + "/zuviv_default_core";
    ASSERT_EQ(std::system(("rm -rf '" + folder + "' && mkdir -p '" + folder + "'").c_str()), 0);
    std::ofstream(folder + "/def_core.so") << "";
    std::ofstream(folder + "/def.info") << "display_name = \"Default Core\"\n";
    ASSERT_TRUE(core_info_init_list(folder.c_str(), folder.c_str(), "so", false, false));
    playlist_set_default_core_path(playlist, (folder + "/def_core.so").c_str());
    playlist_set_default_core_name(playlist, "Default Core");
    s->bools.zuviv_scroll_content_metadata = true;
    menu_selection_set(3);
    zuviv_refresh_metadata(st.get());
    EXPECT_EQ(std::string(st->core_text), std::string(msg_text_get(4919)) + " Default Core");
    core_info_deinit_list();

    menu_playlist_release();
    std::free(st->thumbnail_path_data);
    menu_list_free(&menu_driver_null, ms->menu_list);
    ms->menu_list = nullptr;
}

// With a runtime log asked for, the entry's log is read once and its texts are shown; under zuviv
// an entry without a log shows a play time of zero.
TEST(ZuvivMetadata, RuntimeLogIsLookedUpOnceAndItsTextsShown)
{
    settings_test::fresh_settings();
    settings_t *s = host_settings();
    s->bools.content_runtime_log = true;
    s->bools.zuviv_scroll_content_metadata = true;
    menu_state_t *ms = menu_state_get_ptr();
    ms->menu_list = menu_list_new(&menu_driver_null);
    ASSERT_NE(ms->menu_list, nullptr);
    ASSERT_TRUE(menu_entries_append(menu_entries_get_selection_buf_ptr(), "game", "", 0, 32, 0, 0));
    menu_selection_set(0);
    playlist_config_t cfg{};
    cfg.capacity = 4;
    playlist_t *playlist = playlist_init(&cfg);
    ASSERT_NE(playlist, nullptr);
    playlist_entry entry{};
    entry.path = (char *)"/games/a.n64";
    entry.core_path = (char *)"/cores/a_core.so";
    entry.label = (char *)"a";
    ASSERT_TRUE(playlist_push(playlist, &entry));
    menu_playlist_install(playlist);
    frontend_state_t *fs = frontend_state_get_ptr();
    const bool alive = fs->menu_alive;
    const menu_driver_t *driver = ms->menu_driver_ctx;
    fs->menu_alive = true;
    ms->menu_driver_ctx = &menu_driver_zuviv;

    auto st = blank_state();
    st->is_playlist = true;
    st->thumbnail_path_data = thumbnail_path_new();
    ASSERT_NE(st->thumbnail_path_data, nullptr);
    zuviv_refresh_metadata(st.get());
    playlist_entry *e = const_cast<playlist_entry *>(playlist_get_index(playlist, 0));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->runtime_status, PLAYLIST_RUNTIME_VALID);
    EXPECT_EQ(std::string(st->runtime_text), std::string(msg_text_get(4920)) + " 00:00:00");
    EXPECT_STREQ(st->last_played_text, e->last_played_str);

    // Looked up already: the stored text is shown as it is, not read again.
    std::free(e->runtime_str);
    e->runtime_str = strdup("Runtime: 01:02:03");
    zuviv_refresh_metadata(st.get());
    EXPECT_STREQ(st->runtime_text, "Runtime: 01:02:03");

    fs->menu_alive = alive;
    ms->menu_driver_ctx = driver;
    menu_playlist_release();
    std::free(st->thumbnail_path_data);
    menu_list_free(&menu_driver_null, ms->menu_list);
    ms->menu_list = nullptr;
}

int pushed_actions(menu_list_info_t *)
{
    return 7;
}

TEST(VevShared, BindInitServesOnlyContentActions)
{
    menu_entry_callbacks_t cbs{};
    cbs.cb_deferred_push = pushed_actions;
    cbs.label_msg_id = 0;
    EXPECT_EQ(vev_bind_init(&cbs, "", "", 0, 0), 0);
    EXPECT_EQ(cbs.cb_deferred_push, &pushed_actions);
    cbs.label_msg_id = MSG_ID_KEY_CONTENT_ACTIONS;
    EXPECT_EQ(vev_bind_init(&cbs, "", "", 0, 0), 0);
    EXPECT_EQ(cbs.cb_deferred_push, &vev_push_content_actions);
    cbs.cb_deferred_push = pushed_actions;
    cbs.label_msg_id = MSG_ID_KEY_MAIN_MENU;
    EXPECT_EQ(vev_bind_init(&cbs, "", "", 0, 0), -1);
    EXPECT_EQ(cbs.cb_deferred_push, &pushed_actions);
    EXPECT_EQ(vev_bind_init(nullptr, "", "", 0, 0), -1);
    EXPECT_EQ(vev_push_content_actions(nullptr), -1);
}

// The white texture the on-screen widgets made before the menu starts is kept (it was dropped
// without being unloaded, a texture lost at each start under a driver whose textures are memory).
std::vector<uintptr_t> g_textures_made, g_textures_unloaded;
uintptr_t make_texture(void *, void *, bool, unsigned)
{
    g_textures_made.push_back(0x100 + g_textures_made.size());
    return g_textures_made.back();
}
void unload_texture(void *, bool, uintptr_t id)
{
    g_textures_unloaded.push_back(id);
}

TEST(ZuvivLifeCycle, StartKeepsTheWhiteTextureMadeBefore)
{
    settings_test::fresh_settings();
    video_poke_interface_t poke{};
    poke.load_texture = make_texture;
    poke.unload_texture = unload_texture;
    video_state_get_ptr()->poke = &poke;
    g_textures_made.clear();
    g_textures_unloaded.clear();
    display_white_texture_init();
    const uintptr_t before = display_white_texture();
    ASSERT_NE(before, 0u);

    void *userdata = nullptr;
    void *handle = menu_driver_zuviv.init(&userdata, false);
    ASSERT_NE(handle, nullptr);
    const bool released = std::find(g_textures_unloaded.begin(), g_textures_unloaded.end(),
                                    before) != g_textures_unloaded.end();
    EXPECT_TRUE(display_white_texture() == before || released)
        << "the white texture made before was dropped";
    menu_driver_zuviv.free(userdata);
    std::free(userdata);
    std::free(handle);
    EXPECT_EQ(display_white_texture(), 0u);
    EXPECT_EQ(g_textures_made.size(), g_textures_unloaded.size())
        << "every texture made was unloaded";
    video_state_get_ptr()->poke = nullptr;
}

TEST(ZuvivRecord, RegisteredAsTheSecondDriver)
{
    EXPECT_EQ(menu_drivers[1], &menu_driver_zuviv);
    EXPECT_STREQ(menu_driver_zuviv.ident, "zuviv");
    EXPECT_EQ(menu_driver_zuviv.lists_init, &vev_lists_init);
    EXPECT_EQ(menu_driver_zuviv.bind_init, &vev_bind_init);
    EXPECT_EQ(menu_driver_zuviv.set_texture, nullptr);

    // It builds the load-content list itself and leaves other kinds to the list builder.
    settings_test::fresh_settings();
    host_settings()->bools.kiosk_mode_enable = false;
    ASSERT_NE(menu_driver_zuviv.list_push, nullptr);
    menu_state_t *ms = menu_state_get_ptr();
    ms->menu_list = menu_list_new(&menu_driver_null);
    ASSERT_NE(ms->menu_list, nullptr);
    menu_list_info_t info{};
    info.list = menu_entries_get_selection_buf_ptr();
    EXPECT_EQ(menu_driver_zuviv.list_push(nullptr, nullptr, &info, MENU_LIST_LOAD_CONTENT), 0);
    ASSERT_GE(info.list->size, 2u);
    EXPECT_STREQ(info.list->list[0].label, msg_text_get(3455));
    EXPECT_STREQ(info.list->list[info.list->size - 1].label, msg_text_get(1954));
    EXPECT_TRUE(info.need_push);
    EXPECT_EQ(menu_driver_zuviv.list_push(nullptr, nullptr, &info, MENU_LIST_MAIN_MENU + 1), -1);
    menu_list_free(&menu_driver_null, ms->menu_list);
    ms->menu_list = nullptr;
}

// ---- Header ------------------------------------------------------------------------------------

// The clock and the battery keep left of the statistics box in the top right corner while it
// shows (widgets with the frame rate, the frame count, memory or a core status), and stay in their
// usual places otherwise. Rectangles as the header and the widgets compute them.
TEST(ZuvivHeader, TheStatusRowKeepsLeftOfTheStatisticsBox)
{
    auto st = blank_state();
    st->scale = 1.0f;
    st->header_height = 100;
    StatsBoxFixture f(90, 60);
    for (const StatsBoxFixture::row &r : kStatsBoxRows)
    {
        const video_frame_info_t info = f.frame(r);
        const bool box = f.box;
        const int bx = f.bx, by = f.by;
        const zuviv_header_status_t h = zuviv_header_status_layout(
            st.get(), 1280, r.battery, widgets_stats_right_limit(&info, 0, st->header_height));
        const std::string what = StatsBoxFixture::what(r);
        // Each text ends left of its icon; the clock sits left of the battery.
        EXPECT_LT(h.clock_text_x, h.clock_icon_x) << what;
        EXPECT_LT(h.battery_text_x, h.battery_icon_x) << what;
        EXPECT_FLOAT_EQ(h.battery_icon_x - h.clock_icon_x, r.battery ? 95.0f : 0.0f) << what;
        const float row_right = h.battery_icon_x + (float)h.icon_size;
        if (box)
        {
            // The box reaches down into the row, so only a shift keeps them apart.
            ASSERT_LT((float)by, h.icon_y + (float)h.icon_size) << what;
            EXPECT_LE(row_right, (float)bx) << what;
            EXPECT_GT(h.shift, 0.0f) << what;
        }
        else
        {
            EXPECT_FLOAT_EQ(h.shift, 0.0f) << what;
            EXPECT_FLOAT_EQ(h.clock_icon_x, r.battery ? 1280.0f - 81.0f - 95.0f : 1280.0f - 81.0f)
                << what;
            EXPECT_FLOAT_EQ(row_right, 1280.0f - 57.0f) << what;
        }
    }
}

// ---- Rendered through the "gl" driver
// -----------------------------------------------------------------

std::string home()
{
    const char *h = std::getenv("QV_TEST_HOME");
    return h ? h : "/tmp";
}

const char k_regular_font[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char k_bold_font[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A recording wrapper around the real font renderer: every text with its position and colour.
struct drawn_text_t
{
    std::string text;
    float x, y;
    uint32_t colour;
};
std::vector<drawn_text_t> g_drawn;
std::string g_log;
void capture_log(const char *text)
{
    g_log += text;
}
const font_renderer_t *g_real = nullptr;
font_renderer_t g_recording;
std::string g_suppress; // a text the wrapper leaves undrawn

void recording_render(void *video_data, void *data, const char *msg, const font_params *params)
{
    unsigned w = 0, h = 0;
    video_driver_get_size(&w, &h);
    g_drawn.push_back({msg, params->x * (float)w, (1.0f - params->y) * (float)h, params->color});
    if (g_suppress == msg)
        return;
    g_real->render_msg(video_data, data, msg, params);
}

void wrap_fonts(zuviv_state_t *st)
{
    for (auto &f : st->fonts)
    {
        if (!f.font || f.font->renderer == &g_recording)
            continue;
        g_real = f.font->renderer;
        g_recording = *g_real;
        g_recording.render_msg = recording_render;
        f.font->renderer = &g_recording;
    }
}

void unwrap_fonts(zuviv_state_t *st)
{
    if (!st)
        return;
    for (auto &f : st->fonts)
        if (f.font && f.font->renderer == &g_recording)
            f.font->renderer = g_real;
}

class ZuvivGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (access(k_regular_font, R_OK) != 0 || access(k_bold_font, R_OK) != 0)
            GTEST_SKIP() << "the DejaVu fonts (fonts-dejavu-core) are not installed";
        dir = home() + "/zuviv_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The assets hold only the two fonts, so the cursor is the flat one and nothing pulses.
        const std::string assets = dir + "/assets";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + assets + "/zuviv' && cp '" +
                               k_regular_font + "' '" + assets + "/zuviv/regular.ttf' && cp '" +
                               k_bold_font + "' '" + assets + "/zuviv/bold.ttf'")
                                  .c_str()),
                  0);
        std::ofstream(dir + "/test.cfg")
            << extra_config
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\nvideo_driver = "
               "\"gl\"\n"
               "menu_driver = \"zuviv\"\nvideo_font_enable = \"false\"\nmenu_enable_widgets = "
               "\"false\"\n"
               "video_window_save_positions = \"true\"\nvideo_windowed_position_width = \"1280\"\n"
               "video_windowed_position_height = \"720\"\naspect_ratio_index = "
               "\"1\"\nvideo_force_aspect = \"true\"\n"
               "menu_timedate_enable = \"false\"\nmenu_battery_level_enable = "
               "\"false\"\nmenu_pause_vantric = \"true\"\n"
               "menu_scale_factor = \"1.000000\"\nassets_directory = \""
            << assets << "\"\n";
        args = {"quorvane_app", "-c", dir + "/test.cfg", "-s", dir, "-S", dir};
        g_log.clear();
        verbosity_enable();
        log_set_debugger_output(capture_log);
        frame_clock::install();
        driven = true;
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        if (!frontend_state_get_ptr()->menu_alive)
            menu_state_enter();
        ASSERT_TRUE(frontend_state_get_ptr()->menu_alive);
        ASSERT_STREQ(menu_driver_ident_get(), "zuviv");
        st = (zuviv_state_t *)menu_state_get_ptr()->menu_userdata;
        ASSERT_NE(st, nullptr);
    }

    void TearDown() override
    {
        unwrap_fonts(st);
        g_suppress.clear();
        if (started)
            frontend_exit();
        if (driven)
            frame_clock::remove();
        log_set_debugger_output(nullptr);
    }

    // Menu frames until every animation of a move (at most 500 ms) is over: the frontend's clock
    // moves 200 ms between them.
    void settle()
    {
        for (int i = 0; i < 4; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
            frame_clock::sleep(200);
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

    std::string selected_label()
    {
        menu_entry_t e{};
        e.path_enabled = e.rich_label_enabled = true;
        menu_entry_get(&e, 0, menu_selection_get(), nullptr, true);
        return e.rich_label[0] ? e.rich_label : e.path;
    }

    const drawn_text_t *find_drawn(const std::string &text)
    {
        for (const auto &d : g_drawn)
            if (d.text == text)
                return &d;
        return nullptr;
    }

    static bool near(const uint8_t *px, uint32_t rgba, int tol)
    {
        return std::abs(px[0] - (int)(rgba >> 24)) <= tol &&
               std::abs(px[1] - (int)((rgba >> 16) & 0xFF)) <= tol &&
               std::abs(px[2] - (int)((rgba >> 8) & 0xFF)) <= tol;
    }

    // Pixels of the band of rows [y0, y1) close to a colour array's first vertex.
    unsigned count_colour(const std::vector<uint8_t> &img, int y0, int y1, const float *colour)
    {
        const uint32_t rgba = ((uint32_t)std::lround(colour[0] * 255) << 24) |
                              ((uint32_t)std::lround(colour[1] * 255) << 16) |
                              ((uint32_t)std::lround(colour[2] * 255) << 8);
        unsigned n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, (int)height); y++)
            for (unsigned x = 0; x < width; x++)
                if (near(&img[((size_t)y * width + x) * 3], rgba, 2))
                    n++;
        return n;
    }

    // OK on the entry of the current list with this label, as the keys would reach it.
    void open(const char *label)
    {
        file_list *list = menu_entries_get_selection_buf_ptr();
        ASSERT_NE(list, nullptr);
        size_t at = 0;
        while (at < list->size &&
               !(list->list[at].label && std::strcmp(list->list[at].label, label) == 0))
            at++;
        ASSERT_LT(at, list->size) << label << " is not in the list";
        for (size_t guard = 0; menu_selection_get() != at && guard < list->size; guard++)
            menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(),
                                           menu_selection_get() < at ? MENU_ACTION_DOWN
                                                                     : MENU_ACTION_UP);
        ASSERT_EQ(menu_selection_get(), at);
        menu_driver_zuviv.entry_action(st, nullptr, at, MENU_ACTION_OK);
        smooth_frames();
    }

    // Half a second of 60 Hz frames, so that the animations pass through their in-between values
    // as they do on screen.
    void smooth_frames()
    {
        for (int i = 0; i < 30; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
            frame_clock::step();
        }
    }

    // The playlist folder in the test's folder, made, with the playlist tabs shown.
    std::string use_playlist_folder()
    {
        return use_playlist_folder_in(dir);
    }

    // Builds the sidebar's playlist tabs again from the playlist folder, with their icons unloaded.
    void rebuild_playlist_tabs()
    {
        zuviv_unload_playlist_icons(st);
        for (size_t i = 0; i < st->horizontal_list.size; i++)
        {
            zuviv_node_free((zuviv_entry_node_t *)st->horizontal_list.list[i].userdata);
            st->horizontal_list.list[i].userdata = nullptr;
        }
        file_list_deinit(&st->horizontal_list);
        zuviv_build_playlist_tabs(st, host_settings());
    }

    // A playlist "roms" of one game on a core yet to be detected, with the playlist tabs built.
    void use_one_game_playlist()
    {
        const std::string lists = use_playlist_folder();
        std::ofstream(lists + "/roms.vpl")
            << "{\n  \"version\": \"1.4\",\n  \"items\": [\n    {\"path\": \"" << dir
            << "/game.bin\", \"label\": \"The Game\", \"core_path\": \"DETECT\", "
               "\"core_name\": \"DETECT\", \"crc32\": \"DETECT\", \"db_name\": \"roms.vpl\"}\n  "
               "]\n}\n";
        rebuild_playlist_tabs();
    }

    // Lines before the fixture's own configuration (the first line of a key wins).
    std::string extra_config;
    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
    bool driven = false;
    zuviv_state_t *st = nullptr;
    unsigned width = 0, height = 0;
};

TEST_F(ZuvivGl, MainMenuShowsTheSelectedLabelAndFollowsDown)
{
    settle();
    wrap_fonts(st);
    std::vector<uint8_t> first = shot();
    ASSERT_EQ(width, 1280u);
    ASSERT_EQ(height, 720u);

    // Not one flat colour.
    bool varied = false;
    for (size_t i = 3; i < first.size() && !varied; i += 3)
        varied = std::memcmp(&first[i], &first[0], 3) != 0;
    EXPECT_TRUE(varied);
    // The right margin beside the entries is the theme's background.
    const float *bg = st->theme->background;
    const uint8_t *margin = &first[((size_t)(height / 2) * width + (width - 10)) * 3];
    for (int c = 0; c < 3; c++)
        EXPECT_NEAR(margin[c], std::lround(bg[c] * 255), 1) << c;

    // The selected label was drawn, inside its entry's row, in the theme's text colour.
    const std::string label = selected_label();
    ASSERT_FALSE(label.empty());
    const drawn_text_t *drawn = find_drawn(label);
    ASSERT_NE(drawn, nullptr) << label;
    EXPECT_EQ(drawn->colour | 0xFF, st->theme->text | 0xFF);
    file_list *list = menu_entries_get_selection_buf_ptr();
    const zuviv_entry_node_t *node =
        (const zuviv_entry_node_t *)list->list[menu_selection_get()].userdata;
    ASSERT_NE(node, nullptr);
    const int row_top =
        st->header_height + st->list_padding_vertical + st->px1 + (int)st->scroll + (int)node->y;
    EXPECT_GE(drawn->y, row_top);
    EXPECT_LE(drawn->y, row_top + st->entry_height);

    // The same frame without that one text: what differs is the label's ink, and the ink in the
    // text colour around the label is that text's shape.
    g_suppress = label;
    std::vector<uint8_t> without = shot();
    g_suppress.clear();
    const int x0 = std::max(0, (int)drawn->x - 4), x1 = std::min((int)width, (int)drawn->x + 400);
    const int y0 = std::max(0, (int)drawn->y - 30), y1 = std::min((int)height, (int)drawn->y + 12);
    unsigned diff = 0, ink = 0, ink_in_diff = 0, diff_outside = 0;
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++)
        {
            const size_t i = ((size_t)y * width + x) * 3;
            const bool changed = std::memcmp(&first[i], &without[i], 3) != 0;
            const bool inside = (int)x >= x0 && (int)x < x1 && (int)y >= y0 && (int)y < y1;
            if (changed && !inside)
                diff_outside++;
            if (!inside)
                continue;
            diff += changed;
            if (near(&first[i], st->theme->text, 8))
            {
                ink++;
                ink_in_diff += changed;
            }
        }
    EXPECT_EQ(diff_outside, 0u);
    EXPECT_GT(ink, 40u);
    EXPECT_GE(ink_in_diff * 10, ink * 9) << ink_in_diff << " of " << ink;
    EXPECT_GE(ink * 4, diff) << "the label's ink is mostly the text colour";

    // Down: the picture changes and the cursor's fill leaves the previous row.
    const size_t before = menu_selection_get();
    const float *fill = st->colour_selection_fill;
    const unsigned fill_before = count_colour(first, row_top, row_top + st->entry_height, fill);
    EXPECT_GT(fill_before, 1000u);
    ASSERT_NE(menu_driver_zuviv.entry_action, nullptr);
    menu_driver_zuviv.entry_action(st, nullptr, before, MENU_ACTION_DOWN);
    settle();
    ASSERT_EQ(menu_selection_get(), before + 1);
    std::vector<uint8_t> second = shot();
    EXPECT_NE(first, second);
    const int old_row_top =
        st->header_height + st->list_padding_vertical + st->px1 + (int)st->scroll + (int)node->y;
    EXPECT_LT(count_colour(second, old_row_top + st->px3, old_row_top + st->entry_height - st->px3,
                           fill) *
                  20,
              fill_before);
    const std::string next = selected_label();
    EXPECT_NE(find_drawn(next), nullptr) << next;
}

TEST_F(ZuvivGl, KeysMoveBetweenTheListAndTheSidebar)
{
    settle();
    settings_t *s = host_settings();
    s->bools.menu_navigation_wraparound_enable = false;
    ASSERT_EQ(st->depth, 1);
    ASSERT_EQ(menu_selection_get(), 0u);
    ASSERT_GE(st->tab_count, 1u);

    // Up on the first entry without wrap-around shakes the cursor upwards; the selection stays.
    EXPECT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_UP), (unsigned)MENU_ACTION_UP);
    EXPECT_TRUE(st->wiggle_active);
    EXPECT_EQ(st->wiggle_direction, 1u);
    st->wiggle_active = false;

    // Right at the top level shakes sideways and does nothing else.
    EXPECT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_RIGHT), (unsigned)MENU_ACTION_NONE);
    EXPECT_EQ(st->wiggle_direction, 4u);
    EXPECT_FALSE(st->cursor_in_sidebar);
    st->wiggle_active = false;

    // Left enters the sidebar; down there selects the next tab and opens its list.
    EXPECT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_LEFT), 17u);
    EXPECT_TRUE(st->cursor_in_sidebar);
    menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_DOWN);
    EXPECT_EQ(st->sidebar_selection, 1u);
    file_list *stack = menu_entries_get_menu_stack_ptr();
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->size, 1u);
    EXPECT_STREQ(stack->list[0].label,
                 msg_text_get(st->tabs[1] == ZUVIV_TAB_SETTINGS ? 3295 : 3301));

    // Up from the first row wraps to the last one; down from the last returns to the first.
    zuviv_entry_action_filter(st, s, MENU_ACTION_UP);
    zuviv_entry_action_filter(st, s, MENU_ACTION_UP);
    const size_t last = st->tab_count + st->horizontal_list.size;
    EXPECT_EQ(st->sidebar_selection, last);
    zuviv_entry_action_filter(st, s, MENU_ACTION_DOWN);
    EXPECT_EQ(st->sidebar_selection, 0u);
    EXPECT_STREQ(stack->list[0].label, "main_menu");

    // Cancel in the sidebar on the first row stays; OK goes back to the list.
    EXPECT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_CANCEL), 17u);
    EXPECT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_OK), 18u);
    EXPECT_FALSE(st->cursor_in_sidebar);
    settle();
    EXPECT_GT(menu_entries_get_size(), 1u);
}

TEST_F(ZuvivGl, TheMouseSelectsWhatItHoversAndEntersTheSidebar)
{
    settle();
    file_list *list = menu_entries_get_selection_buf_ptr();
    ASSERT_GE(list->size, 4u);
    const zuviv_entry_node_t *third = (const zuviv_entry_node_t *)list->list[3].userdata;
    ASSERT_NE(third, nullptr);
    menu_input_t *in = menu_input_get_ptr();
    auto move_to = [&](int x, int y)
    {
        in->type = MENU_POINTER_MOUSE;
        in->x = (int16_t)x;
        in->y = (int16_t)y;
        in->y_accel = 0.0f;
        menu_driver_zuviv.render(st, 1280, 720, false);
    };
    const int list_x = (int)st->sidebar_width + st->list_padding_depth1 + 50;
    const int third_y = st->header_height + st->list_padding_vertical + st->px1 + (int)st->scroll +
                        (int)third->y + (int)third->height / 2;

    // The entry under the mouse becomes the selection.
    move_to(list_x, third_y);
    EXPECT_EQ(menu_selection_get(), 3u);
    EXPECT_EQ(menu_input_get_pointer_item(), 3u);
    EXPECT_FALSE(st->cursor_in_sidebar);

    // Over the sidebar the cursor goes into it; back over the list it comes out.
    move_to(20, third_y);
    EXPECT_TRUE(st->cursor_in_sidebar);
    move_to(list_x, third_y + 1);
    move_to(list_x, third_y + 40);
    EXPECT_FALSE(st->cursor_in_sidebar);
    in->type = MENU_POINTER_NONE;
}

// Without the pictures the menu says which file is missing, by its joined path, and warns once
// on screen; it keeps working with flat forms.
TEST_F(ZuvivGl, MissingAssetsAreNamedByTheirPathAndTheCursorIsFlat)
{
    const std::string sidebar = dir + "/assets/zuviv/png/sidebar/settings.png";
    EXPECT_NE(g_log.find("[ZUVIV] Asset missing: " + sidebar + "\n"), std::string::npos)
        << g_log.substr(0, 2000);
    EXPECT_NE(
        g_log.find("[ZUVIV] Asset missing: " + dir + "/assets/vev/monochrome/png/arrow.png\n"),
        std::string::npos);
    for (size_t at = g_log.find("[ZUVIV]"); at != std::string::npos;
         at = g_log.find("[ZUVIV]", at + 1))
        EXPECT_EQ(g_log.substr(at, g_log.find('\n', at) - at).find('\\'), std::string::npos);
    EXPECT_FALSE(st->assets_complete);
    // The fonts were there: every slot has its own font.
    for (const auto &f : st->fonts)
        EXPECT_NE(f.font, nullptr);
}

// A language chosen while the menu runs takes its script's font at the next frame: the package's
// CJK font (here a monospaced stand-in, told apart by its equal widths) replaces the theme fonts.
TEST_F(ZuvivGl, ALanguageChangedInTheMenuLoadsItsFontAtOnce)
{
    const char mono[] = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (access(mono, R_OK) != 0)
        GTEST_SKIP() << "no DejaVuSansMono.ttf";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/assets/pkg' && cp '" + std::string(mono) + "' '" +
                           dir + "/assets/pkg/chinese-fallback-font.ttf'")
                              .c_str()),
              0);
    settle();
    auto widths = [&](const char *text)
    {
        font_handle_t *f = st->fonts[ZUVIV_FONT_ENTRIES_LABEL].font;
        return f ? font_driver_get_message_width(f, text, std::strlen(text), 1.0f) : -1;
    };
    ASSERT_LT(widths("iiii"), widths("mmmm")); // the proportional theme font
    uint32_t saved = *msg_language_get_ptr();
    *msg_language_get_ptr() = MSG_LANGUAGE_JAPANESE;
    settle();
    EXPECT_GT(widths("iiii"), 0);
    EXPECT_EQ(widths("iiii"), widths("mmmm"));
    *msg_language_get_ptr() = saved;
    settle();
    EXPECT_LT(widths("iiii"), widths("mmmm"));
}

void typed_done(void *, const char *) {}

TEST_F(ZuvivGl, ThePasswordDialogShowsOneStarPerCharacter)
{
    settle();
    wrap_fonts(st);
    menu_input_ctx_line_t line{};
    line.label = "Password";
    line.cb = typed_done;
    line.masked = true;
    ASSERT_TRUE(menu_input_dialog_start(&line));
    for (char c : std::string("secret"))
        input_keyboard_event(true, 0, (uint32_t)c, 0, 1);
    ASSERT_STREQ(menu_input_dialog_get_buffer(), "secret");
    settle();
    shot();
    bool stars = false;
    for (const auto &d : g_drawn)
    {
        EXPECT_EQ(d.text.find("cret"), std::string::npos) << d.text;
        stars |= d.text == "******";
    }
    EXPECT_TRUE(stars);

    // Each line ends as the player ends it, with Return: a line left open keeps the keyboard's
    // binds blocked for the tests that follow in this process.
    input_keyboard_event(true, VEXAK_RETURN, '\r', 0, 1);
    menu_input_dialog_end();
    // A plain dialog shows what was typed.
    line.masked = false;
    ASSERT_TRUE(menu_input_dialog_start(&line));
    for (char c : std::string("plain"))
        input_keyboard_event(true, 0, (uint32_t)c, 0, 1);
    settle();
    shot();
    bool plain = false;
    for (const auto &d : g_drawn)
        plain |= d.text == "plain";
    EXPECT_TRUE(plain);
    input_keyboard_event(true, VEXAK_RETURN, '\r', 0, 1);
    menu_input_dialog_end();
    EXPECT_FALSE(input_state_get_ptr()->keyboard_mapping_blocked);
}

// The header's clock: its icon (here a square filled to its edges, as our generated icons are)
// sits right of the time text, inside the header, and covers none of the text.
// Playlist tabs without icons of their own share the default icons, loaded once; a playlist's own
// icon is its own.
TEST_F(ZuvivGl, PlaylistsWithoutIconsShareTheDefaultOnes)
{
    settle();
    settings_t *s = host_settings();
    const std::string lists = dir + "/playlists";
    ASSERT_EQ(
        std::system(("mkdir -p '" + lists + "' '" + std::string(st->icons_dir) + "'").c_str()), 0);
    std::snprintf(s->paths.playlist_directory, sizeof(s->paths.playlist_directory), "%s",
                  lists.c_str());
    s->bools.content_show_playlists = true;
    for (const char *name : {"/Own.vpl", "/Other.vpl", "/Third.vpl"})
        std::ofstream(lists + name) << "{\n  \"version\": \"1.4\",\n  \"items\": []\n}\n";
    const std::string icons = std::string(st->icons_dir) + "/";
    std::vector<uint8_t> px(16 * 16 * 3, 90);
    for (const char *name : {"default.png", "default-content.png", "Own.png"})
        ASSERT_TRUE(vpng_save_image_bgr24((icons + name).c_str(), px.data(), 16, 16, 48));

    rebuild_playlist_tabs();
    zuviv_load_playlist_icons(st);
    ASSERT_EQ(st->horizontal_list.size, 3u);
    std::map<std::string, const zuviv_entry_node_t *> nodes;
    for (size_t i = 0; i < st->horizontal_list.size; i++)
        nodes[path_basename(st->horizontal_list.list[i].path)] =
            (const zuviv_entry_node_t *)st->horizontal_list.list[i].userdata;
    ASSERT_TRUE(nodes["Own.vpl"] && nodes["Other.vpl"] && nodes["Third.vpl"]);
    EXPECT_NE(nodes["Other.vpl"]->icon, 0u);
    EXPECT_EQ(nodes["Other.vpl"]->icon, nodes["Third.vpl"]->icon);
    EXPECT_EQ(nodes["Other.vpl"]->content_icon, nodes["Third.vpl"]->content_icon);
    EXPECT_EQ(nodes["Own.vpl"]->content_icon, nodes["Other.vpl"]->content_icon);
    EXPECT_NE(nodes["Own.vpl"]->icon, nodes["Other.vpl"]->icon);
    EXPECT_EQ(st->playlist_default_icons[0], nodes["Other.vpl"]->icon);
    zuviv_unload_playlist_icons(st);
    EXPECT_EQ(nodes["Own.vpl"]->icon, 0u);
    EXPECT_EQ(st->playlist_default_icons[0], 0u);
    EXPECT_EQ(st->playlist_default_icons[1], 0u);
}

// A player's first session: a folder scanned into a playlist from Import Content -> Manual Scan
// with a default core, the game run from the playlist's tab, the menu brought back over it with
// F1. The entries of the running game's playlist entry are its Quick Menu, and the header says so
// there and on the screens under it (Latency), not the playlist's name ("roms"); the playlist
// itself keeps its name. Every step is a key as the player presses it.
class ZuvivPlayer : public ZuvivGl
{
protected:
    void SetUp() override
    {
        extra_config =
            player_keys::first_session_folders(home() + "/zuviv_player_files", TESTCORE_PATH);
        ZuvivGl::SetUp();
    }
};

TEST_F(ZuvivPlayer, AGameRunFromAScannedPlaylistTitlesItsQuickMenuSo)
{
    using namespace player_keys;
    const auto shown = [&] { return selected_label(); };
    settle();
    // The sidebar, up past Explore to Import Content, into it, down to Manual Scan.
    taps({VEXAK_LEFT, VEXAK_UP, VEXAK_UP, VEXAK_RIGHT, VEXAK_DOWN, VEXAK_DOWN, VEXAK_RETURN});
    ASSERT_NO_FATAL_FAILURE(scan_the_rom_folder(shown));
    ASSERT_TRUE(wait_until([&] { return st->horizontal_list.size == 1; }))
        << "the scan made no playlist tab";

    // Back to the sidebar, down past Explore to the playlist's tab, into it, the game.
    taps({VEXAK_BACKSPACE, VEXAK_BACKSPACE, VEXAK_DOWN, VEXAK_DOWN});
    ASSERT_EQ(st->sidebar_selection, st->tab_count + 1);
    EXPECT_STREQ(st->title, "roms");
    taps({VEXAK_RIGHT});
    ASSERT_NO_FATAL_FAILURE(run_the_entry_and_press_f1(shown));
    EXPECT_STREQ(st->title, "Quick Menu");
    ASSERT_NO_FATAL_FAILURE(down_to("Latency", shown, 100));
    taps({VEXAK_RETURN});
    EXPECT_STREQ(st->title, "Latency");
    // Back to the playlist: its name again.
    taps({VEXAK_BACKSPACE, VEXAK_BACKSPACE});
    EXPECT_STREQ(st->title, "roms");
}

// Closing a game started from a playlist entry's actions brings the menu back with its lists kept
// as they were (the driver is told not to lay them out again), and then drops it from the actions
// to the playlist. The playlist is still laid out at its own level: its sidebar shows beside it,
// and is not left hidden as it was for the actions.
TEST_F(ZuvivGl, ThePlaylistAGameRanFromComesBackWithItsSidebar)
{
    settle();
    use_one_game_playlist();
    // Into the sidebar, down to the playlist's tab and back into its list, as the keys go.
    settings_t *s = host_settings();
    ASSERT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_LEFT), 17u);
    for (size_t guard = 0; st->sidebar_selection != st->tab_count + 1 && guard < 16; guard++)
        menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_DOWN);
    ASSERT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_OK), 18u);
    settle();
    ASSERT_FALSE(st->cursor_in_sidebar);
    menu_driver_zuviv.entry_action(st, nullptr, 0, MENU_ACTION_OK);
    settle();
    ASSERT_STREQ(menu_entries_get_label(), "deferred_rpl_entry_actions");
    ASSERT_EQ(st->depth, 2);
    ASSERT_FALSE(st->sidebar_visible);

    // The close: the menu is back with its lists kept, then the stack drops and the list left on
    // top is rebuilt once.
    ASSERT_NO_FATAL_FAILURE(close_content_keeping_lists());
    settle();
    ASSERT_EQ(menu_entries_get_stack_size(), 1u);
    EXPECT_EQ(st->depth, 1);
    EXPECT_TRUE(st->is_playlist);
    EXPECT_TRUE(st->sidebar_visible);
    EXPECT_EQ(st->sidebar_offset, 0.0f);
}

TEST_F(ZuvivGl, HeaderClockIconKeepsClearOfTheTime)
{
    settle();
    settings_t *s = host_settings();
    s->bools.menu_timedate_enable = true;
    s->uints.menu_timedate_style = 2; // the date alone, the same in every frame of the test
    const std::string icons = dir + "/icons";
    ASSERT_EQ(std::system(("mkdir -p '" + icons + "'").c_str()), 0);
    std::vector<uint8_t> full(32 * 32 * 3, 255);
    ASSERT_TRUE(vpng_save_image_bgr24((icons + "/clock.png").c_str(), full.data(), 32, 32, 32 * 3));
    uintptr_t clock = 0;
    ASSERT_TRUE(display_load_texture_file("clock.png", icons.c_str(), &clock, 2, nullptr, nullptr));
    wrap_fonts(st);

    auto frame = [&](uintptr_t icon, const std::string &hide)
    {
        st->icons[ZUVIV_ICON_CLOCK] = icon;
        g_suppress = hide;
        std::vector<uint8_t> img = shot();
        g_suppress.clear();
        return img;
    };
    // Columns and rows where two pictures differ.
    struct box_t
    {
        int x0 = 1 << 30, x1 = -1, y0 = 1 << 30, y1 = -1;
    };
    auto changed = [&](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
    {
        box_t r;
        for (unsigned y = 0; y < height; y++)
            for (unsigned x = 0; x < width; x++)
                if (std::memcmp(&a[((size_t)y * width + x) * 3], &b[((size_t)y * width + x) * 3],
                                3) != 0)
                {
                    r.x0 = std::min(r.x0, (int)x);
                    r.x1 = std::max(r.x1, (int)x);
                    r.y0 = std::min(r.y0, (int)y);
                    r.y1 = std::max(r.y1, (int)y);
                }
        return r;
    };

    std::vector<uint8_t> plain = frame(0, "");
    const float right_end = (float)width - 85 * st->scale;
    std::string date;
    for (const auto &d : g_drawn)
        if (std::fabs(d.x - right_end) < 1.0f && d.y < (float)st->header_height)
            date = d.text;
    ASSERT_FALSE(date.empty()) << "no clock text at the header's right";
    const box_t text = changed(plain, frame(0, date));
    const box_t icon = changed(frame(clock, date), frame(0, date));
    st->icons[ZUVIV_ICON_CLOCK] = 0;
    video_driver_texture_unload(&clock);

    ASSERT_GE(text.x1, 0);
    ASSERT_GE(icon.x1, 0);
    EXPECT_LT(text.x1, icon.x0) << "the icon covers the end of the text";
    EXPECT_GT(icon.x1 - icon.x0, 8);
    EXPECT_LT(icon.x1, (int)width);
    EXPECT_LT(icon.y1, st->header_height);
    // Beside the text: its rows overlap the text's rows.
    EXPECT_LT(icon.y0, text.y1);
    EXPECT_GT(icon.y1, text.y0);
}

// The header's logo and clock icon show on every screen: settings screens whose entries have no
// icons of their own (Input, Latency, Logging) as well as those that have some (Video). Each icon
// is drawn with a texture filled to its edges: its whole square shows the theme's icon colour.
TEST_F(ZuvivGl, HeaderLogoAndClockShowOnEverySettingsScreen)
{
    settle();
    settings_t *s = host_settings();
    s->bools.menu_timedate_enable = true;
    s->uints.menu_timedate_style = 2;
    const std::string icons = dir + "/icons";
    ASSERT_EQ(std::system(("mkdir -p '" + icons + "'").c_str()), 0);
    std::vector<uint8_t> full(32 * 32 * 3, 255);
    ASSERT_TRUE(vpng_save_image_bgr24((icons + "/full.png").c_str(), full.data(), 32, 32, 32 * 3));
    uintptr_t tex = 0;
    ASSERT_TRUE(display_load_texture_file("full.png", icons.c_str(), &tex, 2, nullptr, nullptr));

    // The settings tab's list at the top level.
    ASSERT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_LEFT), 17u);
    size_t guard = 0;
    while (st->tabs[st->sidebar_selection] != ZUVIV_TAB_SETTINGS && guard++ < 9)
        menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_DOWN);
    ASSERT_EQ(st->tabs[st->sidebar_selection], ZUVIV_TAB_SETTINGS);
    ASSERT_EQ(zuviv_entry_action_filter(st, s, MENU_ACTION_OK), 18u);
    smooth_frames();

    // Pixels of a square in the theme's icon colour, opaque (a faded icon blends into the
    // background and misses it).
    auto opaque = [&](const std::vector<uint8_t> &img, int x0, int y0, int size)
    {
        const float *c = st->theme->entries_icon;
        const uint32_t rgba = ((uint32_t)std::lround(c[0] * 255) << 24) |
                              ((uint32_t)std::lround(c[1] * 255) << 16) |
                              ((uint32_t)std::lround(c[2] * 255) << 8);
        unsigned n = 0;
        for (int y = y0; y < y0 + size; y++)
            for (int x = x0; x < x0 + size; x++)
                n += near(&img[((size_t)y * width + x) * 3], rgba, 2);
        return n;
    };
    const uintptr_t logo = st->logo_tex, clock = st->icons[ZUVIV_ICON_CLOCK];
    for (const char *screen :
         {"input_settings", "latency_settings", "logging_settings", "video_settings"})
    {
        open(screen);
        ASSERT_EQ(st->depth, 2) << screen;
        // The entries fade a copy: the colour the sidebar's tabs and the header share keeps the
        // theme's alpha whatever list was drawn last.
        for (int k = 3; k < 16; k += 4)
            EXPECT_FLOAT_EQ(st->colour_entries_icon[k], st->theme->entries_icon[k]) << screen;
        st->logo_tex = st->icons[ZUVIV_ICON_CLOCK] = tex;
        const std::vector<uint8_t> img = shot();
        const float sc = st->scale;
        const int logo_size = (int)(60 * sc), clock_size = (int)(24 * sc);
        // A pixel in from each edge, clear of the quads' filtered borders.
        const unsigned logo_px =
            opaque(img, (int)(47 * sc) + 1, (st->header_height - logo_size) / 2 + 1, logo_size - 2);
        const unsigned clock_px = opaque(img, (int)((float)width - 81 * sc) + 1,
                                         (st->header_height - clock_size) / 2 + 1, clock_size - 2);
        EXPECT_EQ(logo_px, (unsigned)((logo_size - 2) * (logo_size - 2))) << screen << ": the logo";
        EXPECT_EQ(clock_px, (unsigned)((clock_size - 2) * (clock_size - 2)))
            << screen << ": the clock icon";
        menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_CANCEL);
        smooth_frames();
        ASSERT_EQ(st->depth, 1) << screen;
    }
    st->logo_tex = logo;
    st->icons[ZUVIV_ICON_CLOCK] = clock;
    video_driver_texture_unload(&tex);
}

// With the widgets' frame rate on, the frame draws the clock left of the statistics box that the
// widgets draw in the top right corner.
class ZuvivGlWidgets : public ZuvivGl
{
protected:
    void SetUp() override
    {
        extra_config =
            "video_font_enable = \"true\"\nmenu_enable_widgets = \"true\"\nfps_show = \"true\"\n"
            "menu_timedate_enable = \"true\"\nmenu_timedate_style = \"2\"\n";
        ZuvivGl::SetUp();
    }
};

TEST_F(ZuvivGlWidgets, TheClockIsDrawnLeftOfTheFrameRateBox)
{
    settle();
    wrap_fonts(st);
    // The box as the next frame draws it (the frame's statistics text is the one kept from the
    // frame before), and that frame's texts.
    video_frame_info_t info{};
    video_driver_build_frame_info(&info);
    ASSERT_TRUE(info.widgets_active);
    ASSERT_TRUE(info.fps_show);
    int bx = 0, by = 0;
    unsigned bw = 0, bh = 0;
    ASSERT_TRUE(widgets_stats_box(widgets_state_get(), &info, &bx, &by, &bw, &bh));
    ASSERT_GT(bh, 0u);
    width = info.width;
    g_drawn.clear();
    frontend_state_get_ptr()->frame_limit_min_time = 0;
    ASSERT_NE(frontend_iterate(), -1);
    // The date is the one text of the header's right half (the title starts at its left).
    const drawn_text_t *date = nullptr;
    for (const auto &d : g_drawn)
        if (d.y < (float)st->header_height && d.x > (float)width / 2)
            date = &d;
    ASSERT_NE(date, nullptr) << "no date in the header";
    const zuviv_header_status_t row = zuviv_header_status_layout(st, width, false, bx);
    EXPECT_NEAR(date->x, row.clock_text_x, 0.5f) << date->text;
    EXPECT_LE(row.clock_icon_x + (float)row.icon_size, (float)bx);
}

// The quads a frame draws in the widgets' box colour, from the window's top.
struct drawn_quad_t
{
    float y, height;
};
std::vector<drawn_quad_t> g_box_quads;
const float *g_box_colour = nullptr;
const display_driver_interface *g_real_display = nullptr;
display_driver_interface g_recording_display;

void recording_draw(display_draw_record *draw, void *data, unsigned video_width,
                    unsigned video_height)
{
    if (draw->color == g_box_colour)
        g_box_quads.push_back(
            {(float)video_height - draw->y - (float)draw->height, (float)draw->height});
    g_real_display->draw(draw, data, video_width, video_height);
}

// The message boxes at the bottom left ("Scan complete" as a scan ends, a task's box) stand above
// the footer's line, clear of its version text, which is drawn below the line at the left.
TEST_F(ZuvivGlWidgets, MessageBoxesStandClearOfTheFootersVersionText)
{
    settle();
    widgets_state_t *ws = widgets_state_get();
    ASSERT_TRUE(ws->initialised);
    static char title[] = "Scanning folder";
    static queued_task task{};
    task.title = title;
    task.progress = 40;
    widgets_message_push(ws, &task, nullptr, 0, true);
    widgets_message_push(ws, nullptr, "Scan complete", 100000, true);
    settle();
    settle();
    ASSERT_GE(ws->visible_count, 2u);

    wrap_fonts(st);
    font_handle_t *box_font = ws->font_box.font;
    ASSERT_NE(box_font, nullptr);
    ASSERT_EQ(box_font->renderer, g_real) << "the widgets draw their texts as the menu does";
    box_font->renderer = &g_recording;
    display_state_t *display = display_state_get();
    g_real_display = display->driver;
    g_recording_display = *g_real_display;
    g_recording_display.draw = recording_draw;
    display->driver = &g_recording_display;
    g_box_colour = ws->colour_box_bg;
    g_box_quads.clear();
    g_drawn.clear();
    frontend_state_get_ptr()->frame_limit_min_time = 0;
    const int ran = frontend_iterate();
    display->driver = g_real_display;
    box_font->renderer = g_real;
    ASSERT_NE(ran, -1);

    unsigned w = 0, h = 0;
    video_driver_get_size(&w, &h);
    const float line = (float)h - (float)st->footer_height;
    const drawn_text_t *version = nullptr;
    for (const auto &d : g_drawn)
        if (d.text.rfind(QUORVANE_VERSION " - ", 0) == 0)
            version = &d;
    ASSERT_NE(version, nullptr) << "no version text in the footer";
    EXPECT_GT(version->y, line);
    EXPECT_LT(version->x, (float)w / 2);
    for (const char *text : {"Scanning folder", "Scan complete"})
    {
        const drawn_text_t *box_text = find_drawn(text);
        ASSERT_NE(box_text, nullptr) << text;
        EXPECT_LT(box_text->y, line) << text << " is drawn in the footer";
    }
    ASSERT_GE(g_box_quads.size(), 2u);
    for (const auto &q : g_box_quads)
        EXPECT_LE(q.y + q.height, line) << "a box reaches " << q.y + q.height << " of " << h
                                        << ", the footer's line is at " << line;
}

// The widgets' menu with the rasteriser drawing each frame inside its flush.
class ZuvivGlWidgetsInline : public ZuvivGlWidgets
{
protected:
    qvtest::rasterise_in_flush inline_rasteriser;
};

// The menu left open for a long session, with its clock and widgets: after N frames and after 2N
// more of the real draw path (each frame drawn, the selection moving), the GL objects are the same
// and the live heap, the driver's included, has not grown.
TEST_F(ZuvivGlWidgetsInline, AMenuLeftOpenHoldsNoMoreGlObjectsNorHeapAfterTwiceTheFrames)
{
    if (!allocation_probe::available())
        GTEST_SKIP() << "the live heap is seen through the address sanitizer only";
    auto stretch = [&](int n)
    {
        for (int i = 0; i < n; i++)
        {
            menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(),
                                           i % 2 ? MENU_ACTION_UP : MENU_ACTION_DOWN);
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
            frame_clock::sleep(250);
        }
        glFinish();
        g_log.clear();
        g_log.shrink_to_fit();
    };
    const int n = 60;
    stretch(n); // first frames fill the driver's caches and the frame statistics
    const qvtest::gl_object_counts after_n = qvtest::gl_live_objects();
    const size_t heap_n = allocation_probe::live_bytes();
    stretch(2 * n);
    EXPECT_EQ(qvtest::gl_live_objects(), after_n);
    const size_t heap_3n = allocation_probe::live_bytes();
    EXPECT_LT(heap_3n > heap_n ? heap_3n - heap_n : 0, (size_t)8192)
        << heap_n << " bytes live after " << n << " frames, " << heap_3n << " after " << 3 * n;
}

} // namespace

// The window of the default scale 2 (640 x 480). The menu's scale keeps the expanded sidebar to a
// third of the width (the display layer knows the driver is zuviv), so the fonts take smaller
// steps and the entries have room: the sidebar's titles and the main menu's labels are drawn
// whole, not cut by the ticker (the sidebar took half the window, and titles read "Impor").
class ZuvivGlSmall : public ZuvivGl
{
protected:
    void SetUp() override
    {
        extra_config =
            "video_windowed_position_width = \"640\"\nvideo_windowed_position_height = \"480\"\n"
            "aspect_ratio_index = \"0\"\n";
        ZuvivGl::SetUp();
    }
};

TEST_F(ZuvivGlSmall, TheSidebarTakesAThirdAndTitlesAndLabelsAreDrawnWhole)
{
    settle();
    wrap_fonts(st);
    shot();
    ASSERT_EQ(width, 640u);
    ASSERT_EQ(height, 480u);
    EXPECT_EQ(display_state_get()->menu_driver_kind, (int)DISPLAY_MENU_DRIVER_ZUVIV);
    EXPECT_LE(st->sidebar_width_expanded, 640 / 3);
    EXPECT_NEAR(st->scale, 640.0f / 3.0f / 408.0f, 0.001f);

    file_list *list = menu_entries_get_selection_buf_ptr();
    ASSERT_GT(list->size, 3u);
    std::vector<std::string> wanted;
    for (size_t i = 0; i < list->size; i++)
    {
        menu_entry_t e{};
        e.path_enabled = e.rich_label_enabled = true;
        menu_entry_get(&e, 0, i, nullptr, true);
        wanted.push_back(e.rich_label[0] ? e.rich_label : e.path);
    }
    for (const char *tab : {"Main Menu", "Settings", "Import Content", "Explore"})
        wanted.push_back(tab);
    for (const std::string &text : wanted)
        EXPECT_NE(find_drawn(text), nullptr) << text << " is not drawn whole";
}

namespace
{

// The text with its spaces and line breaks taken out, as a name broken over lines compares.
std::string letters(const std::string &text)
{
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\n')
            out += c;
    return out;
}

// In a playlist at 640 x 480 (the thumbnail bar beside the rows) a name too wide for its row is
// shown whole below it, so that two names alike at the start stay apart (they read "Rotat..." both
// before); a short name keeps its row alone.
TEST_F(ZuvivGlSmall, ContentNamesCutInTheirRowsAreShownWholeBelow)
{
    settle();
    const std::string lists = use_playlist_folder();
    const char *names[] = {"Rotating Cube of Fill Triangles in a 32-bit Frame Buffer",
                           "Rotating Cube of Fill Triangles from a Display List", "CPUADD",
                           "Cycle1TextureRectangle16BPPRGBA16B320X240"};
    std::ofstream out(lists + "/roms.vpl");
    out << "{\n  \"version\": \"1.4\",\n  \"items\": [\n";
    for (size_t i = 0; i < 4; i++)
        out << (i ? ",\n" : "") << "    {\"path\": \"" << dir << "/game" << i
            << ".z64\", \"label\": \"" << names[i]
            << "\", \"core_path\": \"DETECT\", \"core_name\": \"DETECT\", \"crc32\": \"DETECT\", "
               "\"db_name\": \"roms.vpl\"}";
    out << "\n  ]\n}\n";
    out.close();
    rebuild_playlist_tabs();
    ASSERT_EQ(st->horizontal_list.size, 1u);
    // Into the sidebar, down to the playlist and back into its list, as the keys go.
    settings_t *s = host_settings();
    zuviv_entry_action_filter(st, s, MENU_ACTION_LEFT);
    zuviv_sidebar_select(st, st->tab_count + 1);
    settle();
    zuviv_entry_action_filter(st, s, MENU_ACTION_OK);
    settle();
    ASSERT_TRUE(st->is_playlist);
    ASSERT_EQ(menu_entries_get_size(), 4u);
    ASSERT_TRUE(st->thumbnail_bar_shown);
    wrap_fonts(st);
    shot();

    file_list *list = menu_entries_get_selection_buf_ptr();
    for (size_t i = 0; i < 4; i++)
    {
        bool whole = false;
        for (const auto &d : g_drawn)
            whole = whole || letters(d.text) == letters(names[i]);
        EXPECT_TRUE(whole) << names[i] << " is not drawn whole";
    }
    // The list is sorted: each row by its name.
    for (size_t i = 0; i < list->size; i++)
    {
        menu_entry_t e{};
        e.path_enabled = e.rich_label_enabled = true;
        menu_entry_get(&e, 0, i, nullptr, true);
        const std::string name = e.rich_label[0] ? e.rich_label : e.path;
        const zuviv_entry_node_t *n = (const zuviv_entry_node_t *)list->list[i].userdata;
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->height == (unsigned)st->entry_height, name == "CPUADD")
            << name << ": only a cut name takes a second line";
    }
    // The name below its row stays inside the rows' column (left of the thumbnail bar).
    const float column_right = (float)width - (float)st->thumbnail_bar_width;
    for (const auto &d : g_drawn)
        if (letters(d.text) == letters(names[3]))
        {
            size_t from = 0;
            while (from <= d.text.size())
            {
                const size_t nl = d.text.find('\n', from);
                const std::string line =
                    d.text.substr(from, nl == std::string::npos ? std::string::npos : nl - from);
                EXPECT_LE(d.x + (float)zuviv_text_width(st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL],
                                                        line.c_str()),
                          column_right)
                    << line;
                if (nl == std::string::npos)
                    break;
                from = nl + 1;
            }
        }
}

} // namespace

namespace
{

// At 640 x 480 a row's label and value share the row by their measured widths: a selected value
// that fits beside its label is drawn whole (a selected "(Key: f9)" scrolled as "ey: f"), a value
// that does not fit keeps half the row at least, and the two never overlap.
TEST_F(ZuvivGlSmall, LabelsAndValuesShareTheirRowsByTheirWidths)
{
    settle();
    size_t settings_row = st->tab_count;
    for (size_t i = 0; i < st->tab_count; i++)
        if (st->tabs[i] == ZUVIV_TAB_SETTINGS)
            settings_row = i;
    ASSERT_LT(settings_row, (size_t)st->tab_count);
    // A directory long enough to be cut, and one that fits only by its measured width.
    settings_t *s = host_settings();
    std::snprintf(
        s->paths.system_directory, sizeof(s->paths.system_directory), "%s",
        (dir + "/a/folder/for/the/system/files/of/every/core/and/then/some/more").c_str());
    std::snprintf(s->paths.menu_config_directory, sizeof(s->paths.menu_config_directory), "%s",
                  "/iiii/llll/iiii/llll/iiii/llll/iiii/llll/iiii/llll");
    zuviv_sidebar_select(st, settings_row);
    settle();
    unsigned checked = 0, whole = 0;
    for (const std::vector<const char *> &path :
         {std::vector<const char *>{"input_settings", "input_hotkey_binds"},
          std::vector<const char *>{"directory_settings"}})
    {
        for (const char *label : path)
        {
            open(label);
            settle();
        }
        file_list *list = menu_entries_get_selection_buf_ptr();
        ASSERT_GT(list->size, 3u);
        for (size_t i = 0; i < list->size; i++)
        {
            while (menu_selection_get() < i)
                menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_DOWN);
            settle();
            wrap_fonts(st);
            shot();
            menu_entry_t e{};
            e.path_enabled = e.rich_label_enabled = e.value_enabled = true;
            menu_entry_get(&e, 0, i, nullptr, true);
            const std::string label = e.rich_label[0] ? e.rich_label : e.path;
            const std::string value = e.value;
            // Values drawn as words of their own, as a mark or not at all are not texts here.
            if (value.empty() || e.checked || value == "..." || value == msg_text_get(3366) ||
                value == msg_text_get(3367) || value == msg_text_get(3363) ||
                value == msg_text_get(3370) ||
                (value[0] == '(' && value.find(' ') == std::string::npos))
                continue;
            // The label and the value are the left and the right text of the selected row.
            const zuviv_entry_node_t *node = (const zuviv_entry_node_t *)list->list[i].userdata;
            ASSERT_NE(node, nullptr);
            const float top = (float)(st->header_height + st->list_padding_vertical + st->px1) +
                              st->scroll + (float)node->y;
            const drawn_text_t *l = nullptr, *v = nullptr;
            for (const auto &d : g_drawn)
            {
                if (d.y < top || d.y > top + (float)st->entry_height || d.x < st->sidebar_width)
                    continue;
                if (!l || d.x < l->x)
                    l = &d;
                if (!v || d.x > v->x)
                    v = &d;
            }
            const zuviv_font_t &lf = st->fonts[ZUVIV_FONT_ENTRIES_LABEL];
            ASSERT_NE(l, nullptr) << label;
            ASSERT_NE(l, v) << label << ": " << value;
            ASSERT_NE(v, nullptr) << label << ": " << value;
            const float span = v->x - l->x;
            const float lw = (float)zuviv_text_width(lf, label.c_str());
            const float vw = (float)zuviv_text_width(lf, value.c_str());
            const float gap = (float)st->entry_icon_padding;
            checked++;
            if (lw + gap + vw <= span)
            {
                whole++;
                EXPECT_EQ(l->text, label) << "fits beside " << value;
                EXPECT_EQ(v->text, value) << "fits beside " << label;
            }
            else if (vw <= span / 2)
            {
                EXPECT_EQ(v->text, value) << label;
            }
            EXPECT_LE(l->x + (float)zuviv_text_width(lf, l->text.c_str()),
                      v->x - (float)zuviv_text_width(lf, v->text.c_str()))
                << label << " overlaps " << value;
        }
        for (size_t k = 0; k < path.size(); k++)
        {
            menu_driver_zuviv.entry_action(st, nullptr, menu_selection_get(), MENU_ACTION_CANCEL);
            settle();
        }
    }
    EXPECT_GT(checked, 10u);
    EXPECT_GT(whole, 5u);
}

} // namespace
