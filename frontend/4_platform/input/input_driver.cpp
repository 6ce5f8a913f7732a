// The input layer: driver choice, the core's poll and state callbacks, remaps, turbo, analog
// handling and the rumble and sensor interfaces.
#include "4_platform/input/input_driver.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/services/driver_list.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "4_platform/input/input_bits.h"
#include "4_platform/input/input_drivers.h"
#include "4_platform/input/input_overlay.h"
#include "4_platform/input/input_pad_script.h"
#include "4_platform/input/input_state.h"
#include "4_platform/input/input_window.h"

// ---- The null drivers and the lists
// --------------------------------------------------------------

static input_state_t input_st;

// Hands out the one shared state object, so a change made through the pointer is seen by the poll
// and by the state queries.
input_state_t *input_state_get_ptr(void)
{
    return &input_st;
}

// A non-null marker, needed because input_driver_init takes a null instance for a failed start. It
// points to no object and must not be dereferenced.
static void *const input_null_instance = (void *)~(uintptr_t)0;

static void *input_null_init(const char *)
{
    return input_null_instance;
}
static void input_null_poll(void *) {}
static int16_t input_null_state(void *, const joypad_driver_t *, const joypad_driver_t *,
                                const joypad_info_t *, const input_bind_t *const *, bool, unsigned,
                                unsigned, unsigned, unsigned)
{
    return 0;
}
static void input_null_free(void *) {}
static bool input_null_set_sensor_state(void *, unsigned, unsigned, unsigned)
{
    return false;
}
static float input_null_get_sensor_input(void *, unsigned, unsigned)
{
    return 0.0f;
}
static uint64_t input_null_caps(void *)
{
    return 0;
}
static void input_null_grab_mouse(void *, bool) {}
static bool input_null_grab_stdin(void *)
{
    return false;
}

// Initialized by position, so the entries must follow the field order of input_driver_t.
const input_driver_t input_null = {input_null_init,
                                   input_null_poll,
                                   input_null_state,
                                   input_null_free,
                                   input_null_set_sensor_state,
                                   input_null_get_sensor_input,
                                   input_null_caps,
                                   "null",
                                   input_null_grab_mouse,
                                   input_null_grab_stdin};

// Has no functions at all, which is why calls through a joypad driver test the pointer first.
// Without an init it is passed over by joypad_driver_init.
const joypad_driver_t null_joypad = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr, nullptr, nullptr, "null"};

// The null entry ends each list, and the loops here stop on it. Order matters: find_input_driver
// falls back to the first input driver, and joypad_driver_init tries the joypad drivers from the
// front.
const input_driver_t *const input_drivers[] = {&input_uwp, &input_xinput, &input_null, nullptr};
const joypad_driver_t *const joypad_drivers[] = {&xinput_joypad, &null_joypad, nullptr};

// ---- Helpers
// -------------------------------------------------------------------------------------

static input_pointer_place_t pointer_place;

void input_driver_set_pointer_place(input_pointer_place_t place)
{
    pointer_place = place;
}

// Returns false while no placement function is set, and the four outputs are then left as they
// were.
bool input_driver_place_pointer(int x, int y, int16_t *vp_x, int16_t *vp_y, int16_t *full_x,
                                int16_t *full_y)
{
    return pointer_place && pointer_place(x, y, vp_x, vp_y, full_x, full_y);
}

// Capped because the poll indexes per-port arrays with every number below this count.
static unsigned max_users(void)
{
    unsigned n = host_input_max_users();
    return n > INPUT_MAX_PORTS ? INPUT_MAX_PORTS : n;
}

// Read from the configuration at each use, so a value written through
// input_driver_get_axis_threshold_ptr takes effect at the next query.
static float axis_threshold(void)
{
    return config_outside_get()->input_axis_threshold;
}

// An overlay that exists but is not alive counts as having no button pressed.
static bool overlay_button(unsigned id)
{
    const input_overlay_t *ol = input_overlay_get_ptr();
    return ol && ol->alive && input_overlay_state_button(&ol->overlay_state, id);
}

// The range is symmetric, so the result can be negated without overflow: 40000 becomes 32767, and
// -32768 becomes -32767.
static int16_t clamp_analog(int v)
{
    return (int16_t)(v > 0x7FFF ? 0x7FFF : v < -0x7FFF ? -0x7FFF : v);
}

// Fills in which pad serves a port. A port out of range gets INPUT_MAX_PORTS as its index, which
// names no pad.
void input_joypad_info_for_port(unsigned port, joypad_info_t *info)
{
    settings_t *settings = host_settings();
    unsigned idx =
        port < INPUT_MAX_PORTS ? settings->uints.input_joypad_index[port] : INPUT_MAX_PORTS;
    // Limited before the cast to 16 bits: 65536 would otherwise wrap to 0 and name the first pad.
    info->joy_idx = (uint16_t)(idx > 0xFFFFu ? 0xFFFFu : idx);
    // A joypad index past the last pad names no pad: the port then has no autoconfigured binds.
    info->auto_binds = idx < INPUT_MAX_PORTS ? input_autoconf_binds_get(idx) : nullptr;
    info->axis_threshold = axis_threshold();
}

// The joypad driver a query of this pad may use: none for a port without a pad.
static const joypad_driver_t *pad_driver(const joypad_driver_t *joypad, const joypad_info_t *info)
{
    return info && info->auto_binds ? joypad : nullptr;
}

// The user's bind wins, and the pad's autoconfigured bind fills in where the user has set no
// button. The result may still be NO_BTN.
static uint16_t bind_joykey(const input_bind_t *bind, const joypad_info_t *info, unsigned id)
{
    if (bind->joykey != NO_BTN)
        return bind->joykey;
    return info->auto_binds && id < INPUT_BIND_COUNT ? info->auto_binds[id].joykey : NO_BTN;
}

// Follows the same order as bind_joykey but decides separately, so a user button and an
// autoconfigured axis can both serve one id.
static uint32_t bind_joyaxis(const input_bind_t *bind, const joypad_info_t *info, unsigned id)
{
    if (bind->joyaxis != AXIS_NONE)
        return bind->joyaxis;
    return info->auto_binds && id < INPUT_BIND_COUNT ? info->auto_binds[id].joyaxis : AXIS_NONE;
}

// A missing driver, a missing axis function or an unbound axis reads as a centred axis.
static int16_t joypad_axis_value(const joypad_driver_t *joypad, unsigned pad, uint32_t joyaxis)
{
    if (!joypad || !joypad->axis || joyaxis == AXIS_NONE)
        return 0;
    return joypad->axis(pad, joyaxis);
}

static bool joypad_button_held(const joypad_driver_t *joypad, unsigned pad, uint16_t joykey)
{
    return joypad && joypad->button && joykey != NO_BTN && joypad->button(pad, joykey) != 0;
}

// ---- Driver choice
// -------------------------------------------------------------------------------

const void *input_driver_record(int index, const char **ident)
{
    // The index must not go past the terminating entry. At that entry the result is null and ident
    // is left untouched.
    const input_driver_t *rec = input_drivers[index];
    if (rec)
        *ident = rec->ident;
    return rec;
}

const void *joypad_driver_record(int index, const char **ident)
{
    const joypad_driver_t *rec = joypad_drivers[index];
    if (rec)
        *ident = rec->ident;
    return rec;
}

// Returns true in either case, because an unknown name selects the first driver in the list. The
// verbose flag affects the log output and not the choice.
bool find_input_driver(input_state_t *ins, settings_t *settings, bool verbose)
{
    int i = driver_list_index(input_driver_record, settings->arrays.input_driver);
    if (i >= 0)
    {
        ins->current_input = input_drivers[i];
        log_info("[Input]: Found %s: \"%s\".\n", "input driver", input_drivers[i]->ident);
        return true;
    }
    if (verbose)
    {
        log_error("Couldn't find any %s named \"%s\"\n", "input driver",
                  settings->arrays.input_driver);
        log_output("Available %ss are:\n", "input driver");
        for (unsigned d = 0; input_drivers[d]; d++)
            log_output("\t%s\n", input_drivers[d]->ident);
        log_warn("Going to default to first %s...\n", "input driver");
    }
    ins->current_input = input_drivers[0];
    return true;
}

// Makes two passes: the driver asked for by name, then the first one whose init succeeds. An
// unknown name, or a named driver that fails to start, therefore still ends with a working driver
// if there is one, and with null otherwise.
const joypad_driver_t *joypad_driver_init(const char *ident, void *data)
{
    if (ident && *ident)
        for (unsigned i = 0; joypad_drivers[i]; i++)
            if (std::strcmp(joypad_drivers[i]->ident, ident) == 0 && joypad_drivers[i]->init &&
                joypad_drivers[i]->init(data))
            {
                log_info("[Joypad]: Found joypad driver: \"%s\".\n", joypad_drivers[i]->ident);
                return joypad_drivers[i];
            }
    for (unsigned i = 0; joypad_drivers[i]; i++)
        if (joypad_drivers[i]->init && joypad_drivers[i]->init(data))
        {
            log_info("[Joypad]: Found joypad driver: \"%s\".\n", joypad_drivers[i]->ident);
            return joypad_drivers[i];
        }
    return nullptr;
}

// Needs find_input_driver to have chosen current_input. A null joypad driver does not make it
// fail, so users of ins->joypad must test it.
bool input_driver_init(input_state_t *ins, settings_t *settings)
{
    // With no driver chosen nothing is started, and the answer tells whether an instance is
    // already there.
    if (!ins->current_input)
        return ins->input_data != nullptr;
    ins->input_data = ins->current_input->init
                          ? ins->current_input->init(settings->arrays.input_joypad_driver)
                          : nullptr;
    if (!ins->input_data)
        return false;
    // Comes after the input driver has started, since that driver's instance is passed to the
    // joypad driver's init.
    ins->joypad = joypad_driver_init(settings->arrays.input_joypad_driver, ins->input_data);
    return true;
}

// Keeps current_input, so input_driver_init can start the same driver again. Both pointers are
// cleared, which makes a second call do nothing.
void input_driver_deinit(input_state_t *ins)
{
    if (ins->current_input && ins->input_data && ins->current_input->free)
        ins->current_input->free(ins->input_data);
    if (ins->joypad && ins->joypad->destroy)
        ins->joypad->destroy();
    ins->joypad = nullptr;
    ins->input_data = nullptr;
}

char *input_driver_get_ident_list(void)
{
    return driver_list_join(input_driver_record, false);
}

char *joypad_driver_get_ident_list(void)
{
    return driver_list_join(joypad_driver_record, false);
}

// The pointer leads to the live configuration value, the same one that axis_threshold reads.
float *input_driver_get_axis_threshold_ptr(void)
{
    return &config_outside_get()->input_axis_threshold;
}

unsigned *input_driver_get_max_users_ptr(void)
{
    return &config_outside_get()->input_max_users;
}

// ---- Raw queries
// ---------------------------------------------------------------------------------

int16_t input_state_wrap(const input_driver_t *drv, void *data, const joypad_driver_t *joypad,
                         const joypad_info_t *info, const input_bind_t *const *binds,
                         bool keyboard_mapping_blocked, unsigned port, unsigned device,
                         unsigned index, unsigned id)
{
    int16_t ret = 0;
    // Null when the port has no pad. The pad checks below then report nothing, while the input
    // driver is still asked.
    const joypad_driver_t *pad = pad_driver(joypad, info);
    if ((device & VEXA_DEVICE_MASK) == VEXA_DEVICE_JOYPAD && port < INPUT_MAX_PORTS && binds &&
        binds[port])
    {
        // The mask query has the joypad driver resolve all the buttons at once, instead of one
        // bind here.
        if (id == VEXA_DEVICE_ID_JOYPAD_MASK)
        {
            if (pad && pad->state)
                ret = pad->state(info, binds[port], port);
        }
        else if (id < INPUT_BIND_COUNT && binds[port][id].valid)
        {
            const input_bind_t *bind = &binds[port][id];
            if (joypad_button_held(pad, info->joy_idx, bind_joykey(bind, info, id)))
                return 1;
            // An axis bound to a button counts as pressed above the threshold, not at it: with
            // 0.5, a value of 16384 is exactly 0.5 and gives 0, while 16385 gives 1.
            uint32_t joyaxis = bind_joyaxis(bind, info, id);
            if (joyaxis != AXIS_NONE &&
                std::abs((int)joypad_axis_value(pad, info->joy_idx, joyaxis)) / 32768.0f >
                    info->axis_threshold)
                return 1;
        }
    }
    // The input driver's answer is merged by OR, so for a mask query the buttons of both sources
    // add up.
    if (drv && drv->input_state)
        ret |= drv->input_state(data, joypad, nullptr, info, binds, keyboard_mapping_blocked, port,
                                device, index, id);
    return ret;
}

// Applies deadzone, then sensitivity, then the limit. normal_mag is the deflection as a fraction
// of full scale; for a stick it covers both axes, so the two shrink together and the direction is
// kept. It is used only when the deadzone is not 0.
static int16_t input_joypad_axis(float deadzone, float sensitivity, const joypad_driver_t *joypad,
                                 unsigned pad, uint32_t joyaxis, float normal_mag)
{
    float val = joypad_axis_value(joypad, pad, joyaxis);
    if (deadzone != 0.0f)
    {
        // A deadzone of 1 or more swallows everything; returning here also avoids a division by
        // zero in the scale.
        if (normal_mag <= deadzone || deadzone >= 1.0f)
            return 0;
        // Stretches the value to full deflection, and scale then brings it down to the part beyond
        // the deadzone. With a deadzone of 0.2, a lone axis at 16384 has a magnitude of about 0.5:
        // it grows to 32767, the scale is 0.3 / 0.8 = 0.375, and the result is 12288.
        float grow = normal_mag > 0.0f ? 1.0f / normal_mag : 1.0f;
        // A diagonal can have a magnitude above 1; without this floor its values would be shrunk.
        if (grow < 1.0f)
            grow = 1.0f;
        float scale = (normal_mag - deadzone) / (1.0f - deadzone);
        if (scale > 1.0f)
            scale = 1.0f;
        val = std::trunc(val * grow * scale);
    }
    if (sensitivity != 1.0f)
        val = std::trunc(val * (1.0f / 32767.0f) * 32767.0f * sensitivity);
    // Limited while still a float, because converting a float outside the int range is undefined.
    // A sensitivity above 1 can push the value past 32767.
    return clamp_analog((int)std::fmax(std::fmin(val, 32767.0f), -32767.0f));
}

// Returns the pressure of a button as 0 to 32767, without a sign, for either half of an axis.
int16_t input_joypad_analog_button(float deadzone, float sensitivity, const joypad_driver_t *joypad,
                                   const joypad_info_t *info, unsigned id, const input_bind_t *bind)
{
    joypad = pad_driver(joypad, info);
    if (!joypad || !bind)
        return 0;
    uint32_t joyaxis = bind_joyaxis(bind, info, id);
    float mag = 0.0f;
    if (deadzone != 0.0f && joyaxis != AXIS_NONE)
        mag = std::abs((int)joypad_axis_value(joypad, info->joy_idx, joyaxis)) / 32767.0f;
    int res = std::abs(
        (int)input_joypad_axis(deadzone, sensitivity, joypad, info->joy_idx, joyaxis, mag));
    // A plain button has no pressure, so it reports full deflection when its axis gives nothing.
    if (res == 0 && joypad_button_held(joypad, info->joy_idx, bind_joykey(bind, info, id)))
        res = 0x7FFF;
    return (int16_t)res;
}

// Returns one stick axis, with index choosing the stick and id choosing X or Y. Other indexes and
// ids give 0.
int16_t input_joypad_analog(unsigned dpad_mode, float deadzone, float sensitivity,
                            const joypad_driver_t *joypad, const joypad_info_t *info,
                            unsigned index, unsigned id, const input_bind_t *binds)
{
    joypad = pad_driver(joypad, info);
    if (!joypad || !binds || index > 1 || id > 1)
        return 0;
    // Mode 1 silences the first stick here and mode 2 the second.
    if ((dpad_mode == 1 && index == 0) || (dpad_mode == 2 && index == 1))
        return 0;
    // Each stick has four rows: X plus, X minus, Y plus, Y minus. For index 1 and id 1 the pair is
    // INPUT_BIND_ANALOG_FIRST + 6 and + 7.
    unsigned first = INPUT_BIND_ANALOG_FIRST + 4 * index;
    unsigned plus = first + 2 * id, minus = plus + 1;
    // All four rows must be valid even for one axis, because the deadzone below reads the whole
    // stick.
    for (unsigned b = first; b < first + 4; b++)
        if (!binds[b].valid)
            return 0;
    unsigned pad = info->joy_idx;
    float mag = 0.0f;
    if (deadzone != 0.0f)
    {
        // The magnitude uses raw values of both axes, which makes the deadzone round: with one of
        // 0.2, X and Y at 0.15 each give about 0.21 and pass together.
        float x =
            (float)joypad_axis_value(joypad, pad, bind_joyaxis(&binds[first], info, first)) +
            (float)joypad_axis_value(joypad, pad, bind_joyaxis(&binds[first + 1], info, first + 1));
        float y =
            (float)joypad_axis_value(joypad, pad,
                                     bind_joyaxis(&binds[first + 2], info, first + 2)) +
            (float)joypad_axis_value(joypad, pad, bind_joyaxis(&binds[first + 3], info, first + 3));
        mag = std::sqrt(x * x + y * y) / 32767.0f;
    }
    // Each half gives its size, and the difference restores the sign: plus 0 and minus 12000 give
    // -12000.
    int res = std::abs((int)input_joypad_axis(deadzone, sensitivity, joypad, pad,
                                              bind_joyaxis(&binds[plus], info, plus), mag)) -
              std::abs((int)input_joypad_axis(deadzone, sensitivity, joypad, pad,
                                              bind_joyaxis(&binds[minus], info, minus), mag));
    if (res == 0)
    {
        // Buttons bound to the stick rows act when the axes give 0. Holding both directions
        // cancels out to 0.
        bool p = joypad_button_held(joypad, pad, bind_joykey(&binds[plus], info, plus));
        bool m = joypad_button_held(joypad, pad, bind_joykey(&binds[minus], info, minus));
        res = (p ? 0x7FFF : 0) - (m ? 0x7FFF : 0);
    }
    return (int16_t)res;
}

// ---- Remaps, turbo and the device answers
// --------------------------------------------------------

// Remaps apply while they are enabled and the menu is closed (the polls compute them only then).
static bool remaps_active(const frontend_state_t *st, const settings_t *settings)
{
    return settings->bools.input_remap_binds_enable && !st->menu_alive;
}

// Ids beyond the remap table map to themselves, which also keeps the array index in range.
static unsigned remap_id(const settings_t *settings, unsigned port, unsigned id)
{
    return id < CONFIG_BINDS_PER_USER ? settings->uints.input_remap_ids[port][id] : id;
}

// Turns the setting into a bind id, leaving out select, start and the directions: 2 gives 8, which
// is BIND_A. Settings above 9 count as 9.
static unsigned turbo_default_button(unsigned setting)
{
    static const unsigned ids[10] = {0, 1, 8, 9, 10, 11, 12, 13, 14, 15};
    return ids[setting > 9 ? 9 : setting];
}

// Modes 1 and 2 pulse a chosen set of buttons that nobody need hold; in the other modes a button
// pulses while it is held itself. It updates state on each query, so the latches in
// input_turbo_hold are what keep repeated queries within one press from toggling again. The caller
// must pass an id below 16.
static int16_t apply_turbo(input_state_t *ins, const settings_t *settings, unsigned port,
                           unsigned id, int16_t res)
{
    unsigned mode = settings->uints.input_turbo_mode;
    uint16_t bit = (uint16_t)(1u << id);
    if (mode == 1 || mode == 2)
    {
        if (!ins->input_turbo_pressed[port])
        {
            // Bit 31 records that the current press of the turbo button was already handled; the
            // low 16 bits do the same for each button.
            ins->input_turbo_hold[port] &= ~(1u << 31);
            // In mode 2 pulsing ends when the turbo button is released, while mode 1 keeps it
            // until the next press.
            if (mode == 2 && ins->input_turbo_enable[port] && ins->input_turbo_on[port])
                ins->input_turbo_on[port] = false;
            // A button held by hand is reported steadily and is not chopped into pulses.
            if (res)
                return res;
        }
        else
        {
            if (!(ins->input_turbo_hold[port] & (1u << 31)))
            {
                ins->input_turbo_hold[port] |= 1u << 31;
                // Each new press of the turbo button starts over with the default button as the
                // whole set.
                ins->input_turbo_enable[port] =
                    (uint16_t)(1u << turbo_default_button(
                                   settings->uints.input_turbo_default_button));
                ins->input_turbo_on[port] = !ins->input_turbo_on[port];
            }
            if (res)
            {
                // In mode 1, a button pressed while turbo is held joins or leaves the set, once
                // per press. From 0x1, pressing id 8 gives 0x101, and pressing id 0 then gives
                // 0x100.
                if (mode == 1 && !(ins->input_turbo_hold[port] & bit))
                {
                    ins->input_turbo_hold[port] |= bit;
                    uint16_t toggled = (uint16_t)(ins->input_turbo_enable[port] ^ bit);
                    // Removing the last button would empty the set, so that change is dropped and
                    // the set stays at 0x100.
                    if (toggled)
                        ins->input_turbo_enable[port] = toggled;
                }
                return res;
            }
            // The button is up, so its next press may toggle it again.
            ins->input_turbo_hold[port] &= ~(uint32_t)bit;
        }
        if (!res && !ins->input_turbo_on[port])
            return 0;
    }
    else
    {
        if (!res)
        {
            // Releasing the button ends its turbo. Until then it keeps pulsing, even after the
            // turbo button has been let go.
            ins->input_turbo_enable[port] &= (uint16_t)~bit;
            return 0;
        }
        if (ins->input_turbo_pressed[port])
            ins->input_turbo_enable[port] |= bit;
    }
    if (ins->input_turbo_enable[port] & bit)
    {
        // A period of 0 (a configuration file may hold one) counts as 1.
        unsigned period =
            settings->uints.input_turbo_period ? settings->uints.input_turbo_period : 1;
        // Pressed for the first input_duty_cycle frames of each period: with period 6 and duty 3,
        // frames 0 to 2 give 1 and frames 3 to 5 give 0. A duty as long as the period holds the
        // button down.
        res = (ins->input_turbo_frame_count % period) < settings->uints.input_duty_cycle ? 1 : 0;
    }
    return res;
}

// Turns the raw answer into what the core sees, adding remaps, overlay, mapped keys and turbo.
// With button_mask set, ret holds all the buttons and the bit for id is picked out; otherwise ret
// is already the answer for id.
static int16_t input_state_device(frontend_state_t *st, const settings_t *settings, int16_t ret,
                                  unsigned port, unsigned device, unsigned index, unsigned id,
                                  bool button_mask)
{
    input_state_t *ins = input_state_get_ptr();
    const input_bind_t *binds = input_binds_get(port);
    switch (device & VEXA_DEVICE_MASK)
    {
        case VEXA_DEVICE_JOYPAD:
        {
            if (id >= INPUT_BIND_PORT_ROWS)
                return 0;
            unsigned r = remaps_active(st, settings) ? remap_id(settings, port, id) : id;
            int16_t res = 0;
            // A remapped button loses its own press here. remap_joypad has placed that press under
            // the target id, which the mapper check below picks up.
            if (!binds || !binds[id].valid || r == id)
                res = button_mask ? (int16_t)((ret & (1 << id)) ? 1 : 0) : ret;
            if (id < 16 && (ins->input_mapper.buttons[port] >> id) & 1u)
                res = 1;
            // The overlay belongs to the first port. A remapped overlay button is skipped, because
            // remap_joypad delivers it under its target.
            if (port == 0 && overlay_button(id) &&
                (st->menu_alive || !settings->bools.input_remap_binds_enable || r == id))
                res |= 1;
            // Leaves out the directions, ids 4 to 7, so they do not pulse.
            if (id < 4 || (id >= 8 && id < 16))
                res = apply_turbo(ins, settings, port, id, res);
            return res;
        }
        case VEXA_DEVICE_MOUSE:
        case VEXA_DEVICE_LIGHTGUN:
        case VEXA_DEVICE_POINTER:
            if (id < INPUT_BIND_PORT_ROWS && binds && binds[id].valid)
                return button_mask ? (int16_t)((ret & (1 << id)) ? 1 : 0) : ret;
            return 0;
        case VEXA_DEVICE_KEYBOARD:
        {
            int16_t res = ret;
            if (id < INPUT_KEY_LAST)
            {
                const input_overlay_t *ol = input_overlay_get_ptr();
                if (port == 0 && ol && ol->alive && input_overlay_state_key(&ol->overlay_state, id))
                    res |= 1;
                // These bits are set by map_keyboard and are consulted for any port.
                if ((ins->input_mapper.keys[id >> 5] >> (id & 31)) & 1u)
                    res |= 1;
            }
            return res;
        }
        case VEXA_DEVICE_ANALOG:
        {
            if (id >= INPUT_BIND_PORT_ROWS || !binds || !binds[id].valid)
                return 0;
            bool stick = index < 2 && id < 2;
            // Queries that do not name a stick axis, such as analog button pressure, pass through
            // without overlay or remap values.
            if (!stick)
                return ret;
            unsigned k = INPUT_BIND_ANALOG_FIRST + 4 * index + 2 * id;
            bool pair_remapped =
                remaps_active(st, settings) &&
                (remap_id(settings, port, k) != k || remap_id(settings, port, k + 1) != k + 1);
            int sum = pair_remapped ? 0 : ret;
            // The stick, the overlay stick and the remapped value add up (clamped), so that two
            // sources at once still give a value between them.
            const input_overlay_t *ol = input_overlay_get_ptr();
            if (port == 0 && ol && ol->alive)
                sum += ol->overlay_state.analog[index * 2 + id];
            const int16_t *slots = ins->input_mapper.analog_value[port];
            // The even slot holds the plus half and the odd one the minus half with its sign, so
            // either can be added as it is. Index 1 with id 0 reads slots 4 and 5.
            unsigned s = 4 * index + 2 * id;
            sum += slots[s] ? slots[s] : slots[s + 1];
            return clamp_analog(sum);
        }
        default:
            return 0;
    }
}

// Answers one query of the core: raw state, then the stick and pressure fallback, then scripted
// input, then the blocks, then remaps and turbo. The port is checked first because it indexes the
// bind table.
int16_t input_driver_state(unsigned port, unsigned device, unsigned index, unsigned id)
{
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    if (port >= INPUT_MAX_PORTS)
        return 0;
    joypad_info_t info;
    input_joypad_info_for_port(port, &info);
    const input_bind_t *const *table = input_binds_table();
    int16_t ret = input_state_wrap(ins->current_input, ins->input_data, ins->joypad, &info, table,
                                   ins->keyboard_mapping_blocked, port, device, index, id);

    // The joypad's axes are consulted when the input driver itself reported 0, so a value from
    // that driver takes precedence.
    if ((device & VEXA_DEVICE_MASK) == VEXA_DEVICE_ANALOG && ret == 0 && table[port])
    {
        float dz = settings->floats.input_analog_deadzone,
              sens = settings->floats.input_analog_sensitivity;
        if (index == VEXA_DEVICE_INDEX_ANALOG_BUTTON)
        {
            if (id < 16 && table[port][id].valid && ins->joypad)
                ret =
                    input_joypad_analog_button(dz, sens, ins->joypad, &info, id, &table[port][id]);
        }
        else if (ins->joypad)
            ret = input_joypad_analog(settings->uints.input_analog_dpad_mode[port], dz, sens,
                                      ins->joypad, &info, index, id, table[port]);
    }

    // Scripted buttons replace the real ones on the first port instead of adding to them. Coming
    // before input_state_device, they still pass through remaps and turbo.
    if (port == 0 && (device & VEXA_DEVICE_MASK) == VEXA_DEVICE_JOYPAD && input_pad_script_active())
    {
        uint16_t scripted = input_pad_script_buttons();
        ret = id == VEXA_DEVICE_ID_JOYPAD_MASK ? (int16_t)scripted
              : id < 16                        ? (int16_t)((scripted >> id) & 1)
                                               : 0;
    }

    // While input is being flushed or blocked the core sees everything released. Turbo state is
    // not touched, since its update lies below.
    if (st->flush_input_frames > 0 || ins->block_core_input)
        return 0;

    if ((device & VEXA_DEVICE_MASK) == VEXA_DEVICE_JOYPAD && id == VEXA_DEVICE_ID_JOYPAD_MASK)
    {
        // Each bit is worked out separately, so that remaps, overlay and turbo apply to the mask
        // just as to single queries. With id 15 pressed the signed result is negative, which is
        // still the right bit pattern.
        int16_t mask = 0;
        for (unsigned i = 0; i < 16; i++)
            if (input_state_device(st, settings, ret, port, device, index, i, true))
                mask = (int16_t)(mask | (1 << i));
        return mask;
    }
    return input_state_device(st, settings, ret, port, device, index, id, false);
}

// ---- Poll
// ----------------------------------------------------------------------------------------

// What one port's pad reports in a poll, gathered for the remaps and the keyboard mapper.
struct input_gather_t
{
    // gather_port fills bits 0 to 15 of the first word. In analogs each stick axis has a plus and
    // a minus entry, and the minus entry keeps its negative value.
    uint32_t bits[8];
    int16_t analogs[8];
    int16_t analog_buttons[16];
};

static void gather_port(const input_state_t *ins, const settings_t *settings, unsigned port,
                        const joypad_info_t *info, input_gather_t *g)
{
    // Cleared before the early return, so a port without a joypad driver yields an empty result
    // instead of stack garbage.
    std::memset(g, 0, sizeof(*g));
    if (!ins->joypad)
        return;
    const input_bind_t *const *table = input_binds_table();
    const input_bind_t *binds = table[port];
    const joypad_driver_t *pad = pad_driver(ins->joypad, info);
    float dz = settings->floats.input_analog_deadzone,
          sens = settings->floats.input_analog_sensitivity;
    int32_t mask = pad && pad->state ? pad->state(info, binds, port) : 0;
    if (ins->current_input && ins->current_input->input_state)
        mask |= ins->current_input->input_state(ins->input_data, ins->joypad, nullptr, info, table,
                                                ins->keyboard_mapping_blocked, port,
                                                VEXA_DEVICE_JOYPAD, 0, VEXA_DEVICE_ID_JOYPAD_MASK);
    for (unsigned b = 0; b < 16; b++)
    {
        // The mask decides whether a button is down; the pressure is extra information, and the
        // bit is set even when there is none.
        if (!(mask & (1 << b)))
            continue;
        if (binds[b].valid)
        {
            int16_t v = input_joypad_analog_button(dz, sens, ins->joypad, info, b, &binds[b]);
            if (v)
                g->analog_buttons[b] = v;
        }
        g->bits[0] |= 1u << b;
    }
    for (unsigned s = 0; s < 2; s++)
        for (unsigned a = 0; a < 2; a++)
        {
            int16_t v = input_joypad_analog(settings->uints.input_analog_dpad_mode[port], dz, sens,
                                            ins->joypad, info, s, a, binds);
            // The sign picks the entry: the second stick's Y at -12000 goes to 4 + 2 + 1 = 7, and
            // entry 6 stays 0.
            g->analogs[4 * s + 2 * a + (v < 0 ? 1 : 0)] = v;
        }
}

static void remap_joypad(input_state_t *ins, const settings_t *settings, unsigned port,
                         const input_gather_t *g)
{
    uint32_t &buttons = ins->input_mapper.buttons[port];
    int16_t *slots = ins->input_mapper.analog_value[port];
    // Rebuilt from nothing at each poll, so a released button leaves no trace. If two sources
    // share one analog slot, the later one in the loops wins.
    buttons = 0;
    std::memset(slots, 0, sizeof(ins->input_mapper.analog_value[port]));
    float threshold = axis_threshold() * 32767.0f;
    for (unsigned b = 0; b < 16; b++)
    {
        unsigned r = settings->uints.input_remap_ids[port][b];
        bool pressed = ((g->bits[0] >> b) & 1u) || (port == 0 && overlay_button(b));
        // Unchanged ids are left to the direct path in input_state_device. A button set to
        // CONFIG_REMAP_NONE is dropped here and also there, which disables it.
        if (!pressed || r == b || r == CONFIG_REMAP_NONE)
            continue;
        if (r < 16)
            buttons |= 1u << r;
        else if (r < 24)
        {
            // A button without pressure drives the stick fully. The odd targets are minus halves:
            // a button mapped to 17 writes -32767 to slot 1.
            int v = g->analog_buttons[b] ? g->analog_buttons[b] : 0x7FFF;
            slots[r - 16] = (int16_t)((r & 1) ? -v : v);
        }
    }
    for (unsigned k = 0; k < 8; k++)
    {
        int v = g->analogs[k];
        unsigned r = settings->uints.input_remap_ids[port][k + 16];
        if (v == 0 || r == k + 16 || r == CONFIG_REMAP_NONE)
            continue;
        if (r < 16)
        {
            // A stick must pass the threshold to press a button: with 0.5 the limit is 16383.5.
            if (std::abs(v) > threshold)
                buttons |= 1u << r;
        }
        else if (r < 24)
            slots[r - 16] = (int16_t)((((k + 16) ^ r) & 1) ? -v : v);
    }
}

// Turns pad input into key events. An event is sent on a change and not on every poll, with the
// key bits remembering the state between polls.
static void map_keyboard(input_state_t *ins, const settings_t *settings, unsigned port,
                         const input_gather_t *g)
{
    float threshold = axis_threshold() * 32767.0f;
    for (unsigned j = 0; j < INPUT_BIND_PORT_ROWS; j++)
    {
        int32_t k = settings->uints.input_keymapper_ids[port][j];
        // Mapper ids come from remap files: only real key codes are used.
        if (k < 1 || k >= (int32_t)INPUT_KEY_LAST)
            continue;
        bool pressed;
        // Rows 16 to 23 are stick halves, judged by size; the rest are buttons. The check below 32
        // keeps the shift within the word.
        if (j >= 16 && j < 24)
            pressed = std::abs((int)g->analogs[j - 16]) > threshold;
        else
            pressed = j < 32 && ((g->bits[0] >> j) & 1u);
        if (port == 0 && overlay_button(j))
            pressed = true;
        uint32_t &word = ins->input_mapper.keys[k >> 5];
        uint32_t bit = 1u << (k & 31);
        if (pressed && !(word & bit))
        {
            // Several rows may share a key, so the row that pressed it is noted: another row being
            // up then does not release it. If a second row is still held after the release, it
            // presses the key anew when its turn comes.
            ins->input_mapper.key_owner[k] = (uint8_t)j;
            word |= bit;
            input_keyboard_event(true, (unsigned)k, 0, 0, VEXA_DEVICE_KEYBOARD);
        }
        else if (!pressed && (word & bit) && ins->input_mapper.key_owner[k] == j)
        {
            // The bit is cleared after the event, as it was set before the press event, so during
            // both events the key still reads as held.
            input_keyboard_event(false, (unsigned)k, 0, 0, VEXA_DEVICE_KEYBOARD);
            word &= ~bit;
        }
    }
}

// Runs once per frame before the core's queries. The devices are polled first, since the turbo,
// overlay and remap steps below query them.
void input_driver_poll(void)
{
    input_state_t *ins = input_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    if (ins->joypad && ins->joypad->poll)
        ins->joypad->poll();
    if (ins->current_input && ins->current_input->poll && ins->input_data)
        ins->current_input->poll(ins->input_data);
    // Counts even while input is blocked; apply_turbo derives the pulse phase from it.
    ins->input_turbo_frame_count++;
    if (input_pad_script_active())
        input_pad_script_advance();

    unsigned users = max_users();
    if (ins->block_core_input)
    {
        // The function returns before turbo buttons are read, so an old press is cleared here and
        // cannot linger.
        for (unsigned p = 0; p < users; p++)
            ins->input_turbo_pressed[p] = false;
        return;
    }

    const input_bind_t *const *table = input_binds_table();
    for (unsigned p = 0; p < users; p++)
    {
        joypad_info_t info;
        input_joypad_info_for_port(p, &info);
        // The turbo button is read once per poll, so every query of the frame sees the same value.
        ins->input_turbo_pressed[p] =
            table[p][INPUT_BIND_TURBO].valid &&
            input_state_wrap(ins->current_input, ins->input_data, ins->joypad, &info, table,
                             ins->keyboard_mapping_blocked, p, VEXA_DEVICE_JOYPAD, 0,
                             INPUT_BIND_TURBO) != 0;
    }

    // The overlay must be polled before the remaps, which read its buttons for the first port.
    input_overlay_t *ol = input_overlay_get_ptr();
    if (ol && ol->alive)
        input_poll_overlay(settings, ol, settings->floats.input_overlay_opacity,
                           settings->uints.input_analog_dpad_mode[0], axis_threshold());

    if (st->menu_alive || !settings->bools.input_remap_binds_enable)
    {
        // Nothing stays pressed by remaps that no longer run.
        std::memset(ins->input_mapper.buttons, 0, sizeof(ins->input_mapper.buttons));
        std::memset(ins->input_mapper.analog_value, 0, sizeof(ins->input_mapper.analog_value));
        return;
    }
    for (unsigned p = 0; p < users; p++)
    {
        // The mask strips the subclass, so a variant of a joypad is treated as a joypad. Ports
        // with other devices take no part in remapping.
        unsigned device = settings->uints.input_vantric_device[p] & VEXA_DEVICE_MASK;
        if (device != VEXA_DEVICE_JOYPAD && device != VEXA_DEVICE_KEYBOARD &&
            device != VEXA_DEVICE_ANALOG)
            continue;
        joypad_info_t info;
        input_joypad_info_for_port(p, &info);
        input_gather_t g;
        gather_port(ins, settings, p, &info, &g);
        // A port set to the keyboard turns its pad into keys; the others get button and stick
        // remaps instead.
        if (device == VEXA_DEVICE_KEYBOARD)
            map_keyboard(ins, settings, p, &g);
        else
            remap_joypad(ins, settings, p, &g);
    }
}

// ---- Rumble, sensors, capabilities
// ---------------------------------------------------------------

bool input_driver_set_rumble(unsigned port, enum vexa_rumble_effect effect, uint16_t strength)
{
    input_state_t *ins = input_state_get_ptr();
    if (port >= INPUT_MAX_PORTS)
        return false;
    // The port is translated to the pad assigned to it, because the joypad driver counts pads and
    // not ports. An index that names no pad fails here.
    unsigned pad = host_settings()->uints.input_joypad_index[port];
    if (pad >= INPUT_MAX_PORTS || !ins->joypad || !ins->joypad->set_rumble)
        return false;
    return ins->joypad->set_rumble(pad, effect, strength);
}

bool input_driver_set_sensor_state(unsigned port, enum vexa_sensor_action action, unsigned rate)
{
    input_state_t *ins = input_state_get_ptr();
    // The enable actions: accelerometer 0, gyroscope 2, illuminance 4.
    unsigned a = (unsigned)action;
    // Only enabling is refused while sensors are turned off in the settings; other actions pass,
    // so a sensor that is running can still be stopped.
    if (!host_settings()->bools.input_sensors_enable && (a == 0 || a == 2 || a == 4))
        return false;
    if (!ins->current_input || !ins->current_input->set_sensor_state || !ins->input_data)
        return false;
    return ins->current_input->set_sensor_state(ins->input_data, port, action, rate);
}

// Gives 0 both when sensors are off and when the driver cannot report them, so the caller cannot
// tell these from a true 0.
float input_driver_get_sensor_input(unsigned port, unsigned id)
{
    input_state_t *ins = input_state_get_ptr();
    if (!host_settings()->bools.input_sensors_enable || !ins->current_input ||
        !ins->current_input->get_sensor_input || !ins->input_data)
        return 0.0f;
    return ins->current_input->get_sensor_input(ins->input_data, port, id);
}

// Asks about a given pad rather than the one assigned to the port, so the info is built by hand
// from joy_idx while the binds still come from the port. Ids 0 and 1 are refused.
bool input_driver_joypad_state(unsigned joy_idx, unsigned port, unsigned mouse_id)
{
    input_state_t *ins = input_state_get_ptr();
    if (mouse_id < 2 || !ins->current_input || !ins->current_input->input_state ||
        port >= INPUT_MAX_PORTS)
        return false;
    joypad_info_t info;
    info.joy_idx = (uint16_t)joy_idx;
    info.auto_binds = joy_idx < INPUT_MAX_PORTS ? input_autoconf_binds_get(joy_idx) : nullptr;
    info.axis_threshold = axis_threshold();
    return ins->current_input->input_state(ins->input_data, ins->joypad, nullptr, &info,
                                           input_binds_table(), ins->keyboard_mapping_blocked, port,
                                           VEXA_DEVICE_MOUSE, 0, mouse_id) != 0;
}

// The result tells whether a running driver can answer. caps may be null for that test alone, and
// it is not written on failure.
bool input_driver_get_capabilities(uint64_t *caps)
{
    input_state_t *ins = input_state_get_ptr();
    if (!ins->current_input || !ins->input_data || !ins->current_input->get_capabilities)
        return false;
    if (caps)
        *caps = ins->current_input->get_capabilities(ins->input_data);
    return true;
}

// Starts a driver for the caller without touching the shared input state. Any setting other than
// "xinput" selects "uwp". On failure both outputs are null, so the caller does not get a driver
// without its instance.
void input_driver_init_for_window(const char *joypad_name, const input_driver_t **input,
                                  void **input_data)
{
    const settings_t *settings = host_settings();
    const char *wanted =
        std::strcmp(settings->arrays.input_driver, "xinput") == 0 ? "xinput" : "uwp";
    int index = driver_list_index(input_driver_record, wanted);
    const input_driver_t *rec =
        index >= 0
            ? (const input_driver_t *)driver_list_handle(input_driver_record, index, nullptr, 0)
            : nullptr;
    void *data = rec && rec->init ? rec->init(joypad_name) : nullptr;
    *input = data ? rec : nullptr;
    *input_data = data;
}
