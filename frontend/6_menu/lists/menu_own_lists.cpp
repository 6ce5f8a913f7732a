// The lists the list builder fills itself: the main menu, the core options, shader parameters and
// options, a user's binds, the mixer stream actions, the online updater, netplay hosting, the
// override and archive actions, and the downloadable-file lists read from an index text.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <file/file_path.h>
#include <log/log.h>

#include "1_base/configuration/input_binds.h"
#include "1_base/messages/messages.h"
#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/osd_msg.h"
#include "2_catalogues/core_info/core_updater_list.h"
#include "3_core/core_impl.h"
#include "3_core/core_option_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "5_host/netplay/netplay.h"
#include "6_menu/lists/menu_explore.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_shader.h"
#include "6_menu/settings/setting_entry.h"

namespace
{
// Compares a driver ident with a name. A null ident matches nothing, so callers can pass the
// result of menu_driver_ident_get() straight in.
bool ident_is(const char *ident, const char *want)
{
    return ident && std::strcmp(ident, want) == 0;
}

// Ends a successful build by setting need_push and answering true, so a builder can finish with a
// single return. It asks for no jump points; complete() below is the variant that does.
bool pushed(menu_list_info_t *info)
{
    info->need_push = true;
    return true;
}

// Ends a build that also wants its jump points made. The flags are only requests here: they take
// effect when menu_list_process reads info, after the builder has returned.
bool complete(menu_list_info_t *info)
{
    info->need_scroll_indices = true;
    return pushed(info);
}

// Appends the rows in the order they are shown. Most rows go through b.setting with the action
// filter, so each needs a settings record for its key; the view switches only decide whether a row
// is tried.
void main_menu(menu_list_filler &b)
{
    const frontend_state_t *st = frontend_state_get_ptr();
    const char *ident = menu_driver_ident_get();
    // A dummy core, or one that is not initialised, counts as no content. The menu then offers
    // starting or loading a core in the place of the Quick Menu, so the two groups are not shown
    // together.
    bool content = st->core_type != CORE_TYPE_DUMMY && st->is_inited;
    auto action = [&](const char *key) { b.setting(key, MENU_SETTING_FILTER_ACTION); };
    if (content)
        action("quick_menu");
    else
    {
        // The chosen core's system information says whether it starts without content.
        if (*st->path_core && core_system_get()->supports_no_game)
            action("start_core");
        if (menu_setting_on("menu_show_load_core"))
            action("load_core");
    }
    if (menu_setting_on("menu_show_load_content"))
    {
        action("load_content");
        // This row depends on two things: the Load Content switch around it and a running core
        // that declares a subsystem. Hiding Load Content therefore hides it as well.
        if (menu_subsystem_count_nonzero())
            action("subsystem_settings");
    }
    if (menu_setting_on("content_show_history"))
        action("load_recent");
    // Only these two drivers get playlists as a main menu row. It is a fixed row with its own
    // text, so it does not go through the settings lookup that the action rows use.
    if ((ident_is(ident, "bitgui") || ident_is(ident, "ziva")) &&
        menu_setting_on("content_show_playlists"))
        b.fixed("playlists_tab", "Playlists");
    // Two drivers read a plain switch for the add-content row, the others a number. For those
    // others only the value 1 shows the row here; 0, 2 or more leave it out.
    bool vev_like = ident_is(ident, "vev") || ident_is(ident, "zuviv");
    if (vev_like ? menu_setting_on("content_show_add")
                 : menu_setting_uint("content_show_add_entry") == 1)
        action("add_content");
    // The remaining rows in display order, each with the key of the switch that shows it. A null
    // view means that no switch applies, which keeps the settings row in place whatever the user
    // hides.
    const struct
    {
        const char *key;
        const char *view;
    } rows[] = {{"netplay", "content_show_netplay"},
                {"online_updater", "menu_show_online_updater"},
                {"settings", nullptr},
                {"information_list", "menu_show_information"},
                {"configurations_list", "menu_show_configurations"},
                {"help_list", "menu_show_help"},
                {"restart_quorvane", "menu_show_restart_quorvane"},
                {"quit_quorvane", "menu_show_quit_quorvane"},
                {"reboot", "menu_show_reboot"},
                {"shutdown", "menu_show_shutdown"}};
    for (const auto &r : rows)
        if (!r.view || menu_setting_on(r.view))
            action(r.key);
}

// Lists the visible options of the running core. How the build ends depends on the selection: with
// 6 rows and selection 5 the selected row still exists, so the list is only pushed; with 5 rows it
// is gone, so the navigation is cleared and the jump points are requested.
bool core_options(menu_list_info_t *info, menu_list_filler &b)
{
    size_t before = menu_selection_get();
    core_option_manager_t *opts = core_host_state_get_ptr()->core_options;
    if (opts)
    {
        if (menu_setting_on("game_specific_options"))
            b.fixed("core_option_override_list", "Core Option Overrides",
                    ENTRY_TYPE_CORE_OPTION_OVERRIDE);
        uint32_t id = menu_msg_id_of_key("core_option_entry");
        // Counts only the options that are shown, so the entry types follow on without gaps. If
        // options 0 and 2 are visible and 1 is hidden, they get members 0 and 1 of the type
        // family. Code that turns a type back into an option has to skip hidden options in the
        // same way.
        uint32_t visible = 0;
        for (size_t i = 0; i < opts->count; i++)
        {
            if (!opts->options[i].visible)
                continue;
            uint32_t type =
                menu_entry_type_member(ENTRY_TYPE_CORE_OPTION_BEGIN, ENTRY_TYPE_CORE_OPTION_WIDTH,
                                       visible++, "core option");
            // Without a type the row cannot be told apart from others. The member numbers only
            // grow from here, so the loop stops instead of trying the next option.
            if (type == ENTRY_TYPE_NONE)
                break;
            // An option without a label still gets a row, with empty text, because its number in
            // the type family has already been used.
            const char *desc = core_options_get_label(opts, i);
            if (menu_entries_append(b.list, desc ? desc : "", "", id, type, 0, 0))
                b.count++;
        }
    }
    b.none("no_core_options_available", "No Core Options Available", ENTRY_TYPE_INFO_LINE);
    if ((size_t)b.count > before)
        return pushed(info);
    info->need_navigation_clear = true;
    return complete(info);
}

// Serves both the running shader's parameters and the preset's; base and width say which type
// family the rows belong to. The member number is the parameter's index, so the row for parameter
// 3 has the fourth type of the family. Without a shader the loop does not run and the placeholder
// is shown.
bool shader_parameters(menu_list_info_t *info, menu_list_filler &b, uint32_t base, uint32_t width)
{
    video_shader_t *shader = menu_shader_get();
    uint32_t id = menu_msg_id_of_key("shader_parameters_entry");
    for (unsigned n = 0; shader && n < shader->num_parameters; n++)
    {
        uint32_t type = menu_entry_type_member(base, width, n, "shader parameter");
        if (type == ENTRY_TYPE_NONE)
            break;
        if (menu_entries_append(b.list, shader->parameters[n].desc, info->label ? info->label : "",
                                id, type, 0, 0))
            b.count++;
    }
    b.none("no_shader_parameters.", "No Shader Parameters", 0);
    info->need_scroll_indices = true;
    return pushed(info);
}

// Lists the binds of one user. The path holds the user's number as text, counted from 1; a null
// path or one that is not a number reads as 0 and is refused, as is 17.
bool user_binds(menu_list_info_t *info)
{
    unsigned user = info->path ? (unsigned)std::strtoul(info->path, nullptr, 10) : 0;
    if (user < 1 || user > 16)
        return false;
    // The message ids of the users' bind lists must follow one another, because the user is added
    // as an offset: user 3 takes the first id plus 2. The label key of that id is also the name of
    // the setting group.
    setting_entry_t *group =
        setting_find_by_name(msg_label_key_get(MSG_ID_KEY_N1_INPUT_BINDS_LIST + user - 1));
    // The flag is false, so the entries find their settings by name and ENTRY_TYPE_USER_BIND_BEGIN
    // becomes their type. When nothing matches, "No Settings Found" is appended, yet the answer is
    // -1, so the build reports failure and the caller skips menu_list_process.
    if (menu_list_append_setting_group(info->list, MENU_SETTING_FILTER_GROUP_ALL, true, group,
                                       ENTRY_TYPE_USER_BIND_BEGIN, false) != 0)
        return false;
    return complete(info);
}

// Lists what can be done with one mixer stream. The stream comes from the type of the entry that
// was opened; a type outside the family adds no action, and the placeholder is shown.
bool mixer_stream_actions(menu_list_info_t *info, menu_list_filler &b)
{
    uint32_t stream = 0;
    if (menu_entry_type_in_family(info->type, ENTRY_TYPE_MIXER_STREAM_ACTIONS_BEGIN,
                                  ENTRY_TYPE_MIXER_STREAM_WIDTH, &stream))
    {
        // The offsets are multiples of 21, one block of types for each action. Adding an offset to
        // info->type keeps the stream's place within the block: if the opened type is the family's
        // start plus 2, Stop gets the start plus 23. New rows need an offset whose block no other
        // action uses.
        const struct
        {
            const char *text;
            const char *label;
            unsigned offset;
        } rows[] = {{"Play", "mixer_stream_%u_action_play", 63},
                    {"Play (Looped)", "mixer_stream_%u_action_play_looped", 84},
                    {"Play (Sequential)", "mixer_stream_%u_action_play_sequential", 105},
                    {"Stop", "mixer_stream_%u_action_stop", 21},
                    {"Remove", "mixer_stream_%u_action_remove", 42},
                    {"Volume", "mixer_stream_%u_action_volume", 126}};
        for (const auto &r : rows)
        {
            char label[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            // The format comes from the table, so each label there must hold exactly one %u. The
            // longest, the sequential one, needs at most 47 bytes with a ten-digit number and its
            // terminator, which fits in the 64.
            std::snprintf(label, sizeof(label), r.label, stream);
#pragma GCC diagnostic pop
            if (menu_entries_append(b.list, r.text, label, 0, info->type + r.offset, 0, 0))
                b.count++;
        }
    }
    b.none("no_entries_to_display", "No Entries to Display", 0);
    info->need_selection_reset = true;
    return complete(info);
}

// Chooses between stopping and starting a host, then lists the hosting settings. The netplay state
// is read once at the top, so both conditions below judge the same state.
bool network_hosting(menu_list_info_t *info, menu_list_filler &b)
{
    bool enabled = netplay_ctl(NETPLAY_CTL_IS_ENABLED, nullptr);
    bool server = netplay_ctl(NETPLAY_CTL_IS_SERVER, nullptr);
    bool connected = netplay_ctl(NETPLAY_CTL_IS_CONNECTED, nullptr);
    // A client that is connected to another host matches neither condition and gets no start or
    // stop row. When netplay is disabled the start row is shown.
    if (enabled && server)
        b.fixed("menu_netplay_disconnect", "Stop Netplay Host");
    else if (!enabled || server || !connected)
        b.fixed("menu_netplay_enable_host", "Start Netplay Host");
    b.setting("netplay_tcp_udp_port", MENU_SETTING_FILTER_UINT);
    b.setting("netplay_public_announce", MENU_SETTING_FILTER_BOOL);
    b.setting("netplay_use_mitm_server", MENU_SETTING_FILTER_BOOL);
    // The choice of a relay server is listed only while relaying is switched on, so changing that
    // switch changes the number of rows at the next build.
    if (menu_setting_on("netplay_use_mitm_server"))
        b.setting("netplay_mitm_server", MENU_SETTING_FILTER_STRING);
    b.setting("netplay_password", MENU_SETTING_FILTER_STRING);
    b.setting("netplay_spectate_password", MENU_SETTING_FILTER_STRING);
    return complete(info);
}

// Lists the downloads in a fixed order. Rows behind a switch are left out when it is off; the
// shader downloads depend on what the video driver supports instead.
bool online_updater(menu_list_info_t *info, menu_list_filler &b)
{
    // The core downloader lists the server's cores and installs the one chosen; without this row
    // nothing in the menu reaches it.
    if (menu_setting_on("menu_show_core_updater"))
        b.fixed("core_updater_list", "Core Downloader");
    if (menu_setting_on("menu_show_legacy_thumbnail_updater"))
        b.fixed("thumbnails_updater_list", "Thumbnails Updater");
    b.fixed("pl_thumbnails_updater_list", "Playlist Thumbnails Updater");
    b.fixed("download_core_content_dirs", "Content Downloader");
    // Follows the same switch as the core downloader, so both rows about cores appear and
    // disappear together.
    if (menu_setting_on("menu_show_core_updater"))
        b.fixed("update_core_info_files", "Update Core Info Files");
    b.fixed("update_assets", "Update Assets");
    b.fixed("update_autoconfig_profiles", "Update Controller Profiles");
    b.fixed("update_cheats", "Update Cheats");
    b.fixed("update_databases", "Update Databases");
    b.fixed("update_overlays", "Update Overlays");
    // Each shader collection is offered only where its language can be used; the three tests are
    // independent, so several of these rows can appear at once.
    if (video_shader_is_supported(SHADER_TYPE_CG))
        b.fixed("update_cg_shaders", "Update Cg Shaders");
    if (video_shader_is_supported(SHADER_TYPE_GLSL))
        b.fixed("update_glsl_shaders", "Update GLSL Shaders");
    if (video_shader_is_supported(SHADER_TYPE_SLANG))
        b.fixed("update_slang_shaders", "Update Slang Shaders");
    b.setting("network_on_demand_thumbnails", MENU_SETTING_FILTER_BOOL);
    b.none("no_items", "No Items", ENTRY_TYPE_NO_ITEMS);
    return pushed(info);
}

// Lists the shader switch and, while it is on, the preset actions and three rows for each pass.
// With the switch off, the switch itself is the only setting offered.
bool shader_options(menu_list_info_t *info, menu_list_filler &b)
{
    b.setting("video_shader_enable", MENU_SETTING_FILTER_BOOL);
    if (menu_setting_on("video_shader_enable"))
    {
        b.fixed("video_shader_remember_last_dir", "Remember Last Used Shader Directory", 0);
        b.fixed("video_shader_preset", "Load", ENTRY_TYPE_PATH);
        b.fixed("video_shader_preset_save", "Save");
        b.fixed("video_shader_preset_remove", "Remove");
        b.fixed("shader_apply_changes", "Apply Changes");
        b.fixed("video_shader_parameters", "Shader Parameters");
        b.fixed("video_shader_num_passes", "Shader Passes", 0);
        const video_shader_t *shader = menu_shader_get();
        // The pass rows need at least one usable shader language. The preset rows above do not
        // depend on this test.
        bool any = video_shader_is_supported(SHADER_TYPE_CG) ||
                   video_shader_is_supported(SHADER_TYPE_GLSL) ||
                   video_shader_is_supported(SHADER_TYPE_SLANG);
        // The last condition keeps n inside the type family of the passes; a larger n would run
        // past the family's end and could be taken for another kind of entry.
        for (unsigned n = 0;
             any && shader && n < shader->passes && n < ENTRY_TYPE_SHADER_PASS_WIDTH; n++)
        {
            char text[64], more[80];
            std::snprintf(text, sizeof(text), "Shader #%u", n);
            // All passes share this label, and the filter and scale rows share theirs, so the pass
            // is carried by the type: n is added to the start of three separate families. Pass 1
            // gives "Shader #1", "Shader #1 Filter" and "Shader #1 Scale", each as member 1 of its
            // family.
            if (menu_entries_append(b.list, text, "video_shader_pass",
                                    menu_msg_id_of_key("video_shader_pass"),
                                    ENTRY_TYPE_SHADER_PASS_BEGIN + n, 0, 0))
                b.count++;
            std::snprintf(more, sizeof(more), "%s %s", text, "Filter");
            if (menu_entries_append(b.list, more, "video_shader_filter_pass",
                                    menu_msg_id_of_key("video_shader_filter_pass"),
                                    ENTRY_TYPE_SHADER_PASS_FILTER_BEGIN + n, 0, 0))
                b.count++;
            std::snprintf(more, sizeof(more), "%s %s", text, "Scale");
            if (menu_entries_append(b.list, more, "video_shader_scale_pass",
                                    menu_msg_id_of_key("video_shader_scale_pass"),
                                    ENTRY_TYPE_SHADER_PASS_SCALE_BEGIN + n, 0, 0))
                b.count++;
        }
    }
    b.none("no_entries_to_display", "No Entries to Display", 0);
    return pushed(info);
}

// Offers saving the current settings as overrides for the core, the content folder or the game,
// each behind its own switch. Kiosk mode hides all three whatever the switches say, which leaves
// only the placeholder.
bool override_options(menu_list_info_t *info, menu_list_filler &b)
{
    if (!menu_setting_on("kiosk_mode_enable"))
    {
        if (menu_setting_on("quick_menu_show_save_core_overrides"))
            b.fixed("save_current_config_override_core", "Save Core Overrides");
        if (menu_setting_on("quick_menu_show_save_content_dir_overrides"))
            b.fixed("save_current_config_override_content_dir", "Save Content Directory Overrides");
        if (menu_setting_on("quick_menu_show_save_game_overrides"))
            b.fixed("save_current_config_override_game", "Save Game Overrides");
    }
    b.none("menu_label_no_settings_found", "No Settings Found", 0);
    return pushed(info);
}

// Borrowed from whoever installs it and not freed here. The owner must install another list or
// null before freeing this one, because the pointer is read at each build of the core updater
// list. Null means an empty list.
core_updater_list_t *g_core_updater_list;

// Turns the installed core updater list into rows, dropping entries that are experimental or that
// do not match the search. It reads the list as it is and starts no download itself.
bool core_updater(menu_list_info_t *info, menu_list_filler &b)
{
    size_t before = menu_selection_get();
    bool experimental = menu_setting_on("core_updater_show_experimental_cores");
    size_t n = core_updater_list_size(g_core_updater_list);
    for (size_t i = 0; i < n; i++)
    {
        const core_updater_list_entry_t *e = nullptr;
        // The remote file name becomes the entry's own text, so an entry without one has nothing
        // to be listed under and is skipped.
        if (!core_updater_list_get_index(g_core_updater_list, i, &e) || !e || !e->remote_filename)
            continue;
        // An experimental core is hidden unless the switch is on or its local file already exists.
        // One that is installed therefore stays in the list after the switch is turned off.
        if (e->is_experimental && !experimental &&
            !(e->local_core_path && path_is_valid(e->local_core_path)))
            continue;
        // The search looks at the display name, not at the file name. An entry without a display
        // name is tested as empty text, so it drops out as soon as there is a search term.
        if (!menu_search_terms_match(e->display_name ? e->display_name : ""))
            continue;
        if (menu_entries_append(b.list, e->remote_filename, "", 702, ENTRY_TYPE_CORE_UPDATER_ENTRY,
                                0, 0))
        {
            // The display name is attached to the entry just appended, which is the last one in
            // the list. This has to happen inside the success branch: after a failed append, size
            // - 1 would be an earlier entry or, in an empty list, would wrap round.
            file_list_set_alt(b.list, b.list->size - 1,
                              e->display_name ? e->display_name : e->remote_filename);
            b.count++;
        }
    }
    // Resets the selection when it lies past the last core: with 10 cores, selection 9 is kept and
    // 10 is reset. A list without cores meets the condition for every selection.
    if ((size_t)b.count <= before)
        info->need_selection_reset = true;
    b.none("no_entries_to_display", "No Entries to Display", 0);
    return complete(info);
}

// Offers adding the file chosen last in the browser to the mixer. Without a menu, or with a file
// the mixer does not support, only the placeholder is shown.
bool music_actions(menu_list_info_t *info, menu_list_filler &b)
{
    menu_handle_t *menu = menu_handle_get();
    if (menu)
    {
        // Joins the folder and the file with one slash, adding it only where the folder does not
        // end in one. An empty folder leaves the file name as it is.
        std::string path = menu->last_start_directory;
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += menu->last_start_file;
        // The dot is looked for in the base name only, so a dot in a folder name is not mistaken
        // for an extension: "/a.b/song" has none. The mixer is asked without the dot, "ogg" for
        // "song.ogg".
        const char *dot = std::strrchr(path_basename(path.c_str()), '.');
        if (dot && audio_mixer_extension_supported(dot + 1))
        {
            b.fixed("audio_add_to_mixer_and_collection", "Add to Mixer",
                    ENTRY_TYPE_ACTION_BY_LABEL);
            b.fixed("audio_add_to_mixer_and_collection_and_play", "Add to Mixer and Play",
                    ENTRY_TYPE_ACTION_BY_LABEL);
        }
    }
    b.none("no_items", "No Items", ENTRY_TYPE_NO_ITEMS);
    info->need_selection_reset = true;
    return complete(info);
}

// Lists one port's device type, its analog mode and its button remaps. Unlike user_binds, the path
// here counts from 0, so "0" is the first port and 15 the last one accepted; a null path also
// means the first port.
bool remappings_port(menu_list_info_t *info, settings_t *settings, menu_list_filler &b)
{
    unsigned port = info->path ? (unsigned)std::strtoul(info->path, nullptr, 10) : 0;
    if (port >= 16)
        return false;
    size_t before = menu_selection_get();
    char key[64];
    // The names of the settings count ports from 1: port 0 looks up "input_vantric_device_p1". The
    // same shift applies to the analog mode below and to the port number shown in the row texts.
    std::snprintf(key, sizeof(key), "input_vantric_device_p%u", port + 1);
    menu_list_append_setting_group(b.list, MENU_SETTING_FILTER_UINT, true,
                                   setting_find_by_name(key), ENTRY_TYPE_REMAP_DEVICE_TYPE, false);
    std::snprintf(key, sizeof(key), "input_player%u_analog_dpad_mode", port + 1);
    menu_list_append_setting_group(b.list, MENU_SETTING_FILTER_UINT, true,
                                   setting_find_by_name(key), ENTRY_TYPE_REMAP_ANALOG_DPAD_MODE,
                                   false);
    unsigned device = settings->uints.input_vantric_device[port];
    // The device type decides which remap rows follow: 1 and 5 get pad rows, 3 gets keyboard rows.
    // With other devices only the two settings above are tried.
    bool pad = device == 1 || device == 5;
    bool keyboard = device == 3;
    // The order in which the buttons are shown, each of 0 to 23 once. Only the display depends on
    // it: the entry type is made from the button, not from its place in this table, so the order
    // can change without changing what a row stands for.
    static const unsigned k_order[24] = {4,  5,  6,  7,  8,  0,  9,  1,  2,  3,  10, 11,
                                         12, 13, 14, 15, 19, 18, 17, 16, 23, 22, 21, 20};
    // Counts the remap rows only, not the two settings above. It stays 0 for a device that is
    // neither pad nor keyboard, and the check at the end then resets the selection.
    int added = 0;
    const char *ident = menu_driver_ident_get();
    // The port is written into the row text only for this driver, only with more than one user,
    // and only while sublabels are off.
    bool port_suffix = ident && std::strcmp(ident, "bitgui") == 0 && host_input_max_users() > 1 &&
                       !settings->bools.menu_show_sublabels;
    for (unsigned k = 0; (pad || keyboard) && k < 24; k++)
    {
        unsigned button = k_order[k];
        char desc[301] = "";
        input_bind_t *binds = input_binds_get(port);
        input_bind_t *autos = input_autoconf_binds_get(port);
        if (binds)
            input_bind_get_description(desc, &binds[button], autos ? &autos[button] : nullptr,
                                       sizeof(desc));
        std::string text = desc;
        // A description that contains "Auto" is shown as it is; any other gets the button's label
        // in front. When there are no binds the description is empty and the row shows just the
        // label and a space.
        if (text.find("Auto") == std::string::npos)
            text = std::string(input_bind_desc_get_label(button) ? input_bind_desc_get_label(button)
                                                                 : "") +
                   " " + text;
        if (port_suffix)
            text += " [Port " + std::to_string(port + 1) + "]";
        // The type packs port and button: the start of the family plus the stride times the port,
        // plus the button. Port 2 and button 5 give the start plus two strides plus 5. The stride
        // has to exceed the highest button, 23, or the ports would overlap.
        unsigned type = (pad ? ENTRY_TYPE_INPUT_DESC_BEGIN : ENTRY_TYPE_INPUT_DESC_KBD_BEGIN) +
                        ENTRY_TYPE_INPUT_DESC_PORT_STRIDE * port + button;
        if (menu_entries_append(b.list, text.c_str(), info->path, 0, type, 0, 0))
            added++;
    }
    info->need_push = true;
    info->need_scroll_indices = true;
    if (before >= (size_t)added)
        info->need_selection_reset = true;
    return true;
}

// Set by the core chooser of a playlist entry: the entry's actions then start at the top.
bool g_set_core_pending;

// The last downloaded index text.
std::string &g_index_text(void)
{
    // Built on the first call, so the text can be set or read at any time, even while other static
    // objects are still being initialised.
    static std::string value;
    return value;
}

// Shows the stored index text as a sorted list. The four kinds that share it differ only in the
// entry type and, for the content folders, in the label; the thumbnails type is the one used when
// no other kind matches.
bool index_text_list(menu_list_info_t *info, menu_list_filler &b, unsigned kind)
{
    const char *label = "";
    std::string assets_label;
    unsigned type = ENTRY_TYPE_THUMBNAIL_CONTENT_ENTRY;
    if (kind == MENU_LIST_OS_UPDATER)
        type = ENTRY_TYPE_OS_UPDATER_ENTRY;
    else if (kind == MENU_LIST_CORE_CONTENT)
        type = ENTRY_TYPE_CORE_CONTENT_ENTRY;
    else if (kind == MENU_LIST_CORE_CONTENT_DIRS)
    {
        // The folders' entries carry the address their downloads start from.
        assets_label = host_settings()->paths.core_updater_buildbot_assets_url;
        // Makes sure there is exactly one added slash before "cores": a base ending in "assets"
        // and one ending in "assets/" both give "assets/cores".
        if (!assets_label.empty() && assets_label.back() != '/')
            assets_label += '/';
        assets_label += "cores";
        // The label points into assets_label, which is why that string is declared outside the
        // branch and must not be changed after this line.
        label = assets_label.c_str();
        type = ENTRY_TYPE_CORE_CONTENT_DIR_ENTRY;
    }
    // The helper fills the list directly, without going through b, so its count is handed over
    // here. Without that, b would not know about the rows when it is asked for the placeholder.
    b.count = menu_list_from_index_text(info->list, g_index_text().data(), g_index_text().size(),
                                        label, type, true);
    b.none("no_entries_to_display", "No Entries to Display", 0);
    info->need_selection_reset = true;
    return complete(info);
}

// Shows the contents of one content folder. The path can carry two things, the label for the
// entries and a new index text, separated by the first semicolon: "dir;one\ntwo\n" labels the
// entries "dir" and lists "two" before "one", as the lines are prepended.
bool index_text_subdir(menu_list_info_t *info)
{
    const char *path = info->path ? info->path : "";
    const char *semi = std::strchr(path, ';');
    std::string label = semi ? std::string(path, semi) : std::string(path);
    // Replaces the stored text before it is read below, so the index-text lists built later see it
    // too. A path without a semicolon is taken whole as the label, and the text stored last is
    // listed again.
    if (semi)
        g_index_text() = semi + 1;
    int n = menu_list_from_index_text(info->list, g_index_text().data(), g_index_text().size(),
                                      label.c_str(), ENTRY_TYPE_CORE_CONTENT_DIR_ENTRY, false);
    if (!n)
        menu_list_append_fixed(info->list, "no_entries_to_display", "No Entries to Display", 0);
    info->need_push = true;
    info->need_scroll_indices = true;
    info->need_selection_reset = true;
    return true;
}

// A line names a file below the download folder: no absolute path, no climbing out, and no NUL
// byte (the entry keeps the text before one, which could end in "..").
bool index_line_is_confined(const std::string &line)
{
    // Both slashes count as separators, and a colon in second place marks a drive, so "C:name" is
    // refused too. Empty lines are refused as well, which keeps blank lines of an index out of the
    // list.
    if (line.empty() || line[0] == '/' || line[0] == '\\' || (line.size() > 1 && line[1] == ':') ||
        line.find('\0') != std::string::npos)
        return false;
    // Checks the line part by part. Only a part that is exactly ".." is refused: "a/../b" and
    // "a/.." fail, "a..b" passes. Each round moves start past the separator, and after the last
    // part start is size + 1, which ends the loop.
    size_t start = 0;
    while (start <= line.size())
    {
        size_t end = line.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = line.size();
        if (line.compare(start, end - start, "..") == 0)
            return false;
        start = end + 1;
    }
    return true;
}
} // namespace

// Stores the pointer without touching the list that was installed before; rows already on screen
// stay until the next build.
void menu_core_updater_list_set(core_updater_list_t *list)
{
    g_core_updater_list = list;
}

core_updater_list_t *menu_core_updater_list_get(void)
{
    return g_core_updater_list;
}

// Copies the bytes, so the caller may release its buffer afterwards. The length is taken as given,
// which keeps any NUL bytes inside; null text clears the store whatever the length says.
void menu_index_text_set(const char *text, size_t len)
{
    g_index_text().assign(text ? text : "", text ? len : 0);
}

// Splits the text at line feeds and adds the lines that stay below the download folder. A line
// counts once its line feed is reached, so "a\nb\n" gives two. A null list or text gives 0.
int menu_list_from_index_text(file_list *list, const char *text, size_t len, const char *label,
                              unsigned type, bool sorted)
{
    if (!list || !text)
        return 0;
    uint32_t id = menu_msg_id_of_key("url_entry");
    int n = 0;
    size_t start = 0;
    for (size_t i = 0; i < len; i++)
    {
        if (text[i] != '\n')
            continue;
        std::string line(text + start, i - start);
        // Moved on before the line is checked, so that a line that is left out does not become the
        // beginning of the next one.
        start = i + 1;
        if (!index_line_is_confined(line))
            continue;
        if (sorted)
            menu_entries_append(list, line.c_str(), label ? label : "", id, type, 0, 0);
        else
            menu_entries_prepend(list, line.c_str(), label ? label : "", id, type);
        n++;
    }
    // Sorting waits until all lines are in. The prepending form is not sorted, which is what keeps
    // its reverse order.
    if (sorted && n)
        file_list_sort_on_alt(list);
    return n;
}

// Finds the builder of a kind and returns its answer. *handled is set to true first and only the
// fallback at the end gets the chance to change it, so false together with *handled true means
// that the kind is known but could not be built.
bool menu_own_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings, bool *handled)
{
    *handled = true;
    if (!settings)
        settings = host_settings();
    // Without settings from the caller or the host nothing can be built. *handled is already true
    // here, so this is reported as a failure and not as an unknown kind.
    if (!settings)
        return false;
    menu_list_filler b{info->list};
    switch (kind)
    {
        case MENU_LIST_MAIN_MENU:
            main_menu(b);
            return pushed(info);
        case MENU_LIST_CORE_OPTIONS:
            return core_options(info, b);
        case MENU_LIST_VIDEO_SHADER_PARAMETERS:
            return shader_parameters(info, b, ENTRY_TYPE_SHADER_PARAMETER_BEGIN,
                                     ENTRY_TYPE_SHADER_PARAMETER_WIDTH);
        case MENU_LIST_VIDEO_SHADER_PRESET_PARAMETERS:
            return shader_parameters(info, b, ENTRY_TYPE_SHADER_PRESET_PARAMETER_BEGIN,
                                     ENTRY_TYPE_SHADER_PRESET_PARAMETER_WIDTH);
        case MENU_LIST_USER_BINDS:
            return user_binds(info);
        case MENU_LIST_MIXER_STREAM_SETTINGS:
            return mixer_stream_actions(info, b);
        case MENU_LIST_NETWORK_HOSTING_SETTINGS:
            return network_hosting(info, b);
        case MENU_LIST_ONLINE_UPDATER:
            return online_updater(info, b);
        case MENU_LIST_SHADER_OPTIONS:
            return shader_options(info, b);
        case MENU_LIST_QUICK_MENU_OVERRIDE_OPTIONS:
            return override_options(info, b);
        case MENU_LIST_ARCHIVE_ACTION:
            b.fixed("open_archive", "Browse Archive", 0);
            b.fixed("load_archive", "Load Archive", 0);
            return pushed(info);
        // Shows the same two texts as the case above under different keys, so the key is what
        // tells which of the two lists an entry was chosen from.
        case MENU_LIST_ARCHIVE_ACTION_DETECT_CORE:
            b.fixed("open_archive_detect_core", "Browse Archive", 0);
            b.fixed("load_archive_detect_core", "Load Archive", 0);
            return pushed(info);
        case MENU_LIST_THUMBNAILS_UPDATER:
        case MENU_LIST_OS_UPDATER:
        case MENU_LIST_CORE_CONTENT:
        case MENU_LIST_CORE_CONTENT_DIRS:
            return index_text_list(info, b, kind);
        case MENU_LIST_CORE_CONTENT_DIRS_SUBDIR:
            return index_text_subdir(info);
        case MENU_LIST_VIDEO:
            b.fixed("no_videos", "No Videos Available", ENTRY_TYPE_EMPTY_NOTICE);
            info->need_scroll_indices = true;
            info->push_no_entries_notice = false;
            return pushed(info);
        // Uses the same rule as the core options: if the selected row still exists after the
        // build, the list is only pushed; otherwise the navigation is cleared and the jump points
        // are requested.
        case MENU_LIST_CORE_INFORMATION:
        {
            size_t before = menu_selection_get();
            size_t n = (size_t)menu_list_parse_core_info(info);
            if (n > before)
                return pushed(info);
            info->need_navigation_clear = true;
            return complete(info);
        }
        case MENU_LIST_INFORMATION:
        {
            menu_handle_t *menu = menu_handle_get();
            // The parser needs the menu, so a missing menu is treated like content without
            // information and gives the same single row.
            if (!menu || !menu_list_parse_content_info(menu, info))
                b.fixed("no_entries_to_display", "No Entries to Display", 0);
            return complete(info);
        }
        // The answers of these four drop-down parsers are not checked, because each adds its own
        // "No Entries to Display" when it finds nothing.
        case MENU_LIST_DROPDOWN_INPUT_DEVICE_TYPE:
            menu_list_parse_dropdown_device_type(info, settings);
            return complete(info);
        case MENU_LIST_DROPDOWN_INPUT_DEVICE_INDEX:
            menu_list_parse_dropdown_device_index(info, settings);
            return complete(info);
        case MENU_LIST_DROPDOWN_INPUT_DESCRIPTION:
            menu_list_parse_dropdown_input_description(info, settings);
            return complete(info);
        case MENU_LIST_DROPDOWN_INPUT_DESCRIPTION_KBD:
            menu_list_parse_dropdown_input_description_kbd(info, settings);
            return complete(info);
        case MENU_LIST_DATABASE_CURSOR:
            if (!menu_list_parse_database_cursor(info))
                b.fixed("no_entries_to_display", "No Entries to Display", 0);
            info->need_sort = true;
            info->need_scroll_indices = true;
            return pushed(info);
        case MENU_LIST_VDB_ENTRY_DETAIL:
        {
            // The record name follows the bar of the opening entry's label.
            const char *bar = info->label ? std::strchr(info->label, '|') : nullptr;
            // A name the caller has already set wins. Only when it is missing or empty is the text
            // after the first bar used: "x|name" gives "name".
            if ((!info->path_secondary || !*info->path_secondary) && bar)
            {
                // info owns this string, so the old one is freed before it is replaced, and the
                // new one has to come from strdup to be freed the same way later. Freeing null is
                // allowed.
                std::free(info->path_secondary);
                info->path_secondary = strdup(bar + 1);
            }
            bool failed = menu_list_parse_vdb_entry_detail(menu_handle_get(), settings, info) != 0;
            info->need_push = true;
            // Answering true here lets menu_list_process run, so the notice reaches the screen. A
            // failure after some rows were already appended does not come this way and is answered
            // with false.
            if (failed && info->list && info->list->size == 0)
            {
                // A database that is missing or cannot be read: said on screen, and the list shows
                // its notice instead of a blank screen.
                const char *db = info->path && *info->path ? path_basename(info->path) : "";
                char text[512];
                std::snprintf(text, sizeof(text), "The database could not be read: %s", db);
                log_warn("[Database]: %s\n", text);
                osd_msg_push(text, 1, 180, true, nullptr, 0, 0);
                b.fixed("no_entries_to_display", "No Entries to Display", ENTRY_TYPE_EMPTY_NOTICE);
                return true;
            }
            return !failed;
        }
        case MENU_LIST_CORE_UPDATER:
            return core_updater(info, b);
        case MENU_LIST_MUSIC:
            return music_actions(info, b);
        case MENU_LIST_REMAPPINGS_PORT:
            return remappings_port(info, settings, b);
        case MENU_LIST_EXPLORE:
            explore_list_build(info->list, settings);
            return complete(info);
        case MENU_LIST_KIND_168:
            if (!menu_list_parse_disc_control(info->list))
                b.fixed("menu_label_no_settings_found", "No Settings Found", 0);
            return complete(info);
        case MENU_LIST_PLAYLIST_ENTRY_ACTIONS:
        {
            // Leaves before the pending flag is looked at, so a build that fails does not use it
            // up.
            if (menu_list_parse_playlist_entry_actions(menu_handle_get(), settings, info) != 0)
                return false;
            info->need_scroll_indices = true;
            info->need_push = true;
            // Works once: building the core chooser sets the flag, and the next successful build
            // of an entry's actions resets the selection and clears it. Later builds keep the
            // selection.
            if (g_set_core_pending)
            {
                info->need_selection_reset = true;
                g_set_core_pending = false;
            }
            return true;
        }
        case MENU_LIST_CORE:
        case MENU_LIST_CORE_LIST_SET:
        {
            bool set = kind == MENU_LIST_CORE_LIST_SET;
            // One parser serves both kinds; the message ids passed in decide what choosing a core
            // does and how the current core's entry is marked.
            menu_list_parse_supported_cores(
                info, info->path,
                set ? MSG_ID_KEY_FILE_BROWSER_CORE_SELECT_FROM_COLLECTION
                    : MSG_ID_KEY_DETECT_CORE_LIST_OK,
                set ? MSG_ID_KEY_FILE_BROWSER_CORE_SELECT_FROM_COLLECTION_CURRENT_CORE
                    : MSG_ID_KEY_DETECT_CORE_LIST_OK_CURRENT_CORE);
            // Overrides whatever the caller had set, so the cores stay in the order in which the
            // parser appended them.
            info->need_sort = false;
            info->need_scroll_indices = true;
            if (set)
                g_set_core_pending = true;
            return pushed(info);
        }
        case MENU_LIST_CORE_MANAGER:
        {
            // The list ends "pushed" only when it keeps its size and the selection stays inside.
            static size_t previous;
            size_t before = menu_selection_get();
            size_t n = (size_t)menu_list_parse_core_manager(info);
            // With 12 cores before and now, selection 11 is kept. If one core is gone, the counts
            // 12 and 11 differ and the navigation is cleared. The first build always takes that
            // second way, as previous starts at 0 and a list without cores has no valid selection.
            bool same = n == previous && before < n;
            previous = n;
            // The placeholder is not part of n, so an empty list is remembered as 0 and not as 1.
            if (!n)
                menu_list_append_fixed(info->list, "no_entries_to_display", "No Entries to Display",
                                       0);
            if (same)
                return pushed(info);
            info->need_navigation_clear = true;
            return complete(info);
        }
        case MENU_LIST_CORE_OPTION_OVERRIDE:
        {
            size_t before = menu_selection_get();
            size_t n = (size_t)menu_list_parse_core_option_override(info);
            if (n > before)
                return pushed(info);
            info->need_navigation_clear = true;
            return complete(info);
        }
        // Restoring and deleting list the same backups; the flag passed to the parser tells the
        // two apart. Only the delete list also asks for the navigation to be cleared.
        case MENU_LIST_CORE_RESTORE_BACKUP:
        case MENU_LIST_CORE_DELETE_BACKUP:
            menu_list_parse_core_backups(info, kind == MENU_LIST_CORE_RESTORE_BACKUP);
            if (kind == MENU_LIST_CORE_DELETE_BACKUP)
                info->need_navigation_clear = true;
            return complete(info);
        // Passes handled on, so the file and core browser kinds answer for themselves and a kind
        // unknown there can still be reported as not handled.
        default:
            return menu_file_list_build(kind, info, settings, handled);
    }
}
