// The input layer between the platform drivers and the running core: the input and joypad driver
// records, the core's poll and state callbacks with binds, autoconfigured binds, remaps, turbo,
// analog handling and overlays applied, the rumble and sensor interfaces, the pressed hotkeys of
// port 0 and the one entry for keyboard events.
#ifndef QUORVANE_INPUT_DRIVER_H
#define QUORVANE_INPUT_DRIVER_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "1_base/configuration/input_binds.h"

struct settings_t;
struct frontend_state_t;
struct input_state_t;
struct input_bits_t;

// What a query needs to know of the pad behind a port. auto_binds is null when the port's joypad
// index names no pad (16 or more): such a port has no pad.
struct joypad_info_t
{
    uint16_t joy_idx;
    const input_bind_t *auto_binds;
    float axis_threshold;
};

struct joypad_driver_t
{
    bool (*init)(void *data);
    bool (*query_pad)(unsigned pad);
    void (*destroy)(void);
    int16_t (*button)(unsigned pad, uint16_t joykey);
    int16_t (*state)(const joypad_info_t *info, const input_bind_t *binds, unsigned port);
    void (*get_buttons)(unsigned pad, input_bits_t *state);
    int16_t (*axis)(unsigned pad, uint32_t joyaxis);
    void (*poll)(void);
    bool (*set_rumble)(unsigned pad, enum vexa_rumble_effect effect, uint16_t strength);
    const char *(*name)(unsigned pad);
    const char *ident;
};

struct input_driver
{
    void *(*init)(const char *joypad_driver);
    void (*poll)(void *data);
    int16_t (*input_state)(void *data, const joypad_driver_t *joypad,
                           const joypad_driver_t *sec_joypad, const joypad_info_t *info,
                           const input_bind_t *const *binds, bool keyboard_mapping_blocked,
                           unsigned port, unsigned device, unsigned index, unsigned id);
    void (*free)(void *data);
    bool (*set_sensor_state)(void *data, unsigned port, unsigned action, unsigned rate);
    float (*get_sensor_input)(void *data, unsigned port, unsigned id);
    uint64_t (*get_capabilities)(void *data);
    const char *ident;
    void (*grab_mouse)(void *data, bool state);
    bool (*grab_stdin)(void *data);
};
typedef struct input_driver input_driver_t;

// Driver lists in priority order, null-terminated.
extern const input_driver_t *const input_drivers[];
extern const joypad_driver_t *const joypad_drivers[];
extern const input_driver_t input_null;
extern const joypad_driver_t null_joypad;
// The lists as the driver registry reads them (1_base/services/driver_list.h): the record at an
// index and its ident, null past the end.
const void *input_driver_record(int index, const char **ident);
const void *joypad_driver_record(int index, const char **ident);

// Chooses the input driver by "input_driver" (the first one when the name is unknown).
bool find_input_driver(input_state_t *ins, settings_t *settings, bool verbose);
// Starts the chosen input driver and the joypad driver; false when the input driver fails.
bool input_driver_init(input_state_t *ins, settings_t *settings);
const joypad_driver_t *joypad_driver_init(const char *ident, void *data);
// Frees the input driver's data and destroys the joypad driver.
void input_driver_deinit(input_state_t *ins);

// The core's callbacks.
void input_driver_poll(void);
int16_t input_driver_state(unsigned port, unsigned device, unsigned index, unsigned id);

// The raw query of one bind, before remaps and turbo.
int16_t input_state_wrap(const input_driver_t *drv, void *data, const joypad_driver_t *joypad,
                         const joypad_info_t *info, const input_bind_t *const *binds,
                         bool keyboard_mapping_blocked, unsigned port, unsigned device,
                         unsigned index, unsigned id);
// The port's pad as a query sees it.
void input_joypad_info_for_port(unsigned port, joypad_info_t *info);
int16_t input_joypad_analog(unsigned dpad_mode, float deadzone, float sensitivity,
                            const joypad_driver_t *joypad, const joypad_info_t *info,
                            unsigned index, unsigned id, const input_bind_t *binds);
int16_t input_joypad_analog_button(float deadzone, float sensitivity, const joypad_driver_t *joypad,
                                   const joypad_info_t *info, unsigned id,
                                   const input_bind_t *bind);

bool input_driver_set_rumble(unsigned port, enum vexa_rumble_effect effect, uint16_t strength);
bool input_driver_set_sensor_state(unsigned port, enum vexa_sensor_action action, unsigned rate);
float input_driver_get_sensor_input(unsigned port, unsigned id);
bool input_driver_joypad_state(unsigned joy_idx, unsigned port, unsigned mouse_id);
bool input_driver_get_capabilities(uint64_t *caps);

char *input_driver_get_ident_list(void);
char *joypad_driver_get_ident_list(void);
float *input_driver_get_axis_threshold_ptr(void);
unsigned *input_driver_get_max_users_ptr(void);

// Port 0's pressed binds for the frontend itself: buttons, hotkeys behind the enable gate,
// command-interface and overlay presses.
// Between input_driver_hotkey_reads(true) and (false) the keyboard and pad read the presses since
// the last such window (a tap that came and went between two of the frontend's checks counts once)
// rather than the core's last poll; the window's end uses them up. Windows nest: only the outer
// one's end does.
void input_driver_hotkey_reads(bool on);
void input_driver_get_pressed_hotkeys(bool menu_input_mode, unsigned block_delay,
                                      input_bits_t *bits);
// Command-interface presses: a bind id held for the next frame.
void input_driver_press_bind(unsigned bind_id);
bool input_driver_bind_pressed(unsigned bind_id);
void input_driver_clear_pressed(void);
// The presses the command interface has asked for this frame (before the hotkeys take them).
void input_driver_get_command_presses(input_bits_t *bits);

// Places a window position (pixels) in the video's viewport: -0x7fff..0x7fff across the viewport
// and across the whole window. False when no viewport is known (nothing placed); the video layer
// installs the placement at start.
typedef bool (*input_pointer_place_t)(int x, int y, int16_t *vp_x, int16_t *vp_y, int16_t *full_x,
                                      int16_t *full_y);
void input_driver_set_pointer_place(input_pointer_place_t place);
bool input_driver_place_pointer(int x, int y, int16_t *vp_x, int16_t *vp_y, int16_t *full_x,
                                int16_t *full_y);

// The menu's screensaver as key events see it, installed by the menu at start (null: no menu).
// While screensaver_shown answers true a key event goes to the screensaver alone, and a key press
// that does not keep it (every key in a dialog's text line) calls screensaver_wake. Outside it,
// every key press calls key_pressed (the menu's idle time starts again).
struct input_keyboard_menu_hooks
{
    bool (*screensaver_shown)(void);
    void (*screensaver_wake)(void);
    void (*key_pressed)(void);
};
void input_keyboard_set_menu_hooks(const input_keyboard_menu_hooks *hooks);

// The one entry for key events (window, on-screen keyboard, keyboard mapper, overlay keys).
void input_keyboard_event(bool down, unsigned code, uint32_t character, uint16_t mod,
                          unsigned device);
// Whether a key counts as bound (a bind uses it, or a bound key reaches the window as the same
// platform key).
bool input_keyboard_key_bound(unsigned code);

// The text line the menu's input dialogs edit.
typedef void (*input_keyboard_line_complete_t)(void *userdata, const char *line);
struct input_keyboard_line_t
{
    char *buffer;
    size_t ptr;
    size_t size;
    input_keyboard_line_complete_t cb;
    void *userdata;
};
// Starts a line (replacing one that is active); the menu's dialogs call it.
bool input_keyboard_start_line(void *userdata, input_keyboard_line_complete_t cb);
// One key of a line; true when the line completed.
bool input_keyboard_line_event(input_keyboard_line_t *line, uint32_t character);
void input_keyboard_line_append(input_keyboard_line_t *line, const char *text);
const char *input_keyboard_line_text(void);
// The menu's bind capture: a one-shot callback for key presses.
typedef bool (*input_keyboard_press_t)(void *userdata, unsigned code);
void input_keyboard_wait_keys(void *userdata, input_keyboard_press_t cb);
void input_keyboard_wait_keys_cancel(void);

#endif
