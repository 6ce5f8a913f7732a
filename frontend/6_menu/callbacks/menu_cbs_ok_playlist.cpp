// Drop-down choices and actions on the cached playlist, the disks of the running content, the
// display mode, the shader's pass count, the manual scan's choices and the ports' devices; the
// playlist entry actions that feed the mixer or rename an entry.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>
#include <streams/file_stream.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "2_catalogues/core_info/core_info.h"
#include "2_catalogues/database/manual_content_scan.h"
#include "2_catalogues/database/playlist.h"
#include "3_core/core_impl.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_display_server.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_pl_thumbnail_download.h"
#include "5_host/content/task_playlist_manager.h"
#include "5_host/state/runahead.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/callbacks/menu_cbs_ok_internal.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Closes a drop-down through the ordinary cancel action, whose result becomes the result of the
// choice.
int close_dropdown(const char *path, const char *label, unsigned type, size_t idx)
{
    return entry_cancel_default(path, label, type, idx);
}

// The playlist format settings shared by the playlist tasks.
void fill_playlist_config(playlist_config_t *config, const settings_t *s)
{
    // Clears every field, the path included, so a caller must fill in the path after this call and
    // not before it.
    std::memset(config, 0, sizeof(*config));
    // The largest 32-bit signed value, so that the capacity does not cut a long playlist short.
    config->capacity = 0x7FFFFFFF;
    config->old_format = s->bools.playlist_use_old_format;
    config->compress = s->bools.playlist_compression;
    config->fuzzy_archive_match = s->bools.playlist_fuzzy_archive_match;
}

// Stores a drop-down row as a mode of the cached playlist; the row number is the mode's value. The
// two function pointers let the label, sort and thumbnail choices share this path. With
// always_mark the playlist counts as modified even when the value stays the same. Without a cached
// playlist it returns -1.
int set_mode(size_t idx, bool always_mark, int (*get)(const playlist_t *),
             void (*set)(playlist_t *, int))
{
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    if (always_mark || get(pl) != (int)idx)
    {
        set(pl, (int)idx);
        // Marked before the write call below, which is made whether or not the mode changed.
        pl->modified = true;
    }
    playlist_write_file(pl);
    return 0;
}

// These four adapters fix the thumbnail slot, 0 for right and 1 for left, so that the slot
// functions fit the pointer types set_mode takes.
int get_right_mode(const playlist_t *pl)
{
    return playlist_get_thumbnail_mode(pl, 0);
}
void set_right_mode(playlist_t *pl, int mode)
{
    playlist_set_thumbnail_mode(pl, 0, mode);
}
int get_left_mode(const playlist_t *pl)
{
    return playlist_get_thumbnail_mode(pl, 1);
}
void set_left_mode(playlist_t *pl, int mode)
{
    playlist_set_thumbnail_mode(pl, 1, mode);
}

bool tray_open()
{
    return disk_control_get_eject_state(disk_control_get());
}

// Gives each callback the signature of menu_ok_fn, so it can stand in the lookups at the end. The
// parameter names come from the macro, which is why the bodies use them undeclared and cast the
// unused ones to void.
#define OK_FN(name)                                                                                \
    int name(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)

// Reads the mode back from the row's text. "1920x1080 (60 Hz)" gives width 1920 up to the 'x',
// then height 1080; the space and bracket are skipped and 60 is the rate. A fraction in the rate
// is dropped.
OK_FN(ok_dropdown_resolution)
{
    (void)label, (void)type, (void)idx, (void)entry_idx;
    char text[100];
    std::snprintf(text, sizeof(text), "%s", path ? path : "");
    unsigned width = 0, height = 0, hz = 0;
    char *rest = text;
    width = (unsigned)std::strtoul(rest, &rest, 10);
    // strtoul leaves rest on the first character it could not use, so the 'x' is found here.
    // Without it the height stays 0.
    if (*rest == 'x')
        height = (unsigned)std::strtoul(rest + 1, &rest, 10);
    while (*rest == ' ' || *rest == '(')
        rest++;
    hz = (unsigned)std::strtoul(rest, nullptr, 10);
    // A refused mode returns before the refresh rate and the stored settings are touched, so they
    // still describe the mode in use.
    if (!video_display_server_set_resolution(width, height, (int)hz, (float)hz, 0, 0, 0, 0))
        return 0;
    video_driver_set_refresh_rate((float)hz);
    settings_t *s = host_settings();
    if (s)
    {
        s->uints.video_fullscreen_x = width;
        s->uints.video_fullscreen_y = height;
        s->modified = true;
    }
    // The run loop closes the menu on the new mode.
    return -1;
}

OK_FN(ok_dropdown_num_passes)
{
    (void)entry_idx;
    video_shader_t *shader = menu_shader_get();
    if (!video_shader_any_supported() || !shader)
        return -1;
    // The row number is the pass count, held to 64: row 3 gives three passes, row 70 would give
    // 64.
    shader->passes = (unsigned)(idx > 64 ? 64 : idx);
    // The parameters come from the passes, so they are resolved only once the new count is in
    // place.
    video_shader_resolve_parameters(shader);
    shader->modified = true;
    return close_dropdown(path, label, type, idx);
}

// Finds the chosen core by its display name, the only thing the row's text gives, and stores its
// name and path in the cached playlist.
OK_FN(ok_dropdown_default_core)
{
    (void)entry_idx;
    core_info_list_t *list = nullptr;
    playlist_t *pl = menu_playlist_get_cached();
    if (!core_info_get_list(&list) || !list || !pl)
        return -1;
    // "DETECT" remains for both values when the row is "N/A" or empty, or when no listed core has
    // that name.
    std::string core_path = "DETECT", core_name = "DETECT";
    if (path && *path && std::strcmp(path, "N/A") != 0)
    {
        for (size_t i = 0; i < list->count; i++)
        {
            const core_info_t *info = &list->list[i];
            // Entries without a name or a path are passed over, as neither could be compared or
            // stored.
            if (info->display_name && std::strcmp(info->display_name, path) == 0 && info->path)
            {
                core_path = info->path;
                core_name = info->display_name;
                break;
            }
        }
    }
    const char *old_name = playlist_get_default_core_name(pl);
    // core_name is a std::string, so this compares the texts and not the pointers. A playlist
    // without a name yet counts as changed.
    if (!old_name || core_name != old_name)
    {
        playlist_set_default_core_name(pl, core_name.c_str());
        pl->modified = true;
    }
    playlist_set_default_core_path(pl, core_path.c_str());
    playlist_write_file(pl);
    return close_dropdown(path, label, type, idx);
}

// The result of set_mode is ignored here, so the drop-down closes even when no playlist is cached.
// The sort choice does the same; the two thumbnail choices return -1 and stay open.
OK_FN(ok_dropdown_label_display_mode)
{
    (void)entry_idx;
    set_mode(idx, false, playlist_get_label_display_mode, playlist_set_label_display_mode);
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_dropdown_sort_mode)
{
    (void)entry_idx;
    set_mode(idx, false, playlist_get_sort_mode, playlist_set_sort_mode);
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_dropdown_right_thumbnail_mode)
{
    (void)entry_idx;
    if (set_mode(idx, true, get_right_mode, set_right_mode) != 0)
        return -1;
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_dropdown_left_thumbnail_mode)
{
    (void)entry_idx;
    if (set_mode(idx, true, get_left_mode, set_left_mode) != 0)
        return -1;
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_dropdown_scan_system_name)
{
    (void)entry_idx;
    // Rows 0 and 1 are modes of their own. From row 2 on the mode is 2 and the row's text names
    // the system, so row 5 passes mode 2 with that text.
    manual_content_scan_set_system_name(idx <= 1 ? (int)idx : 2, path);
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_dropdown_scan_core_name)
{
    (void)entry_idx;
    // Row 0 passes mode 0 without a name; every other row passes mode 1 with the core name from
    // its text.
    manual_content_scan_set_core_name(idx == 0 ? 0 : 1, idx == 0 ? nullptr : path);
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_dropdown_disk_index)
{
    (void)path, (void)label, (void)type, (void)entry_idx;
    // The command takes a pointer to an unsigned, so the size_t row is first copied into a
    // variable of that type.
    unsigned index = (unsigned)idx;
    command_dispatch(COMMAND_DISK_INDEX, &index);
    size_t selection = 0;
    // Pops the drop-down level directly instead of going through cancel, then puts the selection
    // on the first row.
    menu_entries_pop_stack(&selection, false);
    menu_selection_set(0);
    return 0;
}

// The drop-down level's path holds the label id of the port setting it edits.
setting_entry_t *port_setting()
{
    // The path holds the id as decimal text. Callers check the result for null before using its
    // port.
    return setting_find_by_msg_id((uint32_t)std::strtoul(menu_cbs_top_path(), nullptr, 10));
}

// Applies a new device to one port everywhere it is kept: the settings, the port table, the
// run-ahead instance and the running core.
OK_FN(ok_dropdown_device_type)
{
    (void)entry_idx;
    setting_entry_t *setting = port_setting();
    settings_t *s = host_settings();
    if (!setting || !s)
        return -1;
    unsigned user = setting->index_offset;
    // The device number is read from the row's label, not its position, because device numbers
    // need not follow the order of the rows.
    unsigned device = (unsigned)std::strtoul(label ? label : "", nullptr, 10);
    // The port indexes the settings array below, so it is checked before the first write.
    if (user >= CONFIG_MAX_USERS)
        return -1;
    s->modified = true;
    s->uints.input_vantric_device[user] = device;
    // The port table is written for ports 0 to 15 only, whatever number of users the settings
    // allow.
    if (user < 16)
        core_port_devices()[user] = device;
    // The second core instance used for run-ahead needs the same device as the main one, or the
    // two would read input differently.
    runahead_secondary_set_port_device(user, device);
    frontend_state_t *st = frontend_state_get_ptr();
    // The core can be told only while its functions are loaded and it offers this one; otherwise
    // the choice just stays in the settings.
    if (st->core.symbols_inited && st->core.vexa_set_controller_port_device)
        st->core.vexa_set_controller_port_device(user, device);
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_dropdown_device_index)
{
    setting_entry_t *setting = port_setting();
    settings_t *s = host_settings();
    if (!setting || !s || setting->index_offset >= CONFIG_MAX_USERS)
        return -1;
    // Here the row's position itself is the joypad index, unlike the device type, which comes from
    // the label.
    s->uints.input_joypad_index[setting->index_offset] = (uint32_t)entry_idx;
    s->modified = true;
    return close_dropdown(path, label, type, idx);
}

OK_FN(ok_disk_cycle_tray)
{
    (void)path, (void)label, (void)type, (void)idx, (void)entry_idx;
    settings_t *s = host_settings();
    bool resume = s && s->bools.menu_insert_disk_resume;
    menu_cbs_ok_sound();
    // Read before the toggle, which changes this state; everything below depends on whether the
    // tray was open or closed at the start.
    bool was_open = tray_open();
    // True only when this press closes the tray and the game is resumed afterwards.
    bool notify = resume && was_open;
    if (!command_dispatch(COMMAND_DISK_EJECT_TOGGLE, &notify))
        return -1;
    // The tray has just been opened, so the menu stays and the selection moves to the second row.
    // Only closing the tray can resume the content.
    if (!was_open)
        menu_selection_set(1);
    else if (resume)
    {
        menu_cbs_ok_sound();
        command_dispatch(COMMAND_RESUME, nullptr);
    }
    return 0;
}

OK_FN(ok_disk_image_append)
{
    (void)label, (void)type, (void)idx, (void)entry_idx;
    menu_handle_t *menu = menu_handle_get();
    settings_t *s = host_settings();
    if (!menu)
        return -1;
    menu_cbs_ok_sound();
    // The top level's path is the folder being browsed. It is copied into a string before the
    // stack is flushed below.
    std::string dir = menu_cbs_top_path();
    std::string image;
    if (!dir.empty())
    {
        char joined[4096];
        // A row without a path of its own stands for the folder's path itself.
        if (path && *path)
            fill_pathname_join(joined, dir.c_str(), path, sizeof(joined));
        else
            std::snprintf(joined, sizeof(joined), "%s", dir.c_str());
        image = joined;
    }
    // The string outlives the call; the cast only drops const to fit the command's untyped
    // argument.
    command_dispatch(COMMAND_DISK_APPEND_IMAGE, (void *)image.c_str());
    menu_state_t *ms = menu_state_get_ptr();
    // Goes back through the browser levels to the disk options page, however deep the file was
    // found.
    if (ms->menu_list)
        menu_list_flush_stack(menu->driver_ctx, menu->userdata, ms, ms->menu_list,
                              "core_disk_options", 0);
    // With the tray still open the user stays on the disk page at its first row. With it closed,
    // the content resumes if the setting asks for it.
    if (tray_open())
        menu_selection_set(0);
    else if (s && s->bools.menu_insert_disk_resume)
    {
        menu_cbs_ok_sound();
        command_dispatch(COMMAND_RESUME, nullptr);
    }
    return 0;
}

OK_FN(ok_delete_playlist)
{
    (void)entry_idx;
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    // Removes the file on disk; the cached playlist object itself is not freed here.
    filestream_delete(pl->config.path);
    // The menu driver keeps a horizontal list that includes playlists, so it is asked to rebuild
    // it before the drop-down closes.
    menu_env_request_t req = {nullptr, MENU_ENV_RESET_HORIZONTAL_LIST};
    menu_driver_request(MENU_REQ_ENVIRONMENT, &req);
    return close_dropdown(path, label, type, idx);
}

// Starts the thumbnail download for a whole playlist. The row's label is the playlist's file name
// inside the playlist directory, so without that directory there is nothing to open.
OK_FN(ok_pl_thumbnails_updater_entry)
{
    (void)type, (void)idx, (void)entry_idx;
    settings_t *s = host_settings();
    if (!s || !*s->paths.playlist_directory)
        return -1;
    playlist_config_t config;
    fill_playlist_config(&config, s);
    // Must follow fill_playlist_config, which zeroes the whole record.
    fill_pathname_join(config.path, s->paths.playlist_directory, label ? label : "",
                       sizeof(config.path));
    task_push_pl_thumbnail_download(path, &config, s->paths.thumbnails_directory);
    return 0;
}

OK_FN(ok_download_pl_entry_thumbnails)
{
    (void)path, (void)label, (void)type, (void)idx, (void)entry_idx;
    playlist_t *pl = menu_playlist_get_cached();
    menu_handle_t *menu = menu_handle_get();
    if (!pl || !menu)
        return -1;
    // Stays an empty text when the menu driver has no operation that names the thumbnail system.
    char system[4096] = "";
    if (menu->driver_ctx && menu->driver_ctx->get_thumbnail_system)
        menu->driver_ctx->get_thumbnail_system(menu->userdata, system, sizeof(system));
    // The entry is the one the menu remembered, since this callback's own index is the row of the
    // download action and not of the playlist entry.
    task_push_pl_entry_thumbnail_download(system, pl, menu->playlist_entry_index, true, false);
    return 0;
}

OK_FN(ok_playlist_reset_cores)
{
    (void)path, (void)label, (void)type, (void)idx, (void)entry_idx;
    playlist_t *pl = menu_playlist_get_cached();
    // The task gets the playlist's configuration, so a playlist without a file path is refused
    // here.
    if (!pl || !*pl->config.path)
        return -1;
    task_push_pl_manager_reset_cores(&pl->config);
    return 0;
}

OK_FN(ok_playlist_clean)
{
    (void)path, (void)label, (void)type, (void)idx, (void)entry_idx;
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl || !*pl->config.path)
        return -1;
    task_push_pl_manager_clean_playlist(&pl->config);
    return 0;
}

// The playlist entry actions that hand the entry's file to the mixer.
int add_to_mixer(size_t entry_idx, bool play)
{
    // Only a missing playlist gives -1. An entry without a path, or whose file no longer exists,
    // is skipped and still returns 0.
    playlist_t *pl = menu_playlist_get_cached();
    if (!pl)
        return -1;
    const playlist_entry *entry = playlist_get_index(pl, entry_idx);
    if (entry && entry->path && filestream_exists(entry->path))
    {
        if (play)
            audio_mixer_task_push_load_and_play(entry->path);
        else
            audio_mixer_task_push_load(entry->path, nullptr, false, 0, 0);
    }
    return 0;
}
OK_FN(ok_add_to_mixer)
{
    (void)path, (void)label, (void)type, (void)idx;
    return add_to_mixer(entry_idx, false);
}
OK_FN(ok_add_to_mixer_and_play)
{
    (void)path, (void)label, (void)type, (void)idx;
    return add_to_mixer(entry_idx, true);
}

// Runs when the rename dialog closes. It looks up the cached playlist again and checks the
// remembered row against its count, as either may have changed meanwhile. Empty text keeps the old
// title.
void rename_done(void *, const char *text)
{
    playlist_t *pl = menu_playlist_get_cached();
    size_t idx = menu_input_dialog_get_kb_idx();
    if (text && *text && pl && idx < pl->count)
    {
        // A shallow copy keeps the entry's other fields, so the update differs from the stored
        // entry in the label alone.
        playlist_entry entry = pl->entries[idx];
        entry.label = (char *)text;
        playlist_update(pl, idx, &entry);
        playlist_write_file(pl);
    }
    // Reached on every path, so the dialog also ends when nothing was renamed.
    menu_input_dialog_end();
}
} // namespace

int entry_ok_rename_entry(const char *, const char *label, unsigned type, size_t, size_t entry_idx)
{
    menu_input_ctx_line_t line{};
    line.label = "Rename Title";
    line.label_setting = label;
    line.type = type;
    // Kept by the dialog while the user types; rename_done reads it back as the entry to change.
    line.idx = (unsigned)entry_idx;
    line.cb = rename_done;
    return menu_input_dialog_start(&line) ? 0 : -1;
}

// Chooses the callback for entries identified by a label id, and returns null for an id the table
// does not hold. A new action needs only a row here.
menu_ok_fn menu_ok_playlist_by_label(uint32_t id)
{
    static const struct
    {
        uint32_t id;
        menu_ok_fn fn;
    } rows[] = {{MSG_ID_KEY_DELETE_PLAYLIST, ok_delete_playlist},
                {MSG_ID_KEY_DOWNLOAD_PL_ENTRY_THUMBNAILS, ok_download_pl_entry_thumbnails},
                {MSG_ID_KEY_PLAYLIST_MANAGER_RESET_CORES, ok_playlist_reset_cores},
                {MSG_ID_KEY_PLAYLIST_MANAGER_CLEAN_PLAYLIST, ok_playlist_clean},
                {MSG_ID_KEY_AUDIO_ADD_TO_MIXER, ok_add_to_mixer},
                {MSG_ID_KEY_AUDIO_ADD_TO_MIXER_AND_PLAY, ok_add_to_mixer_and_play},
                {MSG_ID_KEY_RENAME_ENTRY, entry_ok_rename_entry}};
    for (const auto &row : rows)
        if (row.id == id)
            return row.fn;
    return nullptr;
}

// Chooses the callback by entry type where the label cannot tell: rows of the device list carry a
// device number there, and thumbnail rows a file name. An unlisted type gives null.
menu_ok_fn menu_ok_playlist_by_type(unsigned type)
{
    switch (type)
    {
        case 101:
            return ok_pl_thumbnails_updater_entry;
        case 120:
            return ok_dropdown_resolution;
        case 123:
            return ok_dropdown_num_passes;
        case 124:
            return ok_dropdown_default_core;
        case 125:
            return ok_dropdown_label_display_mode;
        case 126:
            return ok_dropdown_right_thumbnail_mode;
        case 127:
            return ok_dropdown_left_thumbnail_mode;
        case 128:
            return ok_dropdown_sort_mode;
        case 129:
            return ok_dropdown_scan_system_name;
        case 130:
            return ok_dropdown_scan_core_name;
        case 131:
            return ok_dropdown_disk_index;
        case 132:
            return ok_dropdown_device_type;
        case 133:
            return ok_dropdown_device_index;
        case 1404:
            return ok_disk_cycle_tray;
        default:
            return nullptr;
    }
}

// The implementation sits in the unnamed namespace and cannot be called from other sources, so
// this function with external linkage forwards to it.
int entry_ok_disk_image_append(const char *path, const char *label, unsigned type, size_t idx,
                               size_t entry_idx)
{
    return ok_disk_image_append(path, label, type, idx, entry_idx);
}
