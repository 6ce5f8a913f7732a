// On-screen widgets: the message stack, the core's status and progress messages, the volume
// widget and the state indicators.
//
// Messages queue in a bounded ring, enter the stack of four visible boxes (plain messages above
// task boxes), expire and leave it. Until the boxes are drawn, widgets_frame draws the visible
// messages' texts with the on-screen-display font at their stack positions.
#ifndef QUORVANE_GFX_WIDGETS_H
#define QUORVANE_GFX_WIDGETS_H

#include <cstddef>
#include <cstdint>

struct settings_t;
struct queued_task;

#define WIDGETS_PENDING_MAX 32
#define WIDGETS_VISIBLE_MAX 4
#define WIDGETS_CORE_MSG_MAX 510
// A plain message stays this much longer than its duration (its unfold and fold).
#define WIDGETS_MSG_EXTRA_MS 660
// A finished task's box stays this long.
#define WIDGETS_TASK_EXPIRY_MS 3000
// The volume widget shows this long after every change.
#define WIDGETS_VOLUME_SHOW_MS 3000

struct widget_message_t
{
    char *text;
    queued_task *task;
    uint32_t duration_ms;
    // Time of admission to the stack and of expiry (microseconds); 0 while not running.
    int64_t expiry_at;
    int8_t progress;
    uint8_t title_count;
    bool finished;
    bool failed;
    bool cancelled;
    bool expiry_started;
};

// A message with a duration, shown until it runs out.
struct widget_timed_text_t
{
    char text[WIDGETS_CORE_MSG_MAX + 1];
    int64_t expiry_at;
    unsigned priority;
    int8_t progress;
};

struct widgets_state_t
{
    widget_message_t *pending[WIDGETS_PENDING_MAX];
    size_t pending_read;
    size_t pending_count;
    widget_message_t *visible[WIDGETS_VISIBLE_MAX];
    size_t visible_count;
    unsigned visible_task_count;

    widget_timed_text_t core_msg;
    widget_timed_text_t progress_msg;

    float volume_db;
    float volume_gain;
    bool volume_mute;
    int64_t volume_expiry_at;

    // State indicators.
    bool paused;
    bool fast_forward;
    bool rewinding;
    bool slow_motion;

    // The status text (frame rate, frame count, memory) shown while the widgets are active.
    char fps_text[255];

    bool initialised;
};

// The one widgets state of the process.
widgets_state_t *widgets_state_get(void);

// display: the menu display state whose drawing driver matched the video driver, or null when
// none did; without one the widgets are freed and the result is false.
bool widgets_init(widgets_state_t *state, const void *display, settings_t *settings, bool threaded,
                  unsigned width, unsigned height, bool fullscreen, const char *assets_dir,
                  const char *font_path);
void widgets_deinit(widgets_state_t *state);
// Releases what belongs to the video context (the widgets keep their messages).
void widgets_context_destroy(widgets_state_t *state);
// Once per frame while the widgets are active.
void widgets_iterate(widgets_state_t *state, const void *display, settings_t *settings, unsigned width,
                     unsigned height, bool fullscreen, const char *assets_dir, const char *font_path,
                     bool threaded);
// The stack step of widgets_iterate at a given time (microseconds).
void widgets_stack_step(widgets_state_t *state, int64_t now);

// Queues a message box (a task's box is updated in place); dropped when the ring is full.
void widgets_message_push(widgets_state_t *state, queued_task *task, const char *text,
                          unsigned duration_ms, bool menu_is_alive);
// The core's status message (at most 510 characters); a null or empty text does nothing.
void widgets_core_message_set(widgets_state_t *state, const char *text, unsigned duration_ms);
// The core's progress message (progress -1 to 100); a message of lower priority than the one
// shown does not replace it. A null or empty text does nothing.
void widgets_progress_message_set(widgets_state_t *state, const char *text, unsigned duration_ms,
                                  unsigned priority, int8_t progress);
// The same at a given time (microseconds).
void widgets_progress_message_set_at(widgets_state_t *state, const char *text, unsigned duration_ms,
                                     unsigned priority, int8_t progress, int64_t now);
// Draws the widgets over the frame (frame information of the video driver); called from the
// driver's frame while the widgets are active.
void widgets_frame(void *video_info);

// Shows the volume widget.
void widgets_volume_update(float db, bool mute);

#endif
