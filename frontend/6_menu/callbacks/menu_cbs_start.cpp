// Start callbacks: "reset to default" of the entry's value.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/perf_counters.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_families.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"
#include "log/log.h"

// Puts menu entries back to their defaults when Start is pressed on them, with a few entries that
// run a command or open a list instead. Two binding functions at the end choose the callback for
// an entry and store it in cb_start, one by label id and one by numeric type; both answer -1 and
// leave cb_start alone when they have nothing for it. Callbacks for numbered items find their item
// by subtracting the first type of its family from the type they are given. They write straight
// into shared state such as the settings, the menu's shader, the cached playlist and the core
// options.
int entry_start_default(const char *, const char *, unsigned type, size_t, size_t)
{
    return menu_cbs_selected_setting_action(type, MENU_ACTION_START);
}

// Start resets nothing on this entry; it opens a list for the entry's path and passes its type and
// both indexes on unchanged.
static int entry_start_playlist_manager(const char *path, const char *label, unsigned type,
                                        size_t idx, size_t entry_idx)
{
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, 81);
}

// Callbacks call this after a change that alters what the list shows. It pairs the refresh with
// the prevent-populate request, while the cheat reset further down asks for the refresh alone.
static void refresh_prevent_populate(void)
{
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
}

// The value travels as text and the setting converts it, so a flag is given as "false". A name
// that matches no setting is ignored without an error.
static void set_setting_text(const char *name, const char *value)
{
    if (setting_entry_t *s = setting_find_by_name(name))
        setting_set_from_string(s, value);
}

static int entry_start_netplay_mitm_server(const char *, const char *, unsigned, size_t, size_t)
{
    // The settings are marked as modified before the lookup, so the mark is there even if no
    // setting of that name is found.
    host_settings()->modified = true;
    set_setting_text("netplay_mitm_server", "nyc");
    return 0;
}

static int entry_start_shader_watch_files(const char *, const char *, unsigned, size_t, size_t)
{
    set_setting_text("video_shader_watch_files", "false");
    return 0;
}

// There is no value to reset on this entry: Start closes the running content, and the result of
// that command becomes the callback's answer.
static int entry_start_load_core(const char *, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    // The sound needs both the general menu audio switch and the one for the OK sound.
    if (s && s->bools.audio_enable_menu && s->bools.audio_enable_menu_ok)
        audio_mixer_play_stream(16, 2);
    // The result is kept rather than returned at once, because the list has to be refreshed after
    // a failed close as well.
    bool ok = command_dispatch(COMMAND_CLOSE_CONTENT, nullptr);
    refresh_prevent_populate();
    return ok ? 0 : -1;
}

// The lock entry of the core information list carries the core library path as its path, which
// every callback of that entry reads.
int entry_start_core_unlock(const char *path, const char *, unsigned, size_t, size_t)
{
    if (!path || !*path)
        return -1;
    // A core that is not locked counts as success and leaves before the refresh, since nothing in
    // the list changed.
    if (!core_info_get_core_lock(path, true))
        return 0;
    bool ok = core_info_set_core_lock(path, false);
    if (!ok)
    {
        // The core's record is looked up only to word the error message; a successful unlock never
        // needs it.
        core_info_list_t *cores = nullptr;
        const core_info_t *info =
            core_info_get_list(&cores) && cores ? core_info_find(cores, path) : nullptr;
        // The display name is preferred. Without a record or a name, the last part of the path
        // stands in, so "/cores/abc.so" is reported as "abc.so".
        std::string name = info && info->display_name ? info->display_name : path_basename(path);
        char msg[4096];
        std::snprintf(msg, sizeof(msg), "%s%s", "Failed to unlock core: ", name.c_str());
        log_error("%s\n", msg);
        osd_msg_push(msg, 1, 100, true, nullptr, 0, 0);
    }
    // The refresh runs whether or not the unlock worked, so the list is rebuilt before the result
    // is returned.
    refresh_prevent_populate();
    return ok ? 0 : -1;
}

// ---- Shaders -------------------------------------------------------------------------------

static void reset_parameter(video_shader_parameter_t &p)
{
    // The initial value is clamped into the parameter's range: an initial 1.5 in a range of 0 to 1
    // gives 1. The upper bound is applied last, so it wins if the two bounds ever cross.
    p.current = std::min(std::max(p.minimum, p.initial), p.maximum);
}

// Parameter N of the running shader and of the menu's copy back to its initial value. A parameter
// one of the two shaders does not have is left alone there and answers -1.
template <unsigned Base>
static int entry_start_shader_parameter(const char *, const char *, unsigned type, size_t, size_t)
{
    // The running shader comes first and decides whether there is anything to do; without one the
    // menu's copy is not touched either.
    video_shader_t *current = menu_cbs_current_shader();
    if (!current)
        return 0;
    // The subtraction is unsigned, so a type below Base wraps to a huge number and fails the next
    // check. Base + 3 selects parameter 3.
    unsigned n = type - Base;
    // Two limits apply: the number of parameters the shader really has, and the fixed maximum.
    if (n >= current->num_parameters || n >= GFX_MAX_PARAMETERS)
        return -1;
    reset_parameter(current->parameters[n]);
    video_shader_t *menu = menu_shader_get();
    if (!menu)
        return 0;
    // By now the running shader has been reset, so this -1 does not mean that nothing changed.
    if (n >= menu->num_parameters)
        return -1;
    reset_parameter(menu->parameters[n]);
    // Only the menu's copy carries the modified mark here; the running shader has already taken
    // the value.
    menu->modified = true;
    return 0;
}

static int entry_start_shader_pass(const char *, const char *, unsigned type, size_t, size_t)
{
    if (!menu_handle_get())
        return -1;
    unsigned n = type - ENTRY_TYPE_SHADER_PASS_BEGIN;
    if (n >= GFX_MAX_SHADERS)
        return -1;
    // The pass is remembered as the selected one even when there is no menu shader to change.
    menu_cbs_state_get()->shader_pass_index = n;
    if (video_shader_t *shader = menu_shader_get())
    {
        // Ending the string at its first character empties the path. The filter and scale of the
        // pass stay as they were, as they have resets of their own.
        shader->pass[n].path[0] = '\0';
        shader->modified = true;
    }
    return 0;
}

static int entry_start_shader_scale_pass(const char *, const char *, unsigned type, size_t, size_t)
{
    video_shader_t *shader = menu_shader_get();
    unsigned n = type - ENTRY_TYPE_SHADER_PASS_SCALE_BEGIN;
    // A missing shader or a pass out of range answers 0 here, while the filter reset below answers
    // -1 for the same cases.
    if (!shader || n >= GFX_MAX_SHADERS)
        return 0;
    // Both axes and the valid flag are cleared together, so a zero scale is never left marked as
    // valid.
    shader->pass[n].fbo.scale_x = shader->pass[n].fbo.scale_y = 0;
    shader->pass[n].fbo.valid = false;
    shader->modified = true;
    return 0;
}

static int entry_start_shader_filter_pass(const char *, const char *, unsigned type, size_t, size_t)
{
    video_shader_t *shader = menu_shader_get();
    unsigned n = type - ENTRY_TYPE_SHADER_PASS_FILTER_BEGIN;
    // The limit is the size of the pass array, not the number of passes in use, so a pass beyond
    // the current count can be reset too.
    if (!shader || n >= GFX_MAX_SHADERS)
        return -1;
    shader->pass[n].filter = (shader_filter_t)0;
    shader->modified = true;
    return 0;
}

static int entry_start_shader_num_passes(const char *, const char *, unsigned, size_t, size_t)
{
    // The whole shader is handed to menu_shader_clear, and no apply command follows; the preset
    // reset below zeroes the pass count itself and then applies.
    if (video_shader_t *shader = menu_shader_get())
        menu_shader_clear(shader);
    return 0;
}

static int entry_start_shader_preset(const char *, const char *, unsigned, size_t, size_t)
{
    // The count has to be zero before the apply command is dispatched, or the old passes would
    // still be counted when it runs. The pass data itself stays in place.
    if (video_shader_t *shader = menu_shader_get())
        shader->passes = 0;
    refresh_prevent_populate();
    command_dispatch(COMMAND_SHADERS_APPLY, nullptr);
    return 0;
}

// ---- Cheats, remaps, counters, core options ------------------------------------------------

static int entry_start_cheat_num_passes(const char *, const char *, unsigned, size_t, size_t)
{
    // An empty cheat list is left alone, so no needless refresh is requested.
    if (cheat_manager_get_size())
    {
        bool nonblocking = false;
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
        cheat_manager_realloc(0, 0);
    }
    return 0;
}

static int entry_start_remap_file_load(const char *, const char *, unsigned, size_t, size_t)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The name must come from the C allocator because it is released with free, which accepts
    // null. Clearing the pointer afterwards keeps a second reset from freeing the same memory
    // again.
    std::free(st->globals.remapfile);
    st->globals.remapfile = nullptr;
    // The three flags tell which kind of remap file is active. They are lowered together with the
    // name, so none of them refers to a file that is no longer loaded.
    st->remaps_core_active = st->remaps_content_dir_active = st->remaps_game_active = false;
    host_config_remaps_reset();
    return 0;
}

template <bool Core>
static int entry_start_perf_counter(const char *, const char *, unsigned type, size_t, size_t)
{
    // Core selects the base, the table and the count alike; all three must come from the same side
    // or the index would address the wrong counters.
    unsigned n = type - (Core ? ENTRY_TYPE_CORE_COUNTER_BEGIN : ENTRY_TYPE_FRONTEND_COUNTER_BEGIN);
    vexa_perf_counter **table = Core ? perf_counters_core_get() : perf_counters_frontend_get();
    unsigned count = Core ? perf_counters_core_count() : perf_counters_frontend_count();
    // The table can have empty slots, so the slot is tested as well as the index.
    if (!table || n >= count || n >= ENTRY_TYPE_COUNTER_WIDTH || !table[n])
        return 0;
    // Time and call count go back to zero together; clearing just one would spoil any average
    // taken from the pair.
    table[n]->total = 0;
    table[n]->call_cnt = 0;
    return 0;
}

static int entry_start_input_desc(const char *, const char *, unsigned type, size_t, size_t)
{
    settings_t *settings = host_settings();
    // The offset packs port and button into one number: with a stride of S, an offset of 2 * S + 5
    // means user 2, button 5.
    unsigned offset = type - ENTRY_TYPE_INPUT_DESC_BEGIN;
    unsigned user = offset / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    unsigned button = offset % ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    if (!settings || user >= CONFIG_MAX_USERS)
        return 0;
    // Without core system data the description is null, so the button ends up unmapped, with 1024
    // as its stored value. A described button 3 gets 3.
    const core_system_t *sys = core_system_get();
    const char *desc = sys ? sys->input_desc_text[user][button] : nullptr;
    // A button the core described maps to itself again; one it did not stays unmapped.
    settings->uints.input_remap_ids[user][button] = desc && *desc ? button : 1024;
    return 0;
}

static int entry_start_input_desc_kbd(const char *, const char *, unsigned type, size_t, size_t)
{
    settings_t *settings = host_settings();
    unsigned offset = type - ENTRY_TYPE_INPUT_DESC_KBD_BEGIN;
    unsigned user = offset / ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    unsigned button = offset % ENTRY_TYPE_INPUT_DESC_PORT_STRIDE;
    if (!settings || user >= CONFIG_MAX_USERS)
        return 0;
    // Unlike the button reset above, this one does not depend on what the core describes: the key
    // always goes back to 0.
    settings->uints.input_keymapper_ids[user][button] = 0;
    return 0;
}

static int entry_start_core_option(const char *, const char *, unsigned type, size_t, size_t)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    size_t n = type - ENTRY_TYPE_CORE_OPTION_BEGIN;
    if (!opts || n >= opts->count)
        return 0;
    // An option holds an index into its values, so restoring it means copying the default index,
    // not a text.
    opts->options[n].index = opts->options[n].default_index;
    // The flag is raised even if the option already had its default.
    opts->updated = true;
    // This check comes after the change so that it looks at the option's new value.
    cheevos_check_disallowed_settings();
    return 0;
}

// ---- Playlists -----------------------------------------------------------------------------

static int entry_start_playlist_default_core(const char *, const char *, unsigned, size_t, size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    // Path and name describe one core and are set as a pair, both to the same marker, before the
    // playlist is written once.
    playlist_set_default_core_path(pl, "DETECT");
    playlist_set_default_core_name(pl, "DETECT");
    playlist_write_file(pl);
    return 0;
}

static int entry_start_playlist_label_display_mode(const char *, const char *, unsigned, size_t,
                                                   size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    playlist_set_label_display_mode(pl, 0);
    // As in the other playlist resets, the file is written at once, so the change does not depend
    // on a later save.
    playlist_write_file(pl);
    return 0;
}

// The callback signature has no room for a side, so the side is a template argument and each
// thumbnail gets a callback of its own.
template <int Side>
static int entry_start_playlist_thumbnail_mode(const char *, const char *, unsigned, size_t, size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    // Marked modified even when the mode already was 0, so the file is always rewritten.
    playlist_set_thumbnail_mode(pl, Side, 0);
    playlist_write_file(pl);
    return 0;
}

static int entry_start_playlist_sort_mode(const char *, const char *, unsigned, size_t, size_t)
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    playlist_set_sort_mode(pl, 0);
    playlist_write_file(pl);
    return 0;
}

// ---- Manual content scan -------------------------------------------------------------------

static int entry_start_manual_scan_dir(const char *, const char *, unsigned, size_t, size_t)
{
    manual_content_scan_set_content_dir("");
    return 0;
}

static int entry_start_manual_scan_system_name(const char *, const char *, unsigned, size_t, size_t)
{
    if (manual_content_scan_settings *scan = manual_content_scan_get_ptr())
    {
        // The type says how the system name was chosen and the database name belongs to that
        // choice, so both are cleared.
        scan->system_name_type = 0;
        scan->system_name_database[0] = '\0';
    }
    return 0;
}

static int entry_start_manual_scan_core_name(const char *, const char *, unsigned, size_t, size_t)
{
    if (manual_content_scan_settings *scan = manual_content_scan_get_ptr())
    {
        // Type, name, path and extension list all describe the chosen core. Clearing only some of
        // them would leave the scan with the extensions of a core that is no longer selected.
        scan->core_type = 0;
        scan->core_name[0] = '\0';
        scan->core_path[0] = '\0';
        scan->file_exts_core[0] = '\0';
    }
    return 0;
}

// ---- Video mode, core updater --------------------------------------------------------------

static int entry_start_video_resolution(const char *, const char *, unsigned, size_t, size_t)
{
    video_driver_state_t *vst = video_state_get_ptr();
    const video_poke_interface_t *poke = vst->poke;
    if (!poke || !poke->get_video_output_size)
        return 0;
    unsigned width = 0, height = 0;
    // The size is asked for before the driver restarts and is then used for the new mode and for
    // the message. Both numbers start at 0 in case the driver fills in nothing.
    poke->get_video_output_size(vst->video_data, &width, &height);
    menu_cbs_ok_sound();
    command_dispatch(COMMAND_REINIT, nullptr);
    if (poke->set_video_mode)
        poke->set_video_mode(vst->video_data, width, height, true);
    char msg[4096];
    std::snprintf(msg, sizeof(msg), "Resetting to: %dx%d", (int)width, (int)height);
    osd_msg_push(msg, 1, 100, true, nullptr, 0, 0);
    return 0;
}

// Start on a core of the updater list opens the information list of the installed core.
static int entry_start_core_updater_entry(const char *path, const char *label, unsigned type,
                                          size_t idx, size_t entry_idx)
{
    const core_updater_list_t *list = menu_core_updater_list_get();
    if (!list || !path || !*path)
        return 0;
    size_t count = core_updater_list_size(list);
    for (size_t i = 0; i < count; i++)
    {
        // An entry that cannot be read or has no remote file name is skipped. The first entry
        // whose remote name equals the path settles the result.
        const core_updater_list_entry_t *e = nullptr;
        if (!core_updater_list_get_index(list, i, &e) || !e || !e->remote_filename ||
            std::strcmp(e->remote_filename, path) != 0)
            continue;
        // A core that is not installed has no information to show, so an empty local path or a
        // file that does not exist ends the search quietly.
        if (!e->local_core_path || !*e->local_core_path || !path_is_valid(e->local_core_path))
            return 0;
        // The list is opened with the local library path, since the path received here is only the
        // remote file name.
        return entry_ok_push_list(e->local_core_path, nullptr, label, type, idx, entry_idx, 76);
    }
    return 0;
}

// Labels that belong to one fixed entry are bound here. On -1 the callback is unchanged, so the
// caller can tell that another rule has to supply it.
int menu_entry_bind_start_by_label(menu_entry_callbacks_t *cbs)
{
    if (!cbs)
        return -1;
    switch (cbs->label_msg_id)
    {
        case MSG_ID_KEY_NETPLAY_MITM_SERVER:
            cbs->cb_start = entry_start_netplay_mitm_server;
            return 0;
        case MSG_ID_KEY_VIDEO_SHADER_WATCH_FILES:
            cbs->cb_start = entry_start_shader_watch_files;
            return 0;
        case MSG_ID_KEY_LOAD_CORE:
            cbs->cb_start = entry_start_load_core;
            return 0;
        case MSG_ID_KEY_SCREEN_RESOLUTION:
            cbs->cb_start = entry_start_video_resolution;
            return 0;
        // This label and those of the scale and path resets are shared by all passes; the callback
        // still reads the pass number from the type.
        case MSG_ID_KEY_VIDEO_SHADER_FILTER_PASS:
            cbs->cb_start = entry_start_shader_filter_pass;
            return 0;
        case MSG_ID_KEY_VIDEO_SHADER_SCALE_PASS:
            cbs->cb_start = entry_start_shader_scale_pass;
            return 0;
        case MSG_ID_KEY_VIDEO_SHADER_NUM_PASSES:
            cbs->cb_start = entry_start_shader_num_passes;
            return 0;
        case MSG_ID_KEY_CHEAT_NUM_PASSES:
            cbs->cb_start = entry_start_cheat_num_passes;
            return 0;
        case MSG_ID_KEY_VIDEO_SHADER_PASS:
            cbs->cb_start = entry_start_shader_pass;
            return 0;
        case MSG_ID_KEY_VIDEO_SHADER_PRESET:
            cbs->cb_start = entry_start_shader_preset;
            return 0;
        case MSG_ID_KEY_REMAP_FILE_LOAD:
            cbs->cb_start = entry_start_remap_file_load;
            return 0;
        case MSG_ID_KEY_PLAYLIST_MANAGER_DEFAULT_CORE:
            cbs->cb_start = entry_start_playlist_default_core;
            return 0;
        case MSG_ID_KEY_PLAYLIST_MANAGER_LABEL_DISPLAY_MODE:
            cbs->cb_start = entry_start_playlist_label_display_mode;
            return 0;
        case MSG_ID_KEY_PLAYLIST_MANAGER_RIGHT_THUMBNAIL_MODE:
            cbs->cb_start = entry_start_playlist_thumbnail_mode<PLAYLIST_THUMBNAIL_RIGHT>;
            return 0;
        case MSG_ID_KEY_PLAYLIST_MANAGER_LEFT_THUMBNAIL_MODE:
            cbs->cb_start = entry_start_playlist_thumbnail_mode<PLAYLIST_THUMBNAIL_LEFT>;
            return 0;
        case MSG_ID_KEY_PLAYLIST_MANAGER_SORT_MODE:
            cbs->cb_start = entry_start_playlist_sort_mode;
            return 0;
        case MSG_ID_KEY_MANUAL_CONTENT_SCAN_DIR:
            cbs->cb_start = entry_start_manual_scan_dir;
            return 0;
        case MSG_ID_KEY_MANUAL_CONTENT_SCAN_SYSTEM_NAME:
            cbs->cb_start = entry_start_manual_scan_system_name;
            return 0;
        case MSG_ID_KEY_MANUAL_CONTENT_SCAN_CORE_NAME:
            cbs->cb_start = entry_start_manual_scan_core_name;
            return 0;
        default:
            // The other resets belong to the values they reset and are bound with them.
            return -1;
    }
}

int menu_entry_bind_start_by_type(menu_entry_callbacks_t *cbs, unsigned type)
{
    if (!cbs)
        return -1;
    // A family is a block of consecutive types that starts at base and is width long.
    struct range
    {
        uint32_t base, width;
        int (*fn)(const char *, const char *, unsigned, size_t, size_t);
    };
    // The callback in a row must subtract the same base as the row names. That is why the shader
    // callback takes its base as a template argument and appears twice.
    static const range ranges[] = {
        {ENTRY_TYPE_SHADER_PARAMETER_BEGIN, ENTRY_TYPE_SHADER_PARAMETER_WIDTH,
         entry_start_shader_parameter<ENTRY_TYPE_SHADER_PARAMETER_BEGIN>},
        {ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN, ENTRY_TYPE_SHADER_PRESET_PARAMETER_WIDTH,
         entry_start_shader_parameter<ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN>},
        {ENTRY_TYPE_CORE_COUNTER_BEGIN, ENTRY_TYPE_COUNTER_WIDTH, entry_start_perf_counter<true>},
        {ENTRY_TYPE_INPUT_DESC_BEGIN, ENTRY_TYPE_INPUT_DESC_WIDTH, entry_start_input_desc},
        {ENTRY_TYPE_INPUT_DESC_KBD_BEGIN, ENTRY_TYPE_INPUT_DESC_KBD_WIDTH,
         entry_start_input_desc_kbd},
        {ENTRY_TYPE_FRONTEND_COUNTER_BEGIN, ENTRY_TYPE_COUNTER_WIDTH,
         entry_start_perf_counter<false>},
        {ENTRY_TYPE_CORE_OPTION_BEGIN, ENTRY_TYPE_CORE_OPTION_WIDTH, entry_start_core_option},
    };
    // The first family that contains the type wins, and the single types below are compared only
    // when no family does.
    for (const range &r : ranges)
        if (menu_entry_type_in_family(type, r.base, r.width))
        {
            cbs->cb_start = r.fn;
            return 0;
        }
    if (type == ENTRY_TYPE_CORE_UPDATER_ENTRY)
    {
        cbs->cb_start = entry_start_core_updater_entry;
        return 0;
    }
    if (type == 38)
    {
        cbs->cb_start = entry_start_playlist_manager;
        return 0;
    }
    if (type == 164)
    {
        cbs->cb_start = entry_start_core_unlock;
        return 0;
    }
    return -1;
}
