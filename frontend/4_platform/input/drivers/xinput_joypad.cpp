// The "xinput" joypad driver: up to four XInput pads, polled once per input poll, with hot-plug
// detection that starts autoconfiguration.
#include <cstdlib>
#include <cstring>

#include <xinput/xinput.h>

#include "1_base/services/host_log.h"
#include "4_platform/input/input_drivers.h"

#define XINPUT_PADS 4u
#define XINPUT_PAD_NAME "XInput Controller"

static XINPUT_STATE pad_states[XINPUT_PADS];
static bool pad_connected[XINPUT_PADS];
static WORD motor_left[XINPUT_PADS];
static WORD motor_right[XINPUT_PADS];
static unsigned button_count;
// Buttons any poll read since the last hotkey check, and whether a check is reading now. A check
// with no poll since the last one reads the pads itself, and hands what it read to the next poll.
static WORD hotkey_buttons[XINPUT_PADS];
static WORD carried_buttons[XINPUT_PADS];
static bool reading_hotkeys;
static bool polled_since_check;
static void xinput_joypad_poll(void);
static DWORD (*get_state)(DWORD, XINPUT_STATE *);
static DWORD (*set_state)(DWORD, XINPUT_VIBRATION *);
// The platform functions the next init takes (the platform's own unless replaced).
static xinput_get_state_t platform_get_state = XInputGetState;
static xinput_set_state_t platform_set_state = XInputSetState;

void xinput_joypad_hotkey_reads(bool on)
{
    if (on && !reading_hotkeys)
    {
        reading_hotkeys = true;
        if (!polled_since_check && get_state)
        {
            xinput_joypad_poll();
            for (unsigned i = 0; i < XINPUT_PADS; i++)
                carried_buttons[i] = (WORD)(carried_buttons[i] | pad_states[i].Gamepad.wButtons);
        }
        return;
    }
    if (reading_hotkeys && !on)
    {
        std::memset(hotkey_buttons, 0, sizeof(hotkey_buttons));
        polled_since_check = false;
    }
    reading_hotkeys = on;
}

void xinput_joypad_set_platform(xinput_get_state_t get, xinput_set_state_t set)
{
    platform_get_state = get ? get : XInputGetState;
    platform_set_state = set ? set : XInputSetState;
}

// Joypad button numbers: A, B, X, Y, left and right shoulder, start, back, left and right thumb.
static const WORD button_masks[] = {XINPUT_GAMEPAD_A,
                                    XINPUT_GAMEPAD_B,
                                    XINPUT_GAMEPAD_X,
                                    XINPUT_GAMEPAD_Y,
                                    XINPUT_GAMEPAD_LEFT_SHOULDER,
                                    XINPUT_GAMEPAD_RIGHT_SHOULDER,
                                    XINPUT_GAMEPAD_START,
                                    XINPUT_GAMEPAD_BACK,
                                    XINPUT_GAMEPAD_LEFT_THUMB,
                                    XINPUT_GAMEPAD_RIGHT_THUMB};

static bool xinput_joypad_init(void *)
{
    get_state = platform_get_state;
    set_state = platform_set_state;
    if (!get_state)
    {
        log_error("[XInput]: Failed to init: DLL is invalid or corrupt.\n");
        return false;
    }
    log_warn("[XInput]: No guide button support.\n");
    std::memset(pad_states, 0, sizeof(pad_states));
    bool any = false;
    for (unsigned i = 0; i < XINPUT_PADS; i++)
    {
        XINPUT_STATE s;
        pad_connected[i] = get_state(i, &s) != ERROR_DEVICE_NOT_CONNECTED;
        any = any || pad_connected[i];
    }
    if (any)
        for (unsigned i = 0; i < XINPUT_PADS; i++)
            if (pad_connected[i])
                input_autoconfigure_connect(XINPUT_PAD_NAME, nullptr, "xinput", i, 0, 0);
    button_count = 10;
    return true;
}

static bool xinput_joypad_query_pad(unsigned pad)
{
    return pad < XINPUT_PADS && pad_connected[pad];
}

static void xinput_joypad_destroy(void)
{
    std::memset(hotkey_buttons, 0, sizeof(hotkey_buttons));
    std::memset(carried_buttons, 0, sizeof(carried_buttons));
    polled_since_check = false;
    std::memset(pad_states, 0, sizeof(pad_states));
    std::memset(pad_connected, 0, sizeof(pad_connected));
    std::memset(motor_left, 0, sizeof(motor_left));
    std::memset(motor_right, 0, sizeof(motor_right));
    get_state = nullptr;
    set_state = nullptr;
}

static int16_t xinput_joypad_button(unsigned pad, uint16_t joykey)
{
    if (!xinput_joypad_query_pad(pad) || joykey == NO_BTN)
        return 0;
    WORD buttons = pad_states[pad].Gamepad.wButtons;
    if (reading_hotkeys)
        buttons = (WORD)(buttons | hotkey_buttons[pad]);
    if (!JOYKEY_IS_HAT(joykey))
        return joykey < button_count && joykey < sizeof(button_masks) / sizeof(button_masks[0]) &&
               (buttons & button_masks[joykey]) != 0;
    if (GET_HAT(joykey) != 0)
        return 0;
    switch (GET_HAT_DIR(joykey))
    {
        case HAT_RIGHT_MASK:
            return (buttons & XINPUT_GAMEPAD_DPAD_RIGHT) != 0;
        case HAT_LEFT_MASK:
            return (buttons & XINPUT_GAMEPAD_DPAD_LEFT) != 0;
        case HAT_DOWN_MASK:
            return (buttons & XINPUT_GAMEPAD_DPAD_DOWN) != 0;
        case HAT_UP_MASK:
            return (buttons & XINPUT_GAMEPAD_DPAD_UP) != 0;
        default:
            return 0;
    }
}

static int16_t xinput_joypad_axis(unsigned pad, uint32_t joyaxis)
{
    if (!xinput_joypad_query_pad(pad) || joyaxis == AXIS_NONE)
        return 0;
    bool positive;
    unsigned axis;
    if (AXIS_IS_POS(joyaxis) && AXIS_POS_GET(joyaxis) <= 5)
    {
        positive = true;
        axis = AXIS_POS_GET(joyaxis);
    }
    else if (AXIS_IS_NEG(joyaxis) && AXIS_NEG_GET(joyaxis) <= 3)
    {
        positive = false;
        axis = AXIS_NEG_GET(joyaxis);
    }
    else
        return 0;
    const XINPUT_GAMEPAD &gp = pad_states[pad].Gamepad;
    int value;
    switch (axis)
    {
        case 0:
            value = gp.sThumbLX;
            break;
        case 1:
            value = gp.sThumbLY;
            break;
        case 2:
            value = gp.sThumbRX;
            break;
        case 3:
            value = gp.sThumbRY;
            break;
        case 4:
            value = gp.bLeftTrigger * 32767 / 255;
            break;
        default:
            value = gp.bRightTrigger * 32767 / 255;
            break;
    }
    if ((positive && value < 0) || (!positive && value > 0))
        return 0;
    return (int16_t)(value == -32768 ? -32767 : value);
}

static int16_t xinput_joypad_state(const joypad_info_t *info, const input_bind_t *binds, unsigned)
{
    if (!info || !binds || !xinput_joypad_query_pad(info->joy_idx))
        return 0;
    unsigned pad = info->joy_idx;
    int16_t mask = 0;
    for (unsigned i = 0; i < 16; i++)
    {
        uint16_t joykey = binds[i].joykey != NO_BTN ? binds[i].joykey
                          : info->auto_binds        ? info->auto_binds[i].joykey
                                                    : NO_BTN;
        uint32_t joyaxis = binds[i].joyaxis != AXIS_NONE ? binds[i].joyaxis
                           : info->auto_binds            ? info->auto_binds[i].joyaxis
                                                         : AXIS_NONE;
        if ((joykey != NO_BTN && xinput_joypad_button(pad, joykey)) ||
            (joyaxis != AXIS_NONE &&
             std::abs((int)xinput_joypad_axis(pad, joyaxis)) / 32768.0f > info->axis_threshold))
            mask = (int16_t)(mask | (1 << i));
    }
    return mask;
}

static void xinput_joypad_poll(void)
{
    if (!get_state)
        return;
    bool new_pad = false;
    for (unsigned i = 0; i < XINPUT_PADS; i++)
    {
        XINPUT_STATE s;
        DWORD r = get_state(i, &s);
        bool now = r != ERROR_DEVICE_NOT_CONNECTED;
        // Another error keeps the pad connected, but nothing of that read is trusted.
        if (r != ERROR_SUCCESS)
            std::memset(&s, 0, sizeof(s));
        if (pad_connected[i] && !now)
        {
            pad_connected[i] = false;
            std::memset(&pad_states[i], 0, sizeof(pad_states[i]));
            input_autoconfigure_disconnect(i, nullptr);
        }
        else if (!pad_connected[i] && now)
            new_pad = true;
        if (now)
        {
            pad_states[i] = s;
            hotkey_buttons[i] = (WORD)(hotkey_buttons[i] | s.Gamepad.wButtons);
            if (!reading_hotkeys)
                pad_states[i].Gamepad.wButtons = (WORD)(s.Gamepad.wButtons | carried_buttons[i]);
        }
        if (!reading_hotkeys)
            carried_buttons[i] = 0;
    }
    if (!reading_hotkeys)
        polled_since_check = true;
    if (new_pad)
    {
        std::memset(pad_states, 0, sizeof(pad_states));
        xinput_joypad_init(nullptr);
        // The first states are read at once, so that a pad pressed while it is plugged counts.
        for (unsigned i = 0; i < XINPUT_PADS; i++)
            if (pad_connected[i] && get_state(i, &pad_states[i]) != ERROR_SUCCESS)
                std::memset(&pad_states[i], 0, sizeof(pad_states[i]));
    }
}

static bool xinput_joypad_rumble(unsigned pad, enum vexa_rumble_effect effect, uint16_t strength)
{
    if (!xinput_joypad_query_pad(pad) || !set_state)
        return false;
    if (effect == VEXA_RUMBLE_STRONG)
        motor_left[pad] = strength;
    else if (effect == VEXA_RUMBLE_WEAK)
        motor_right[pad] = strength;
    XINPUT_VIBRATION v{motor_left[pad], motor_right[pad]};
    return set_state(pad, &v) == ERROR_SUCCESS;
}

static const char *xinput_joypad_name(unsigned pad)
{
    return xinput_joypad_query_pad(pad) ? XINPUT_PAD_NAME : nullptr;
}

const joypad_driver_t xinput_joypad = {xinput_joypad_init,
                                       xinput_joypad_query_pad,
                                       xinput_joypad_destroy,
                                       xinput_joypad_button,
                                       xinput_joypad_state,
                                       nullptr,
                                       xinput_joypad_axis,
                                       xinput_joypad_poll,
                                       xinput_joypad_rumble,
                                       xinput_joypad_name,
                                       "xinput"};
