// The OK binder of the outer entries and the pieces their actions share.
#include <cstring>

#include "audio/audio_mixer.h"
#include "configuration/configuration.h"
#include "menu/callbacks/menu_cbs_ok_internal.h"
#include "menu/callbacks/menu_cbs_ok_more.h"
#include "menu/menu_lists.h"
#include "messages/messages.h"
#include "quorvane/host_config.h"
#include "quorvane/osd_msg.h"

namespace
{
// Finds the OK action of a menu entry and stores it in the entry's callbacks, trying the label id
// first, then the label text, then the numeric type. menu_entry_bind_ok_more hands the entry's
// fields to menu_ok_more_lookup, which goes through by_key or by_type. Both consult the cases
// listed here before asking the remap, mixer, playlist and choice lookups, and a null answer means
// the next lookup gets its turn. The remaining functions are helpers for the actions: the path on
// top of the menu stack, the OK sound, a list refresh and an on-screen message.
enum
{
    MIXER_SLOT_MENU_OK = 16
};

// Download, update, netplay and platform entries by label key.
const struct
{
    const char *key;
    menu_ok_fn fn;
} k_outer_by_key[] = {
    {"core_updater_list", entry_ok_core_updater_list},
    {"download_core_content", entry_ok_download_core_content},
    {"download_core_content_dirs", entry_ok_download_core_content_dirs},
    {"thumbnails_updater_list", entry_ok_thumbnails_updater_list},
    {"update_installed_cores", entry_ok_update_installed_cores},
    {"update_assets", entry_ok_update_pack},
    {"update_autoconfig_profiles", entry_ok_update_pack},
    {"update_cheats", entry_ok_update_pack},
    {"update_core_info_files", entry_ok_update_pack},
    {"update_databases", entry_ok_update_pack},
    {"update_overlays", entry_ok_update_pack},
    {"update_cg_shaders", entry_ok_update_pack},
    {"update_glsl_shaders", entry_ok_update_pack},
    {"update_slang_shaders", entry_ok_update_pack},
    {"connect_room", entry_ok_netplay_connect_room},
    {"refresh_rooms", entry_ok_netplay_refresh_rooms},
    {"disconnect_wifi", entry_ok_wifi_disconnect},
};

// Entries appended by label text that reach these actions.
const char *const k_by_text[] = {"cheat_apply_changes", "cheat_file_save_as", "remap_file_save_core",
                                 "remap_file_save_content_dir", "remap_file_save_game"};

menu_ok_fn by_key(const char *key)
{
    // The literal text "null" counts as no key, so such a label ends here and none of the later
    // lookups see it.
    if (!key || !*key || std::strcmp(key, "null") == 0)
        return nullptr;
    for (const auto &row : k_outer_by_key)
        if (std::strcmp(row.key, key) == 0)
            return row.fn;
    // The first lookup that answers wins, so a key listed in k_outer_by_key hides the same key in
    // the remap, mixer, playlist or choice lookups.
    if (menu_ok_fn fn = menu_ok_remap_by_key(key))
        return fn;
    if (menu_ok_fn fn = menu_ok_mixer_by_key(key))
        return fn;
    if (menu_ok_fn fn = menu_ok_playlist_by_key(key))
        return fn;
    return menu_ok_choice_by_key(key);
}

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

menu_ok_fn menu_ok_more_lookup(uint32_t label_id, const char *label, const char *menu_label, unsigned type)
{
    // Files picked in the disk-append browser (a scan's file choice comes first).
    if (type == 1 && !label_id && menu_label && std::strcmp(menu_label, "disk_image_append") == 0 &&
        file_browser_mode_get() != 3)
        return entry_ok_disk_image_append;
    // A nonzero label id shuts out the label text: when neither the id nor its key finds an
    // action, the type decides next, not the text.
    if (label_id)
    {
        if (label_id == 1322)
            return entry_ok_file_access_settings;
        if (menu_ok_fn fn = menu_ok_remap_by_id(label_id))
            return fn;
        if (menu_ok_fn fn = by_key(msg_label_key_get(label_id)))
            return fn;
    }
    else if (label)
    {
        // A text outside k_by_text falls through to the type even when it is a known key, as
        // "update_cheats" is. A listed text returns whatever by_key finds, null included, without
        // trying the type.
        for (const char *text : k_by_text)
            if (std::strcmp(text, label) == 0)
                return by_key(label);
    }
    return by_type(type);
}

int menu_entry_bind_ok_more(menu_entry_callbacks_t *cbs, const char *label, const char *menu_label, unsigned type)
{
    if (!cbs)
        return -1;
    menu_ok_fn fn = menu_ok_more_lookup(cbs->label_msg_id, label, menu_label, type);
    // On failure cb_ok is left as it was, so an earlier binding survives a -1.
    if (!fn)
        return -1;
    cbs->cb_ok = fn;
    return 0;
}

const char *menu_cbs_top_path(void)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    // An empty stack or an entry without a path gives "", so callers can use the result without a
    // null check. Otherwise the pointer is the stack entry's own string, not a copy.
    if (!stack || !stack->size || !stack->list[stack->size - 1].path)
        return "";
    return stack->list[stack->size - 1].path;
}

void menu_cbs_ok_sound(void)
{
    settings_t *s = host_settings();
    if (!s || !s->bools.audio_enable_menu || !s->bools.audio_enable_menu_ok)
        return;
    // The stop callback is set before playback starts, so it is already in place however soon the
    // sound ends.
    audio_mixer_set_stream_stop_cb(MIXER_SLOT_MENU_OK, audio_mixer_on_stop_keep);
    audio_mixer_play_stream(MIXER_SLOT_MENU_OK, AUDIO_STREAM_STATE_PLAYING);
}

void menu_cbs_refresh_prevent_populate(void)
{
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
}

void menu_cbs_osd(const char *msg, unsigned frames)
{
    osd_msg_push(msg, 1, frames, true, nullptr, 0, 0);
}
