// The settings catalogue: expands settings_catalogue.def into a table of rows and appends the rows
// of one group per call. The parts a row cannot say (loops over users and binds, the main menu's
// actions and the cheat editor whose ranges follow the search) are the hooks in
// settings_catalogue_code.cpp.
#include "6_menu/settings/settings_catalogue.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "5_host/commands/command.h"
#include "5_host/drivers/drivers.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/settings_catalogue_rows.h"
#include "6_menu/settings/settings_services.h"

// ---- Build conditions ------------------------------------------------------------------------

static bool menu_is(const catalogue_ctx &c, const char *ident)
{
    // Compares with the menu driver named in the settings, not with one that is running, and the
    // match is exact and case-sensitive. The menu conditions below rest on this one string, so for
    // a given context at most one of the four names can match.
    return std::strcmp(c.settings->arrays.menu_driver, ident) == 0;
}

static bool if_vev(const catalogue_ctx &c)
{
    return menu_is(c, "vev");
}
static bool if_zuviv(const catalogue_ctx &c)
{
    return menu_is(c, "zuviv");
}
static bool if_ziva(const catalogue_ctx &c)
{
    return menu_is(c, "ziva");
}
static bool if_bitgui(const catalogue_ctx &c)
{
    return menu_is(c, "bitgui");
}
static bool if_not_bitgui(const catalogue_ctx &c)
{
    // Defined as the negation, so it also holds for a menu name that none of the conditions here
    // know.
    return !if_bitgui(c);
}
static bool if_vev_zuviv(const catalogue_ctx &c)
{
    return if_vev(c) || if_zuviv(c);
}
static bool if_not_vev_zuviv(const catalogue_ctx &c)
{
    return !if_vev_zuviv(c);
}
static bool if_not_bitgui_zuviv(const catalogue_ctx &c)
{
    return !if_bitgui(c) && !if_zuviv(c);
}
static bool if_ziva_vev_zuviv(const catalogue_ctx &c)
{
    return if_ziva(c) || if_vev(c) || if_zuviv(c);
}
static bool if_thumbnail_driver(const catalogue_ctx &c)
{
    // Builds on the three-menu condition, so a menu added there gains the thumbnail rows as well.
    return if_ziva_vev_zuviv(c) || if_bitgui(c);
}
static bool if_bitgui_linear_filter(const catalogue_ctx &c)
{
    // The menu is tested first, so the video driver is asked about flag 6 only when the bitgui
    // menu is configured.
    return if_bitgui(c) && video_driver_test_flag(6);
}
static bool if_bitgui_transparency(const catalogue_ctx &c)
{
    // This reads the configured video driver. The two excluded names are matched in full, so a
    // longer name that merely starts with "ps2" would still pass.
    const char *v = c.settings->arrays.video_driver;
    return if_bitgui(c) && std::strcmp(v, "ps2") != 0 && std::strcmp(v, "sdl_dingux") != 0;
}
static bool if_shaders(const catalogue_ctx &)
{
    return video_shader_any_supported();
}
static bool if_vev_shaders(const catalogue_ctx &c)
{
    return if_vev(c) && video_shader_any_supported();
}
static bool active_video_is(const char *ident)
{
    // Asks for the driver in use, unlike if_gl_driver, which reads the configured name. The two
    // can differ, for example after the setting was edited but before the driver changed. With no
    // active driver the pointer is null and the answer is false.
    const char *active = video_driver_get_ident();
    return active && std::strcmp(active, ident) == 0;
}
static bool if_d3d11(const catalogue_ctx &)
{
    return active_video_is("d3d11");
}
static bool if_d3d12(const catalogue_ctx &)
{
    return active_video_is("d3d12");
}
static bool if_gl_driver(const catalogue_ctx &c)
{
    return std::strcmp(c.settings->arrays.video_driver, "gl") == 0;
}
static bool if_windowed(const catalogue_ctx &)
{
    return video_driver_has_windowed();
}
static bool if_reported_refresh_rate(const catalogue_ctx &c)
{
    // The rate is filled in by settings_catalogue_append for the video group alone. In any other
    // group it stays 0, so a row with this condition would never appear there.
    return c.reported_refresh_rate > 0.0f;
}
static bool if_display_server(const catalogue_ctx &)
{
    // Both a missing name and the placeholder driver called "null" count as having no display
    // server. The pointer test must come first because strcmp cannot take a null pointer.
    const char *ident = video_display_server_get_ident();
    return ident && std::strcmp(ident, "null") != 0;
}
static bool if_can_set_brightness(const catalogue_ctx &)
{
    return frontend_driver_can_set_brightness();
}
static bool if_can_restart(const catalogue_ctx &)
{
    return frontend_driver_can_restart();
}
static bool if_capability_5(const catalogue_ctx &)
{
    return video_driver_test_flag(5);
}
static bool if_capability_7(const catalogue_ctx &)
{
    return video_driver_test_flag(7);
}
static bool if_haptic_driver(const catalogue_ctx &c)
{
    // Either driver is enough: the input driver is checked for one name and the joypad driver for
    // another, so the two settings are not interchangeable here.
    return std::strcmp(c.settings->arrays.input_driver, "android") == 0 ||
           std::strcmp(c.settings->arrays.input_joypad_driver, "sdl_dingux") == 0;
}
static bool if_record_driver(const catalogue_ctx &c)
{
    // "null" is the name of a real setting value here, meaning no driver, and not a null pointer.
    // The camera and location conditions follow the same convention.
    return std::strcmp(c.settings->arrays.record_driver, "null") != 0;
}
static bool if_camera_driver(const catalogue_ctx &c)
{
    return std::strcmp(c.settings->arrays.camera_driver, "null") != 0;
}
static bool if_location_driver(const catalogue_ctx &c)
{
    return std::strcmp(c.settings->arrays.location_driver, "null") != 0;
}

// ---- Defaults taken when the list is built ---------------------------------------------------

static const char *def_input_driver(const catalogue_ctx &)
{
    // Asked for while the list is being built rather than stored in the row, because the constant
    // table cannot hold a value that is known only at run time. The other def_ functions serve the
    // same purpose.
    return config_get_default_input();
}
static const char *def_joypad_driver(const catalogue_ctx &)
{
    return config_get_default_joypad();
}
static const char *def_video_driver(const catalogue_ctx &)
{
    return config_get_default_video();
}
static const char *def_audio_driver(const catalogue_ctx &)
{
    return config_get_default_audio();
}
static const char *def_resampler_driver(const catalogue_ctx &)
{
    return config_get_default_audio_resampler();
}
static const char *def_menu_driver(const catalogue_ctx &)
{
    return config_get_default_menu();
}
static const char *def_video_filter_dir(const catalogue_ctx &c)
{
    // The default handed to the entry is the folder configured at this moment, not a platform
    // folder. A list built after the folder changed therefore gets the changed folder as its
    // default.
    return c.settings->paths.video_filter_dir;
}
static const char *def_audio_filter_dir(const catalogue_ctx &c)
{
    return c.settings->paths.audio_filter_dir;
}
static const char *def_overlay_dir(const catalogue_ctx &c)
{
    return c.settings->paths.overlay_directory;
}
static const char *def_assets_dir(const catalogue_ctx &c)
{
    return c.settings->paths.assets_directory;
}
static const char *def_record_output_dir(const catalogue_ctx &)
{
    return config_platform_get()->dirs[CONFIG_DEFAULT_DIR_RECORD_OUTPUT];
}
static const char *def_cores_url(const catalogue_ctx &)
{
    return config_default_cores_url();
}
static const char *def_assets_url(const catalogue_ctx &)
{
    return config_default_assets_url();
}
// A default function receives only the context, so the folder index is a template argument. Each
// Kind becomes a separate function whose address fits the default_from note used by DIRECTORY.
template <int Kind>
static const char *platform_dir(const catalogue_ctx &)
{
    return config_platform_get()->dirs[Kind];
}
static double default_audio_latency(const catalogue_ctx &)
{
    unsigned latency = config_platform_get()->audio_latency;
    // A platform value of 0 means it states no latency, and 64 takes its place. A platform value
    // of 128 is returned as 128.
    return latency ? latency : 64;
}
static double default_overlay_enable(const catalogue_ctx &)
{
    return config_get_default_overlay_enable() ? 1.0 : 0.0;
}
static double reported_refresh_rate(const catalogue_ctx &c)
{
    return c.reported_refresh_rate;
}
static double rewind_buffer_step(const catalogue_ctx &c)
{
    // Turns the configured step from units of 1048576 bytes into bytes, since the size value is
    // edited in bytes. A configured step of 10 gives 10485760. The sum is done in double, so a
    // large step does not overflow a 32-bit integer.
    return static_cast<double>(c.settings->uints.rewind_buffer_size_step) * 1048576.0;
}
static char *midi_driver_options(void)
{
    const char *options = config_get_midi_driver_options();
    // Returns a fresh heap copy, or null when there is no list. The caller has to pass ownership
    // on; create_entry gives the result of such a function to the entry it creates.
    return options ? strdup(options) : nullptr;
}
static uint32_t thumbnails_display(const catalogue_ctx &c)
{
    // Selects the text message that matches the menu's own thumbnail layout. The tests compare one
    // configured name with different strings, so their order does not affect the result. Other
    // menus get the general wording.
    if (if_bitgui(c))
        return MSG_ID_TOP_THUMBNAIL;
    if (if_ziva(c))
        return MSG_ID_PRIMARY_THUMBNAIL;
    return MSG_ID_TEXT_THUMBNAILS;
}
static uint32_t left_thumbnails_display(const catalogue_ctx &c)
{
    // Has one more case than thumbnails_display because zuviv has its own wording for the second
    // picture, while it uses the general wording for the first.
    if (if_bitgui(c))
        return MSG_ID_BOTTOM_THUMBNAIL;
    if (if_zuviv(c))
        return MSG_ID_SECOND_THUMBNAIL;
    if (if_ziva(c))
        return MSG_ID_SECONDARY_THUMBNAIL;
    return MSG_ID_TEXT_LEFT_THUMBNAILS;
}

// ---- The table -------------------------------------------------------------------------------

#define MEMBER_TARGET(part, name)                                                                  \
    (catalogue_target{OUT_NONE, static_cast<uint32_t>(offsetof(settings_t, part.name)),            \
                      static_cast<uint32_t>(sizeof(settings_t::part.name)), true})
// The letter macros name a part of the settings record. Each stores the member's byte offset and
// size instead of an address, which lets the table be constant and work with whichever settings_t
// is passed in later. resolve_target turns the offset back into a pointer.
#define B(name) MEMBER_TARGET(bools, name)
#define I(name) MEMBER_TARGET(ints, name)
#define U(name) MEMBER_TARGET(uints, name)
#define F(name) MEMBER_TARGET(floats, name)
#define A(name) MEMBER_TARGET(arrays, name)
#define P(name) MEMBER_TARGET(paths, name)
#define SZ MEMBER_TARGET(sizes, rewind_buffer_size)
// For values kept outside the settings record. The size is 0 here because resolve_outside supplies
// it for text buffers; flags and numbers do not need one.
#define OUT(which) (catalogue_target{which, 0, 0, false})
#define NOTHING (catalogue_target{OUT_NONE, 0, 0, false})

// The three flags are enforce minimum, enforce maximum and range present. R enforces both ends,
// RMIN only the lower end, and RFREE neither, though RFREE still supplies the limits and the step.
#define R(lo, hi, st)                                                                              \
    (catalogue_range{static_cast<float>(lo), static_cast<float>(hi), st, true, true, true})
#define RMIN(lo, hi, st)                                                                           \
    (catalogue_range{static_cast<float>(lo), static_cast<float>(hi), st, true, false, true})
#define RFREE(lo, hi, st)                                                                          \
    (catalogue_range{static_cast<float>(lo), static_cast<float>(hi), st, false, false, true})
// The range is marked as absent, so apply_notes does not call settings_list_set_range and the
// zeros are never used as limits.
#define NR (catalogue_range{0, 0, 0, false, false, false})
// A null condition means the row is always added: add_setting_row tests the pointer before it
// calls through it.
#define ALWAYS nullptr

// The empty set of notes that rows start from. Setters are chained onto it, and whatever is not
// set stays zero or null, which create_entry and apply_notes read as "keep the usual behaviour".
static constexpr catalogue_notes N{};
#define DRIVER N.dropdown().steps(setting_driver_action_left, setting_driver_action_right)
#define LAYOUT N.shown("%.3f").on_change_command(COMMAND_OVERLAY_SET_LAYOUT).dropdown()
// Both arguments are pasted into identifiers. A kind of RECORD_OUTPUT would name
// CONFIG_DEFAULT_DIR_RECORD_OUTPUT, so a misspelt kind fails at compile time.
#define DIRECTORY(kind, empty_text)                                                                \
    N.default_from(platform_dir<CONFIG_DEFAULT_DIR_##kind>)                                        \
        .empty(MSG_ID_DIR_##empty_text)                                                            \
        .on_start(setting_string_action_start_default)

// The values are positional and must follow the member order of catalogue_row. The expansion ends
// in a comma, so entries in the included table are written one after another without separators.
#define ROW(kind, type, label, group_msg, parent, sel, target, num, text, range, cond, notes,      \
            hook)                                                                                  \
    catalogue_row{kind, type, label, group_msg, parent, sel, target,                               \
                  num,  text, range, cond,      notes,  hook},
// The group id travels in the type column, where group_spans looks for it. The name goes into the
// label column and becomes the group's title, while the label goes into group_msg and is stored on
// the group's entry.
#define GROUP(id, name, label, parent, flags)                                                      \
    ROW(ROW_GROUP, id, name, label, parent, PARENT_OF_GROUP, NOTHING, 0, nullptr, NR, ALWAYS,      \
        N.flag(flags), nullptr)
#define SUBGROUP(name)                                                                             \
    ROW(ROW_SUBGROUP, 0, name, 0, 0, PARENT_OF_GROUP, NOTHING, 0, nullptr, NR, ALWAYS, N, nullptr)
// Differs from SUBGROUP only in the parent: the one passed to settings_catalogue_append is used
// instead of the one chosen by the group row.
#define SUBGROUP_CALLER(name)                                                                      \
    ROW(ROW_SUBGROUP, 0, name, 0, 0, PARENT_OF_CALLER, NOTHING, 0, nullptr, NR, ALWAYS, N, nullptr)
#define END_GROUP() ROW(ROW_END_GROUP, 0, 0, 0, 0, 0, NOTHING, 0, nullptr, NR, ALWAYS, N, nullptr)
// A whole group in one row, with its id in the type column and a function in place of content
// rows. That function must open and close its own group, because no ROW_GROUP or ROW_END_GROUP
// handling runs for it.
#define GROUP_CODE(id, fn)                                                                         \
    ROW(ROW_GROUP_CODE, id, 0, 0, 0, 0, NOTHING, 0, nullptr, NR, ALWAYS, N, fn)
#define HOOK(fn) ROW(ROW_HOOK, 0, 0, 0, 0, 0, NOTHING, 0, nullptr, NR, ALWAYS, N, fn)
// The type and key are pasted into SETTING_TYPE_ and MSG_ID_KEY_ names. The group, parent and hook
// columns stay empty since add_setting_row takes the group and parent from the context.
#define SETTING_ROW(type, key, target, num, text, range, cond, notes)                              \
    ROW(ROW_SETTING, SETTING_TYPE_##type, MSG_ID_KEY_##key, 0, 0, 0, target, num, text, range,     \
        cond, notes, nullptr)
// The default shares the numeric column with the other types, so true is stored as 1.0 and false
// as 0.0. create_entry turns it back by comparing with 0.0.
#define BOOL(key, target, def, cond, notes)                                                        \
    SETTING_ROW(BOOL, key, target, (def) ? 1.0 : 0.0, nullptr, NR, cond, notes)
#define INT(key, target, def, range, cond, notes)                                                  \
    SETTING_ROW(INT, key, target, def, nullptr, range, cond, notes)
#define UINT(key, target, def, range, cond, notes)                                                 \
    SETTING_ROW(UINT, key, target, def, nullptr, range, cond, notes)
#define FLOAT(key, target, def, range, cond, notes)                                                \
    SETTING_ROW(FLOAT, key, target, def, nullptr, range, cond, notes)
// Takes no default: the creator for size entries has no parameter for one, and the 0 only fills
// the column.
#define SIZE(key, target, range, cond, notes)                                                      \
    SETTING_ROW(SIZE, key, target, 0, nullptr, range, cond, notes)
// For text types the default goes into the text column and the numeric column holds an unused 0.
#define PATH(key, target, def, cond, notes) SETTING_ROW(PATH, key, target, 0, def, NR, cond, notes)
#define DIR(key, target, def, cond, notes) SETTING_ROW(DIR, key, target, 0, def, NR, cond, notes)
#define STRING(key, target, def, cond, notes)                                                      \
    SETTING_ROW(STRING, key, target, 0, def, NR, cond, notes)
#define OPTIONS(key, target, def, range, cond, notes)                                              \
    SETTING_ROW(STRING_OPTIONS, key, target, 0, def, range, cond, notes)
// An action edits nothing, so its target is NOTHING. add_setting_row accepts a null value pointer
// for this type alone.
#define ACTION(key, cond, notes) SETTING_ROW(ACTION, key, NOTHING, 0, nullptr, NR, cond, notes)

static const catalogue_row catalogue_rows[] = {
#include "6_menu/settings/settings_catalogue.def"
};

static constexpr size_t catalogue_row_count = sizeof(catalogue_rows) / sizeof(catalogue_rows[0]);

// ---- Appending -------------------------------------------------------------------------------

bool catalogue_room(catalogue_ctx &c, const char *key)
{
    // A negative count must be ruled out before the cast, which would otherwise turn -1 into
    // 4294967295. The strict comparison leaves at least one free slot: with a capacity of 8, a
    // count of 7 passes and a count of 8 has to grow.
    if (c.info->count >= 0 && static_cast<uint32_t>(c.info->count) < c.info->capacity)
        return true;
    // Growing receives the address of the list pointer, so the array may move. Entry pointers
    // obtained earlier must not be used after this call; fetch them again with catalogue_last.
    if (settings_list_grow(c.list, c.info))
        return true;
    log_warn("[Settings]: No room for \"%s\"; it is left out of the settings list.\n",
             key ? key : "");
    return false;
}

setting_entry_t *catalogue_last(catalogue_ctx &c)
{
    // Computed afresh from the current list pointer and count, so it stays right after the list
    // has grown. The result is null for an empty list; callers that dereference it do so only
    // after a creator reported success.
    return c.info->count > 0 ? &(*c.list)[c.info->count - 1] : nullptr;
}

static void *resolve_outside(uint8_t which, uint32_t *size)
{
    config_frontend_t *front = config_frontend_get();
    config_outside_t *outside = config_outside_get();
    // The manual scan's rows edit the settings the scan task reads.
    manual_content_scan_settings *scan = manual_content_scan_get_ptr();
    switch (which)
    {
        case OUT_VERBOSITY:
            return verbosity_get_ptr();
        case OUT_PERFCNT:
        {
            // Starts as null because the pointer arrives through the argument. If nothing is
            // written to it, null is returned and add_setting_row leaves the row out.
            bool *flag = nullptr;
            frontend_state_ctl(STATE_CTL_GET_PERFCNT_PTR, &flag);
            return flag;
        }
        case OUT_VIDEO_THREADED:
            return video_driver_get_threaded_ptr();
        case OUT_AUDIO_MUTE:
            // The argument picks one of the audio driver's flags: 3 for this row and 2 for the
            // mixer row below. Swapping them would make each row switch the other mute.
            return audio_driver_get_mute_flag_ptr(3);
        case OUT_MIXER_MUTE:
            return audio_driver_get_mute_flag_ptr(2);
        case OUT_RATE_CONTROL_DELTA:
            return audio_driver_get_rate_control_delta_ptr();
        case OUT_AXIS_THRESHOLD:
            return input_driver_get_axis_threshold_ptr();
        case OUT_MAX_USERS:
            return input_driver_get_max_users_ptr();
        case OUT_LANGUAGE:
            return msg_language_get_ptr();
        case OUT_SAVEFILE_DIR:
            *size = static_cast<uint32_t>(runtime_dir_get_size(RUNTIME_DIR_SAVEFILE));
            // For text targets the buffer and its size must describe the same storage, because the
            // creators take the size as the buffer's capacity. The 0 stored in the row is replaced
            // just above.
            return runtime_dir_get_buffer(RUNTIME_DIR_SAVEFILE);
        case OUT_SAVESTATE_DIR:
            *size = static_cast<uint32_t>(runtime_dir_get_size(RUNTIME_DIR_SAVESTATE));
            return runtime_dir_get_buffer(RUNTIME_DIR_SAVESTATE);
        case OUT_RECORD_OUTPUT_DIR:
            *size = sizeof(front->recording_output_directory);
            // The size comes from sizeof on the member, which gives the capacity only while that
            // member is an array. Were it changed to a pointer, the entry would be told the size
            // of the pointer instead.
            return front->recording_output_directory;
        case OUT_RECORD_CONFIG_DIR:
            *size = sizeof(front->recording_config_directory);
            return front->recording_config_directory;
        case OUT_SCAN_SYSTEM_NAME:
            *size = sizeof(scan->system_name_custom);
            return scan->system_name_custom;
        case OUT_SCAN_FILE_EXTS:
            *size = sizeof(scan->file_exts_custom);
            return scan->file_exts_custom;
        case OUT_SCAN_RECURSIVE:
            return &scan->search_recursively;
        case OUT_SCAN_ARCHIVES:
            return &scan->search_archives;
        case OUT_SCAN_DAT_FILE:
            *size = sizeof(scan->dat_file_path);
            return scan->dat_file_path;
        case OUT_SCAN_DAT_FILTER:
            return &scan->filter_dat_content;
        case OUT_SCAN_OVERWRITE:
            return &scan->overwrite_playlist;
        default:
            (void)outside;
            return nullptr;
    }
}

static void *resolve_target(const catalogue_ctx &c, const catalogue_target &t, uint32_t *size)
{
    *size = t.size;
    // The offset counts bytes, hence the cast to char pointer before adding. An offset of 40
    // yields the address 40 bytes into the record, which create_entry later casts to the type the
    // row names.
    if (t.in_record)
        return reinterpret_cast<char *>(c.settings) + t.offset;
    if (t.outside != OUT_NONE)
        return resolve_outside(t.outside, size);
    // Reached by targets made with NOTHING. This is expected for actions; any other type is then
    // logged and skipped.
    return nullptr;
}

static bool create_entry(catalogue_ctx &c, const catalogue_row &r, void *value, uint32_t size)
{
    const catalogue_notes &n = r.notes;
    uint32_t label = r.label_msg;
    // The text comes from the note's function, else from the note's fixed message, else from the
    // message two places after the label. With no notes a label of 500 uses text 502, so the
    // numbering of labels and their texts must keep that distance.
    uint32_t text = n.text_msg_fn ? n.text_msg_fn(c) : n.text_msg ? n.text_msg : label + 2;
    // The choice depends on whether a function exists, not on what it returns. A function that
    // returns 0 or a null text still overrides the default written in the row.
    double num = n.default_num ? n.default_num(c) : r.def_num;
    const char *def_text = n.default_text ? n.default_text(c) : r.def_text;
    setting_change_handler_t change = n.change, read = n.read;
    const setting_group_info_t *g = &c.group;
    const setting_subgroup_info_t *sg = &c.subgroup;
    const char *parent = c.parent;
    switch (r.type)
    {
        case SETTING_TYPE_BOOL:
            // Zero in off_msg or on_msg means the row has no special wording, so the plain off and
            // on texts are used. Flags are passed here directly, which is why apply_notes does not
            // add them again for booleans.
            return settings_list_add_bool(c.list, c.info, static_cast<bool *>(value), label, text,
                                          num != 0.0, n.off_msg ? n.off_msg : MSG_ID_TEXT_OFF,
                                          n.on_msg ? n.on_msg : MSG_ID_TEXT_ON, g, sg, parent,
                                          change, read, n.flags);
        case SETTING_TYPE_INT:
            // The number is cut down from double to the entry's own type. Of the creators here,
            // bool, uint, float and string options take both handlers and string takes only the
            // change handler; for the rest these notes have no effect.
            return settings_list_add_int(c.list, c.info, static_cast<int32_t *>(value), label, text,
                                         static_cast<int32_t>(num), g, sg, parent);
        case SETTING_TYPE_UINT:
            return settings_list_add_uint(c.list, c.info, static_cast<uint32_t *>(value), label,
                                          text, static_cast<uint32_t>(num), g, sg, parent, change,
                                          read);
        case SETTING_TYPE_SIZE:
            return settings_list_add_size(c.list, c.info, static_cast<uint64_t *>(value), g, sg,
                                          parent);
        case SETTING_TYPE_FLOAT:
            return settings_list_add_float(c.list, c.info, static_cast<float *>(value), label, text,
                                           static_cast<float>(num), n.format, g, sg, parent, change,
                                           read);
        case SETTING_TYPE_PATH:
            return settings_list_add_path(c.list, c.info, static_cast<char *>(value), size, label,
                                          text, def_text, g, sg, parent);
        case SETTING_TYPE_DIR:
            return settings_list_add_dir(c.list, c.info, static_cast<char *>(value), size, label,
                                         text, def_text, n.empty_msg, g, sg, parent);
        case SETTING_TYPE_STRING:
            return settings_list_add_string(c.list, c.info, static_cast<char *>(value), size, label,
                                            text, def_text, g, sg, parent, change);
        case SETTING_TYPE_STRING_OPTIONS:
            // A values function produces a list for this entry alone, as midi_driver_options does
            // with its heap copy. A fixed list from the notes is attached later in apply_notes,
            // where it is also marked as not to be freed.
            return settings_list_add_string_options(
                c.list, c.info, static_cast<char *>(value), size, label, text, def_text,
                n.values_fn ? n.values_fn() : nullptr, g, sg, parent, change, read);
        case SETTING_TYPE_ACTION:
            return settings_list_add_action(c.list, c.info, label, text, g, sg, parent);
        default:
            // An unknown type creates nothing. Returning false keeps the caller from applying
            // notes to whichever entry happens to be last.
            return false;
    }
}

static void apply_notes(catalogue_ctx &c, const catalogue_row &r, setting_entry_t *e)
{
    const catalogue_notes &n = r.notes;
    if (r.range.present)
    {
        // A step function takes precedence over the step in the row. The rewind buffer's step
        // follows a setting in this way, so it is read again each time the list is built.
        float step = n.step_num ? static_cast<float>(n.step_num(c)) : r.range.step;
        // Takes the list and not an entry, so the entry meant is the newest one. It has to run
        // before anything else is appended.
        settings_list_set_range(*c.list, c.info, r.range.min, r.range.max, step,
                                r.range.enforce_min, r.range.enforce_max);
    }
    // Clearing comes before the left and right notes, so a row can drop both standard steps and
    // still install one of its own.
    if (n.no_left_right)
        e->action_left = e->action_right = nullptr;
    if (n.left)
        e->action_left = n.left;
    if (n.right)
        e->action_right = n.right;
    // As with the other handler notes, null leaves whatever the creator installed. A note can
    // therefore replace a handler but cannot remove it.
    if (n.ok)
        e->action_ok = n.ok;
    if (n.select)
        e->action_select = n.select;
    if (n.text)
        e->get_string_representation = n.text;
    if (n.command_id)
        e->command = n.command_id;
    if (n.offset_by)
        e->offset_by = n.offset_by;
    if (n.index_offset)
        e->index_offset = n.index_offset;
    if (n.values && r.type != SETTING_TYPE_STRING_OPTIONS)
        e->values = n.values;
    else if (n.values)
    {
        // A static option list is not the entry's to free.
        e->values = n.values;
        e->free_flags &= ~SETTING_FREE_VALUES;
    }
    // Booleans took their flags from the creator.
    if (r.type != SETTING_TYPE_BOOL && n.flags)
        settings_list_add_flags(*c.list, c.info, n.flags, n.flags & SETTING_FLAG_ALLOW_INPUT);
    if (n.start)
        e->action_start = n.start;
}

static void add_setting_row(catalogue_ctx &c, const catalogue_row &r)
{
    // The condition is checked before room is made, so a hidden row neither grows the list nor
    // logs a warning.
    if (r.cond && !r.cond(c))
        return;
    const char *key = msg_text_get(r.label_msg);
    if (!catalogue_room(c, key))
        return;
    uint32_t size = 0;
    void *value = resolve_target(c, r.target, &size);
    // Without this test the creators would be given a null pointer to edit. It runs before
    // create_entry so that a dropped row leaves no half-made entry behind.
    if (r.type != SETTING_TYPE_ACTION && !value)
    {
        log_warn("[Settings]: \"%s\" has no value to edit; it is left out of the settings list.\n",
                 key);
        return;
    }
    if (!create_entry(c, r, value, size))
        return;
    // Looks up the entry only after creation succeeded. After a failure the last entry would
    // belong to an earlier row and would receive this row's handlers.
    apply_notes(c, r, catalogue_last(c));
}

static void open_subgroup(catalogue_ctx &c, uint32_t name_msg, const char *parent)
{
    // Starting a subgroup ends the one before it, so the table needs no closing row between
    // subgroups. The last one is closed by the ROW_END_GROUP handling.
    if (c.subgroup_open)
        settings_list_end_subgroup(c.list, c.info, c.parent);
    c.subgroup_open = true;
    settings_list_start_subgroup(c.list, c.info, msg_text_get(name_msg), &c.group, &c.subgroup,
                                 parent);
}

// The rows of every group id, found once.
struct group_span
{
    // The range is half open: rows from first up to but not including end.
    size_t first;
    size_t end;
};

static const group_span *group_spans(void)
{
    // Indexed directly by group id, hence the extra element. Static storage starts at zero, so an
    // id without rows keeps first and end equal, which settings_catalogue_append treats as nothing
    // to add.
    static group_span spans[SETTINGS_GROUP_LAST + 1];
    static bool made = false;
    if (made)
        return spans;
    // A group's rows run from its GROUP row to its END_GROUP row; a group built by code is one row.
    for (size_t i = 0; i < catalogue_row_count; i++)
    {
        // For group rows the type column holds a group id, so kind must be tested before the
        // number is used as an index. The upper bound keeps an id beyond the last group from
        // writing past the array.
        const catalogue_row &r = catalogue_rows[i];
        if (r.kind == ROW_GROUP_CODE && r.type <= SETTINGS_GROUP_LAST)
            spans[r.type] = {i, i + 1};
        if (r.kind != ROW_GROUP || r.type > SETTINGS_GROUP_LAST)
            continue;
        size_t end = i;
        while (end < catalogue_row_count && catalogue_rows[end].kind != ROW_END_GROUP)
            end++;
        // One is added so the closing row is part of the span and append_rows ends the group. A
        // group opened at row 10 and closed at row 14 becomes {10, 15}.
        spans[r.type] = {i, end + 1};
    }
    made = true;
    return spans;
}

static void append_rows(catalogue_ctx &c, const group_span &span)
{
    // The second test matters for a group with no closing row: its scan stops at the table's end
    // and the span reaches one row further than the table.
    for (size_t i = span.first; i < span.end && i < catalogue_row_count; i++)
    {
        const catalogue_row &r = catalogue_rows[i];
        switch (r.kind)
        {
            case ROW_GROUP:
            {
                // Rows inside the group use the parent named by the group row, or the caller's
                // when none is named. The group entry itself is started under the caller's parent
                // in either case.
                c.parent = r.parent_msg ? msg_text_get(r.parent_msg) : c.caller_parent;
                if (settings_list_start_group(c.list, c.info, &c.group, msg_text_get(r.label_msg),
                                              c.caller_parent))
                {
                    // Touched only when the group entry was added; otherwise the label and flags
                    // would land on an entry of some earlier group.
                    setting_entry_t *e = catalogue_last(c);
                    e->label_msg = r.group_msg;
                    e->flags |= r.notes.flags;
                }
                // A new group begins without a subgroup, so the first subgroup row must not end
                // one that belongs elsewhere.
                c.subgroup_open = false;
                break;
            }
            case ROW_SUBGROUP:
                open_subgroup(c, r.label_msg,
                              r.parent_sel == PARENT_OF_CALLER ? c.caller_parent : c.parent);
                break;
            case ROW_END_GROUP:
                // A subgroup has to end before the group around it. A group that never opened one
                // gets no subgroup end entry.
                if (c.subgroup_open)
                    settings_list_end_subgroup(c.list, c.info, c.parent);
                c.subgroup_open = false;
                settings_list_end_group(c.list, c.info, c.parent);
                break;
            case ROW_HOOK:
            case ROW_GROUP_CODE:
                // The hook receives the same context as the rows, so entries it adds land at this
                // point of the list, under the current group, subgroup and parent.
                r.hook(c);
                break;
            case ROW_SETTING:
                add_setting_row(c, r);
                break;
            default:
                break;
        }
    }
}

bool settings_catalogue_append(settings_t *settings, frontend_globals_t *globals, unsigned group,
                               setting_entry_t **list, settings_list_info_t *info,
                               const char *parent_group)
{
    // These tests keep group within the bounds of the spans array. Ids outside the range, and the
    // two unused ones, count as success with nothing added.
    if (group < SETTINGS_GROUP_MAIN_MENU || group > SETTINGS_GROUP_LAST ||
        group == SETTINGS_GROUP_UNUSED_25 || group == SETTINGS_GROUP_UNUSED_35)
        return true;
    if (!settings || !list || !*list || !info)
        return true;
    // Zeroing matters: subgroup_open must start false and reported_refresh_rate must be 0 for
    // groups that do not ask for it.
    catalogue_ctx c = {};
    c.settings = settings;
    c.globals = globals;
    c.list = list;
    c.info = info;
    c.caller_parent = parent_group;
    // Only a starting value. A ROW_GROUP row replaces it, whereas a group built by code sees the
    // caller's parent until it sets its own.
    c.parent = parent_group;
    // The driver is asked once, before the rows run, so the condition and the value that use the
    // rate agree within one build.
    if (group == SETTINGS_GROUP_VIDEO)
        c.reported_refresh_rate = video_driver_get_refresh_rate();
    const group_span &span = group_spans()[group];
    if (span.end > span.first)
        append_rows(c, span);
    return true;
}
