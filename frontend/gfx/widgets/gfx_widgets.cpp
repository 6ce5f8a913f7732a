// On-screen widgets: message stack bookkeeping, core messages, volume and indicators.
#include "gfx/widgets/gfx_widgets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <queues/task_queue.h>

#include "gfx/font_driver.h"
#include "quorvane/host_sys.h"
#include "quorvane/osd_msg.h"

static widgets_state_t widgets_state;
// Guards the visible stack against the frame drawing, which runs on the video thread when video is
// threaded.
static std::recursive_mutex widgets_lock;

widgets_state_t *widgets_state_get(void)
{
    return &widgets_state;
}

// Frees the box and its text, never the task.
static void message_free(widget_message_t *msg)
{
    if (!msg)
        return;
    // A task that is still running must not keep pointing at a freed box.
    if (msg->task && !msg->finished && !msg->failed && !msg->cancelled)
        msg->task->frontend_data = nullptr;
    std::free(msg->text);
    std::free(msg);
}

// Copies the task's state into the box, so that the expiry step and message_free can judge it
// without reading the task again.
static void copy_task_state(widget_message_t *msg, const queued_task *task)
{
    msg->failed = task->error && *task->error;
    msg->cancelled = task->cancelled != 0;
    msg->finished = task->finished != 0;
    msg->progress = task->progress;
}

// Empties ring and stack and frees their boxes. The ring is walked from pending_read with
// wrap-around: with pending_read 30 and three boxes waiting, slots 30, 31 and 0 are freed.
static void drop_all(widgets_state_t *state)
{
    std::lock_guard<std::recursive_mutex> guard(widgets_lock);
    for (size_t i = 0; i < state->pending_count; i++)
        message_free(state->pending[(state->pending_read + i) % WIDGETS_PENDING_MAX]);
    for (size_t i = 0; i < state->visible_count; i++)
        message_free(state->visible[i]);
    std::memset(state->pending, 0, sizeof(state->pending));
    std::memset(state->visible, 0, sizeof(state->visible));
    state->pending_read = state->pending_count = 0;
    state->visible_count = 0;
    state->visible_task_count = 0;
}

// On-screen messages reach the widgets while they run (called under the message lock).
static void widgets_osd_push(const void *task, const char *msg, unsigned duration_ms, bool menu_alive)
{
    // The const is cast away because a new box is stored in the task's frontend_data.
    widgets_message_push(&widgets_state, (queued_task *)task, msg, duration_ms, menu_alive);
}

bool widgets_init(widgets_state_t *state, const void *display, settings_t *settings, bool threaded,
                  unsigned width, unsigned height, bool fullscreen, const char *assets_dir,
                  const char *font_path)
{
    (void)settings;
    (void)threaded;
    (void)width;
    (void)height;
    (void)fullscreen;
    (void)assets_dir;
    (void)font_path;
    if (!state)
        return false;
    // Without a matching display, widgets that were already running are shut down as well.
    if (!display)
    {
        widgets_deinit(state);
        return false;
    }
    // A repeated call on running widgets skips this, so their messages survive a new
    // initialisation.
    if (!state->initialised)
    {
        drop_all(state);
        state->initialised = true;
    }
    // widgets_osd_push writes to the process-wide state, so the hook is set for that one and not
    // for another state passed in.
    if (state == &widgets_state)
        osd_msg_set_widgets_push(widgets_osd_push);
    return true;
}

void widgets_deinit(widgets_state_t *state)
{
    if (!state)
        return;
    // The hook goes first, so on-screen messages are no longer directed here when the boxes are
    // freed.
    if (state == &widgets_state)
        osd_msg_set_widgets_push(nullptr);
    drop_all(state);
    // Has to follow drop_all, which needs the pointers and counts to find the boxes. It also
    // resets initialised, so the next widgets_init starts afresh.
    std::memset(state, 0, sizeof(*state));
}

void widgets_context_destroy(widgets_state_t *state)
{
    // Fonts and textures are all that belongs to the video context; none are loaded.
    (void)state;
}

void widgets_message_push(widgets_state_t *state, queued_task *task, const char *text,
                          unsigned duration_ms, bool menu_is_alive)
{
    (void)menu_is_alive;
    if (!state || state->pending_count >= WIDGETS_PENDING_MAX)
        return;
    // A task that already has a box, waiting or visible, gets that box updated instead of a second
    // one. Its expiry is reset, and widgets_stack_step starts the timer again once the task has
    // finished or been cancelled.
    if (task && task->frontend_data)
    {
        widget_message_t *msg = (widget_message_t *)task->frontend_data;
        msg->task = task;
        msg->expiry_started = false;
        msg->expiry_at = 0;
        const char *title = task->title ? task->title : "";
        if (!msg->text || std::strcmp(msg->text, title) != 0)
        {
            char *copy = strdup(title);
            // When the copy fails the old title stays, so the text is not lost.
            if (copy)
            {
                std::free(msg->text);
                msg->text = copy;
            }
            // Held at 255, the largest value of the uint8_t field, instead of wrapping to 0.
            if (msg->title_count < 255)
                msg->title_count++;
        }
        copy_task_state(msg, task);
        return;
    }
    // A task may come without text, because its title is used; a plain message needs one.
    if (!task && (!text || !*text))
        return;
    widget_message_t *msg = (widget_message_t *)std::calloc(1, sizeof(*msg));
    if (!msg)
        return;
    msg->duration_ms = duration_ms;
    msg->text = strdup(task ? (task->title ? task->title : "") : text);
    if (!msg->text)
    {
        std::free(msg);
        return;
    }
    if (task)
    {
        msg->task = task;
        msg->title_count = 1;
        copy_task_state(msg, task);
        // Links the task to its box, so the next push for this task takes the update branch above.
        // message_free undoes the link if the box goes while the task still runs.
        task->frontend_data = msg;
    }
    // The slot after the last waiting box: with pending_read 30 and three waiting, (30 + 3) % 32
    // gives slot 1. The capacity check at the top keeps this from landing on an occupied slot.
    state->pending[(state->pending_read + state->pending_count) % WIDGETS_PENDING_MAX] = msg;
    state->pending_count++;
}

// Takes the box at index out of the stack and frees it.
static void stack_remove(widgets_state_t *state, size_t index)
{
    // Needs index below visible_count and widgets_lock held by the caller. Later boxes move down
    // one place, which keeps their order, and the freed last slot is set to null.
    widget_message_t *msg = state->visible[index];
    for (size_t i = index; i + 1 < state->visible_count; i++)
        state->visible[i] = state->visible[i + 1];
    state->visible_count--;
    state->visible[state->visible_count] = nullptr;
    // Read before message_free, which releases the box.
    if (msg->task)
        state->visible_task_count--;
    message_free(msg);
}

// Each call admits at most one box and removes at most one. Admission comes first, so a box
// waiting behind a full stack enters on the call after a place becomes free.
void widgets_stack_step(widgets_state_t *state, int64_t now)
{
    if (!state)
        return;
    std::lock_guard<std::recursive_mutex> guard(widgets_lock);
    // Admission of one waiting box.
    if (state->pending_count && state->visible_count < WIDGETS_VISIBLE_MAX)
    {
        widget_message_t *msg = state->pending[state->pending_read];
        state->pending[state->pending_read] = nullptr;
        state->pending_read = (state->pending_read + 1) % WIDGETS_PENDING_MAX;
        state->pending_count--;
        if (msg->task)
        {
            state->visible[state->visible_count] = msg;
            state->visible_task_count++;
        }
        else
        {
            // Plain boxes go in front of the task boxes, which stay at the bottom of the stack.
            size_t at = state->visible_count - state->visible_task_count;
            for (size_t i = state->visible_count; i > at; i--)
                state->visible[i] = state->visible[i - 1];
            state->visible[at] = msg;
            // The sum is in milliseconds and the clock in microseconds: a duration of 2000 expires
            // 2,660,000 after now. The cast to 64 bits comes before the arithmetic, so long
            // durations do not overflow.
            msg->expiry_at = now + ((int64_t)msg->duration_ms + WIDGETS_MSG_EXTRA_MS) * 1000;
            msg->expiry_started = true;
        }
        state->visible_count++;
    }
    // Expiry: finished tasks start their timer; the first expired box leaves.
    for (size_t i = 0; i < state->visible_count; i++)
    {
        widget_message_t *msg = state->visible[i];
        // expiry_started keeps later calls from pushing the expiry back. The timer runs from the
        // first step that sees the task ended, not from admission.
        if (msg->task && (msg->finished || msg->cancelled) && !msg->expiry_started)
        {
            msg->expiry_at = now + (int64_t)WIDGETS_TASK_EXPIRY_MS * 1000;
            msg->expiry_started = true;
        }
    }
    for (size_t i = 0; i < state->visible_count; i++)
    {
        widget_message_t *msg = state->visible[i];
        if (msg->expiry_started && now >= msg->expiry_at)
        {
            stack_remove(state, i);
            // Removal shifts the array, so the loop stops here; further expired boxes leave on
            // later calls, one at a time.
            break;
        }
    }
}

void widgets_iterate(widgets_state_t *state, const void *display, settings_t *settings, unsigned width,
                     unsigned height, bool fullscreen, const char *assets_dir, const char *font_path,
                     bool threaded)
{
    (void)display;
    (void)settings;
    (void)width;
    (void)height;
    (void)fullscreen;
    (void)assets_dir;
    (void)font_path;
    (void)threaded;
    widgets_stack_step(state, host_time_usec());
}

void widgets_core_message_set(widgets_state_t *state, const char *text, unsigned duration_ms)
{
    if (!state || !text || !*text)
        return;
    // Cuts the text to 510 characters plus the terminator. Unlike the progress message there is no
    // priority, so a new text always replaces the old one.
    std::snprintf(state->core_msg.text, sizeof(state->core_msg.text), "%s", text);
    state->core_msg.expiry_at = host_time_usec() + (int64_t)duration_ms * 1000;
}

void widgets_progress_message_set_at(widgets_state_t *state, const char *text, unsigned duration_ms,
                                     unsigned priority, int8_t progress, int64_t now)
{
    if (!state || !text || !*text)
        return;
    widget_timed_text_t *shown = &state->progress_msg;
    // A lower priority is refused only while the shown message lasts. If priority 3 is shown until
    // 5,000,000, priority 2 is refused at 4,000,000 and accepted at 5,000,000. Equal priority
    // always replaces.
    if (*shown->text && now < shown->expiry_at && priority < shown->priority)
        return;
    std::snprintf(shown->text, sizeof(shown->text), "%s", text);
    shown->expiry_at = now + (int64_t)duration_ms * 1000;
    shown->priority = priority;
    // Values outside -1 to 100 are stored as -1, so 120 becomes -1.
    shown->progress = (progress < -1 || progress > 100) ? -1 : progress;
}

void widgets_progress_message_set(widgets_state_t *state, const char *text, unsigned duration_ms,
                                  unsigned priority, int8_t progress)
{
    widgets_progress_message_set_at(state, text, duration_ms, priority, progress, host_time_usec());
}

void widgets_volume_update(float db, bool mute)
{
    widgets_state.volume_db = db;
    // Decibels to linear amplitude: 0 dB gives 1.0 and -20 dB gives 0.1.
    widgets_state.volume_gain = std::pow(10.0f, db / 20.0f);
    widgets_state.volume_mute = mute;
    widgets_state.volume_expiry_at = host_time_usec() + (int64_t)WIDGETS_VOLUME_SHOW_MS * 1000;
}

void widgets_frame(void *data)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    if (!info || !info->widgets_userdata)
        return;
    widgets_state_t *state = (widgets_state_t *)info->widgets_userdata;
    // The height is divided by below, so zero has to be ruled out here.
    if (!font_driver_get_osd() || !info->height)
        return;
    // Line height as a fraction of the frame: 24 pixels in a frame of 480 give 0.05.
    float line = (float)font_driver_get_line_height(nullptr, 1.0f) / (float)info->height;
    if (line <= 0.0f)
        line = 0.05f;
    font_params params = {};
    params.x = info->font_msg_pos_x;
    params.scale = 1.0f;
    params.drop_x = -2;
    params.drop_y = -2;
    params.drop_mod = 0.3f;
    params.drop_alpha = 1.0f;
    params.full_screen = true;
    params.text_align = TEXT_ALIGN_LEFT;
    // Packs red into the top byte and full alpha into the lowest, so red 1, green 1 and blue 0
    // give 0xFFFF00FF. The components have to lie between 0 and 1, or they would spill out of
    // their bytes.
    params.color = ((uint32_t)(info->font_msg_color_r * 255.0f) << 24) |
                   ((uint32_t)(info->font_msg_color_g * 255.0f) << 16) |
                   ((uint32_t)(info->font_msg_color_b * 255.0f) << 8) | 0xFFu;
    {
        // Until the widgets draw their boxes, the visible messages are drawn as text, the newest
        // lowest, one line apart from the message position up.
        std::lock_guard<std::recursive_mutex> guard(widgets_lock);
        for (size_t i = 0; i < state->visible_count; i++)
        {
            const widget_message_t *msg = state->visible[state->visible_count - 1 - i];
            if (!msg || !msg->text || !*msg->text)
                continue;
            // The position follows the stack index, so a box with empty text still leaves its line
            // blank.
            params.y = info->font_msg_pos_y + line * (float)i;
            font_driver_render_msg(info->userdata, msg->text, &params, nullptr);
        }
    }
    if ((info->fps_show || info->framecount_show || info->memory_show || info->core_status_msg_show) &&
        *state->fps_text && !info->menu_screensaver_active)
    {
        params.x = 0.01f;
        // One line below the top edge, as y grows upwards: a line of 0.05 gives 0.95.
        params.y = 1.0f - line;
        params.color = 0xFFFFFFFFu;
        font_driver_render_msg(info->userdata, state->fps_text, &params, nullptr);
    }
}
