// Menu input beyond the pad actions: the pointer state the drivers read, the on-screen keyboard,
// the keyboard input dialog with the list search, and bind capture.
#ifndef MENU_MENU_INPUT_H
#define MENU_MENU_INPUT_H

#include <cstddef>
#include <cstdint>

#include "1_base/configuration/input_binds.h"
#include "6_menu/menu_bind_state.h"
#include "6_menu/menu_driver.h"

struct settings_t;

enum
{
    MENU_POINTER_NONE = 0,
    MENU_POINTER_MOUSE = 1,
    MENU_POINTER_TOUCH = 2
};

// The menu's pointer state; the drivers read it and write ptr and y_accel.
struct menu_input_t
{
    int64_t press_duration;
    float y_accel;
    unsigned type;
    unsigned press_direction;
    int16_t x;
    int16_t y;
    int16_t dx;
    int16_t dy;
    bool active;
    bool pressed;
    bool dragged;
    unsigned ptr;
    bool select_inhibit;
    bool cancel_inhibit;
};

// One reading of a pointer device.
struct menu_pointer_hw_state_t
{
    int16_t x;
    int16_t y;
    bool active;
    bool select_pressed;
    bool cancel_pressed;
    bool up_pressed;
    bool down_pressed;
    bool left_pressed;
    bool right_pressed;
};

menu_input_t *menu_input_get_ptr(void);
// The shared reading of the device in use (written by menu_input_frame).
menu_pointer_hw_state_t *menu_pointer_hw_get_ptr(void);
// Clears the pointer state, the shared reading and the press tracking.
void menu_input_reset(void);
void menu_mouse_poll(menu_pointer_hw_state_t *out);
void menu_pointer_poll(menu_pointer_hw_state_t *out);
// Dots per inch for the gesture distances, 0 when unknown.
float menu_display_dpi_get(void);
// A test fixes the density the gestures use (negative: ask the video context again).
void menu_display_dpi_override(float dpi);
int menu_pointer_update(unsigned action, int64_t now);
int menu_pointer_post_iterate(int64_t now, menu_entry_callbacks_t *cbs, menu_entry_t *entry,
                              unsigned action);
bool menu_label_is_dialog(const char *label);
void menu_dialog_close(void);

// On-screen keyboard: 4 rows of 11 keys.
enum
{
    MENU_OSK_KEYS = 44
};
void menu_osk_layout_load(const char *grid[MENU_OSK_KEYS], unsigned layout);
// Applies one key; *layout may change (extended: 7 layouts in use, else 3).
void menu_osk_key_press(unsigned *layout, bool extended, const char *key);
// 7 layouts unless the driver draws in software and the language is not an Asian one.
bool menu_osk_extended_layouts(void);
int menu_osk_ptr_get(void);
void menu_osk_ptr_set(int ptr);
const char *menu_osk_key_get(int ptr);
// The last code point of a non-empty UTF-8 text and its length in bytes.
bool utf8_last_codepoint(uint32_t *codepoint, unsigned *length, const char *text);

// Keyboard input dialog and the list search.
bool menu_search_start(void);
void menu_search_input_done(void *userdata, const char *text);
const char *menu_input_dialog_get_label_buffer(void);
unsigned menu_input_dialog_get_kb_type(void);
unsigned menu_input_dialog_get_kb_idx(void);

// Bind capture (its record is the core's: 6_menu/menu_bind_state.h).
bool menu_bind_capture_iterate(settings_t *settings, char *s, size_t len, int64_t now);
bool menu_bind_capture_key_cb(void *userdata, unsigned code);
int menu_bind_list_push(menu_bind_state_t *bind, unsigned mode, setting_entry_t *setting,
                        settings_t *settings);
void menu_bind_state_poll(unsigned pad, menu_bind_state_t *state, bool skip);
bool menu_bind_state_diff(menu_bind_state_t *state, const menu_bind_state_t *old,
                          const menu_bind_state_t *now, unsigned pad);

void menu_dialog_reset(void);
void menu_input_repeat_reset(void);
void menu_input_dialog_reset(void);
void menu_assets_extracted_set(bool done);

#endif
