// The window's input as the app-model input driver reads it: the key handler that hands key
// events to the frontend, the pointer record kept by the pointer handlers and latched once per
// poll, the mouse queries and the key-down query.
#ifndef INPUT_DRIVERS_UWP_INPUT_H
#define INPUT_DRIVERS_UWP_INPUT_H

#include <cstdint>

#include <winrt/ui/core_application.h>

#define UWP_MAX_TOUCHES 16u

struct uwp_touch_point
{
    uint32_t pointer_id;
    int16_t x, y;           // relative to the video viewport, -0x7fff..0x7fff
    int16_t full_x, full_y; // relative to the whole window
    bool in_contact;
};

struct uwp_pointer_state
{
    uwp_touch_point touches[UWP_MAX_TOUCHES];
    uint32_t touch_count; // records in use; never decreases
    int16_t mouse_x, mouse_y;
    int16_t mouse_delta_x, mouse_delta_y;
    int16_t wheel_h, wheel_v; // accumulated, 120 a notch
    bool button_left, button_right, button_middle, button_x1, button_x2;
};

// The window's handlers (registered by the application view).
void uwp_on_key(const winrt_ui::KeyEventArgs &args);
void uwp_on_pointer(const winrt_ui::PointerEventArgs &args);
// A typed character: a key press with no key code that carries the character.
void uwp_on_character(uint32_t character);

// The driver's poll: latches the record for this frame (wheel movement kept modulo 120). A wheel
// query answers true from one whole notch (120) in the poll's direction. A key reads as down
// while the window holds it down, and in the poll after its press however soon it came up.
void uwp_input_poll(void);
int16_t uwp_mouse_state(unsigned id, bool absolute);
bool uwp_keyboard_pressed(unsigned key);
// The record of the last poll.
const uwp_pointer_state *uwp_input_frame_get(void);
// Forgets every touch, button and wheel movement (a new window).
void uwp_input_reset(void);

#endif
