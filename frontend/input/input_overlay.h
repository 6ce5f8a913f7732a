// Input overlays: the loaded overlay set, its pages and the operations the commands use.
//
// Reading overlay configuration files and their images is not part of this build: with an overlay
// configured, input_overlay_init logs that overlays cannot be loaded and leaves none, and with
// none configured it leaves none quietly. The page switching, layout and alpha steps work on any
// set of pages handed to them.
#ifndef QUORVANE_INPUT_OVERLAY_H
#define QUORVANE_INPUT_OVERLAY_H

#include <cstddef>
#include <cstdint>

struct frontend_state_t;

// One control of a page.
struct overlay_desc_t
{
    float x, y;
    float x_shift, y_shift;
    float range_x, range_y;
    float mod_x, mod_y, mod_w, mod_h;
    // The page overlay_next selects from this control.
    unsigned next_index;
    char next_index_name[64];
};

// One page of an overlay set.
struct overlay_t
{
    overlay_desc_t *descs;
    size_t size;
    char name[64];
    float x, y, w, h;
    float mod_x, mod_y, mod_w, mod_h;
    float center_x, center_y;
    float aspect_ratio;
    float alpha;
    bool full_screen;
    bool block_scale;
    bool block_x_separation;
    bool block_y_separation;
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
    overlay_layout_desc_t layout;
    float opacity;
    bool enable;
    bool blocked;
    bool alive;
};

// The current overlay set, or null.
input_overlay_t *input_overlay_get_ptr(void);
// Installs a set as the current one (freeing the previous one); the set is then owned here.
void input_overlay_set_ptr(input_overlay_t *ol);

// Frees the current overlay and loads the configured one.
void input_overlay_init(frontend_state_t *st);
void input_overlay_free(input_overlay_t *ol);
void input_overlay_set_layout(input_overlay_t *ol, const overlay_layout_desc_t *layout);
void input_overlay_apply_alpha(input_overlay_t *ol, float opacity);
void input_overlay_load_active(float opacity, input_overlay_t *ol);
// Switches between landscape and portrait pages by the output size.
void input_overlay_auto_rotate(bool enabled, input_overlay_t *ol);

#endif
