// Start callbacks: "reset to default" of the entry's value.
#include <cstdio>

#include "audio/audio_mixer.h"
#include <string>

#include <file/file_path.h>

#include "core_info/core_info.h"
#include "log/log.h"
#include "menu/callbacks/menu_cbs.h"
#include "menu/settings/setting_entry.h"
#include "messages/messages.h"
#include "quorvane/command.h"
#include "quorvane/host_config.h"
#include "quorvane/osd_msg.h"

// Carries out the Start action on menu entries: entry_start_default passes it to the setting of
// the selected entry, while the other callbacks write a fixed value, close the content, unlock a
// core or open a list. The two bind functions put a callback into an entry's cb_start, one
// choosing by label id and the other by type, and return -1 with cb_start unchanged when no case
// fits. Callbacks that change what the list shows end by requesting a refresh.
int entry_start_default(const char *, const char *, unsigned type, size_t, size_t)
{
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t sel = menu_state_get_ptr()->selection_ptr;
    // The selection index can lie past the end of the list, for example 5 in a list of 5 entries;
    // that counts as nothing to reset, not as a failure.
    if (!list || sel >= list->size)
        return 0;
    const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)list->list[sel].actiondata;
    if (!cbs || !cbs->setting)
        return 0;
    int ret = setting_action_dispatch((setting_entry_t *)cbs->setting, type, MENU_ACTION_START);
    // A -1 from the setting is turned into 0, so a setting that does not handle Start is not
    // reported as an error; other results pass through.
    return ret == -1 ? 0 : ret;
}

static int entry_start_playlist_manager(const char *path, const char *label, unsigned type,
                                        size_t idx, size_t entry_idx)
{
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, 81);
}

static void refresh_prevent_populate(void)
{
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
}

static void set_setting_text(const char *name, const char *value)
{
    // An unknown name is skipped silently, so the callbacks using this return 0 whether or not the
    // setting exists.
    if (setting_entry_t *s = setting_find_by_name(name))
        setting_set_from_string(s, value);
}

static int entry_start_netplay_mitm_server(const char *, const char *, unsigned, size_t, size_t)
{
    host_settings()->modified = true;
    set_setting_text("netplay_mitm_server", "nyc");
    return 0;
}

static int entry_start_shader_watch_files(const char *, const char *, unsigned, size_t, size_t)
{
    set_setting_text("video_shader_watch_files", "false");
    return 0;
}

static int entry_start_load_core(const char *, const char *, unsigned, size_t, size_t)
{
    settings_t *s = host_settings();
    if (s && s->bools.audio_enable_menu && s->bools.audio_enable_menu_ok)
        audio_mixer_play_stream(16, 2);
    // The result is kept until after the refresh, so the list is refreshed whether or not the
    // content could be closed.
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
    // A core that is not locked needs no work: the callback succeeds without a message or a
    // refresh.
    if (!core_info_get_core_lock(path, true))
        return 0;
    bool ok = core_info_set_core_lock(path, false);
    if (!ok)
    {
        core_info_list_t *cores = nullptr;
        // The core list is consulted just to name the core in the message. If the list, the core
        // or its display name is missing, the file name from the path is used.
        const core_info_t *info =
            core_info_get_list(&cores) && cores ? core_info_find(cores, path) : nullptr;
        std::string name = info && info->display_name ? info->display_name : path_basename(path);
        char msg[4096];
        // A long name is cut to fit the buffer, terminator included, so the message stays a valid
        // string.
        std::snprintf(msg, sizeof(msg), "%s%s", "Failed to unlock core: ", name.c_str());
        log_error("%s\n", msg);
        osd_msg_push(msg, 1, 100, true, nullptr, 0, 0);
    }
    // Runs after a failed unlock too, so the entry is redrawn from the lock state that is actually
    // in force.
    refresh_prevent_populate();
    return ok ? 0 : -1;
}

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
        default:
            // The other resets belong to the values they reset and are bound with them.
            return -1;
    }
}

int menu_entry_bind_start_by_type(menu_entry_callbacks_t *cbs, unsigned type)
{
    if (!cbs)
        return -1;
    // These entries are recognised by type alone; their label id plays no part here.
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
