// The row record of settings_catalogue.def and the notes a row can carry. Notes chain: every
// member returns a copy with one more note, so a row reads `N.dropdown().command(X)`.
#ifndef MENU_SETTINGS_SETTINGS_CATALOGUE_ROWS_H
#define MENU_SETTINGS_SETTINGS_CATALOGUE_ROWS_H

#include <cstddef>
#include <cstdint>

#include "1_base/configuration/configuration.h"
#include "6_menu/settings/setting_entry.h"

struct catalogue_ctx;

typedef bool (*catalogue_cond_t)(const catalogue_ctx &ctx);
typedef const char *(*catalogue_text_fn_t)(const catalogue_ctx &ctx);
typedef double (*catalogue_num_fn_t)(const catalogue_ctx &ctx);
typedef uint32_t (*catalogue_msg_fn_t)(const catalogue_ctx &ctx);
typedef char *(*catalogue_values_fn_t)(void);
typedef void (*catalogue_hook_t)(catalogue_ctx &ctx);

// Values that live outside the settings record.
enum catalogue_outside : uint8_t
{
    OUT_NONE = 0,
    OUT_VERBOSITY,
    OUT_PERFCNT,
    OUT_VIDEO_THREADED,
    OUT_AUDIO_MUTE,
    OUT_MIXER_MUTE,
    OUT_RATE_CONTROL_DELTA,
    OUT_AXIS_THRESHOLD,
    OUT_MAX_USERS,
    OUT_LANGUAGE,
    OUT_SAVEFILE_DIR,
    OUT_SAVESTATE_DIR,
    OUT_RECORD_OUTPUT_DIR,
    OUT_RECORD_CONFIG_DIR,
    OUT_SCAN_SYSTEM_NAME,
    OUT_SCAN_FILE_EXTS,
    OUT_SCAN_RECURSIVE,
    OUT_SCAN_ARCHIVES,
    OUT_SCAN_DAT_FILE,
    OUT_SCAN_DAT_FILTER,
    OUT_SCAN_OVERWRITE
};

struct catalogue_target
{
    uint8_t outside; // catalogue_outside, OUT_NONE for a member of the record
    uint32_t offset; // offset of the member in settings_t
    uint32_t size;   // bytes of the member
    bool in_record;
};

struct catalogue_range
{
    float min, max, step;
    bool enforce_min, enforce_max, present;
};

struct catalogue_notes
{
    setting_get_string_t text = nullptr;
    setting_action_sel_t left = nullptr;
    setting_action_sel_t right = nullptr;
    setting_action_sel_t ok = nullptr;
    setting_action_sel_t select = nullptr;
    setting_action_t start = nullptr;
    setting_change_handler_t change = setting_general_write_handler;
    setting_change_handler_t read = setting_general_read_handler;
    catalogue_values_fn_t values_fn = nullptr;
    const char *values = nullptr; // a static option list or file-type filter
    const char *format = nullptr;
    catalogue_text_fn_t default_text = nullptr;
    catalogue_num_fn_t default_num = nullptr;
    catalogue_num_fn_t step_num = nullptr;
    catalogue_msg_fn_t text_msg_fn = nullptr;
    uint64_t flags = 0;
    uint32_t command_id = 0;
    uint32_t text_msg = 0;
    uint32_t empty_msg = 0;
    uint32_t off_msg = 0;
    uint32_t on_msg = 0;
    uint32_t index_offset = 0;
    int16_t offset_by = 0;
    bool no_left_right = false;
    bool secret = false;

#define NOTE(name, type, field)                                                                    \
    constexpr catalogue_notes name(type v) const                                                   \
    {                                                                                              \
        catalogue_notes n = *this;                                                                 \
        n.field = v;                                                                               \
        return n;                                                                                  \
    }
    NOTE(value_text, setting_get_string_t, text)
    NOTE(on_left, setting_action_sel_t, left)
    NOTE(on_right, setting_action_sel_t, right)
    NOTE(on_ok, setting_action_sel_t, ok)
    NOTE(on_select, setting_action_sel_t, select)
    NOTE(on_start, setting_action_t, start)
    NOTE(on_change, setting_change_handler_t, change)
    NOTE(on_read, setting_change_handler_t, read)
    NOTE(options, catalogue_values_fn_t, values_fn)
    NOTE(filter, const char *, values)
    NOTE(static_options, const char *, values)
    NOTE(shown, const char *, format)
    NOTE(default_from, catalogue_text_fn_t, default_text)
    NOTE(default_num_from, catalogue_num_fn_t, default_num)
    NOTE(step_from, catalogue_num_fn_t, step_num)
    NOTE(display_by, catalogue_msg_fn_t, text_msg_fn)
    NOTE(command, uint32_t, command_id)
    NOTE(display, uint32_t, text_msg)
    NOTE(empty, uint32_t, empty_msg)
    NOTE(index, uint32_t, index_offset)
    NOTE(offset, int16_t, offset_by)
#undef NOTE
    constexpr catalogue_notes flag(uint64_t f) const
    {
        catalogue_notes n = *this;
        n.flags |= f;
        return n;
    }
    constexpr catalogue_notes advanced() const
    {
        return flag(SETTING_FLAG_ADVANCED);
    }
    constexpr catalogue_notes on_change_command(uint32_t c) const
    {
        return flag(SETTING_FLAG_COMMAND_ON_CHANGE).command(c);
    }
    constexpr catalogue_notes input() const
    {
        return flag(SETTING_FLAG_ALLOW_INPUT);
    }
    constexpr catalogue_notes dropdown() const
    {
        return on_ok(setting_action_ok_dropdown);
    }
    constexpr catalogue_notes dropdown_special() const
    {
        return on_ok(setting_action_ok_dropdown_special);
    }
    constexpr catalogue_notes toggle_refresh() const
    {
        return on_ok(setting_bool_action_toggle_refresh)
            .on_left(setting_bool_action_toggle_refresh)
            .on_right(setting_bool_action_toggle_refresh);
    }
    constexpr catalogue_notes refresh_steps() const
    {
        return on_left(setting_uint_action_left_refresh)
            .on_right(setting_uint_action_right_refresh);
    }
    constexpr catalogue_notes steps(setting_action_sel_t l, setting_action_sel_t r) const
    {
        return on_left(l).on_right(r);
    }
    constexpr catalogue_notes reset_start() const
    {
        return on_start(setting_action_start_default);
    }
    constexpr catalogue_notes no_handlers() const
    {
        catalogue_notes n = *this;
        n.change = nullptr;
        n.read = nullptr;
        return n;
    }
    constexpr catalogue_notes no_steps() const
    {
        catalogue_notes n = *this;
        n.no_left_right = true;
        return n;
    }
    constexpr catalogue_notes texts(uint32_t off, uint32_t on) const
    {
        catalogue_notes n = *this;
        n.off_msg = off;
        n.on_msg = on;
        return n;
    }
    // A secret: its value text shows only the mask.
    constexpr catalogue_notes masked() const
    {
        catalogue_notes n = value_text(setting_masked_get_string);
        n.secret = true;
        return n;
    }
};

enum catalogue_row_kind : uint8_t
{
    ROW_GROUP,
    ROW_SUBGROUP,
    ROW_END_GROUP,
    ROW_SETTING,
    ROW_HOOK,
    ROW_GROUP_CODE
};

// Which parent text a subgroup entry records.
enum catalogue_parent : uint8_t
{
    PARENT_OF_GROUP,
    PARENT_OF_CALLER
};

struct catalogue_row
{
    uint8_t kind;
    uint32_t type;      // setting_type_t of a setting row; the group id of a group row
    uint32_t label_msg; // label key message; the name message of a group or subgroup
    uint32_t group_msg; // the label message the group entry records (0 for none)
    uint32_t parent_msg;
    uint8_t parent_sel;
    catalogue_target target;
    double def_num;
    const char *def_text;
    catalogue_range range;
    catalogue_cond_t cond;
    catalogue_notes notes;
    catalogue_hook_t hook;
};

// The catalogue's state while one group is appended.
struct catalogue_ctx
{
    settings_t *settings;
    frontend_globals_t *globals;
    setting_entry_t **list;
    settings_list_info_t *info;
    const char *caller_parent;
    const char *parent; // the parent text of the group's entries
    setting_group_info_t group;
    setting_subgroup_info_t subgroup;
    bool subgroup_open;
    float reported_refresh_rate;
};

// Makes room for one more entry; logs the key and answers false when the list cannot grow.
bool catalogue_room(catalogue_ctx &ctx, const char *key);
// The entry just appended.
setting_entry_t *catalogue_last(catalogue_ctx &ctx);

// The code-only parts of the catalogue.
void catalogue_main_menu(catalogue_ctx &ctx);
void catalogue_port_controls(catalogue_ctx &ctx);
void catalogue_hotkey_binds(catalogue_ctx &ctx);
void catalogue_cheat_details(catalogue_ctx &ctx);
void catalogue_cheat_search(catalogue_ctx &ctx);
void catalogue_request_devices(catalogue_ctx &ctx);
void catalogue_remote_users(catalogue_ctx &ctx);

#endif
