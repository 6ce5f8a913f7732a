// The small lists of the settings builder: fixed action entries, information lines and one entry
// per item of a frontend collection (counters, mixer streams, cheats, ports, interfaces), and the
// subsystem and netplay lists.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <file/file_path.h>
#include <log/log.h>
#include <net/net_socket.h>
#include <vantric.h>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/perf_counters.h"
#include "1_base/services/platform_info.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "3_core/core_impl.h"
#include "5_host/content/task_content.h"
#include "5_host/netplay/netplay.h"
#include "5_host/netplay/netplay_lobby.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/lists/menu_shared_state.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"

// Builds the short menu lists by appending rows to a file_list and reporting how many were added.
// menu_info_list_build picks a list by kind and either appends fixed rows itself or hands over to
// a helper; a kind it does not know gives -1, which keeps it apart from a known list that came out
// empty. Rows made from a collection usually carry a type of family base plus item index, so a
// selected row can be traced back to its item. The subsystem and netplay builders take their
// tables from the caller but also read the pending content state or the netplay connection.
bool menu_list_append_fixed(file_list *list, const char *key, const char *text, unsigned type)
{
    // An id of zero skips the catalogue lookup below, so a key without an id keeps the text passed
    // by the caller.
    uint32_t id = menu_msg_id_of_key(key);
    const char *path = text;
    // The display text sits two ids after the key, unless that id is a key of its own.
    if (id && std::strcmp(msg_label_key_get(id + 2), "null") == 0)
    {
        // The catalogue answers with the string "null" where it has no text, so this is compared
        // by content and not against a null pointer. With a key id of 100, the text of id 102
        // replaces the fallback only if 102 has no key and its text is something other than
        // "null".
        const char *own = msg_text_get(id + 2);
        if (std::strcmp(own, "null") != 0)
            path = own;
    }
    return menu_entries_append(list, path, key, id, type, 0, 0);
}

namespace
{
// Appends one row per named counter and returns the number added. The caller passes the base type
// of its own family, which keeps core and frontend counters apart although both lists are built
// here. A null table gives an empty list.
int perf_counters(file_list *list, vexa_perf_counter **counters, unsigned n, uint32_t base,
                  const char *family)
{
    menu_list_filler c{list};
    for (unsigned i = 0; counters && i < n; i++)
    {
        // Empty slots and counters without an ident are skipped, but the type is still derived
        // from the slot number i. If slot 1 is empty, slot 2 keeps the type of index 2, so the row
        // still leads to the right counter.
        if (!counters[i] || !counters[i]->ident)
            continue;
        uint32_t type = menu_entry_type_member(base, ENTRY_TYPE_COUNTER_WIDTH, i, family);
        // ENTRY_TYPE_NONE means the index has no type left in this family. Later indexes are
        // higher still, so the loop ends here instead of skipping.
        if (type == ENTRY_TYPE_NONE)
            break;
        c.add(counters[i]->ident, "", type, type);
    }
    return c.count;
}

// Offers the save targets of a shader preset. The first row is a real boolean setting, looked up
// by name through the filler; the rest are plain actions recognised by their keys.
int shader_preset_save(file_list *list)
{
    menu_list_filler c{list};
    c.setting("video_shader_preset_save_reference", MENU_SETTING_FILTER_BOOL);
    c.fixed("video_shader_preset_save_as", "Save Shader Preset As");
    c.fixed("video_shader_preset_save_global", "Save Global Preset");
    c.fixed("video_shader_preset_save_core", "Save Core Preset");
    c.fixed("video_shader_preset_save_parent", "Save Content Directory Preset");
    c.fixed("video_shader_preset_save_game", "Save Game Preset");
    return c.count;
}

int network_information(file_list *list)
{
    menu_list_filler c{list};
    net_interface_list ifs{};
    // Returning here needs no cleanup, because the interface list is released further down and
    // only after it was obtained. With no network the list stays empty and the result is 0.
    if (!network_init() || !net_interfaces_get(&ifs))
        return 0;
    for (unsigned i = 0; i < ifs.count; i++)
    {
        char line[512];
        // A missing name or address is replaced by an empty string, since passing null to %s is
        // undefined. The line is cut at 511 characters if it does not fit.
        std::snprintf(line, sizeof(line), "%s (%s) : %s\n", "Interface",
                      ifs.entries[i].name ? ifs.entries[i].name : "",
                      ifs.entries[i].host ? ifs.entries[i].host : "");
        c.add(line, "", MSG_ID_KEY_NETWORK_INFO_ENTRY, ENTRY_TYPE_INFO_LINE);
    }
    net_interfaces_free(&ifs);
    return c.count;
}

int mixer_streams(file_list *list)
{
    menu_list_filler c{list};
    // The sixteen streams are numbered from one in the visible text and from zero in the label and
    // type. For n = 0 the text reads "Mixer Stream #1 :", the label holds audio_mixer_stream_0 and
    // the type is ENTRY_TYPE_MIXER_STREAM_BEGIN itself, so code that maps a row back to a stream
    // must use the zero-based number.
    for (unsigned n = 0; n < 16; n++)
    {
        char path[64], label[64];
        std::snprintf(path, sizeof(path), "Mixer Stream #%u :\n", n + 1);
        std::snprintf(label, sizeof(label), "audio_mixer_stream_%u\n", n);
        c.add(path, label, 0, ENTRY_TYPE_MIXER_STREAM_BEGIN + n);
    }
    return c.count;
}

// A fixed sample page; its first anchor is the one entry of the URL browser's start list.
int browse_url_start(file_list *list)
{
    static const char k_sample[] = "<a href=\"http://www.example.com/\">Example</a>";
    // The three searches run in sequence, each starting from the previous hit, so the tag's
    // closing bracket and the end tag found here belong to the anchor that holds the href. A
    // failed search leaves null, which the next one passes on and the check below turns into an
    // empty list.
    const char *href = std::strstr(k_sample, "href=\"");
    const char *gt = href ? std::strchr(href, '>') : nullptr;
    const char *end = gt ? std::strstr(gt, "</a>") : nullptr;
    if (!href || !gt || !end)
        return 0;
    // Skips the six characters of href=" so that href points at the first character of the
    // address.
    href += 6;
    // The closing quote must come before the bracket that ends the tag; a quote found later would
    // belong to other markup and stretch the address over it.
    const char *quote = std::strchr(href, '"');
    if (!quote || quote > gt)
        return 0;
    // Both strings are half-open ranges: the address runs up to the closing quote, and the text
    // from just after the bracket up to the end tag, which gives "Example". The row shows the text
    // and keeps the address as its label.
    std::string target(href, quote), text(gt + 1, end);
    menu_list_filler c{list};
    c.add(text.c_str(), target.c_str(), 0, 0);
    return c.count;
}

// Gathers the places content can be opened from. The start directory appears only when its setting
// holds a non-empty path, the next rows each follow their own visibility setting, and the drives
// of the platform come last.
int load_content(file_list *list, settings_t *settings)
{
    menu_list_filler c{list};
    setting_entry_t *browser = setting_find_by_name("bitgui_browser_directory");
    if (browser && browser->value.string && *browser->value.string)
        c.fixed("favorites", "Start Directory", ENTRY_TYPE_FAVORITES);
    if (menu_setting_on("content_show_explore"))
        c.fixed("goto_explore", "Explore", ENTRY_TYPE_GOTO_EXPLORE);
    if (menu_setting_on("content_show_favorites"))
        c.fixed("goto_favorites", "Favorites");
    if (menu_setting_on("content_show_images"))
        c.fixed("goto_images", "Images");
    if (menu_setting_on("content_show_music"))
        c.fixed("goto_music", "Music");
    if (menu_setting_on("content_show_playlists"))
        c.fixed("playlists_tab", "Playlists");
    // A nonzero result from the drive listing adds a row for the file system root, so browsing
    // still has a place to begin.
    if (frontend_driver_parse_drive_list(list, true) != 0)
        c.add("/", "detect_core_list_push_dir", menu_msg_id_of_key("detect_core_list_push_dir"),
              ENTRY_TYPE_ACTION);
    (void)settings;
    return c.count;
}

int cheat_options(file_list *list)
{
    menu_list_filler c{list};
    // This comes before the size is read further down, so the loop over the cheats works on a
    // manager that has been given the chance to set up its table.
    if (!cheat_manager_get()->cheats)
        cheat_manager_alloc_if_empty();
    c.fixed("cheat_start_or_cont", "Start or Continue Cheat Search");
    c.fixed("cheat_file_load", "Load Cheat File (Replace)");
    c.fixed("cheat_file_load_append", "Load Cheat File (Append)");
    c.fixed("cheat_reload_cheats", "Reload Game Specific Cheats");
    c.fixed("cheat_file_save_as", "Save Cheat File As");
    c.fixed("cheat_add_new_top", "Add New Cheat to Top");
    c.fixed("cheat_add_new_bottom", "Add New Cheat to Bottom");
    c.fixed("cheat_delete_all", "Delete All Cheats");
    c.setting("cheat_apply_after_load", MENU_SETTING_FILTER_BOOL);
    c.setting("cheat_apply_after_toggle", MENU_SETTING_FILTER_BOOL);
    c.fixed("cheat_apply_changes", "Apply Changes");
    // The size is read once and the loop only reads descriptions, so the indexes stay valid while
    // the rows are built.
    unsigned n = cheat_manager_get_size();
    for (unsigned i = 0; i < n; i++)
    {
        // Cheats past the family's width would read as remap and bind entries.
        uint32_t type =
            menu_entry_type_member(ENTRY_TYPE_CHEAT_BEGIN, ENTRY_TYPE_CHEAT_WIDTH, i, "cheat");
        if (type == ENTRY_TYPE_NONE)
            break;
        char path[64];
        const char *desc = cheat_manager_get_desc(i);
        // Cheats are numbered from zero here, so the first row starts with "Cheat #0: ". A missing
        // description becomes empty text, and a long one is cut because the whole row has to fit
        // in 64 bytes.
        std::snprintf(path, sizeof(path), "%s #%u: %s", "Cheat", i, desc ? desc : "");
        c.add(path, "", 0, type);
    }
    return c.count;
}

// Lists the remap file actions, then one row per input port. A delete row appears only while the
// remap of that scope (core, game or content directory) is active, so there is no row for removing
// one that is not in use.
int remapping_options(file_list *list)
{
    menu_list_filler c{list};
    const frontend_state_t *st = frontend_state_get_ptr();
    c.fixed("remap_file_load", "Load Remap File");
    c.fixed("remap_file_save_core", "Save Core Remap File");
    c.fixed("remap_file_save_content_dir", "Save Content Directory Remap File");
    c.fixed("remap_file_save_game", "Save Game Remap File");
    if (st->remaps_core_active)
        c.fixed("remap_file_remove_core", "Delete Core Remap File");
    if (st->remaps_game_active)
        c.fixed("remap_file_remove_game", "Delete Game Remap File");
    if (st->remaps_content_dir_active)
        c.fixed("remap_file_remove_content_dir", "Delete Game Content Directory Remap File");
    c.fixed("input_turbo_fire_settings", "Turbo Fire");
    unsigned users = host_input_max_users();
    for (unsigned u = 0; u < users; u++)
    {
        uint32_t type = menu_entry_type_member(ENTRY_TYPE_REMAP_PORT_BEGIN,
                                               ENTRY_TYPE_REMAP_PORT_WIDTH, u, "port");
        if (type == ENTRY_TYPE_NONE)
            break;
        char path[64], label[16];
        // The text counts ports from one, while the label, the type and the last argument of add
        // keep the zero-based port. For u = 1 the row reads "Port 2 Controls" with the label "1".
        std::snprintf(path, sizeof(path), "%s %u %s", "Port", u + 1, "Controls");
        std::snprintf(label, sizeof(label), "%u", u);
        c.add(path, label, 0, type, u);
    }
    return c.count;
}

int manual_content_scan(file_list *list)
{
    menu_list_filler c{list};
    // A settings row here is shown only with its expected type, through its name.
    auto setting = [&](const char *key, unsigned want, unsigned type)
    {
        setting_entry_t *s = setting_find_by_name(key);
        settings_t *st = host_settings();
        // A missing setting and one of another type are treated alike: the row is left out and the
        // rest of the page is still built.
        if (!s || s->type != want)
            return;
        // An advanced setting needs the advanced option switched on. Without host settings that
        // option counts as off, so the row is hidden.
        if ((s->flags & SETTING_FLAG_ADVANCED) && !(st && st->bools.menu_show_advanced_settings))
            return;
        menu_entries_append_by_name(list, s->short_description, s->name, type);
        // This row goes straight to the list and not through the filler, so the shared count has
        // to be raised by hand to keep the returned total in step.
        c.count++;
    };
    c.fixed("manual_content_scan_dir", "Content Directory", ENTRY_TYPE_MANUAL_SCAN_DIR);
    c.fixed("manual_content_scan_system_name", "System Name", ENTRY_TYPE_MANUAL_SCAN_SYSTEM_NAME);
    setting("manual_content_scan_system_name_custom", SETTING_TYPE_STRING, 0);
    c.fixed("manual_content_scan_core_name", "Default Core", ENTRY_TYPE_MANUAL_SCAN_CORE_NAME);
    setting("manual_content_scan_file_exts", SETTING_TYPE_STRING, 0);
    setting("manual_content_scan_search_recursively", SETTING_TYPE_BOOL, 0);
    setting("manual_content_scan_search_archives", SETTING_TYPE_BOOL, 0);
    // The path setting is given ENTRY_TYPE_PATH while the string and boolean settings pass 0, so
    // it is the one row here that gets a type of its own from this lambda.
    setting("manual_content_scan_dat_file", SETTING_TYPE_PATH, ENTRY_TYPE_PATH);
    setting("manual_content_scan_dat_file_filter", SETTING_TYPE_BOOL, 0);
    setting("manual_content_scan_overwrite", SETTING_TYPE_BOOL, 0);
    c.fixed("manual_content_scan_start", "Start Scan", ENTRY_TYPE_MANUAL_SCAN_START);
    return c.count;
}
} // namespace

// ---- Subsystems and netplay -----------------------------------------------------------------

bool menu_subsystem_count_nonzero(void)
{
    const core_system_t *sys = core_system_get();
    return sys && sys->subsystems && sys->num_subsystems > 0;
}

// Adds one row per subsystem in one of three forms. The subsystem being filled reads "Start" once
// it has its full number of ROMs and "Load" with a marker until then; the others read plain
// "Load". Which one is being filled, and how far, comes from the content state. The result counts
// the rows the list accepted, and a null table or list gives 0.
int menu_list_parse_subsystems(const vexa_subsystem_info *subsystems, unsigned count,
                               file_list *list)
{
    content_state_t *cst = content_state_get_ptr();
    if (!subsystems || !list)
        return 0;
    const char *ident = menu_driver_ident_get();
    bool bitgui = ident && std::strcmp(ident, "bitgui") == 0;
    // The bitgui driver gets a plain ASCII marker, while the other drivers get a multi-byte UTF-8
    // character.
    const char *marker = bitgui ? "*" : "\xE2\x98\x85";
    settings_t *settings = host_settings();
    // The content details go into the row text only for bitgui with sublabels switched off.
    bool annotate = bitgui && settings && !settings->bools.menu_show_sublabels;
    unsigned added = cst->pending_subsystem_rom_num;
    int n = 0;
    for (unsigned i = 0; i < count; i++)
    {
        const vexa_subsystem_info &sub = subsystems[i];
        const char *desc = sub.desc ? sub.desc : "";
        char text[4096];
        bool cut = false;
        // Extends text in place. The current text is copied to head first because snprintf must
        // not read from the buffer it writes to. The format has to take exactly three strings: the
        // old text, then a and b.
        auto append = [&](const char *fmt, const char *a, const char *b)
        {
            char head[4096];
            std::snprintf(head, sizeof(head), "%s", text);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            int w = std::snprintf(text, sizeof(text), fmt, head, a, b);
#pragma GCC diagnostic pop
            // snprintf returns the length the full text would have had, so 4096 or more means it
            // was cut, and a negative value means formatting failed.
            cut = w < 0 || (size_t)w >= sizeof(text);
        };
        const char *label;
        uint32_t type;
        bool filling = cst->pending_subsystem_init && cst->pending_subsystem_id == i;
        // With two ROMs needed, added values of 0 and 1 lead to the "Load" branch and 2 leads
        // here. A pending subsystem that needs no ROMs is ready to start at once.
        if (filling && added >= sub.num_roms)
        {
            std::snprintf(text, sizeof(text), "Start %s %s", desc, marker);
            if (annotate && added > 0)
            {
                std::string names;
                // At most ten file names are joined with a bar between them, so two ROMs named
                // a.bin and b.bin end the row with [a.bin|b.bin]. An empty slot still takes its
                // place as an empty name.
                for (unsigned r = 0; r < added && r < 10; r++)
                {
                    if (r)
                        names += "|";
                    const char *p = cst->pending_subsystem_roms[r];
                    names += p ? path_basename(p) : "";
                }
                if (names.size() > 4095)
                    names.resize(4095);
                append("%s [%s%s]", names.c_str(), "");
            }
            label = "subsystem_load";
            // One fixed type is enough here, because only the pending subsystem reaches this
            // branch and its id is already in the content state.
            type = ENTRY_TYPE_SUBSYSTEM_LOAD;
        }
        else
        {
            if (filling)
            {
                // Here added is also the index of the next ROM to choose: with one ROM given,
                // roms[1] describes what is wanted now. A subsystem that is not being filled shows
                // roms[0] instead, as it would start from its first ROM.
                std::snprintf(text, sizeof(text), "Load %s %s", desc, marker);
                if (annotate && sub.roms && added < sub.num_roms)
                    append("%s [%s %s]",
                           "Current Content:", sub.roms[added].desc ? sub.roms[added].desc : "");
            }
            else
            {
                std::snprintf(text, sizeof(text), "Load %s", desc);
                if (annotate && sub.roms && sub.num_roms > 0)
                    append("%s [%s %s]",
                           "Current Content:", sub.roms[0].desc ? sub.roms[0].desc : "");
            }
            label = "subsystem_add";
            // The row carries the subsystem's index in its type, since the label subsystem_add is
            // shared by these rows. When the family has no type left, the break leaves the outer
            // loop and ends the list.
            type = menu_entry_type_member(ENTRY_TYPE_SUBSYSTEM_ADD_BEGIN,
                                          ENTRY_TYPE_SUBSYSTEM_ADD_WIDTH, i, "subsystem");
            if (type == ENTRY_TYPE_NONE)
                break;
        }
        // A cut text is still added as a row; the log line appears only with verbose logging.
        if (cut && verbosity_is_enabled())
            log_info("Menu subsystem entry: Description label truncated.\n");
        if (menu_entries_append(list, text, label, menu_msg_id_of_key(label), type, 0, 0))
            n++;
    }
    return n;
}

// Rebuilds the netplay page from scratch: the actions first, then one row per room. A null room
// table leaves just the actions.
int menu_list_parse_netplay(file_list *list, const menu_netplay_room *rooms, size_t count)
{
    if (!list)
        return 0;
    // The list is reset before the first append; done later, it would take the new rows with it.
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, list);
    menu_list_filler c{list};
    c.fixed("network_hosting_settings", "Host");
    if (netplay_ctl(NETPLAY_CTL_IS_CONNECTED, nullptr))
        c.fixed("menu_netplay_disconnect", "Disconnect From Netplay Host");
    c.fixed("menu_netplay_enable_client", "Connect to Netplay Host");
    c.fixed("network_settings", "Network");
    c.fixed("refresh_rooms", "Refresh Netplay Host List");
    for (size_t i = 0; rooms && i < count; i++)
    {
        const menu_netplay_room &r = rooms[i];
        // A local room is labelled as such whatever its host method. Among the others, method 3 is
        // shown as a relay and the remaining values as plain Internet.
        const char *kind = r.lan ? "Local" : r.host_method == 3 ? "Internet (Relay)" : "Internet";
        char suffix[16] = "";
        // The 16 bytes hold both brackets, the terminator and up to 13 characters of country;
        // anything longer is cut. Without a country the suffix stays empty, so a room reads
        // "Internet: name" or "Internet: name(us)".
        if (r.country && *r.country)
            std::snprintf(suffix, sizeof(suffix), "(%s)", r.country);
        char path[512];
        std::snprintf(path, sizeof(path), "%s: %s%s", kind, r.username ? r.username : "", suffix);
        // Rooms share one label, so the type tells them apart: the third room gets
        // ENTRY_TYPE_NETPLAY_ROOM_BEGIN + 2. The order of rooms must therefore match the table
        // that is used when a row is selected.
        c.add(path, "connect_room", menu_msg_id_of_key("connect_room"),
              ENTRY_TYPE_NETPLAY_ROOM_BEGIN + (uint32_t)i);
    }
    return c.count;
}

// The small lists by kind; -1 for a kind that is not one of them.
int menu_info_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings)
{
    file_list *list = info->list;
    // This filler serves the cases that append rows right here. The helpers count with a filler of
    // their own, so their result is returned directly and not added to this one.
    menu_list_filler c{list};
    switch (kind)
    {
        case MENU_LIST_HELP:
            c.fixed("help_controls", "Basic Menu Controls", 0);
            return c.count;
        case MENU_LIST_CORE_COUNTERS:
            return perf_counters(list, perf_counters_core_get(), perf_counters_core_count(),
                                 ENTRY_TYPE_CORE_COUNTER_BEGIN, "core counter");
        case MENU_LIST_FRONTEND_COUNTERS:
            return perf_counters(list, perf_counters_frontend_get(), perf_counters_frontend_count(),
                                 ENTRY_TYPE_FRONTEND_COUNTER_BEGIN, "frontend counter");
        case MENU_LIST_VIDEO_SHADER_PRESET_SAVE:
            return shader_preset_save(list);
        case MENU_LIST_VIDEO_SHADER_PRESET_REMOVE:
        {
            // One removal per scope whose automatic preset exists.
            const struct
            {
                auto_preset_scope_t scope;
                const char *key;
                const char *text;
            } scopes[] = {
                {AUTO_PRESET_GLOBAL, "video_shader_preset_remove_global", "Remove Global Preset"},
                {AUTO_PRESET_CORE, "video_shader_preset_remove_core", "Remove Core Preset"},
                {AUTO_PRESET_CONTENT_DIR, "video_shader_preset_remove_parent",
                 "Remove Content Directory Preset"},
                {AUTO_PRESET_GAME, "video_shader_preset_remove_game", "Remove Game Preset"}};
            const core_system_t *sys = core_system_get();
            // The preset code is asked about each scope with the EXISTS operation, and a scope
            // without a preset gets no row. With no core system, a null info is passed instead of
            // the address of a member.
            for (const auto &sc : scopes)
                if (menu_shader_auto_preset_operate(
                        sys ? &sys->info : nullptr, settings, AUTO_PRESET_OP_EXISTS, nullptr,
                        menu_setting_text("video_shader_dir"),
                        menu_setting_text("bitgui_config_directory"), sc.scope, false))
                    c.fixed(sc.key, sc.text);
            return c.count;
        }
        case MENU_LIST_NETWORK_INFORMATION:
            return network_information(list);
        case MENU_LIST_SUBSYSTEM_SETTINGS:
        {
            const core_system_t *sys = core_system_get();
            // Without a core system there is no table to read, and the list counts as known but
            // empty.
            return sys ? menu_list_parse_subsystems(sys->subsystems, sys->num_subsystems, list) : 0;
        }
        case MENU_LIST_AUDIO_MIXER_SETTINGS:
            return mixer_streams(list);
        case MENU_LIST_BROWSE_URL:
            c.fixed("browse_url", "URL Path", 0);
            c.fixed("browse_start", "Start", 0);
            return c.count;
        case MENU_LIST_BROWSE_URL_START:
            return browse_url_start(list);
        case MENU_LIST_LOAD_CONTENT:
        case MENU_LIST_KIND_159:
            return load_content(list, settings);
        case MENU_LIST_CORE_CHEAT_OPTIONS:
            return cheat_options(list);
        case MENU_LIST_CORE_INPUT_REMAPPING_OPTIONS:
            return remapping_options(list);
        case MENU_LIST_INFORMATION_LIST:
            return menu_list_parse_information_menu(list);
        case MENU_LIST_SYSTEM_INFORMATION:
            return menu_list_parse_system_info(list);
        case MENU_LIST_ADD_CONTENT:
        case MENU_LIST_ADD_TAB:
            c.fixed("scan_directory", "Scan Directory");
            c.fixed("scan_file", "Scan File");
            c.fixed("manual_content_scan_list", "Manual Scan");
            return c.count;
        case MENU_LIST_CONFIGURATIONS_LIST:
            c.fixed("configurations", "Load Configuration");
            c.fixed("reset_to_default_config", "Reset to Defaults");
            c.fixed("save_current_config", "Save Current Configuration");
            c.fixed("save_new_config", "Save New Configuration");
            return c.count;
        case MENU_LIST_NETPLAY:
        {
            // The actions, then the rooms of the last lobby refresh.
            size_t count = 0;
            const netplay_room *rooms = menu_netplay_rooms(&count);
            // The views borrow the character pointers of the room strings without copying them, so
            // they hold only while the room table stays unchanged. They are used up by the call
            // below and go out of scope with this case. With no rooms the vector is empty and the
            // page shows just its actions.
            std::vector<menu_netplay_room> views(count);
            for (size_t i = 0; i < count; i++)
                views[i] = {rooms[i].nickname.c_str(), rooms[i].country.c_str(),
                            rooms[i].host_method, rooms[i].lan};
            return menu_list_parse_netplay(list, views.data(), count);
        }
        case MENU_LIST_MANUAL_CONTENT_SCAN:
            return manual_content_scan(list);
        case MENU_LIST_WIFI_NETWORKS:
            // The null Wi-Fi driver has no scan results.
            return 0;
        default:
            return -1;
    }
}
