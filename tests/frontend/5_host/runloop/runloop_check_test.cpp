// The per-frame check driven with pressed buttons and the clock, menu switching and its keyboard
// hook, the menu core's stack and input, and the driver registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/stat.h>

#include <lists/string_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/drivers.h"
#include "5_host/netplay/netplay.h"
#include "5_host/runloop/runloop.h"
#include "5_host/session/core_session.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_state.h"
#include "support/video_caps.h"

namespace
{

// A pad whose buttons and keys the test holds down.
uint32_t held_buttons;
bool held_keys[324];

int16_t pad_state(void *, const joypad_driver_t *, const joypad_driver_t *, const joypad_info_t *,
                  const input_bind_t *const *, bool, unsigned port, unsigned device, unsigned,
                  unsigned id)
{
    if (port != 0)
        return 0;
    if (device == VEXA_DEVICE_JOYPAD && id == VEXA_DEVICE_ID_JOYPAD_MASK)
        return (int16_t)(held_buttons & 0xFFFFu);
    if (device == VEXA_DEVICE_JOYPAD && id < 16)
        return (held_buttons >> id) & 1u;
    if (device == VEXA_DEVICE_KEYBOARD && id < 324)
        return held_keys[id];
    return 0;
}

input_driver make_test_pad()
{
    input_driver d{};
    d.input_state = pad_state;
    d.ident = "testpad";
    return d;
}
const input_driver test_pad = make_test_pad();

// Audio and video drivers that record what they were asked.
int audio_starts, audio_stops;
bool video_last_nonblock;
int video_nonblock_calls;

bool audio_start(void *, bool)
{
    audio_starts++;
    return true;
}
bool audio_stop(void *)
{
    audio_stops++;
    return true;
}
bool audio_alive(void *)
{
    return true;
}
audio_driver make_test_audio()
{
    audio_driver d{};
    d.start = audio_start;
    d.stop = audio_stop;
    d.alive = audio_alive;
    d.ident = "testaudio";
    return d;
}
const audio_driver test_audio = make_test_audio();

void video_nonblock(void *, bool nonblock, bool, unsigned)
{
    video_last_nonblock = nonblock;
    video_nonblock_calls++;
}
video_driver_t make_test_video()
{
    video_driver_t d{};
    d.set_nonblock_state = video_nonblock;
    d.ident = "testvideo";
    return d;
}
const video_driver_t test_video = make_test_video();

bool window_focused = true;
bool video_focus(void *)
{
    return window_focused;
}
video_driver_t make_focus_video()
{
    video_driver_t d = make_test_video();
    d.focus = video_focus;
    return d;
}
const video_driver_t focus_video = make_focus_video();

class RunLoop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        st = frontend_state_get_ptr();
        settings = host_settings();
        host_config_set_defaults();
        // A presentation that hands every action to the menu core unchanged.
        std::snprintf(settings->arrays.menu_driver, sizeof(settings->arrays.menu_driver), "bitgui");
        held_buttons = 0;
        std::memset(held_keys, 0, sizeof(held_keys));
        std::memset(st->menu_key_state, 0, sizeof(st->menu_key_state));
        audio_starts = audio_stops = 0;
        input_state_get_ptr()->current_input = &test_pad;
        input_state_get_ptr()->input_data = nullptr;
        audio_state_get_ptr()->current_audio = &test_audio;
        audio_state_get_ptr()->audio_context_data = this;
        video_state_get_ptr()->current_video = nullptr;
        video_state_get_ptr()->video_data = nullptr;
        st->shutdown_requested = false;
        st->max_frames = 0;
        st->paused = false;
        st->idle = false;
        st->menu_alive = false;
        st->flush_input_frames = 0;
        st->is_inited = true;
        st->core_type = CORE_TYPE_LIBRARY;
        st->game_focus_enabled = false;
        session_state_get_ptr()->game_focus_core_requested = false;
        menu_state_get_ptr()->menu_driver_ctx = menu_driver_find_driver(settings, false);
        st->menu_data_own = false;
        ASSERT_TRUE(menu_driver_setup(settings, false));
        osd_msg_queue_init();
    }
    void TearDown() override
    {
        if (st->menu_alive)
            menu_state_leave(true);
        st->menu_data_own = false;
        menu_driver_request(MENU_REQ_DEINIT, nullptr);
        osd_msg_queue_deinit();
        input_state_get_ptr()->current_input = nullptr;
        audio_state_get_ptr()->current_audio = nullptr;
        audio_state_get_ptr()->audio_context_data = nullptr;
        video_state_get_ptr()->current_video = nullptr;
        st->core_type = CORE_TYPE_LIBRARY;
        st->is_inited = false;
        st->paused = false;
        st->flush_input_frames = 0;
    }
    // One check with the given hotkey held for this frame (besides the held pad).
    run_loop_state frame(int64_t now, int hotkey = -1)
    {
        if (hotkey >= 0)
            input_driver_press_bind((unsigned)hotkey);
        return run_loop_check_state(st, settings, now);
    }
    frontend_state_t *st;
    settings_t *settings;
};

TEST_F(RunLoop, MenuThrottlingFollowsTheSettingAndTheRatio)
{
    struct
    {
        bool throttle;
        float ratio;
        run_loop_state expected;
    } cases[] = {
        {false, 0.0f, RUN_LOOP_MENU_ITERATE},
        {false, 1.0f, RUN_LOOP_END},
        {true, 0.0f, RUN_LOOP_END},
    };
    menu_state_enter();
    ASSERT_TRUE(st->menu_alive);
    int64_t now = 1000000;
    for (const auto &c : cases)
    {
        settings->bools.menu_throttle_framerate = c.throttle;
        settings->floats.fastforward_ratio = c.ratio;
        EXPECT_EQ(frame(now += 16000), c.expected) << c.throttle << " " << c.ratio;
        EXPECT_TRUE(st->menu_alive);
    }
}

// Losing the focus pauses with pause_nonactive, but not during netplay: two windows of one desktop
// take the focus from each other, and a paused host stalls both. A game paused by a focus loss
// before netplay began goes on.
TEST_F(RunLoop, FocusLossPausesExceptDuringNetplay)
{
    video_driver_state_t *vst = video_state_get_ptr();
    settings->bools.pause_nonactive = true;
    vst->current_video = &focus_video;
    window_focused = true;
    frame(1000);
    ASSERT_FALSE(st->paused);
    window_focused = false;
    frame(2000);
    EXPECT_TRUE(st->paused);
    netplay_state_get_ptr()->netplay_enabled = true;
    frame(3000);
    EXPECT_FALSE(st->paused);
    frame(4000);
    EXPECT_FALSE(st->paused);
    window_focused = true;
    frame(5000);
    window_focused = false;
    frame(6000);
    EXPECT_FALSE(st->paused);
    netplay_state_get_ptr()->netplay_enabled = false;
    window_focused = true;
    vst->current_video = nullptr;
}

// A game paused by hand before the window lost the focus stays paused when the focus comes back
// and when netplay begins (a host paused so stays paused as a client joins): only the focus loss's
// own pause ends then.
TEST_F(RunLoop, AGamePausedByHandStaysPausedThroughAFocusLoss)
{
    video_driver_state_t *vst = video_state_get_ptr();
    settings->bools.pause_nonactive = true;
    vst->current_video = &focus_video;
    for (bool netplay_begins : {false, true})
    {
        SCOPED_TRACE(netplay_begins ? "netplay begins" : "the focus comes back");
        window_focused = true;
        int64_t now = 1000;
        frame(now += 1000, BIND_PAUSE_TOGGLE);
        frame(now += 1000);
        ASSERT_TRUE(st->paused);
        window_focused = false;
        frame(now += 1000);
        EXPECT_TRUE(st->paused);
        if (netplay_begins)
            netplay_state_get_ptr()->netplay_enabled = true;
        else
            window_focused = true;
        frame(now += 1000);
        frame(now += 1000);
        EXPECT_TRUE(st->paused);
        // The pause key still ends it.
        window_focused = true;
        frame(now += 1000, BIND_PAUSE_TOGGLE);
        EXPECT_FALSE(st->paused);
        frame(now += 1000);
        netplay_state_get_ptr()->netplay_enabled = false;
    }
    vst->current_video = nullptr;
}

// A menu in a window without the focus still draws its frame each pass: the pass ends at the
// menu's pace (ten frames a second when idle), as a focused menu's does, and not with the 10 ms
// sleep of a paused game, with which an unfocused menu drew a hundred frames a second.
TEST_F(RunLoop, AnUnfocusedMenuKeepsTheMenusPace)
{
    video_driver_state_t *vst = video_state_get_ptr();
    settings->bools.pause_nonactive = true;
    settings->bools.menu_throttle_framerate = false;
    settings->floats.fastforward_ratio = 0.0f;
    vst->current_video = &focus_video;
    menu_state_enter();
    ASSERT_TRUE(st->menu_alive);
    int64_t now = 1000000;
    for (bool focus : {true, false, true})
    {
        window_focused = focus;
        EXPECT_EQ(frame(now += 16000), RUN_LOOP_MENU_ITERATE) << focus;
        EXPECT_TRUE(st->menu_alive);
    }
    window_focused = true;
    vst->current_video = nullptr;
}

// The menu's pace: an idle menu draws ten frames a second whatever the throttle; a busy one the
// throttle's rate (the core's, or 60 without one), or unpaced with the throttle off. With no core
// rate or a ratio of 0, nothing paced the menu before.
TEST(MenuPace, IdleMenusDrawTenFramesASecondAndTheThrottleSetsTheRest)
{
    struct
    {
        bool idle, throttle;
        double fps;
        float ratio;
        int64_t expect;
    } cases[] = {
        {true, false, 0.0, 0.0f, 100000}, {true, true, 60.0, 0.0f, 100000},
        {false, true, 0.0, 0.0f, 16667},  {false, true, 50.0, 0.0f, 20000},
        {false, true, 50.0, 2.0f, 10000}, {false, false, 60.0, 0.0f, 0},
        {false, true, 60.0, 0.5f, 16667},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_loop_menu_frame_time(c.idle, c.throttle, c.fps, c.ratio), c.expect)
            << c.idle << c.throttle << " " << c.fps << " " << c.ratio;
}

// The core's pace where nothing else paces it: the null video driver (not while fast-forwarding),
// and a frame a netplay session holds back, whatever the video driver and fast-forward, since
// such a pass makes no sound and a driver without vertical sync would let it spin. A frame
// limit of the frontend's own, or no core rate, leaves it alone.
TEST(CorePace, TheNullVideoDriverAndHeldBackFramesKeepTheCoresRate)
{
    struct
    {
        bool held_back, fastmotion, null_video;
        int64_t limit;
        double fps;
        int64_t expect;
    } cases[] = {
        {false, false, false, 0, 60.0, 0},   {false, false, true, 0, 60.0, 16667},
        {false, true, true, 0, 60.0, 0},     {true, false, false, 0, 60.0, 16667},
        {true, true, false, 0, 50.0, 20000}, {true, false, true, 8000, 60.0, 0},
        {false, false, true, 8000, 60.0, 0}, {true, false, false, 0, 0.0, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(run_loop_core_pace_time(c.held_back, c.fastmotion, c.null_video, c.limit, c.fps),
                  c.expect)
            << c.held_back << c.fastmotion << c.null_video << " " << c.limit << " " << c.fps;
}

TEST_F(RunLoop, HoldStartTogglesTheMenuOnceEveryTwoSeconds)
{
    settings->uints.input_menu_toggle_gamepad_combo = INPUT_COMBO_HOLD_START;
    int64_t t0 = 50000000;
    held_buttons = 1u << BIND_START;
    frame(t0);
    frame(t0 + 1900000);
    held_buttons = 0;
    frame(t0 + 1950000);
    EXPECT_FALSE(st->menu_alive) << "released at 1.9 s";

    held_buttons = 1u << BIND_START;
    frame(t0 + 3000000);
    frame(t0 + 4500000);
    EXPECT_FALSE(st->menu_alive);
    frame(t0 + 5000000);
    EXPECT_TRUE(st->menu_alive) << "held for 2 s";
    // Held on, the combo fires again at 4 s, but the input flush of entering the menu swallows
    // it until START is released.
    frame(t0 + 5016000);
    frame(t0 + 7016000);
    EXPECT_TRUE(st->menu_alive);
    EXPECT_EQ(st->flush_input_frames, 1u);
}

TEST_F(RunLoop, DummyCoreMenuOpensByItselfAndCannotBeClosed)
{
    st->core_type = CORE_TYPE_DUMMY;
    frame(1000000);
    EXPECT_TRUE(st->menu_alive);
    frame(1016000);
    frame(1032000, BIND_MENU_TOGGLE);
    frame(1048000);
    EXPECT_TRUE(st->menu_alive);
    // Cancel at the first level asks to close; the dummy core reopens it at once.
    held_buttons = 1u << BIND_B;
    frame(1064000);
    EXPECT_TRUE(st->menu_alive);
}

TEST_F(RunLoop, MenuToggleAndF1CloseTheMenuOverContent)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    int64_t now = 1000000;
    frame(now += 16000, BIND_MENU_TOGGLE);
    ASSERT_TRUE(st->menu_alive);
    // The flush of the menu's entry swallows the held key until it is released.
    frame(now += 16000);
    frame(now += 16000);
    ASSERT_TRUE(st->menu_alive);
    ASSERT_NE(chs->key_event_cb, nullptr);

    // F1 reaches the menu's keyboard hook: the next check leaves the menu.
    chs->key_event_cb(true, VEXAK_F1, 0, 0);
    frame(now += 16000);
    EXPECT_FALSE(st->menu_alive);
    EXPECT_EQ(st->menu_key_state[VEXAK_F1], 2);

    frame(now += 16000);
    frame(now += 16000, BIND_MENU_TOGGLE);
    EXPECT_TRUE(st->menu_alive);
    frame(now += 16000);
    frame(now += 16000);
    frame(now += 16000, BIND_MENU_TOGGLE);
    EXPECT_FALSE(st->menu_alive);
}

// The menu texture the video driver is told to show (bitgui hands its picture over as one).
bool menu_texture_shown;
int menu_texture_uploads;
void record_texture_enable(void *, bool enable, bool)
{
    menu_texture_shown = enable;
}
void record_texture_frame(void *, const void *, bool, unsigned, unsigned, float)
{
    menu_texture_uploads++;
}

// A menu closed by its own action (Resume here, a resuming state load alike) leaves no menu
// picture over the content.
TEST_F(RunLoop, AMenuClosedByItsOwnActionHidesItsPicture)
{
    video_driver_state_t *vst = video_state_get_ptr();
    video_poke_interface_t poke{};
    poke.set_texture_enable = record_texture_enable;
    poke.set_texture_frame = record_texture_frame;
    vst->poke = &poke;
    int video = 0;
    vst->video_data = &video;
    menu_texture_shown = false;
    menu_texture_uploads = 0;

    int64_t now = 1000000;
    frame(now += 16000); // no toggle held from before
    frame(now += 16000, BIND_MENU_TOGGLE);
    ASSERT_TRUE(st->menu_alive);
    for (int i = 0; i < 3; i++)
        frame(now += 16000);
    ASSERT_TRUE(menu_texture_shown) << "the open menu shows its picture";

    // OK on the main menu's Quick Menu, then on its Resume.
    for (int step = 0; step < 2; step++)
    {
        held_buttons = 1u << BIND_A;
        frame(now += 16000);
        held_buttons = 0;
        frame(now += 16000);
        frame(now += 16000);
    }
    EXPECT_FALSE(st->menu_alive);
    EXPECT_FALSE(menu_texture_shown) << "the closed menu's picture stays over the content";
    int uploads = menu_texture_uploads;
    frame(now += 16000);
    EXPECT_FALSE(menu_texture_shown);
    EXPECT_EQ(menu_texture_uploads, uploads);

    vst->video_data = nullptr;
    vst->poke = nullptr;
}

TEST_F(RunLoop, HotkeyHeldThroughAnEarlyReturnFiresWhenItsCheckIsReached)
{
    bool fps = settings->bools.fps_show;
    st->idle = true;
    frame(1000000, BIND_FPS_TOGGLE);
    EXPECT_EQ(settings->bools.fps_show, fps);
    st->idle = false;
    frame(1016000, BIND_FPS_TOGGLE);
    EXPECT_NE(settings->bools.fps_show, fps) << "the press was never seen by its step";
    frame(1032000, BIND_FPS_TOGGLE);
    EXPECT_NE(settings->bools.fps_show, fps) << "held: no second toggle";
    frame(1048000);
    frame(1064000, BIND_FPS_TOGGLE);
    EXPECT_EQ(settings->bools.fps_show, fps);
}

TEST_F(RunLoop, MenuKeyboardTableAndSwappedOkCancel)
{
    // Enter selects the quick menu at the first level (content is running); backspace goes back.
    settings->bools.menu_swap_ok_cancel_buttons = false;
    menu_state_enter();
    int64_t now = 1000000;
    frame(now += 16000);
    ASSERT_EQ(menu_entries_get_stack_size(), 1u);
    held_keys[VEXAK_RETURN] = true;
    frame(now += 16000);
    held_keys[VEXAK_RETURN] = false;
    frame(now += 16000);
    EXPECT_EQ(menu_entries_get_stack_size(), 2u);
    EXPECT_STREQ(menu_entries_get_label(), "quick_menu");

    // Swapped buttons: backspace still goes back (it sets A, the cancel button then).
    settings->bools.menu_swap_ok_cancel_buttons = true;
    held_keys[VEXAK_BACKSPACE] = true;
    frame(now += 16000);
    held_keys[VEXAK_BACKSPACE] = false;
    frame(now += 16000);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);
    EXPECT_TRUE(st->menu_alive);
}

TEST_F(RunLoop, EnteringAndLeavingTheMenuStopsAndStartsAudio)
{
    struct
    {
        bool pause_core;
        bool audio_in_menu;
        int stops, starts;
    } cases[] = {{true, false, 1, 1}, {true, true, 0, 0}, {false, false, 0, 0}};
    for (const auto &c : cases)
    {
        settings->bools.menu_pause_vantric = c.pause_core;
        settings->bools.audio_enable_menu = c.audio_in_menu;
        audio_starts = audio_stops = 0;
        menu_state_enter();
        EXPECT_EQ(audio_stops, c.stops);
        menu_state_leave(false);
        EXPECT_EQ(audio_starts, c.starts);
        EXPECT_EQ(st->flush_input_frames, 1u);
    }
}

TEST_F(RunLoop, LeavingTheMenuTurnsGameFocusOnByTheAutoSetting)
{
    struct
    {
        unsigned auto_focus;
        bool core_asked;
        core_type type;
        bool quiet;
        bool focus;
    } cases[] = {
        {1, false, CORE_TYPE_LIBRARY, false, true}, {2, false, CORE_TYPE_LIBRARY, false, false},
        {2, true, CORE_TYPE_LIBRARY, false, true},  {2, true, CORE_TYPE_DUMMY, false, false},
        {1, false, CORE_TYPE_LIBRARY, true, false},
    };
    for (const auto &c : cases)
    {
        settings->uints.input_auto_game_focus = c.auto_focus;
        session_state_get_ptr()->game_focus_core_requested = c.core_asked;
        st->core_type = c.type;
        menu_state_enter();
        EXPECT_FALSE(st->game_focus_enabled);
        menu_state_leave(c.quiet);
        EXPECT_EQ(st->game_focus_enabled, c.focus)
            << c.auto_focus << c.core_asked << c.type << c.quiet;
        int off = 0;
        command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &off);
    }
}

TEST(MenuState, KeyboardHookKeepsDownAndWasDownBits)
{
    uint8_t *keys = frontend_state_get_ptr()->menu_key_state;
    std::memset(keys, 0, 324);
    menu_input_key_event(true, VEXAK_F1, 0, 0);
    EXPECT_EQ(keys[VEXAK_F1], 1);
    menu_input_key_event(false, VEXAK_F1, 0, 0);
    EXPECT_EQ(keys[VEXAK_F1], 2);
    keys[10] = 3;
    keys[11] = 1;
    keys[12] = 2;
    menu_input_key_event(false, 0, 0, 0);
    EXPECT_EQ(keys[10], 2);
    EXPECT_EQ(keys[11], 2);
    EXPECT_EQ(keys[12], 0);
    // A key code outside the table is ignored.
    menu_input_key_event(true, 324, 0, 0);
    std::memset(keys, 0, 324);
}

TEST(MenuState, UnknownMenuDriverFallsBackToTheFirst)
{
    settings_t *s = host_settings();
    std::snprintf(s->arrays.menu_driver, sizeof(s->arrays.menu_driver), "nosuch");
    const menu_driver_t *d = menu_driver_find_driver(s, true);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(d->ident, "ziva");
    std::snprintf(s->arrays.menu_driver, sizeof(s->arrays.menu_driver), "VEV");
    EXPECT_STREQ(menu_driver_find_driver(s, false)->ident, "vev");
}

// ---- Menu core
// ------------------------------------------------------------------------------------

class MenuCore : public RunLoop
{
};

TEST_F(MenuCore, CancelAtTheFirstLevelAsksToCloseAndDeeperLevelsPop)
{
    menu_handle_t *menu = menu_handle_get();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu_iterate(settings, menu, MENU_ACTION_CANCEL, 0), -1);
    ASSERT_EQ(entry_ok_push_list(nullptr, nullptr, "", 0, 0, 0, ACTION_OK_DL_CONTENT_SETTINGS), 0);
    EXPECT_EQ(menu_entries_get_stack_size(), 2u);
    // The Quick Menu of the running content starts with its three content actions.
    file_list *quick = menu_entries_get_selection_buf_ptr();
    ASSERT_GE(quick->size, 3u);
    EXPECT_STREQ(quick->list[0].label, "resume_content");
    EXPECT_STREQ(quick->list[1].label, "restart_content");
    EXPECT_STREQ(quick->list[2].label, "unload_core");
    EXPECT_EQ(menu_iterate(settings, menu, MENU_ACTION_CANCEL, 0), 0);
    EXPECT_EQ(menu_entries_get_stack_size(), 1u);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu");
    EXPECT_TRUE(menu->state & MENU_STATE_BLIT);
    // The null menu driver has no entry action: every frame asks to close.
    menu->driver_ctx = &menu_driver_null;
    EXPECT_EQ(menu_iterate(settings, menu, MENU_ACTION_NONE, 0), -1);
}

TEST_F(MenuCore, FlushToAnUnknownLabelStopsAtTheFirstLevel)
{
    menu_state_t *ms = menu_state_get_ptr();
    file_list *stack = menu_entries_get_menu_stack_ptr();
    ASSERT_TRUE(menu_entries_append(stack, nullptr, "a", 0, 0, 0, 0));
    ASSERT_TRUE(menu_entries_append(stack, nullptr, "b", 0, 0, 0, 0));
    ASSERT_EQ(stack->size, 3u);
    menu_list_flush_stack(menu_state_get_ptr()->menu_driver_ctx, nullptr, ms, ms->menu_list, "a",
                          0);
    EXPECT_STREQ(menu_entries_get_label(), "a");
    menu_list_flush_stack(menu_state_get_ptr()->menu_driver_ctx, nullptr, ms, ms->menu_list,
                          "nowhere", 0);
    EXPECT_EQ(stack->size, 1u);
    EXPECT_STREQ(menu_entries_get_label(), "main_menu");
    EXPECT_TRUE(menu_entries_request(MENU_ENTRIES_NEEDS_REFRESH, nullptr));
}

TEST_F(MenuCore, DownWrapsOrStopsAtTheEnd)
{
    entry_ok_push_list(nullptr, nullptr, "", 0, 0, 0, ACTION_OK_DL_CONTENT_SETTINGS);
    menu_state_t *ms = menu_state_get_ptr();
    menu_entry_t e;
    std::memset(&e, 0, sizeof(e));
    size_t last = menu_entries_get_size() - 1;
    ASSERT_GT(last, 0u);
    ms->selection_ptr = last;
    settings->bools.menu_navigation_wraparound_enable = false;
    menu_entry_action(&e, last, MENU_ACTION_DOWN);
    EXPECT_EQ(ms->selection_ptr, last);
    settings->bools.menu_navigation_wraparound_enable = true;
    menu_entry_action(&e, last, MENU_ACTION_DOWN);
    EXPECT_EQ(ms->selection_ptr, 0u);
    menu_entry_action(&e, 0, MENU_ACTION_UP);
    EXPECT_EQ(ms->selection_ptr, last);
}

TEST_F(MenuCore, InputFrameMapsTriggersToOneAction)
{
    struct
    {
        uint32_t current, trigger;
        bool swap;
        unsigned action;
    } cases[] = {
        {1u << BIND_A, 1u << BIND_A, false, MENU_ACTION_OK},
        {1u << BIND_B, 1u << BIND_B, false, MENU_ACTION_CANCEL},
        {1u << BIND_B, 1u << BIND_B, true, MENU_ACTION_OK},
        {1u << BIND_A, 1u << BIND_A, true, MENU_ACTION_CANCEL},
        {1u << BIND_DOWN, 1u << BIND_DOWN, false, MENU_ACTION_DOWN},
        {1u << BIND_L, 1u << BIND_L, false, MENU_ACTION_SCROLL_UP},
        {1u << BIND_START, 1u << BIND_START, false, MENU_ACTION_START},
        {1u << BIND_SELECT, 1u << BIND_SELECT, false, MENU_ACTION_INFO},
        {0, 0, false, MENU_ACTION_NONE},
    };
    input_bits_t released;
    input_bits_clear(&released);
    menu_input_frame(st, settings, &released, &released, false);
    for (const auto &c : cases)
    {
        input_bits_t cur, trig, none;
        input_bits_clear(&cur);
        input_bits_clear(&trig);
        input_bits_clear(&none);
        cur.data[0] = c.current;
        trig.data[0] = c.trigger;
        settings->bools.menu_swap_ok_cancel_buttons = c.swap;
        EXPECT_EQ(menu_input_frame(st, settings, &cur, &trig, false), c.action)
            << c.current << " " << c.swap;
        menu_input_frame(st, settings, &none, &none, false);
    }
    // Holding the OK button gives one OK only.
    input_bits_t ok;
    input_bits_clear(&ok);
    input_bits_set(&ok, BIND_A);
    settings->bools.menu_swap_ok_cancel_buttons = false;
    EXPECT_EQ(menu_input_frame(st, settings, &ok, &ok, false), MENU_ACTION_OK);
    EXPECT_EQ(menu_input_frame(st, settings, &ok, &ok, false), MENU_ACTION_NONE);
}

TEST_F(MenuCore, ScreensaverEndsOnTheFirstPressOnly)
{
    menu_state_t *ms = menu_state_get_ptr();
    ms->screensaver_active = true;
    input_bits_t down;
    input_bits_clear(&down);
    input_bits_set(&down, BIND_DOWN);
    EXPECT_EQ(menu_input_frame(st, settings, &down, &down, false), MENU_ACTION_NONE);
    EXPECT_FALSE(ms->screensaver_active);
}

// ---- Driver registry
// ------------------------------------------------------------------------------

TEST(Registry, LookupsByIdentAndIndex)
{
    EXPECT_EQ(driver_find_index("menu_driver", "BITGUI"), 2);
    EXPECT_EQ(driver_find_index("menu_driver", "nosuch"), -1);
    EXPECT_EQ(driver_find_index("no_such_class", "null"), -1);
    EXPECT_EQ(driver_find_index(nullptr, "null"), -1);
    EXPECT_EQ(driver_find_index("audio_resampler_driver", "cc"), 1);

    char ident[32] = "vev";
    EXPECT_TRUE(driver_find_next("menu_driver", ident, sizeof(ident)));
    EXPECT_STREQ(ident, "null");
    EXPECT_FALSE(driver_find_next("menu_driver", ident, sizeof(ident)));
    EXPECT_FALSE(driver_find_next("menu_driver", nullptr, 0));

    char last[32] = "";
    EXPECT_NE(driver_find_last("menu_driver", last, sizeof(last)), nullptr);
    EXPECT_STREQ(last, "null");
    EXPECT_EQ(driver_find_handle("midi_driver", 1, nullptr, 0), nullptr);
    char untouched[8] = "keep";
    EXPECT_EQ(driver_find_handle("menu_driver", 5, untouched, sizeof(untouched)), nullptr);
    EXPECT_STREQ(untouched, "keep");
    // A short buffer gets a terminated prefix.
    char small[4];
    driver_find_handle("menu_driver", 2, small, sizeof(small));
    EXPECT_STREQ(small, "bit");
}

TEST(Registry, OptionListsAndJoins)
{
    size_t len = 0;
    string_list *menu = driver_options_list(DRIVER_LIST_MENU, &len);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->size, 4u);
    EXPECT_EQ(len, 27u) << "the left-out null still counts";
    string_list_free(menu);

    struct
    {
        int kind;
        const char *joined;
    } cases[] = {
        {DRIVER_LIST_MENU, "ziva|zuviv|bitgui|vev"},
        {DRIVER_LIST_AUDIO_RESAMPLER, "sinc|CC|null"},
        {DRIVER_LIST_WIFI, "null"},
        {DRIVER_LIST_MIDI, "null"},
        {DRIVER_LIST_NONE, nullptr},
        {0, nullptr},
        {14, nullptr},
    };
    for (const auto &c : cases)
    {
        char *s = driver_options_join(c.kind);
        if (c.joined)
        {
            ASSERT_NE(s, nullptr) << c.kind;
            EXPECT_STREQ(s, c.joined);
        }
        else
            EXPECT_EQ(s, nullptr) << c.kind;
        std::free(s);
    }
    EXPECT_EQ(driver_options_list(DRIVER_LIST_MENU, nullptr), nullptr);
}

TEST(Registry, ShaderListingFiltersByTheContextsShaderTypes)
{
    std::string dir = std::string(std::getenv("HOME")) + "/shaders";
    mkdir(dir.c_str(), 0755);
    for (const char *n : {"a.glsl", "b.slangp", "c.cg", "d.txt"})
        std::ofstream(dir + "/" + n) << "x";
    qvtest::set_video_caps((1u << 8) | (1u << 11));
    string_list *l = dir_list_new_special(dir.c_str(), DIR_LIST_SHADERS, nullptr, false);
    ASSERT_NE(l, nullptr);
    std::string names;
    for (size_t i = 0; i < l->size; i++)
        names += std::string(l->elems[i].data).substr(dir.size() + 1) + ";";
    string_list_free(l);
    EXPECT_NE(names.find("a.glsl;"), std::string::npos) << names;
    EXPECT_NE(names.find("b.slangp;"), std::string::npos) << names;
    EXPECT_EQ(names.find("c.cg"), std::string::npos) << names;
    EXPECT_EQ(names.find("d.txt"), std::string::npos) << names;
    qvtest::set_video_caps(0);
    // Core libraries are listed by their extension on this platform.
    std::ofstream(dir + "/core.so") << "x";
    l = dir_list_new_special(dir.c_str(), DIR_LIST_CORES, nullptr, false);
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->size, 1u);
    EXPECT_EQ(std::string(l->elems[0].data), dir + "/core.so");
    string_list_free(l);
    EXPECT_EQ(dir_list_new_special(dir.c_str(), DIR_LIST_NONE, nullptr, false), nullptr);
    EXPECT_EQ(dir_list_new_special(dir.c_str(), (dir_list_type)9, nullptr, false), nullptr);
}

TEST(Registry, NonblockStateAndSystemRates)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *s = host_settings();
    host_config_set_defaults();
    vst->current_video = &test_video;
    vst->video_data = &video_nonblock_calls;
    vst->video_active = true;
    st->input_nonblock = false;
    s->bools.video_vsync = false;
    driver_set_nonblock_state();
    EXPECT_TRUE(video_last_nonblock) << "vsync off presents without blocking";
    s->bools.video_vsync = true;
    driver_set_nonblock_state();
    EXPECT_FALSE(video_last_nonblock);

    st->av_info.timing.fps = 60.0;
    st->av_info.timing.sample_rate = 44100.0;
    driver_adjust_system_rates(st, false, 59.94f, 0.05f, false, 1);
    EXPECT_NEAR(audio_driver_get_input_rate(), 44100.0 * 59.94 / 60.0, 0.01);
    EXPECT_FALSE(video_driver_forced_nonblock());
    driver_adjust_system_rates(st, false, 120.0f, 0.05f, false, 1);
    EXPECT_DOUBLE_EQ(audio_driver_get_input_rate(), 44100.0);
    EXPECT_FALSE(video_driver_forced_nonblock());
    // A game faster than the display cannot rely on vsync.
    video_nonblock_calls = 0;
    driver_adjust_system_rates(st, false, 30.0f, 0.05f, false, 1);
    EXPECT_TRUE(video_driver_forced_nonblock());
    EXPECT_EQ(video_nonblock_calls, 1);
    EXPECT_TRUE(video_last_nonblock);
    driver_set_nonblock_state();
    EXPECT_TRUE(video_last_nonblock);

    driver_adjust_system_rates(st, false, 60.0f, 0.05f, false, 1);
    vst->current_video = nullptr;
    vst->video_data = nullptr;
    st->av_info.timing.fps = 0.0;
    st->av_info.timing.sample_rate = 0.0;
}

} // namespace

namespace
{

TEST_F(RunLoop, HardcoreModeDelaysPauseAndHasNoFrameAdvance)
{
    settings->bools.cheevos_enable = true;
    settings->bools.cheevos_hardcore_mode_enable = true;
    int64_t now = 1000000;
    // An unpause restarts the count of unpaused frames.
    st->paused = true;
    frame(now += 16000);
    st->paused = false;
    for (int f = 1; f <= 4; f++)
        frame(now += 16000);
    frame(now += 16000, BIND_PAUSE_TOGGLE);
    EXPECT_FALSE(st->paused) << "5th unpaused frame";
    for (int f = 6; f <= 20; f++)
        frame(now += 16000);
    frame(now += 16000, BIND_PAUSE_TOGGLE);
    EXPECT_TRUE(st->paused) << "21st unpaused frame";

    // Paused, frame advance does nothing in hardcore mode and runs one frame otherwise.
    struct
    {
        bool hardcore;
        run_loop_state expected;
    } cases[] = {{true, RUN_LOOP_POLLED_AND_SLEEP}, {false, RUN_LOOP_ITERATE}};
    for (const auto &c : cases)
    {
        settings->bools.cheevos_hardcore_mode_enable = c.hardcore;
        frame(now += 16000);
        EXPECT_EQ(frame(now += 16000, BIND_FRAMEADVANCE), c.expected) << c.hardcore;
        EXPECT_TRUE(st->paused);
    }
    settings->bools.cheevos_enable = false;
    settings->bools.cheevos_hardcore_mode_enable = false;
}

TEST(MaxFrames, ScreenshotIsTakenBeforeExiting)
{
    std::string dir = std::string(std::getenv("HOME")) + "/maxframes";
    mkdir(dir.c_str(), 0755);
    {
        std::ofstream content(dir + "/content.bin", std::ios::binary);
        content << std::string(1000, 'x');
    }
    std::string shot = dir + "/shot.png";
    std::string cmd = "cd '" + dir +
                      "' && DISPLAY= WAYLAND_DISPLAY= '" QUORVANE_APP "' -L '" TESTCORE_PATH
                      "' content.bin --max-frames=3 --max-frames-ss --max-frames-ss-path='" +
                      shot + "' >out.txt 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream png(shot, std::ios::binary);
    ASSERT_TRUE(png.good()) << "no screenshot at " << shot;
    char sig[8] = {};
    png.read(sig, 8);
    EXPECT_EQ(std::string(sig + 1, 3), "PNG");
}

} // namespace

namespace
{

TEST_F(RunLoop, OverlayUpInhibitsSelectAndCancelWhileTheMenuIsShown)
{
    settings->bools.input_overlay_enable = true;
    settings->bools.input_overlay_hide_in_menu = true;
    input_overlay_set_ptr((input_overlay_t *)std::calloc(1, sizeof(input_overlay_t)));
    menu_state_enter();
    EXPECT_TRUE(menu_state_get_ptr()->select_inhibit);
    EXPECT_TRUE(menu_state_get_ptr()->cancel_inhibit);
    menu_state_leave(true);
    EXPECT_FALSE(menu_state_get_ptr()->select_inhibit);
    EXPECT_FALSE(menu_state_get_ptr()->cancel_inhibit);
    input_overlay_free(input_overlay_get_ptr());
    // Without an overlay nothing is inhibited.
    menu_state_enter();
    EXPECT_FALSE(menu_state_get_ptr()->select_inhibit);
}

TEST_F(RunLoop, PendingQuickMenuOpensOnTheNextMenuFrame)
{
    menu_state_enter();
    ASSERT_TRUE(menu_driver_request(MENU_REQ_PENDING_QUICK_MENU, nullptr));
    frame(1000000);
    EXPECT_STREQ(menu_entries_get_label(), "quick_menu");
    EXPECT_EQ(menu_state_get_ptr()->selection_ptr, 0u);
    EXPECT_FALSE(menu_state_get_ptr()->pending_quick_menu);
    EXPECT_TRUE(st->menu_alive);
}

} // namespace

namespace
{

void core_key_event(bool, unsigned, uint32_t, uint16_t) {}

TEST_F(RunLoop, MenuOwnsTheKeyboardAndGivesTheCoresCallbackBack)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    chs->key_event_cb = core_key_event;
    menu_state_enter();
    EXPECT_EQ(chs->key_event_cb, menu_input_key_event);
    // Entering again while up keeps the core's callback saved.
    menu_driver_toggle(menu_handle_get(), settings, true, &chs->key_event_cb,
                       &chs->key_event_cb_saved);
    menu_state_leave(false);
    EXPECT_EQ(chs->key_event_cb, core_key_event);
    chs->key_event_cb = nullptr;
    chs->key_event_cb_saved = nullptr;
}

} // namespace
