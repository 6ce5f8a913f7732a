// Input overlays: pages of touch controls drawn over the game by the video driver. The loaded
// set is laid out for the display, polled each frame from the touch or pointer positions into an
// overlay input state that the input layer merges into what the core reads, highlights pressed
// controls and rotates between landscape and portrait pages. Loading is a background task.
#ifndef QUORVANE_INPUT_OVERLAY_H
#define QUORVANE_INPUT_OVERLAY_H

#include <cstddef>
#include <cstdint>

#include <formats/image.h>

#include "4_platform/input/overlay_interface.h"

struct frontend_state_t;
struct settings_t;
struct config_file;
typedef struct config_file config_file_t;
struct queued_task;

// The video driver's overlay interface and its data; false when the driver has none.
typedef bool (*overlay_interface_source_t)(const video_overlay_interface_t **iface, void **data);
// Replaces where the interface comes from (null: the video driver).
void input_overlay_set_interface_source(overlay_interface_source_t source);

// What overlays use of the video layer, which installs it at start; each may be null (no
// interface, nothing hidden, ARGB images).
struct input_overlay_video_hooks
{
    overlay_interface_source_t interface;
    // Hides the mouse pointer (for an overlay that shows none).
    void (*hide_mouse)(void);
    // Whether the driver takes RGBA rather than ARGB images.
    bool (*rgba)(void);
};
void input_overlay_set_video_hooks(const input_overlay_video_hooks *hooks);
const input_overlay_video_hooks *input_overlay_video_hooks_get(void);

enum overlay_hitbox
{
    OVERLAY_HITBOX_RADIAL = 0,
    OVERLAY_HITBOX_RECT
};

enum overlay_type
{
    OVERLAY_TYPE_BUTTONS = 0,
    OVERLAY_TYPE_ANALOG_LEFT,
    OVERLAY_TYPE_ANALOG_RIGHT,
    OVERLAY_TYPE_KEYBOARD
};

#define OVERLAY_KEY_WORDS 11u   // 352 key bits
#define OVERLAY_BUTTON_WORDS 8u // 256 bind bits
#define OVERLAY_UNKNOWN_BIND 79u

struct input_overlay_state_t
{
    uint32_t keys[OVERLAY_KEY_WORDS];
    int16_t analog[4]; // left X, left Y, right X, right Y
    uint32_t buttons[OVERLAY_BUTTON_WORDS];
};

static inline bool input_overlay_state_button(const input_overlay_state_t *s, unsigned id)
{
    return id < 32 * OVERLAY_BUTTON_WORDS && ((s->buttons[id >> 5] >> (id & 31)) & 1u);
}
static inline bool input_overlay_state_key(const input_overlay_state_t *s, unsigned key)
{
    return key < 32 * OVERLAY_KEY_WORDS && ((s->keys[key >> 5] >> (key & 31)) & 1u);
}

struct overlay_desc_t
{
    struct texture_image image;
    int hitbox;
    int type;
    bool updated;
    bool movable;
    unsigned next_index;
    unsigned image_index;
    float alpha_mod;
    float range_mod;
    float analog_saturate_pct;
    float range_x, range_y;
    float range_x_mod, range_y_mod;
    float mod_x, mod_y, mod_w, mod_h;
    float delta_x, delta_y;
    float x, y;
    float x_shift, y_shift;
    unsigned key;
    uint32_t button_mask[OVERLAY_BUTTON_WORDS];
    char next_index_name[64];
};

struct overlay_t
{
    overlay_desc_t *descs;
    size_t size;
    struct texture_image *load_images;
    unsigned load_images_size;
    struct texture_image image;
    float mod_x, mod_y, mod_w, mod_h;
    float x, y, w, h;
    float center_x, center_y;
    float aspect_ratio;
    float alpha_mod;
    float range_mod;
    bool normalized;
    bool full_screen;
    bool block_scale;
    bool block_x_separation;
    bool block_y_separation;
    char name[64];
    // The loader's place in this page.
    size_t pos;
    size_t pos_increment;
    unsigned step;
};

// What the layout is computed from (settings).
struct overlay_layout_desc_t
{
    float scale_landscape;
    float aspect_adjust_landscape;
    float x_separation_landscape;
    float y_separation_landscape;
    float x_offset_landscape;
    float y_offset_landscape;
    float scale_portrait;
    float aspect_adjust_portrait;
    float x_separation_portrait;
    float y_separation_portrait;
    float x_offset_portrait;
    float y_offset_portrait;
    float touch_scale;
    bool auto_scale;
};

// The loaded overlay set (one at a time).
struct input_overlay_t
{
    overlay_t *overlays;
    overlay_t *active;
    size_t size;
    size_t index;
    size_t next_index;
    const video_overlay_interface_t *iface;
    void *iface_data;
    overlay_layout_desc_t layout;
    float opacity;
    bool enable;
    bool blocked;
    bool alive;
    input_overlay_state_t overlay_state;
};

// What the loading task hands to its completion.
struct overlay_task_data_t
{
    overlay_t *overlays;
    overlay_t *active;
    size_t size;
    float opacity;
    bool enable;
    bool hide_in_menu;
    bool hide_when_gamepad_connected;
    overlay_layout_desc_t layout;
};

// The current overlay set, or null.
input_overlay_t *input_overlay_get_ptr(void);
// Installs a set as the current one (freeing the previous one); the set is then owned here.
void input_overlay_set_ptr(input_overlay_t *ol);

void overlay_layout_desc_from_settings(const settings_t *settings, overlay_layout_desc_t *layout);
// Frees the current overlay and starts loading the configured one when an overlay should show.
void input_overlay_init(frontend_state_t *st);
// The loading task's completion (main thread).
void input_overlay_loaded(queued_task *task, void *task_data, void *user_data, const char *error);
// Logs and shows on screen that the overlay file at path did not load.
void input_overlay_load_failed(const char *path);
void input_overlay_free(input_overlay_t *ol);
void input_overlay_free_overlays(overlay_t *overlays, size_t count);
void input_overlay_set_layout(input_overlay_t *ol, const overlay_layout_desc_t *layout);
void input_overlay_apply_alpha(input_overlay_t *ol, float opacity);
void input_overlay_load_active(float opacity, input_overlay_t *ol);
// Shows the next page (the one next_index names; the first past the end) and, when asked to and
// the setting is on, rotates it to the output; false without a loaded set.
bool input_overlay_next(settings_t *settings, bool check_rotation);
// Switches between landscape and portrait pages by the output size.
void input_overlay_auto_rotate(bool enabled, input_overlay_t *ol);
// One poll of the touches into the overlay state (every input poll).
void input_poll_overlay(settings_t *settings, input_overlay_t *ol, float opacity,
                        unsigned analog_dpad_mode, float axis_threshold);

// The loading task: false for an empty path, no layout, a path already loading, or a
// configuration that cannot be read.
typedef void (*overlay_loaded_t)(queued_task *task, void *task_data, void *user_data,
                                 const char *error);
bool task_push_overlay_load(const char *path, overlay_loaded_t cb, bool hide_in_menu,
                            bool hide_when_gamepad, bool enable, float opacity,
                            const overlay_layout_desc_t *layout);
// Loads a whole configuration at once (the task's steps without the queue): the pages, or null
// with the failure logged. For tools and tests.
overlay_task_data_t *input_overlay_load_config_now(const char *path, const config_file_t *conf);

// The LED driver that lights overlay images; the LED interface handed to cores.
void led_driver_set_led(int led, int state);
void led_driver_init_overlay(settings_t *settings);
void led_driver_free(void);
// State of an overlay image's LED: 0 not set, 1 on, 2 off.
int input_overlay_led_state(unsigned image);

#endif
