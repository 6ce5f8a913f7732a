// Bind capture: the next key, mouse button, pad button, hat direction or axis movement of the
// user's pad is stored into the bind being captured, one bind or all binds of a user in turn,
// with a timeout per bind and Return to skip one.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vantric.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_drivers.h"
#include "4_platform/input/input_state.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"

// Bind types of a capture, both ends included: 1573 to 1596 makes 24 binds. Taking BIND_TYPE_FIRST
// off a type gives its label index, so 1575 has index 2.
enum
{
    BIND_TYPE_FIRST = 1573,
    BIND_TYPE_LAST_OF_ALL = 1596,
    CUSTOM_BIND_SCREEN = 1649
};

static menu_bind_state_t g_bind;

menu_bind_state_t *menu_bind_state_get_ptr(void)
{
    return &g_bind;
}

// Without settings, or with a user out of range, the result is 16, which the capture treats as no
// pad: reading rest positions, buttons, axes and hats needs a port below 16.
static unsigned user_port(const settings_t *settings, unsigned user)
{
    return settings && user < CONFIG_MAX_USERS ? settings->uints.input_joypad_index[user] : 16;
}

// timeout_end is the fixed end point, while timeout is the time left, which
// menu_bind_capture_iterate works out again from it.
static void timer_arm(menu_bind_state_t *b, int64_t duration)
{
    int64_t now = menu_time_usec();
    b->timer_timeout.current = now;
    b->timer_timeout.timeout = duration;
    b->timer_timeout.timeout_end = now + duration;
}

static int64_t timeout_usec(const settings_t *settings)
{
    // The cast comes before the multiplication, so 5000 seconds become 5000000000 microseconds,
    // more than 32 bits can hold.
    return (int64_t)(settings ? settings->uints.input_bind_timeout : 5u) * 1000000;
}

static int64_t hold_usec(const settings_t *settings)
{
    return (int64_t)(settings ? settings->uints.input_bind_hold : 0u) * 1000000;
}

// Moves to the next bind of the capture; the capture's output never leaves the binds it covers.
static void next_bind(menu_bind_state_t *b, const settings_t *settings)
{
    // begin moves even past last, and begin > last is what marks a capture as over. For a single
    // bind 1580, begin becomes 1581 while output stays where it is.
    b->begin++;
    if (b->begin <= b->last)
    {
        b->output++;
        // Starting from the bind's present contents keeps the parts the next input does not set,
        // such as the key when a pad button is captured.
        b->buffer = *b->output;
    }
    timer_arm(b, timeout_usec(settings));
    int64_t now = menu_time_usec();
    b->timer_hold.current = now;
    b->timer_hold.timeout = hold_usec(settings);
    b->timer_hold.timeout_end = now + hold_usec(settings);
}

// Returns -1 without a setting or target, before bind is changed. An unknown mode gives 0 and also
// changes nothing, so the caller has to check the mode itself.
int menu_bind_list_push(menu_bind_state_t *bind, unsigned mode, setting_entry_t *setting,
                        settings_t *)
{
    if (!bind || !setting)
        return -1;
    input_bind_t *target = nullptr;
    const char *label = nullptr;
    unsigned label_id = 0;
    if (mode == 1)
    {
        target = setting->value.keybind;
        if (!target)
            return -1;
        bind->begin = bind->last = setting->bind_type;
        bind->user = setting->index_offset;
        label = "custom_bind";
        label_id = MSG_ID_KEY_CUSTOM_BIND;
    }
    else if (mode == 2)
    {
        target = input_binds_get(setting->index_offset);
        if (!target)
            return -1;
        // output starts at the user's first bind and begin at the matching type. next_bind
        // advances both together, so the binds must lie in a row in the order of their types.
        bind->begin = BIND_TYPE_FIRST;
        bind->last = BIND_TYPE_LAST_OF_ALL;
        bind->user = setting->index_offset;
        label = "custom_bind_all";
        label_id = MSG_ID_KEY_CUSTOM_BIND_ALL;
    }
    else
        return 0;
    bind->output = target;
    bind->buffer = *target;
    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    info.list = menu_entries_get_menu_stack_ptr();
    info.type = CUSTOM_BIND_SCREEN;
    info.directory_ptr = menu_state_get_ptr()->selection_ptr;
    info.label = strdup(label);
    info.enum_idx = label_id;
    menu_list_build_and_process(MENU_LIST_CUSTOM_BIND, &info, host_settings());
    menu_list_info_free(&info);
    return 0;
}

// Takes a snapshot into b: state is cleared for all ports and then filled for one. skip starts as
// given and also turns true when Return is down.
void menu_bind_state_poll(unsigned pad, menu_bind_state_t *b, bool skip)
{
    input_state_t *ins = input_state_get_ptr();
    std::memset(b->state, 0, sizeof(b->state));
    unsigned port = b->port < 16 ? b->port : 0;
    menu_bind_port_state_t *ps = &b->state[port];
    for (unsigned id = 0; id < 32; id++)
        ps->mbuttons[id] = id >= 2 && input_driver_joypad_state(pad, b->port, id);
    b->skip = skip;
    if (ins->current_input && ins->current_input->input_state)
    {
        joypad_info_t info;
        input_joypad_info_for_port(0, &info);
        if (ins->current_input->input_state(ins->input_data, ins->joypad, nullptr, &info,
                                            input_binds_table(), ins->keyboard_mapping_blocked, 0,
                                            VEXA_DEVICE_KEYBOARD, 0, VEXAK_RETURN))
            b->skip = true;
    }
    const joypad_driver_t *joy = ins->joypad;
    // Without a pad driver or a port below 16 the snapshot holds just mbuttons and skip.
    if (!joy || b->port >= 16)
        return;
    if (joy->poll)
        joy->poll();
    for (unsigned i = 0; i < 219 && joy->button; i++)
        ps->buttons[i] = joy->button(b->port, (uint16_t)i) != 0;
    // The two directions of an axis are read separately and summed into one signed value, which
    // the diff splits by sign again.
    for (unsigned i = 0; i < 32 && joy->axis; i++)
        ps->axes[i] = (int16_t)(joy->axis(b->port, AXIS_NEG(i)) + joy->axis(b->port, AXIS_POS(i)));
    static const uint16_t dirs[4] = {HAT_UP_MASK, HAT_DOWN_MASK, HAT_LEFT_MASK, HAT_RIGHT_MASK};
    // A hat direction is asked for as a button code, the hat number joined with a direction mask.
    // The diff stores a captured hat in the same form.
    for (unsigned h = 0; h < 4 && joy->button; h++)
        for (uint16_t d : dirs)
            if (joy->button(b->port, (uint16_t)(h | d)))
                ps->hats[h] |= d;
}

// Writes the first new input it finds into b->buffer, trying mbuttons, buttons, axes and hats in
// that order. Buttons and hats are new when down in now but not in old; axes are judged by
// axis_state instead.
bool menu_bind_state_diff(menu_bind_state_t *b, const menu_bind_state_t *old,
                          const menu_bind_state_t *now, unsigned pad)
{
    if (pad >= 16)
        return false;
    const menu_bind_port_state_t *n = &now->state[pad];
    const menu_bind_port_state_t *o = &old->state[pad];
    for (unsigned i = 2; i <= 10; i++)
        if (n->mbuttons[i] && !o->mbuttons[i])
        {
            b->buffer.mbutton = (uint16_t)i;
            return true;
        }
    for (unsigned i = 0; i < 219; i++)
        if (n->buttons[i] && !o->buttons[i])
        {
            b->buffer.joykey = (uint16_t)i;
            b->buffer.joyaxis = AXIS_NONE;
            return true;
        }
    menu_bind_axis_state_t *ax = &b->axis_state[pad];
    for (unsigned i = 0; i < 32; i++)
    {
        int v = n->axes[i], l = ax->locked_axes[i], rest = ax->rested_axes[i];
        // An axis must be far from the centre, from its lock and from its rest position. A trigger
        // resting at -32767 is far from the centre but 0 away from rest, so it is ignored until
        // pulled towards the other end.
        if (std::abs(v) >= 20000 && std::abs(v - l) >= 20000 && std::abs(v - rest) >= 20000)
        {
            b->buffer.joykey = NO_BTN;
            b->buffer.joyaxis = v > 0 ? AXIS_POS(i) : AXIS_NEG(i);
            // Locking at full scale keeps a stick that is still held from filling the next bind
            // too: at 25000 it is just 7767 from the lock.
            ax->locked_axes[i] = (int16_t)(v > 0 ? 32767 : -32767);
            return true;
        }
        // Moving well away from the lock frees the axis for another capture: a stick back at 12000
        // is 20767 from 32767, so the lock returns to 0.
        if (std::abs(v - l) >= 20000)
            ax->locked_axes[i] = 0;
    }
    static const uint16_t dirs[4] = {HAT_UP_MASK, HAT_DOWN_MASK, HAT_LEFT_MASK, HAT_RIGHT_MASK};
    for (unsigned h = 0; h < 4; h++)
    {
        // With up held and left newly pressed, just the left bit remains.
        uint16_t fresh = (uint16_t)(n->hats[h] & ~o->hats[h]);
        for (uint16_t d : dirs)
            if (fresh & d)
            {
                b->buffer.joykey = (uint16_t)(h | d);
                b->buffer.joyaxis = AXIS_NONE;
                return true;
            }
    }
    return false;
}

static void end_key_capture(void)
{
    input_keyboard_wait_keys_cancel();
}

// Return is the capture's skip key, seen by each frame's snapshot. A key press that the keyboard
// reports as the same key (the window gives both Enter keys one key code) is left to it.
static bool is_skip_key(unsigned code)
{
    unsigned vk = input_keymaps_vexa_to_vk(code);
    // The test of vk keeps a code that maps to 0 from passing as Return if Return mapped to 0 as
    // well.
    return code == VEXAK_RETURN || (vk && vk == input_keymaps_vexa_to_vk(VEXAK_RETURN));
}

// Stores a key press straight into the current bind, between two calls of
// menu_bind_capture_iterate. The result is true while the capture wants more keys, so a single
// bind ends with false after its first key.
bool menu_bind_capture_key_cb(void *, unsigned code)
{
    menu_bind_state_t *b = &g_bind;
    if (!b->output || b->begin > b->last)
        return false;
    if (is_skip_key(code))
        return true;
    b->buffer.key = code;
    *b->output = b->buffer;
    next_bind(b, host_settings());
    return b->begin <= b->last;
}

bool menu_bind_capture_start(unsigned mode, setting_entry_t *setting)
{
    menu_state_t *ms = menu_state_get_ptr();
    input_state_t *ins = input_state_get_ptr();
    settings_t *settings = host_settings();
    int64_t duration = timeout_usec(settings);
    if (!setting || !menu_handle_get())
        return false;
    if (menu_bind_list_push(&g_bind, mode, setting, settings) == -1)
        return false;
    if (mode != 1 && mode != 2)
        return false;
    g_bind.port = user_port(settings, setting->index_offset);
    std::memset(g_bind.axis_state, 0, sizeof(g_bind.axis_state));
    // Rest positions are read before the first poll, so the diff can tell a trigger that idles at
    // one end of its range from a moved one.
    if (ins->joypad && ins->joypad->axis && g_bind.port < 16)
        for (unsigned i = 0; i < 32; i++)
            g_bind.axis_state[g_bind.port].rested_axes[i] =
                (int16_t)(ins->joypad->axis(g_bind.port, AXIS_NEG(i)) +
                          ins->joypad->axis(g_bind.port, AXIS_POS(i)));
    // This first snapshot is the baseline: a button still down from opening the capture counts as
    // old and is not stored.
    menu_bind_state_poll(user_port(settings, g_bind.port), &g_bind, false);
    timer_arm(&g_bind, duration);
    int64_t now = menu_time_usec();
    g_bind.timer_hold.current = now;
    g_bind.timer_hold.timeout = hold_usec(settings);
    g_bind.timer_hold.timeout_end = now + hold_usec(settings);
    input_keyboard_wait_keys(menu_handle_get(), menu_bind_capture_key_cb);
    ins->keyboard_mapping_blocked = true;
    ms->select_inhibit = true;
    ms->cancel_inhibit = true;
    return true;
}

bool menu_bind_capture_iterate(settings_t *settings, char *s, size_t len, int64_t now)
{
    menu_state_t *ms = menu_state_get_ptr();
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    menu_bind_state_t *b = &g_bind;
    if (s && len)
    {
        unsigned desc = b->begin >= BIND_TYPE_FIRST ? b->begin - BIND_TYPE_FIRST : 0;
        const char *name = input_bind_desc_get_label(desc);
        // The text is built before the timers are updated, so it shows the time left as of the
        // previous update, in whole seconds: 4999999 microseconds read as 4.
        std::snprintf(s, len, "[%s]\nPress keyboard, mouse or joypad\n(Timeout %d %s)",
                      name ? name : "", (int)(b->timer_timeout.timeout / 1000000),
                      msg_text_get(MSG_ID_SECONDS_LOWER));
    }
    b->timer_timeout.current = now;
    b->timer_timeout.timeout = b->timer_timeout.timeout_end - now;
    b->timer_hold.current = now;
    b->timer_hold.timeout = b->timer_hold.timeout_end - now;
    bool timed_out = false;
    // A bind that times out keeps its old contents. The check of begin leaves out a capture the
    // key callback has already finished.
    if (b->begin <= b->last && b->timer_timeout.timeout <= 0)
    {
        timed_out = true;
        next_bind(b, settings);
        ins->keyboard_mapping_blocked = false;
    }
    if (b->begin > b->last)
    {
        st->flush_input_frames = 2;
        // The key callback of a capture that ended by a key press has been used up already.
        end_key_capture();
        return true;
    }

    static menu_bind_state_t fresh;
    // The copy carries over timers, output and axis_state. The poll replaces its state and skip,
    // while b still holds the previous frame for the comparison.
    fresh = *b;
    ins->keyboard_mapping_blocked = false;
    menu_bind_state_poll(user_port(settings, b->port), &fresh, timed_out);
    ins->keyboard_mapping_blocked = true;

    bool done = false;
    // Just the change from up to down counts, so holding Return skips one bind. buffer still
    // equals the stored bind then, and writing it back changes nothing.
    if (fresh.skip && !b->skip)
        done = true;
    else
    {
        unsigned users = settings ? *input_driver_get_max_users_ptr() : 1;
        if (users > 16)
            users = 16;
        for (unsigned p = 0; p < users && !done; p++)
            done = menu_bind_state_diff(&fresh, b, &fresh, p);
    }
    if (done)
    {
        *fresh.output = fresh.buffer;
        st->flush_input_frames = 2;
        if (fresh.begin + 1 > fresh.last)
        {
            // Moving begin past last marks the capture as over, so a late key callback returns at
            // its first check.
            fresh.begin++;
            *b = fresh;
            end_key_capture();
            return true;
        }
        next_bind(&fresh, settings);
    }
    *b = fresh;
    ms->input_last_time = ms->current_time;
    ms->select_inhibit = true;
    ms->cancel_inhibit = true;
    return false;
}
