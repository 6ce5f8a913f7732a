// The touch list menu: layout numbers from the base unit, the navigation bar's cells, the bounded
// sublabel wrap, themes and the transition fade, icons by entry type and label, value kinds and
// playlist icon names on a hand-made handle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <lists/file_list.h>

#include <string/stdstring.h>

#include "../lists/lists_fixture.h"
#include "../settings/settings_test_support.h"
#include "1_base/configuration/configuration.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/drivers/ziva/ziva.h"
#include "stats_box_fixture.h"

namespace
{

class ZivaHandle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings_test::fresh_settings();
        zv = (ziva_handle_t *)std::calloc(1, sizeof(ziva_handle_t));
        zv->last_scale = 1.0f;
        zv->unit = 212.0f;
        zv->transition_alpha = 1.0f;
        ziva_theme_apply(zv, 9);
    }
    void TearDown() override
    {
        std::free(zv);
    }
    ziva_handle_t *zv = nullptr;
};

TEST_F(ZivaHandle, MetricsDeriveFromTheBaseUnit)
{
    struct
    {
        float scale;
        unsigned w, h;
        bool show, rotate;
        unsigned title, sys, icon, margin, header, location, bottom, right, divider;
    } cases[] = {
        {1.0f, 1920, 1080, true, true, 70, 30, 70, 23, 100, ZIVA_NAV_RIGHT, 0, 70, 1},
        {1.0f, 1920, 1080, true, false, 70, 30, 70, 23, 100, ZIVA_NAV_BOTTOM, 70, 0, 1},
        {1.0f, 1080, 1920, true, true, 70, 30, 70, 23, 100, ZIVA_NAV_BOTTOM, 70, 0, 1},
        {1.0f, 1920, 1080, false, true, 70, 30, 70, 23, 100, ZIVA_NAV_HIDDEN, 0, 0, 1},
        {1.0f, 1080, 1920, false, false, 70, 30, 70, 23, 100, ZIVA_NAV_HIDDEN, 0, 0, 1},
        {2.0f, 2560, 1440, true, true, 141, 60, 141, 47, 201, ZIVA_NAV_RIGHT, 0, 141, 2},
    };
    for (const auto &c : cases)
    {
        zv->last_scale = c.scale;
        zv->unit = c.scale * 212.0f;
        ziva_layout_metrics(zv, c.w, c.h, c.show, c.rotate);
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " scale " +
                     std::to_string(c.scale));
        EXPECT_EQ(zv->m.title_bar_height, c.title);
        EXPECT_EQ(zv->m.sys_bar_height, c.sys);
        EXPECT_EQ(zv->m.icon_size, c.icon);
        EXPECT_EQ(zv->m.margin, c.margin);
        EXPECT_EQ(zv->m.header_height, c.header);
        EXPECT_EQ(zv->m.location, c.location);
        EXPECT_EQ(zv->m.nav_bar_height, c.bottom);
        EXPECT_EQ(zv->m.nav_bar_width, c.right);
        EXPECT_EQ(zv->m.divider_width, c.divider);
    }
}

// The system bar's battery and clock and the title bar's buttons keep left of the statistics box in
// the top right corner where it reaches into their bar (a deep box covers both bars, a shallow one
// only the system bar), and stay in their usual places otherwise.
TEST_F(ZivaHandle, HeaderItemsKeepLeftOfTheStatisticsBox)
{
    ziva_layout_metrics(zv, 1280, 720, true, true); // nav bar on the right, 70 wide
    const ziva_metrics_t &m = zv->m;
    const int edge = 1280 - (int)m.nav_bar_width, margin = (int)m.sys_bar_margin;
    const int battery_width = 50, clock_width = 120;
    StatsBoxFixture f(120, 60); // a box reaching well past the navigation bar
    for (const unsigned bar_height : {60u, 20u})
        for (const StatsBoxFixture::row &r : kStatsBoxRows)
        {
            f.widgets.bar_height = bar_height;
            const video_frame_info_t info = f.frame(r);
            const std::string what =
                StatsBoxFixture::what(r) + ", box " + std::to_string(bar_height);
            const bool box = f.box;
            const int bx = f.bx, by = f.by;
            const unsigned bh = f.bh;
            if (box)
                ASSERT_LT(bx, edge - margin) << what; // the box does reach over the items
            const ziva_header_layout_t h = ziva_header_layout(
                zv, 1280, r.battery, battery_width, true, clock_width,
                widgets_stats_right_limit(&info, 0, (int)m.sys_bar_height),
                widgets_stats_right_limit(&info, (int)m.sys_bar_height, (int)m.header_height));
            // The clock ends left of the battery's icon, the switch-view button left of search.
            if (r.battery)
                EXPECT_LE(h.clock_text_x + clock_width, h.battery_icon_x) << what;
            EXPECT_EQ(h.switch_view_x + (int)m.icon_size, h.search_x) << what;
            const int used = r.battery ? battery_width + margin + (int)m.sys_bar_icon_size : 0;
            const int clock_tw = clock_width + (r.battery ? 0 : margin);
            if (box)
            {
                EXPECT_LE(h.clock_text_x + clock_width, bx) << what;
                if (r.battery)
                    EXPECT_LE(h.battery_text_x + battery_width, bx) << what;
                EXPECT_EQ(h.core_field, h.sys_right - used - clock_tw - 3 * margin) << what;
                EXPECT_LE(h.core_field, bx - used - clock_width - 2 * margin) << what;
            }
            else
            {
                EXPECT_EQ(h.clock_text_x, edge - used - clock_tw) << what;
                EXPECT_EQ(h.core_field, edge - used - clock_tw - 3 * margin) << what;
            }
            if (box && by + (int)bh > (int)m.sys_bar_height)
            {
                EXPECT_LE(h.search_x + (int)m.icon_size, bx) << what;
                EXPECT_LE(h.title_right, bx) << what;
            }
            else
            {
                EXPECT_EQ(h.search_x, edge - (int)m.icon_size) << what;
                EXPECT_EQ(h.title_right, edge) << what;
            }
        }
}

TEST_F(ZivaHandle, NavigationBarCellsAndTheBarTooSmallForACell)
{
    zv->nav_tab_count = 3;
    struct
    {
        unsigned location, w, h, x, y;
        int cell;
    } cases[] = {
        // Three tabs on a 600-pixel bottom bar: 120-pixel cells, back at the left, resume at the
        // right.
        {ZIVA_NAV_BOTTOM, 600, 800, 0, 790, 0},
        {ZIVA_NAV_BOTTOM, 600, 800, 119, 790, 0},
        {ZIVA_NAV_BOTTOM, 600, 800, 120, 790, 1},
        {ZIVA_NAV_BOTTOM, 600, 800, 479, 790, 3},
        {ZIVA_NAV_BOTTOM, 600, 800, 480, 790, 4},
        {ZIVA_NAV_BOTTOM, 600, 800, 599, 790, 4},
        // 480-pixel portrait: 96-pixel cells.
        {ZIVA_NAV_BOTTOM, 480, 800, 95, 790, 0},
        {ZIVA_NAV_BOTTOM, 480, 800, 96, 790, 1},
        {ZIVA_NAV_BOTTOM, 480, 800, 384, 790, 4},
        // A right bar: resume at the top, back at the bottom.
        {ZIVA_NAV_RIGHT, 900, 500, 880, 0, 4},
        {ZIVA_NAV_RIGHT, 900, 500, 880, 150, 1},
        {ZIVA_NAV_RIGHT, 900, 500, 880, 499, 0},
        // Fewer pixels than cells: no tab at all.
        {ZIVA_NAV_BOTTOM, 1, 800, 0, 790, -1},
        {ZIVA_NAV_BOTTOM, 4, 800, 3, 790, -1},
        {ZIVA_NAV_RIGHT, 900, 4, 880, 2, -1},
        {ZIVA_NAV_HIDDEN, 600, 800, 10, 790, -1},
    };
    for (const auto &c : cases)
    {
        zv->m.location = c.location;
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " at " +
                     std::to_string(c.x) + "," + std::to_string(c.y));
        EXPECT_EQ(ziva_nav_hit(zv, c.x, c.y, c.w, c.h), c.cell);
    }
    // A tab count from outside the driver's three tabs is bounded.
    zv->m.location = ZIVA_NAV_BOTTOM;
    zv->nav_tab_count = 1000;
    EXPECT_EQ(ziva_nav_hit(zv, 599, 790, 600, 800), 4);
}

TEST_F(ZivaHandle, LongSublabelIsCutAtTheLastWholeLineThatFits)
{
    std::string text;
    for (int i = 0; i < 600; i++)
        text += "word" + std::to_string(i % 10) + " ";
    char full[8192];
    word_wrap(full, sizeof(full), text.c_str(), 20, 100, 0);
    ASSERT_GT(std::strlen(full), (size_t)ZIVA_WRAP_BUFFER);

    char out[ZIVA_WRAP_BUFFER + 16];
    std::memset(out, 'Z', sizeof(out));
    const unsigned lines = ziva_wrap(zv, out, ZIVA_WRAP_BUFFER, text.c_str(), 20);
    const size_t n = std::strlen(out);
    ASSERT_LT(n, (size_t)ZIVA_WRAP_BUFFER);
    EXPECT_EQ(out[ZIVA_WRAP_BUFFER], 'Z'); // nothing written past the buffer
    EXPECT_GT(n, (size_t)ZIVA_WRAP_BUFFER - 30);
    EXPECT_EQ(std::string(full, n), std::string(out));
    EXPECT_EQ(full[n], '\n'); // a whole line
    unsigned feeds = 0;
    for (size_t i = 0; i < n; i++)
        feeds += out[i] == '\n';
    EXPECT_EQ(lines, feeds + 1);

    // Short texts wrap whole; an empty one has no lines.
    EXPECT_EQ(ziva_wrap(zv, out, ZIVA_WRAP_BUFFER, "one two three", 8), 2u);
    EXPECT_STREQ(out, "one two\nthree");
    EXPECT_EQ(ziva_wrap(zv, out, ZIVA_WRAP_BUFFER, "", 7), 0u);
    EXPECT_STREQ(out, "");
}

TEST_F(ZivaHandle, ThemesOutsideTheTableGiveBlue)
{
    for (int index : {22, -1, 1000})
    {
        ziva_theme_apply(zv, index);
        EXPECT_EQ(zv->theme_index, 0);
        EXPECT_EQ(zv->font_colour[ZF_LIST], 0x212121FFu);
        EXPECT_FLOAT_EQ(zv->colour[ZC_LIST_HL_BG][0], (float)0xC1 / 255.0f);
    }
    EXPECT_STREQ(ziva_theme_get(22)->name, "Blue");
    ziva_theme_apply(zv, 21);
    EXPECT_STREQ(ziva_theme_get(21)->name, "Hacking the Kernel");
    EXPECT_FLOAT_EQ(zv->status_shadow_opacity, 1.0f);
    EXPECT_FLOAT_EQ(zv->screen_fade_opacity, 0.85f);
    // The header shadow is opaque at its top edge only.
    EXPECT_FLOAT_EQ(zv->colour[ZC_HEADER_SHADOW][3], 0.0f);
    EXPECT_FLOAT_EQ(zv->colour[ZC_HEADER_SHADOW][11], 0.8f);
    EXPECT_FLOAT_EQ(zv->colour[ZC_SCREEN_FADE][15], 0.85f);
}

TEST_F(ZivaHandle, TransitionAlphaFadesListTextsAndIsRestored)
{
    zv->transition_alpha = 0.5f;
    ziva_transition_colours_apply(zv);
    EXPECT_EQ(zv->font_colour[ZF_LIST] & 0xFF, 128u);
    EXPECT_EQ(zv->font_colour[ZF_HINT_HL] & 0xFF, 128u);
    EXPECT_EQ(zv->font_colour[ZF_TITLE] & 0xFF, 0xFFu); // the header does not fade
    EXPECT_FLOAT_EQ(zv->colour[ZC_LIST_HL_BG][15], 0.5f);
    ziva_transition_colours_restore(zv);
    zv->transition_alpha = 1.0f;
    ziva_transition_colours_apply(zv);
    EXPECT_EQ(zv->font_colour[ZF_LIST] & 0xFF, 0xFFu);
    EXPECT_EQ(zv->font_colour[ZF_LIST] >> 8, 0xFFFFFFu); // theme 9's list text stays
    EXPECT_FLOAT_EQ(zv->colour[ZC_LIST_HL_BG][15], 1.0f);
}

TEST_F(ZivaHandle, IconsByEntryTypeAndLabel)
{
    auto named = [](int i)
    { return i >= 0 ? std::string(ziva_icon_files[i]) : std::string("none"); };
    struct
    {
        unsigned type;
        const char *label;
        const char *icon;
    } cases[] = {
        {2, "anything", "folder.png"},
        {182, "", "settings.png"},
        {10455, "", "remove.png"},
        {32, "load_recent", "none"}, // playlist entries never get an icon
        {130, "video_settings", "none"},
        {0, "load_recent", "history.png"},
        {0, "video_settings", "settings.png"},
        {0, "quit_quorvane", "quit.png"},
        {10410, "unknown_label", "settings.png"},
        {0, "favorites", "folder.png"},
        {0, "playlists_tab", "playlist.png"},
        {0, "1_input_binds_list", "settings.png"},
        {0, "16_input_binds_list", "settings.png"},
        {0, "17_input_binds_list", "none"},
        {0, "0_input_binds_list", "none"},
        {0, "no_such_label", "none"},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.label);
        int icon = ziva_icon_for_type(c.type);
        if (icon == -2)
            icon = ziva_icon_for_label(c.label, c.type);
        EXPECT_EQ(named(icon), c.icon);
    }
    EXPECT_EQ(std::string(ziva_icon_files[66]), "switch_view.png");
}

TEST_F(ZivaHandle, BatteryIconByLevel)
{
    struct
    {
        unsigned percent;
        bool charging;
        const char *icon;
    } cases[] = {{19, false, "battery_critical.png"}, {20, false, "battery_20.png"},
                 {30, false, "battery_30.png"},       {59, false, "battery_50.png"},
                 {99, false, "battery_90.png"},       {100, false, "battery_100.png"},
                 {5, true, "battery_charging.png"},   {0, false, "battery_critical.png"}};
    for (const auto &c : cases)
        EXPECT_STREQ(ziva_icon_files[ziva_battery_icon(c.percent, c.charging)], c.icon)
            << c.percent;
}

TEST_F(ZivaHandle, ValueKinds)
{
    struct
    {
        const char *value;
        unsigned type;
        bool checked;
        bool switches_loaded;
        unsigned kind;
    } cases[] = {
        {"", 0, false, true, ZIVA_VALUE_NONE},
        {"ON", 0, false, true, ZIVA_VALUE_SWITCH_ON},
        {"OFF", 0, false, true, ZIVA_VALUE_SWITCH_OFF},
        {"disabled", 0, false, true, ZIVA_VALUE_SWITCH_OFF},
        {"enabled", 0, false, true, ZIVA_VALUE_SWITCH_ON},
        {"ON", 0, false, false, ZIVA_VALUE_TEXT}, // no switch images: the value as text
        {"ON", 120, true, true, ZIVA_VALUE_CHECKMARK},
        {"ON", 150, true, true, ZIVA_VALUE_SWITCH_ON},
        {"1280x720", 0, false, true, ZIVA_VALUE_TEXT},
    };
    menu_entry_t e{};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.value);
        e = menu_entry_t{};
        strlcpy(e.value, c.value, sizeof(e.value));
        e.type = c.type;
        e.checked = c.checked;
        zv->icons[ZIVA_ICON_SWITCH_ON] = zv->icons[ZIVA_ICON_SWITCH_OFF] =
            c.switches_loaded ? 7 : 0;
        EXPECT_EQ(ziva_value_kind(zv, &e), c.kind);
    }
    zv->icons[ZIVA_ICON_SWITCH_ON] = zv->icons[ZIVA_ICON_SWITCH_OFF] = 0;
}

TEST(ZivaText, KeyboardDialogMasksSecretsOnePerCharacter)
{
    char out[64];
    ziva_dialog_text(out, sizeof(out), "Enter Password", "s3cr\xC3\xA9t", true);
    EXPECT_STREQ(out, "Enter Password\n******");
    ziva_dialog_text(out, sizeof(out), "Name", "abc", false);
    EXPECT_STREQ(out, "Name\nabc");
    // A short buffer is cut, still ended, and never takes a character of the secret.
    char small[8];
    ziva_dialog_text(small, sizeof(small), "Pass", "secret", true);
    EXPECT_STREQ(small, "Pass\n**");
}

TEST(ZivaPlaylistIcons, HistoryAndFavouritesGetNone)
{
    struct
    {
        const char *name;
        bool wanted;
    } cases[] = {{"content_history.vpl", false},   {"music_history.vpl", false},
                 {"content_favorites.vpl", false}, {"history.vpl", true},
                 {"Nintendo 64.vpl", true},        {"", false}};
    for (const auto &c : cases)
        EXPECT_EQ(ziva_playlist_icon_wanted(c.name), c.wanted) << c.name;
}

TEST_F(ZivaHandle, PlaylistIconListFromThePlaylistDirectory)
{
    const char *home = std::getenv("QV_TEST_HOME");
    const std::string dir = std::string(home ? home : "/tmp") + "/ziva_playlist_icons";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    for (const char *name : {"content_history.vpl", "content_favorites.vpl", "history.vpl",
                             "Nintendo 64.vpl", "notes.txt"})
        std::fclose(std::fopen((dir + "/" + name).c_str(), "w"));
    settings_t *s = host_settings();
    strlcpy(s->paths.playlist_directory, dir.c_str(), sizeof(s->paths.playlist_directory));
    s->bools.dudarozudi_icons_enable = s->bools.dudarozudi_playlist_icons_enable = true;

    ziva_playlist_icons_build(zv);
    std::set<std::string> keys, files;
    for (size_t i = 0; i < zv->playlist_icon_count; i++)
        if (zv->playlist_icons[i].key)
        {
            keys.insert(zv->playlist_icons[i].key);
            files.insert(zv->playlist_icons[i].file);
        }
    EXPECT_EQ(keys, (std::set<std::string>{"history.vpl", "Nintendo 64.vpl"}));
    EXPECT_EQ(files, (std::set<std::string>{"history.png", "Nintendo 64.png"}));

    // A playlist entry whose file has an icon record points at it; others show the playlist icon.
    file_list list{};
    ASSERT_TRUE(file_list_append(&list, "Nintendo 64", "", 38, 0, 0));
    ASSERT_TRUE(file_list_append(&list, "Other", "", 38, 0, 0));
    ziva_list_insert(zv, &list, (dir + "/Nintendo 64.vpl").c_str(), "playlists_tab", "", 0, 38);
    ziva_list_insert(zv, &list, (dir + "/Other.vpl").c_str(), "playlists_tab", "", 1, 38);
    const ziva_node_t *a = (const ziva_node_t *)list.list[0].userdata,
                      *b = (const ziva_node_t *)list.list[1].userdata;
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->icon_kind, (unsigned)ZIVA_ICON_KIND_PLAYLIST);
    ASSERT_LT(a->icon_index, zv->playlist_icon_count);
    EXPECT_STREQ(zv->playlist_icons[a->icon_index].key, "Nintendo 64.vpl");
    EXPECT_EQ(b->icon_kind, (unsigned)ZIVA_ICON_KIND_TEXTURE);
    EXPECT_EQ(b->icon_index, (unsigned)ZIVA_ICON_PLAYLIST);

    // Icons off: no list, and entries get no icon at all.
    s->bools.dudarozudi_icons_enable = false;
    ziva_playlist_icons_build(zv);
    EXPECT_EQ(zv->playlist_icon_count, 0u);
    ziva_list_insert(zv, &list, (dir + "/Nintendo 64.vpl").c_str(), "playlists_tab", "", 0, 38);
    EXPECT_EQ(((const ziva_node_t *)list.list[0].userdata)->icon_kind,
              (unsigned)ZIVA_ICON_KIND_NONE);
    ziva_list_clear(&list);
    EXPECT_EQ(list.list[0].userdata, nullptr);
    file_list_deinit(&list);
}

TEST_F(ZivaHandle, ScrollBarOnlyWhenTheContentIsTallerThanTheView)
{
    ziva_layout_metrics(zv, 1000, 800, true, false); // view = 800 - 100 - 70 = 630
    for (float content : {100.0f, 630.0f})
    {
        zv->content_height = content;
        ziva_scrollbar_geometry(zv, 800);
        EXPECT_FALSE(zv->scrollbar.active) << content;
    }
    zv->content_height = 1260.0f;
    ziva_scrollbar_geometry(zv, 800);
    EXPECT_TRUE(zv->scrollbar.active);
    EXPECT_EQ(zv->scrollbar.width, 5);
    EXPECT_EQ(zv->scrollbar.height, 315 - 10);
}

} // namespace

namespace
{

TEST_F(ZivaHandle, ListViewModesAndThumbnailBoxes)
{
    settings_t *s = host_settings();
    s->uints.dudarozudi_landscape_layout_optimization = 0;
    s->bools.dudarozudi_dual_thumbnail_list_view_enable = true;
    zv->font_hint.line_height = 20;
    zv->font_list.line_height = 26;
    thumbnail_path_data_t pd{};
    zv->thumbnail_path_data = &pd;
    struct
    {
        bool playlist, portrait;
        int right_mode, left_mode;
        unsigned menu_thumbnails, menu_left, setting;
        unsigned view, tw, th;
        bool secondary;
        unsigned left_after;
    } cases[] = {
        // Not a playlist, or a playlist without a right picture: no thumbnails whatever the
        // setting.
        {false, false, 0, 0, 3, 1, 2, ZIVA_VIEW_PLAIN, 0, 0, false, 1},
        {true, false, 1, 0, 3, 1, 2, ZIVA_VIEW_PLAYLIST, 0, 0, false, 1},
        {true, false, 0, 0, 0, 1, 2, ZIVA_VIEW_PLAYLIST, 0, 0, false, 1},
        {true, false, 0, 0, 3, 1, 0, ZIVA_VIEW_PLAYLIST, 0, 0, false, 1},
        {true, false, 0, 0, 3, 1, 9, ZIVA_VIEW_PLAYLIST, 0, 0, false, 1},
        // Landscape 1920 x 1080 (right bar 70): small 70 high, medium 3 hint + list lines + U/10,
        // large 6 hint + 2 list lines, each 4:3; desktop half of what is left under the header.
        {true, false, 0, 0, 3, 1, 1, ZIVA_VIEW_LIST_SMALL, 93, 70, true, 1},
        {true, false, 0, 0, 3, 1, 2, ZIVA_VIEW_LIST_MEDIUM, 143, 107, true, 1},
        {true, false, 2, 1, 0, 1, 3, ZIVA_VIEW_LIST_LARGE, 229, 172, false, 1},
        {true, false, 0, 0, 3, 1, 4, ZIVA_VIEW_DESKTOP, 607, 455, true, 1},
        // A left picture turned off by the setting is turned on as another kind than the right.
        {true, false, 0, 0, 1, 0, 1, ZIVA_VIEW_LIST_SMALL, 93, 70, true, 3},
        {true, false, 0, 0, 2, 0, 1, ZIVA_VIEW_LIST_SMALL, 93, 70, true, 1},
        // Portrait 1080 x 1920 (bottom bar 70): dual icon takes half the width less the margins.
        {true, true, 0, 0, 3, 1, 1, ZIVA_VIEW_LIST_SMALL, 93, 70, true, 1},
        {true, true, 0, 0, 3, 1, 3, ZIVA_VIEW_DUAL_ICON, 505, 379, true, 1},
        {true, true, 0, 0, 3, 1, 4, ZIVA_VIEW_PLAYLIST, 0, 0, false, 1},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE("view setting " + std::to_string(c.setting) +
                     (c.portrait ? " portrait" : " landscape") + " right mode " +
                     std::to_string(c.right_mode));
        const unsigned w = c.portrait ? 1080 : 1920, h = c.portrait ? 1920 : 1080;
        zv->portrait = c.portrait;
        ziva_layout_metrics(zv, w, h, true, true);
        zv->is_playlist = c.playlist;
        pd.right_mode = c.right_mode;
        pd.left_mode = c.left_mode;
        s->uints.menu_thumbnails = c.menu_thumbnails;
        s->uints.menu_left_thumbnails = c.menu_left;
        s->uints.dudarozudi_thumbnail_view_landscape = c.portrait ? 2 : c.setting;
        s->uints.dudarozudi_thumbnail_view_portrait = c.portrait ? c.setting : 1;
        ziva_update_list_view(zv, w, h);
        EXPECT_EQ(zv->view, c.view);
        EXPECT_EQ(zv->thumbnail_width, c.tw);
        EXPECT_EQ(zv->thumbnail_height, c.th);
        EXPECT_EQ(zv->secondary_thumbnail, c.secondary);
        EXPECT_EQ(s->uints.menu_left_thumbnails, c.left_after);
        EXPECT_FLOAT_EQ(zv->thumbnail_stream_delay,
                        c.view == ZIVA_VIEW_DESKTOP ? 166.66667f : 83.333336f);
    }
    zv->thumbnail_path_data = nullptr;
}

} // namespace

namespace
{

// With the navigation bar ziva builds the main tab itself; like the menu core's main menu it
// offers Start Core only for a chosen core that says it starts without content (choosing it for
// another core did nothing).
class ZivaMainTab : public lists_test::ListTest
{
protected:
    void SetUp() override
    {
        ListTest::SetUp();
        zv = (ziva_handle_t *)std::calloc(1, sizeof(ziva_handle_t));
        zv->last_show_nav_bar = true;
        driver_.list_push = ziva_list_push;
        menu_state_get_ptr()->menu_userdata = zv;
    }
    void TearDown() override
    {
        menu_state_get_ptr()->menu_userdata = nullptr;
        st()->path_core[0] = '\0';
        core_system_get()->supports_no_game = false;
        std::free(zv);
        ListTest::TearDown();
    }
    ziva_handle_t *zv = nullptr;
};

TEST_F(ZivaMainTab, OffersStartCoreOnlyForACoreThatRunsWithoutContent)
{
    std::snprintf(st()->path_core, sizeof(st()->path_core), "%s", "/cores/a_core.so");
    st()->core_type = CORE_TYPE_DUMMY;
    st()->is_inited = false;
    for (bool no_game : {false, true})
    {
        core_system_get()->supports_no_game = no_game;
        ASSERT_TRUE(build(MENU_LIST_MAIN_MENU));
        lists_test::strings rows = label_keys();
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows[0] == "start_core", no_game) << rows[0];
        EXPECT_EQ(std::count(rows.begin(), rows.end(), "start_core"), no_game ? 1 : 0);
        EXPECT_NE(std::find(rows.begin(), rows.end(), "load_core"), rows.end());
    }
}

} // namespace

namespace
{
int ten_px_wide(void *, const char *msg, size_t len, float)
{
    return (int)strnlen(msg, len) * 10;
}
const font_renderer_t ten_px_font = {nullptr, nullptr, nullptr,     "ten",  nullptr,
                                     nullptr, nullptr, ten_px_wide, nullptr};
} // namespace

// A value text scrolls by pixels when "menu_ticker_smooth" is on, as the labels and titles do, and
// by whole characters when it is off; a text that stands still takes only its own width.
TEST_F(ZivaHandle, ValueTextsFollowTheChosenTicker)
{
    font_handle_t handle = {&ten_px_font, nullptr, 10.0f};
    ziva_font_t font{};
    font.font = &handle;
    font.glyph_width = 10;
    settings_t *s = host_settings();
    s->uints.menu_ticker_type = TICKER_TYPE_BOUNCE;
    anim_get_ptr()->ticker_idx = 0;
    anim_get_ptr()->ticker_pixel_idx = 32 + 25; // 25 pixels into the bounce
    const char *value = "ABCDEFGHIJKLMNOPQRST"; // 200 pixels beside a label of 200: field 80
    ziva_value_text_t out;

    s->bools.menu_ticker_smooth = true;
    ziva_value_text(&font, value, 200, 20, true, &out);
    // Two and a half letters scrolled away: "D" starts 5 pixels into the field, so the text's
    // right edge lies 5 pixels left of the field's.
    EXPECT_STREQ(out.text, "DEFGHIJ");
    EXPECT_EQ(out.width, 80);
    EXPECT_EQ(out.shift, -5.0f);
    ziva_value_text(&font, value, 200, 20, false, &out);
    EXPECT_STREQ(out.text, "ABCDE...");
    EXPECT_EQ(out.width, 80);
    EXPECT_EQ(out.shift, 0.0f);
    ziva_value_text(&font, "720p", 200, 20, true, &out);
    EXPECT_STREQ(out.text, "720p");
    EXPECT_EQ(out.width, 40);
    EXPECT_EQ(out.shift, 0.0f);

    s->bools.menu_ticker_smooth = false;
    ziva_value_text(&font, value, 200, 20, true, &out);
    EXPECT_STREQ(out.text, "ABCDEFG"); // 80 / 10 - 1 letters, at the start of the character bounce
    EXPECT_EQ(out.width, 80);
    EXPECT_EQ(out.shift, 0.0f);
    ziva_value_text(&font, "720p", 200, 20, true, &out);
    EXPECT_EQ(out.width, 40);
    anim_get_ptr()->ticker_pixel_idx = 0;
}
