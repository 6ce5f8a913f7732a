// The window's key and pointer handlers and the input queries of the app-model input driver.
#include "4_platform/input/drivers/uwp_input.h"

#include <bitset>
#include <cstring>

#include <vantric.h>

#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_drivers.h"

using namespace winrt_ui;

static uwp_pointer_state input_current;
static uwp_pointer_state input_frame;
// Keys pressed since the last poll, and those the last poll took: a key pressed and released
// between two polls counts as held in the poll after its press.
static std::bitset<256> keys_pressed;
static std::bitset<256> keys_pressed_frame;
// Keys pressed since the last hotkey check: the check reads these, not the core's latch, so a tap
// counts once for the hotkeys however many polls the core made since.
static std::bitset<256> keys_pressed_hotkeys;
static bool reading_hotkeys;

void uwp_input_reset(void)
{
    std::memset(&input_current, 0, sizeof(input_current));
    std::memset(&input_frame, 0, sizeof(input_frame));
    keys_pressed.reset();
    keys_pressed_frame.reset();
    keys_pressed_hotkeys.reset();
    reading_hotkeys = false;
}

void uwp_input_hotkey_reads(bool on)
{
    // The end of a check uses up the presses it saw.
    if (reading_hotkeys && !on)
        keys_pressed_hotkeys.reset();
    reading_hotkeys = on;
}

const uwp_pointer_state *uwp_input_frame_get(void)
{
    return &input_frame;
}

static uint16_t key_modifiers(void)
{
    CoreWindow *window = CoreWindow::GetForCurrentThread();
    uint16_t mod = 0;
    if (window)
    {
        auto down = [window](uint32_t vk)
        { return (window->GetKeyState(vk) & CoreVirtualKeyStates_Down) != 0; };
        auto locked = [window](uint32_t vk)
        { return (window->GetKeyState(vk) & CoreVirtualKeyStates_Locked) != 0; };
        if (down(16))
            mod |= VEXAKMOD_SHIFT;
        if (down(17))
            mod |= VEXAKMOD_CTRL;
        if (down(18))
            mod |= VEXAKMOD_ALT;
        if (locked(20))
            mod |= VEXAKMOD_CAPSLOCK;
        if (locked(145))
            mod |= VEXAKMOD_SCROLLOCK;
        if (down(91) || down(92))
            mod |= VEXAKMOD_META;
    }
    return mod;
}

void uwp_on_key(const KeyEventArgs &args)
{
    if (args.down && args.virtual_key < keys_pressed.size())
    {
        keys_pressed.set(args.virtual_key);
        keys_pressed_hotkeys.set(args.virtual_key);
    }
    input_keyboard_event(args.down, input_keymaps_vk_to_vexa(args.virtual_key), args.character,
                         key_modifiers(), VEXA_DEVICE_KEYBOARD);
}

void uwp_on_character(uint32_t character)
{
    if (character)
        input_keyboard_event(true, 0, character, key_modifiers(), VEXA_DEVICE_KEYBOARD);
}

// A window position in pixels as -0x7fff..0x7fff across the window, which is also the viewport
// while the video layer reports none.
static int16_t scale_coord(int32_t pos, int size)
{
    if (size <= 0)
        return 0;
    int64_t v = (int64_t)pos * 0x10000 / size - 0x7FFF;
    return (int16_t)(v < -0x7FFF ? -0x7FFF : v > 0x7FFF ? 0x7FFF : v);
}

void uwp_on_pointer(const PointerEventArgs &args)
{
    if (args.device == PointerDeviceType::Mouse)
    {
        input_current.button_left = (args.buttons & 1u) != 0;
        input_current.button_middle = (args.buttons & 2u) != 0;
        input_current.button_right = (args.buttons & 4u) != 0;
        input_current.button_x1 = (args.buttons & 8u) != 0;
        input_current.button_x2 = (args.buttons & 16u) != 0;
        input_current.mouse_x = (int16_t)args.x;
        input_current.mouse_y = (int16_t)args.y;
        input_current.mouse_delta_x = (int16_t)(input_current.mouse_x - input_frame.mouse_x);
        input_current.mouse_delta_y = (int16_t)(input_current.mouse_y - input_frame.mouse_y);
        if (args.wheel_h)
            input_current.wheel_h = (int16_t)(input_current.wheel_h + (int16_t)args.wheel_h);
        if (args.wheel_v)
            input_current.wheel_v = (int16_t)(input_current.wheel_v + (int16_t)args.wheel_v);
        return;
    }
    uwp_touch_point *rec = nullptr, *free_rec = nullptr;
    for (uint32_t i = 0; i < input_current.touch_count && !rec; i++)
    {
        uwp_touch_point *t = &input_current.touches[i];
        if (t->pointer_id == args.pointer_id)
            rec = t;
        else if (!t->in_contact && !free_rec)
            free_rec = t;
    }
    if (!rec)
    {
        if (free_rec)
            rec = free_rec;
        else if (input_current.touch_count < UWP_MAX_TOUCHES)
            rec = &input_current.touches[input_current.touch_count++];
        else
            return;
    }
    rec->pointer_id = args.pointer_id;
    // Through the video driver's viewport when it tells one; else across the whole window.
    CoreWindow *window = CoreWindow::GetForCurrentThread();
    bool placed =
        input_driver_place_pointer(args.x, args.y, &rec->x, &rec->y, &rec->full_x, &rec->full_y);
    if (!placed && window)
    {
        rec->x = rec->full_x = scale_coord(args.x, window->Width());
        rec->y = rec->full_y = scale_coord(args.y, window->Height());
    }
    rec->in_contact = args.in_contact;
}

void uwp_input_poll(void)
{
    keys_pressed_frame = keys_pressed;
    keys_pressed.reset();
    input_frame = input_current;
    input_current.mouse_delta_x = 0;
    input_current.mouse_delta_y = 0;
    input_current.wheel_v = (int16_t)(input_current.wheel_v % 120);
    input_current.wheel_h = (int16_t)(input_current.wheel_h % 120);
}

int16_t uwp_mouse_state(unsigned id, bool absolute)
{
    const uwp_pointer_state &f = input_frame;
    switch (id)
    {
        case VEXA_DEVICE_ID_MOUSE_X:
            return absolute ? f.mouse_x : f.mouse_delta_x;
        case VEXA_DEVICE_ID_MOUSE_Y:
            return absolute ? f.mouse_y : f.mouse_delta_y;
        case VEXA_DEVICE_ID_MOUSE_LEFT:
            return f.button_left;
        case VEXA_DEVICE_ID_MOUSE_RIGHT:
            return f.button_right;
        case VEXA_DEVICE_ID_MOUSE_WHEELUP:
            return f.wheel_v >= 120;
        case VEXA_DEVICE_ID_MOUSE_WHEELDOWN:
            return f.wheel_v <= -120;
        case VEXA_DEVICE_ID_MOUSE_MIDDLE:
            return f.button_middle;
        case VEXA_DEVICE_ID_MOUSE_HORIZ_WHEELUP:
            return f.wheel_h >= 120;
        case VEXA_DEVICE_ID_MOUSE_HORIZ_WHEELDOWN:
            return f.wheel_h <= -120;
        case VEXA_DEVICE_ID_MOUSE_BUTTON_4:
            return f.button_x1;
        case VEXA_DEVICE_ID_MOUSE_BUTTON_5:
            return f.button_x2;
        default:
            return 0;
    }
}

bool uwp_keyboard_pressed(unsigned key)
{
    unsigned vk = input_keymaps_vexa_to_vk(key);
    CoreWindow *window = CoreWindow::GetForCurrentThread();
    if (!vk || !window)
        return false;
    const std::bitset<256> &latched = reading_hotkeys ? keys_pressed_hotkeys : keys_pressed_frame;
    if (vk < latched.size() && latched.test(vk))
        return true;
    return (window->GetKeyState(vk) & CoreVirtualKeyStates_Down) != 0;
}
