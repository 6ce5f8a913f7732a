// The menu core: the menu stack and its entries, one menu frame, menu input, the request switch
// through which the rest of the frontend talks to the active menu driver, and the driver records.
#ifndef MENU_MENU_DRIVER_H
#define MENU_MENU_DRIVER_H

#include <cstddef>
#include <cstdint>

#include <lists/file_list.h>

#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/input/input_bits.h"
#include "6_menu/menu_list_info.h"

struct settings_t;
struct frontend_state_t;
struct setting_entry_t;
struct video_frame_info_t;

enum menu_action_t
{
    MENU_ACTION_NONE = 0,
    MENU_ACTION_UP,
    MENU_ACTION_DOWN,
    MENU_ACTION_LEFT,
    MENU_ACTION_RIGHT,
    MENU_ACTION_OK,
    MENU_ACTION_SEARCH,
    MENU_ACTION_SCAN,
    MENU_ACTION_CANCEL,
    MENU_ACTION_INFO,
    MENU_ACTION_SELECT,
    MENU_ACTION_START,
    MENU_ACTION_SCROLL_DOWN,
    MENU_ACTION_SCROLL_UP,
    MENU_ACTION_TOGGLE
};

enum menu_environment_t
{
    MENU_ENV_NONE = 0,
    MENU_ENV_RESET_HORIZONTAL_LIST = 1,
    MENU_ENV_MOUSE_CURSOR_SHOW = 2,
    MENU_ENV_MOUSE_CURSOR_HIDE = 3,
    MENU_ENV_SCREENSAVER_ON = 4,
    MENU_ENV_SCREENSAVER_OFF = 5
};

enum menu_driver_request_id_t
{
    MENU_REQ_PENDING_QUICK_MENU = 1,
    MENU_REQ_DEINIT = 2,
    MENU_REQ_SET_PREVENT_POPULATE = 3,
    MENU_REQ_UNSET_PREVENT_POPULATE = 4,
    MENU_REQ_IS_PREVENT_POPULATE = 5,
    MENU_REQ_ENVIRONMENT = 6,
    MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_PATH = 14,
    MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_IMAGE = 15,
    MENU_REQ_NAVIGATION_CLEAR = 16,
    MENU_REQ_NAVIGATION_SET_LAST = 17,
    MENU_REQ_GET_SCROLL_ACCELERATION = 18,
    // Reload the thumbnails of the entry whose index the data points to.
    MENU_REQ_REFRESH_THUMBNAIL_IMAGE = 13,
    MENU_REQ_POINTER_DOWN = 7,
    MENU_REQ_POINTER_UP = 8,
    MENU_REQ_OSK_PTR_AT_POS = 9,
    MENU_REQ_UPDATE_THUMBNAIL_PATH = 11,
    MENU_REQ_UPDATE_THUMBNAIL_IMAGE = 12
};

enum menu_entries_request_id_t
{
    MENU_ENTRIES_GET_SETTINGS_LIST = 1,
    MENU_ENTRIES_SET_REFRESH = 2,
    MENU_ENTRIES_UNSET_REFRESH = 3,
    MENU_ENTRIES_NEEDS_REFRESH = 4,
    MENU_ENTRIES_SET_START = 5,
    MENU_ENTRIES_GET_START = 6,
    MENU_ENTRIES_BUILD_SCROLL_INDICES = 7,
    MENU_ENTRIES_LIST_DEINIT = 8,
    MENU_ENTRIES_STACK_IS_DEEP = 9
};

// Bits of the menu handle's state.
enum
{
    MENU_STATE_RENDER = 0x01,
    MENU_STATE_MESSAGE = 0x02,
    MENU_STATE_BLIT = 0x04,
    MENU_STATE_POP_STACK = 0x08,
    MENU_STATE_POST_ITERATE = 0x10
};

// The same bits by the names the drivers use.
enum
{
    MENU_STATE_REDRAW = MENU_STATE_RENDER,
    MENU_STATE_MESSAGE_BOX = MENU_STATE_MESSAGE
};

// Which of a driver's lists list_get_size and list_get_entry are asked about.
enum menu_list_view_t
{
    MENU_VIEW_PLAIN = 0,
    MENU_VIEW_HORIZONTAL,
    MENU_VIEW_TABS
};

// What a pointer press was, as the menu's pointer code classifies it and hands it to pointer_up.
// The drivers know the same values by the shorter names.
enum menu_pointer_gesture_t
{
    MENU_POINTER_GESTURE_NONE = 0,
    MENU_POINTER_GESTURE_TAP = 1,
    MENU_POINTER_GESTURE_SHORT_PRESS = 2,
    MENU_POINTER_GESTURE_LONG_PRESS = 3,
    MENU_POINTER_GESTURE_SWIPE_UP = 4,
    MENU_POINTER_GESTURE_SWIPE_DOWN = 5,
    MENU_POINTER_GESTURE_SWIPE_LEFT = 6,
    MENU_POINTER_GESTURE_SWIPE_RIGHT = 7,

    MENU_GESTURE_NONE = MENU_POINTER_GESTURE_NONE,
    MENU_GESTURE_TAP = MENU_POINTER_GESTURE_TAP,
    MENU_GESTURE_SHORT_PRESS = MENU_POINTER_GESTURE_SHORT_PRESS,
    MENU_GESTURE_LONG_PRESS = MENU_POINTER_GESTURE_LONG_PRESS,
    MENU_GESTURE_SWIPE_UP = MENU_POINTER_GESTURE_SWIPE_UP,
    MENU_GESTURE_SWIPE_DOWN = MENU_POINTER_GESTURE_SWIPE_DOWN,
    MENU_GESTURE_SWIPE_LEFT = MENU_POINTER_GESTURE_SWIPE_LEFT,
    MENU_GESTURE_SWIPE_RIGHT = MENU_POINTER_GESTURE_SWIPE_RIGHT
};

// The kind of picture a finished image load hands to load_image.
enum menu_image_kind_t
{
    MENU_IMAGE_NONE = 0,
    MENU_IMAGE_WALLPAPER = 1,
    MENU_IMAGE_THUMBNAIL = 2,
    MENU_IMAGE_LEFT_THUMBNAIL = 3
};

struct menu_env_request_t
{
    void *data;
    unsigned type;
};

// The flat view of one entry, filled by menu_entry_get. A caller clears the numbers and the first
// character of every text, sets the enable flags it needs and passes the record.
struct menu_entry_t
{
    size_t entry_idx;
    unsigned idx;
    unsigned type;
    unsigned spacing;
    unsigned enum_idx;
    char path[255];
    char label[255];
    char sublabel[1024];
    char rich_label[255];
    char value[255];
    // The value of a password entry as the fixed mask (never derived from the text).
    char password_value[255];
    bool checked;
    bool path_enabled;
    bool label_enabled;
    bool rich_label_enabled;
    bool value_enabled;
    bool sublabel_enabled;
};

enum
{
    MENU_SEARCH_TERMS_MAX = 8,
    MENU_SEARCH_TERM_SIZE = 64
};

// One per list item, held in the item's action data and freed with it.
struct menu_entry_callbacks_t
{
    const void *setting;
    int (*cb_deferred_push)(menu_list_info_t *info);
    int (*cb_select)(const char *path, const char *label, unsigned type, size_t idx,
                     size_t entry_idx);
    int (*cb_title)(const char *path, const char *label, unsigned type, char *s, size_t len);
    int (*cb_ok)(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx);
    int (*cb_cancel)(const char *path, const char *label, unsigned type, size_t idx);
    int (*cb_scan)(const char *path, const char *label, unsigned type, size_t idx);
    int (*cb_start)(const char *path, const char *label, unsigned type, size_t idx,
                    size_t entry_idx);
    int (*cb_info)(unsigned type, const char *label);
    int (*cb_left)(unsigned type, const char *label, bool wraparound, size_t idx);
    int (*cb_right)(unsigned type, const char *label, bool wraparound, size_t idx);
    int (*cb_label)(file_list *list, unsigned type, unsigned i, const char *menu_label,
                    const char *path, char *s, size_t len);
    int (*cb_sublabel)(file_list *list, unsigned type, unsigned i, const char *menu_label,
                       const char *path, char *s, size_t len);
    void (*cb_value_text)(file_list *list, unsigned *spacing, unsigned type, unsigned i,
                          const char *menu_label, char *s, size_t len, const char *path, char *s2,
                          size_t len2);
    size_t search_term_count;
    char search_terms[MENU_SEARCH_TERMS_MAX][MENU_SEARCH_TERM_SIZE];
    uint32_t label_msg_id;
    char sublabel_cache[1024];
    char title_cache[512];
    bool check_mark;
};

struct menu_list_t
{
    file_list **menu_stack;
    size_t menu_stack_size;
    file_list **selection_buf;
    size_t selection_buf_size;
};

struct menu_driver;
typedef struct menu_driver menu_driver_t;

// The menu's handle, made by the driver's init.
struct menu_handle_t
{
    void *userdata;
    const menu_driver_t *driver_ctx;
    unsigned state;
    char msg[8192];
    // Freed and cleared at teardown.
    void *owned_buffer;
    unsigned start_game_selection;
    unsigned playlist_entry_index;
    char last_start_directory[4096];
    char last_start_file[4096];
    char pending_load_path[4096];
    char current_playlist_path[4096];
};

// A menu driver record; every operation may be absent.
struct menu_driver
{
    void (*set_texture)(void *data);
    void (*render_messagebox)(void *data, const char *msg);
    void (*render)(void *data, unsigned width, unsigned height, bool is_idle);
    void *(*init)(void **userdata, bool video_is_threaded);
    void (*free)(void *data);
    void (*context_reset)(void *data, bool video_is_threaded);
    void (*context_destroy)(void *data);
    void (*toggle)(void *userdata, bool on);
    void (*navigation_clear)(void *data, bool pending_push);
    void (*navigation_decrement)(void *data);
    void (*navigation_increment)(void *data);
    void (*navigation_set)(void *data, bool scroll);
    void (*navigation_set_last)(void *data);
    void (*list_insert)(void *data, file_list *list, const char *path, const char *fullpath,
                        const char *label, size_t idx, unsigned type);
    void (*list_free)(file_list *list, size_t idx, size_t list_size);
    void (*list_clear)(file_list *list);
    void (*list_cache)(void *data, unsigned type, unsigned action);
    void (*list_set_selection)(void *data, file_list *list);
    bool (*lists_init)(void *data);
    int (*environ)(unsigned type, void *data, void *userdata);
    int (*bind_init)(menu_entry_callbacks_t *cbs, const char *path, const char *label,
                     unsigned type, size_t idx);
    int (*entry_action)(void *userdata, menu_entry_t *entry, size_t i, unsigned action);
    const char *ident;
    // Builds a list itself: 0 when it did (the builder then leaves the list alone).
    int (*list_push)(void *data, void *userdata, menu_list_info_t *info, unsigned kind);
    // The built list is handed to the driver's view.
    void (*populate_entries)(void *data, const char *path, const char *label, unsigned type);
    // Drawn from inside the video driver's frame while the menu is alive.
    void (*frame)(void *data, video_frame_info_t *video_info);
    void (*navigation_descend_alphabet)(void *data, size_t *selection);
    void (*navigation_ascend_alphabet)(void *data, size_t *selection);
    size_t (*list_get_selection)(void *data);
    size_t (*list_get_size)(void *data, menu_list_view_t view);
    void *(*list_get_entry)(void *data, menu_list_view_t view, unsigned i);
    // The image (a texture_image) is lent for the call only.
    bool (*load_image)(void *userdata, void *image, menu_image_kind_t kind);
    int (*update_thumbnail_path)(void *data, unsigned i, char side);
    void (*update_thumbnail_image)(void *data);
    void (*refresh_thumbnail_image)(void *data, unsigned i);
    void (*set_thumbnail_system)(void *data, char *system, size_t len);
    void (*get_thumbnail_system)(void *data, char *system, size_t len);
    void (*set_thumbnail_content)(void *data, const char *content);
    int (*osk_ptr_at_pos)(void *data, int x, int y, unsigned width, unsigned height);
    void (*update_savestate_thumbnail_path)(void *data, unsigned i);
    void (*update_savestate_thumbnail_image)(void *data);
    int (*pointer_down)(void *data, unsigned x, unsigned y, unsigned ptr,
                        menu_entry_callbacks_t *cbs, menu_entry_t *entry, unsigned action);
    int (*pointer_up)(void *data, unsigned x, unsigned y, unsigned ptr,
                      menu_pointer_gesture_t gesture, menu_entry_callbacks_t *cbs,
                      menu_entry_t *entry, unsigned action);
    // The width of the frame the frontend shows under the menu while no core runs (the dummy
    // core's), for these settings; 0 or no function for the usual 320.
    unsigned (*idle_frame_width)(const settings_t *settings);
};

enum
{
    MENU_SCROLL_INDICES_MAX = 57
};

// The one menu state of the process.
struct menu_state_t
{
    // The menu driver the settings chose at start-up (menu_driver_select) and its instance's data
    // (set while the menu exists: menu_driver_setup to its teardown), and the menu's handle.
    const menu_driver_t *menu_driver_ctx;
    void *menu_userdata;
    void *menu_handle;
    // A press that opened or closed the menu is not taken by the menu as a select or a cancel.
    bool select_inhibit;
    bool cancel_inhibit;
    bool ui_companion_foreground;
    int64_t current_time;
    int64_t battery_check_time;
    int64_t clock_update_time;
    int64_t input_last_time;
    // The settings list, built when the menu is set up and freed with it.
    setting_entry_t *settings_list;
    menu_list_t *menu_list;
    size_t begin;
    size_t selection_ptr;
    struct
    {
        // Alphabetical jump points of the current list.
        size_t index_list[MENU_SCROLL_INDICES_MAX];
        unsigned index_size;
        // Held-direction acceleration, 0 to 64.
        unsigned acceleration;
    } scroll;
    char datetime_cache[255];
    // Name of the entry to select in the next built file list.
    char pending_selection[4096];
    bool pending_quick_menu;
    bool prevent_populate;
    bool data_own;
    bool entries_need_refresh;
    bool entries_nonblocking_refresh;
    bool pending_close_content;
    bool screensaver_supported;
    bool screensaver_active;
    bool msg_force;
    bool framebuffer_dirty;
    // Counts the menu's renders (its picture built again): a change of it is a new picture even
    // where the frame buffer was handed over in the same frame.
    unsigned render_count;
    // For how long the same menu action has been produced without a break (microseconds; 0
    // when it changed); the accelerated setting steps read it.
    int64_t action_hold_usec;
};

// The menu drivers in priority order, ending with "null" and a terminator.
extern const menu_driver_t *const menu_drivers[];
extern const menu_driver_t menu_driver_null;

menu_state_t *menu_state_get_ptr(void);
menu_handle_t *menu_handle_get(void);
// Copies src into dst of size bytes, cut to fit and always terminated; a null src gives "".
void menu_copy_text(char *dst, size_t size, const char *src);

bool menu_driver_request(unsigned request, void *data);
bool menu_entries_request(unsigned request, void *data);
bool menu_context_reset(bool video_is_threaded);
// The driver's context reset that menu_context_reset left for the menu's first showing, if any.
void menu_context_reset_if_pending(void);
bool menu_driver_setup(settings_t *settings, bool video_is_threaded);

// Menu stack and entries.
menu_list_t *menu_list_new(const menu_driver_t *driver);
void menu_list_free(const menu_driver_t *driver, menu_list_t *list);
// Appends an entry and its callbacks record; false when list or label is null or the record
// cannot be made. path may be null.
bool menu_entries_append(file_list *list, const char *path, const char *label, unsigned enum_idx,
                         unsigned type, size_t directory_ptr, size_t entry_idx);
// As menu_entries_append with no label id; the setting is found by the label text.
void menu_entries_append_by_name(file_list *list, const char *path, const char *label,
                                 unsigned type);
// Inserts the entry at index 0.
void menu_entries_prepend(file_list *list, const char *path, const char *label, unsigned enum_idx,
                          unsigned type);
// Fills the 13 callbacks of a new record; list is none for entries appended at the end.
void menu_entry_bind_callbacks(menu_state_t *state, const menu_driver_t *driver, file_list *list,
                               menu_entry_callbacks_t *cbs, const char *path, const char *label,
                               unsigned type, size_t idx);
bool menu_list_pop_stack(const menu_driver_t *driver, void *userdata, menu_list_t *list,
                         size_t level, size_t *selection);
void menu_list_flush_stack(const menu_driver_t *driver, void *userdata, menu_state_t *state,
                           menu_list_t *list, const char *label, unsigned type);
void menu_entries_pop_stack(size_t *selection, bool animate);
file_list *menu_entries_get_menu_stack_ptr(void);
file_list *menu_entries_get_selection_buf_ptr(void);
size_t menu_entries_get_stack_size(void);
size_t menu_entries_get_size(void);
// The label key of the list shown now (the menu label), or null.
const char *menu_entries_get_label(void);
// Fills a view from item i of list (of the current entry list when list is null).
void menu_entry_get(menu_entry_t *entry, size_t level, size_t i, file_list *list,
                    bool use_representation);
int menu_entries_get_title(char *s, size_t len);
void menu_entries_append_title_path(char *s, size_t len);
bool menu_search_terms_push(const char *text);
// The top stack level's record when it holds search terms, else null.
menu_entry_callbacks_t *menu_search_terms_get(void);
bool menu_entries_find(const char *text, size_t *idx);
bool menu_list_supports_search(const char *menu_label, unsigned type);
size_t menu_selection_get(void);
void menu_selection_set(size_t idx);
const char *menu_pending_selection_get(void);
void menu_pending_selection_set(const char *text);
bool menu_screensaver_supported_get(void);

// One menu frame and one action on an entry.
unsigned menu_input_frame(frontend_state_t *st, settings_t *settings, input_bits_t *current,
                          input_bits_t *trigger, bool keyboard_shown);
int menu_iterate(settings_t *settings, menu_handle_t *menu, unsigned action, int64_t now);
bool menu_frame_step(frontend_state_t *st, settings_t *settings, input_bits_t *bits, bool focused,
                     int64_t now);
int menu_entry_action(menu_entry_t *entry, size_t i, unsigned action);

// Generic list push of the OK actions; 157 opens the quick menu.
int entry_ok_push_list(const char *path, const char *start_path, const char *label, unsigned type,
                       size_t idx, size_t entry_idx, unsigned action);
enum
{
    ACTION_OK_DL_CONTENT_SETTINGS = 157,
    // A new level with the given label text and type, built by its own deferred push.
    ACTION_OK_DL_PUSH_NEW_LIST = 45
};

// ---- List building, bind capture and the keyboard dialog ------------------------------------
// How the settings use these: docs/handoff/menu-core.md.

// Bind capture: mode 1 the setting's one bind, mode 2 all binds of the setting's user.
bool menu_bind_capture_start(unsigned mode, setting_entry_t *setting);

// The keyboard input dialog.
typedef void (*menu_input_done_t)(void *userdata, const char *text);
struct menu_input_ctx_line_t
{
    const char *label;
    const char *label_setting;
    unsigned type;
    unsigned idx;
    menu_input_done_t cb;
    // The typed text is a secret: the dialog shows it masked.
    bool masked;
};
bool menu_input_dialog_start(const menu_input_ctx_line_t *line);
// The label key of the setting being edited ("" when none).
const char *menu_input_dialog_get_label_setting_buffer(void);
// Ends the dialog: idle again, stored texts emptied, the next frames' pad input flushed.
void menu_input_dialog_end(void);
bool menu_input_dialog_get_display_kb(void);
// True while the open dialog edits a secret, whose typed text is shown masked.
bool menu_input_dialog_is_masked(void);

// The "|"-joined idents of the menu drivers but "null"; the caller frees it.
char *menu_driver_options_list(void);

// The animation clock is the animation engine's (menu_animation.h).
bool menu_main_list_push(void);

// ---- Frame, dialogs and driver control -----------------------------------------------------

enum menu_help_type_t
{
    MENU_HELP_NONE = 0,
    MENU_HELP_WELCOME,
    MENU_HELP_EXTRACT,
    MENU_HELP_CONTROLS,
    MENU_HELP_CHEEVOS_DESCRIPTION,
    MENU_HELP_LOADING_CONTENT,
    MENU_HELP_WHAT_IS_A_CORE,
    MENU_HELP_CHANGE_VIRTUAL_GAMEPAD,
    MENU_HELP_AUDIO_VIDEO_TROUBLESHOOTING,
    MENU_HELP_SEND_DEBUG_INFO,
    MENU_HELP_SCANNING_CONTENT
};

// The one help-dialog record.
struct menu_dialog_t
{
    unsigned cheevo_index;
    unsigned current_type;
    bool pending_push;
};
menu_dialog_t *menu_dialog_get_ptr(void);

// Dialog kinds of a list, by its menu label: 0 a normal list, 1 help, 2 the information screen,
// 3 bind capture.
unsigned menu_dialog_kind_of_label(const char *label);
// Writes the help text of the dialog's current type into s (8192 bytes); 1 when the dialog must
// close.
int menu_help_text_build(menu_dialog_t *dialog, char *s, size_t len, int64_t now);
void menu_help_push_done(void);
// Rebuilds the current list from the top stack item; false when its deferred push failed.
bool menu_list_refresh_current(void);
void menu_cursor_autohide(int64_t now);

// The menu's clock: every time stamp the menu takes itself (welcome deadline, bind timers, input
// times) is read through it. A test installs its own source; null restores the processor clock.
int64_t menu_time_usec(void);
void menu_time_set_source(int64_t (*source)(void));

struct menu_pointer_request_t
{
    menu_entry_callbacks_t *cbs;
    menu_entry_t *entry;
    unsigned x;
    unsigned y;
    unsigned ptr;
    unsigned action;
    int retcode;
    unsigned gesture;
};

struct menu_datetime_t
{
    char *s;
    size_t len;
    unsigned time_mode;
    unsigned date_separator;
};

struct menu_battery_t
{
    char *s;
    size_t len;
    unsigned percent;
    bool battery_enabled;
    bool charging;
};

// The ident of the active driver while the menu exists, else null; the kind number of an ident
// ("bitgui" 1, "zuviv" 2, "ziva" 3, "vev" 4, "ravavez" 6, else 0).
const char *menu_driver_ident_get(void);
unsigned menu_driver_kind_of_ident(const char *ident);
unsigned menu_driver_kind_get(void);
bool menu_driver_list_cache(menu_list_info_t *info);
void menu_driver_navigation_set(bool scroll);
bool menu_driver_list_push(menu_list_info_t *info, unsigned kind);
void menu_clock_text_update(menu_datetime_t *datetime);
void menu_battery_text_update(menu_battery_t *battery);
// The power state the battery text reads (0 unknown, 1 no battery, 2 charging, 3 charged, 4 on
// battery) and its percent; set by the power-state task.
void menu_power_state_set(unsigned state, int percent);
void menu_remember_content_path(const char *path);
// Image completions: the driver's load_image gets the decoded image, then it is freed.
struct queued_task;
void menu_thumbnail_loaded(queued_task *task, void *image, void *user_data, const char *error);
void menu_left_thumbnail_loaded(queued_task *task, void *image, void *user_data, const char *error);
void menu_wallpaper_loaded(queued_task *task, void *image, void *user_data, const char *error);

// ---- Display layer, pointer and keyboard state the drivers read ----------------------------
// (The display-layer records and the cached playlist are least forms in mdrv_least.cpp until the
// display layer and the playlist lists land; the pointer and keyboard state are the menu input's.)

// Frame-buffer size and header height published by a software-drawn menu; the pointer code maps
// pointer positions onto it.
void display_set_framebuffer_dims(unsigned width, unsigned height, size_t pitch);
void display_get_framebuffer_dims(unsigned *width, unsigned *height, size_t *pitch);
void display_set_header_height(unsigned height);
unsigned display_get_header_height(void);
// Redraw requests of the display layer (animations running, a ticker in use).
bool display_get_redraw_pending(void);
void display_set_redraw_pending(bool on);
bool display_get_ticker_active(void);
void display_set_ticker_active(bool on);

// The menu pointer as the menu input last saw it (x and y in frame-buffer pixels for a
// frame-buffer menu).
struct menu_input_pointer_t
{
    int64_t press_duration;
    float y_accel;
    unsigned type; // 0 none, 1 mouse, 2 touch
    unsigned press_direction;
    int16_t x;
    int16_t y;
    int16_t dy;
    bool pressed;
    bool dragged;
};
void menu_input_get_pointer_state(menu_input_pointer_t *out);
// The entry under the pointer as the driver last reported it.
size_t menu_input_get_pointer_item(void);
void menu_input_set_pointer_item(size_t item);

// The keyboard dialog as drawn: its label, the typed text, the 44 key labels of the current
// layout (null when there is no layout) and the highlighted key.
const char *menu_input_dialog_get_buffer(void);
const char *const *menu_event_get_osk_grid(void);
int menu_event_get_osk_ptr(void);

// The playlist the menu shows now, or null.
struct playlist_t;
playlist_t *menu_playlist_get_cached(void);

// The menu driver's frame slot, called by the video drivers from inside their frame.
void menu_driver_frame(bool menu_is_alive, video_frame_info_t *video_info);

// The menu's hooks into the layers below it (frontend_wire() calls them): the notices, the video
// frame, the driver set, the thumbnails and the run loop (menu_driver.cpp); the keyboard's
// screensaver (menu_stack.cpp); the drivers' folders, play time and idle frame (drivers/).
void menu_driver_install(void);
void menu_stack_install(void);
void menu_drivers_install(void);

// What the stack asks the settings (6_menu/settings/) of a new entry: the setting it edits, by its
// label id or by its label text (null for none), and the text the setting shows in the entry's
// path (null when it shows none). Set by menu_settings_install().
struct menu_entry_setting_hooks
{
    setting_entry_t *(*find_by_msg_id)(uint32_t id);
    setting_entry_t *(*find_by_name)(const char *name);
    const char *(*path_text)(const setting_entry_t *setting);
};
void menu_stack_set_setting_hooks(const menu_entry_setting_hooks *hooks);

#endif
