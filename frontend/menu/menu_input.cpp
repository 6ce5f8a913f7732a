// Menu input: the frame's pad bits and newly pressed bits become at most one menu action, with
// held directions repeating at an accelerating step.
#include "menu/menu_driver.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"

static uint32_t prev_ok_state;
static bool repeat_held;
static uint32_t first_held_bits;
static bool first_repeat_pending = true;
static float repeat_delay_ms;
static float repeat_timer_ms;

static const uint32_t held_mask = (1u << BIND_UP) | (1u << BIND_DOWN) | (1u << BIND_LEFT) | (1u << BIND_RIGHT) |
                                  (1u << BIND_L) | (1u << BIND_R);

unsigned menu_input_frame(frontend_state_t *st, settings_t *settings, input_bits_t *current, input_bits_t *trigger,
                          bool keyboard_shown)
{
    menu_state_t *ms = menu_state_get_ptr();
    bool swap = settings && settings->bools.menu_swap_ok_cancel_buttons;
    unsigned ok_bit = swap ? BIND_B : BIND_A;
    unsigned cancel_bit = swap ? BIND_A : BIND_B;
    uint32_t ok_now = input_bits_test(current, ok_bit) ? 1u : 0u;
    bool ok_edge = ok_now && !prev_ok_state;
    prev_ok_state = ok_now;

    if (ms->screensaver_active)
    {
        if (input_bits_any(current) || input_bits_any(trigger))
        {
            ms->input_last_time = ms->current_time;
            ms->screensaver_active = false;
            const menu_driver_t *driver = st->menu_driver_ctx;
            if (driver && driver->environ)
                driver->environ(MENU_ENV_SCREENSAVER_OFF, nullptr, st->menu_userdata);
        }
        st->select_inhibit = true;
        st->cancel_inhibit = true;
        return MENU_ACTION_NONE;
    }

    uint32_t held = current->data[0] & held_mask;
    bool fast = settings && settings->bools.menu_scroll_fast;
    if (held)
    {
        if (!repeat_held)
        {
            repeat_held = true;
            if (!first_held_bits)
                first_held_bits = held;
            repeat_delay_ms = first_repeat_pending ? (float)(settings ? settings->uints.menu_scroll_delay : 256u)
                                                   : (fast ? 100.0f : 20.0f);
            repeat_timer_ms = 0.0f;
        }
        if (repeat_timer_ms >= repeat_delay_ms)
        {
            repeat_held = false;
            trigger->data[0] |= held;
            unsigned top = fast ? 64u : 5u;
            if (ms->scroll.acceleration < top)
                ms->scroll.acceleration++;
        }
        first_repeat_pending = false;
    }
    else
    {
        repeat_held = false;
        first_held_bits = 0;
        first_repeat_pending = true;
        ms->scroll.acceleration = 0;
    }
    repeat_timer_ms += anim_frame_delta_ms();

    if (keyboard_shown)
    {
        // The on-screen keyboard takes the buttons; it has no line to type into yet.
        if (input_bits_any(trigger))
            ms->input_last_time = ms->current_time;
        input_bits_clear(trigger);
        return MENU_ACTION_NONE;
    }

    unsigned action = MENU_ACTION_NONE;
    auto trig = [&](unsigned id) { return input_bits_test(trigger, id); };
    if (trig(BIND_UP))
    {
        if (first_held_bits == (1u << BIND_UP))
            action = MENU_ACTION_UP;
    }
    else if (trig(BIND_DOWN) && first_held_bits == (1u << BIND_DOWN))
        action = MENU_ACTION_DOWN;
    if (trig(BIND_LEFT))
    {
        if (first_held_bits == (1u << BIND_LEFT))
            action = MENU_ACTION_LEFT;
    }
    else if (trig(BIND_RIGHT) && first_held_bits == (1u << BIND_RIGHT))
        action = MENU_ACTION_RIGHT;

    if (trig(BIND_L))
        action = MENU_ACTION_SCROLL_UP;
    else if (trig(BIND_R))
        action = MENU_ACTION_SCROLL_DOWN;
    else if (ok_edge)
        action = MENU_ACTION_OK;
    else if (trig(cancel_bit))
        action = MENU_ACTION_CANCEL;
    else if (trig(BIND_X))
        action = MENU_ACTION_SEARCH;
    else if (trig(BIND_Y))
        action = MENU_ACTION_SCAN;
    else if (trig(BIND_START))
        action = MENU_ACTION_START;
    else if (trig(BIND_SELECT))
        action = MENU_ACTION_INFO;
    else if (trig(BIND_MENU_TOGGLE))
        action = MENU_ACTION_TOGGLE;

    if (action != MENU_ACTION_NONE)
        ms->input_last_time = ms->current_time;
    return action;
}
