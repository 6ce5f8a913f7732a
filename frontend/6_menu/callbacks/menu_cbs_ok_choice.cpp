// Drop-down value choices and the entries that start a background task or act once: core
// backups, core locks and deletion, the manual scan and the netplay session.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <file/file_path.h>
#include <lists/string_list.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/core_info/task_core_backup.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "5_host/netplay/netplay.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_ok_internal.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_shader.h"
#include "6_menu/menu_state.h"
#include "6_menu/settings/setting_entry.h"
#include <winrt/storage/vfs_uwp.h>

namespace
{
// Reads a decimal number from a row's text. Null gives 0, and so does text that does not start
// with a number, so a caller that must tell a real 0 from bad text checks all_digits first.
unsigned long parse_unsigned(const char *text)
{
    return text ? std::strtoul(text, nullptr, 10) : 0;
}

// Null and empty text count as not numeric. Signs and blanks are refused too, although strtoul
// would accept them.
bool all_digits(const char *text)
{
    if (!text || !*text)
        return false;
    for (const char *p = text; *p; p++)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Every drop-down handler here ends by cancelling its own list, which takes the user back to the
// row that opened it. The value must be stored before this call.
int close_dropdown(const char *path, const char *label, unsigned type, size_t idx)
{
    return entry_cancel_default(path, label, type, idx);
}

// The display name of a core for messages, else its file name without an archive part.
std::string core_name_for(const char *path)
{
    // The list stays null when it cannot be fetched, and an unlisted core or an empty display name
    // also ends at the file name below, so the result can go straight into a message.
    core_info_list_t *list = nullptr;
    if (core_info_get_list(&list) && list)
    {
        core_info_t *info = core_info_find(list, path);
        if (info && info->display_name && *info->display_name)
            return info->display_name;
    }
    return path_basename_noarchive(path);
}

// Only the lowest bit of the stat result decides; the other bits play no part in the answer.
bool file_exists(const char *path)
{
    return (vfs_uwp_stat(path, nullptr) & 1) != 0;
}

// Shared by the two shader parameter lists, which differ only in the entry number of their first
// parameter. With first = 186, entry 190 is parameter 4. The new value is the text of the chosen
// row, not its position.
int set_shader_parameter(const char *path, const char *label, unsigned type, size_t idx,
                         size_t entry_idx, unsigned first)
{
    video_shader_t *menu_shader = menu_shader_get();
    video_shader_t *current = nullptr;
    video_driver_get_current_shader(&current);
    // Checking entry_idx against first before the subtraction matters because both are unsigned: a
    // smaller entry would wrap to a huge index.
    if (!menu_shader || !current || entry_idx < first)
        return -1;
    size_t n = entry_idx - first;
    // The parameter must exist in both shaders.
    if (n >= menu_shader->num_parameters || n >= current->num_parameters)
        return -1;
    float value = path ? std::strtof(path, nullptr) : 0.0f;
    // The value goes into both the menu's shader and the one the video driver is using, so that
    // the two agree. The modified flag is raised on the menu's copy only.
    menu_shader->parameters[n].current = value;
    current->parameters[n].current = value;
    menu_shader->modified = true;
    return close_dropdown(path, label, type, idx);
}

// The label holds one number that encodes both user and button, counted from first in blocks of
// 24. With first = 7825, label "7852" gives 27, which is user 1, button 3. The chosen entry
// becomes the keyboard id or the remap id of that slot.
int set_input_description(const char *path, const char *label, unsigned type, size_t idx,
                          size_t entry_idx, unsigned first, bool keyboard)
{
    settings_t *s = host_settings();
    // A label that is not purely digits becomes 0, which is below either caller's first value and
    // so is refused by the next test.
    unsigned t = all_digits(label) ? (unsigned)parse_unsigned(label) : 0;
    if (!s || t < first)
        return -1;
    // The two tables accept different ranges: keyboard entries must be below 8347, remap entries
    // below 36. Entry 1024 is let through for remaps because it stands for no mapping and is
    // stored as CONFIG_REMAP_NONE.
    if (keyboard ? entry_idx >= 8347 : (entry_idx >= 36 && entry_idx != 1024))
        return -1;
    // The button is always 0 to 23 through the remainder, so only the user needs a range check
    // before the tables are indexed.
    unsigned user = (t - first) / 24, button = (t - first) % 24;
    if (user >= 16 || user >= CONFIG_MAX_USERS)
        return -1;
    if (keyboard)
        s->uints.input_keymapper_ids[user][button] = (int32_t)entry_idx;
    else
        s->uints.input_remap_ids[user][button] =
            entry_idx == 1024 ? CONFIG_REMAP_NONE : (uint32_t)entry_idx;
    return close_dropdown(path, label, type, idx);
}
} // namespace

// The label carries the option's index in the manager and idx the row chosen among its values. An
// index past the last option changes nothing but still closes the list.
int entry_ok_dropdown_core_option(const char *path, const char *label, unsigned type, size_t idx,
                                  size_t)
{
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (!opts)
        return -1;
    unsigned long n = parse_unsigned(label);
    if (n < opts->count)
    {
        core_option_t *o = &opts->options[n];
        size_t count = o->values ? o->values->size : 0;
        // An option without values has nothing to choose from.
        if (!count)
            return -1;
        // The remainder keeps the index inside the value list: row 1 of 3 stays 1, while row 5
        // would become 2. It needs a count above zero, which the test before it ensures.
        o->index = idx % count;
        opts->updated = true;
        // Runs after the new index is stored, so that the check sees the value just chosen.
        cheevos_check_disallowed_settings();
    }
    return close_dropdown(path, label, type, idx);
}

// The label is the message id of the setting. Integer types are computed from the row number,
// floats and plain strings are read from the row's text, and string options are picked out of the
// setting's own list.
int entry_ok_dropdown_setting(const char *path, const char *label, unsigned type, size_t idx,
                              size_t)
{
    setting_entry_t *setting = setting_find_by_msg_id((uint32_t)parse_unsigned(label));
    if (!setting)
        return -1;
    switch (setting->type)
    {
        // Row 0 stands for offset_by, not for zero: with an offset of 1, row 2 stores 3. The row
        // is cast to a signed type first so that a negative offset works as well.
        case SETTING_TYPE_INT:
            *setting->value.integer = setting->offset_by + (int32_t)idx;
            break;
        case SETTING_TYPE_UINT:
            *setting->value.unsigned_integer = (uint32_t)(setting->offset_by + (int32_t)idx);
            break;
        case SETTING_TYPE_FLOAT:
            *setting->value.fraction = path ? std::strtof(path, nullptr) : 0.0f;
            break;
        case SETTING_TYPE_STRING_OPTIONS:
            if (setting->get_string_representation && setting->values)
            {
                // The choices are one string separated by bars: for "low|mid|high", row 1 stores
                // "mid". A row beyond the last piece leaves the old value, and snprintf cuts a
                // longer piece to the setting's buffer size.
                string_list *pieces = string_split(setting->values, "|");
                if (pieces && idx < pieces->size && setting->size)
                    std::snprintf(setting->value.string, setting->size, "%s",
                                  pieces->elems[idx].data);
                string_list_free(pieces);
                break;
            }
            // String options without a representation callback or a value list have no pieces to
            // index, so the row's text is stored as for an ordinary string.
            [[fallthrough]];
        case SETTING_TYPE_PATH:
        case SETTING_TYPE_DIR:
        case SETTING_TYPE_STRING:
            if (setting->size)
                std::snprintf(setting->value.string, setting->size, "%s", path ? path : "");
            break;
        default:
            break;
    }
    // The handler runs after the value is written, so it can read the new one from the setting. It
    // runs for every type, even if the switch stored nothing.
    if (setting->change_handler)
        setting->change_handler(setting);
    return close_dropdown(path, label, type, idx);
}

// For lists whose rows are not consecutive values. The number printed in the row wins: a row
// reading "30" stores 30 wherever it stands. Only a row without text falls back to offset_by plus
// the row number.
int entry_ok_dropdown_setting_special(const char *path, const char *label, unsigned type,
                                      size_t idx, size_t)
{
    setting_entry_t *setting = setting_find_by_msg_id((uint32_t)parse_unsigned(label));
    if (!setting)
        return -1;
    int32_t value =
        path && *path ? (int32_t)std::strtol(path, nullptr, 10) : setting->offset_by + (int32_t)idx;
    // Types other than the two integer ones are left unchanged here, though their change handler
    // still runs.
    if (setting->type == SETTING_TYPE_INT)
        *setting->value.integer = value;
    else if (setting->type == SETTING_TYPE_UINT)
        *setting->value.unsigned_integer = (uint32_t)value;
    if (setting->change_handler)
        setting->change_handler(setting);
    return close_dropdown(path, label, type, idx);
}

// Parameters of this list are numbered from entry 186, those of the preset list below from 698.
// The bases must match the entry numbers given when the lists are built, or the wrong parameter is
// changed.
int entry_ok_dropdown_shader_parameter(const char *path, const char *label, unsigned type,
                                       size_t idx, size_t entry_idx)
{
    return set_shader_parameter(path, label, type, idx, entry_idx, 186);
}

int entry_ok_dropdown_shader_preset_parameter(const char *path, const char *label, unsigned type,
                                              size_t idx, size_t entry_idx)
{
    return set_shader_parameter(path, label, type, idx, entry_idx, 698);
}

// This list and the keyboard list share one decoder but start at different bases, 7825 and 8210.
// The base also rejects labels numbered below its own range.
int entry_ok_dropdown_input_description(const char *path, const char *label, unsigned type,
                                        size_t idx, size_t entry_idx)
{
    return set_input_description(path, label, type, idx, entry_idx, 7825, false);
}

int entry_ok_dropdown_input_description_kbd(const char *path, const char *label, unsigned type,
                                            size_t idx, size_t entry_idx)
{
    return set_input_description(path, label, type, idx, entry_idx, 8210, true);
}

// The backup lists show the backup's date as the entry's path and hold the backup file in the
// label: both actions work on the file.
int entry_ok_core_restore_backup(const char *, const char *label, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!label || !*label || !s)
        return -1;
    // Starts as false and is read only after a successful push, so the menu is flushed only when
    // the restore was started and reported the core as loaded.
    bool core_loaded = false;
    // The lambda captures nothing, so it can be passed as a plain function pointer. It gives the
    // restore a way to close the running content.
    if (task_push_core_restore(label, s->paths.vantric_directory, &core_loaded,
                               [] { command_dispatch(COMMAND_CLOSE_CONTENT, nullptr); }) &&
        core_loaded)
    {
        menu_state_t *ms = menu_state_get_ptr();
        menu_handle_t *menu = menu_handle_get();
        if (menu && ms->menu_list)
            menu_list_flush_stack(menu->driver_ctx, menu->userdata, ms, ms->menu_list, nullptr, 0);
    }
    // A restore that could not be started also ends here with 0; the row reports -1 only for a
    // missing label or missing settings.
    return 0;
}

int entry_ok_core_delete_backup(const char *, const char *label, unsigned, size_t, size_t)
{
    if (!label || !*label)
        return -1;
    if (file_exists(label))
        unlink(label);
    // The list is refreshed even if the file was already gone, so a stale row does not stay on
    // screen.
    menu_cbs_refresh_prevent_populate();
    return 0;
}

// Here the core's file is in the path, unlike the restore and delete rows, which take theirs from
// the label. The history size from the settings goes along with the request.
int entry_ok_core_create_backup(const char *path, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!path || !*path || !s)
        return -1;
    task_push_core_backup(path, nullptr, 0, 0, s->uints.core_updater_auto_backup_history_size,
                          s->paths.core_assets_directory, false);
    return 0;
}

// Toggles the lock: the current state is read first and its opposite written. The old state also
// picks the message, since a locked core that fails here failed to unlock.
int entry_ok_core_lock(const char *path, const char *, unsigned, size_t, size_t)
{
    if (!path || !*path)
        return -1;
    bool locked = core_info_get_core_lock(path, true);
    bool failed = !core_info_set_core_lock(path, !locked);
    if (failed)
    {
        std::string msg =
            std::string(locked ? "Failed to unlock core: " : "Failed to lock core: ") +
            core_name_for(path);
        log_error("%s\n", msg.c_str());
        menu_cbs_osd(msg.c_str(), 100);
    }
    // Refreshes after a failure too, so the row shows the state that is really in force.
    menu_cbs_refresh_prevent_populate();
    return failed ? -1 : 0;
}

// A locked core is refused with a message and 0, because the request was handled. Otherwise the
// order is: close the content if this core is in use, delete the file, then reload the core
// information.
int entry_ok_core_delete(const char *path, const char *label, unsigned type, size_t idx, size_t)
{
    if (!path || !*path)
        return -1;
    if (core_info_get_core_lock(path, true))
    {
        std::string msg = "Core deletion disabled - core is locked: " + core_name_for(path);
        menu_cbs_osd(msg.c_str(), 100);
        return 0;
    }
    const char *loaded = frontend_state_get_ptr()->path_core;
    // Only the file names are compared, so the same core reached through two different folders
    // still counts as loaded.
    if (loaded && *loaded &&
        std::strcmp(path_basename_noarchive(path), path_basename_noarchive(loaded)) == 0)
    {
        menu_cbs_ok_sound();
        // Must come before the unlink: Windows does not let a library be deleted while it is
        // loaded.
        command_dispatch(COMMAND_CLOSE_CONTENT, nullptr);
    }
    unlink(path);
    // Sent after the unlink, so that the core information is not built again from a folder that
    // still holds the file.
    command_dispatch(COMMAND_CORE_INFO_INIT, nullptr);
    return close_dropdown(path, label, type, idx);
}

// Passes the playlist options of the moment on to the scan task. The value-initialised config
// leaves the base content directory empty unless portable paths are on and a browser directory is
// set.
int entry_ok_manual_scan_start(const char *, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (!s)
        return -1;
    playlist_config_t config{};
    // The largest signed 32-bit value, so in practice the scan is not held back by a playlist size
    // limit.
    config.capacity = 0x7FFFFFFF;
    config.old_format = s->bools.playlist_use_old_format;
    config.compress = s->bools.playlist_compression;
    config.fuzzy_archive_match = s->bools.playlist_fuzzy_archive_match;
    if (s->bools.playlist_portable_paths && *s->paths.bitgui_browser_directory)
        std::snprintf(config.base_content_directory, sizeof(config.base_content_directory), "%s",
                      s->paths.bitgui_browser_directory);
    task_push_manual_content_scan(&config, s->paths.playlist_directory);
    return 0;
}

// The menu resumes the content only if hosting could be enabled; on failure the user stays in the
// menu and the row returns -1.
int entry_ok_netplay_enable_host(const char *, const char *, unsigned, size_t, size_t)
{
    if (!command_dispatch(COMMAND_NETPLAY_ENABLE_HOST, nullptr))
        return -1;
    menu_cbs_ok_sound();
    return command_dispatch(COMMAND_RESUME, nullptr) ? 0 : -1;
}

int entry_ok_netplay_disconnect(const char *, const char *, unsigned, size_t, size_t)
{
    menu_cbs_ok_sound();
    command_dispatch(COMMAND_NETPLAY_DISCONNECT, nullptr);
    menu_cbs_ok_sound();
    return command_dispatch(COMMAND_RESUME, nullptr) ? 0 : -1;
}

namespace
{
// Completion of the address prompt, also called directly when an address is already saved. Empty
// text counts as giving up: the dialog ends, nothing is started and the menu stays open.
void netplay_client_hostname_done(void *, const char *text)
{
    bool typed = text && *text;
    if (typed)
    {
        // The commands are given a private copy of the address, which lives until both branches
        // are done with it and is then freed here.
        char *copy = strdup(text);
        if (copy)
        {
            // With content running the connection starts at once and play resumes. Without it the
            // deferred command is sent instead and a message tells the user that content must be
            // loaded first.
            if (content_is_inited())
            {
                command_dispatch(COMMAND_NETPLAY_INIT_DIRECT, copy);
                menu_cbs_ok_sound();
                command_dispatch(COMMAND_RESUME, nullptr);
            }
            else
            {
                command_dispatch(COMMAND_NETPLAY_INIT_DIRECT_DEFERRED, copy);
                menu_cbs_osd("Netplay will start when content is loaded.", 480);
            }
            std::free(copy);
        }
    }
    menu_input_dialog_end();
    if (typed)
        menu_state_leave(false);
}
} // namespace

// Puts netplay into client mode, then gets the server address from the settings or from the user.
// Either way the connection itself is made in netplay_client_hostname_done.
int entry_ok_netplay_enable_client(const char *, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    // A session that is already set up is torn down before client mode is enabled, so the two
    // never overlap.
    if (netplay_ctl(NETPLAY_CTL_IS_DATA_INITED, nullptr))
    {
        menu_cbs_ok_sound();
        command_dispatch(COMMAND_NETPLAY_DEINIT, nullptr);
    }
    netplay_ctl(NETPLAY_CTL_ENABLE_CLIENT, nullptr);
    if (s && *s->paths.netplay_ip_address)
    {
        netplay_client_hostname_done(nullptr, s->paths.netplay_ip_address);
        return 0;
    }
    menu_input_ctx_line_t line{};
    line.label = "Server Address";
    line.label_setting = "no_setting";
    line.cb = netplay_client_hostname_done;
    return menu_input_dialog_start(&line) ? 0 : -1;
}

// Finds the handler for rows known by their message id. Null means that the id is not one of
// these, so the caller can look elsewhere.
menu_ok_fn menu_ok_choice_by_label(uint32_t id)
{
    static const struct
    {
        uint32_t id;
        menu_ok_fn fn;
    } rows[] = {{MSG_ID_KEY_CORE_CREATE_BACKUP, entry_ok_core_create_backup},
                {MSG_ID_KEY_CORE_DELETE, entry_ok_core_delete},
                {MSG_ID_KEY_MANUAL_CONTENT_SCAN_START, entry_ok_manual_scan_start},
                {MSG_ID_KEY_MENU_NETPLAY_ENABLE_HOST, entry_ok_netplay_enable_host},
                {MSG_ID_KEY_MENU_NETPLAY_ENABLE_CLIENT, entry_ok_netplay_enable_client},
                {MSG_ID_KEY_MENU_NETPLAY_DISCONNECT, entry_ok_netplay_disconnect}};
    for (const auto &row : rows)
        if (row.id == id)
            return row.fn;
    return nullptr;
}

// Finds the handler for rows known by their type number. Several types share a handler because the
// handler reads the setting or option from the label and does not need the type to tell them
// apart.
menu_ok_fn menu_ok_choice_by_type(unsigned type)
{
    switch (type)
    {
        case 121:
            return entry_ok_dropdown_shader_parameter;
        case 122:
            return entry_ok_dropdown_shader_preset_parameter;
        case 134:
            return entry_ok_dropdown_input_description;
        case 135:
            return entry_ok_dropdown_input_description_kbd;
        case 136:
        case 141:
            return entry_ok_dropdown_core_option;
        case 137:
        case 138:
        case 139:
        case 140:
        case 142:
        case 143:
        case 144:
            return entry_ok_dropdown_setting;
        case 145:
            return entry_ok_dropdown_setting_special;
        case 164:
            return entry_ok_core_lock;
        case 10451:
            return entry_ok_core_restore_backup;
        case 10453:
            return entry_ok_core_delete_backup;
        default:
            return nullptr;
    }
}
