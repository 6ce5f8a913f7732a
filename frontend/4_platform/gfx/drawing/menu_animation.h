// The animation engine: floats moved towards a target along an easing curve, and the clocks of
// the text tickers. One state for the process, driven once per frame by anim_update.
#ifndef MENU_MENU_ANIMATION_H
#define MENU_MENU_ANIMATION_H

#include <cstddef>
#include <cstdint>

enum anim_easing_t
{
    EASING_LINEAR = 0,
    EASING_IN_QUAD,
    EASING_OUT_QUAD,
    EASING_IN_OUT_QUAD,
    EASING_OUT_IN_QUAD,
    EASING_IN_CUBIC,
    EASING_OUT_CUBIC,
    EASING_IN_OUT_CUBIC,
    EASING_OUT_IN_CUBIC,
    EASING_IN_QUART,
    EASING_OUT_QUART,
    EASING_IN_OUT_QUART,
    EASING_OUT_IN_QUART,
    EASING_IN_QUINT,
    EASING_OUT_QUINT,
    EASING_IN_OUT_QUINT,
    EASING_OUT_IN_QUINT,
    EASING_IN_SINE,
    EASING_OUT_SINE,
    EASING_IN_OUT_SINE,
    EASING_OUT_IN_SINE,
    EASING_IN_EXPO,
    EASING_OUT_EXPO,
    EASING_IN_OUT_EXPO,
    EASING_OUT_IN_EXPO,
    EASING_IN_CIRC,
    EASING_OUT_CIRC,
    EASING_IN_OUT_CIRC,
    EASING_OUT_IN_CIRC,
    EASING_IN_BOUNCE,
    EASING_OUT_BOUNCE,
    EASING_IN_OUT_BOUNCE,
    EASING_OUT_IN_BOUNCE,
    EASING_COUNT
};

typedef void (*anim_callback_t)(void *userdata);
// t: time since start, b: start value, c: change, d: duration.
typedef float (*easing_cb_t)(float t, float b, float c, float d);
typedef void (*anim_updatetime_cb_t)(float *increment, unsigned video_width, unsigned video_height);

struct anim_entry_t
{
    float *subject;
    void *userdata;
    anim_callback_t cb;
    uintptr_t tag;
    float duration;
    float target_value;
    int easing;
};

struct anim_tween_t
{
    easing_cb_t easing;
    anim_callback_t cb;
    void *userdata;
    uintptr_t tag;
    float duration;
    float running_since;
    float initial_value;
    float target_value;
    float *subject;
    bool deleted;
};

// A flat growable array of tweens.
struct anim_tween_array_t
{
    anim_tween_t *data;
    size_t count;
    size_t capacity;
};

struct anim_state_t
{
    uint64_t ticker_idx;
    uint64_t ticker_slow_idx;
    uint64_t ticker_pixel_idx;
    uint64_t ticker_pixel_line_idx;
    int64_t cur_time;
    int64_t old_time;
    anim_updatetime_cb_t updatetime_cb;
    anim_tween_array_t list;
    anim_tween_array_t pending;
    float delta_time;
    bool pending_deletes;
    bool in_update;
    bool animation_is_active;
    bool ticker_is_active;
};

// The one animation state of the process.
anim_state_t *anim_get_ptr(void);

// Starts an animation; false (nothing changed) for an unknown curve, a zero duration or a
// subject already at its target.
bool anim_push(const anim_entry_t *entry);
// The animation clock: the time of the last update and the time the frame before it took.
int64_t anim_current_time(void);
float anim_frame_delta_ms(void);
// One frame step; returns whether anything animates.
bool anim_update(int64_t now_us, bool timedate_enable, float ticker_speed, unsigned video_width,
                 unsigned video_height);
// Stops every animation with *tag; false for a null pointer or a tag of all ones.
bool anim_kill_by_tag(const uintptr_t *tag);
// Stops every animation, whatever its tag, that writes into [base, base + size) or calls back
// with base: a menu driver calls it before it frees its state, so that none outlives it.
void anim_kill_within(const void *base, size_t size);
// Frees both arrays and zeroes the state (menu teardown).
void anim_free(void);

// The value of curve easing (0-32) at t; b for an unknown curve.
float anim_easing_value(int easing, float t, float b, float c, float d);

#endif
