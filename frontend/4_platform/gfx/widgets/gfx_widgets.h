// On-screen widgets drawn over the video frame: the message stack (plain messages and task
// progress), the statistics box, the state indicators, the generic, core and progress message
// boxes and the volume widget.
//
// One widgets state for the process. widgets_iterate steps it once per frame on the main thread;
// widgets_frame draws it from the video driver's frame (the video thread with threaded video).
// Every animation goes through the animation engine (4_platform/gfx/drawing/menu_animation.h).
#ifndef QUORVANE_GFX_WIDGETS_H
#define QUORVANE_GFX_WIDGETS_H

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "4_platform/gfx/drawing/gfx_display.h"

struct settings_t;
struct queued_task;
struct font_handle_t;
struct display_state_t;
struct anim_state_t;
struct core_info_list_t;
struct playlist_t;
struct video_frame_info_t;

// At most this many messages wait for the stack; the ring holds one slot more.
#define WIDGETS_PENDING_MAX 32
#define WIDGETS_VISIBLE_MAX 4
// A plain message stays this much longer than its duration (its unfold and fold).
#define WIDGETS_MSG_EXTRA_MS 660
// A finished task's box stays this long.
#define WIDGETS_TASK_EXPIRY_MS 3000
// Stack moves, unfolding and removal.
#define WIDGETS_ANIM_MS 330

enum widget_icon_t
{
    WIDGET_ICON_PAUSE = 0,
    WIDGET_ICON_FAST_FORWARD,
    WIDGET_ICON_REWIND,
    WIDGET_ICON_SLOW_MOTION,
    WIDGET_ICON_HOURGLASS,
    WIDGET_ICON_CHECK,
    WIDGET_ICON_INFO,
    WIDGET_ICON_ACHIEVEMENT,
    // The mark of a task that failed, where a finished one shows the check.
    WIDGET_ICON_FAILED,
    WIDGET_ICON_COUNT
};

struct widget_font_t
{
    font_handle_t *font;
    display_coord_array block;
    uint64_t usage;
    uint32_t glyph_width;
    float line_height;
    float line_ascender;
    float line_descender;
    float line_centre_offset;
};

struct widget_message_t
{
    char *text;
    char *next_text;
    queued_task *task;
    uint32_t text_length;
    uint32_t duration_ms;
    uint32_t text_height;
    uint32_t box_width;
    float title_slide;
    float stack_y;
    float alpha;
    float unfold;
    float hourglass_angle;
    float hourglass_clock;
    float expiry_clock;
    int8_t progress;
    uint8_t title_count;
    bool finished;
    bool failed;
    bool cancelled;
    bool expiry_started;
    bool dying;
    bool expired;
    bool unfolded;
    bool unfolding;
};

struct widgets_state_t
{
    // Guards visible and visible_count; null when it could not be made.
    std::mutex *lock;
    // Waiting messages: a ring of WIDGETS_PENDING_MAX + 1 slots (one always stays free).
    widget_message_t **pending;
    size_t pending_read;
    size_t pending_write;
    widget_message_t *visible[WIDGETS_VISIBLE_MAX];
    widget_font_t font_regular;
    widget_font_t font_bold;
    widget_font_t font_box;
    uintptr_t tex_box_icon;
    uintptr_t tex_box_icon_outline;
    uintptr_t tex_box_icon_rect;
    uintptr_t icons[WIDGET_ICON_COUNT];
    uintptr_t anim_tag;
    display_state_t *display;
    uint64_t visible_count;
    uint32_t layout_width;
    uint32_t layout_height;
    uint32_t removing_index;
    uint32_t visible_task_count;
    uint32_t padding;
    uint32_t bar_height;
    uint32_t box_height;
    uint32_t box_gap;
    uint32_t box_left;
    uint32_t box_inner_icon;
    uint32_t box_inner_icon_off;
    uint32_t box_icon_w;
    uint32_t box_icon_h;
    int32_t box_icon_dy;
    uint32_t box_clip_x;
    uint32_t box_max_w_menu;
    uint32_t box_max_w;
    uint32_t box_text_pad;
    uint32_t box_text_x;
    uint32_t task_text_x;
    uint32_t task_box_x;
    uint32_t task_icon_x;
    uint32_t hairline;
    float layout_scale;
    float colour_backdrop[16];
    float colour_box_bg[16];
    float colour_white[16];
    char stats_text[255];
    bool moving;
    bool initialised;
    bool has_box_icons;

    // State indicators as the run loop and the commands last set them.
    bool paused;
    bool fast_forward;
    bool rewinding;
    bool slow_motion;
};

// The operations of one widget; each may be empty.
struct widget_hooks_t
{
    void (*init)(display_state_t *display, anim_state_t *anim, bool threaded, bool fullscreen);
    void (*free)(void);
    void (*context_reset)(bool threaded, unsigned width, unsigned height, bool fullscreen,
                          const char *assets_dir, const char *font_path, const char *theme_icon_dir,
                          const char *widget_icon_dir);
    void (*context_destroy)(void);
    void (*layout)(widgets_state_t *state, bool threaded, const char *assets_dir,
                   const char *font_path);
    void (*iterate)(widgets_state_t *state, unsigned width, unsigned height, bool fullscreen,
                    const char *assets_dir, const char *font_path, bool threaded);
    void (*frame)(void *video_info, widgets_state_t *state);
};

enum note_status_t
{
    NOTE_HIDDEN = 0,
    NOTE_RISING,
    NOTE_REAPPEARING,
    NOTE_SHOWN,
    NOTE_FADING
};

// The generic message (bottom centre) and the core message (bottom left) share one record.
struct note_message_state_t
{
    uint32_t min_width;
    uint32_t width;
    uint32_t height;
    uint32_t border;
    uint32_t text_pad;
    uint32_t text_colour;
    uint32_t duration_ms;
    float timer;
    float box_x;
    float box_y_from;
    float box_y_to;
    float text_x;
    float text_y_from;
    float text_y_to;
    float alpha;
    float colour_box[16];
    float colour_frame[16];
    note_status_t status;
    char message[512];
    bool restart;
};

struct progress_message_state_t
{
    uint32_t width;
    uint32_t height;
    uint32_t track_width;
    uint32_t track_height;
    uint32_t fill_max_width;
    uint32_t fill_height;
    uint32_t priority;
    float timer;
    float alpha;
    float box_x;
    float box_y;
    float text_x;
    float text_y;
    float track_x;
    float track_y;
    float fill_x;
    float fill_y;
    float colour_track[16];
    float colour_fill[16];
    float colour_fill_unknown[16];
    int8_t progress;
    char message[256];
    bool active;
};

struct volume_widget_state_t
{
    uintptr_t tag;
    uintptr_t textures[4];
    uint32_t width;
    uint32_t height;
    float colour_bar_dark[16];
    float colour_bar_blue[16];
    float colour_bar_yellow[16];
    float colour_bar_red[16];
    float alpha;
    float text_alpha;
    float db;
    float gain;
    float timer;
    bool mute;
};

struct screenshot_widget_state_t
{
    uintptr_t texture;
    anim_state_t *anim_state;
    uint32_t tex_width;
    uint32_t tex_height;
    uint32_t bar_h;
    uint32_t bar_w;
    uint32_t thumb_w;
    uint32_t thumb_h;
    uint32_t name_chars;
    float slide_y;
    float flash_alpha;
    float timer;
    char shot_name[256];
    char pending_path[256];
    bool loaded;
};

#define WIDGETS_POPUP_QUEUE 8
#define WIDGETS_TRACKERS_MAX 4
#define WIDGETS_CHALLENGES_MAX 8

struct achievement_popup_entry_t
{
    char *title;
    uintptr_t badge;
};

struct achievement_popup_state_t
{
    std::mutex *lock;
    achievement_popup_entry_t queue[WIDGETS_POPUP_QUEUE];
    int32_t read_index;
    int32_t write_index;
    uint32_t width;
    uint32_t height;
    float timer;
    float unfold;
    float y;
};

struct leaderboard_tracker_t
{
    int32_t id;
    int32_t width;
    char text[24];
};

struct challenge_indicator_t
{
    int32_t id;
    uintptr_t badge;
};

struct leaderboard_display_state_t
{
    std::mutex *lock;
    leaderboard_tracker_t trackers[WIDGETS_TRACKERS_MAX];
    uint32_t tracker_count;
    challenge_indicator_t challenges[WIDGETS_CHALLENGES_MAX];
    uint32_t challenge_count;
};

enum load_anim_status_t
{
    LOAD_ANIM_IDLE = 0,
    LOAD_ANIM_PENDING,
    LOAD_ANIM_ICON_IN,
    LOAD_ANIM_EXPAND,
    LOAD_ANIM_HOLD,
    LOAD_ANIM_FADE
};

struct load_anim_state_t
{
    display_state_t *display;
    uintptr_t icon_texture;
    uint32_t shadow_height;
    uint32_t margin;
    uint32_t icon_size;
    uint32_t content_colour;
    uint32_t system_colour;
    uint32_t content_width;
    uint32_t system_width;
    uint32_t panel_width;
    uint32_t panel_height;
    float wait_timer;
    float panel_x;
    float panel_y;
    float alpha;
    float slide;
    float top_shadow_y;
    float bottom_shadow_y;
    float left_fade_x;
    float right_fade_x;
    float icon_x_from;
    float icon_x_to;
    float icon_y;
    float text_x_from;
    float text_x_to;
    float content_y;
    float system_y;
    float background_opacity;
    float panel_opacity;
    float shadow_opacity;
    float colour_background[16];
    float colour_panel[16];
    float colour_top_shadow[16];
    float colour_bottom_shadow[16];
    float colour_left_fade[16];
    float colour_right_fade[16];
    float colour_icon[16];
    load_anim_status_t status;
    char content_name[512];
    char system_name[512];
    char icon_dir[4096];
    char icon_file[4096];
    bool has_icon;
};

// The one widgets state of the process.
widgets_state_t *widgets_state_get(void);
note_message_state_t *widgets_generic_message_get(void);
note_message_state_t *widgets_core_message_get(void);
progress_message_state_t *widgets_progress_message_get(void);
volume_widget_state_t *widgets_volume_get(void);
screenshot_widget_state_t *widgets_screenshot_get(void);
achievement_popup_state_t *widgets_achievement_popup_get(void);
leaderboard_display_state_t *widgets_leaderboard_get(void);
load_anim_state_t *widgets_load_content_get(void);

// Life cycle. widgets_init needs a display state whose drawing record matches the video driver;
// without one the widgets are freed and the result is false.
bool widgets_init(widgets_state_t *state, display_state_t *display, anim_state_t *anim,
                  settings_t *settings, uintptr_t anim_tag, bool threaded, unsigned width,
                  unsigned height, bool fullscreen, const char *assets_dir, const char *font_path);
void widgets_deinit(widgets_state_t *state);
// Releases textures and fonts (the widgets keep their messages).
void widgets_context_destroy(widgets_state_t *state);
// Once per frame on the main thread, after anim_update.
void widgets_iterate(widgets_state_t *state, display_state_t *display, settings_t *settings,
                     unsigned width, unsigned height, bool fullscreen, const char *assets_dir,
                     const char *font_path, bool threaded);
// Draws the widgets over the frame (the video driver's frame information).
void widgets_frame(void *video_info);
// The statistics box (frame rate, frame count, memory, core status) in the top right corner, as
// widgets_frame draws it with this frame information: its left edge, top and size in pixels.
// False, with nothing written, when the box does not show.
bool widgets_stats_box(const widgets_state_t *state, const video_frame_info_t *info, int *x, int *y,
                       unsigned *width, unsigned *height);
// The x a menu's row from top to bottom (pixels, bottom excluded) keeps left of in this frame: the
// statistics box's left edge while the widgets (info->widgets_userdata) draw it across that row,
// else the frame's width.
int widgets_stats_right_limit(const video_frame_info_t *info, int top, int bottom);

// Queues a message box, or updates the box of a task that has one. Callers serialise it with
// widgets_iterate.
void widgets_message_push(widgets_state_t *state, queued_task *task, const char *text,
                          unsigned duration_ms, bool menu_is_alive);
// Messages waiting in the ring.
size_t widgets_pending_count(const widgets_state_t *state);

void widgets_generic_message_set(widgets_state_t *state, const char *text);
void widgets_core_message_set(widgets_state_t *state, const char *text, unsigned duration_ms);
// A message of lower priority than the one shown does not replace it.
void widgets_progress_message_set(widgets_state_t *state, const char *text, unsigned duration_ms,
                                  unsigned priority, int8_t progress);
void widgets_volume_update(float db, bool mute);
// The texture of an achievement's badge by name (locked or unlocked picture), which the
// achievements install at start; without it a badge shows no picture.
typedef bool (*widgets_badge_source_t)(const char *badge, bool locked, uintptr_t *texture);
void widgets_set_badge_source(widgets_badge_source_t source);
// Achievements (may be called from any thread): a pop-up for an unlocked achievement, a
// leaderboard's tracker text (null removes it), a challenge's indicator (null removes it).
void widgets_achievement_push(const char *title, const char *badge_name);
void widgets_leaderboard_tracker_set(int32_t id, const char *text);
void widgets_challenge_indicator_set(int32_t id, const char *badge_name);
// The menu's playlist, whether there is a menu and the playlist entry it points at, which the
// menu installs at start; without it the content is shown from its paths alone.
typedef void (*widgets_menu_playlist_t)(playlist_t **playlist, bool *have_menu,
                                        unsigned *entry_index);
void widgets_set_menu_playlist_source(widgets_menu_playlist_t source);
// Starts the load-content animation for the content just loaded; false when it cannot show.
bool widgets_content_load_start(void);
// The same from given paths, core list and playlist (the menu's chosen entry when have_menu).
bool widgets_content_load_start_with(const char *content_path, const char *core_path,
                                     core_info_list_t *list, playlist_t *playlist, bool have_menu,
                                     unsigned entry_index);
// A screenshot was saved: the flash, and the bar with its thumbnail from the next iterate step.
void widgets_screenshot_taken(widgets_state_t *state, const char *shot_name, const char *path);

// Shared by the widgets.
float widgets_scale_compute(display_state_t *display, const settings_t *settings, unsigned width,
                            unsigned height, bool fullscreen);
void widgets_compute_layout(display_state_t *display, widgets_state_t *state, bool threaded,
                            const char *assets_dir, const char *font_path);
// Text width in a widget font at scale 1 (0 when it cannot be measured).
int widgets_text_width(const widget_font_t *font, const char *text);
void widgets_draw_text(widget_font_t *font, const char *text, float x, float y, unsigned width,
                       unsigned height, uint32_t colour, int align, bool draw_outside);
void widgets_font_flush(unsigned width, unsigned height, widget_font_t *font);
void widgets_blit_icon(void *userdata, display_state_t *display, unsigned video_width,
                       unsigned video_height, unsigned icon_width, unsigned icon_height,
                       uintptr_t texture, float x, float y, float rotation, float scale,
                       const float *colour);
// A float animated from 0 to 1 over duration_ms; cb runs at its end. Restarting begins again at 0.
void widgets_timer_start(float *timer, float duration_ms, void (*cb)(void *), void *userdata);
void widgets_set_alpha(float *colour, float alpha);
// A colour array of four equal vertices.
void widgets_colour_fill(float *colour, float r, float g, float b, float a);
// The same from 0-255 components, opaque.
void widgets_colour_rgb(float *colour, unsigned r, unsigned g, unsigned b);

// Holds a lock that may be absent (then nothing is locked).
struct widgets_lock_guard
{
    std::mutex *m;
    explicit widgets_lock_guard(std::mutex *mutex) : m(mutex)
    {
        if (m)
            m->lock();
    }
    ~widgets_lock_guard()
    {
        if (m)
            m->unlock();
    }
    widgets_lock_guard(const widgets_lock_guard &) = delete;
    widgets_lock_guard &operator=(const widgets_lock_guard &) = delete;
};

// The stack's part of the iterate and frame steps, and its teardown.
void widgets_stack_step(widgets_state_t *state);
// Puts every waiting message on the stack at once, each box already at its place and unfolded,
// so that the very next frame shows them (a frame that stays up a while, as a load's notice does).
void widgets_stack_settle(widgets_state_t *state);
// Draws the stack with its lowest box `lift` rows above the frame's bottom (the menu's footer).
void widgets_stack_draw(widgets_state_t *state, display_state_t *display, void *userdata,
                        unsigned width, unsigned height, unsigned lift);
void widgets_message_release(widgets_state_t *state, widget_message_t *msg);

extern const widget_hooks_t widget_screenshot_hooks;
extern const widget_hooks_t widget_volume_hooks;
extern const widget_hooks_t widget_achievement_popup_hooks;
extern const widget_hooks_t widget_leaderboard_hooks;
extern const widget_hooks_t widget_load_content_hooks;
extern const widget_hooks_t widget_generic_message_hooks;
extern const widget_hooks_t widget_core_message_hooks;
extern const widget_hooks_t widget_progress_message_hooks;

#endif
