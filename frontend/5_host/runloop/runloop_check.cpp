// The per-frame check: gathers the pressed hotkeys (and, with the menu up, the menu keyboard),
// flushes input, decides quitting, runs the menu frame, and turns hotkey presses into commands.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/ui_notice.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_state.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/commands/command_interface.h"
#include "5_host/content/screenshot.h"
#include "5_host/content/task_content.h"
#include "5_host/drivers/drivers.h"
#include "5_host/netplay/netplay.h"
#include "5_host/runloop/lifecycle.h"
#include "5_host/runloop/runloop.h"
#include "5_host/session/core_session.h"
#include "5_host/session/environment.h"
#include "5_host/state/rewind.h"
#include "5_host/state/task_save.h"

// ---- Button combos ----------------------------------------------------------------------------

struct hold_timer
{
    // True while a countdown runs. The value in end counts only then, since both release and
    // firing reset it to 0.
    bool started;
    bool finished;
    int64_t current;
    // Microseconds left at the last held check. It is 0 or negative in the check that fires.
    int64_t left;
    int64_t end;
};

// The low 16 bits of the pressed set, stored by gather_pressed and read by the combo tests below.
static uint32_t last_joypad_bits;
// One timer for each button. Only the timer of the combo being tested moves, since
// input_combo_pressed calls combo_hold for that case alone.
static hold_timer hold_start_timer;
static hold_timer hold_select_timer;

void input_combo_set_last_pressed(uint32_t joypad_bits)
{
    last_joypad_bits = joypad_bits;
}

// Returns true in the single check where the button has been down for two seconds. Held from now =
// 1000000, end becomes 3000000: a check at 2999999 has 1 left and returns false, and one at
// 3000000 has 0 left and returns true.
static bool combo_hold(hold_timer *t, unsigned button, int64_t now)
{
    // A release drops the countdown, so a hold broken after 1.9 seconds starts over with the full
    // two seconds.
    if (!(last_joypad_bits & (1u << button)))
    {
        t->started = false;
        t->finished = false;
        t->end = 0;
        return false;
    }
    if (!t->started)
    {
        t->started = true;
        t->finished = false;
        t->end = now + 2000000;
    }
    t->current = now;
    t->left = t->end - now;
    if (!t->finished && t->left <= 0)
    {
        // Stopped: a button still held starts the timer again on the next frame.
        t->started = false;
        t->finished = false;
        t->end = 0;
        // True lasts one check, so a button that stays down fires again roughly two seconds later,
        // not on each frame in between.
        return true;
    }
    return false;
}

// Works from the bits stored by input_combo_set_last_pressed, so that call must come first in the
// same check. Plain combos stay true for as long as their buttons are down, while the two hold
// combos are true for one check at a time. An unknown combo value gives false.
bool input_combo_pressed(unsigned combo, int64_t now)
{
    // Asks only that the listed buttons are down. Others held at the same time do not spoil the
    // combo.
    auto held = [](std::initializer_list<unsigned> buttons)
    {
        for (unsigned b : buttons)
            if (!(last_joypad_bits & (1u << b)))
                return false;
        return true;
    };
    switch (combo)
    {
        case INPUT_COMBO_DOWN_Y_L_R:
            return held({BIND_DOWN, BIND_Y, BIND_L, BIND_R});
        case INPUT_COMBO_L3_R3:
            return held({BIND_L3, BIND_R3});
        case INPUT_COMBO_L1_R1_START_SELECT:
            return held({BIND_L, BIND_R, BIND_START, BIND_SELECT});
        case INPUT_COMBO_START_SELECT:
            return held({BIND_START, BIND_SELECT});
        case INPUT_COMBO_L3_R:
            return held({BIND_L3, BIND_R});
        case INPUT_COMBO_L_R:
            return held({BIND_L, BIND_R});
        case INPUT_COMBO_HOLD_START:
            return combo_hold(&hold_start_timer, BIND_START, now);
        case INPUT_COMBO_HOLD_SELECT:
            return combo_hold(&hold_select_timer, BIND_SELECT, now);
        case INPUT_COMBO_DOWN_SELECT:
            return held({BIND_DOWN, BIND_SELECT});
        case INPUT_COMBO_L2_R2:
            return held({BIND_L2, BIND_R2});
        default:
            break;
    }
    return false;
}

// ---- Remembered states --------------------------------------------------------------------------

// One remembered state per hotkey step: a step that is not reached keeps its state.
enum check_slot
{
    SLOT_FULLSCREEN,
    SLOT_GRAB_MOUSE,
    SLOT_OVERLAY_NEXT,
    SLOT_QUIT,
    SLOT_GAME_FOCUS,
    SLOT_UI_COMPANION,
    SLOT_CLOSE_CONTENT,
    SLOT_MENU_TOGGLE,
    SLOT_FPS,
    SLOT_NETPLAY_HOST,
    SLOT_SCREENSHOT,
    SLOT_MUTE,
    SLOT_OSK,
    SLOT_RECORDING,
    SLOT_STREAMING,
    SLOT_RUNAHEAD,
    SLOT_AI_SERVICE,
    SLOT_NETPLAY_WATCH,
    SLOT_FRAMEADVANCE,
    // The full screen key is read at two steps, here for the paused game. With one shared state,
    // check_screen_and_overlay would use up the press before check_pause could see it.
    SLOT_PAUSED_FULLSCREEN,
    SLOT_FAST_FORWARD,
    SLOT_FAST_FORWARD_HOLD,
    SLOT_STATE_SLOT_PLUS,
    SLOT_STATE_SLOT_MINUS,
    SLOT_SAVE_STATE,
    SLOT_LOAD_STATE,
    SLOT_SLOWMOTION,
    SLOT_SLOWMOTION_HOLD,
    SLOT_BSV_RECORD,
    SLOT_SHADER_NEXT,
    SLOT_SHADER_PREV,
    SLOT_DISK_EJECT,
    SLOT_DISK_NEXT,
    SLOT_DISK_PREV,
    SLOT_RESET,
    SLOT_CHEAT_PLUS,
    SLOT_CHEAT_MINUS,
    SLOT_CHEAT_TOGGLE,
    // Sizes the remembered array, so it has to stay last.
    SLOT_COUNT
};

// Starts all false, so a key already down at the first check that reaches its step counts as a
// press.
static bool remembered[SLOT_COUNT];
static int64_t quit_prev_press_time;
// Keeps the first quit press from passing as a second one: quit_prev_press_time starts at 0, and
// with now below 3000000 the time test alone would accept it.
static bool quit_has_pressed;
// Starts true, so beginning without the focus is handled as a focus loss and pauses the game.
static bool prev_focused = true;
// The game is paused because the window lost the focus (and was not paused before): only such a
// pause ends when the focus comes back, or when focus losses stop pausing (netplay begins).
static bool paused_by_focus_loss;
// Holds the pause key as check_pause altered it (masked in hardcore mode, or set by a frame
// advance), not the raw bit. That is why it has no entry in remembered.
static bool prev_pause_pressed;
static unsigned unpaused_frames;
// Starts false, so a gamepad found by the first check is seen as newly connected and frees the
// overlay.
static bool overlay_gamepad_connected;
static bool overlay_restore_pending;
// Both sizes start at 0, so the first check with the overlay enabled and a real video size sets
// the layout.
static unsigned overlay_prev_width;
static unsigned overlay_prev_height;

struct check_timer
{
    bool started;
    bool finished;
    int64_t end;
};
// Set when a watched shader file changed and cleared when the reload is dispatched. Between the
// two, shader_watch_timer.end holds the deadline.
static bool shader_reload_pending;
static check_timer shader_watch_timer;

// The hotkey went from released to pressed since the last check that reached its step.
static bool pressed_once(const input_bits_t *bits, unsigned id, check_slot slot)
{
    bool now = input_bits_test(bits, id);
    bool fired = now && !remembered[slot];
    // Stored whether or not the press fired. If the step is skipped while the key is released and
    // pressed again, the old true remains and the new press is lost, so callers make this call
    // ahead of their other conditions.
    remembered[slot] = now;
    return fired;
}

// The held state differs from the last check that reached the step.
static bool changed(const input_bits_t *bits, unsigned id, check_slot slot)
{
    // Gives true on the press and again on the release, so a caller that flips a mode on each
    // change gets it for the length of the hold.
    bool now = input_bits_test(bits, id);
    bool differs = now != remembered[slot];
    remembered[slot] = now;
    return differs;
}

// ---- Menu keyboard ------------------------------------------------------------------------------

struct menu_key_row
{
    unsigned key;
    // The bit set in the pressed set while the key is down, before the OK/cancel swap.
    unsigned bit;
};

// Fixed keys of the menu; the keys bound to hotkeys have no keyboard bind in the binds so far.
static const menu_key_row menu_key_table[] = {
    {VEXAK_SPACE, BIND_START}, {VEXAK_SLASH, BIND_X},   {VEXAK_RSHIFT, BIND_SELECT},
    {VEXAK_RIGHT, BIND_RIGHT}, {VEXAK_LEFT, BIND_LEFT}, {VEXAK_DOWN, BIND_DOWN},
    {VEXAK_UP, BIND_UP},       {VEXAK_PAGEUP, BIND_L},  {VEXAK_PAGEDOWN, BIND_R},
    {VEXAK_BACKSPACE, BIND_B}, {VEXAK_RETURN, BIND_A},  {VEXAK_DELETE, BIND_Y},
};

static void menu_keyboard_gather(const input_state_t *ins, const settings_t *settings,
                                 input_bits_t *bits)
{
    // Without an input driver that can read keys, the bits gathered so far stay as they are.
    if (!ins->current_input || !ins->current_input->input_state)
        return;
    bool swap = settings->bools.menu_swap_ok_cancel_buttons;
    joypad_info_t info;
    input_joypad_info_for_port(0, &info);
    for (const menu_key_row &row : menu_key_table)
    {
        if (!ins->current_input->input_state(ins->input_data, ins->joypad, nullptr, &info,
                                             input_binds_table(), ins->keyboard_mapping_blocked, 0,
                                             VEXA_DEVICE_KEYBOARD, 0, row.key))
            continue;
        unsigned bit = row.bit;
        // With the swap on, Backspace sets BIND_A and Return sets BIND_B. The other rows keep the
        // bit from the table.
        if (swap && row.key == VEXAK_BACKSPACE)
            bit = BIND_A;
        else if (swap && row.key == VEXAK_RETURN)
            bit = BIND_B;
        // Bits are only added here, so a button already set by a hotkey or gamepad read stays set
        // when its key is up.
        input_bits_set(bits, bit);
    }
}

// Used just before returning RUN_LOOP_POLLED_AND_SLEEP, where the check itself does the poll. A
// missing callback is skipped.
static void core_poll(frontend_state_t *st)
{
    if (st->core_cb.poll)
        st->core_cb.poll();
}

// Starts with no hooks set. Each user below tests its own pointer before the call, so a partly
// filled set works too.
static run_loop_menu_hooks menu_hooks;

// Takes a copy of the struct, so the caller need not keep its own. Null removes all the hooks.
void run_loop_set_menu_hooks(const run_loop_menu_hooks *hooks)
{
    menu_hooks = hooks ? *hooks : run_loop_menu_hooks{};
}

// The hook is not asked while the menu is down, and a missing hook means not idle.
bool run_loop_menu_idle(const frontend_state_t *st, int64_t now)
{
    return st->menu_alive && menu_hooks.idle && menu_hooks.idle(now);
}

// Microseconds one menu frame should take, 0 meaning no wait. Idle is tested first, so an idle
// menu keeps ten frames a second even with throttling off. A 60 fps core at ratio 2 gives 120 fps
// and 8333, and an unknown rate falls back to 60 fps and 16667.
int64_t run_loop_menu_frame_time(bool idle, bool throttle, double core_fps, float ratio)
{
    if (idle)
        return 100000;
    if (!throttle)
        return 0;
    double fps = core_fps > 0.0 ? core_fps : 60.0;
    // A ratio of 1 or less is ignored, so it can speed the menu up but not slow it down.
    if (ratio > 1.0f)
        fps *= ratio;
    return (int64_t)std::llround(1000000.0 / fps);
}

// Microseconds for one core frame, or 0 when no pacing is wanted here. A limit already in force
// wins. Otherwise pacing needs held_back, or null video without fast motion. A 50 fps core that is
// held back gives 20000.
int64_t run_loop_core_pace_time(bool held_back, bool fastmotion, bool null_video, int64_t limit,
                                double core_fps)
{
    // Written as a negated test so that a NaN rate is turned away along with zero and negative
    // ones, before the division.
    if (limit != 0 || !(core_fps > 0.0) || !(held_back || (null_video && !fastmotion)))
        return 0;
    return (int64_t)std::lroundf((float)(1000000.0 / core_fps));
}

// Reports false when no hook is set, the same answer as when the hook itself reports failure.
bool run_loop_menu_driver_select(const settings_t *settings, bool verbose)
{
    return menu_hooks.select_driver && menu_hooks.select_driver(settings, verbose);
}

void run_loop_menu_driver_forget(void)
{
    if (menu_hooks.forget_driver)
        menu_hooks.forget_driver();
}

// ---- Timers -------------------------------------------------------------------------------------

static void shader_watch_check(settings_t *settings, int64_t now)
{
    // Leaves a pending reload as it is. If watching is turned on again after the deadline has
    // passed, the reload goes out in that same check.
    if (!settings->bools.video_shader_watch_files)
        return;
    if (video_shader_watch_poll())
    {
        shader_reload_pending = true;
        // Only the first change of a burst sets the deadline, and later ones do not push it back.
        // Changes at 0 and 400000 give one reload, in the first check at or after 500000.
        if (!shader_watch_timer.started)
        {
            shader_watch_timer.started = true;
            shader_watch_timer.finished = false;
            shader_watch_timer.end = now + 500000;
        }
    }
    if (shader_reload_pending)
    {
        int64_t left = shader_watch_timer.end - now;
        if (!shader_watch_timer.finished && left <= 0)
        {
            shader_watch_timer.finished = true;
            // Cleared with the pending flag, so a change noticed after this reload starts a new
            // half second of its own.
            shader_watch_timer.started = false;
            shader_watch_timer.end = 0;
            shader_reload_pending = false;
            command_dispatch(COMMAND_SHADERS_APPLY, nullptr);
        }
    }
    else if (shader_watch_timer.finished)
        // Ready for the next burst of changes.
        shader_watch_timer.finished = false;
}

bool run_loop_focus_loss_pauses(const frontend_state_t *, const settings_t *settings)
{
    // With netplay on, the caller treats the window as focused. A game paused by a focus loss
    // therefore resumes through check_pause, even if the window is still in the background.
    return settings->bools.pause_nonactive && !netplay_state_get_ptr()->netplay_enabled &&
           !netplay_is_reentered();
}

// ---- The check ----------------------------------------------------------------------------------

// ---- The per-frame check, section by section ---------------------------------------------------

// Gathers the pressed set: the command interfaces' presses, the hotkeys, the menu's keys and the
// gamepad combo, then the input flush.
static void gather_pressed(frontend_state_t *st, const settings_t *settings, int64_t now,
                           input_bits_t *bits)
{
    // Cleared at the start of each check, so a block has to be set again to last into the next
    // one.
    input_state_get_ptr()->block_core_input = false;
    input_bits_clear(bits);
    // Menu input is gathered separately when unified controls are off. An open keyboard dialog
    // forces this mode even with them on.
    bool menu_input_mode =
        st->menu_alive && (!settings->bools.menu_unified_controls || st->menu_dialog_keyboard);

    // Has to run before the command presses are fetched, because the interfaces deliver theirs
    // through input_driver_press_bind during this poll. The separate copy in commanded lets the
    // flush below tell requests from held keys.
    cmd_iface_poll_all(command_state_get_ptr()->command_handles, input_driver_press_bind);
    input_bits_t commanded;
    input_driver_get_command_presses(&commanded);
    // The menu's keys are read as the hotkeys are: the presses since the last check. Read from
    // the core's last poll, a key the core's frame behind the menu had seen still counted as held
    // one check after its release, and a press in the next one was no new press.
    input_driver_hotkey_reads(true);
    input_driver_get_pressed_hotkeys(menu_input_mode, settings->uints.input_hotkey_block_delay,
                                     bits);
    // While the keyboard dialog is open the fixed menu keys are not read, so a Return or Backspace
    // meant for the dialog does not also set BIND_A or BIND_B here.
    if (menu_input_mode && !st->menu_dialog_keyboard)
        menu_keyboard_gather(input_state_get_ptr(), settings, bits);
    // Pairs with the call that passes true above. An early return put between them would leave
    // this read mode on for later input reads.
    input_driver_hotkey_reads(false);

    // Taken after the menu keyboard was added, so its keys can complete a combo too: Page Up
    // counts as BIND_L. It must also come before the combo test, which reads what is stored here.
    input_combo_set_last_pressed(bits->data[0] & 0xFFFFu);
    if (settings->uints.input_menu_toggle_gamepad_combo != 0 &&
        input_combo_pressed(settings->uints.input_menu_toggle_gamepad_combo, now))
        input_bits_set(bits, BIND_MENU_TOGGLE);

    // Input flush. Commands are requests, not keys still held from before: they pass through it.
    if (st->flush_input_frames > 0)
    {
        // Command presses are taken out of this copy, so a stream of commands cannot keep the
        // flush from ending.
        input_bits_t held = *bits;
        for (unsigned w = 0; w < 8; w++)
            held.data[w] &= ~commanded.data[w];
        bool any = input_bits_any(&held);
        // Counts only the checks in which no key is held. From 2, a free check leaves 1 and still
        // masks, and the next one leaves 0 and lets the bits through. A key held down keeps the
        // count where it is.
        if (!any)
            st->flush_input_frames--;
        if (any || st->flush_input_frames > 0)
        {
            input_bits_clear(bits);
            for (unsigned w = 0; w < 8; w++)
                bits->data[w] = commanded.data[w];
            // A pause key held through the flush does not toggle when the flush ends.
            if (st->paused)
                input_bits_set(bits, BIND_PAUSE_TOGGLE);
        }
    }
}

// Full screen, mouse grab and the overlay.
static void check_screen_and_overlay(frontend_state_t *st, settings_t *settings,
                                     const input_bits_t *bits)
{
    // The press is read before the pause test so that its slot follows the key even when nothing
    // is dispatched. With the game paused and the menu down, check_pause handles this key instead.
    if (pressed_once(bits, BIND_FULLSCREEN_TOGGLE, SLOT_FULLSCREEN) &&
        (!st->paused || st->menu_alive))
        command_dispatch(COMMAND_FULLSCREEN_TOGGLE, nullptr);
    if (pressed_once(bits, BIND_GRAB_MOUSE_TOGGLE, SLOT_GRAB_MOUSE))
        command_dispatch(COMMAND_GRAB_MOUSE_TOGGLE, nullptr);

    if (settings->bools.input_overlay_enable)
    {
        if (settings->bools.input_overlay_hide_when_gamepad_connected)
        {
            const input_device_info_t *dev = input_device_info_get(0);
            bool connected = dev && dev->name[0];
            // Acts on a change only, so the overlay is not freed or built again on each check.
            if (connected != overlay_gamepad_connected)
            {
                if (connected)
                    input_overlay_free(input_overlay_get_ptr());
                else
                    input_overlay_init(st);
            }
            overlay_gamepad_connected = connected;
        }
        if (pressed_once(bits, BIND_OVERLAY_NEXT, SLOT_OVERLAY_NEXT))
        {
            bool check_rotation = true;
            command_dispatch(COMMAND_OVERLAY_NEXT, &check_rotation);
        }
        // While osk_linefeed is set the restore is only noted. Once it clears, the overlay is
        // built again a single time, or not at all if it is hidden in the menu. The note is
        // dropped in both cases.
        if (runloop_state_get_ptr()->osk_linefeed)
            overlay_restore_pending = true;
        else if (overlay_restore_pending)
        {
            if (!settings->bools.input_overlay_hide_in_menu)
                input_overlay_init(st);
            overlay_restore_pending = false;
        }
        if (st->video_width != overlay_prev_width || st->video_height != overlay_prev_height)
        {
            command_dispatch(COMMAND_OVERLAY_SET_LAYOUT, nullptr);
            if (settings->bools.input_overlay_auto_rotate)
                input_overlay_auto_rotate(settings->bools.input_overlay_enable,
                                          input_overlay_get_ptr());
            // Saved after the layout command, so one size change leads to one new layout.
            overlay_prev_width = st->video_width;
            overlay_prev_height = st->video_height;
        }
    }
}

// The quit key: true when its press counts (the second within three seconds when asked for).
static bool check_quit_key(const settings_t *settings, const input_bits_t *bits, int64_t now)
{
    bool quit_counted = false;
    if (pressed_once(bits, BIND_QUIT, SLOT_QUIT))
    {
        // With two presses asked for, presses at 10 s and 12 s quit. Presses at 10 s and 13 s do
        // not, as the gap must be under 3000000; the second one shows the message again and opens
        // a new window.
        if (!settings->bools.quit_press_twice ||
            (quit_has_pressed && now - quit_prev_press_time < 3000000))
            quit_counted = true;
        else
        {
            float rate = 0.0f;
            core_environment_callback(VEXA_ENVIRONMENT_GET_TARGET_REFRESH_RATE, &rate);
            // The duration is three seconds counted in frames: a 60 Hz display gives 180.
            osd_msg_push(msg_text_get(MSG_ID_PRESS_AGAIN_TO_QUIT), 1,
                         (unsigned)(rate * 3000000.0f / 1000000.0f), true, nullptr, 0, 0);
        }
        quit_has_pressed = true;
        // Stored at each press, so the window runs from the latest press and not from the first.
        quit_prev_press_time = now;
    }
    return quit_counted;
}

// Time to exit (a shutdown asked for, the quit key, a closed window, the frame limit): true when
// the frontend quits; a core that shut itself down may restart without content instead.
static bool check_exit(frontend_state_t *st, settings_t *settings, const input_bits_t *bits,
                       uint64_t frame_count, bool alive, bool quit_counted)
{
    // A limit of 0 means there is none, and without this test the very first frame would reach it.
    bool max_frames_reached = st->max_frames != 0 && frame_count >= st->max_frames;
    if (st->shutdown_requested || quit_counted || !alive || max_frames_reached)
    {
        // Only the frame limit takes this picture, not the other reasons to exit. A failure is
        // logged and the exit goes on.
        if (max_frames_reached && runloop_state_get_ptr()->max_frames_screenshot)
        {
            log_info("Taking a screenshot before exiting...\n");
            // Without a path of its own, the picture is named after st->path_basename and goes to
            // the screenshot directory. The same flag tells screenshot_take which of the two it
            // was given.
            bool full_path = runloop_state_get_ptr()->max_frames_screenshot_path[0] != '\0';
            if (!screenshot_take(
                    settings->paths.screenshot_directory,
                    full_path ? runloop_state_get_ptr()->max_frames_screenshot_path
                              : st->path_basename,
                    false, video_state_get_ptr()->frame_cache_data == VEXA_HW_FRAME_BUFFER_VALID,
                    full_path, false))
                log_error("Could not take a screenshot before exiting.\n");
        }
        bool restarted = false;
        // Only a shutdown asked for by the core itself, with the setting on, is turned into a
        // restart.
        if (session_state_get_ptr()->core_shutdown_requested &&
            settings->bools.load_dummy_on_core_shutdown)
        {
            content_load_info empty;
            std::memset(&empty, 0, sizeof(empty));
            // The restart runs with the shutdown flags cleared, so that it is not taken for a quit.
            st->shutdown_requested = false;
            session_state_get_ptr()->core_shutdown_requested = false;
            if (content_restart_without_content(&empty))
            {
                // After a successful restart the function returns false, so the check carries on
                // this frame instead of returning RUN_LOOP_QUIT.
                st->core_running = false;
                restarted = true;
            }
            else
                st->shutdown_requested = true;
        }
        if (!restarted)
        {
            remembered[SLOT_QUIT] = input_bits_test(bits, BIND_QUIT);
            st->core_running = false;
            frontend_quit();
            return true;
        }
    }
    return false;
}

// Animations and the widgets.
static void update_animations(frontend_state_t *st, settings_t *settings, int64_t now)
{
    anim_update(now, settings->bools.menu_timedate_enable, settings->floats.menu_ticker_speed,
                st->video_width, st->video_height);
    // The widgets are told the video is threaded only while hw_render_context_type is 0, whatever
    // st->video_threaded says.
    bool threaded = st->video_threaded && video_state_get_ptr()->hw_render_context_type == 0;
    if (st->widgets_active)
    {
        // The message lock is held for the whole widget pass, so a path that leaves early would
        // have to unlock it first.
        osd_msg_lock();
        widgets_iterate(
            widgets_state_get(), display_state_get(), settings, st->video_width, st->video_height,
            settings->bools.video_fullscreen || video_state_get_ptr()->fullscreen_forced,
            settings->paths.assets_directory, settings->paths.video_font_path, threaded);
        osd_msg_unlock();
    }
}

// Game focus, UI companion, close content.
static void check_focus_companion_close(const input_bits_t *bits)
{
    if (pressed_once(bits, BIND_GAME_FOCUS_TOGGLE, SLOT_GAME_FOCUS))
    {
        int mode = 2;
        command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &mode);
    }
    if (pressed_once(bits, BIND_UI_COMPANION_TOGGLE, SLOT_UI_COMPANION))
        command_dispatch(COMMAND_UI_COMPANION_TOGGLE, nullptr);
    if (pressed_once(bits, BIND_CLOSE_CONTENT, SLOT_CLOSE_CONTENT))
        command_dispatch(COMMAND_CLOSE_CONTENT_REQUEST, nullptr);
}

// Menu toggle, with F1 as the menu saw it.
static void check_menu_toggle(frontend_state_t *st, const settings_t *settings,
                              const input_bits_t *bits)
{
    // The edge is worked out by hand because it matters in one branch only, while the remembered
    // state has to follow the key through all of them.
    bool toggle_held = input_bits_test(bits, BIND_MENU_TOGGLE);
    bool toggle_edge = toggle_held && !remembered[SLOT_MENU_TOGGLE];
    // With the "null" menu driver the toggle key does nothing.
    bool menu_usable = std::strcmp(settings->arrays.menu_driver, "null") != 0;
    // A dummy core has no game to go back to. While it is loaded the menu is shown whenever it is
    // down, and neither F1 nor the toggle key hides it.
    bool dummy = st->core_type == CORE_TYPE_DUMMY;
    uint8_t &f1 = st->menu_key_state[VEXAK_F1];
    if (f1 == 1)
    {
        if (st->menu_alive && st->is_inited && !dummy)
        {
            ui_notice(UI_NOTICE_HIDE);
            // Turns 1 into 2, so one press of F1 hides the menu once. With a real core loaded, the
            // last branch turns 2 into 0 at the next check, and a toggle press seen while the
            // value is 2 is not acted on.
            f1 = (uint8_t)((f1 & 1) << 1);
        }
    }
    else if ((f1 == 0 && toggle_edge && menu_usable) || dummy)
    {
        if (st->menu_alive)
        {
            if (st->is_inited && !dummy)
                ui_notice(UI_NOTICE_HIDE);
        }
        else
            ui_notice(UI_NOTICE_SHOW);
    }
    else
        f1 = (uint8_t)((f1 & 1) << 1);
    remembered[SLOT_MENU_TOGGLE] = toggle_held;
}

// One-press commands, volume and netplay watching.
static void check_press_commands(const input_bits_t *bits)
{
    static const struct
    {
        unsigned bind;
        check_slot slot;
        command_id cmd;
    } press_commands[] = {
        {BIND_SCREENSHOT, SLOT_SCREENSHOT, COMMAND_TAKE_SCREENSHOT},
        {BIND_MUTE, SLOT_MUTE, COMMAND_AUDIO_MUTE_TOGGLE},
        {BIND_OSK, SLOT_OSK, COMMAND_OSK_TOGGLE},
        {BIND_RECORDING_TOGGLE, SLOT_RECORDING, COMMAND_RECORDING_TOGGLE},
        {BIND_STREAMING_TOGGLE, SLOT_STREAMING, COMMAND_STREAMING_TOGGLE},
        {BIND_RUNAHEAD_TOGGLE, SLOT_RUNAHEAD, COMMAND_RUNAHEAD_TOGGLE},
        {BIND_AI_SERVICE, SLOT_AI_SERVICE, COMMAND_AI_SERVICE},
    };
    // Several keys pressed in one check are all dispatched, in the order of the table.
    for (const auto &pc : press_commands)
        if (pressed_once(bits, pc.bind, pc.slot))
            command_dispatch(pc.cmd, nullptr);
    // Volume remembers no state, so a held key sends the command in each check and the level keeps
    // moving. With both keys held, up wins.
    if (input_bits_test(bits, BIND_VOLUME_UP))
        command_dispatch(COMMAND_VOLUME_UP, nullptr);
    else if (input_bits_test(bits, BIND_VOLUME_DOWN))
        command_dispatch(COMMAND_VOLUME_DOWN, nullptr);
    if (pressed_once(bits, BIND_NETPLAY_GAME_WATCH, SLOT_NETPLAY_WATCH))
        command_dispatch(COMMAND_NETPLAY_GAME_WATCH, nullptr);
}

// Pause and frame advance (in hardcore mode no frame advance, and a pause only from the 21st
// unpaused frame on): whether the core runs this frame.
static bool check_pause(frontend_state_t *st, const input_bits_t *bits, bool focused, bool hardcore)
{
    bool pause_pressed = input_bits_test(bits, BIND_PAUSE_TOGGLE);
    // Read before hardcore mode discards it, so the slot still follows the key. Elsewhere a press
    // pauses a running game and lets a paused one run a single frame.
    bool advance = pressed_once(bits, BIND_FRAMEADVANCE, SLOT_FRAMEADVANCE);
    if (hardcore)
    {
        // No frame advance, and a pause only from the 21st unpaused frame on.
        advance = false;
        if (!st->paused)
        {
            // The count goes from 0 to 20 over twenty checks that each mask the key, and a paused
            // check puts it back to 0. The masked value is also what prev_pause_pressed stores, so
            // a key held all along pauses on the 21st check.
            if (unpaused_frames < 20)
            {
                unpaused_frames++;
                pause_pressed = false;
            }
        }
        else
            unpaused_frames = 0;
    }
    else if (!st->paused && advance)
        pause_pressed = true;
    // If something else resumed the game, the mark is dropped, so a later pause by hand is not
    // undone when the focus returns.
    if (!st->paused)
        paused_by_focus_loss = false;
    if (focused)
    {
        // Only a new press toggles; a held key does not flip the pause in each check. It is tested
        // before the return of the focus, so a press in that check decides and the automatic
        // resume is skipped.
        if (pause_pressed && !prev_pause_pressed)
        {
            command_dispatch(COMMAND_PAUSE_TOGGLE, nullptr);
            paused_by_focus_loss = false;
        }
        else if (!prev_focused && paused_by_focus_loss)
        {
            // A game paused by hand stays paused.
            command_dispatch(COMMAND_UNPAUSE, nullptr);
            paused_by_focus_loss = false;
        }
    }
    else if (prev_focused)
    {
        // Noted before the command is sent. Afterwards a game the user had paused could not be
        // told from one paused here.
        paused_by_focus_loss = !st->paused;
        command_dispatch(COMMAND_PAUSE, nullptr);
    }
    prev_focused = focused;
    prev_pause_pressed = pause_pressed;
    if (st->widgets_active)
        widgets_state_get()->paused = st->paused;
    if (st->paused)
    {
        if (pressed_once(bits, BIND_FULLSCREEN_TOGGLE, SLOT_PAUSED_FULLSCREEN))
        {
            bool arg = !st->idle;
            command_dispatch(COMMAND_FULLSCREEN_TOGGLE, &arg);
        }
        // From here on the value means that the core runs this frame. A paused game still runs
        // when frame advance was just pressed or rewind is held.
        if (!advance && !input_bits_test(bits, BIND_REWIND))
            focused = false;
    }
    return focused;
}

// Fast-forward.
static void check_fast_forward(frontend_state_t *st, settings_t *settings, const input_bits_t *bits)
{
    // While toggling is inhibited the two slots are not read, so they keep the state from before.
    if (!session_state_get_ptr()->ff_override.inhibit_toggle)
    {
        bool ff_press = pressed_once(bits, BIND_FAST_FORWARD, SLOT_FAST_FORWARD);
        bool ff_hold = changed(bits, BIND_FAST_FORWARD_HOLD, SLOT_FAST_FORWARD_HOLD);
        // A press and a hold change in the same check flip the mode once, not twice. As the hold
        // key flips instead of setting, holding it while fast-forward is already on turns it off
        // until the release.
        if (ff_press || ff_hold)
        {
            if (st->input_nonblock)
            {
                st->input_nonblock = false;
                st->fastmotion = false;
                st->fastforward_after_frames = 1;
            }
            else
            {
                st->input_nonblock = true;
                st->fastmotion = true;
            }
            // Takes no arguments, so the flags above must be set before the call.
            driver_set_nonblock_state();
            if (!st->fastmotion && settings->bools.frame_time_counter_reset_after_fastforwarding)
                video_state_get_ptr()->frame_time_count = 0;
        }
    }
    // An override that fast-forwards without wanting a notice hides the widget. Otherwise the
    // state goes to the widget, or, without widgets, to a short message renewed in each check.
    if (session_state_get_ptr()->ff_override.fastforward &&
        !session_state_get_ptr()->ff_override.notification)
        widgets_state_get()->fast_forward = false;
    else if (st->widgets_active)
        widgets_state_get()->fast_forward =
            settings->bools.notification_show_fast_forward && st->fastmotion;
    else if (st->fastmotion && settings->bools.notification_show_fast_forward)
        osd_msg_push(msg_text_get(MSG_ID_WIDGET_FAST_FORWARD), 1, 1, false, nullptr, 0, 0);
}

// One step of the state slot, shown.
static void step_state_slot(settings_t *settings, int step)
{
    // Stepping down stops at slot 0, and the settings are marked as modified only when the number
    // changes. The message below is shown either way, so a press at the limit still gets an
    // answer.
    if (step > 0 || settings->ints.state_slot > 0)
    {
        settings->ints.state_slot += step;
        settings->modified = true;
    }
    char msg[128];
    std::snprintf(msg, sizeof(msg), "%s: %d", msg_text_get(MSG_ID_STATE_SLOT),
                  settings->ints.state_slot);
    osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
    log_info("%s\n", msg);
}

// State slots, save and load. Keys pressed in one check each act, in turn (a step up and one
// down pressed together come back to the slot).
static void check_state_slots(settings_t *settings, const input_bits_t *bits)
{
    bool plus = pressed_once(bits, BIND_STATE_SLOT_PLUS, SLOT_STATE_SLOT_PLUS);
    bool minus = pressed_once(bits, BIND_STATE_SLOT_MINUS, SLOT_STATE_SLOT_MINUS);
    if (plus)
        step_state_slot(settings, 1);
    // Down must act after up. From slot 0, up then down gives 1 and then 0, whereas down first
    // would be refused and the slot would end at 1.
    if (minus)
        step_state_slot(settings, -1);
    // The slot has already been stepped, so a save or load pressed in the same check is dispatched
    // with the new number in the settings. Save goes before load.
    if (pressed_once(bits, BIND_SAVE_STATE, SLOT_SAVE_STATE))
        command_dispatch(COMMAND_SAVE_STATE, nullptr);
    if (pressed_once(bits, BIND_LOAD_STATE, SLOT_LOAD_STATE))
        command_dispatch(COMMAND_LOAD_STATE, nullptr);
}

// Rewind and slow motion (not in hardcore mode).
static void check_rewind_and_slowmotion(frontend_state_t *st, settings_t *settings,
                                        const input_bits_t *bits)
{
    char msg[128] = "";
    unsigned duration = 0;
    // Called with the key up as well, since the held state is an argument. The text and duration
    // it fills in are used only when it reports rewinding and no widgets are active.
    bool rewinding = state_manager_check_rewind(
        rewind_state_get_ptr(), input_bits_test(bits, BIND_REWIND),
        settings->uints.rewind_granularity, st->paused, msg, sizeof(msg), &duration);
    if (st->widgets_active)
        widgets_state_get()->rewinding = rewinding;
    else if (rewinding)
        osd_msg_push(msg, 0, duration, true, nullptr, 0, 0);

    bool slow_press = pressed_once(bits, BIND_SLOWMOTION, SLOT_SLOWMOTION);
    bool slow_hold_changed = changed(bits, BIND_SLOWMOTION_HOLD, SLOT_SLOWMOTION_HOLD);
    // The toggle key flips the mode and wins over a hold change in the same check. The hold key
    // sets the mode to its own state, so letting it go ends slow motion even if the toggle key had
    // started it.
    if (slow_press)
        st->slowmotion = !st->slowmotion;
    else if (slow_hold_changed)
        st->slowmotion = input_bits_test(bits, BIND_SLOWMOTION_HOLD);
    if (st->widgets_active)
        widgets_state_get()->slow_motion = st->slowmotion;
    if (st->slowmotion)
    {
        if (settings->uints.video_black_frame_insertion != 0 && !st->idle)
            video_driver_redraw_cached_frame();
        // Pushed again in each check with a duration of 1, so the message goes away soon after
        // slow motion ends.
        if (!st->widgets_active)
            osd_msg_push(rewind_frame_is_reversed() ? msg_text_get(MSG_ID_SLOWMOTION_REWIND)
                                                    : msg_text_get(MSG_ID_WIDGET_SLOW_MOTION),
                         1, 1, false, nullptr, 0, 0);
    }
}

// Movie recording, shaders, disks, reset and cheats; keys pressed in one check each act.
static void check_misc_commands(const input_bits_t *bits)
{
    if (pressed_once(bits, BIND_BSV_RECORD_TOGGLE, SLOT_BSV_RECORD))
        command_dispatch(COMMAND_BSV_RECORD_TOGGLE, nullptr);
    if (pressed_once(bits, BIND_SHADER_NEXT, SLOT_SHADER_NEXT))
        command_dispatch(COMMAND_SHADER_NEXT, nullptr);
    if (pressed_once(bits, BIND_SHADER_PREV, SLOT_SHADER_PREV))
        command_dispatch(COMMAND_SHADER_PREV, nullptr);
    {
        bool eject = pressed_once(bits, BIND_DISK_EJECT_TOGGLE, SLOT_DISK_EJECT);
        bool next = pressed_once(bits, BIND_DISK_NEXT, SLOT_DISK_NEXT);
        bool prev = pressed_once(bits, BIND_DISK_PREV, SLOT_DISK_PREV);
        // Eject goes out ahead of the disk steps, so pressing both in one check opens or closes
        // the tray before the disk changes.
        if (eject)
            command_dispatch(COMMAND_DISK_EJECT_TOGGLE, nullptr);
        if (next)
            command_dispatch(COMMAND_DISK_NEXT, nullptr);
        if (prev)
            command_dispatch(COMMAND_DISK_PREV, nullptr);
    }
    if (pressed_once(bits, BIND_RESET, SLOT_RESET))
        command_dispatch(COMMAND_RESET, nullptr);
    {
        bool plus = pressed_once(bits, BIND_CHEAT_INDEX_PLUS, SLOT_CHEAT_PLUS);
        bool minus = pressed_once(bits, BIND_CHEAT_INDEX_MINUS, SLOT_CHEAT_MINUS);
        bool toggle = pressed_once(bits, BIND_CHEAT_TOGGLE, SLOT_CHEAT_TOGGLE);
        if (plus)
            command_dispatch(COMMAND_CHEAT_INDEX_PLUS, nullptr);
        if (minus)
            command_dispatch(COMMAND_CHEAT_INDEX_MINUS, nullptr);
        // Comes after the index steps, so a toggle pressed together with a step is dispatched once
        // the index command has been sent.
        if (toggle)
            command_dispatch(COMMAND_CHEAT_TOGGLE, nullptr);
    }
}

// Runs one check and tells the run loop what to do next. Each early return skips the later steps,
// whose hotkeys then keep their remembered state. The order matters: input is gathered first,
// quitting is decided before anything is drawn, and the pause is settled before the steps meant
// for a running core.
enum run_loop_state run_loop_check_state(frontend_state_t *st, settings_t *settings, int64_t now)
{
    input_bits_t bits;
    gather_pressed(st, settings, now, &bits);

    // The video driver's state.
    uint64_t frame_count = video_state_get_ptr()->video_frame_count;
    bool alive = video_driver_alive();
    bool focused = video_driver_focus();

    // While the menu is waiting for a key to bind, that key must not also act as a hotkey. The
    // steps reached see all keys as released, so one still held afterwards can count as a new
    // press.
    if (st->menu_binding)
        input_bits_clear(&bits);

    check_screen_and_overlay(st, settings, &bits);
    bool quit_counted = check_quit_key(settings, &bits, now);
    if (check_exit(st, settings, &bits, frame_count, alive, quit_counted))
        return RUN_LOOP_QUIT;
    // Runs ahead of the menu frame, so the menu draws with animation values for this moment.
    update_animations(st, settings, now);

    // The menu frame.
    if (st->menu_alive)
    {
        // With the menu up but no frame hook set, nothing would be drawn, so the loop polls and
        // sleeps instead.
        if (!menu_hooks.frame)
        {
            core_poll(st);
            return RUN_LOOP_POLLED_AND_SLEEP;
        }
        // Without the focus (or with the run loop idle) the menu's frame still drew and showed
        // its picture, and the check ends here: the menu's own pace holds it, as it does a
        // focused menu (ten frames a second when idle), not a bare 10 ms sleep, with which an
        // unfocused window drew a hundred frames a second.
        if (!menu_hooks.frame(st, settings, &bits, focused, now))
            return RUN_LOOP_MENU_ITERATE;
    }
    else if (st->idle)
    {
        core_poll(st);
        return RUN_LOOP_POLLED_AND_SLEEP;
    }

    check_focus_companion_close(&bits);
    check_menu_toggle(st, settings, &bits);

    // FPS display and netplay hosting.
    if (pressed_once(&bits, BIND_FPS_TOGGLE, SLOT_FPS))
        command_dispatch(COMMAND_FPS_TOGGLE, nullptr);
    if (pressed_once(&bits, BIND_NETPLAY_HOST_TOGGLE, SLOT_NETPLAY_HOST))
        command_dispatch(COMMAND_NETPLAY_HOST_TOGGLE, nullptr);

    // The menu is up: the core does not run.
    if (st->menu_alive)
    {
        // The ratio from an active fast-forward override is used if it is not negative. Otherwise
        // the one from the settings applies.
        float ratio = (session_state_get_ptr()->ff_override.fastforward &&
                       session_state_get_ptr()->ff_override.ratio >= 0.0f)
                          ? session_state_get_ptr()->ff_override.ratio
                          : settings->floats.fastforward_ratio;
        // An unthrottled menu with a ratio of 0 goes straight round again. Any other mix ends the
        // iteration normally.
        if (!settings->bools.menu_throttle_framerate && ratio == 0.0f)
            return RUN_LOOP_MENU_ITERATE;
        return RUN_LOOP_END;
    }

    // One-press commands, volume and netplay watching.
    focused = run_loop_focus_loss_pauses(st, settings) ? video_driver_focus() : true;
    // Placed before the pause check, so screenshots, mute and volume still work while the game is
    // paused.
    check_press_commands(&bits);

    // Read once, so the pause rules and the rewind step below work from the same answer within
    // this check.
    bool hardcore = cheevos_hardcore_active();
    focused = check_pause(st, &bits, focused, hardcore);

    // Not focused: sleep.
    if (!focused)
    {
        core_poll(st);
        return RUN_LOOP_POLLED_AND_SLEEP;
    }

    // From here on the core runs this frame, so state slots, disks, reset and cheats do not react
    // while the game stays paused.
    check_fast_forward(st, settings, &bits);
    check_state_slots(settings, &bits);
    if (!hardcore)
        check_rewind_and_slowmotion(st, settings, &bits);
    check_misc_commands(&bits);

    // Shader timers.
    shader_watch_check(settings, now);
    if (video_shader_delay_check(settings, now))
        return RUN_LOOP_ITERATE;
    return RUN_LOOP_ITERATE;
}
