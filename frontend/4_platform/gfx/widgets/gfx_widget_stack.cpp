// The message stack: plain messages and task progress boxes at the bottom left, at most four on
// screen, entering and leaving one at a time.
#include "4_platform/gfx/widgets/gfx_widgets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <queues/task_queue.h>
#include <string/stdstring.h>

#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"

namespace
{

// Carries messages from a waiting ring to the screen and off again. widgets_message_push builds a
// message and queues it, or updates the box its task already has. widgets_stack_step takes one
// message from the ring when nothing is moving, and stack_move slides the boxes to their places
// and unfolds the new one. Once a box has expired, kill fades it out and kill_end removes and
// frees it. The moving flag ties this together: animation callbacks clear it, and until then no
// box enters or leaves through widgets_stack_step. The lock covers the visible list and the titles
// that drawing reads.
const size_t RING_SLOTS = WIDGETS_PENDING_MAX + 1;

float colour_info[16];
float colour_task_1[16];
float colour_task_2[16];
// The alpha the last plain box was drawn with.
float last_plain_alpha;

void colours_init(void)
{
    static bool done;
    if (done)
        return;
    widgets_colour_rgb(colour_info, 18, 172, 248);
    widgets_colour_rgb(colour_task_1, 57, 120, 105);
    widgets_colour_rgb(colour_task_2, 49, 113, 152);
    done = true;
}

// The ring has one slot more than it may hold, so equal indices can only mean empty. RING_SLOTS is
// added before subtracting because the write index may have wrapped: with 9 slots, write 2 and
// read 7 give (2 + 9 - 7) % 9 = 4.
size_t ring_used(const widgets_state_t *state)
{
    return (state->pending_write + RING_SLOTS - state->pending_read) % RING_SLOTS;
}

void push_anim(float *subject, float target, float duration, int easing, uintptr_t tag,
               anim_callback_t cb, void *userdata)
{
    anim_entry_t e = {subject, userdata, cb, tag, duration, target, easing};
    anim_push(&e);
}

// Drawing and expiry work from this copy and not from the task itself. An error string that is
// present but empty does not count as a failure.
void copy_task_state(widget_message_t *msg, const queued_task *task)
{
    msg->failed = task->error && *task->error;
    msg->cancelled = task->cancelled != 0;
    msg->finished = task->finished != 0;
    msg->progress = task->progress;
}

void stack_move(widgets_state_t *state);

// Makes the new title the current one. next_text is kept, so the two strings are now equal and
// paint_task_box goes back to drawing a single title. If the copy fails, the old title stays.
void title_slide_end(void *userdata)
{
    widget_message_t *msg = (widget_message_t *)userdata;
    widgets_state_t *state = widgets_state_get();
    // Drawing reads text under the same lock, so it cannot meet the string between the free and
    // the replacement.
    widgets_lock_guard guard(state->lock);
    if (msg->next_text)
    {
        char *copy = strdup(msg->next_text);
        if (copy)
        {
            std::free(msg->text);
            msg->text = copy;
        }
    }
    msg->title_slide = 0.0f;
}

// Only sets a flag. The box is removed by widgets_stack_step, which can wait until no other box is
// moving.
void expiry_end(void *userdata)
{
    widget_message_t *msg = (widget_message_t *)userdata;
    msg->expired = true;
}

void expiry_start(widget_message_t *msg, unsigned duration)
{
    // The address of the clock later serves as the tag to cancel it, apart from the animations
    // tagged with the message itself.
    widgets_timer_start(&msg->expiry_clock, (float)duration, expiry_end, msg);
    msg->expiry_started = true;
}

void hourglass_restart(void *userdata);

// One full turn in a second, then hourglass_restart sets the angle to 0 and waits five seconds
// before the next. The two functions keep calling each other until the tags of the message and its
// clock are killed.
void hourglass_turn(void *userdata)
{
    widget_message_t *msg = (widget_message_t *)userdata;
    push_anim(&msg->hourglass_angle, -6.2831855f, 1000.0f, EASING_OUT_QUAD, (uintptr_t)msg,
              hourglass_restart, msg);
}

void hourglass_restart(void *userdata)
{
    widget_message_t *msg = (widget_message_t *)userdata;
    msg->hourglass_angle = 0.0f;
    widgets_timer_start(&msg->hourglass_clock, 5000.0f, hourglass_turn, msg);
}

void unfold_end(void *userdata)
{
    widget_message_t *msg = (widget_message_t *)userdata;
    msg->unfolding = false;
    widgets_state_get()->moving = false;
}

void unfold_start(void *userdata)
{
    widget_message_t *msg = (widget_message_t *)userdata;
    widgets_state_t *state = widgets_state_get();
    // stack_move passes null when no box is waiting to unfold; the move is then complete and the
    // next box may enter or leave.
    if (!msg)
    {
        state->moving = false;
        return;
    }
    push_anim(&msg->unfold, 1.0f, (float)WIDGETS_ANIM_MS, EASING_OUT_QUAD, (uintptr_t)msg,
              unfold_end, msg);
    // From here on unfolding keeps the clip active while the box opens, and stack_move no longer
    // picks this box as its candidate. moving stays set until unfold_end.
    msg->unfolded = true;
    msg->unfolding = true;
    // An unfold that cannot run (already at 1) ends at once.
    if (msg->unfold == 1.0f)
        unfold_end(msg);
}

// The height a box takes in the stack, the gap above it included: a task's box is half a message's.
float stack_step(const widgets_state_t *state, const widget_message_t *msg)
{
    return (float)(msg->task ? state->box_height / 2 : state->box_height) + (float)state->box_gap;
}

// Gives each box its height above the bottom edge, adding up from the last entry, which is the
// lowest. With a box height of 60 and a gap of 10, two plain messages end at 70 for the last and
// 140 for index 0. A box that is fading out is passed over, so the ones above it close the gap.
void stack_move(widgets_state_t *state)
{
    widgets_lock_guard guard(state->lock);
    float y = 0.0f;
    widget_message_t *candidate = nullptr;
    for (int i = (int)state->visible_count - 1; i >= 0; i--)
    {
        widget_message_t *msg = state->visible[i];
        if (!msg || msg->dying)
            continue;
        y += stack_step(state, msg);
        if (!msg->unfolded)
            candidate = msg;
        if (msg->stack_y != y)
        {
            // Index 0 is visited last, when a box still to be unfolded has been found, and it is
            // the topmost, so it shifts whenever a box below it comes or goes. Its animation alone
            // therefore carries the callback that ends the move or starts the unfolding.
            bool first = i == 0;
            push_anim(&msg->stack_y, y, (float)WIDGETS_ANIM_MS, EASING_OUT_QUAD, (uintptr_t)msg,
                      first ? unfold_start : nullptr, first ? candidate : nullptr);
            state->moving = true;
        }
    }
}

// Runs when the fade is over: closes the gap in the list at the index that kill stored, then frees
// the message.
void kill_end(void *)
{
    widgets_state_t *state = widgets_state_get();
    widget_message_t *msg = nullptr;
    {
        widgets_lock_guard guard(state->lock);
        size_t i = state->removing_index;
        if (i >= state->visible_count)
            return;
        msg = state->visible[i];
        for (size_t k = i; k + 1 < state->visible_count; k++)
            state->visible[k] = state->visible[k + 1];
        state->visible_count--;
        state->visible[state->visible_count] = nullptr;
    }
    // Released after the lock is given up; by now the list no longer points to the message, so
    // drawing cannot reach it.
    if (msg)
        widgets_message_release(state, msg);
}

void kill(widgets_state_t *state, size_t index)
{
    widget_message_t *msg = state->visible[index];
    if (!msg)
        return;
    // Set before stack_move runs below, which leaves dying boxes out when it adds up the heights.
    msg->dying = true;
    state->moving = true;
    state->removing_index = (uint32_t)index;
    // A smaller stack_y is lower on the screen, so the box sinks by a quarter of its height while
    // it fades.
    push_anim(&msg->stack_y, msg->stack_y - (float)(state->box_height / 4), (float)WIDGETS_ANIM_MS,
              EASING_OUT_QUAD, (uintptr_t)msg, nullptr, nullptr);
    anim_entry_t fade = {
        &msg->alpha, nullptr,        kill_end, (uintptr_t)msg, (float)WIDGETS_ANIM_MS,
        0.0f,        EASING_OUT_QUAD};
    // A box that is already transparent leaves at once.
    if (!anim_push(&fade))
    {
        kill_end(nullptr);
        return;
    }
    if (state->visible_count)
        stack_move(state);
}

} // namespace

size_t widgets_pending_count(const widgets_state_t *state)
{
    return state && state->pending ? ring_used(state) : 0;
}

// Frees a message that the caller has already taken out of the visible list; the list itself is
// not touched here.
void widgets_message_release(widgets_state_t *state, widget_message_t *msg)
{
    if (msg->task)
    {
        // A task that is still running must forget its box, or its next update would write to
        // freed memory. With the pointer cleared, that update creates a new box. For an ended task
        // the pointer is not followed.
        if (!msg->finished && !msg->failed && !msg->cancelled)
            msg->task->frontend_data = nullptr;
        if (state->visible_task_count)
            state->visible_task_count--;
    }
    uintptr_t tag = (uintptr_t)msg;
    // Callbacks hold the message as their user data, so they are cancelled before the memory goes.
    // Three tags are needed: the message for its animations, and the address of each clock for its
    // timer.
    anim_kill_by_tag(&tag);
    tag = (uintptr_t)&msg->hourglass_clock;
    anim_kill_by_tag(&tag);
    if (msg->expiry_started)
    {
        tag = (uintptr_t)&msg->expiry_clock;
        anim_kill_by_tag(&tag);
    }
    std::free(msg->text);
    std::free(msg->next_text);
    std::free(msg);
    // The animations just cancelled may include the one whose callback would have cleared this
    // flag; left set, it would block the stack.
    state->moving = false;
}

void widgets_message_push(widgets_state_t *state, queued_task *task, const char *text,
                          unsigned duration_ms, bool menu_is_alive)
{
    if (!state || !state->pending)
        return;
    // A task that has a box updates it; that needs no room in the ring, so a full ring cannot
    // swallow a task's last update and leave its box on screen for good.
    if (task && task->frontend_data)
    {
        widget_message_t *msg = (widget_message_t *)task->frontend_data;
        msg->task = task;
        // A new report stops a countdown that is already running. If the task has ended,
        // widgets_stack_step starts a fresh one.
        if (msg->expiry_started)
        {
            uintptr_t tag = (uintptr_t)&msg->expiry_clock;
            anim_kill_by_tag(&tag);
            msg->expiry_started = false;
        }
        const char *title = task->title ? task->title : "";
        // Compared with the latest title asked for, not the one on screen, so repeating a title
        // during its slide does not start the slide again.
        if (!msg->next_text || std::strcmp(title, msg->next_text) != 0)
        {
            int width = widgets_text_width(&state->font_box, title);
            char *copy = strdup(title);
            if (copy)
            {
                // Held only for the swap, and given up before title_slide_end takes the lock
                // itself in the instant case below.
                widgets_lock_guard guard(state->lock);
                std::free(msg->next_text);
                msg->next_text = copy;
            }
            msg->text_length = (uint32_t)std::strlen(title);
            msg->title_slide = 0.0f;
            if (!task->instant_title)
                push_anim(&msg->title_slide, (float)state->box_height * 0.5f, 660.0f,
                          EASING_OUT_QUAD, (uintptr_t)msg, title_slide_end, msg);
            else
                title_slide_end(msg);
            // Stops at 255 so that it cannot wrap round to 1, which the painter takes to mean the
            // first title.
            if (msg->title_count < 255)
                msg->title_count++;
            msg->box_width = (uint32_t)width;
        }
        copy_task_state(msg, task);
        return;
    }
    // A full ring drops the new message; those already waiting keep their places.
    if (ring_used(state) >= WIDGETS_PENDING_MAX)
        return;
    if (!task && (!text || !*text))
        return;

    // Zeroed memory gives a new message its starting state: not expired, not dying, stack_y 0 and
    // no text to free.
    widget_message_t *msg = (widget_message_t *)std::calloc(1, sizeof(*msg));
    if (!msg)
        return;
    msg->alpha = 1.0f;
    msg->duration_ms = duration_ms;
    // The unfolding belongs to the look with box icons; without them a plain box is fully open
    // from the start.
    if (!state->has_box_icons)
    {
        msg->unfolded = true;
        msg->unfold = 1.0f;
    }
    if (task)
    {
        const char *title = task->title ? task->title : "";
        msg->text = strdup(title);
        // Both strings start out equal, so no title slide is drawn until an update brings a
        // different title.
        msg->next_text = strdup(title);
        if (!msg->text || !msg->next_text)
        {
            std::free(msg->text);
            std::free(msg->next_text);
            std::free(msg);
            return;
        }
        msg->task = task;
        msg->text_length = (uint32_t)std::strlen(title);
        copy_task_state(msg, task);
        msg->title_count = 1;
        // Task boxes take no part in the unfolding, so stack_move must not choose one as its
        // candidate.
        msg->unfolded = true;
        msg->box_width = (uint32_t)widgets_text_width(&state->font_box, title) + state->padding / 2;
        // Set only after the copies have succeeded, so the task never points to a message that was
        // given up.
        task->frontend_data = msg;
        msg->hourglass_angle = 0.0f;
    }
    else
    {
        uint32_t limit = menu_is_alive ? state->box_max_w_menu : state->box_max_w;
        size_t len = std::strlen(text);
        uint32_t tw = (uint32_t)widgets_text_width(&state->font_box, text);
        msg->text_height = (uint32_t)state->font_box.line_height;
        msg->text = (char *)std::malloc(len + 2);
        if (!msg->text)
        {
            std::free(msg);
            return;
        }
        uint32_t width = tw;
        if (tw > limit && limit > 0)
        {
            // Text only a little too wide would leave a very short second line, so the limit drops
            // to three quarters of the text width. For 60 characters 600 pixels wide and a limit
            // of 500, the limit becomes 450 and a line holds 60 * 450 / 600 = 45 characters. A
            // limit of 400 is kept and gives 40.
            if (tw - tw / 4 < limit)
                limit = tw - tw / 4;
            int line_width = (int)((uint64_t)len * limit / tw);
            word_wrap(msg->text, len + 2, text, line_width > 0 ? line_width : 1, 100, 2);
            // If wrapping produced nothing, the text is used unwrapped; the buffer has room for it
            // and its terminator.
            if (!*msg->text)
                std::memcpy(msg->text, text, len + 1);
            // The wrap is held to two lines, and the painter centres the text by this height.
            msg->text_height *= 2;
            width = limit;
        }
        else
            std::memcpy(msg->text, text, len + 1);
        msg->text_length = (uint32_t)std::strlen(msg->text);
        msg->box_width = state->padding / 2 + width;
    }
    state->pending[state->pending_write] = msg;
    // The index returns to 0 after the last slot. The check for a full ring above left a slot
    // free, so it cannot catch up with the read index here.
    state->pending_write = (state->pending_write + 1) % RING_SLOTS;
}

namespace
{

// Moves the oldest waiting message onto the stack (below the task boxes when it is a plain one)
// and starts its clock; its place is taken by the stack's move.
bool take_pending(widgets_state_t *state)
{
    widget_message_t *msg = nullptr;
    {
        widgets_lock_guard guard(state->lock);
        if (!ring_used(state) || state->visible_count >= WIDGETS_VISIBLE_MAX)
            return false;
        msg = state->pending[state->pending_read];
        state->pending[state->pending_read] = nullptr;
        state->pending_read = (state->pending_read + 1) % RING_SLOTS;
        size_t at = state->visible_count;
        if (!msg->task && state->visible_task_count)
        {
            // Task boxes stay at the end of the list, which is the bottom of the screen. With A, B
            // and a task T visible, a plain message goes in at 3 - 1 = 2, giving A, B, new, T.
            at = state->visible_count - state->visible_task_count;
            for (size_t i = state->visible_count; i > at; i--)
                state->visible[i] = state->visible[i - 1];
        }
        state->visible[at] = msg;
        state->visible_count++;
    }
    if (msg->task)
    {
        state->visible_task_count++;
        hourglass_restart(msg);
    }
    else if (!msg->expiry_started)
        expiry_start(msg, msg->duration_ms + WIDGETS_MSG_EXTRA_MS);
    return true;
}

} // namespace

// Puts the stack in its final layout at once, without animation: takes in messages until the ring
// is empty or the screen is full, then sets each box to the place stack_move would have led it to.
void widgets_stack_settle(widgets_state_t *state)
{
    if (!state || !state->pending)
        return;
    while (take_pending(state))
    {
    }
    float y = 0.0f;
    bool dying = false;
    for (int i = (int)state->visible_count - 1; i >= 0; i--)
    {
        widget_message_t *msg = state->visible[i];
        // A dying box keeps its animations, because kill_end at the end of its fade is what
        // removes and frees it.
        if (!msg || msg->dying)
        {
            dying |= msg != nullptr;
            continue;
        }
        y += stack_step(state, msg);
        uintptr_t tag = (uintptr_t)msg;
        anim_kill_by_tag(&tag);
        msg->stack_y = y;
        msg->unfold = 1.0f;
        msg->unfolded = true;
        msg->unfolding = false;
        if (msg->task)
        {
            // Killing the tag also stopped a title slide and an hourglass in mid-turn, together
            // with their end callbacks, so both are finished or started again by hand.
            title_slide_end(msg);
            hourglass_restart(msg);
        }
    }
    // A box still fading out ends its own move.
    state->moving = dying;
}

void widgets_stack_step(widgets_state_t *state)
{
    if (!state || !state->pending)
        return;
    // One message per call, and only with the stack at rest; stack_move then sets moving, which
    // holds back the next message and any removal.
    if (!state->moving && take_pending(state))
        stack_move(state);
    for (size_t i = 0; i < state->visible_count; i++)
    {
        widget_message_t *msg = state->visible[i];
        if (!msg)
            continue;
        if (msg->task && (msg->finished || msg->cancelled) && !msg->expiry_started)
            expiry_start(msg, WIDGETS_TASK_EXPIRY_MS);
        if (msg->expired && !state->moving)
        {
            kill(state, i);
            // kill may already have shortened the list, and the other expired boxes have to wait
            // for this one to leave.
            break;
        }
    }
}

static void paint_plain_box(widgets_state_t *state, display_state_t *display, void *userdata,
                            widget_message_t *msg, unsigned w, unsigned h, unsigned lift)
{
    float top = (float)h - (float)lift - msg->stack_y;
    if (msg->alpha != last_plain_alpha)
    {
        widgets_set_alpha(colour_info, msg->alpha);
        widgets_set_alpha(state->colour_white, msg->alpha);
        widgets_set_alpha(state->colour_box_bg, msg->alpha);
        last_plain_alpha = msg->alpha;
    }
    // True from the moment the box appears until unfold_end, so a box still travelling to its
    // place shows only its icon.
    bool clipping = !msg->unfolded || msg->unfolding;
    if (clipping)
    {
        // Text is queued in the fonts, so what earlier boxes queued must be drawn before the
        // scissor starts, or it would be cut off as well.
        widgets_font_flush(w, h, &state->font_regular);
        widgets_font_flush(w, h, &state->font_bold);
        widgets_font_flush(w, h, &state->font_box);
        // The visible width grows with unfold: clip start 50, box width 300 and padding 20 give
        // (50 + 300 - 40) * 0.5 = 155 halfway. A negative result becomes 0, since it cannot be
        // converted to unsigned.
        float cw =
            ((float)state->box_clip_x + (float)msg->box_width - 2.0f * (float)state->padding) *
            msg->unfold;
        display_scissor_begin(display, userdata, w, h, (int)state->box_clip_x, 0,
                              cw > 0 ? (unsigned)cw : 0, h);
    }
    if (state->has_box_icons)
    {
        if (display->driver->blend_begin)
            display->driver->blend_begin(userdata);
        widgets_blit_icon(userdata, display, w, h, state->box_icon_w, state->box_icon_h,
                          state->tex_box_icon_rect, (float)state->box_gap,
                          top - (float)state->box_icon_dy, 0.0f, 1.0f, state->colour_box_bg);
        if (display->driver->blend_end)
            display->driver->blend_end(userdata);
    }
    display_draw_quad(display, userdata, w, h, (int)state->box_left, (int)top,
                      state->padding + msg->box_width, state->box_height, w, h,
                      state->colour_box_bg);
    // The lowest byte of a text colour is its alpha; 0.5 becomes 127.
    uint32_t text_colour = 0xFFFFFF00u | (uint32_t)(msg->alpha * 255.0f);
    // During unfolding the text starts half a box width to the left and slides into place as
    // unfold reaches 1.
    widgets_draw_text(
        &state->font_box, msg->text,
        (float)state->box_text_x - (1.0f - msg->unfold) * (float)msg->box_width / 2.0f,
        top + (float)(state->box_height - msg->text_height) / 2.0f + state->font_box.line_ascender,
        w, h, text_colour, TEXT_ALIGN_LEFT, true);
    if (clipping)
    {
        // Draws this box's own text while the scissor is still active; flushed later, it would
        // appear unclipped.
        widgets_font_flush(w, h, &state->font_regular);
        widgets_font_flush(w, h, &state->font_bold);
        widgets_font_flush(w, h, &state->font_box);
        if (display->driver->scissor_end)
            display->driver->scissor_end(userdata, w, h);
    }
    if (state->has_box_icons)
    {
        if (display->driver->blend_begin)
            display->driver->blend_begin(userdata);
        // The icon is drawn after the scissor has ended, so it is whole from the start and lies
        // over the edge of the opening box.
        float ix = (float)state->box_gap, iy = top - (float)state->box_icon_dy;
        widgets_blit_icon(userdata, display, w, h, state->box_icon_w, state->box_icon_h,
                          state->tex_box_icon, ix, iy, 0.0f, 1.0f, colour_info);
        widgets_blit_icon(userdata, display, w, h, state->box_icon_w, state->box_icon_h,
                          state->tex_box_icon_outline, ix, iy, 0.0f, 1.0f, state->colour_white);
        widgets_blit_icon(userdata, display, w, h, state->box_inner_icon, state->box_inner_icon,
                          state->icons[WIDGET_ICON_INFO], ix + (float)state->box_inner_icon_off,
                          iy + (float)state->box_inner_icon_off, 0.0f, 1.0f, state->colour_white);
        if (display->driver->blend_end)
            display->driver->blend_end(userdata);
    }
}

static void paint_task_box(widgets_state_t *state, display_state_t *display, void *userdata,
                           widget_message_t *msg, unsigned w, unsigned h, unsigned lift)
{
    float top = (float)h - (float)lift - msg->stack_y;
    unsigned half = state->box_height / 2;
    // The titles differ from the arrival of a new one until title_slide_end copies it.
    bool slide = msg->next_text && (!msg->text || std::strcmp(msg->text, msg->next_text) != 0);
    // Room at the right for the status: 12 glyphs hold "Task failed", which has 11 characters, and
    // 5 hold "100%".
    unsigned pct_off = (unsigned)((float)((msg->failed ? 12 : 5) * state->font_box.glyph_width) +
                                  (float)state->padding * 1.25f);
    char status[16] = "";
    if (msg->finished)
        std::snprintf(status, sizeof(status), "%s", msg->failed ? "Task failed" : " ");
    else if (msg->progress >= 0 && msg->progress <= 100)
        std::snprintf(status, sizeof(status), "%i%%", msg->progress);
    unsigned box_w = msg->box_width + state->padding + pct_off;
    unsigned bar_w =
        msg->progress >= 0 && msg->progress <= 100 ? (unsigned)(msg->progress * box_w / 100) : 0;
    // The colours move on with the titles. The first title fills a plain background with the first
    // task colour; later titles use that colour as the background and fill it with the second. A
    // finished box takes the colour its bar had.
    float *bg = msg->finished ? (msg->title_count == 1 ? colour_task_1 : colour_task_2)
                              : (msg->title_count == 1 ? state->colour_box_bg : colour_task_1);
    widgets_set_alpha(bg, msg->alpha);
    int box_x = (int)state->box_left - (int)state->box_icon_w;
    display_draw_quad(display, userdata, w, h, box_x, (int)top, box_w, half, w, h, bg);
    // A progress outside 0 to 100 draws neither bar nor percentage, which leaves the title and the
    // hourglass.
    if (!msg->finished && msg->progress >= 0 && msg->progress <= 100)
    {
        float *bar = msg->title_count == 1 ? colour_task_1 : colour_task_2;
        widgets_set_alpha(bar, 1.0f);
        display_draw_quad(display, userdata, w, h, (int)state->task_box_x, (int)top, bar_w, half, w,
                          h, bar);
    }
    widgets_set_alpha(state->colour_white, msg->alpha);
    if (display->driver->blend_begin)
        display->driver->blend_begin(userdata);
    // A running task turns its hourglass; an ended one shows the check, or the cross if it failed.
    widget_icon_t icon = !msg->finished ? WIDGET_ICON_HOURGLASS
                         : msg->failed  ? WIDGET_ICON_FAILED
                                        : WIDGET_ICON_CHECK;
    widgets_blit_icon(userdata, display, w, h, half, half, state->icons[icon],
                      (float)state->task_icon_x, top, msg->finished ? 0.0f : msg->hourglass_angle,
                      1.0f, state->colour_white);
    if (display->driver->blend_end)
        display->driver->blend_end(userdata);
    // Widgets later in the frame reuse the colour arrays with their own alphas.
    float y = top + (float)state->box_height * 0.25f + state->font_box.line_centre_offset;
    uint32_t text_colour = 0xFFFFFF00u | (uint32_t)(msg->alpha * 255.0f);
    if (slide)
    {
        // Both titles move down together: with a box height of 60 the new one goes from 30 above
        // the line onto it, and the old one from the line to 30 below. The scissor hides what is
        // outside the box, and the flushes on either side limit it to these two texts.
        widgets_font_flush(w, h, &state->font_box);
        display_scissor_begin(display, userdata, w, h, box_x, (int)top, box_w, half);
        widgets_draw_text(&state->font_box, msg->next_text, (float)state->task_text_x,
                          y - (float)state->box_height * 0.5f + msg->title_slide, w, h, text_colour,
                          TEXT_ALIGN_LEFT, true);
        widgets_draw_text(&state->font_box, msg->text, (float)state->task_text_x,
                          y + msg->title_slide, w, h, text_colour, TEXT_ALIGN_LEFT, true);
        widgets_font_flush(w, h, &state->font_box);
        if (display->driver->scissor_end)
            display->driver->scissor_end(userdata, w, h);
    }
    else
        widgets_draw_text(&state->font_box, msg->text, (float)state->task_text_x,
                          y + msg->title_slide, w, h, text_colour, TEXT_ALIGN_LEFT, true);
    uint32_t status_colour = 0xFFFFFF00u | (uint32_t)(msg->alpha * 0.5f * 255.0f);
    widgets_draw_text(&state->font_box, status,
                      (float)(box_x + (int)box_w - (int)state->font_box.glyph_width), y, w, h,
                      status_colour, TEXT_ALIGN_RIGHT, true);
}

void widgets_stack_draw(widgets_state_t *state, display_state_t *display, void *userdata,
                        unsigned width, unsigned height, unsigned lift)
{
    colours_init();
    if (!state->visible_count)
        return;
    // Held for the whole loop, so no box can be taken out of the list and no title replaced while
    // it is being drawn.
    widgets_lock_guard guard(state->lock);
    for (size_t i = 0; i < state->visible_count; i++)
    {
        widget_message_t *msg = state->visible[i];
        if (!msg)
            continue;
        if (msg->task)
            paint_task_box(state, display, userdata, msg, width, height, lift);
        else
            paint_plain_box(state, display, userdata, msg, width, height, lift);
    }
}
