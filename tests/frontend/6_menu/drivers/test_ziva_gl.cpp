// The touch list menu on the gl driver in a headless context: the main menu drawn for real and
// read back, moved by "down"; taps, holds, swipes and tab switches scripted through the driver's
// pointer slots; the held-direction tab switch on an injected clock; the message box shown once.
#include <gtest/gtest.h>

#include "support/inprocess_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <formats/vpng.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "5_host/content/thumbnail.h"
#include "5_host/content/thumbnail_path.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/drivers/ziva/ziva.h"
#include "6_menu/input/menu_input.h"

namespace
{

int64_t g_now;

bool still_pending(void *data)
{
    return ((thumbnail_t *)data)->status == THUMBNAIL_STATUS_PENDING;
}
int64_t fake_clock(void)
{
    return g_now;
}

class ZivaGl : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char *h = std::getenv("QV_TEST_HOME");
        dir = std::string(h ? h : "/tmp") + "/ziva_gl_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        std::ofstream(dir + "/game.bin") << std::string(64, 'x');
        std::ofstream(dir + "/test.cfg")
            << "config_save_on_exit = \"false\"\nvrr_runloop_enable = \"false\"\n"
               "video_scale = \"8.000000\"\nvideo_smooth = \"false\"\n"
               "video_font_enable = \"false\"\nvideo_driver = \"gl\"\n"
               "menu_driver = \"ziva\"\n"
               "dudarozudi_menu_transition_animation = \"3\"\n";
        args = {"quorvane_app", "-L", TESTCORE_PATH, "-c", dir + "/test.cfg",
                "-s",           dir,  "-S",          dir,  dir + "/game.bin"};
        ASSERT_EQ(inproc::start_frontend(args, argv), 0);
        started = true;
        frames(2);
        ASSERT_TRUE(command_dispatch(COMMAND_MENU_TOGGLE, nullptr));
        frames(3);
        zv = ziva_active();
        ASSERT_NE(zv, nullptr);
        // With content loaded the menu opens on the quick menu: go to the main tab.
        ASSERT_EQ(ziva_switch_tab(zv, MENU_ACTION_NONE, 0), 0);
        frames(2);
        ASSERT_EQ(menu_entries_get_stack_size(), 1u);
        ASSERT_STREQ(menu_entries_get_label(), "main_menu");
        ASSERT_GT(menu_entries_get_size(), 2u);
    }

    void TearDown() override
    {
        menu_time_set_source(nullptr);
        if (started)
            frontend_exit();
    }

    void frames(unsigned n)
    {
        for (unsigned i = 0; i < n; i++)
        {
            frontend_state_get_ptr()->frame_limit_min_time = 0;
            ASSERT_NE(frontend_iterate(), -1);
        }
    }

    // The displayed picture as 0xRRGGBB, top row first.
    std::vector<uint32_t> picture()
    {
        video_viewport_t vp{};
        EXPECT_TRUE(video_driver_get_viewport_info(&vp));
        w = vp.width;
        h = vp.height;
        std::vector<uint8_t> buf((size_t)w * h * 3, 0);
        EXPECT_TRUE(video_driver_read_viewport(buf.data(), false));
        std::vector<uint32_t> px((size_t)w * h);
        for (unsigned row = 0; row < h; row++)
            for (unsigned x = 0; x < w; x++)
            {
                const uint8_t *p = &buf[((size_t)(h - 1 - row) * w + x) * 3];
                px[(size_t)row * w + x] = (uint32_t)p[2] << 16 | (uint32_t)p[1] << 8 | p[0];
            }
        return px;
    }

    // Colours in the rows of entry i's box.
    std::set<uint32_t> row_colours(const std::vector<uint32_t> &px, size_t i)
    {
        std::set<uint32_t> out;
        file_list *list = menu_entries_get_selection_buf_ptr();
        const ziva_node_t *node = (const ziva_node_t *)list->list[i].userdata;
        const int top = (int)((float)zv->m.header_height - zv->scroll_y + node->y);
        for (int y = top + 2; y < top + (int)node->entry_height - 2 && y < (int)h; y++)
            for (unsigned x = 0; x < w - zv->m.nav_bar_width; x++)
                out.insert(px[(size_t)y * w + x]);
        return out;
    }

    // The centre of entry i's box on screen.
    void entry_centre(size_t i, unsigned *x, unsigned *y)
    {
        file_list *list = menu_entries_get_selection_buf_ptr();
        const ziva_node_t *node = (const ziva_node_t *)list->list[i].userdata;
        *x = (unsigned)(node->x + node->entry_width / 2);
        *y = (unsigned)((float)zv->m.header_height - zv->scroll_y + node->y +
                        node->entry_height / 2);
    }

    std::string dir;
    std::vector<std::string> args;
    std::vector<char *> argv;
    bool started = false;
    ziva_handle_t *zv = nullptr;
    unsigned w = 0, h = 0;
};

uint32_t rgb(const float *c)
{
    return (uint32_t)(c[0] * 255.0f + 0.5f) << 16 | (uint32_t)(c[1] * 255.0f + 0.5f) << 8 |
           (uint32_t)(c[2] * 255.0f + 0.5f);
}

} // namespace

TEST_F(ZivaGl, MainMenuIsDrawnAndFollowsTheSelection)
{
    std::vector<uint32_t> before = picture();
    ASSERT_GT(w, 300u);
    if (std::getenv("ZIVA_DUMP"))
    {
        std::ofstream f(std::getenv("ZIVA_DUMP"), std::ios::binary);
        f << "P6\n" << w << " " << h << "\n255\n";
        for (uint32_t p : before)
            f.put((char)(p >> 16)).put((char)(p >> 8)).put((char)p);
    }
    std::set<uint32_t> all(before.begin(), before.end());
    EXPECT_GT(all.size(), 3u); // not one flat colour

    ASSERT_EQ(menu_state_get_ptr()->selection_ptr, 0u);
    const uint32_t highlight = rgb(zv->colour[ZC_LIST_HL_BG]);
    std::set<uint32_t> selected = row_colours(before, 0), other = row_colours(before, 1);
    EXPECT_TRUE(selected.count(highlight));
    EXPECT_FALSE(other.count(highlight));
    // The label's glyphs lie on the highlight: more colours than the box alone.
    EXPECT_GT(selected.size(), 2u);

    menu_entry_t entry{};
    ASSERT_GE(ziva_entry_action(zv, &entry, 0, MENU_ACTION_DOWN), 0);
    frames(2);
    ASSERT_EQ(menu_state_get_ptr()->selection_ptr, 1u);
    std::vector<uint32_t> after = picture();
    EXPECT_NE(before, after);
    EXPECT_FALSE(row_colours(after, 0).count(highlight));
    EXPECT_TRUE(row_colours(after, 1).count(highlight));

    // A selection left past the end of a list that shrank is brought back onto its last entry
    // before anything is laid out or drawn with it.
    menu_state_get_ptr()->selection_ptr = 5000;
    menu_driver_ziva.render(zv, zv->last_width, zv->last_height, false);
    EXPECT_EQ(menu_state_get_ptr()->selection_ptr, menu_entries_get_size() - 1);
    picture();
}

// A language chosen while the menu runs takes its script's font at the next frame, and the theme
// font comes back with a Latin language (a monospaced stand-in for the CJK font tells them apart).
TEST_F(ZivaGl, ALanguageChangedInTheMenuLoadsItsFontAtOnce)
{
    const std::string sans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!std::ifstream(sans) || !std::ifstream(mono))
        GTEST_SKIP() << "no DejaVu fonts";
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "/assets/ziva' '" + dir + "/assets/pkg' && cp '" +
                           sans + "' '" + dir + "/assets/ziva/font.ttf' && cp '" + mono + "' '" +
                           dir + "/assets/pkg/chinese-fallback-font.ttf'")
                              .c_str()),
              0);
    settings_t *s = host_settings();
    std::snprintf(s->paths.assets_directory, sizeof(s->paths.assets_directory), "%s/assets",
                  dir.c_str());
    auto width = [&](const char *text)
    {
        font_handle_t *f = zv->font_list.font;
        return f ? font_driver_get_message_width(f, text, std::strlen(text), 1.0f) : -1;
    };
    const uint32_t saved = *msg_language_get_ptr();
    *msg_language_get_ptr() = MSG_LANGUAGE_JAPANESE;
    frames(2);
    EXPECT_GT(width("iiii"), 0);
    EXPECT_EQ(width("iiii"), width("mmmm"));
    EXPECT_TRUE(zv->wide_wrap);
    *msg_language_get_ptr() = MSG_LANGUAGE_ENGLISH;
    frames(2);
    EXPECT_LT(width("iiii"), width("mmmm"));
    EXPECT_FALSE(zv->wide_wrap);
    *msg_language_get_ptr() = saved;
}

TEST_F(ZivaGl, MessageBoxShowsForOneFramePerRequest)
{
    // Reading the picture draws one more frame: the first read after the request shows the box,
    // the next one no longer does.
    frames(1);
    std::vector<uint32_t> plain = picture();
    menu_driver_ziva.render_messagebox(zv, "Hello from the message box");
    EXPECT_STREQ(zv->msgbox, "Hello from the message box");
    std::vector<uint32_t> boxed = picture();
    EXPECT_STREQ(zv->msgbox, "");
    std::vector<uint32_t> again = picture();
    EXPECT_NE(plain, boxed);
    EXPECT_EQ(plain, again);

    // A message longer than the box buffer is cut and terminated.
    std::string long_msg(5000, 'm');
    menu_driver_ziva.render_messagebox(zv, long_msg.c_str());
    EXPECT_EQ(std::strlen(zv->msgbox), (size_t)ZIVA_MSGBOX_SIZE - 1);
    menu_driver_ziva.render_messagebox(zv, "");
    EXPECT_EQ(std::strlen(zv->msgbox), (size_t)ZIVA_MSGBOX_SIZE - 1);
}

TEST_F(ZivaGl, TapSelectsHoldSelectsWithoutActivatingAndTabsSwitch)
{
    menu_state_t *ms = menu_state_get_ptr();
    const size_t depth = menu_entries_get_stack_size();
    unsigned x, y;

    // Press and hold on entry 2: selected once 200 ms have passed, and the short press that ends
    // it applies nothing.
    entry_centre(2, &x, &y);
    menu_input_t *in = menu_input_get_ptr();
    ASSERT_EQ(ziva_pointer_down(zv, x, y, 2, nullptr, nullptr, 0), 0);
    in->type = MENU_POINTER_TOUCH;
    in->x = (int16_t)x;
    in->y = (int16_t)y;
    in->pressed = true;
    in->press_duration = 100000;
    menu_driver_ziva.render(zv, zv->last_width, zv->last_height, false);
    EXPECT_EQ(ms->selection_ptr, 0u);
    ziva_touch_feedback_update(zv, zv->last_width, zv->last_height);
    EXPECT_FLOAT_EQ(zv->touch_feedback_alpha, 0.5f); // the press highlight grows with the hold
    EXPECT_EQ(zv->touch_feedback_index, 2u);
    in->press_duration = 200000;
    menu_driver_ziva.render(zv, zv->last_width, zv->last_height, false);
    EXPECT_EQ(ms->selection_ptr, 2u);
    ziva_touch_feedback_update(zv, zv->last_width, zv->last_height);
    EXPECT_FLOAT_EQ(zv->touch_feedback_alpha, 0.0f); // now the selection's own highlight
    in->pressed = false;
    EXPECT_EQ(ziva_pointer_up(zv, x, y, 2, MENU_GESTURE_SHORT_PRESS, nullptr, nullptr, 0), 0);
    EXPECT_EQ(ms->selection_ptr, 2u);
    EXPECT_EQ(menu_entries_get_stack_size(), depth);
    in->type = MENU_POINTER_NONE;

    // A tap on entry 1 selects it and applies SELECT (the main menu's entries open their lists).
    entry_centre(1, &x, &y);
    ziva_pointer_down(zv, x, y, 1, nullptr, nullptr, 0);
    ziva_pointer_up(zv, x, y, 1, MENU_GESTURE_TAP, nullptr, nullptr, 0);
    frames(2);
    EXPECT_GT(menu_entries_get_stack_size(), depth);

    // A tap on the left of the header goes back.
    ziva_pointer_up(zv, 10, zv->m.header_height / 2, 0, MENU_GESTURE_TAP, nullptr, nullptr, 0);
    frames(2);
    EXPECT_EQ(menu_entries_get_stack_size(), depth);

    // The bottom bar's last menu tab is the settings tab; its first cell is back.
    ASSERT_EQ(zv->m.location, (unsigned)ZIVA_NAV_RIGHT);
    const unsigned n = zv->nav_tab_count;
    ASSERT_GE(n, 2u);
    const unsigned bar_x = zv->last_width - zv->m.nav_bar_size / 2;
    const unsigned cell = zv->last_height / (n + 2);
    ziva_pointer_up(zv, bar_x, cell * n + cell / 2, 0, MENU_GESTURE_TAP, nullptr, nullptr, 0);
    frames(2);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);
    EXPECT_EQ(zv->nav_active, n - 1);
    EXPECT_STREQ(menu_entries_get_label(), "settings_tab");

    // A swipe right at the top level with the bar shown goes to the previous tab.
    ziva_pointer_up(zv, 300, 300, 0, MENU_GESTURE_SWIPE_RIGHT, nullptr, nullptr, 0);
    frames(2);
    EXPECT_EQ(zv->nav_active, n - 2);

    // On a bar too small for its cells a tap hits nothing.
    const unsigned active = zv->nav_active;
    zv->last_height = 3;
    EXPECT_EQ(ziva_pointer_up(zv, bar_x, 1, 0, MENU_GESTURE_TAP, nullptr, nullptr, 0), 0);
    EXPECT_EQ(zv->nav_active, active);
}

TEST_F(ZivaGl, HeldDirectionSwitchesTabsAtMostEvery299Ms)
{
    menu_time_set_source(fake_clock);
    menu_state_t *ms = menu_state_get_ptr();
    const unsigned n = zv->nav_tab_count;
    ASSERT_GE(n, 2u);
    std::vector<unsigned> seen;
    for (int64_t t : {1000000, 1100000, 1298000, 1300000, 1400000, 1600000})
    {
        g_now = t;
        ms->scroll.acceleration = 1; // a direction is held and repeating
        menu_entry_t entry{};
        ziva_entry_action(zv, &entry, ms->selection_ptr, MENU_ACTION_LEFT);
        frames(1);
        seen.push_back(zv->nav_active);
    }
    ms->scroll.acceleration = 0;
    // Switches at 1.0 s, 1.3 s and 1.6 s only (LEFT wraps from the main tab to the last one).
    EXPECT_EQ(seen[0], n - 1);
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(seen[2], seen[0]);
    EXPECT_EQ(seen[3], (n - 2) % n);
    EXPECT_EQ(seen[4], seen[3]);
    EXPECT_NE(seen[5], seen[4]);
}

TEST_F(ZivaGl, ScrollBarDragMovesTheListAndReleaseEndsIt)
{
    picture(); // lays out the scroll bar's place
    ASSERT_TRUE(zv->scrollbar.active);
    const float view =
        (float)zv->last_height - (float)zv->m.header_height - (float)zv->m.nav_bar_height;
    ASSERT_GT(zv->content_height, view);
    menu_input_t *in = menu_input_get_ptr();
    const unsigned x = (unsigned)(zv->scrollbar.x + zv->scrollbar.width / 2);
    const unsigned y = (unsigned)(zv->scrollbar.y + zv->scrollbar.height / 2);

    // A press left of the grab area does not grab.
    ASSERT_EQ(ziva_pointer_down(zv, x - 5 * zv->m.margin, y, 0, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(zv->scrollbar.dragging);
    ziva_pointer_up(zv, x - 5 * zv->m.margin, y, 0, MENU_GESTURE_NONE, nullptr, nullptr, 0);

    ASSERT_EQ(ziva_pointer_down(zv, x, y, 0, nullptr, nullptr, 0), 0);
    EXPECT_TRUE(zv->scrollbar.dragging);
    in->type = MENU_POINTER_TOUCH;
    in->pressed = true;
    in->x = (int16_t)x;
    in->y = (int16_t)(zv->last_height - 1); // dragged to the bottom: the end of the list
    menu_driver_ziva.render(zv, zv->last_width, zv->last_height, false);
    EXPECT_FLOAT_EQ(zv->scroll_y, zv->content_height - view);
    EXPECT_GT(zv->first_visible, 0u);
    EXPECT_EQ(zv->last_visible, menu_entries_get_size() - 1);
    in->y = (int16_t)zv->m.header_height; // and back to the top
    menu_driver_ziva.render(zv, zv->last_width, zv->last_height, false);
    EXPECT_FLOAT_EQ(zv->scroll_y, 0.0f);
    EXPECT_EQ(zv->first_visible, 0u);

    // Releasing ends the drag and applies nothing.
    const size_t selection = menu_state_get_ptr()->selection_ptr;
    in->pressed = false;
    EXPECT_EQ(ziva_pointer_up(zv, x, zv->m.header_height, 0, MENU_GESTURE_TAP, nullptr, nullptr, 0),
              0);
    EXPECT_FALSE(zv->scrollbar.dragging);
    EXPECT_EQ(menu_state_get_ptr()->selection_ptr, selection);
    in->type = MENU_POINTER_NONE;
}

TEST_F(ZivaGl, ThumbnailResultsForAClearedListAreDropped)
{
    const std::string bad = dir + "/picture.png";
    std::vector<uint8_t> pixels(8 * 8 * 3, 0x80);
    ASSERT_TRUE(vpng_save_image_bgr24(bad.c_str(), pixels.data(), 8, 8, 8 * 3));
    thumbnail_t old_list{}, current{};
    thumbnail_request_file(bad.c_str(), &old_list, 0);
    ASSERT_EQ(old_list.status, THUMBNAIL_STATUS_PENDING);
    file_list list{};
    menu_driver_ziva.list_clear(&list);
    thumbnail_request_file(bad.c_str(), &current, 0);
    ASSERT_EQ(current.status, THUMBNAIL_STATUS_PENDING);
    // The request made after the clear ends with its texture; the earlier one is left alone.
    task_queue_wait(still_pending, &current);
    EXPECT_EQ(current.status, THUMBNAIL_STATUS_AVAILABLE);
    EXPECT_NE(current.texture, 0u);
    thumbnail_reset(&current);
    task_queue_wait(nullptr, nullptr);
    EXPECT_EQ(old_list.status, THUMBNAIL_STATUS_PENDING);
}

TEST_F(ZivaGl, TabSwitchSlidesTheNewListInByDirection)
{
    settings_t *s = host_settings();
    s->uints.dudarozudi_menu_transition_animation = 0; // Auto
    const unsigned n = zv->nav_tab_count;
    ASSERT_GE(n, 2u);
    struct
    {
        int target;
        float x;
    } steps[] = {
        {1, 1.0f},          // forward
        {0, -1.0f},         // back
        {(int)n - 1, 1.0f}, // forward to the last tab
    };
    for (const auto &step : steps)
    {
        ASSERT_EQ(ziva_switch_tab(zv, MENU_ACTION_NONE, step.target), 0);
        EXPECT_EQ(zv->nav_active, (unsigned)step.target);
        EXPECT_FLOAT_EQ(zv->transition_x, step.x) << step.target;
        EXPECT_FLOAT_EQ(zv->transition_alpha, 0.0f);
        frames(1);
    }
    // From the last tab RIGHT wraps to the first: the index falls, the wrap reverses the side.
    ASSERT_EQ(ziva_switch_tab(zv, MENU_ACTION_RIGHT, -1), 0);
    EXPECT_EQ(zv->nav_active, 0u);
    EXPECT_TRUE(zv->nav_wrapped);
    EXPECT_FLOAT_EQ(zv->transition_x, 1.0f);
    // "OFF": no fade, no slide.
    s->uints.dudarozudi_menu_transition_animation = 3;
    ASSERT_EQ(ziva_switch_tab(zv, MENU_ACTION_RIGHT, -1), 0);
    EXPECT_FLOAT_EQ(zv->transition_x, 0.0f);
    EXPECT_FLOAT_EQ(zv->transition_alpha, 1.0f);
}

TEST_F(ZivaGl, ThumbnailSystemIsKeptAndCopiedBounded)
{
    char out[8];
    std::memcpy(out, "UNTOUCH", 8);
    menu_driver_ziva.get_thumbnail_system(zv, out, sizeof(out)); // no system yet
    EXPECT_STREQ(out, "UNTOUCH");
    char system[] = "Nintendo - Nintendo 64";
    menu_driver_ziva.set_thumbnail_system(zv, system, sizeof(system));
    menu_driver_ziva.get_thumbnail_system(zv, out, 0);
    EXPECT_STREQ(out, "UNTOUCH");
    menu_driver_ziva.get_thumbnail_system(zv, out, sizeof(out));
    EXPECT_STREQ(out, "Nintend");
    char big[64] = "";
    menu_driver_ziva.get_thumbnail_system(zv, big, sizeof(big));
    EXPECT_STREQ(big, "Nintendo - Nintendo 64");
    big[0] = '\0';
    menu_driver_ziva.get_thumbnail_system(nullptr, big, sizeof(big));
    EXPECT_STREQ(big, "");
}

TEST_F(ZivaGl, BatteryLevelInTheSystemBar)
{
    std::vector<uint32_t> without = picture();
    // The menu's own power-state task (queued by the first frames) ends before the states below
    // are set, so its answer cannot overwrite them.
    task_queue_wait(nullptr, nullptr);
    task_queue_check();
    EXPECT_STREQ(zv->battery_text, "");
    menu_power_state_set(4, 19); // on battery
    std::vector<uint32_t> with = picture();
    EXPECT_STREQ(zv->battery_text, "19%");
    EXPECT_GT(zv->battery_width, 0);
    size_t bar = 0;
    for (size_t i = 0; i < with.size() && (i / w) < zv->m.sys_bar_height; i++)
        bar += with[i] != without[i];
    EXPECT_GT(bar, 0u);
    menu_power_state_set(2, 100); // charging
    picture();
    EXPECT_STREQ(zv->battery_text, "100%");
    menu_power_state_set(1, 0); // no battery
    std::vector<uint32_t> gone = picture();
    menu_power_state_set(0, 0);
    size_t left = 0;
    for (size_t i = 0; i < gone.size() && (i / w) < zv->m.sys_bar_height; i++)
        left += gone[i] != without[i];
    EXPECT_LT(left, bar); // the battery text is gone again (the clock may have ticked)
}

// The battery state comes from the platform through the power-state task, asked again once
// 30 seconds have passed since the last time.
TEST_F(ZivaGl, BatteryLevelComesFromThePlatformThroughTheTask)
{
    picture();
    task_queue_wait(nullptr, nullptr);
    task_queue_check();
    frontend_state_t *st = frontend_state_get_ptr();
    const frontend_driver_t *real = st->frontend_driver;
    frontend_driver_t on_battery = real ? *real : frontend_driver_t{};
    on_battery.get_powerstate = [](int *, int *percent)
    {
        *percent = 55;
        return 4;
    };
    st->frontend_driver = &on_battery;
    menu_state_get_ptr()->battery_check_time = menu_state_get_ptr()->current_time - 30000000;
    picture(); // queues the task
    task_queue_wait(nullptr, nullptr);
    task_queue_check(); // its completion stores the state
    picture();
    st->frontend_driver = real;
    EXPECT_STREQ(zv->battery_text, "55%");
    menu_power_state_set(0, 0);
}

TEST_F(ZivaGl, EmptyListHasNoVisibleRange)
{
    menu_state_t *ms = menu_state_get_ptr();
    file_list *shown = ms->menu_list->selection_buf[0];
    file_list empty{};
    ms->menu_list->selection_buf[0] = &empty;
    zv->first_visible = zv->last_visible = 7;
    zv->need_compute = true; // as after the list was rebuilt
    menu_driver_ziva.render(zv, zv->last_width, zv->last_height, false);
    EXPECT_EQ(zv->first_visible, 0u);
    EXPECT_EQ(zv->last_visible, 0u);
    EXPECT_EQ(zv->content_height, 0.0f);
    ms->menu_list->selection_buf[0] = shown;
}

class ZivaGlPictures : public ZivaGl
{
protected:
    void TearDown() override
    {
        thumbnail_set_fade_duration(-1);
        ZivaGl::TearDown();
    }

    // Opens a playlist of two entries, one ("Game") with a picture (16 x 8, pure red), in
    // landscape thumbnail view setting `view`; returns the index of the entry with the picture,
    // selected.
    size_t open_picture_playlist(unsigned view);
};

size_t ZivaGlPictures::open_picture_playlist(unsigned view)
{
    settings_t *s = host_settings();
    std::snprintf(s->paths.thumbnails_directory, sizeof(s->paths.thumbnails_directory), "%s/thumbs",
                  dir.c_str());
    s->uints.menu_thumbnails = 3;
    s->uints.menu_left_thumbnails = 0;
    const std::string vpl = dir + "/Foo.vpl";
    size_t game = 0;
    {
        playlist_config_t config{};
        config.capacity = 10;
        playlist_config_set_path(&config, vpl.c_str());
        playlist_t *pl = playlist_init(&config);
        if (!pl)
        {
            ADD_FAILURE() << "no playlist";
            return 0;
        }
        for (const char *label : {"Game", "Other"})
        {
            playlist_entry e{};
            std::string path = std::string("/roms/") + label + ".bin";
            e.path = (char *)path.c_str();
            e.label = (char *)label;
            e.core_path = (char *)"DETECT";
            e.core_name = (char *)"DETECT";
            EXPECT_TRUE(playlist_push(pl, &e));
        }
        EXPECT_TRUE(playlist_write_file(pl));
        thumbnail_path_data_t *pd = thumbnail_path_new();
        EXPECT_TRUE(thumbnail_set_system(pd, "Foo", pl));
        for (size_t i = 0; i < playlist_size(pl); i++)
            if (!std::strcmp(playlist_get_index(pl, i)->label, "Game"))
                game = i;
        EXPECT_TRUE(thumbnail_set_content_playlist(pd, pl, game));
        EXPECT_TRUE(thumbnail_update_path(pd, 0));
        const std::string png = pd->right_path;
        std::free(pd);
        playlist_free(pl);
        EXPECT_EQ(std::system(("mkdir -p '" + png.substr(0, png.rfind('/')) + "'").c_str()), 0);
        std::vector<uint8_t> bgr(16 * 8 * 3, 0);
        for (size_t i = 2; i < bgr.size(); i += 3)
            bgr[i] = 0xFF;
        EXPECT_TRUE(vpng_save_image_bgr24(png.c_str(), bgr.data(), 16, 8, 16 * 3));
    }
    thumbnail_set_fade_duration(0);
    s->uints.dudarozudi_thumbnail_view_landscape = view;
    EXPECT_EQ(entry_ok_push_list(vpl.c_str(), nullptr, "", 0, 0, 0, 95), 0);
    frames(2);
    EXPECT_STREQ(menu_entries_get_label(), "deferred_playlist_list");
    EXPECT_EQ(menu_entries_get_size(), 2u);
    file_list *list = menu_entries_get_selection_buf_ptr();
    // The entry with the picture, selected; the other has none.
    if (!list || list->size != 2)
        return 0;
    const size_t sel = list->list[0].path && !std::strcmp(list->list[0].path, "Game") ? 0 : 1;
    EXPECT_STREQ(list->list[sel].path, "Game");
    menu_state_get_ptr()->selection_ptr = sel;
    return sel;
}

// The playlist opened in each landscape thumbnail view: the picture lands in the selected entry's
// thumbnail box (the side bar on the desktop view), fitted to the box's width.
TEST_F(ZivaGlPictures, PlaylistThumbnailsAreDrawnInTheThumbnailViews)
{
    const size_t sel = open_picture_playlist(1);
    ASSERT_FALSE(HasFailure());
    settings_t *s = host_settings();
    file_list *list = menu_entries_get_selection_buf_ptr();
    const size_t other_i = 1 - sel;
    struct
    {
        unsigned setting, view;
    } cases[] = {{1, ZIVA_VIEW_LIST_SMALL},
                 {2, ZIVA_VIEW_LIST_MEDIUM},
                 {3, ZIVA_VIEW_LIST_LARGE},
                 {4, ZIVA_VIEW_DESKTOP}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE("landscape view setting " + std::to_string(c.setting));
        s->uints.dudarozudi_thumbnail_view_landscape = c.setting;
        ziva_update_list_view(zv, zv->last_width, zv->last_height);
        ASSERT_EQ(zv->view, c.view);
        frames(1);
        ziva_node_t *node = ziva_node_at(list, sel);
        ASSERT_NE(node, nullptr);
        // Asked for again: requested at the next update, then decoded and uploaded.
        menu_driver_ziva.refresh_thumbnail_image(zv, (unsigned)sel);
        frames(1);
        task_queue_wait(still_pending, &node->primary);
        ASSERT_EQ(node->primary.status, THUMBNAIL_STATUS_AVAILABLE);
        // The second entry has no picture.
        if (c.view != ZIVA_VIEW_DESKTOP)
        {
            ziva_node_t *other = ziva_node_at(list, other_i);
            task_queue_wait(still_pending, &other->primary);
            EXPECT_NE(other->primary.status, THUMBNAIL_STATUS_AVAILABLE);
        }
        frames(1);
        std::vector<uint32_t> px = picture();

        const unsigned tw = zv->thumbnail_width, th = zv->thumbnail_height;
        ASSERT_GT(tw, 8u);
        float bx, by;
        if (c.view == ZIVA_VIEW_DESKTOP)
        {
            bx = (float)zv->landscape_entry_margin + (float)zv->m.margin +
                 (zv->landscape_optimization ? (float)zv->m.divider_width : 0.0f);
            by = (float)(zv->m.header_height + zv->m.margin);
        }
        else
        {
            const float y0 = (float)(int)((float)zv->m.header_height - zv->scroll_y + node->y);
            bx = (float)(int)node->x + (float)zv->m.margin;
            by = node->entry_height * 0.5f + y0 - (float)th * 0.5f;
        }
        const unsigned cx = (unsigned)(bx + (float)tw / 2), cy = (unsigned)(by + (float)th / 2);
        ASSERT_LT(cy, h);
        EXPECT_EQ(px[(size_t)cy * w + cx], 0xFF0000u);
        // The 2:1 picture is fitted to the 4:3 box's width: tw x tw/2 red pixels.
        size_t red = 0;
        for (uint32_t p : px)
            red += p == 0xFF0000u;
        const double want = (double)tw * (double)(tw / 2);
        EXPECT_GT((double)red, want * 0.85);
        EXPECT_LT((double)red, want * 1.15);
        // Nothing red outside the box.
        EXPECT_NE(px[(size_t)cy * w + (unsigned)(bx + tw + 2)], 0xFF0000u);
    }
}

namespace
{

size_t count_red(const std::vector<uint32_t> &px)
{
    size_t red = 0;
    for (uint32_t p : px)
        red += p == 0xFF0000u;
    return red;
}

} // namespace

// The full-screen viewer: a long press on the selection (START) opens it over the list with the
// picture fitted to the list area and the entry's label as the title; a tap closes it without
// acting on the list; START from the pad opens it again and the next direction only closes it.
// An entry whose picture is missing does not open it.
TEST_F(ZivaGlPictures, FullScreenViewerOpensOnLongPressAndClosesOnTap)
{
    const size_t sel = open_picture_playlist(2);
    ASSERT_FALSE(HasFailure());
    file_list *list = menu_entries_get_selection_buf_ptr();
    ziva_node_t *node = ziva_node_at(list, sel);
    ASSERT_NE(node, nullptr);
    menu_driver_ziva.refresh_thumbnail_image(zv, (unsigned)sel);
    frames(1);
    task_queue_wait(still_pending, &node->primary);
    ASSERT_EQ(node->primary.status, THUMBNAIL_STATUS_AVAILABLE);
    frames(1);
    const size_t in_list = count_red(picture());
    ASSERT_GT(in_list, 0u);

    unsigned x, y;
    entry_centre(sel, &x, &y);
    EXPECT_EQ(
        ziva_pointer_up(zv, x, y, (unsigned)sel, MENU_GESTURE_LONG_PRESS, nullptr, nullptr, 0), 0);
    ASSERT_TRUE(zv->fullscreen_shown);
    EXPECT_STREQ(zv->fullscreen_title, "Game");
    frames(1);
    std::vector<uint32_t> px = picture();
    // The 2:1 picture spans the list area's width less four margins.
    const float bw = (float)(w - zv->m.nav_bar_width) - 4.0f * (float)zv->m.margin;
    const double want = (double)bw * (double)bw / 2.0;
    const size_t full = count_red(px);
    EXPECT_GT((double)full, want * 0.85);
    EXPECT_LT((double)full, want * 1.15);
    const unsigned cy = zv->m.header_height + (h - zv->m.nav_bar_height - zv->m.header_height) / 2;
    EXPECT_EQ(px[(size_t)cy * w + (w - zv->m.nav_bar_width) / 2], 0xFF0000u);

    // A tap anywhere closes it; the list is not acted on.
    const size_t depth = menu_entries_get_stack_size();
    EXPECT_EQ(ziva_pointer_up(zv, x, y, (unsigned)sel, MENU_GESTURE_TAP, nullptr, nullptr, 0), 0);
    EXPECT_FALSE(zv->fullscreen_shown);
    frames(2);
    EXPECT_EQ(menu_entries_get_stack_size(), depth);
    EXPECT_EQ(count_red(picture()), in_list);

    // START opens it; DOWN closes it and is dropped.
    menu_entry_t entry{};
    ziva_entry_action(zv, &entry, sel, MENU_ACTION_START);
    EXPECT_TRUE(zv->fullscreen_shown);
    ziva_entry_action(zv, &entry, sel, MENU_ACTION_DOWN);
    EXPECT_FALSE(zv->fullscreen_shown);
    EXPECT_EQ(menu_state_get_ptr()->selection_ptr, sel);

    // The other entry has no picture: nothing opens.
    const size_t other = 1 - sel;
    menu_state_get_ptr()->selection_ptr = other;
    menu_driver_ziva.refresh_thumbnail_image(zv, (unsigned)other);
    frames(1);
    ziva_node_t *none = ziva_node_at(list, other);
    task_queue_wait(still_pending, &none->primary);
    frames(1);
    ASSERT_EQ(none->primary.status, THUMBNAIL_STATUS_MISSING);
    ziva_entry_action(zv, &entry, other, MENU_ACTION_START);
    EXPECT_FALSE(zv->fullscreen_shown);
}

// With the navigation bar the main tab is the driver's flat list of actions (content loaded: the
// quick menu first; settings and playlists are tabs of their own); without the bar the menu
// core's main menu, with its settings entry, is shown.
TEST_F(ZivaGl, MainTabIsTheDriversOwnListWhileTheBarIsShown)
{
    auto labels = []
    {
        std::vector<std::string> out;
        file_list *list = menu_entries_get_selection_buf_ptr();
        for (size_t i = 0; list && i < list->size; i++)
            out.push_back(list->list[i].label ? list->list[i].label : "");
        return out;
    };
    auto has = [](const std::vector<std::string> &v, const char *l)
    { return std::find(v.begin(), v.end(), l) != v.end(); };
    std::vector<std::string> own = labels();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(own.front(), "quick_menu");
    EXPECT_EQ(own.back(), "quit_quorvane");
    EXPECT_FALSE(has(own, "settings"));
    EXPECT_FALSE(has(own, "playlists_tab"));

    host_settings()->bools.dudarozudi_show_nav_bar = false;
    frames(1); // the layout takes the setting
    ASSERT_TRUE(menu_list_refresh_current());
    frames(1);
    std::vector<std::string> core = labels();
    EXPECT_TRUE(has(core, "settings"));
    EXPECT_NE(core, own);
    host_settings()->bools.dudarozudi_show_nav_bar = true;
}

// The desktop view's status bar (with sublabels on): it takes its height from the list, and once
// the selection has stayed for the stream delay it reads the entry's core and the runtime
// fallbacks, and is drawn along the bottom of the list.
TEST_F(ZivaGlPictures, DesktopStatusBarDescribesTheSelection)
{
    settings_t *s = host_settings();
    s->bools.playlist_show_sublabels = true;
    const size_t sel = open_picture_playlist(4);
    ASSERT_FALSE(HasFailure());
    ASSERT_EQ(zv->view, ZIVA_VIEW_DESKTOP);
    ASSERT_TRUE(zv->status.enabled);
    EXPECT_EQ(zv->status.height, (unsigned)((float)zv->font_hint.line_height * 1.6f + 0.5f));
    EXPECT_EQ(ziva_bottom_reserved(zv), zv->m.nav_bar_height + zv->status.height);

    const size_t index = menu_entries_get_selection_buf_ptr()->list[sel].entry_idx;
    ziva_status_bar_update(zv, index + 1); // another entry: starts over, nothing yet
    anim_get_ptr()->delta_time = 10.0f;
    ziva_status_bar_update(zv, index);
    EXPECT_STREQ(zv->status.text, "");
    anim_get_ptr()->delta_time = 200.0f; // past the desktop view's stream delay
    ziva_status_bar_update(zv, index);
    EXPECT_STREQ(zv->status.text, "Core: Autodetect\xE2\x80\x83\xE2\x80\xA2\xE2\x80\x83Runtime: "
                                  "Disabled\xE2\x80\x83\xE2\x80\xA2"
                                  "\xE2\x80\x83Last Played: Disabled");
    EXPECT_FLOAT_EQ(zv->status.alpha, 1.0f);

    frames(1);
    std::vector<uint32_t> px = picture();
    const unsigned top = h - zv->m.nav_bar_height - zv->status.height;
    const uint32_t bar = rgb(zv->colour[ZC_STATUS_BAR_BG]);
    std::set<uint32_t> row;
    for (unsigned y = top + zv->m.header_shadow_height + 1; y < h - zv->m.nav_bar_height; y++)
        for (unsigned x = zv->landscape_entry_margin + 1;
             x < w - zv->m.nav_bar_width - zv->landscape_entry_margin - 1; x++)
            row.insert(px[(size_t)y * w + x]);
    EXPECT_TRUE(row.count(bar));
    EXPECT_GE(row.size(), 2u); // the text lies on it

    // With runtime logging on, the entry's log is read once and its texts replace the fallbacks.
    s->bools.content_runtime_log = true;
    ziva_status_bar_update(zv, index + 1);
    anim_get_ptr()->delta_time = 200.0f;
    ziva_status_bar_update(zv, index);
    ziva_status_bar_update(zv, index);
    const playlist_entry *e = playlist_get_index(menu_playlist_get_cached(), index);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->runtime_status, PLAYLIST_RUNTIME_VALID);
    EXPECT_NE(std::string(zv->status.text).find(std::string(msg_text_get(4920)) + " 00:00:00"),
              std::string::npos)
        << zv->status.text;
    s->bools.content_runtime_log = false;
    s->bools.playlist_show_sublabels = false;
}
