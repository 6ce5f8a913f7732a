// The per-user input choices: device type, analog-to-digital mode, joypad index and mouse index,
// with their START, LEFT and RIGHT handlers and value texts.
#include "6_menu/settings/setting_entry.h"

#include <cstdio>
#include <cstring>

#include <vantric.h>

#include "1_base/configuration/configuration.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "5_host/state/runahead.h"

// Turns START, LEFT and RIGHT presses on per-user input entries into changes of the host settings,
// and turns the stored numbers back into text. The index and device handlers map the entry to a
// user through entry_user and index a per-user settings array; the analog-to-digital handlers
// write through the entry's own value pointer. A device change builds a candidate list, finds the
// current position, steps with wrap-around and lets device_apply store the result and pass it on.
// Action handlers return 0 on success and -1 when they can't act.
static void mark_modified(void)
{
    if (settings_t *s = host_settings())
        s->modified = true;
}

// The user (port) of a per-user entry, or -1 past the last user.
static int entry_user(const setting_entry_t *e)
{
    // A null entry gives -1 as well, so callers need one test before they use the result as an
    // array index.
    return e && e->index_offset < CONFIG_MAX_USERS ? static_cast<int>(e->index_offset) : -1;
}

// ---- Joypad and mouse index ------------------------------------------------------------------

// The pads present: counted from port 0 up to the first port without a pad name.
static unsigned joypads_present(void)
{
    unsigned n = 0;
    while (n < CONFIG_MAX_USERS)
    {
        const input_device_info_t *dev = input_device_info_get(n);
        // Counting stops at the first gap: with pads on ports 0 and 2 and nothing on port 1 the
        // result is 1.
        if (!dev || !dev->name[0])
            break;
        n++;
    }
    return n;
}

// Pairs the user with the pad of the same number, so user 2 gets index 2 even when fewer pads are
// present; the value text then reads as disabled.
int setting_joypad_index_action_start(setting_entry_t *e)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    mark_modified();
    host_settings()->uints.input_joypad_index[u] = static_cast<uint32_t>(u);
    return 0;
}

int setting_joypad_index_action_right(setting_entry_t *e, size_t, bool)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    // No wrap-around: with 2 pads the index goes 0, 1, 2 and then stays at 2.
    uint32_t &index = host_settings()->uints.input_joypad_index[u];
    // The count itself stands for "no pad".
    if (index < joypads_present())
        index++;
    return 0;
}

int setting_joypad_index_action_left(setting_entry_t *e, size_t, bool)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    unsigned n = joypads_present();
    // Without pads n - 1 below would wrap around, so the index is left alone and the press is
    // refused.
    if (n == 0)
        return -1;
    uint32_t &index = host_settings()->uints.input_joypad_index[u];
    // From the disabled position, or any index past it, LEFT lands on the last pad: with 2 pads
    // both 2 and 5 become 1. Index 0 stays 0.
    if (index >= n)
        index = n - 1;
    else if (index > 0)
        index--;
    return 0;
}

void setting_joypad_index_get_string(setting_entry_t *e, char *buf, size_t len)
{
    int u = entry_user(e);
    if (u < 0 || !buf || !len)
        return;
    uint32_t index = host_settings()->uints.input_joypad_index[u];
    if (index >= joypads_present())
    {
        setting_copy_text(buf, len, msg_text_get(MSG_ID_TEXT_DISABLED));
        return;
    }
    // The count above has just seen a name on this port, so the numbered fallback covers a device
    // whose name is gone by this second lookup.
    const input_device_info_t *dev = input_device_info_get(index);
    if (!dev || !dev->name[0])
        std::snprintf(buf, len, "%s (%s #%u)", msg_text_get(MSG_ID_NOT_AVAILABLE),
                      msg_text_get(MSG_ID_PORT), index);
    else
        setting_copy_text(buf, len, dev->name);
}

int setting_mouse_index_action_start(setting_entry_t *e)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    mark_modified();
    host_settings()->uints.input_mouse_index[u] = 0;
    return 0;
}

int setting_mouse_index_action_right(setting_entry_t *e, size_t, bool)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    mark_modified();
    uint32_t &index = host_settings()->uints.input_mouse_index[u];
    // Cycles through 0 to 15; 15 or anything larger goes back to 0.
    index = index >= 15 ? 0 : index + 1;
    return 0;
}

int setting_mouse_index_action_left(setting_entry_t *e, size_t, bool)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    mark_modified();
    uint32_t &index = host_settings()->uints.input_mouse_index[u];
    index = index == 0 ? 15 : index - 1;
    return 0;
}

// ---- Analog-to-digital mode ------------------------------------------------------------------

int setting_analog_dpad_mode_action_start(setting_entry_t *e)
{
    if (!e || !e->value.unsigned_integer)
        return -1;
    *e->value.unsigned_integer = 0;
    return 0;
}

// Cycles 0, 1, 2 and back to 0.
int setting_analog_dpad_mode_action_right(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.unsigned_integer)
        return -1;
    mark_modified();
    *e->value.unsigned_integer = (*e->value.unsigned_integer + 1) % 3u;
    return 0;
}

// Adding 2 modulo 3 steps back by one without going below zero in unsigned arithmetic: 0 becomes
// 2, and 2 becomes 1.
int setting_analog_dpad_mode_action_left(setting_entry_t *e, size_t, bool)
{
    if (!e || !e->value.unsigned_integer)
        return -1;
    mark_modified();
    *e->value.unsigned_integer = (*e->value.unsigned_integer + 2) % 3u;
    return 0;
}

// ---- Device type -----------------------------------------------------------------------------

namespace
{
// The device types a port can be switched to, in stepping order. Only the first count entries of
// ids are set.
struct device_candidates
{
    unsigned ids[128];
    unsigned count;
};

// The list starts with two fixed entries, so count is never 0 and the callers can use it as a
// divisor. A port beyond the core's controller table gets just those two; the analog type is added
// only when the core gives no table at all.
device_candidates candidates_of(unsigned port)
{
    device_candidates c;
    c.count = 0;
    c.ids[c.count++] = VEXA_DEVICE_NONE;
    c.ids[c.count++] = VEXA_DEVICE_JOYPAD;
    const core_system_t *sys = core_system_get();
    if (sys->controller_info && sys->num_controller_info)
    {
        if (port < sys->num_controller_info)
        {
            const vexa_controller_info &info = sys->controller_info[port];
            // Ids 0 and 1 are left out, a null type list adds nothing, and the count check keeps
            // the writes inside the 128 slots.
            for (unsigned t = 0; info.types && t < info.num_types && c.count < 128; t++)
                if (info.types[t].id > 1)
                    c.ids[c.count++] = info.types[t].id;
        }
    }
    else
        c.ids[c.count++] = VEXA_DEVICE_ANALOG;
    return c;
}

// A device that is not in the list counts as position 0, so RIGHT then goes to entry 1 and LEFT to
// the last entry.
unsigned position_of(const device_candidates &c, unsigned device)
{
    for (unsigned i = 0; i < c.count; i++)
        if (c.ids[i] == device)
            return i;
    return 0;
}

// Stores the device and hands it to the core; without a bound core only the choice is kept.
void device_apply(unsigned port, unsigned device)
{
    settings_t *s = host_settings();
    mark_modified();
    s->uints.input_vantric_device[port] = device;
    // The setting above is stored for each port, but the port table and the runahead side are
    // updated only for ports below 16.
    if (port < 16)
    {
        core_port_devices()[port] = device;
        runahead_secondary_set_port_device(port, device);
    }
    frontend_state_t *st = frontend_state_get_ptr();
    // The function pointer is used only once the core's symbols are loaded, and only if it is set.
    if (st->core.symbols_inited && st->core.vexa_set_controller_port_device)
        st->core.vexa_set_controller_port_device(port, device);
}
} // namespace

int setting_device_type_action_right(setting_entry_t *e, size_t, bool)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    device_candidates c = candidates_of(static_cast<unsigned>(u));
    unsigned at = position_of(c, host_settings()->uints.input_vantric_device[u]);
    // With the three candidates none, joypad and analog, a step from analog gives (2 + 1) % 3 = 0,
    // which is none.
    device_apply(static_cast<unsigned>(u), c.ids[(at + 1) % c.count]);
    setting_list_refresh();
    return 0;
}

int setting_device_type_action_left(setting_entry_t *e, size_t, bool)
{
    int u = entry_user(e);
    if (u < 0)
        return -1;
    device_candidates c = candidates_of(static_cast<unsigned>(u));
    unsigned at = position_of(c, host_settings()->uints.input_vantric_device[u]);
    // Count is added before the 1 is taken off so that position 0 does not wrap below zero: (0 + 3
    // - 1) % 3 = 2.
    device_apply(static_cast<unsigned>(u), c.ids[(at + c.count - 1) % c.count]);
    setting_list_refresh();
    return 0;
}

int setting_device_type_action_start(setting_entry_t *e)
{
    int u = entry_user(e);
    // The general default handler runs first, and its failure stops the reset before the core is
    // told anything. After it, device_apply stores the joypad type in any case.
    if (u < 0 || setting_action_start_default(e) != 0)
        return -1;
    device_apply(static_cast<unsigned>(u), VEXA_DEVICE_JOYPAD);
    return 0;
}

void setting_device_type_get_string(setting_entry_t *e, char *buf, size_t len)
{
    int u = entry_user(e);
    if (u < 0 || !buf || !len)
        return;
    unsigned device = host_settings()->uints.input_vantric_device[u];
    const char *text = nullptr;
    const core_system_t *sys = core_system_get();
    // The core's own description of the type wins over the built-in names. A type it does not
    // list, or lists with a null description, falls through to the switch below.
    if (sys->controller_info && static_cast<unsigned>(u) < sys->num_controller_info)
    {
        const vexa_controller_info &info = sys->controller_info[u];
        for (unsigned t = 0; info.types && t < info.num_types; t++)
            if (info.types[t].id == device)
            {
                text = info.types[t].desc;
                break;
            }
    }
    if (!text)
    {
        switch (device)
        {
            case VEXA_DEVICE_NONE:
                text = msg_text_get(MSG_ID_NONE);
                break;
            case VEXA_DEVICE_JOYPAD:
                text = msg_text_get(MSG_ID_DEVICE_VEXAPAD);
                break;
            case VEXA_DEVICE_ANALOG:
                text = msg_text_get(MSG_ID_DEVICE_VEXAPAD_WITH_ANALOG);
                break;
            default:
                text = msg_text_get(MSG_ID_UNKNOWN);
                break;
        }
    }
    // An empty description leaves the buffer as it was.
    if (*text)
        setting_copy_text(buf, len, text);
}
