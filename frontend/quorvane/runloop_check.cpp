// The per-frame check: gathers the pressed hotkeys, decides quitting, and turns presses into commands.
#include <bitset>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "quorvane/command_interface.h"
#include "quorvane/command.h"
#include "quorvane/content.h"
#include "quorvane/core_impl.h"
#include "quorvane/drivers.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/host_log.h"
#include "quorvane/host_msg.h"
#include "quorvane/lifecycle.h"
#include "quorvane/menu_state.h"
#include "quorvane/osd_msg.h"
#include "quorvane/rewind.h"
#include "quorvane/runloop.h"
#include "quorvane/runloop_binds.h"

// Runs once per frame to turn raw input into frontend actions. run_loop_check_state gathers the
// pressed binds into a 256-bit set, filters it, then works down a fixed order: quit, idle, menu,
// pause, and last the hotkeys of a running core. Its return value tells the run loop whether to
// run a frame, sleep, iterate the menu or stop. Most actions fire on the press edge, found by
// comparing the set with the one kept from the frame before, so every return path stores the
// current set first. The combo functions feed the menu toggle from the joypad bits recorded
// earlier in the same frame.
typedef std::bitset<256> input_bits;

// Holds the set after filtering, not the raw input: binds dropped by the flush or by menu binding
// count as not held in the next frame.
static input_bits prev_bits;
// Starts true so that a first frame with focus does not send an unpause. It is updated only past
// the menu branch, so a focus change made while the menu is up is noticed after it closes.
static bool prev_focused = true;
static int64_t quit_prev_press_time;
static bool quit_has_pressed;

// State of one "hold this button" combo. end is a moment on the same clock as the now argument, in
// microseconds. Start and Select each have their own timer, so holding one does not disturb the
// other.
struct hold_timer
{
    bool started;
    bool finished;
    int64_t end;
};

// Bit n stands for button n, 0 to 15. It must be set for the current frame before a combo is
// tested.
static uint32_t last_joypad_bits;
static hold_timer hold_start_timer;
static hold_timer hold_select_timer;

void input_combo_set_last_pressed(uint32_t joypad_bits)
{
    last_joypad_bits = joypad_bits;
}

// True on the one call where the button has been down for two seconds. First seen held at 5000000,
// end becomes 7000000: a call at 6999000 gives false, one at 7000000 or later gives true. Releases
// are noticed only when this is called, so the timer depends on a call in each frame.
static bool combo_hold(hold_timer *t, unsigned button, int64_t now)
{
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
    if (!t->finished && t->end - now <= 0)
    {
        // Stopped: a button still held starts the timer again on the next frame.
        t->started = false;
        t->finished = false;
        t->end = 0;
        return true;
    }
    return false;
}

// The chords are true in every frame in which their buttons are down, and other buttons held as
// well do not spoil the match. Turning that into a single toggle is left to the press-edge test of
// the caller. now matters only to the two hold combos.
bool input_combo_pressed(unsigned combo, int64_t now)
{
    auto held = [](std::initializer_list<unsigned> buttons) {
        for (unsigned b : buttons)
            if (!(last_joypad_bits & (1u << b)))
                return false;
        return true;
    };
    enum
    {
        // Bit positions in the recorded joypad bits: L and R, 10 and 11, together need the mask
        // 0xC00.
        B = 0, Y = 1, SELECT = 2, START = 3, DOWN = 5, L = 10, R = 11, L2 = 12, R2 = 13, L3 = 14, R3 = 15
    };
    switch (combo)
    {
    case INPUT_COMBO_DOWN_Y_L_R:
        return held({DOWN, Y, L, R});
    case INPUT_COMBO_L3_R3:
        return held({L3, R3});
    case INPUT_COMBO_L1_R1_START_SELECT:
        return held({L, R, START, SELECT});
    case INPUT_COMBO_START_SELECT:
        return held({START, SELECT});
    case INPUT_COMBO_L3_R:
        return held({L3, R});
    case INPUT_COMBO_L_R:
        return held({L, R});
    case INPUT_COMBO_HOLD_START:
        return combo_hold(&hold_start_timer, START, now);
    case INPUT_COMBO_HOLD_SELECT:
        return combo_hold(&hold_select_timer, SELECT, now);
    case INPUT_COMBO_DOWN_SELECT:
        return held({DOWN, SELECT});
    case INPUT_COMBO_L2_R2:
        return held({L2, R2});
    default:
        break;
    }
    return false;
}

// The press edge: true only in the first frame of a held bind. id must be below 256, since
// bitset::test throws beyond that.
static bool pressed_now(const input_bits &bits, unsigned id)
{
    return bits.test(id) && !prev_bits.test(id);
}

enum run_loop_state run_loop_check_state(frontend_state_t *st, settings_t *settings, int64_t now)
{
    input_bits bits;
    st->block_core_input = false;

    // Polled ahead of the scan, so that binds pressed through the callback can count in this same
    // frame.
    cmd_iface_poll_all(st->command_handles, input_driver_press_bind);

    for (unsigned id = 0; id < 256; id++)
        if (input_driver_bind_pressed(id))
            bits.set(id);
    input_driver_clear_pressed();

    // Binds 0 to 15 are the joypad buttons, folded into one word for the combo test.
    uint32_t joypad = 0;
    for (unsigned b = 0; b < 16; b++)
        if (bits.test(b))
            joypad |= 1u << b;
    input_combo_set_last_pressed(joypad);
    // A setting of 0 turns the combo off. Otherwise it sets the menu toggle bind, so a combo and
    // the hotkey share one path and one edge test.
    if (settings->uints.input_menu_toggle_gamepad_combo != 0 &&
        input_combo_pressed(settings->uints.input_menu_toggle_gamepad_combo, now))
        bits.set(BIND_MENU_TOGGLE);

    // Swallows input until enough empty frames have passed. With a count of 2, a frame with a key
    // down leaves it at 2, and the next two empty frames bring it to 1 and 0.
    if (st->flush_input_frames > 0)
    {
        if (bits.none())
            st->flush_input_frames--;
        if (bits.any() || st->flush_input_frames > 0)
        {
            bits.reset();
            // With the bit also set in prev_bits, pause reads as still held, not as a new press,
            // which would end the pause.
            if (st->paused)
                bits.set(BIND_PAUSE_TOGGLE);
        }
    }

    uint64_t frame_count = st->video_frame_count;
    bool alive = video_driver_alive();
    bool focused = video_driver_focus();

    // While a key is being bound in the menu, no press may act as a hotkey, quit included.
    if (st->menu_binding)
        bits.reset();

    // Handled before the idle and menu returns below, so both work there too. Fullscreen is
    // ignored while paused outside the menu.
    if (pressed_now(bits, BIND_FULLSCREEN_TOGGLE) && (!st->paused || st->menu_alive))
        command_dispatch(COMMAND_FULLSCREEN_TOGGLE, nullptr);
    if (pressed_now(bits, BIND_GRAB_MOUSE_TOGGLE))
        command_dispatch(COMMAND_GRAB_MOUSE_TOGGLE, nullptr);

    bool quit_counted = false;
    if (pressed_now(bits, BIND_QUIT))
    {
        // With the press-twice setting, a press counts only within three seconds of the last one.
        // After a press at 10000000, one at 12500000 quits; one at 13000000 shows the message
        // again and opens a new window. quit_has_pressed keeps the first press from being measured
        // against the initial time of 0.
        if (!settings->bools.quit_press_twice ||
            (quit_has_pressed && now - quit_prev_press_time < 3000000))
            quit_counted = true;
        else
        {
            // The message duration is in frames, so three seconds at 60 Hz gives 180. A driver
            // that reports no rate falls back to the setting.
            float rate = video_driver_get_refresh_rate();
            if (rate == 0.0f)
                rate = settings->floats.video_refresh_rate;
            osd_msg_push(host_msg(HOST_MSG_NO_ID, "Press again to quit..."), 1,
                         (unsigned)(rate * 3000000.0f / 1000000.0f), true, nullptr, 0, 0);
        }
        quit_has_pressed = true;
        quit_prev_press_time = now;
    }

    // A max_frames of 0 means no limit.
    bool max_frames_reached = st->max_frames != 0 && frame_count >= st->max_frames;
    if (st->shutdown_requested || quit_counted || !alive || max_frames_reached)
    {
        bool restarted = false;
        // Only a shutdown asked for by the core can be answered by restarting without content; a
        // quit press or a reached frame limit still ends the program.
        if (st->core_shutdown_requested && settings->bools.load_dummy_on_core_shutdown && !max_frames_reached &&
            !quit_counted)
        {
            content_load_info empty;
            std::memset(&empty, 0, sizeof(empty));
            // The restart runs with the shutdown flags cleared, so that it is not taken for a quit.
            st->shutdown_requested = false;
            st->core_shutdown_requested = false;
            if (content_restart_without_content(&empty))
            {
                // After a successful restart the frame carries on with the checks below instead of
                // quitting.
                st->core_running = false;
                restarted = true;
            }
            else
                st->shutdown_requested = true;
        }
        if (!restarted)
        {
            prev_bits = bits;
            st->core_running = false;
            frontend_quit();
            return RUN_LOOP_QUIT;
        }
    }

    bool menu_was_up = st->menu_alive;
    if (menu_was_up)
    {
        if (!focused || st->idle)
        {
            prev_bits = bits;
            return RUN_LOOP_POLLED_AND_SLEEP;
        }
    }
    else if (st->idle)
    {
        // An idle frontend without a menu still lets the core poll its input before sleeping.
        if (st->core_cb.poll)
            st->core_cb.poll();
        prev_bits = bits;
        return RUN_LOOP_POLLED_AND_SLEEP;
    }

    if (pressed_now(bits, BIND_GAME_FOCUS_TOGGLE))
    {
        int mode = 2;
        command_dispatch(COMMAND_GAME_FOCUS_TOGGLE, &mode);
    }
    if (pressed_now(bits, BIND_CLOSE_CONTENT))
        command_dispatch(COMMAND_CLOSE_CONTENT_REQUEST, nullptr);
    // The toggle comes before the menu branch, which reads menu_alive again: opening the menu
    // takes that branch in this very frame, and closing it goes on to the core hotkeys.
    if (pressed_now(bits, BIND_MENU_TOGGLE) && std::strcmp(settings->arrays.menu_driver, "null") != 0)
    {
        if (st->menu_alive)
        {
            // Without an initialised, non-dummy core there is nothing to return to, so the menu
            // stays up.
            if (st->is_inited && st->core_type != CORE_TYPE_DUMMY)
                menu_state_leave(false);
        }
        else
            menu_state_enter();
    }
    if (pressed_now(bits, BIND_FPS_TOGGLE))
        command_dispatch(COMMAND_FPS_TOGGLE, nullptr);

    if (st->menu_alive)
    {
        // The override ratio applies only while its fastforward flag is set and it is not
        // negative; otherwise the setting is used.
        float ratio = (st->ff_override.fastforward && st->ff_override.ratio >= 0.0f) ? st->ff_override.ratio
                                                                                      : settings->floats.fastforward_ratio;
        prev_bits = bits;
        if (!settings->bools.menu_throttle_framerate && ratio == 0.0f)
            return RUN_LOOP_MENU_ITERATE;
        return RUN_LOOP_END;
    }

    focused = settings->bools.pause_nonactive ? video_driver_focus() : true;

    if (pressed_now(bits, BIND_SCREENSHOT))
        command_dispatch(COMMAND_TAKE_SCREENSHOT, nullptr);
    if (pressed_now(bits, BIND_MUTE))
        command_dispatch(COMMAND_AUDIO_MUTE_TOGGLE, nullptr);
    if (pressed_now(bits, BIND_OSK))
        command_dispatch(COMMAND_OSK_TOGGLE, nullptr);
    if (pressed_now(bits, BIND_RECORDING_TOGGLE))
        command_dispatch(COMMAND_RECORDING_TOGGLE, nullptr);
    if (pressed_now(bits, BIND_STREAMING_TOGGLE))
        command_dispatch(COMMAND_STREAMING_TOGGLE, nullptr);
    if (pressed_now(bits, BIND_RUNAHEAD_TOGGLE))
        command_dispatch(COMMAND_RUNAHEAD_TOGGLE, nullptr);
    // Tested as held, not as an edge, so the volume keeps moving each frame; up wins when both are
    // down.
    if (bits.test(BIND_VOLUME_UP))
        command_dispatch(COMMAND_VOLUME_UP, nullptr);
    else if (bits.test(BIND_VOLUME_DOWN))
        command_dispatch(COMMAND_VOLUME_DOWN, nullptr);

    // Pause and frame advance.
    bool advance = pressed_now(bits, BIND_FRAMEADVANCE);
    // While running, frame advance acts as a pause press. While paused it does not toggle; it lets
    // one frame through, below.
    bool pause_pressed = bits.test(BIND_PAUSE_TOGGLE) || (!st->paused && advance);
    bool pause_was_pressed = prev_bits.test(BIND_PAUSE_TOGGLE);
    if (focused)
    {
        // Pause and unpause for focus are sent only on the frame where focus changes. A pause
        // press on the frame that regains focus takes the place of the unpause.
        if (pause_pressed && !pause_was_pressed)
            command_dispatch(COMMAND_PAUSE_TOGGLE, nullptr);
        else if (!prev_focused)
            command_dispatch(COMMAND_UNPAUSE, nullptr);
    }
    else if (prev_focused)
        command_dispatch(COMMAND_PAUSE, nullptr);
    prev_focused = focused;
    if (st->paused)
    {
        // From here focused means "run a core frame". Paused frames run only on a new advance
        // press or while rewind is held.
        if (!advance && !bits.test(BIND_REWIND))
            focused = false;
    }
    if (!focused)
    {
        if (st->core_cb.poll)
            st->core_cb.poll();
        prev_bits = bits;
        return RUN_LOOP_POLLED_AND_SLEEP;
    }

    // Fast-forward.
    if (!st->ff_override.inhibit_toggle &&
        (pressed_now(bits, BIND_FAST_FORWARD) ||
         bits.test(BIND_FAST_FORWARD_HOLD) != prev_bits.test(BIND_FAST_FORWARD_HOLD)))
    {
        // The hold bind flips the state on press and again on release, so holding it while
        // fast-forward is toggled on drops to normal speed until release.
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
        driver_set_nonblock_state();
        if (!st->fastmotion && settings->bools.frame_time_counter_reset_after_fastforwarding)
            st->frame_time_count = 0;
    }
    // Lasts one frame and is pushed again in each, so it goes away when fast-forward ends.
    if (st->fastmotion && settings->bools.notification_show_fast_forward && !st->widgets_active)
        osd_msg_push(host_msg(HOST_MSG_NO_ID, "Fast-Forward."), 1, 1, false, nullptr, 0, 0);

    // State slots.
    bool slot_changed = false;
    if (pressed_now(bits, BIND_STATE_SLOT_PLUS))
    {
        settings->ints.state_slot++;
        settings->modified = true;
        slot_changed = true;
    }
    else if (pressed_now(bits, BIND_STATE_SLOT_MINUS))
    {
        // At slot 0 nothing changes and the settings stay unmodified, yet the slot message is
        // still shown.
        if (settings->ints.state_slot > 0)
        {
            settings->ints.state_slot--;
            settings->modified = true;
        }
        slot_changed = true;
    }
    if (slot_changed)
    {
        char msg[128];
        std::snprintf(msg, sizeof(msg), "%s: %d", host_msg(HOST_MSG_NO_ID, "State slot"), settings->ints.state_slot);
        osd_msg_push(msg, 2, 180, true, nullptr, 0, 0);
        log_info("%s\n", msg);
    }
    if (pressed_now(bits, BIND_SAVE_STATE))
        command_dispatch(COMMAND_SAVE_STATE, nullptr);
    else if (pressed_now(bits, BIND_LOAD_STATE))
        command_dispatch(COMMAND_LOAD_STATE, nullptr);

    // Rewind and slow motion.
    {
        char msg[128] = "";
        unsigned duration = 0;
        // Called in every frame that gets here, held or not, with the key state as an argument.
        if (state_manager_check_rewind(st, bits.test(BIND_REWIND), settings->uints.rewind_granularity, st->paused,
                                       msg, sizeof(msg), &duration))
            osd_msg_push(msg, 0, duration, true, nullptr, 0, 0);

        // The toggle flips, but the hold bind copies its key: releasing it turns slow motion off
        // even if the toggle had turned it on.
        if (pressed_now(bits, BIND_SLOWMOTION))
            st->slowmotion = !st->slowmotion;
        else if (bits.test(BIND_SLOWMOTION_HOLD) != prev_bits.test(BIND_SLOWMOTION_HOLD))
            st->slowmotion = bits.test(BIND_SLOWMOTION_HOLD);
        if (st->slowmotion && !st->widgets_active)
            osd_msg_push(rewind_frame_is_reversed() ? host_msg(HOST_MSG_NO_ID, "Slow-motion rewind.")
                                                    : host_msg(HOST_MSG_NO_ID, "Slow-Motion."),
                         1, 1, false, nullptr, 0, 0);
    }

    if (pressed_now(bits, BIND_SHADER_NEXT))
        command_dispatch(COMMAND_SHADER_NEXT, nullptr);
    if (pressed_now(bits, BIND_SHADER_PREV))
        command_dispatch(COMMAND_SHADER_PREV, nullptr);
    if (pressed_now(bits, BIND_DISK_EJECT_TOGGLE))
        command_dispatch(COMMAND_DISK_EJECT_TOGGLE, nullptr);
    else if (pressed_now(bits, BIND_DISK_NEXT))
        command_dispatch(COMMAND_DISK_NEXT, nullptr);
    else if (pressed_now(bits, BIND_DISK_PREV))
        command_dispatch(COMMAND_DISK_PREV, nullptr);
    if (pressed_now(bits, BIND_RESET))
        command_dispatch(COMMAND_RESET, nullptr);

    prev_bits = bits;
    return RUN_LOOP_ITERATE;
}
