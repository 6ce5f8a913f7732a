// The OK binder of the outer entries and the pieces their actions share.
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/audio/audio_mixer.h"
#include "6_menu/callbacks/menu_cbs_ok_internal.h"
#include "6_menu/callbacks/menu_cbs_ok_more.h"
#include "6_menu/lists/menu_lists.h"

namespace
{
enum
{
    MIXER_SLOT_MENU_OK = 16
};

// Download, update, netplay and platform entries by label id.
const struct
{
    // Several ids may share one action, as the pack updates do. The table passes no id on, so such
    // an action has only its ordinary arguments to tell the entries apart.
    uint32_t id;
    menu_ok_fn fn;
} k_outer_by_label[] = {
    {MSG_ID_KEY_CORE_UPDATER_LIST, entry_ok_core_updater_list},
    {MSG_ID_KEY_DOWNLOAD_CORE_CONTENT, entry_ok_download_core_content},
    {MSG_ID_KEY_DOWNLOAD_CORE_CONTENT_DIRS, entry_ok_download_core_content_dirs},
    {MSG_ID_KEY_THUMBNAILS_UPDATER_LIST, entry_ok_thumbnails_updater_list},
    {MSG_ID_KEY_UPDATE_INSTALLED_CORES, entry_ok_update_installed_cores},
    {MSG_ID_KEY_UPDATE_ASSETS, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_AUTOCONFIG_PROFILES, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_CHEATS, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_CORE_INFO_FILES, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_DATABASES, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_OVERLAYS, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_CG_SHADERS, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_GLSL_SHADERS, entry_ok_update_pack},
    {MSG_ID_KEY_UPDATE_SLANG_SHADERS, entry_ok_update_pack},
    {MSG_ID_KEY_CONNECT_ROOM, entry_ok_netplay_connect_room},
    {MSG_ID_KEY_REFRESH_ROOMS, entry_ok_netplay_refresh_rooms},
    {MSG_ID_KEY_DISCONNECT_WIFI, entry_ok_wifi_disconnect},
    {MSG_ID_KEY_FILE_ACCESS_SETTINGS_OPEN, entry_ok_file_access_settings},
};

// Entries appended by label text that reach these actions: matched by their label keys.
const uint32_t k_by_text[] = {
    MSG_ID_KEY_CHEAT_APPLY_CHANGES, MSG_ID_KEY_CHEAT_FILE_SAVE_AS, MSG_ID_KEY_REMAP_FILE_SAVE_CORE,
    MSG_ID_KEY_REMAP_FILE_SAVE_CONTENT_DIR, MSG_ID_KEY_REMAP_FILE_SAVE_GAME};

// The first family that knows the id wins, and the table above goes before them all. An id added
// to two places is therefore served by the earlier one, and the later row is never reached. Null
// comes back only when the last family has no action either.
menu_ok_fn by_label(uint32_t id)
{
    for (const auto &row : k_outer_by_label)
        if (row.id == id)
            return row.fn;
    if (menu_ok_fn fn = menu_ok_remap_by_label(id))
        return fn;
    if (menu_ok_fn fn = menu_ok_mixer_by_label(id))
        return fn;
    if (menu_ok_fn fn = menu_ok_playlist_by_label(id))
        return fn;
    return menu_ok_choice_by_label(id);
}

// The fixed types in the switch take precedence over the families. Mixer is asked before remap
// here, the reverse of the label search, so a type claimed by both would go to the mixer.
menu_ok_fn by_type(unsigned type)
{
    switch (type)
    {
        case 24:
            return entry_ok_core_updater_entry;
        case 25:
            return entry_ok_download_url;
        case 26:
            return entry_ok_core_content_download;
        case 28:
            return entry_ok_thumbnail_pack_download;
        case 104:
            return entry_ok_sideload_core;
        case 178:
            return entry_ok_bluetooth_device;
        case 179:
            return entry_ok_wifi_network;
        case 184:
            return entry_ok_netplay_lan_host;
        default:
            break;
    }
    if (menu_ok_fn fn = menu_ok_mixer_by_type(type))
        return fn;
    if (menu_ok_fn fn = menu_ok_remap_by_type(type))
        return fn;
    if (menu_ok_fn fn = menu_ok_playlist_by_type(type))
        return fn;
    return menu_ok_choice_by_type(type);
}
} // namespace

// Goes from the most specific match to the least: the disk-append case, then the label id, then
// known label text, and last the entry type. The first case needs an entry without an id, so a
// labelled row in that same browser still gets its own action.
menu_ok_fn menu_ok_more_lookup(uint32_t label_id, const char *label, const char *menu_label,
                               unsigned type)
{
    // Files picked in the disk-append browser (a scan's file choice comes first).
    if (type == 1 && !label_id && menu_label && std::strcmp(menu_label, "disk_image_append") == 0 &&
        file_browser_mode_get() != 3)
        return entry_ok_disk_image_append;
    // An id without an action falls through to the type lookup; its label text is not tried, as
    // text is compared only for entries that have no id.
    if (label_id)
    {
        if (menu_ok_fn fn = by_label(label_id))
            return fn;
    }
    else if (label)
    {
        // Turns matching text back into its id and reuses the label search. That result is final,
        // even if null, so a text match never falls back to the type. Text that matches none of
        // these keys does go on to the type.
        for (uint32_t id : k_by_text)
            if (std::strcmp(msg_label_key_get(id), label) == 0)
                return by_label(id);
    }
    return by_type(type);
}

// Stores an action only when one is found. On -1 the entry's cb_ok is untouched, so a binding made
// earlier stays in force.
int menu_entry_bind_ok_more(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label,
                            unsigned type)
{
    if (!cbs)
        return -1;
    menu_ok_fn fn = menu_ok_more_lookup(cbs->label_msg_id, label, menu_label, type);
    if (!fn)
        return -1;
    cbs->cb_ok = fn;
    return 0;
}

const char *menu_cbs_top_path(void)
{
    // An empty stack, or a top entry without a path, gives "" so callers can use the result
    // without a null check. Otherwise the pointer is to the entry's own text, not a copy, and must
    // not be kept across a change of the stack.
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !stack->size || !stack->list[stack->size - 1].path)
        return "";
    return stack->list[stack->size - 1].path;
}

void menu_cbs_ok_sound(void)
{
    // Both switches must be on: the one for menu audio as a whole and the one for the OK sound.
    settings_t *s = host_settings();
    if (!s || !s->bools.audio_enable_menu || !s->bools.audio_enable_menu_ok)
        return;
    // The keep callback is set again before each play, in contrast to the remove callback used for
    // music streams, because this sound has to stay loaded for the next OK.
    audio_mixer_set_stream_stop_cb(MIXER_SLOT_MENU_OK, audio_mixer_on_stop_keep);
    audio_mixer_play_stream(MIXER_SLOT_MENU_OK, AUDIO_STREAM_STATE_PLAYING);
}

// Called after an action has changed what the list should show. It makes two separate requests,
// one for the refresh and one that sets prevent-populate; the flag is passed by address because
// the request takes a pointer.
void menu_cbs_refresh_prevent_populate(void)
{
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
}

// Fixes every argument except the text and the duration, so the short notices of the OK actions
// are all pushed in the same way.
void menu_cbs_osd(const char *msg, unsigned frames)
{
    osd_msg_push(msg, 1, frames, true, nullptr, 0, 0);
}
