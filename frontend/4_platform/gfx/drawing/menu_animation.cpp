// The animation engine and its 33 easing curves.
#include "4_platform/gfx/drawing/menu_animation.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Shared by the engine's functions below and, through anim_get_ptr, by the menu display layer,
// which reads and writes its flags.
anim_state_t anim_st;

// Process-wide clocks of the tickers; they survive the menu teardown.
int64_t last_clock_update;
int64_t last_ticker_update;
int64_t last_ticker_slow_update;
// Fractions of a pixel carried from frame to frame, so that slow scrolling still adds up to whole
// pixels. The two differ because a hook may rescale the first one's increment.
float ticker_pixel_accumulator;
float ticker_pixel_line_accumulator;

const float PI_F = 3.14159265358979323846f;

// The power helpers multiply in double and narrow once at the end, which keeps rounding out of the
// intermediate products.
float p2(double x)
{
    return (float)(x * x);
}
float p3(double x)
{
    return (float)(x * x * x);
}
float p4(double x)
{
    return (float)(x * x * x * x);
}
float p5(double x)
{
    return (float)(x * x * x * x * x);
}

float easing_linear(float t, float b, float c, float d)
{
    return c * t / d + b;
}
float easing_in_quad(float t, float b, float c, float d)
{
    return c * p2(t / d) + b;
}
// With u = t / d this is c * u * (2 - u): half way through, u = 0.5 gives 0.75 of the change.
float easing_out_quad(float t, float b, float c, float d)
{
    t = t / d;
    return -c * t * (t - 2) + b;
}
float easing_in_out_quad(float t, float b, float c, float d)
{
    // Time is rescaled to 0..2, so that 1 marks the middle. Both branches give b + c / 2 there and
    // the curve has no jump; the other in-out curves work the same way.
    t = t / d * 2;
    if (t < 1)
        return c / 2 * p2(t) + b;
    return -c / 2 * ((t - 1) * (t - 3) - 1) + b;
}
float easing_in_cubic(float t, float b, float c, float d)
{
    return c * p3(t / d) + b;
}
float easing_out_cubic(float t, float b, float c, float d)
{
    return c * (p3(t / d - 1) + 1) + b;
}
float easing_in_out_cubic(float t, float b, float c, float d)
{
    t = t / d * 2;
    if (t < 1)
        return c / 2 * p3(t) + b;
    return c / 2 * (p3(t - 2) + 2) + b;
}
float easing_in_quart(float t, float b, float c, float d)
{
    return c * p4(t / d) + b;
}
float easing_out_quart(float t, float b, float c, float d)
{
    return -c * (p4(t / d - 1) - 1) + b;
}
float easing_in_out_quart(float t, float b, float c, float d)
{
    t = t / d * 2;
    if (t < 1)
        return c / 2 * p4(t) + b;
    return -c / 2 * (p4(t - 2) - 2) + b;
}
float easing_in_quint(float t, float b, float c, float d)
{
    return c * p5(t / d) + b;
}
float easing_out_quint(float t, float b, float c, float d)
{
    return c * (p5(t / d - 1) + 1) + b;
}
float easing_in_out_quint(float t, float b, float c, float d)
{
    t = t / d * 2;
    if (t < 1)
        return c / 2 * p5(t) + b;
    return c / 2 * (p5(t - 2) + 2) + b;
}
float easing_in_sine(float t, float b, float c, float d)
{
    return -c * cosf(t / d * (PI_F / 2)) + c + b;
}
float easing_out_sine(float t, float b, float c, float d)
{
    return c * sinf(t / d * (PI_F / 2)) + b;
}
float easing_in_out_sine(float t, float b, float c, float d)
{
    return -c / 2 * (cosf(PI_F * t / d) - 1) + b;
}
float easing_in_expo(float t, float b, float c, float d)
{
    if (t == 0)
        return b;
    // powf gives about 0.00098 at t = 0 rather than 0, so a thousandth of the change is taken off
    // to start near b. The exact start is handled above.
    return c * powf(2, 10 * (t / d - 1)) + b - c * 0.001f;
}
float easing_out_expo(float t, float b, float c, float d)
{
    if (t == d)
        return b + c;
    // The factor 1.001 makes up for the exponential reaching only about 0.999 at t = d; the exact
    // end is handled above.
    return c * 1.001f * (-powf(2, -10 * t / d) + 1) + b;
}
float easing_in_out_expo(float t, float b, float c, float d)
{
    if (t == 0)
        return b;
    if (t == d)
        return b + c;
    t = t / d * 2;
    if (t < 1)
        return c / 2 * powf(2, 10 * (t - 1)) + b - c * 0.0005f;
    return c / 2 * 1.0005f * (-powf(2, -10 * (t - 1)) + 2) + b;
}
// The circular curves need t within 0..d: beyond that the root's argument turns negative and the
// result is not a number.
float easing_in_circ(float t, float b, float c, float d)
{
    return -c * (sqrtf(1 - p2(t / d)) - 1) + b;
}
float easing_out_circ(float t, float b, float c, float d)
{
    return c * sqrtf(1 - p2(t / d - 1)) + b;
}
float easing_in_out_circ(float t, float b, float c, float d)
{
    t = t / d * 2;
    if (t < 1)
        return -c / 2 * (sqrtf(1 - t * t) - 1) + b;
    t = t - 2;
    return c / 2 * (sqrtf(1 - t * t) + 1) + b;
}
// Four arcs of one parabola: the first rises to the target at t / d = 1 / 2.75, the others dip to
// 0.75, 0.9375 and 0.984375 of the change before touching it again.
float easing_out_bounce(float t, float b, float c, float d)
{
    t = t / d;
    if (t < 1 / 2.75f)
        return c * (7.5625f * t * t) + b;
    if (t < 2 / 2.75f)
    {
        // Time is measured from the middle of the arc, where the dip is deepest, so the squared
        // term is zero there and brings the value back to 1 at both edges.
        t -= 1.5f / 2.75f;
        return c * (7.5625f * t * t + 0.75f) + b;
    }
    if (t < 2.5f / 2.75f)
    {
        t -= 2.25f / 2.75f;
        return c * (7.5625f * t * t + 0.9375f) + b;
    }
    t -= 2.625f / 2.75f;
    return c * (7.5625f * t * t + 0.984375f) + b;
}
float easing_in_bounce(float t, float b, float c, float d)
{
    // The out curve run backwards in time and subtracted from the full change; b is added last, so
    // the inner call starts from 0.
    return c - easing_out_bounce(d - t, 0, c, d) + b;
}
float easing_in_out_bounce(float t, float b, float c, float d)
{
    if (t < d / 2)
        return easing_in_bounce(t * 2, 0, c, d) * 0.5f + b;
    return easing_out_bounce(t * 2 - d, 0, c, d) * 0.5f + c * 0.5f + b;
}
float easing_out_in_bounce(float t, float b, float c, float d)
{
    if (t < d / 2)
        return easing_out_bounce(t * 2, b, c / 2, d);
    return easing_in_bounce(2 * t - d, b + c / 2, c / 2, d);
}

// Out curve over the first half, in curve over the second.
template <easing_cb_t Out, easing_cb_t In>
float easing_out_in(float t, float b, float c, float d)
{
    // Each half runs a whole curve at double speed over half of the change. For the quad pair, t =
    // 25 of d = 100 calls Out at 50, giving b + 0.75 * c / 2.
    if (t < d / 2)
        return Out(t * 2, b, c / 2, d);
    return In(t * 2 - d, b + c / 2, c / 2, d);
}

// Indexed by anim_easing_t, so the order must follow that enum exactly. A missing entry at the end
// would be a null pointer that still passes the range checks.
const easing_cb_t easings[EASING_COUNT] = {
    easing_linear,
    easing_in_quad,
    easing_out_quad,
    easing_in_out_quad,
    easing_out_in<easing_out_quad, easing_in_quad>,
    easing_in_cubic,
    easing_out_cubic,
    easing_in_out_cubic,
    easing_out_in<easing_out_cubic, easing_in_cubic>,
    easing_in_quart,
    easing_out_quart,
    easing_in_out_quart,
    easing_out_in<easing_out_quart, easing_in_quart>,
    easing_in_quint,
    easing_out_quint,
    easing_in_out_quint,
    easing_out_in<easing_out_quint, easing_in_quint>,
    easing_in_sine,
    easing_out_sine,
    easing_in_out_sine,
    easing_out_in<easing_out_sine, easing_in_sine>,
    easing_in_expo,
    easing_out_expo,
    easing_in_out_expo,
    easing_out_in<easing_out_expo, easing_in_expo>,
    easing_in_circ,
    easing_out_circ,
    easing_in_out_circ,
    easing_out_in<easing_out_circ, easing_in_circ>,
    easing_in_bounce,
    easing_out_bounce,
    easing_in_out_bounce,
    easing_out_in_bounce,
};

// Makes room for needed tweens by doubling, with a floor of 16: capacity 0 becomes 16, and asking
// for 17 then gives 32. Growing may move the array, so pointers into it do not survive this call.
bool array_reserve(anim_tween_array_t *a, size_t needed)
{
    if (needed <= a->capacity)
        return true;
    size_t cap = a->capacity * 2;
    if (cap < needed)
        cap = needed;
    if (cap < 16)
        cap = 16;
    // Kept in a separate pointer, because a failed realloc leaves the old block allocated and
    // a->data must go on owning it.
    void *grown = std::realloc(a->data, cap * sizeof(anim_tween_t));
    if (!grown)
        return false;
    a->data = (anim_tween_t *)grown;
    a->capacity = cap;
    return true;
}

// Closes the gap and keeps the order. The next tween lands at i, so loops that remove must not
// advance; i must be below count, or the unsigned length wraps.
void array_remove(anim_tween_array_t *a, size_t i)
{
    std::memmove(&a->data[i], &a->data[i + 1], (a->count - i - 1) * sizeof(anim_tween_t));
    a->count--;
}

// Zeroing the record after the free lets the same array be filled again from empty.
void array_free(anim_tween_array_t *a)
{
    std::free(a->data);
    *a = {};
}

} // namespace

anim_state_t *anim_get_ptr(void)
{
    return &anim_st;
}

// Evaluates a curve without an animation. The curves divide by d, so it must not be zero.
float anim_easing_value(int easing, float t, float b, float c, float d)
{
    if (easing < 0 || easing >= EASING_COUNT)
        return b;
    return easings[easing](t, b, c, d);
}

// Captures the subject's present value as the start and keeps its address, so the float must stay
// valid until the tween ends or is killed. Tweens on one subject are not merged: each is stepped
// in list order and the last one writes the value that stays.
bool anim_push(const anim_entry_t *entry)
{
    if (!entry || !entry->subject || entry->easing < 0 || entry->easing >= EASING_COUNT ||
        entry->duration == 0.0f)
        return false;
    // The callback is not run in this case, so a caller that waits for it must check the result.
    if (*entry->subject == entry->target_value)
        return false;
    anim_tween_t t = {};
    t.easing = easings[entry->easing];
    t.cb = entry->cb;
    t.userdata = entry->userdata;
    t.tag = entry->tag;
    t.duration = entry->duration;
    t.running_since = 0;
    t.initial_value = *entry->subject;
    t.target_value = entry->target_value;
    t.subject = entry->subject;
    t.deleted = false;
    // During a frame step new tweens wait in pending, so that the loop in anim_update does not
    // step them in the frame that created them.
    anim_tween_array_t *a = anim_st.in_update ? &anim_st.pending : &anim_st.list;
    if (!array_reserve(a, a->count + 1))
        return false;
    a->data[a->count++] = t;
    return true;
}

// The order is fixed: clocks, tweens, removal of marked ones, then merging of pending ones. Times
// are in microseconds, while the frame delta and the durations compared with it are in
// milliseconds.
bool anim_update(int64_t now, bool timedate_enable, float ticker_speed, unsigned video_width,
                 unsigned video_height)
{
    anim_state_t *st = &anim_st;
    float speed = ticker_speed > 0.0001f ? ticker_speed : 1.0f;
    // Microseconds between ticks, rounded to the nearest: speed 1 gives 333333 and speed 2 gives
    // 166667. The floor on speed above keeps the division away from zero.
    uint32_t fast_period = (uint32_t)(333333.0f / speed + 0.5f);
    uint32_t slow_period = (uint32_t)(1666666.0f / speed + 0.5f);

    st->cur_time = now;
    // An old_time of 0 means no earlier frame, so the first step has no length instead of jumping
    // by the whole clock value.
    st->delta_time = st->old_time == 0 ? 0.0f : (float)(now - st->old_time) / 1000.0f;
    st->old_time = now;

    if (now - last_clock_update > 1000000 && timedate_enable)
    {
        st->animation_is_active = true;
        last_clock_update = now;
    }

    if (st->ticker_is_active)
    {
        if (now - last_ticker_update >= (int64_t)fast_period)
        {
            st->ticker_idx++;
            // Set to now rather than advanced by one period, so a long pause yields a single tick
            // and not a burst of them.
            last_ticker_update = now;
        }
        if (now - last_ticker_slow_update >= (int64_t)slow_period)
        {
            st->ticker_slow_idx++;
            last_ticker_slow_update = now;
        }
        // One pixel for each 16.67 ms at speed 1, about one per frame at 60 Hz.
        float increment = st->delta_time / 16.666666f * speed;
        float line_increment = increment;
        // The hook may rescale the pixel increment in place; the line increment was copied before
        // it and keeps the plain rate.
        if (st->updatetime_cb)
            st->updatetime_cb(&increment, video_width, video_height);
        ticker_pixel_accumulator += increment;
        ticker_pixel_line_accumulator += line_increment;
        unsigned whole = (unsigned)ticker_pixel_accumulator;
        unsigned whole_line = (unsigned)ticker_pixel_line_accumulator;
        if (whole >= 1)
        {
            st->ticker_pixel_idx += whole;
            // Only the whole part moves to the index: 1.75 adds 1 and leaves 0.75 for the next
            // frame.
            ticker_pixel_accumulator -= (float)whole;
        }
        if (whole_line >= 1)
        {
            st->ticker_pixel_line_idx += whole_line;
            ticker_pixel_line_accumulator -= (float)whole_line;
        }
    }

    st->pending_deletes = false;
    // From here until the flag is cleared, anim_push appends to pending and kill_where marks
    // entries in the list instead of removing them.
    st->in_update = true;

    // Callbacks may push or kill, so the array is read afresh at every step.
    for (size_t i = 0; i < st->list.count;)
    {
        anim_tween_t *t = &st->list.data[i];
        if (t->deleted)
        {
            i++;
            continue;
        }
        t->running_since += st->delta_time;
        *t->subject = t->easing(t->running_since, t->initial_value,
                                t->target_value - t->initial_value, t->duration);
        // A step can run past the duration, so the curve's value is replaced by the exact target
        // before the callback sees the subject.
        if (t->running_since >= t->duration)
        {
            *t->subject = t->target_value;
            // Copied out first, because array_remove moves the next tween into the slot t points
            // to.
            anim_callback_t cb = t->cb;
            void *userdata = t->userdata;
            // The entry is taken out before its callback runs, so that a kill from inside the
            // callback cannot see it; the callback itself cannot change the index of this entry.
            array_remove(&st->list, i);
            if (cb)
                cb(userdata);
            continue;
        }
        i++;
    }

    // Marked tweens can go now that no loop index depends on their positions.
    if (st->pending_deletes)
    {
        for (size_t i = 0; i < st->list.count;)
        {
            if (st->list.data[i].deleted)
                array_remove(&st->list, i);
            else
                i++;
        }
        st->pending_deletes = false;
    }

    // Merged after the sweep, with room for all of them reserved in one go.
    if (st->pending.count)
    {
        if (array_reserve(&st->list, st->list.count + st->pending.count))
        {
            std::memcpy(&st->list.data[st->list.count], st->pending.data,
                        st->pending.count * sizeof(anim_tween_t));
            st->list.count += st->pending.count;
        }
        st->pending.count = 0;
    }

    st->in_update = false;
    st->animation_is_active = st->list.count > 0;
    return st->animation_is_active;
}

// Stops every animation the predicate picks: during a frame step they are marked and skipped,
// otherwise taken out; animations pushed during the step are taken out at once.
template <typename Pick>
static void kill_where(Pick pick)
{
    anim_state_t *st = &anim_st;
    for (size_t i = 0; i < st->list.count;)
    {
        anim_tween_t *t = &st->list.data[i];
        if (!pick(*t))
        {
            i++;
            continue;
        }
        // A callback may kill a tween that lies before the current index; removing it there would
        // shift the array and make anim_update skip one.
        if (st->in_update)
        {
            t->deleted = true;
            st->pending_deletes = true;
            i++;
        }
        else
            array_remove(&st->list, i);
    }
    for (size_t i = 0; i < st->pending.count;)
    {
        if (pick(st->pending.data[i]))
            array_remove(&st->pending, i);
        else
            i++;
    }
}

// True means that the tag was usable, not that a tween was found.
bool anim_kill_by_tag(const uintptr_t *tag)
{
    if (!tag || *tag == (uintptr_t)-1)
        return false;
    const uintptr_t wanted = *tag;
    kill_where([wanted](const anim_tween_t &t) { return t.tag == wanted; });
    return true;
}

void anim_kill_within(const void *base, size_t size)
{
    if (!base)
        return;
    // The range is half open: with base 1000 and size 16, a subject at 1012 is stopped and one at
    // 1016 is not.
    const uintptr_t lo = (uintptr_t)base, hi = lo + size;
    kill_where(
        [lo, hi, base](const anim_tween_t &t)
        {
            const uintptr_t subject = (uintptr_t)t.subject;
            return (subject >= lo && subject < hi) || t.userdata == base;
        });
}

// The memset also clears the ticker flags, indices, hook and old_time, so the next anim_update
// starts with a zero delta. No finish callback is run for tweens still in the arrays.
void anim_free(void)
{
    array_free(&anim_st.list);
    array_free(&anim_st.pending);
    std::memset(&anim_st, 0, sizeof(anim_st));
}

int64_t anim_current_time(void)
{
    return anim_st.cur_time;
}

float anim_frame_delta_ms(void)
{
    return anim_st.delta_time;
}
