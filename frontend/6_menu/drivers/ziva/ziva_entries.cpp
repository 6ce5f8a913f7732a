// Entries: the node every list entry gets, its icon by entry type and label, the value kind of a
// filled entry, the playlist icons of the playlists tab and the loading of the icon set.
#include "6_menu/drivers/ziva/ziva.h"

#include "2_catalogues/content_aids/runtime_log.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <lists/dir_list.h>
#include <lists/string_list.h>
#include <log/log.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"

namespace
{

// Gives menu entries their icons, values and thumbnails, and manages the textures behind them.
// ziva_list_insert attaches a heap node to a list slot and stores an icon kind and index there
// instead of a texture, trying the entry type first and the label second; ziva_list_clear frees
// those nodes. Playlist icons need two steps in order: ziva_playlist_icons_build collects the
// names, then ziva_icons_load loads their textures. ziva_entries_update advances the thumbnails
// and, in the desktop view, drives the status bar, whose delay and fade state lives in the handle.
// ziva_list_push fills two menu lists itself and declines other kinds with -1.
int icon_by_name(const char *file)
{
    for (int i = 0; i < ZIVA_ICON_COUNT; i++)
        if (std::strcmp(ziva_icon_files[i], file) == 0)
            return i;
    return -1;
}

// One row covers an inclusive range of entry types. The table is searched from the top and the
// first matching row wins, so a range added above another hides the types they share.
struct type_icon
{
    unsigned first, last;
    // A null icon is an answer in itself: the search ends with "no icon" and the label is not
    // tried. A type without a row does go on to the label.
    const char *icon; // null: no icon
};

const type_icon type_icons[] = {
    {1, 1, "file.png"},
    {20, 20, "file.png"},
    {26, 26, "file.png"},
    {2, 2, "folder.png"},
    {25, 25, "folder.png"},
    {3, 3, "parent_directory.png"},
    {6, 6, "cores.png"},
    {24, 24, "cores.png"},
    {116, 116, "cores.png"},
    {156, 156, "cores.png"},
    {164, 164, "cores.png"},
    {28, 28, "image.png"},
    {101, 101, "image.png"},
    {30, 30, "database.png"},
    {31, 31, "settings.png"},
    {153, 153, "settings.png"},
    {181, 183, "settings.png"},
    {40, 40, "video.png"},
    {41, 41, "music.png"},
    {152, 152, "core_options.png"},
    {165, 165, "remove.png"},
    {10452, 10452, "remove.png"},
    {10454, 10455, "remove.png"},
    {10457, 10457, "remove.png"},
    {10459, 10459, "remove.png"},
    {10439, 10441, "disk.png"},
    {10449, 10449, "save_state.png"},
    {10456, 10456, "save_state.png"},
    {10458, 10458, "save_state.png"},
    {10450, 10450, "load_state.png"},
    {10460, 10460, "undo_save_state.png"},
    {32, 32, nullptr},
    {119, 131, nullptr},
    {134, 145, nullptr},
    {10451, 10451, nullptr},
    {10453, 10453, nullptr},
    {65535, 65535, nullptr},
};

// Maps a group of labels to one icon file. Adjacent string literals join without a separator, so a
// literal needs a '|' at its end unless the label really continues in the next one, as "playlist_"
// and "manager_clean_playlist" do. The first row holding a label wins.
struct label_icon
{
    const char *icon;
    const char *labels;
};

// Labels separated by '|'.
const label_icon label_icons[] = {
    {"information.png",
     "information_list|system_information|no_core_information_available|no_items|"
     "no_core_options_available|information|menu_label_no_settings_found|"
     "menu_label_no_presets_found"},
    {"database.png", "database_manager_list|cursor_manager_list"},
    {"image.png", "goto_images"},
    {"music.png", "goto_music"},
    {"video.png", "goto_video|quick_menu_show_start_recording|quick_menu_show_start_streaming"},
    {"scan.png", "scan_this_directory"},
    {"history.png", "load_recent"},
    {"help.png", "help_list"},
    {"restart.png", "restart_content"},
    {"resume.png", "resume_content"},
    {"close.png", "unload_core"},
    {"core_cheat_options.png", "core_cheat_options"},
    {"controls.png", "core_input_remapping_options"},
    {"shaders.png", "shader_options"},
    {"cores.png", "load_core|core_information"},
    {"run.png", "collection"},
    {"add_to_favorites.png", "favorites_add|favorites_add_playlist|goto_favorites"},
    {"rename.png", "rename_entry|reset_core_association|playlist_manager_reset_cores|playlist_"
                   "manager_clean_playlist"},
    {"add_to_mixer.png",
     "audio_add_to_mixer|audio_add_to_mixer_and_play|audio_add_to_mixer_and_collection|"
     "audio_add_to_mixer_and_collection_and_play"},
    {"start_core.png", "start_core|collection_music|subsystem_load"},
    {"load_state.png", "loadstate|switch_installed_cores_pfd"},
    {"eject.png", "disk_tray_eject|disk_tray_insert"},
    {"disk.png", "disk_image_append|load_disc|dump_disc|disc_information|core_disk_options"},
    {"save_state.png",
     "savestate|save_current_config_override_core|save_current_config_override_content_dir|"
     "quick_menu_override_options|save_current_config_override_game"},
    {"undo_load_state.png", "undoloadstate"},
    {"undo_save_state.png", "undosavestate"},
    {"state_slot.png", "state_slot"},
    {"take_screenshot.png", "take_screenshot"},
    {"configurations.png",
     "configurations|reset_to_default_config|save_current_config|save_new_config|"
     "configurations_list"},
    {"load_content.png", "load_content|subsystem_settings|subsystem_add"},
    {"remove.png", "delete_entry|delete_playlist"},
    {"netplay.png", "netplay|network_hosting_settings|network_information"},
    {"quickmenu.png", "quick_menu"},
    {"update.png",
     "online_updater|update_core_info_files|update_installed_cores|update_autoconfig_profiles|"
     "update_assets|update_cheats|update_databases|update_overlays|update_cg_shaders|"
     "update_glsl_shaders|update_slang_shaders"},
    {"add.png", "scan_directory|scan_file|manual_content_scan_list|add_content"},
    {"quit.png", "quit_quorvane|restart_quorvane"},
    {"settings.png",
     "menu_file_browser_settings|driver_settings|video_settings|video_output_settings|"
     "video_synchronization_settings|video_fullscreen_mode_settings|video_windowed_mode_settings|"
     "video_scaling_settings|audio_settings|audio_output_settings|audio_resampler_settings|"
     "audio_synchronization_settings|audio_mixer_settings|menu_sounds|input_settings|input_menu_"
     "settings|"
     "input_haptic_feedback_settings|input_turbo_fire_settings|latency_settings|input_hotkey_binds|"
     "core_settings|"
     "configuration_settings|sideload_core|crt_switchres_settings|saving_settings|logging_settings|"
     "frame_throttle_settings|recording_settings|onscreen_display_settings|user_interface_settings|"
     "ai_service_settings|accessibility_settings|power_management_settings|achievement_list|"
     "dedoz_achievements_settings|youtube|twitch|facebook|bluetooth_settings|wifi_settings|network_"
     "settings|"
     "Search for and connect to netplay hosts on the local "
     "network.|system_services_settings|playlist_settings|"
     "user_settings|directory_settings|privacy_settings|midi_settings|menu_views_settings|"
     "quick_menu_views_settings|settings_views_settings|menu_settings|onscreen_overlay_settings|"
     "onscreen_notifications_settings|onscreen_notifications_views_settings|accounts_list|rewind_"
     "settings|"
     "frame_time_counter_settings|dedoz_achievements|core_updater_list|thumbnails_updater_list|"
     "pl_thumbnails_updater_list|updater_settings|download_core_content_dirs|set_core_association|"
     "video_shader_preset_save|video_shader_preset_save_as|video_shader_preset_remove|shader_apply_"
     "changes|"
     "cheat_apply_changes|video_shader_preset|refresh_rooms|menu_netplay_enable_client|menu_"
     "netplay_enable_host|"
     "remap_file_load|remap_file_save_core|remap_file_save_content_dir|remap_file_save_game|cheat_"
     "start_or_cont|"
     "video_shader_num_passes|cheat_file_load|cheat_file_load_append|cheat_file_save_as|cheat_"
     "reload_cheats|"
     "cheat_add_new_top|cheat_add_new_bottom|cheat_delete_all|cheat_add_new_after|cheat_add_new_"
     "before|"
     "cheat_copy_after|cheat_copy_before|cheat_delete|video_shader_parameters|playlist_manager_"
     "list|"
     "core_manager_list|settings"},
};

// Searches for the label as a whole item of the list. With "load_core|core_information", the label
// "core" finds nothing, because its length 4 differs from both item lengths, 9 and 16.
bool in_bar_list(const char *labels, const char *label)
{
    const size_t n = std::strlen(label);
    const char *p = labels;
    while (*p)
    {
        const char *end = std::strchr(p, '|');
        const size_t len = end ? (size_t)(end - p) : std::strlen(p);
        // The length has to be compared as well: strncmp over n characters alone would accept
        // "information" at the start of "information_list".
        if (len == n && std::strncmp(p, label, n) == 0)
            return true;
        // The last item has no '|' behind it, so there is nothing left to step to.
        if (!end)
            break;
        p = end + 1;
    }
    return false;
}

// "%d_input_binds_list" for a user number 1 to 16.
bool is_user_binds_label(const char *label)
{
    const size_t n = std::strlen(label);
    static const char suffix[] = "_input_binds_list";
    const size_t sl = sizeof(suffix) - 1;
    // The length test comes first, since label + n - sl would point before the string for a label
    // shorter than the suffix.
    if (n < sl || std::strcmp(label + n - sl, suffix) != 0)
        return false;
    char *end = nullptr;
    long user = std::strtol(label, &end, 10);
    // The number must be followed directly by the suffix. "12_input_binds_list" stops strtol at
    // the underscore and gives 12, while "3a_input_binds_list" stops at "a" and is refused. Signs
    // and leading zeros, which strtol would accept, are refused separately.
    if (end == label || std::strcmp(end, suffix) != 0 || label[0] == '0' || label[0] == '+' ||
        label[0] == '-')
        return false;
    return user >= 1 && user <= 16;
}

// Accepts both separators, whichever comes last: "a/b\c.vpl" gives "c.vpl". The result points into
// the argument, so it lives no longer than that string; a path ending in a separator gives an
// empty name.
const char *path_file_name(const char *path)
{
    const char *slash = std::strrchr(path, '/');
    const char *back = std::strrchr(path, '\\');
    if (back && (!slash || back > slash))
        slash = back;
    return slash ? slash + 1 : path;
}

// The value equals the label key of one message or the current language's text of another.
bool text_is(const char *v, unsigned key_id, unsigned text_id)
{
    const char *key = msg_label_key_get(key_id), *text = msg_text_get(text_id);
    // Null and empty message strings are skipped, so an empty message cannot match an empty value.
    return (key && *key && !std::strcmp(v, key)) || (text && *text && !std::strcmp(v, text));
}

// Handle 0 means "no texture". Resetting the handle after the release lets the free, load and
// unload paths call this repeatedly without releasing a texture twice.
void unload(uintptr_t *id)
{
    if (*id)
        video_driver_texture_unload(id);
    *id = 0;
}

} // namespace

// Has two different negative results. -1 means the type is known to have no icon, or its file name
// is not in ziva_icon_files; -2 means the table has no row for the type. ziva_list_insert tries
// the label only on -2, so type 125, inside 119 to 131, stays without an icon whatever its label
// is.
int ziva_icon_for_type(unsigned type)
{
    for (const type_icon &t : type_icons)
        if (type >= t.first && type <= t.last)
            return t.icon ? icon_by_name(t.icon) : -1;
    return -2;
}

// Tries the label table first, then the type range, then the single labels, and returns -1 when
// nothing fits. Unlike the type lookup it has no -2, as no further lookup follows it.
int ziva_icon_for_label(const char *label, unsigned type)
{
    if (!label)
        return -1;
    for (const label_icon &l : label_icons)
        if (in_bar_list(l.labels, label))
            return icon_by_name(l.icon);
    // Placed after the table, so a label listed there keeps its own icon even when its type falls
    // in this range.
    if (type >= 10403 && type <= 10419)
        return ZIVA_ICON_SETTINGS;
    if (!std::strcmp(label, "favorites") || !std::strcmp(label, "downloaded_file_detect_core_list"))
        return ZIVA_ICON_FOLDER;
    if (!std::strcmp(label, "playlists_tab"))
        return ZIVA_ICON_PLAYLIST;
    // 17 is the length of the suffix "_input_binds_list"; shorter labels cannot match, so the
    // parsing is skipped for them.
    if (std::strlen(label) >= 17 && is_user_binds_label(label))
        return ZIVA_ICON_SETTINGS;
    return -1;
}

// Fills the node of slot idx, reusing one that is already there. The slot must exist in the list
// beforehand, otherwise the call does nothing.
void ziva_list_insert(void *data, file_list *list, const char *path, const char *fullpath,
                      const char *label, size_t idx, unsigned type)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv || !list || idx >= list->size)
        return;
    zv->need_compute = true;
    ziva_node_t *node = (ziva_node_t *)list->list[idx].userdata;
    // The node comes from calloc and ziva_list_clear releases it with free, so no constructor or
    // destructor runs. Members of ziva_node_t must not depend on either.
    if (!node)
        node = (ziva_node_t *)std::calloc(1, sizeof(ziva_node_t));
    if (!node)
        return;
    // The thumbnails of a reused node are reset before the node is overwritten; afterwards their
    // old state could no longer be reached. A new node is all zero at this point.
    ziva_node_thumbnails_reset(node);
    *node = ziva_node_t{};
    settings_t *s = host_settings();
    if (s && s->bools.dudarozudi_icons_enable)
    {
        int icon = ziva_icon_for_type(type);
        // Type 38 has no row in the type table, so the lookup gave -2; it is handled here before
        // the label branch can take it. The general playlist icon stands unless a collected icon
        // has the same file name.
        if (type == 38)
        {
            icon = ZIVA_ICON_PLAYLIST;
            // The entry's path is the playlist file.
            const char *file = path_file_name(path && *path ? path : (fullpath ? fullpath : ""));
            // Slots of playlists that get no icon of their own have a null key and are passed
            // over.
            for (size_t i = 0; i < zv->playlist_icon_count; i++)
                if (zv->playlist_icons[i].key && !std::strcmp(zv->playlist_icons[i].key, file))
                {
                    node->icon_kind = ZIVA_ICON_KIND_PLAYLIST;
                    // The node keeps a position in playlist_icons, not a handle. Loading or
                    // unloading textures leaves it valid, but rebuilding that array can put
                    // another playlist at the same position.
                    node->icon_index = (unsigned)i;
                    // -3 marks a node whose icon kind is already set, so the texture step further
                    // down leaves it alone.
                    icon = -3;
                    break;
                }
        }
        else if (icon == -2)
        {
            icon = ziva_icon_for_label(label, type);
            if (icon < 0 && label && !std::strcmp(label, "explore_item"))
            {
                node->icon_kind = ZIVA_ICON_KIND_EXPLORE;
                icon = -3;
            }
        }
        // Negative results end here and leave the icon fields at the defaults of an empty node.
        if (icon >= 0 && icon < ZIVA_ICON_COUNT)
        {
            node->icon_kind = ZIVA_ICON_KIND_TEXTURE;
            node->icon_index = (unsigned)icon;
        }
    }
    list->list[idx].userdata = node;
}

// Releases the nodes but leaves the list's entries and size as they are. The pending loads are
// cancelled before the null check, so a call without a list still drops them.
void ziva_list_clear(file_list *list)
{
    // Thumbnail loads still running for the old list are dropped when they finish.
    thumbnail_cancel_pending();
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
    {
        ziva_node_thumbnails_reset((ziva_node_t *)list->list[i].userdata);
        std::free(list->list[i].userdata);
        // Cleared so that a second call, or an insert into the same slot, does not meet a freed
        // node.
        list->list[i].userdata = nullptr;
    }
}

// Decides how the value of an entry is drawn. The order matters: an empty value comes first, then
// the two switch texts, then the file type words, and the checkmark can replace any of these
// results.
unsigned ziva_value_kind(const ziva_handle_t *zv, const menu_entry_t *entry)
{
    const char *v = entry->value;
    if (!std::strcmp(entry->label, "cheevos_password"))
        v = entry->password_value;
    unsigned kind = ZIVA_VALUE_TEXT;
    if (!v[0])
        kind = ZIVA_VALUE_NONE;
    else if (text_is(v, 3367, 3366))
        kind = zv->icons[ZIVA_ICON_SWITCH_OFF] ? ZIVA_VALUE_SWITCH_OFF : ZIVA_VALUE_TEXT;
    else if (text_is(v, 3370, 3363))
        kind = zv->icons[ZIVA_ICON_SWITCH_ON] ? ZIVA_VALUE_SWITCH_ON : ZIVA_VALUE_TEXT;
    else
    {
        // For the listed type codes the value is not drawn at all. Ordinary values reach the
        // default case and keep the text kind set at the start.
        switch (file_type_from_hash(msg_hash_djb2(v)))
        {
            case 1:
            case 2:
            case 6:
            case 20:
            case 21:
            case 30:
            case 33:
            case 40:
            case 41:
            case 51:
                kind = ZIVA_VALUE_NONE;
                break;
            case 52:
                kind = entry->type == 19 ? ZIVA_VALUE_NONE : ZIVA_VALUE_TEXT;
                break;
            default:
                break;
        }
    }
    // Tested last and apart from the chain, so a checked entry in this type range shows its mark
    // even when its value is empty.
    if (entry->checked && entry->type >= 119 && entry->type <= 145)
        kind = ZIVA_VALUE_CHECKMARK;
    return kind;
}

// Tells whether a playlist file name gets an icon of its own. "content_history.vpl" ends in the
// history suffix and is refused, whereas "history.vpl", with 11 characters, is too short for the
// 12-character suffix and is accepted.
bool ziva_playlist_icon_wanted(const char *name)
{
    if (!name || !*name)
        return false;
    const size_t n = std::strlen(name);
    static const char hist[] = "_history.vpl";
    if (n > 11 && n >= sizeof(hist) - 1 && !std::strcmp(name + n - (sizeof(hist) - 1), hist))
        return false;
    return std::strcmp(name, "content_favorites.vpl") != 0;
}

// Frees textures, strings and array, and sets the count to zero, so it can be called again or on a
// handle without playlist icons. The textures have to go before the array that holds their
// handles.
void ziva_playlist_icons_free(ziva_handle_t *zv)
{
    for (size_t i = 0; i < zv->playlist_icon_count; i++)
    {
        unload(&zv->playlist_icons[i].texture);
        std::free(zv->playlist_icons[i].key);
        std::free(zv->playlist_icons[i].file);
    }
    std::free(zv->playlist_icons);
    zv->playlist_icons = nullptr;
    zv->playlist_icon_count = 0;
}

// Collects names only; the textures stay 0 until ziva_icons_load runs. The old set is freed before
// the settings are checked, so with playlist icons turned off the handle ends up empty rather than
// keeping stale icons.
void ziva_playlist_icons_build(ziva_handle_t *zv)
{
    ziva_playlist_icons_free(zv);
    settings_t *s = host_settings();
    if (!s || !s->bools.dudarozudi_icons_enable || !s->bools.dudarozudi_playlist_icons_enable ||
        !*s->paths.playlist_directory)
        return;
    string_list *files =
        dir_list_new(s->paths.playlist_directory, "vpl", false, false, false, false);
    if (!files)
        return;
    if (files->size)
        zv->playlist_icons =
            (ziva_playlist_icon_t *)std::calloc(files->size, sizeof(ziva_playlist_icon_t));
    if (zv->playlist_icons)
    {
        // The count covers all files found, including those skipped below. Their slots stay zeroed
        // by calloc, so code walking the array must expect null keys and files.
        zv->playlist_icon_count = files->size;
        for (size_t i = 0; i < files->size; i++)
        {
            const char *name = path_file_name(files->elems[i].data ? files->elems[i].data : "");
            if (!ziva_playlist_icon_wanted(name))
                continue;
            char icon[4096];
            strlcpy(icon, name, sizeof(icon));
            // Cuts at the last dot, so earlier dots survive: "A.B.vpl" becomes the key "A.B.vpl"
            // and the file "A.B.png".
            char *dot = std::strrchr(icon, '.');
            if (dot)
                *dot = '\0';
            strlcat(icon, ".png", sizeof(icon));
            // The name points into the directory list, which is freed at the end, so the slot
            // needs its own copy.
            zv->playlist_icons[i].key = strdup(name);
            zv->playlist_icons[i].file = strdup(icon);
        }
    }
    string_list_free(files);
}

// Loads the fixed icons and then those of the collected playlists. It can be repeated, because old
// textures are released before their handles are overwritten.
void ziva_icons_load(ziva_handle_t *zv)
{
    char dir[4096] = "";
    fill_pathname_app_special(dir, sizeof(dir), 8);
    // Collects failures so that the screen message appears once, however many files fail; the log
    // names them one by one.
    bool missing = false;
    for (int i = 0; i < ZIVA_ICON_COUNT; i++)
    {
        unload(&zv->icons[i]);
        unsigned w = 0, h = 0;
        // An empty directory counts as a failure for the icon, without trying to load it.
        if (!*dir || !display_load_texture_file(ziva_icon_files[i], dir, &zv->icons[i], 2, &w, &h))
        {
            zv->icons[i] = 0;
            log_warn("[ZIVA] Asset missing: %s%s%s\n", dir, "/", ziva_icon_files[i]);
            missing = true;
        }
    }
    if (missing)
    {
        osd_msg_push(msg_missing_assets(host_settings()->paths.assets_directory).c_str(), 1, 256,
                     false, nullptr, 0, 0);
    }
    if (!zv->playlist_icon_count)
        return;
    char pdir[4096] = "";
    fill_pathname_app_special(pdir, sizeof(pdir), 17);
    if (!*pdir)
        return;
    for (size_t i = 0; i < zv->playlist_icon_count; i++)
    {
        ziva_playlist_icon_t *p = &zv->playlist_icons[i];
        unload(&p->texture);
        unsigned w = 0, h = 0;
        // A playlist without a picture is not reported; its texture simply stays 0.
        if (p->file && !display_load_texture_file(p->file, pdir, &p->texture, 2, &w, &h))
            p->texture = 0;
    }
}

// Releases textures but keeps the playlist names, so ziva_icons_load can bring everything back
// without a rebuild.
void ziva_icons_unload(ziva_handle_t *zv)
{
    for (int i = 0; i < ZIVA_ICON_COUNT; i++)
        unload(&zv->icons[i]);
    for (size_t i = 0; i < zv->playlist_icon_count; i++)
        unload(&zv->playlist_icons[i].texture);
}

void ziva_node_thumbnails_reset(ziva_node_t *node)
{
    if (!node)
        return;
    thumbnail_reset(&node->primary);
    thumbnail_reset(&node->secondary);
    // Unknown status means that no picture has been asked for yet; ziva_entries_update relies on
    // this to tell when a new selection has made its requests.
    node->primary.status = node->secondary.status = THUMBNAIL_STATUS_UNKNOWN;
}

// Advances thumbnail loading by one step, using the animation clock's delta time. Views up to
// ZIVA_VIEW_PLAYLIST in the enum's order return at once, so that order is part of the logic.
void ziva_entries_update(ziva_handle_t *zv, file_list *list, size_t selection)
{
    if (!zv || !list || zv->view <= ZIVA_VIEW_PLAYLIST)
        return;
    settings_t *s = host_settings();
    playlist_t *playlist = menu_playlist_get_cached();
    const float delta = anim_get_ptr()->delta_time;
    const unsigned upscale = s ? s->uints.menu_thumbnail_upscale_threshold : 0;
    const bool on_demand = s && s->bools.network_on_demand_thumbnails;
    const bool any = list->size > 0;
    for (size_t i = 0; i < list->size; i++)
    {
        ziva_node_t *node = ziva_node_at(list, i);
        if (!node)
            break;
        // The playlist index of the entry, which may differ from its position i in the list.
        // Thumbnails and the status bar need this one, while visibility and selection compare i.
        const size_t index = list->list[i].entry_idx;
        bool visible = any && i >= zv->first_visible && i <= zv->last_visible;
        // The desktop view replaces the scroll range by two entries: the selected one and the one
        // whose pictures are still on show. Without the second, its pictures would count as out of
        // view during the change.
        if (zv->view == ZIVA_VIEW_DESKTOP)
            visible = i == selection || i == zv->dual_thumbnail_selection;
        if (zv->secondary_thumbnail)
            thumbnail_process_streams(zv->thumbnail_path_data, delta, playlist, index,
                                      &node->primary, &node->secondary, visible, upscale,
                                      on_demand);
        else
            thumbnail_process_stream(zv->thumbnail_path_data, delta, playlist, index,
                                     &node->primary, visible, upscale, on_demand);
        // The desktop side bar keeps the last pictures until those of the new selection are asked
        // for.
        if (zv->view == ZIVA_VIEW_DESKTOP && i == selection)
        {
            // Both statuses must have left unknown before the side bar moves to the new selection.
            if (node->primary.status != THUMBNAIL_STATUS_UNKNOWN &&
                node->secondary.status != THUMBNAIL_STATUS_UNKNOWN)
                zv->dual_thumbnail_selection = i;
            if (zv->status.enabled)
                ziva_status_bar_update(zv, index);
        }
    }
}

// Drops the pictures of one entry, but only if it is in view by the same rule of view and
// position, without the held desktop entry.
void ziva_refresh_thumbnail_image(void *data, unsigned i)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv || zv->view <= ZIVA_VIEW_PLAYLIST)
        return;
    file_list *list = menu_entries_get_selection_buf_ptr();
    ziva_node_t *node = ziva_node_at(list, i);
    if (!node)
        return;
    const bool shown = zv->view == ZIVA_VIEW_DESKTOP
                           ? (size_t)i == menu_state_get_ptr()->selection_ptr
                           : (size_t)i >= zv->first_visible && (size_t)i <= zv->last_visible;
    if (!shown)
        return;
    ziva_node_thumbnails_reset(node);
    // Set after the reset, so the reset cannot overwrite the timers.
    node->primary.delay_timer = node->secondary.delay_timer = zv->thumbnail_stream_delay;
}

// Returns 0 when the list has been filled here and -1 when it has not. The -1 paths leave before
// the list is emptied, so the caller gets it back untouched.
int ziva_list_push(void *, void *userdata, menu_list_info_t *info, unsigned kind)
{
    ziva_handle_t *zv = (ziva_handle_t *)userdata;
    settings_t *s = host_settings();
    if (!zv || !info || !info->list || !s)
        return -1;
    menu_list_filler b{info->list};
    switch (kind)
    {
        case MENU_LIST_MAIN_MENU:
        {
            // With the navigation bar the main tab is a flat list of actions: settings and
            // playlists have tabs of their own. Without the bar the menu core's main menu stands.
            if (!zv->last_show_nav_bar)
                return -1;
            menu_entries_request(MENU_ENTRIES_LIST_DEINIT, info->list);
            const frontend_state_t *st = frontend_state_get_ptr();
            // Both conditions are needed: a running core must be initialised and must not be the
            // dummy core. Otherwise the entries for starting or loading a core are offered in
            // place of the quick menu.
            const bool content = st->core_type != CORE_TYPE_DUMMY && st->is_inited;
            auto action = [&](const char *key) { b.setting(key, MENU_SETTING_FILTER_ACTION); };
            if (!content)
            {
                // As in the menu core's main menu: only a core that starts without content.
                if (st->path_core[0] && core_system_get()->supports_no_game)
                    action("start_core");
                if (menu_setting_on("menu_show_load_core"))
                    action("load_core");
            }
            else
                action("quick_menu");
            if (menu_setting_on("menu_show_load_content"))
            {
                action("load_content");
                if (menu_subsystem_count_nonzero())
                    action("subsystem_settings");
            }
            if (menu_setting_on("content_show_history"))
                action("load_recent");
            if (menu_setting_on("menu_show_load_disc"))
                action("load_disc");
            if (menu_setting_on("menu_show_dump_disc"))
                action("dump_disc");
            const struct
            {
                const char *key;
                // The setting that shows the row; with null the row is shown regardless, except
                // for "add_content", which has its own test below.
                const char *view;
            } rows[] = {{"online_updater", "menu_show_online_updater"},
                        {"add_content", nullptr},
                        {"netplay", "content_show_netplay"},
                        {"information_list", "menu_show_information"},
                        {"configurations_list", "menu_show_configurations"},
                        {"help_list", "menu_show_help"},
                        {"restart_quorvane", "menu_show_restart_quorvane"},
                        {"quit_quorvane", nullptr}};
            for (const auto &r : rows)
            {
                if (!std::strcmp(r.key, "add_content"))
                {
                    // This setting is a number with more than two possible values, so it is
                    // compared with 1 instead of being read as on or off.
                    if (menu_setting_uint("content_show_add_entry") == 1)
                        action(r.key);
                }
                else if (!r.view || menu_setting_on(r.view))
                    action(r.key);
            }
            info->need_push = true;
            return 0;
        }
        case MENU_LIST_LOAD_CONTENT:
            menu_entries_request(MENU_ENTRIES_LIST_DEINIT, info->list);
            b.fixed("favorites", "Start Directory", ENTRY_TYPE_FAVORITES);
            if (s->paths.core_assets_directory[0])
                b.fixed("downloaded_file_detect_core_list", "Downloads", ENTRY_TYPE_ACTION);
            // When the platform's drive list cannot be filled, the root directory is offered, so
            // browsing still has a starting point.
            if (frontend_driver_parse_drive_list(info->list, true) != 0)
                b.add("/", "detect_core_list_push_dir",
                      menu_msg_id_of_key("detect_core_list_push_dir"), ENTRY_TYPE_ACTION);
            b.fixed("menu_file_browser_settings", "File Browser", ENTRY_TYPE_ACTION);
            info->need_scroll_indices = true;
            info->need_push = true;
            return 0;
        default:
            return -1;
    }
}

// Called once per update with the playlist index of the selection. A new index clears the text and
// restarts the delay; once the delay has passed, the text is built a single time and faded in.
// Scrolling quickly therefore reads no runtime logs for entries passed on the way.
void ziva_status_bar_update(ziva_handle_t *zv, size_t i)
{
    if (!zv)
        return;
    uintptr_t tag = (uintptr_t)&zv->status.alpha;
    if (i != zv->status.selection)
    {
        // The address of alpha is the animation tag. A fade still running for the previous entry
        // is stopped before alpha is set to zero, or it would go on changing the value.
        anim_kill_by_tag(&tag);
        zv->status.cached = false;
        zv->status.selection = i;
        zv->status.delay_timer = 0.0f;
        zv->status.alpha = 0.0f;
        zv->status.text[0] = '\0';
    }
    else if (zv->status.cached)
        return;
    zv->status.delay_timer += anim_get_ptr()->delta_time;
    if (!(zv->status.delay_timer > zv->thumbnail_stream_delay))
        return;
    // Set before the playlist is checked, so an index without an entry is also settled once and
    // not tried again on later updates.
    zv->status.cached = true;
    playlist_t *playlist = menu_playlist_get_cached();
    if (!playlist || i >= playlist_size(playlist))
    {
        zv->status.text[0] = '\0';
        return;
    }
    const playlist_entry *e = playlist_get_index(playlist, i);
    // With runtime logging on, an entry whose runtime is not known yet reads its log once.
    const settings_t *s = host_settings();
    if (e && s && e->runtime_status == PLAYLIST_RUNTIME_UNKNOWN &&
        (s->bools.content_runtime_log || s->bools.content_runtime_log_aggregate))
    {
        runtime_log_update_playlist_entry(
            playlist, i, s->paths.runtime_log_directory, s->paths.playlist_directory,
            s->uints.playlist_sublabel_runtime_type == 0,
            s->uints.playlist_sublabel_last_played_style, s->uints.menu_timedate_date_separator);
        // Fetched again so that the texts below come from the entry as it stands after the log was
        // read.
        e = playlist_get_index(playlist, i);
    }
    const char *core = playlist_entry_core_name(playlist, e);
    if (!core)
        core = msg_text_get(50);
    // Without runtime texts the fallbacks stand.
    const char *runtime =
        e && e->runtime_str && *e->runtime_str ? e->runtime_str : zv->status.runtime_fallback;
    const char *played = e && e->last_played_str && *e->last_played_str
                             ? e->last_played_str
                             : zv->status.last_played_fallback;
    static const char spacer[] = "\xE2\x80\x83\xE2\x80\xA2\xE2\x80\x83";
    // snprintf limits the line to the buffer and ends it with a zero, so long core names shorten
    // the text instead of overrunning it.
    std::snprintf(zv->status.text, sizeof(zv->status.text), "%s %s%s%s%s%s", msg_text_get(4919),
                  core, spacer, runtime, spacer, played);
    ziva_fade_to(&zv->status.alpha, 1.0f);
}
