// The input layer's own state: the running input and pad drivers, turbo, what remaps and the
// keyboard mapper produced, the hotkey blocks and the menu's one-shot key capture and text line.
// The input layer and those above it reach it through input_state_get_ptr().
#ifndef QUORVANE_INPUT_STATE_H
#define QUORVANE_INPUT_STATE_H

#include <cstdint>

struct input_driver;
struct joypad_driver_t;
struct input_keyboard_line_t;

// What remaps and the keyboard mapper produced in the last poll.
struct input_mapper_t
{
    int16_t analog_value[16][8];
    uint32_t keys[11];      // one bit per vexa_key pressed by the keyboard mapper
    uint8_t key_owner[324]; // the bind id that pressed the key
    uint32_t buttons[16];   // buttons produced by remaps, per port
};

struct input_state_t
{
    // The running drivers (input_driver_init, input_driver_deinit).
    const struct input_driver *current_input;
    void *input_data;
    const struct joypad_driver_t *joypad;

    // Turbo: frames counted by polls, and per port the turbo bind's state and the buttons turbo is
    // on for.
    uint32_t input_turbo_frame_count;
    bool input_turbo_pressed[16];
    uint16_t input_turbo_enable[16];
    uint32_t input_turbo_hold[16];
    bool input_turbo_on[16];

    input_mapper_t input_mapper;

    // Set while the menu takes the keyboard (a key capture or a text line): the keyboard mapper
    // then presses no core keys.
    bool keyboard_mapping_blocked;
    // Hotkey checks for which the enable hotkey has been held, up to the block delay; the core's
    // input is blocked once the delay is reached. block_hotkey keeps the hotkeys off while the
    // enable hotkey is bound and let go (or the keyboard is the menu's).
    uint32_t input_hotkey_block_counter;
    bool block_hotkey;
    bool block_core_input;

    // The menu's one-shot key capture: keyboard_capture_done is set only while a capture is on
    // (keyboard_press_cb set) and ends it at the next key release.
    bool (*keyboard_press_cb)(void *userdata, unsigned code);
    void *keyboard_press_data;
    bool keyboard_capture_done;
    // The menu's text line: keyboard_line_active exactly while keyboard_line is set.
    struct input_keyboard_line_t *keyboard_line;
    bool keyboard_line_active;
    unsigned keyboard_last_char_len;
};

input_state_t *input_state_get_ptr(void);

#endif
