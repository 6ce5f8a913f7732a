// The Quick Menu of the running content and the disc control list. The entries only name their
// actions; the entry callbacks carry them out by label and type.
#include <cstring>
#include <string>

#include <file/file_path.h>

#include "1_base/messages/messages.h"
#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/disk_control.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "5_host/cheevos/cheevos.h"
#include "5_host/drivers/recording.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Counts the appends that succeeded, not the attempts, so a builder can hand the tally straight
// back as its number of entries.
struct adder
{
    file_list *list;
    int count = 0;
    // The key does double duty: it is stored as the entry's label and looked up in the message
    // catalogue for the entry's id. A key the catalogue does not know gives id 0, and the entry is
    // still passed on with it.
    void add(const char *key, const char *text, unsigned type)
    {
        if (menu_entries_append(list, text, key, menu_msg_id_of_key(key), type, 0, 0))
            count++;
    }
};

// Tests flags 8 to 11 in turn and stops at the first one set. The Quick Menu needs this as well as
// the view switch, so the switch alone cannot bring up the Shaders entry.
bool shaders_reported()
{
    for (unsigned bit = 8; bit <= 11; bit++)
        if (video_driver_test_flag(bit))
            return true;
    return false;
}
} // namespace

// Adds the entries in the order in which they are to appear and returns how many were added. The
// playlist entry builder below reads a result of 0 as an empty menu and puts a No Items entry
// there instead.
int menu_list_parse_quick_menu(file_list *list, settings_t *settings, bool for_entry_actions)
{
    recording_state_t *rec = recording_state_get_ptr();
    const frontend_state_t *st = frontend_state_get_ptr();
    // With the dummy core no content is running, so there is nothing for these entries to act on.
    if (!list || st->core_type == CORE_TYPE_DUMMY)
        return 0;
    adder a{list};
    bool kiosk = menu_setting_on("kiosk_mode_enable");
    if (menu_setting_on("quick_menu_show_resume_content"))
        a.add("resume_content", "Resume", ENTRY_TYPE_CONTENT_ACTION);
    if (menu_setting_on("quick_menu_show_restart_content"))
        a.add("restart_content", "Restart", ENTRY_TYPE_CONTENT_ACTION);
    // The label is the same in both cases and just the type differs, which lets the callbacks tell
    // a close from a playlist entry's action list from a close in the plain Quick Menu.
    if (menu_setting_on("quick_menu_show_close_content"))
        a.add("unload_core", "Close Content",
              for_entry_actions ? ENTRY_TYPE_CLOSE_ACTION_PLAYLIST : ENTRY_TYPE_CLOSE_ACTION);
    if (menu_setting_on("quick_menu_show_take_screenshot"))
        a.add("take_screenshot", "Take Screenshot", ENTRY_TYPE_SCREENSHOT);
    bool states = menu_setting_on("quick_menu_show_save_load_state");
    bool undo = menu_setting_on("quick_menu_show_undo_save_load_state");
    bool hardcore = cheevos_hardcore_active();
    if (states)
    {
        // The slot row needs an integer record that is not hidden as advanced. A missing record,
        // another type, or an advanced record while advanced settings are off puts the "no
        // settings found" text in its place. Without a settings record an advanced slot counts as
        // hidden.
        setting_entry_t *slot = setting_find_by_name("state_slot");
        bool advanced_hidden = slot && (slot->flags & SETTING_FLAG_ADVANCED) &&
                               !(settings && settings->bools.menu_show_advanced_settings);
        if (slot && slot->type == SETTING_TYPE_INT && !advanced_hidden)
        {
            menu_entries_append_by_name(list, slot->short_description, slot->name, ENTRY_TYPE_NONE);
            a.count++;
        }
        else
            a.add("menu_label_no_settings_found",
                  msg_text_get(MSG_ID_TEXT_MENU_LABEL_NO_SETTINGS_FOUND), ENTRY_TYPE_NONE);
        a.add("savestate", "Save State", ENTRY_TYPE_SAVESTATE);
        // Hardcore mode takes away loading a state and undoing a load; saving and undoing a save
        // stay available.
        if (!hardcore)
        {
            a.add("loadstate", "Load State", ENTRY_TYPE_LOADSTATE);
            if (undo)
                a.add("undoloadstate", "Undo Load State", ENTRY_TYPE_LOADSTATE);
        }
        if (undo)
            a.add("undosavestate", "Undo Save State", ENTRY_TYPE_LOADSTATE);
    }
    // Both switches must be on: the one for this entry and the one that shows the favorites at
    // all.
    if (menu_setting_on("quick_menu_show_add_to_favorites") &&
        menu_setting_on("content_show_favorites"))
        a.add("favorites_add", "Add to Favorites", ENTRY_TYPE_ACTION_BY_LABEL);
    // The driver name must be neither "null" nor empty. menu_setting_text answers an unknown key
    // with empty text and not with a null pointer, so strcmp and the dereference both hold.
    if (std::strcmp(menu_setting_text("record_driver"), "null") != 0 &&
        *menu_setting_text("record_driver"))
    {
        // A stop entry ignores kiosk mode and the view switches, so a running session can be ended
        // even where starting one is hidden. The two start entries obey both.
        if (rec->recording_data)
        {
            if (rec->streaming_enabled)
                a.add("quick_menu_show_stop_streaming", "Stop Streaming", ENTRY_TYPE_ACTION);
            else
                a.add("quick_menu_show_stop_recording", "Stop Recording", ENTRY_TYPE_ACTION);
        }
        else
        {
            if (menu_setting_on("quick_menu_show_start_recording") && !kiosk)
                a.add("quick_menu_show_start_recording", "Start Recording", ENTRY_TYPE_ACTION);
            if (menu_setting_on("quick_menu_show_start_streaming") && !kiosk)
                a.add("quick_menu_show_start_streaming", "Start Streaming", ENTRY_TYPE_ACTION);
        }
    }
    // Kiosk mode hides this block and the shader and override entries further down; cheats, disc
    // control, achievements and information are not affected by it.
    if (!kiosk)
    {
        if (menu_setting_on("quick_menu_show_options"))
            a.add("core_options", "Options", ENTRY_TYPE_CORE_OPTIONS);
        if (menu_setting_on("menu_show_overlays"))
            a.add("onscreen_overlay_settings", "On-Screen Overlay", ENTRY_TYPE_ACTION);
        if (menu_setting_on("menu_show_rewind"))
            a.add("rewind_settings", "Rewind", ENTRY_TYPE_ACTION);
        if (menu_setting_on("menu_show_latency"))
            a.add("latency_settings", "Latency", ENTRY_TYPE_ACTION);
        if (menu_setting_on("quick_menu_show_controls"))
            a.add("core_input_remapping_options", "Controls", ENTRY_TYPE_ACTION);
    }
    if (menu_setting_on("quick_menu_show_cheats"))
        a.add("core_cheat_options", "Cheats", ENTRY_TYPE_ACTION);
    // This entry follows the disk control interface of the core; no view switch is asked.
    if (disk_control_enabled(disk_control_get()))
        a.add("core_disk_options", "Disc Control", ENTRY_TYPE_CORE_DISK_OPTIONS);
    if (!kiosk)
    {
        if (shaders_reported() && menu_setting_on("quick_menu_show_shaders"))
            a.add("shader_options", "Shaders", ENTRY_TYPE_ACTION);
        // One entry leads to both kinds of override, so either switch is enough to show it.
        if (menu_setting_on("quick_menu_show_save_core_overrides") ||
            menu_setting_on("quick_menu_show_save_game_overrides"))
            a.add("quick_menu_override_options", "Overrides", ENTRY_TYPE_ACTION);
    }
    if (menu_setting_on("cheevos_enable"))
        a.add("achievement_list", "Achievements", ENTRY_TYPE_ACTION);
    if (menu_setting_on("quick_menu_show_information"))
        a.add("information", "Information", ENTRY_TYPE_ACTION);
    return a.count;
}

// The tray state picks the entries: an open tray offers inserting and the disc index, a closed one
// offers ejecting. Returns 0 when disk control is not enabled.
int menu_list_parse_disc_control(file_list *list)
{
    disk_control_interface_t *dc = disk_control_get();
    if (!list || !disk_control_enabled(dc))
        return 0;
    adder a{list};
    if (disk_control_get_eject_state(dc))
    {
        a.add("disk_tray_insert", "Insert Disc", ENTRY_TYPE_DISK_TRAY);
        // Goes round adder::add because the lookup runs the other way here: the id is given and
        // the label is read from the catalogue by that id.
        if (menu_entries_append(list, "Current Disc Index", msg_label_key_get(3678), 3678,
                                ENTRY_TYPE_DISK_INDEX, 0, 0))
            a.count++;
    }
    else
        a.add("disk_tray_eject", "Eject Disc", ENTRY_TYPE_DISK_TRAY);
    // A new disc takes a new image slot and an image to put into it, so a core that supplies just
    // one of the two callbacks gets no entry.
    if (dc->cb.replace_image_index && dc->cb.add_image_index)
        a.add("disk_image_append", "Load New Disc", ENTRY_TYPE_DISK_IMAGE_APPEND);
    return a.count;
}

// ---- Playlist entry actions -----------------------------------------------------------------

namespace
{
// The length test has to come first: with a shorter s the subtraction would wrap and compare would
// throw. For "psx_history" and "_history" it compares from position 11 - 8 = 3.
bool ends_with(const std::string &s, const char *tail)
{
    size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// The buffer starts out empty, so a menu driver without this callback gives an empty name, which
// later also rules out the thumbnail download.
std::string thumbnail_system()
{
    menu_state_t *ms = menu_state_get_ptr();
    const menu_driver_t *d = ms->menu_driver_ctx;
    char buf[256] = "";
    if (d && d->get_thumbnail_system)
        d->get_thumbnail_system(ms->menu_userdata, buf, sizeof(buf));
    return buf;
}
} // namespace

// Paths are compared as exact text, so the same file written in another way counts as not running.
// The tests run from entry to entry->path to strcmp, so a missing entry or path gives false.
bool menu_playlist_entry_is_running(const menu_handle_t *menu)
{
    playlist_t *playlist = menu_playlist_get_cached();
    const frontend_state_t *st = frontend_state_get_ptr();
    const playlist_entry *entry =
        menu && playlist ? playlist_get_index(playlist, menu->playlist_entry_index) : nullptr;
    return st->core_type != CORE_TYPE_DUMMY && st->is_inited && entry && entry->path &&
           std::strcmp(entry->path, st->path_content) == 0;
}

// A level of playlist entry actions counts as a Quick Menu when its entry is the running content,
// because the builder below fills that level with the Quick Menu entries in just that case.
bool menu_entries_stack_holds_quick_menu(void)
{
    const file_list *stack = menu_entries_get_menu_stack_ptr();
    for (size_t i = 0; stack && i < stack->size; i++)
    {
        const char *label = stack->list[i].label;
        if (!label)
            continue;
        if (std::strcmp(label, "quick_menu") == 0)
            return true;
        if (std::strcmp(label, "deferred_rpl_entry_actions") == 0 &&
            menu_playlist_entry_is_running(menu_handle_get()))
            return true;
    }
    return false;
}

// The running entry gets the Quick Menu, any other entry gets Run and the playlist actions.
// Returns -1 without a menu handle or a cached playlist, and otherwise 0, not a count as the two
// builders above do.
int menu_list_parse_playlist_entry_actions(menu_handle_t *menu, settings_t *settings,
                                           menu_list_info_t *info)
{
    file_list *list = info->list;
    playlist_t *playlist = menu_playlist_get_cached();
    const frontend_state_t *st = frontend_state_get_ptr();
    if (!menu || !playlist)
        return -1;
    size_t idx = menu->playlist_entry_index;
    const playlist_entry *entry = playlist_get_index(playlist, idx);
    bool kiosk = menu_setting_on("kiosk_mode_enable");
    bool running = menu_playlist_entry_is_running(menu);
    std::string system = thumbnail_system();
    if (running)
    {
        if (!menu_list_parse_quick_menu(list, settings, true))
            menu_list_append_fixed(list, "no_items", "No Items", ENTRY_TYPE_NO_ITEMS);
    }
    else
    {
        // Unlike the adder above, this passes the playlist index along as the last argument, so
        // the index travels with the entry.
        auto add = [&](const char *key, const char *text, unsigned type)
        { menu_entries_append(list, text, key, menu_msg_id_of_key(key), type, 0, idx); };
        const char *path = entry && entry->path ? entry->path : "";
        const char *dot = std::strrchr(path, '.');
        // dot + 1 skips the dot itself, so "song.ogg" is tested as "ogg". A missing entry has an
        // empty path, finds no dot and gets no mixer entries.
        if (dot && audio_mixer_extension_supported(dot + 1))
        {
            add("audio_add_to_mixer", "Add to Mixer", ENTRY_TYPE_ACTION_BY_LABEL);
            add("audio_add_to_mixer_and_play", "Add to Mixer and Play", ENTRY_TYPE_ACTION_BY_LABEL);
        }
        add("collection", "Run", ENTRY_TYPE_ACTION_BY_LABEL);
        if (menu_setting_on("playlist_entry_rename") && !kiosk)
            add("rename_entry", "Rename", ENTRY_TYPE_ACTION_BY_LABEL);
        if (!kiosk)
        {
            // Mode 1 shows Remove for every playlist, mode 0 for history and favorites lists, any
            // other value hides it. A missing setting or one of another type is read as 2, so the
            // default is hidden.
            setting_entry_t *remove = setting_find_by_name("playlist_entry_remove_enable");
            unsigned mode =
                remove && remove->type == SETTING_TYPE_UINT ? *remove->value.unsigned_integer : 2;
            bool show = mode == 1;
            if (mode == 0)
            {
                const playlist_config_t *conf = playlist_get_config(playlist);
                std::string file = conf ? path_basename(conf->path) : "";
                show = system == "history" || system == "favorites" ||
                       ends_with(system, "_history") ||
                       (menu_setting_on("quick_menu_show_information") &&
                        (file == "content_history.vpl" || file == "content_favorites.vpl"));
            }
            if (show)
                add("delete_entry", "Remove", ENTRY_TYPE_DELETE_ENTRY);
        }
        if (menu_setting_on("quick_menu_show_add_to_favorites") &&
            menu_setting_on("content_show_favorites"))
            add("favorites_add_playlist", "Add to Favorites", ENTRY_TYPE_ACTION_BY_LABEL);
        if (!kiosk && menu_setting_on("quick_menu_show_set_core_association"))
            add("set_core_association", "Set Core Association", ENTRY_TYPE_ACTION_BY_LABEL);
        if (!kiosk && menu_setting_on("quick_menu_show_reset_core_association"))
            add("reset_core_association", "Reset Core Association", ENTRY_TYPE_ACTION_BY_LABEL);
        if (menu_setting_on("quick_menu_show_information"))
            add("information", "Information", ENTRY_TYPE_ACTION);
    }
    // The manual download drops out when thumbnails are fetched on demand, when the system name is
    // empty, and for names ending in "_history".
    bool thumbnails = menu_setting_on("quick_menu_show_download_thumbnails") && !kiosk &&
                      !menu_setting_on("network_on_demand_thumbnails") && !system.empty() &&
                      !ends_with(system, "_history");
    // For the running entry it is not enough that the content path matches: the entry must match
    // content and core together, and neither path may be empty.
    if (thumbnails && running)
        thumbnails = *st->path_content && *st->path_core &&
                     playlist_entry_matches(playlist, idx, st->path_content, st->path_core);
    if (thumbnails)
        menu_entries_append(list, "Download Thumbnails", "download_pl_entry_thumbnails",
                            menu_msg_id_of_key("download_pl_entry_thumbnails"),
                            ENTRY_TYPE_ACTION_BY_LABEL, 0, idx);
    return 0;
}
