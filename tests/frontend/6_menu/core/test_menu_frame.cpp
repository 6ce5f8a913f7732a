// One menu frame on a recording driver: navigation with wrap-around, steps and jumps; the input
// frame's repeat, acceleration and OK/cancel swap; the on-screen keyboard; search; the help and
// information dialogs; bind capture at the end of the bind table; pointer gestures; clock texts;
// the driver's context reset over running content, left for the menu's first showing; the chosen
// driver's kind on the display before the driver starts.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../settings/settings_test_support.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_state.h"
#include "5_host/runloop/runloop.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace
{
std::vector<std::string> g_calls;
int64_t g_now;
int64_t fake_clock()
{
    return g_now;
}

menu_driver_t recording_driver()
{
    menu_driver_t d{};
    d.navigation_set = [](void *, bool scroll) { g_calls.push_back(scroll ? "set" : "set0"); };
    d.navigation_clear = [](void *, bool) { g_calls.push_back("clear"); };
    d.navigation_set_last = [](void *) { g_calls.push_back("last"); };
    d.navigation_increment = [](void *) { g_calls.push_back("inc"); };
    d.navigation_decrement = [](void *) { g_calls.push_back("dec"); };
    d.navigation_ascend_alphabet = [](void *, size_t *) { g_calls.push_back("ascend"); };
    d.navigation_descend_alphabet = [](void *, size_t *) { g_calls.push_back("descend"); };
    d.entry_action = [](void *, menu_entry_t *e, size_t i, unsigned a)
    { return menu_entry_action(e, i, a); };
    d.pointer_down =
        [](void *, unsigned, unsigned, unsigned, menu_entry_callbacks_t *, menu_entry_t *, unsigned)
    {
        g_calls.push_back("down");
        return 0;
    };
    d.pointer_up = [](void *, unsigned, unsigned, unsigned, menu_pointer_gesture_t gesture,
                      menu_entry_callbacks_t *, menu_entry_t *, unsigned)
    {
        g_calls.push_back("up " + std::to_string((unsigned)gesture));
        return 0;
    };
    d.context_reset = [](void *, bool) { g_calls.push_back("reset"); };
    d.context_destroy = [](void *) { g_calls.push_back("destroy"); };
    d.toggle = [](void *, bool on) { g_calls.push_back(on ? "on" : "off"); };
    d.ident = "recorder";
    return d;
}

class MenuFrame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings_test::fresh_settings();
        g_calls.clear();
        g_now = 1000000;
        menu_time_set_source(fake_clock);
        driver_ = recording_driver();
        menu_state_get_ptr()->menu_driver_ctx = &driver_;
        menu_state_get_ptr()->menu_handle = &handle_;
        handle_.driver_ctx = &driver_;
        ms()->menu_list = menu_list_new(&driver_);
        ms()->selection_ptr = 0;
        ms()->scroll.acceleration = 0;
        menu_input_repeat_reset();
        menu_input_reset();
        menu_dialog_reset();
        menu_state_get_ptr()->select_inhibit = false;
        menu_state_get_ptr()->cancel_inhibit = false;
        ASSERT_TRUE(menu_entries_append(stack(), nullptr, "main_menu", 0, 0, 0, 0));
    }
    void TearDown() override
    {
        menu_input_dialog_reset();
        menu_list_free(&driver_, ms()->menu_list);
        ms()->menu_list = nullptr;
        ms()->entries_need_refresh = false;
        menu_state_get_ptr()->menu_driver_ctx = nullptr;
        menu_state_get_ptr()->menu_handle = nullptr;
        menu_time_set_source(nullptr);
    }
    static frontend_state_t *st()
    {
        return frontend_state_get_ptr();
    }
    static menu_state_t *ms()
    {
        return menu_state_get_ptr();
    }
    static file_list *stack()
    {
        return menu_entries_get_menu_stack_ptr();
    }
    static file_list *entries()
    {
        return menu_entries_get_selection_buf_ptr();
    }
    static void fill(const std::vector<const char *> &names)
    {
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        for (const char *n : names)
            ASSERT_TRUE(menu_entries_append(entries(), n, "item", 0, 0, 0, 0));
        menu_entries_request(MENU_ENTRIES_BUILD_SCROLL_INDICES, entries());
    }
    static int act(unsigned action)
    {
        menu_entry_t e{};
        size_t i = ms()->selection_ptr;
        menu_entry_get(&e, 0, i, nullptr, false);
        return menu_entry_action(&e, i, action);
    }
    menu_driver_t driver_{};
    menu_handle_t handle_{};
};

TEST_F(MenuFrame, UpAndDownFollowWrapAroundAndTheAcceleratedStep)
{
    fill({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    struct row
    {
        bool wrap;
        unsigned accel;
        size_t from;
        unsigned action;
        size_t to;
        std::vector<std::string> calls;
    } rows[] = {
        {true, 0, 0, MENU_ACTION_UP, 9, {"set", "dec"}},
        {false, 0, 0, MENU_ACTION_UP, 0, {}},
        // A selection smaller than the step wraps to the end, not to 0.
        {true, 14, 1, MENU_ACTION_UP, 9, {"set", "dec"}},
        {false, 14, 1, MENU_ACTION_UP, 0, {"set", "dec"}},
        {false, 0, 9, MENU_ACTION_DOWN, 9, {}},
        {true, 0, 9, MENU_ACTION_DOWN, 0, {"set", "clear", "inc"}},
        {false, 14, 7, MENU_ACTION_DOWN, 9, {"last", "inc"}},
        {false, 5, 3, MENU_ACTION_DOWN, 4, {"set", "inc"}},
        {false, 64, 0, MENU_ACTION_DOWN, 9, {"last", "inc"}},
        {false, 64, 9, MENU_ACTION_UP, 0, {"set", "dec"}},
    };
    for (const row &r : rows)
    {
        host_settings()->bools.menu_navigation_wraparound_enable = r.wrap;
        ms()->scroll.acceleration = r.accel;
        ms()->selection_ptr = r.from;
        g_calls.clear();
        act(r.action);
        EXPECT_EQ(ms()->selection_ptr, r.to)
            << r.from << " accel " << r.accel << " wrap " << r.wrap;
        EXPECT_EQ(g_calls, r.calls) << r.from << " accel " << r.accel;
    }
}

TEST_F(MenuFrame, AlphabetJumpsMoveBetweenLetterGroups)
{
    fill({"apple", "avocado", "banana", "cherry", "citrus", "date"});
    // Jump points: 0, 2, 3, 5 and the end point 5.
    struct row
    {
        size_t from;
        unsigned action;
        size_t to;
    } rows[] = {{0, MENU_ACTION_SCROLL_DOWN, 2}, {2, MENU_ACTION_SCROLL_DOWN, 3},
                {4, MENU_ACTION_SCROLL_DOWN, 5}, {5, MENU_ACTION_SCROLL_DOWN, 5},
                {4, MENU_ACTION_SCROLL_UP, 3},   {3, MENU_ACTION_SCROLL_UP, 2},
                {1, MENU_ACTION_SCROLL_UP, 0},   {0, MENU_ACTION_SCROLL_UP, 0}};
    for (const row &r : rows)
    {
        ms()->selection_ptr = r.from;
        act(r.action);
        EXPECT_EQ(ms()->selection_ptr, r.to) << r.from << " action " << r.action;
    }
}

// Frames of input: each call advances the animation clock by 16 ms.
struct pad_frames
{
    input_bits_t prev{};
    int64_t t = 0;
    unsigned frame(uint32_t held_bits, bool keyboard = false, int64_t step_us = 16000)
    {
        t += step_us;
        anim_update(t, false, 1.0f, 0, 0);
        input_bits_t cur{}, trig{};
        cur.data[0] = held_bits;
        trig.data[0] = held_bits & ~prev.data[0];
        prev = cur;
        return menu_input_frame(frontend_state_get_ptr(), host_settings(), &cur, &trig, keyboard);
    }
};

TEST_F(MenuFrame, HeldDirectionRepeatsAfterTheDelayAndAccelerates)
{
    host_settings()->uints.menu_scroll_delay = 256;
    host_settings()->bools.menu_scroll_fast = false;
    pad_frames pad;
    pad.frame(0);
    std::vector<int> down_frames;
    for (int f = 0; f < 62; f++) // about one second
        if (pad.frame(1u << BIND_DOWN) == MENU_ACTION_DOWN)
            down_frames.push_back(f);
    ASSERT_GE(down_frames.size(), 3u);
    EXPECT_EQ(down_frames[0], 0) << "the press acts at once";
    // The first repeat comes once 256 ms have passed (16 frames of 16 ms); a new 20 ms interval
    // starts on the frame after each repeat, so at 16 ms a frame it repeats every third frame.
    EXPECT_EQ(down_frames[1], 16);
    EXPECT_EQ(down_frames[2] - down_frames[1], 3);
    EXPECT_EQ(down_frames[3] - down_frames[2], 3);
    EXPECT_EQ(ms()->scroll.acceleration, 5u) << "normal scrolling stops accelerating at 5";
    // Adding left while down is held does not act: the first held bits stay down.
    for (int f = 0; f < 20; f++)
        EXPECT_NE(pad.frame((1u << BIND_DOWN) | (1u << BIND_LEFT)), MENU_ACTION_LEFT);
    pad.frame(0);
    EXPECT_EQ(ms()->scroll.acceleration, 0u);
    EXPECT_EQ(pad.frame(1u << BIND_LEFT), MENU_ACTION_LEFT);
}

// A tap on a slow menu moves once: the frame a press is first seen in began before it (an idle
// menu draws ten frames a second, a loaded machine fewer), and that time is not held time. A tap
// of 60 ms on frames 100-300 ms apart moved the cursor two or three rows.
TEST_F(MenuFrame, ATapOnASlowMenuMovesOnce)
{
    host_settings()->uints.menu_scroll_delay = 256;
    host_settings()->bools.menu_scroll_fast = false;
    struct
    {
        int64_t gap_before_ms; // the frame the press is first seen in, after the last frame
        int64_t held_frame_ms; // the next frame, the key still down
    } const cases[] = {{100, 30}, {300, 30}, {300, 250}, {1000, 16}, {16, 16}};
    for (const auto &c : cases)
    {
        pad_frames pad;
        pad.frame(0);
        unsigned moves = 0;
        moves += pad.frame(1u << BIND_DOWN, false, c.gap_before_ms * 1000) == MENU_ACTION_DOWN;
        moves += pad.frame(1u << BIND_DOWN, false, c.held_frame_ms * 1000) == MENU_ACTION_DOWN;
        pad.frame(0);
        EXPECT_EQ(moves, 1u) << c.gap_before_ms << " ms idle, then " << c.held_frame_ms << " ms";
    }
    // Held for longer than the delay it repeats, on slow frames too.
    pad_frames pad;
    pad.frame(0);
    unsigned moves = 0;
    for (int f = 0; f < 3; f++)
        moves += pad.frame(1u << BIND_DOWN, false, 300000) == MENU_ACTION_DOWN;
    pad.frame(0);
    EXPECT_EQ(moves, 2u) << "the press, then one repeat 300 ms later";
}

TEST_F(MenuFrame, OkFiresOnceAndTheSwapExchangesConfirmAndBack)
{
    host_settings()->bools.menu_swap_ok_cancel_buttons = false;
    pad_frames pad;
    EXPECT_EQ(pad.frame(1u << BIND_A), MENU_ACTION_OK);
    EXPECT_EQ(pad.frame(1u << BIND_A), MENU_ACTION_NONE) << "holding OK gives one OK";
    EXPECT_EQ(pad.frame(0), MENU_ACTION_NONE);
    EXPECT_EQ(pad.frame(1u << BIND_B), MENU_ACTION_CANCEL);
    host_settings()->bools.menu_swap_ok_cancel_buttons = true;
    pad.frame(0);
    EXPECT_EQ(pad.frame(1u << BIND_B), MENU_ACTION_OK);
    pad.frame(0);
    EXPECT_EQ(pad.frame(1u << BIND_A), MENU_ACTION_CANCEL);
    host_settings()->bools.menu_swap_ok_cancel_buttons = false;

    // The first press while the screensaver shows only closes it.
    ms()->screensaver_active = true;
    pad.frame(0);
    EXPECT_EQ(pad.frame(1u << BIND_START), MENU_ACTION_NONE);
    EXPECT_FALSE(ms()->screensaver_active);
    pad.frame(0);
    EXPECT_EQ(pad.frame(1u << BIND_START), MENU_ACTION_START);
}

TEST_F(MenuFrame, OnScreenKeyboardMovesWithinTheGridAndSwitchesLayouts)
{
    st()->osk_layout = 1;
    menu_osk_ptr_set(-1);
    pad_frames pad;
    auto press = [&](unsigned bit)
    {
        pad.frame(1u << bit, true);
        pad.frame(0, true);
    };
    press(BIND_RIGHT);
    EXPECT_EQ(menu_osk_ptr_get(), 0);
    press(BIND_UP);
    EXPECT_EQ(menu_osk_ptr_get(), 0) << "up from the top row stays";
    for (int i = 0; i < 5; i++)
        press(BIND_DOWN);
    EXPECT_EQ(menu_osk_ptr_get(), 33);
    for (int i = 0; i < 20; i++)
        press(BIND_RIGHT);
    EXPECT_EQ(menu_osk_ptr_get(), 43) << "right from the last key stays";
    EXPECT_STREQ(menu_osk_key_get(43), "\xe2\x8a\x95");
    // R on the last layout goes back to the first; L from the first to the last.
    unsigned last = menu_osk_extended_layouts() ? 7 : 3;
    st()->osk_layout = (int)last;
    press(BIND_R);
    EXPECT_EQ(st()->osk_layout, 1);
    press(BIND_L);
    EXPECT_EQ(st()->osk_layout, (int)last);

    const char *grid[MENU_OSK_KEYS];
    menu_osk_layout_load(grid, 3);
    EXPECT_STREQ(grid[12], "\"");
    EXPECT_STREQ(grid[43], "\xe2\x8a\x95");
    menu_osk_layout_load(grid, 9);
    EXPECT_STREQ(grid[11], "q") << "an unknown layout is the first";
    unsigned layout = 4;
    menu_osk_key_press(&layout, true, "\xe2\x87\xa7");
    EXPECT_EQ(layout, 2u) << "shift on the kana layout gives upper-case Latin";
    layout = 7;
    menu_osk_key_press(&layout, true, "\xe2\x8a\x95");
    EXPECT_EQ(layout, 1u);

    uint32_t cp = 0;
    unsigned len = 0;
    ASSERT_TRUE(utf8_last_codepoint(&cp, &len, "a\xe3\x81\x82"));
    EXPECT_EQ(cp, 0x3042u);
    EXPECT_EQ(len, 3u);
}

TEST_F(MenuFrame, SearchJumpsByLetterOrFiltersAListThatSupportsIt)
{
    fill({"Music", "Amiga", "Atari"});
    ASSERT_TRUE(menu_search_start());
    EXPECT_TRUE(menu_input_dialog_get_display_kb());
    EXPECT_STREQ(menu_input_dialog_get_label_buffer(), "Search");
    menu_search_input_done(nullptr, "m");
    EXPECT_EQ(ms()->selection_ptr, 0u);
    EXPECT_FALSE(menu_input_dialog_get_display_kb());
    EXPECT_EQ(st()->flush_input_frames, 2u);
    menu_search_input_done(nullptr, "ari");
    EXPECT_EQ(ms()->selection_ptr, 2u)
        << "a list that does not filter selects the entry holding the text";
    EXPECT_EQ(menu_search_terms_get(), nullptr);

    // The history filters: a word becomes a term, a letter still only jumps.
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "load_recent", 0, 0, 0, 0));
    ms()->selection_ptr = 1;
    menu_search_input_done(nullptr, "a");
    EXPECT_EQ(menu_search_terms_get(), nullptr);
    EXPECT_EQ(ms()->selection_ptr, 1u);
    menu_search_input_done(nullptr, "atari");
    ASSERT_NE(menu_search_terms_get(), nullptr);
    EXPECT_EQ(ms()->selection_ptr, 0u);
    EXPECT_TRUE(ms()->entries_need_refresh);
    EXPECT_TRUE(ms()->prevent_populate);
    char title[64] = "History";
    menu_entries_append_title_path(title, sizeof(title));
    EXPECT_STREQ(title, "History > atari");
    ms()->prevent_populate = false;
}

TEST_F(MenuFrame, DialogRemembersTheMaskedFlagOnlyWhileOpen)
{
    menu_input_ctx_line_t line{};
    line.label = "Password";
    line.label_setting = "netplay_password";
    line.masked = true;
    ASSERT_TRUE(menu_input_dialog_start(&line));
    EXPECT_TRUE(menu_input_dialog_is_masked());
    EXPECT_STREQ(menu_input_dialog_get_label_setting_buffer(), "netplay_password");
    menu_input_dialog_end();
    EXPECT_FALSE(menu_input_dialog_is_masked());
    EXPECT_STREQ(menu_input_dialog_get_label_setting_buffer(), "");
    std::string long_label(400, 'x');
    line.label = long_label.c_str();
    line.masked = false;
    ASSERT_TRUE(menu_input_dialog_start(&line));
    EXPECT_EQ(std::strlen(menu_input_dialog_get_label_buffer()), 255u);
    menu_state_get_ptr()->menu_handle = nullptr;
    EXPECT_FALSE(menu_input_dialog_start(&line));
    EXPECT_FALSE(menu_search_start());
}

TEST_F(MenuFrame, HelpDialogsCloseOnOkCancelOrByThemselves)
{
    fill({"One"});
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "help", 0, 0, 0, 0));
    menu_dialog_get_ptr()->current_type = MENU_HELP_WELCOME;
    EXPECT_EQ(menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now), 0);
    EXPECT_NE(std::string(handle_.msg).find("Welcome"), std::string::npos);
    EXPECT_TRUE(handle_.state & MENU_STATE_MESSAGE);
    EXPECT_EQ(menu_entries_get_stack_size(), 2u);
    handle_.state = 0;
    g_now += 2900000;
    menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now);
    EXPECT_EQ(menu_entries_get_stack_size(), 2u);
    handle_.state = 0;
    g_now += 200000;
    menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u)
        << "the welcome closes about 3 s after it first showed";
    EXPECT_EQ(menu_dialog_get_ptr()->current_type, (unsigned)MENU_HELP_NONE);

    // The information screen shows the type's help and closes on cancel.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
    ASSERT_TRUE(menu_entries_append(entries(), "x.cht", "file", 0, ENTRY_TYPE_CHEAT, 0, 0));
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "info_screen", 0, 0, 0, 0));
    handle_.state = 0;
    menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now);
    EXPECT_STREQ(handle_.msg, "Cheat file.");
    EXPECT_EQ(menu_entries_get_stack_size(), 2u);
    handle_.state = 0;
    menu_iterate(host_settings(), &handle_, MENU_ACTION_CANCEL, g_now);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);

    // Without the driver's entry action the frame fails, so the run loop leaves the menu.
    driver_.entry_action = nullptr;
    EXPECT_EQ(menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now), -1);
}

// "Run" and "Close Content" carry the label keys of the playlist collection and of unloading the
// core; their sub-label and their information screen say what the entries themselves do, in the
// language's own words where it has them.
TEST_F(MenuFrame, EntriesThatBorrowAKeyExplainThemselves)
{
    struct row
    {
        const char *key;
        unsigned type;
        uint32_t language;
        const char *help;
    } rows[] = {
        {"collection", ENTRY_TYPE_ACTION_BY_LABEL, MSG_LANGUAGE_ENGLISH, "Start this content."},
        {"unload_core", ENTRY_TYPE_CLOSE_ACTION, MSG_LANGUAGE_ENGLISH,
         "Closes the current content. Any unsaved changes might be lost."},
        {"unload_core", ENTRY_TYPE_CLOSE_ACTION_PLAYLIST, MSG_LANGUAGE_ENGLISH,
         "Closes the current content. Any unsaved changes might be lost."},
        {"unload_core", ENTRY_TYPE_CLOSE_ACTION_PLAYLIST, MSG_LANGUAGE_GERMAN,
         "Schließt den aktuellen Inhalt. Nicht gespeicherte Änderungen können verloren gehen."},
    };
    struct language_guard
    {
        uint32_t *language = msg_language_get_ptr();
        const uint32_t saved = *language;
        ~language_guard()
        {
            *language = saved;
        }
    } guard;
    for (const row &r : rows)
    {
        *guard.language = r.language;
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        ASSERT_TRUE(menu_entries_append(entries(), "Entry", r.key, menu_msg_id_of_key(r.key),
                                        r.type, 0, 0));
        ms()->selection_ptr = 0;
        menu_entry_t e{};
        e.sublabel_enabled = true;
        menu_entry_get(&e, 0, 0, nullptr, true);
        EXPECT_STREQ(e.sublabel, r.help) << r.key << " " << r.type << " " << r.language;

        ASSERT_TRUE(menu_entries_append(stack(), nullptr, "info_screen", 0, 0, 0, 0));
        handle_.state = 0;
        menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now);
        EXPECT_STREQ(handle_.msg, r.help) << r.key << " " << r.type << " " << r.language;
        handle_.state = 0;
        menu_iterate(host_settings(), &handle_, MENU_ACTION_CANCEL, g_now);
        ASSERT_EQ(menu_entries_get_stack_size(), 1u);
    }
}

// The information screen of a core updater entry shows the description of the list's entry of
// that remote file name, and "No Information Available" for one without a description or not
// in the list.
TEST_F(MenuFrame, CoreUpdaterEntriesShowTheirDescription)
{
    core_updater_list_entry_t rows[2]{};
    rows[0].remote_filename = const_cast<char *>("fast_vexa.so.zip");
    rows[0].description = const_cast<char *>("A fast core for tests.");
    rows[1].remote_filename = const_cast<char *>("slow_vexa.so.zip");
    core_updater_list_t list{rows, 2, 2, 0};
    core_updater_list_t *saved = menu_core_updater_list_get();
    menu_core_updater_list_set(&list);
    const struct
    {
        const char *path;
        const char *text;
    } cases[] = {
        {"slow_vexa.so.zip", "No Information Available"},
        {"fast_vexa.so.zip", "A fast core for tests."},
        {"gone_vexa.so.zip", "No Information Available"},
    };
    for (const auto &c : cases)
    {
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, entries());
        ASSERT_TRUE(
            menu_entries_append(entries(), c.path, "", 702, ENTRY_TYPE_CORE_UPDATER_ENTRY, 0, 0));
        ms()->selection_ptr = 0;
        ASSERT_TRUE(menu_entries_append(stack(), nullptr, "info_screen", 0, 0, 0, 0));
        handle_.state = 0;
        menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now);
        EXPECT_STREQ(handle_.msg, c.text) << c.path;
        handle_.state = 0;
        menu_iterate(host_settings(), &handle_, MENU_ACTION_CANCEL, g_now);
        ASSERT_EQ(menu_entries_get_stack_size(), 1u);
    }
    menu_core_updater_list_set(saved);
}

TEST_F(MenuFrame, ClosingContentFlushesToTheMainMenu)
{
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "quick_menu", 0, 0, 3, 0));
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "deferred_video_settings_list", 0, 0, 4, 0));
    fill({"a", "b"});
    ms()->selection_ptr = 1;
    ms()->pending_close_content = true;
    act(MENU_ACTION_NONE);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu");
    EXPECT_EQ(ms()->selection_ptr, 0u);
    EXPECT_FALSE(ms()->pending_close_content);
}

// A new context while content runs without the menu (a start straight into a game) leaves the
// driver's context reset for the menu's first showing, and does it once; a destroy before that
// showing gives up nothing, and the reset it waited for is dropped with it. Without content, or
// with the menu up, the reset is done at once.
TEST_F(MenuFrame, ContextResetOverRunningContentWaitsForTheMenusFirstShowing)
{
    const bool loaded = st()->core.game_loaded, alive = st()->menu_alive, own = st()->menu_data_own;
    const settings_t *settings = host_settings();
    st()->menu_data_own = true; // the deinit keeps the fixture's handle
    const struct
    {
        bool game_loaded, menu_alive;
        std::vector<std::string> at_reset;
    } starts[] = {{true, false, {}}, {false, false, {"reset"}}, {true, true, {"reset"}}};
    for (const auto &c : starts)
    {
        st()->core.game_loaded = c.game_loaded;
        st()->menu_alive = c.menu_alive;
        g_calls.clear();
        ASSERT_TRUE(menu_context_reset(false));
        EXPECT_EQ(g_calls, c.at_reset) << c.game_loaded << c.menu_alive;
        g_calls.clear();
        menu_driver_toggle(&handle_, settings, true, nullptr, nullptr);
        menu_driver_toggle(&handle_, settings, false, nullptr, nullptr);
        menu_driver_toggle(&handle_, settings, true, nullptr, nullptr);
        const std::vector<std::string> shown =
            c.at_reset.empty() ? std::vector<std::string>{"reset", "on", "off", "on"}
                               : std::vector<std::string>{"on", "off", "on"};
        EXPECT_EQ(g_calls, shown) << c.game_loaded << c.menu_alive;
        menu_driver_toggle(&handle_, settings, false, nullptr, nullptr);
    }

    st()->core.game_loaded = true;
    st()->menu_alive = false;
    ASSERT_TRUE(menu_context_reset(false));
    g_calls.clear();
    menu_driver_request(MENU_REQ_DEINIT, nullptr);
    menu_driver_toggle(&handle_, settings, true, nullptr, nullptr);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"on"}));
    menu_driver_toggle(&handle_, settings, false, nullptr, nullptr);

    st()->core.game_loaded = loaded;
    st()->menu_alive = alive;
    st()->menu_data_own = own;
}

// The widgets start before the menu driver does, and their scale, with their fonts' sizes, follows
// the display's menu driver kind: choosing the driver gives the display its kind, so that the
// widgets are not laid out for no menu driver first and again, fonts and all, at their first step.
TEST_F(MenuFrame, ChoosingTheDriverGivesTheDisplayItsKind)
{
    settings_t *settings = host_settings();
    display_state_t *display = display_state_get();
    for (const char *ident : {"zuviv", "vev", "bitgui", "ziva"})
    {
        std::snprintf(settings->arrays.menu_driver, sizeof(settings->arrays.menu_driver), "%s",
                      ident);
        display->menu_driver_kind = DISPLAY_MENU_DRIVER_NONE;
        ASSERT_TRUE(run_loop_menu_driver_select(settings, false)) << ident;
        EXPECT_EQ(display->menu_driver_kind, (int)menu_driver_kind_of_ident(ident)) << ident;
        EXPECT_NE(display->menu_driver_kind, DISPLAY_MENU_DRIVER_NONE) << ident;
    }
    display->menu_driver_kind = DISPLAY_MENU_DRIVER_NONE;
}

TEST_F(MenuFrame, SingleBindCaptureOfTheLastBindOfTheLastUserStaysInTheTable)
{
    // The last bind of the last user's table: the capture must not read a "next" bind after it.
    input_bind_t *binds = input_binds_get(15);
    ASSERT_NE(binds, nullptr);
    setting_entry_t setting{};
    setting.value.keybind = &binds[78];
    setting.bind_type = 1573 + 78;
    setting.index_offset = 15;
    ASSERT_TRUE(menu_bind_capture_start(1, &setting));
    EXPECT_STREQ(menu_entries_get_label(), "custom_bind");
    EXPECT_FALSE(menu_bind_capture_key_cb(nullptr, VEXAK_F5)) << "no bind follows";
    EXPECT_EQ(binds[78].key, (unsigned)VEXAK_F5);
    // The next frame ends the capture and pops the dialog.
    EXPECT_EQ(menu_iterate(host_settings(), &handle_, MENU_ACTION_NONE, g_now), 0);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu");
    EXPECT_EQ(input_state_get_ptr()->keyboard_press_cb, nullptr);
}

TEST_F(MenuFrame, BindCaptureTimesOutAndSkipsTheBind)
{
    host_settings()->uints.input_bind_timeout = 2;
    input_bind_t *binds = input_binds_get(0);
    input_bind_t before = binds[0];
    setting_entry_t setting{};
    setting.value.keybind = &binds[0];
    setting.bind_type = 1573;
    ASSERT_TRUE(menu_bind_capture_start(1, &setting));
    char prompt[256];
    EXPECT_FALSE(
        menu_bind_capture_iterate(host_settings(), prompt, sizeof(prompt), g_now + 100000));
    EXPECT_NE(std::string(prompt).find("(Timeout 2 seconds)"), std::string::npos) << prompt;
    EXPECT_FALSE(
        menu_bind_capture_iterate(host_settings(), prompt, sizeof(prompt), g_now + 1200000));
    EXPECT_NE(std::string(prompt).find("(Timeout 1 seconds)"), std::string::npos)
        << "one frame late: " << prompt;
    EXPECT_TRUE(
        menu_bind_capture_iterate(host_settings(), prompt, sizeof(prompt), g_now + 2100000));
    EXPECT_EQ(binds[0].key, before.key);
    EXPECT_EQ(binds[0].joykey, before.joykey);
    input_keyboard_wait_keys_cancel();
}

TEST_F(MenuFrame, BindDiffCapturesButtonsAxesPastTheirRestAndHats)
{
    menu_bind_state_t *b = menu_bind_state_get_ptr();
    std::memset(b, 0, sizeof(*b));
    static menu_bind_state_t old_state, new_state;
    std::memset(&old_state, 0, sizeof(old_state));
    new_state = old_state;
    // An axis resting deflected is not captured until it moves 20000 from its rest.
    b->axis_state[0].rested_axes[1] = 30000;
    new_state.state[0].axes[1] = 32000;
    EXPECT_FALSE(menu_bind_state_diff(b, &old_state, &new_state, 0));
    new_state.state[0].axes[1] = -25000;
    ASSERT_TRUE(menu_bind_state_diff(b, &old_state, &new_state, 0));
    EXPECT_EQ(b->buffer.joyaxis, AXIS_NEG(1));
    EXPECT_EQ(b->axis_state[0].locked_axes[1], -32767);
    // Held in the same direction, it does not capture again.
    EXPECT_FALSE(menu_bind_state_diff(b, &old_state, &new_state, 0));
    // Mouse buttons outside 2 to 10 never count; a hat direction does.
    new_state.state[0].axes[1] = 0;
    new_state.state[0].mbuttons[11] = true;
    new_state.state[0].hats[2] = HAT_LEFT_MASK;
    ASSERT_TRUE(menu_bind_state_diff(b, &old_state, &new_state, 0));
    EXPECT_EQ(b->buffer.joykey, (uint16_t)(2 | HAT_LEFT_MASK));
    EXPECT_EQ(b->buffer.joyaxis, AXIS_NONE);
    new_state.state[0].buttons[7] = true;
    ASSERT_TRUE(menu_bind_state_diff(b, &old_state, &new_state, 0));
    EXPECT_EQ(b->buffer.joykey, 7u);
}

// A synthetic press through the post-processing: frames of 16 ms at one position, then moves.
class Pointer : public MenuFrame
{
protected:
    void SetUp() override
    {
        MenuFrame::SetUp();
        fill({"a", "b"});
        menu_display_dpi_override(100.0f);
        st()->video_width = 640;
        st()->video_height = 480;
        menu_input_get_ptr()->type = MENU_POINTER_TOUCH;
    }
    void TearDown() override
    {
        menu_display_dpi_override(-1.0f);
        MenuFrame::TearDown();
    }
    void frame(bool pressed, int x, int y, int64_t dt = 16000)
    {
        t_ += dt;
        menu_pointer_hw_state_t *hw = menu_pointer_hw_get_ptr();
        hw->select_pressed = pressed;
        hw->x = (int16_t)x;
        hw->y = (int16_t)y;
        menu_pointer_update(MENU_ACTION_NONE, t_);
    }
    int64_t t_ = 10000000;
};

TEST_F(Pointer, GesturesByDurationAndSwipeDistances)
{
    struct row
    {
        const char *name;
        int64_t hold;
        int end_x;
        int end_y;
        unsigned gesture;
    } rows[] = {
        {"tap", 150000, 100, 100, MENU_POINTER_GESTURE_TAP},
        {"short press", 600000, 100, 100, MENU_POINTER_GESTURE_SHORT_PRESS},
        {"long press", 1200000, 100, 100, MENU_POINTER_GESTURE_LONG_PRESS},
        // D = 100: swipes need more than 55 pixels, the other axes below 45.
        {"swipe right", 200000, 170, 100, MENU_POINTER_GESTURE_SWIPE_RIGHT},
        {"swipe left", 200000, 30, 105, MENU_POINTER_GESTURE_SWIPE_LEFT},
        {"swipe up", 200000, 100, 30, MENU_POINTER_GESTURE_SWIPE_UP},
        {"swipe down", 200000, 100, 170, MENU_POINTER_GESTURE_SWIPE_DOWN},
        {"slow drag", 600000, 170, 100, MENU_POINTER_GESTURE_NONE},
        {"diagonal", 200000, 170, 170, MENU_POINTER_GESTURE_NONE},
    };
    for (const row &r : rows)
    {
        g_calls.clear();
        frame(true, 100, 100);
        frame(true, r.end_x, r.end_y, r.hold);
        frame(false, r.end_x, r.end_y);
        EXPECT_EQ(g_calls, (std::vector<std::string>{"down", "up " + std::to_string(r.gesture)}))
            << r.name;
    }
    // A flick that first went 45 to the left is no swipe right.
    g_calls.clear();
    frame(true, 100, 100);
    frame(true, 55, 100);
    frame(true, 200, 100, 100000);
    frame(false, 200, 100);
    EXPECT_EQ(g_calls.back(), "up 0");
}

TEST_F(Pointer, WithoutDensityAPressNeverDrags)
{
    menu_display_dpi_override(0.0f);
    frame(true, 100, 100);
    frame(true, 300, 100, 100000);
    EXPECT_EQ(menu_input_get_ptr()->dx, 0);
    EXPECT_FALSE(menu_input_get_ptr()->dragged);
    g_calls.clear();
    frame(false, 300, 100);
    EXPECT_EQ(g_calls, std::vector<std::string>{"up 1"});
}

TEST_F(Pointer, TapClosesAMessageBoxInsteadOfReachingTheDriver)
{
    ASSERT_TRUE(menu_entries_append(stack(), nullptr, "help", 0, 0, 0, 0));
    handle_.state = MENU_STATE_MESSAGE;
    std::strcpy(handle_.msg, "Help");
    g_calls.clear();
    frame(true, 100, 100);
    frame(false, 100, 100);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);
}

// Touch positions map onto the frame buffer the menu draws into: a software menu's own (published
// to the display layer), else the video size.
int16_t g_touch_x, g_touch_y;
int16_t touch_state(void *, const joypad_driver_t *, const joypad_driver_t *, const joypad_info_t *,
                    const input_bind_t *const *, bool, unsigned, unsigned, unsigned, unsigned id)
{
    return id == VEXA_DEVICE_ID_POINTER_X   ? g_touch_x
           : id == VEXA_DEVICE_ID_POINTER_Y ? g_touch_y
                                            : 0;
}

TEST_F(Pointer, TouchMapsOntoTheMenusFrameBuffer)
{
    static input_driver_t fake = {};
    fake.input_state = touch_state;
    const input_driver_t *saved = input_state_get_ptr()->current_input;
    input_state_get_ptr()->current_input = &fake;
    settings_t *s = host_settings();
    s->bools.menu_pointer_enable = true;
    s->uints.input_touch_scale = 1;
    g_touch_x = 32767; // the right edge
    g_touch_y = 0;     // the middle
    menu_pointer_hw_state_t hw;
    display_set_framebuffer_dims(0, 0, 0);
    menu_pointer_poll(&hw);
    EXPECT_EQ(hw.x, 639); // 640 x 65534 / 65535
    EXPECT_EQ(hw.y, 239);
    display_set_framebuffer_dims(320, 240, 640);
    menu_pointer_poll(&hw);
    EXPECT_EQ(hw.x, 319);
    EXPECT_EQ(hw.y, 119);
    display_set_framebuffer_dims(0, 0, 0);
    s->bools.menu_pointer_enable = false;
    input_state_get_ptr()->current_input = saved;
}

TEST(MenuClock, StylesFormatTheLocalTimeWithTheSeparator)
{
    menu_state_t *ms = menu_state_get_ptr();
    struct row
    {
        unsigned style;
        unsigned sep;
        const char *format;
    } rows[] = {{0, 0, "%Y-%m-%d %H:%M:%S"}, {2, 1, "%Y/%m/%d"}, {13, 2, "%d.%m"}, {15, 1, "%H:%M"},
                {12, 0, "%d-%m-%Y"},         {26, 0, ""}};
    for (const row &r : rows)
    {
        ms->current_time += 2000000;
        char out[64] = "unset";
        menu_datetime_t dt{out, sizeof(out), r.style, r.sep};
        time_t now = time(nullptr);
        menu_clock_text_update(&dt);
        struct tm tm_now;
        localtime_r(&now, &tm_now);
        char want[64] = "";
        if (*r.format)
            strftime(want, sizeof(want), r.format, &tm_now);
        EXPECT_STREQ(out, want) << r.style;
    }
    // Within the same second the cached text stays, even for another style.
    char first[64], second[64];
    ms->current_time += 2000000;
    menu_datetime_t a{first, sizeof(first), 2, 0};
    menu_clock_text_update(&a);
    ms->current_time += 500000;
    menu_datetime_t b{second, sizeof(second), 15, 0};
    menu_clock_text_update(&b);
    EXPECT_STREQ(first, second);

    menu_power_state_set(1, 80);
    char bat[16] = "kept";
    menu_battery_t battery{bat, sizeof(bat), 7, true, true};
    menu_battery_text_update(&battery);
    EXPECT_STREQ(bat, "kept");
    EXPECT_FALSE(battery.battery_enabled || battery.charging);
    EXPECT_EQ(battery.percent, 0u);
    menu_power_state_set(2, 80);
    menu_battery_text_update(&battery);
    EXPECT_STREQ(bat, "80%");
    EXPECT_TRUE(battery.charging);
    menu_power_state_set(0, 0);
}
} // namespace
