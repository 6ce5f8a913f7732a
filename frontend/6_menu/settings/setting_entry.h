// Setting entries: every setting, action and heading the menu can show is one setting_entry_t in
// one contiguous array, the settings list. This header holds the record, its types and flags, the
// creators that append entries, the generic handlers, the list operations and the handlers of
// particular settings.
#ifndef MENU_SETTINGS_SETTING_ENTRY_H
#define MENU_SETTINGS_SETTING_ENTRY_H

#include <cstddef>
#include <cstdint>

struct settings_t;
struct frontend_globals_t;
struct input_bind_t;

enum setting_type_t : uint32_t
{
    SETTING_TYPE_NONE = 0,
    SETTING_TYPE_ACTION,
    SETTING_TYPE_BOOL,
    SETTING_TYPE_INT,
    SETTING_TYPE_UINT,
    SETTING_TYPE_SIZE,
    SETTING_TYPE_FLOAT,
    SETTING_TYPE_PATH,
    SETTING_TYPE_DIR,
    SETTING_TYPE_STRING,
    SETTING_TYPE_STRING_OPTIONS,
    SETTING_TYPE_HEX,
    SETTING_TYPE_BIND,
    SETTING_TYPE_GROUP,
    SETTING_TYPE_SUBGROUP,
    SETTING_TYPE_END_GROUP,
    SETTING_TYPE_END_SUBGROUP
};

enum : uint64_t
{
    SETTING_FLAG_HAS_RANGE = 0x8,
    SETTING_FLAG_ALLOW_INPUT = 0x10,
    SETTING_FLAG_COMMAND_RESETS_VALUE = 0x40,
    SETTING_FLAG_COMMAND_ON_CHANGE = 0x80,
    SETTING_FLAG_ADVANCED = 0x200
};

// Which strings an entry owns (settings_list_free releases them).
enum : uint64_t
{
    SETTING_FREE_VALUES = 1,
    SETTING_FREE_NAME = 2,
    SETTING_FREE_SHORT_DESCRIPTION = 4
};

// First bind entry type: a bind entry's type is this plus the bind's number in the user's table.
#define SETTING_BIND_TYPE_FIRST 1573u

struct setting_entry_t;

typedef void (*setting_change_handler_t)(setting_entry_t *entry);
typedef int (*setting_action_t)(setting_entry_t *entry);
typedef int (*setting_action_sel_t)(setting_entry_t *entry, size_t selection, bool flag);
typedef void (*setting_get_string_t)(setting_entry_t *entry, char *buf, size_t len);

union setting_value_ptr
{
    void *ptr;
    bool *boolean;
    int32_t *integer;
    uint32_t *unsigned_integer;
    uint64_t *sizet;
    float *fraction;
    char *string;
    input_bind_t *keybind;
};

// Eight bytes, read by the entry's type.
union setting_default_value
{
    bool boolean;
    int32_t integer;
    uint32_t unsigned_integer;
    float fraction;
    uint64_t sizet;
    const char *string;
    const input_bind_t *keybind;
};

struct setting_entry_t
{
    double min;
    double max;
    uint64_t flags;
    uint64_t free_flags;
    const char *off_label;
    const char *on_label;
    const char *empty_text;
    const char *value_format;
    const char *name;
    const char *short_description;
    const char *group;
    const char *subgroup;
    const char *parent_group;
    const char *values;
    setting_change_handler_t change_handler;
    setting_change_handler_t read_handler;
    setting_action_t action_start;
    setting_action_sel_t action_left;
    setting_action_sel_t action_right;
    setting_action_t action_up;
    setting_action_t action_down;
    setting_action_t action_cancel;
    setting_action_sel_t action_ok;
    setting_action_sel_t action_select;
    setting_get_string_t get_string_representation;
    setting_value_ptr value;
    setting_default_value default_value;
    uint32_t index_offset;
    uint32_t size;
    uint32_t bind_type;
    float step;
    uint32_t command;
    uint32_t browser_type;
    uint32_t label_msg;
    uint32_t text_msg;
    uint32_t type;
    int16_t offset_by;
    bool command_triggered;
    bool literal_texts;
    bool enforce_min;
    bool enforce_max;
};

// The most entries a settings list grows to (the catalogue makes about two thousand).
#define SETTINGS_LIST_MAX_ENTRIES 65536u

// The array while it is built.
struct settings_list_info_t
{
    int32_t count;
    uint32_t capacity;
};

// The names of the group and subgroup being built; entries point at these texts.
struct setting_group_info_t
{
    const char *name;
};
struct setting_subgroup_info_t
{
    const char *name;
};

// ---- Creators --------------------------------------------------------------------------------
// Each appends one entry at `count` and counts it; false (nothing written) when the array is full
// or missing. The start creators grow a full array themselves; for the others the caller grows
// it first (settings_list_grow). Texts given by message id are fetched when the entry is made.

bool settings_list_add_bool(setting_entry_t **list, settings_list_info_t *info, bool *target,
                            uint32_t label_id, uint32_t text_id, bool default_value,
                            uint32_t off_id, uint32_t on_id, const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group,
                            setting_change_handler_t change, setting_change_handler_t read,
                            uint64_t flags);
bool settings_list_add_bool_text(setting_entry_t **list, settings_list_info_t *info, bool *target,
                                 const char *name, const char *description, bool default_value,
                                 uint32_t off_id, uint32_t on_id, const setting_group_info_t *group,
                                 const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_int(setting_entry_t **list, settings_list_info_t *info, int32_t *target,
                           uint32_t label_id, uint32_t text_id, int32_t default_value,
                           const setting_group_info_t *group,
                           const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_uint(setting_entry_t **list, settings_list_info_t *info, uint32_t *target,
                            uint32_t label_id, uint32_t text_id, uint32_t default_value,
                            const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group,
                            setting_change_handler_t change, setting_change_handler_t read);
bool settings_list_add_uint_text(setting_entry_t **list, settings_list_info_t *info,
                                 uint32_t *target, const char *name, const char *description,
                                 uint32_t default_value, const setting_group_info_t *group,
                                 const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_size(setting_entry_t **list, settings_list_info_t *info, uint64_t *target,
                            const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_float(setting_entry_t **list, settings_list_info_t *info, float *target,
                             uint32_t label_id, uint32_t text_id, float default_value,
                             const char *value_format, const setting_group_info_t *group,
                             const setting_subgroup_info_t *subgroup, const char *parent_group,
                             setting_change_handler_t change, setting_change_handler_t read);
bool settings_list_add_path(setting_entry_t **list, settings_list_info_t *info, char *target,
                            uint32_t size, uint32_t label_id, uint32_t text_id,
                            const char *default_value, const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_dir(setting_entry_t **list, settings_list_info_t *info, char *target,
                           uint32_t size, uint32_t label_id, uint32_t text_id,
                           const char *default_value, uint32_t empty_id,
                           const setting_group_info_t *group,
                           const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_string(setting_entry_t **list, settings_list_info_t *info, char *target,
                              uint32_t size, uint32_t label_id, uint32_t text_id,
                              const char *default_value, const setting_group_info_t *group,
                              const setting_subgroup_info_t *subgroup, const char *parent_group,
                              setting_change_handler_t change);
// `values` is handed over to the entry (freed with it), also when the entry cannot be appended.
bool settings_list_add_string_options(setting_entry_t **list, settings_list_info_t *info,
                                      char *target, uint32_t size, uint32_t label_id,
                                      uint32_t text_id, const char *default_value, char *values,
                                      const setting_group_info_t *group,
                                      const setting_subgroup_info_t *subgroup,
                                      const char *parent_group, setting_change_handler_t change,
                                      setting_change_handler_t read);
// `name` and `description` are handed over to the entry (freed with it, or here when the entry
// cannot be appended); either may be null.
bool settings_list_add_bind(setting_entry_t **list, settings_list_info_t *info,
                            input_bind_t *target, uint32_t user_number, uint32_t user_index,
                            char *name, char *description, const input_bind_t *default_value,
                            const setting_group_info_t *group,
                            const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_action(setting_entry_t **list, settings_list_info_t *info, uint32_t label_id,
                              uint32_t text_id, const setting_group_info_t *group,
                              const setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_add_action_text(setting_entry_t **list, settings_list_info_t *info,
                                   const char *name, const char *description,
                                   const setting_group_info_t *group,
                                   const setting_subgroup_info_t *subgroup,
                                   const char *parent_group);
bool settings_list_start_group(setting_entry_t **list, settings_list_info_t *info,
                               setting_group_info_t *group, const char *name,
                               const char *parent_group);
bool settings_list_start_subgroup(setting_entry_t **list, settings_list_info_t *info,
                                  const char *name, const setting_group_info_t *group,
                                  setting_subgroup_info_t *subgroup, const char *parent_group);
bool settings_list_end_group(setting_entry_t **list, settings_list_info_t *info,
                             const char *parent_group);
bool settings_list_end_subgroup(setting_entry_t **list, settings_list_info_t *info,
                                const char *parent_group);

// Doubles the capacity; false (array and capacity unchanged) when the memory cannot be had.
bool settings_list_grow(setting_entry_t **list, settings_list_info_t *info);
// Adjusters of the entry just appended (entry count - 1).
void settings_list_set_range(setting_entry_t *list, const settings_list_info_t *info, float min,
                             float max, float step, bool enforce_min, bool enforce_max);
void settings_list_add_flags(setting_entry_t *list, const settings_list_info_t *info,
                             uint64_t set_mask, uint64_t apply_mask);
void settings_list_apply_flags(setting_entry_t *list, const settings_list_info_t *info,
                               uint64_t mask);

// ---- The list --------------------------------------------------------------------------------

// Builds the whole list from every catalogue group; null when the list itself cannot be made.
setting_entry_t *settings_list_new(settings_list_info_t *info);
// Frees the strings the entries own; the caller frees the array.
void settings_list_free(setting_entry_t *list);
// Lookups in the list the menu holds (types 13 and below); the entry is refreshed through its read
// handler first.
setting_entry_t *setting_find_by_name(const char *name);
setting_entry_t *setting_find_by_msg_id(uint32_t id);
// Hands the two finders, and the text a setting shows in its entry's path, to the menu's stack
// (menu_stack_set_setting_hooks; frontend_wire() calls it).
void menu_settings_install(void);
// The same in a given list.
setting_entry_t *settings_list_find_name(setting_entry_t *list, const char *name);
setting_entry_t *settings_list_find_msg_id(setting_entry_t *list, uint32_t id);
// One menu action on an entry; 0 when handled.
int setting_action_dispatch(setting_entry_t *entry, unsigned menu_type, unsigned action);
int setting_notify_change(setting_entry_t *entry);

// ---- Generic handlers ------------------------------------------------------------------------

int setting_set_from_string(setting_entry_t *entry, const char *text);
void setting_reset_to_default(setting_entry_t *entry);
// The step LEFT and RIGHT use for a hold time in microseconds.
float setting_accelerated_step(float step, int64_t hold_usec);
// The run loop's hold time of the current menu action.
int64_t setting_action_hold_time(void);
// The value text of any entry (its handler, or nothing); never writes past len.
void setting_get_string(setting_entry_t *entry, char *buf, size_t len);
// Copies text into buf of len bytes, cut to fit and terminated; nothing happens for a null text or
// buffer or a size of 0.
void setting_copy_text(char *buf, size_t len, const char *text);
// Current menu-navigation wrap-around choice.
bool setting_wraparound_enabled(void);
// Asks the menu to rebuild the current list on the next frame.
void setting_list_refresh(void);

void setting_bool_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_int_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_uint_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_hex_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_size_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_float_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_uint_msg_get_string(setting_entry_t *entry, char *buf, size_t len);
// The rumble port of a cheat: "1" to "16", or all ports.
void setting_rumble_port_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_gpu_index_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_path_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_dir_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_string_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_bind_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_action_get_string(setting_entry_t *entry, char *buf, size_t len);
// Writes nothing (the menu's own value-text callback shows the text).
void setting_no_string(setting_entry_t *entry, char *buf, size_t len);

int setting_int_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_int_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_uint_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_uint_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_size_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_size_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_float_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_float_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_uint_action_left_refresh(setting_entry_t *entry, size_t selection, bool flag);
int setting_uint_action_right_refresh(setting_entry_t *entry, size_t selection, bool flag);
int setting_string_options_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_string_options_action_right(setting_entry_t *entry, size_t selection, bool flag);

int setting_bool_action_toggle(setting_entry_t *entry, size_t selection, bool flag);
int setting_bool_action_toggle_refresh(setting_entry_t *entry, size_t selection, bool flag);
int setting_action_trigger(setting_entry_t *entry, size_t selection, bool flag);
int setting_action_run_command(setting_entry_t *entry, size_t selection, bool flag);
int setting_bind_action_ok(setting_entry_t *entry, size_t selection, bool flag);
int setting_bind_all_action_ok(setting_entry_t *entry, size_t selection, bool flag);
int setting_action_ok_dropdown(setting_entry_t *entry, size_t selection, bool flag);
int setting_action_ok_dropdown_special(setting_entry_t *entry, size_t selection, bool flag);
int setting_action_ok_dropdown_device_type(setting_entry_t *entry, size_t selection, bool flag);
int setting_action_ok_dropdown_device_index(setting_entry_t *entry, size_t selection, bool flag);
int setting_action_ok_input(setting_entry_t *entry, size_t selection, bool flag);
int setting_bind_save_autoconfig_action_ok(setting_entry_t *entry, size_t selection, bool flag);
int setting_refresh_rate_auto_action_ok(setting_entry_t *entry, size_t selection, bool flag);
int setting_refresh_rate_polled_action_ok(setting_entry_t *entry, size_t selection, bool flag);
int setting_bind_defaults_action_ok(setting_entry_t *entry, size_t selection, bool flag);

int setting_action_start_default(setting_entry_t *entry);
int setting_string_action_clear(setting_entry_t *entry);
int setting_bind_action_start(setting_entry_t *entry);
int setting_bind_defaults_action_start(setting_entry_t *entry);

// Copies a bind record; the default bind of a user's bind number (null past the table).
void setting_bind_copy(input_bind_t *dst, const input_bind_t *src);
const input_bind_t *setting_bind_default(unsigned user, unsigned bind);
// The bind descriptor table: the number of binds of a user, which of them are hotkeys, their
// configuration base names and labels, and a user's bind record.
unsigned setting_bind_desc_count(void);
bool setting_bind_desc_is_hotkey(unsigned bind);
const char *setting_bind_desc_base(unsigned bind);
const char *setting_bind_desc_label(unsigned bind);
input_bind_t *setting_bind_of_user(unsigned user, unsigned bind);

// Keyboard completions (user data, typed text or null).
void setting_input_numeric_done(void *userdata, const char *text);
void setting_input_string_done(void *userdata, const char *text);
void setting_input_hex_done(void *userdata, const char *text);

// ---- Change and read handlers ----------------------------------------------------------------

void setting_general_write_handler(setting_entry_t *entry);
void setting_general_read_handler(setting_entry_t *entry);
void setting_log_verbosity_change(setting_entry_t *entry);
void setting_log_level_change(setting_entry_t *entry);
void setting_audio_rate_control_change(setting_entry_t *entry);
void setting_audio_rate_control_read(setting_entry_t *entry);
void setting_overlay_enable_change(setting_entry_t *entry);
void setting_overlay_reload_change(setting_entry_t *entry);
void setting_cheevos_hardcore_change(setting_entry_t *entry);
void setting_cheevos_leaderboards_change(setting_entry_t *entry);
void setting_streaming_change(setting_entry_t *entry);

int setting_string_action_start_default(setting_entry_t *entry);
int setting_refresh_rate_auto_action_start(setting_entry_t *entry);
int setting_custom_viewport_width_action_start(setting_entry_t *entry);
int setting_custom_viewport_height_action_start(setting_entry_t *entry);
int setting_joypad_index_action_start(setting_entry_t *entry);
int setting_joypad_index_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_mouse_index_action_start(setting_entry_t *entry);
int setting_mouse_index_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_analog_dpad_mode_action_start(setting_entry_t *entry);
int setting_analog_dpad_mode_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_device_type_action_start(setting_entry_t *entry);
int setting_device_type_action_right(setting_entry_t *entry, size_t selection, bool flag);
// The "|"-joined resampler idents, owned by the caller.
char *setting_resampler_options(void);

// Applies a display refresh rate: stored, audio ratio, system rates, blocking state.
void setting_refresh_rate_apply(float rate);

// Custom viewport snapping after a rotation or integer-scale change; nothing without a base size.
void setting_custom_viewport_snap(bool from_rotation);

// ---- Value texts of particular settings ------------------------------------------------------

void setting_cheevos_leaderboards_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_refresh_rate_auto_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_refresh_rate_polled_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_joypad_index_get_string(setting_entry_t *entry, char *buf, size_t len);

// Enumerated texts: a table of one setting's numbers and texts (catalogue messages or fixed).
#define SETTING_ENUM_TEXTS(X)                                                                      \
    X(streaming_mode)                                                                              \
    X(stream_quality)                                                                              \
    X(record_quality)                                                                              \
    X(thumbnails)                                                                                  \
    X(date_separator)                                                                              \
    X(content_show_add_entry)                                                                      \
    X(bitgui_color_theme)                                                                          \
    X(bitgui_thumbnail_downscaler)                                                                 \
    X(bitgui_upscale_level)                                                                        \
    X(bitgui_aspect_ratio)                                                                         \
    X(bitgui_aspect_ratio_lock)                                                                    \
    X(bitgui_particle_effect)                                                                      \
    X(vev_animation_move)                                                                          \
    X(vev_animation_opening)                                                                       \
    X(vev_animation_highlight)                                                                     \
    X(ticker_type)                                                                                 \
    X(vev_icon_theme)                                                                              \
    X(vev_layout)                                                                                  \
    X(dudarozudi_color_theme)                                                                      \
    X(dudarozudi_transition)                                                                       \
    X(dudarozudi_thumbnail_portrait)                                                               \
    X(dudarozudi_thumbnail_landscape)                                                              \
    X(dudarozudi_landscape_optimization)                                                           \
    X(vev_color_theme)                                                                             \
    X(zuviv_color_theme)                                                                           \
    X(menu_shader_pipeline)                                                                        \
    X(screenshot_duration)                                                                         \
    X(screenshot_flash)                                                                            \
    X(runtime_type)                                                                                \
    X(inline_core_name)                                                                            \
    X(entry_remove)                                                                                \
    X(auto_game_focus)                                                                             \
    X(overlay_show_inputs)                                                                         \
    X(rotation)                                                                                    \
    X(crt_switch_resolution)                                                                       \
    X(resampler_quality)                                                                           \
    X(analog_dpad_mode)                                                                            \
    X(menu_toggle_combo)                                                                           \
    X(turbo_mode)                                                                                  \
    X(turbo_button)                                                                                \
    X(share_digital)                                                                               \
    X(share_analog)                                                                                \
    X(poll_type)                                                                                   \
    X(log_level)                                                                                   \
    X(quit_on_close)                                                                               \
    X(screensaver_animation)

#define SETTING_ENUM_TEXT_DECLARE(name)                                                            \
    void setting_##name##_get_string(setting_entry_t *entry, char *buf, size_t len);
SETTING_ENUM_TEXTS(SETTING_ENUM_TEXT_DECLARE)
#undef SETTING_ENUM_TEXT_DECLARE

void setting_state_slot_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_percentage_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_color_component_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_password_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_masked_get_string(setting_entry_t *entry, char *buf, size_t len);
// True for the entries whose value is a secret (passwords and stream keys): their value text is the
// mask, and text typed into them is shown masked.
bool setting_is_secret(const setting_entry_t *entry);
void setting_timedate_style_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_last_played_style_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_monitor_index_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_viewport_width_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_viewport_height_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_crt_super_resolution_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_port_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_touch_scale_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_autosave_interval_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_screensaver_timeout_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_aspect_ratio_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_language_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_device_type_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_exact_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_lt_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_gt_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_lte_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_gte_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_eq_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_neq_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_eqplus_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_search_eqminus_get_string(setting_entry_t *entry, char *buf, size_t len);
void setting_cheat_browse_get_string(setting_entry_t *entry, char *buf, size_t len);

// ---- Adjusters of particular settings --------------------------------------------------------

int setting_driver_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_driver_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_mitm_server_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_mitm_server_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_crt_super_resolution_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_crt_super_resolution_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_viewport_width_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_viewport_width_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_viewport_height_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_viewport_height_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_audio_device_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_audio_device_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_midi_input_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_midi_input_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_midi_output_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_midi_output_action_right(setting_entry_t *entry, size_t selection, bool flag);
int setting_analog_dpad_mode_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_device_type_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_joypad_index_action_left(setting_entry_t *entry, size_t selection, bool flag);
int setting_mouse_index_action_left(setting_entry_t *entry, size_t selection, bool flag);

// The relay locations: code and description, in cycling order.
struct setting_relay_location
{
    const char *code;
    const char *description;
};
extern const setting_relay_location setting_relay_locations[4];
// The description of a relay code, or null.
const char *setting_relay_location_description(const char *code);

// The three device-name lists the device adjusters cycle through (none is filled yet).
struct string_list;
extern struct string_list *setting_audio_device_list;
extern struct string_list *setting_midi_input_list;
extern struct string_list *setting_midi_output_list;

#endif
