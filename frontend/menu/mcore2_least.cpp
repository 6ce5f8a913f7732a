// Least forms of the list builders that the menu frame reaches and that are not built yet: the
// main menu, the top-level settings list and the video, scaling and latency settings screens,
// from their row lists, through a least setting-group append (one setting entry per row whose
// setting exists, has the row's type and is not hidden as advanced). What they lack: every other
// settings screen (those kinds answer failure), the remaining main-menu rows that depend on the
// core's subsystems and on starting a core without content, and the group and subgroup filters.
#include <cstring>
#include <initializer_list>

#include "gfx/video_context_driver.h"
#include "gfx/video_display_server.h"
#include "gfx/video_driver.h"
#include "menu/menu_driver.h"
#include "menu/menu_entry_types.h"
#include "menu/menu_list_builder.h"
#include "menu/settings/setting_entry.h"
#include "messages/messages.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"

namespace
{
// Fills menu lists with rows, most of them looked up as settings by name or label id.
// menu_settings_list_build picks a screen builder by kind; the builder passes setting names to
// row_key, which resolves them to ids for row, and row checks type and visibility before
// appending. The builders return the number of rows really added, so a missing setting shortens
// the list without failing it. menu_main_menu_build calls row directly with label ids and ignores
// the counts. Rows appear in the order of the calls, and conditions are read from the settings at
// build time, so a changed setting shows up at the next build.
unsigned entry_type_of(const setting_entry_t *s)
{
    switch (s->type)
    {
    case SETTING_TYPE_ACTION: return ENTRY_TYPE_ACTION;
    case SETTING_TYPE_PATH: return ENTRY_TYPE_PATH;
    case SETTING_TYPE_STRING_OPTIONS: return ENTRY_TYPE_STRING_OPTIONS;
    case SETTING_TYPE_GROUP: return ENTRY_TYPE_GROUP;
    case SETTING_TYPE_SUBGROUP: return ENTRY_TYPE_SUBGROUP;
    default: return ENTRY_TYPE_NONE;
    }
}

// One row: the setting of label id `id`, accepted when its type is `type`. 1 when it was added.
int row(file_list *list, uint32_t id, unsigned type)
{
    setting_entry_t *s = setting_find_by_msg_id(id);
    settings_t *settings = host_settings();
    // The type check guards against an id that leads to a different kind of setting than the
    // caller expects; such a row is dropped, not shown with the wrong behaviour.
    if (!s || s->type != type)
        return 0;
    // Without settings the advanced switch counts as off, so advanced rows stay hidden.
    if ((s->flags & SETTING_FLAG_ADVANCED) && !(settings && settings->bools.menu_show_advanced_settings))
        return 0;
    return menu_entries_append(list, s->short_description, s->name, id, entry_type_of(s), 0, 0) ? 1 : 0;
}

uint32_t id_of(const char *key)
{
    // 0 stands for both an unknown name and a setting without a label id; row_key adds nothing in
    // either case.
    setting_entry_t *s = setting_find_by_name(key);
    return s ? s->label_msg : 0;
}

int row_key(file_list *list, const char *key, unsigned type)
{
    // The setting is found twice, by name here and by id inside row. The type and advanced checks
    // therefore apply to the setting that the id leads to.
    uint32_t id = id_of(key);
    return id ? row(list, id, type) : 0;
}

int build_settings_top(file_list *list, const settings_t *st)
{
    // The table's order is the order on screen. The switches are copied into it on each call, and
    // a row marked false is skipped before its setting is looked up.
    const struct
    {
        const char *key;
        bool shown;
    } rows[] = {{"driver_settings", st->bools.settings_show_drivers},
                {"video_settings", st->bools.settings_show_video},
                {"audio_settings", st->bools.settings_show_audio},
                {"input_settings", st->bools.settings_show_input},
                {"latency_settings", st->bools.settings_show_latency},
                {"core_settings", st->bools.settings_show_core},
                {"configuration_settings", st->bools.settings_show_configuration},
                {"saving_settings", st->bools.settings_show_saving},
                {"logging_settings", st->bools.settings_show_logging},
                {"menu_file_browser_settings", st->bools.settings_show_file_browser},
                {"frame_throttle_settings", st->bools.settings_show_frame_throttle},
                {"recording_settings", st->bools.settings_show_recording},
                {"onscreen_display_settings", st->bools.settings_show_onscreen_display},
                {"user_interface_settings", st->bools.settings_show_user_interface},
                {"ai_service_settings", false},
                {"accessibility_settings", st->bools.settings_show_accessibility},
                {"power_management_settings", st->bools.settings_show_power_management},
                {"dedoz_achievements_settings", st->bools.settings_show_achievements},
                {"bluetooth_settings", true},
                {"wifi_settings", true},
                {"network_settings", st->bools.settings_show_network},
                {"playlist_settings", st->bools.settings_show_playlists},
                {"user_settings", st->bools.settings_show_user},
                {"directory_settings", st->bools.settings_show_directory}};
    int n = 0;
    // A row that is switched on can still add nothing when its setting is missing, has another
    // type or is hidden as advanced, so n can be smaller than the number of switches that are on.
    for (const auto &r : rows)
        if (r.shown)
            n += row_key(list, r.key, SETTING_TYPE_ACTION);
    return n;
}

int build_video(file_list *list, const settings_t *st)
{
    int n = 0;
    uint32_t server_flags = 0;
    // The flags count only when the display server call succeeds, and then just the bit of value 2
    // matters: flags of 6 show the row, flags of 4 do not.
    if (video_display_server_get_flags(&server_flags) && (server_flags & 2))
        n += row_key(list, "crt_switchres_settings", SETTING_TYPE_ACTION);
    for (const char *k : {"video_output_settings", "video_fullscreen_mode_settings", "video_windowed_mode_settings",
                          "video_scaling_settings", "video_synchronization_settings"})
        n += row_key(list, k, SETTING_TYPE_ACTION);
    n += row_key(list, "suspend_screensaver_enable", SETTING_TYPE_BOOL);
    n += row_key(list, "screen_brightness", SETTING_TYPE_UINT);
    n += row_key(list, "video_threaded", SETTING_TYPE_BOOL);
    n += row_key(list, "video_black_frame_insertion", SETTING_TYPE_UINT);
    // Offered only when the video driver can read the viewport back.
    if (video_driver_can_read_viewport())
        n += row_key(list, "video_gpu_screenshot", SETTING_TYPE_BOOL);
    n += row_key(list, "video_smooth", SETTING_TYPE_BOOL);
    n += row_key(list, "video_ctx_scaling", SETTING_TYPE_BOOL);
    n += row_key(list, "video_shader_delay", SETTING_TYPE_UINT);
    n += row_key(list, "video_filter", SETTING_TYPE_PATH);
    // The removal row appears only while a filter path is set. It has no setting behind it, so it
    // is appended directly with label id 0, skips the checks in row and must be counted by hand.
    if (st->paths.video_filter[0] &&
        menu_entries_append(list, "Remove Video Filter", "video_filter_remove", 0, ENTRY_TYPE_VIDEO_FILTER_REMOVE, 0,
                            0))
        n++;
    n += row_key(list, "video_notch_write_over", SETTING_TYPE_BOOL);
    return n;
}

int build_scaling(file_list *list, const settings_t *st)
{
    int n = 0;
    n += row_key(list, "video_scale_integer", SETTING_TYPE_BOOL);
    n += row_key(list, "aspect_ratio_index", SETTING_TYPE_UINT);
    // The value decides which extra rows follow: 20 adds the free aspect ratio, 23 the custom
    // viewport, and any other value, such as 5, adds neither.
    unsigned aspect = st->uints.aspect_ratio_index;
    if (aspect == 20)
        n += row_key(list, "video_aspect_ratio", SETTING_TYPE_FLOAT);
    if (aspect == 23)
    {
        // With integer scaling on, the position rows are left out and only width and height
        // remain. For index 23 that means up to two viewport rows instead of four.
        if (!st->bools.video_scale_integer)
        {
            n += row_key(list, "video_viewport_custom_x", SETTING_TYPE_INT);
            n += row_key(list, "video_viewport_custom_y", SETTING_TYPE_INT);
        }
        n += row_key(list, "video_viewport_custom_width", SETTING_TYPE_UINT);
        n += row_key(list, "video_viewport_custom_height", SETTING_TYPE_UINT);
    }
    n += row_key(list, "video_vi_width", SETTING_TYPE_UINT);
    n += row_key(list, "video_vfilter", SETTING_TYPE_BOOL);
    n += row_key(list, "video_crop_overscan", SETTING_TYPE_BOOL);
    n += row_key(list, "video_overscan_correction_top", SETTING_TYPE_UINT);
    n += row_key(list, "video_overscan_correction_bottom", SETTING_TYPE_UINT);
    return n;
}

int build_latency(file_list *list, const settings_t *st)
{
    int n = 0;
    // The two driver flags are tested separately, so a driver can get the swapchain row, the hard
    // sync rows, both or neither.
    if (video_driver_test_flag(3))
        n += row_key(list, "video_max_swapchain_images", SETTING_TYPE_UINT);
    if (video_driver_test_flag(4))
    {
        n += row_key(list, "video_hard_sync", SETTING_TYPE_BOOL);
        // The frame count is listed only while hard sync is on; turning it on needs a new build of
        // the list before this row appears.
        if (st->bools.video_hard_sync)
            n += row_key(list, "video_hard_sync_frames", SETTING_TYPE_UINT);
    }
    n += row_key(list, "video_frame_delay", SETTING_TYPE_UINT);
    n += row_key(list, "audio_latency", SETTING_TYPE_UINT);
    n += row_key(list, "input_poll_type_behavior", SETTING_TYPE_UINT);
    n += row_key(list, "input_block_timeout", SETTING_TYPE_UINT);
    n += row_key(list, "run_ahead_enabled", SETTING_TYPE_BOOL);
    // The detail rows depend on the run-ahead switch itself, which is listed above in either case
    // so that it can be turned back on.
    if (st->bools.run_ahead_enabled)
    {
        n += row_key(list, "run_ahead_frames", SETTING_TYPE_UINT);
        n += row_key(list, "run_ahead_secondary_instance", SETTING_TYPE_BOOL);
        n += row_key(list, "run_ahead_hide_warnings", SETTING_TYPE_BOOL);
    }
    return n;
}
} // namespace

int menu_settings_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings)
{
    // -1 means that no list was built, because of a missing argument or an unhandled kind. A
    // result of 0 is different: the builder ran but no row passed its checks.
    if (!info || !info->list || !settings)
        return -1;
    switch (kind)
    {
    case MENU_LIST_SETTINGS:
        return build_settings_top(info->list, settings);
    case MENU_LIST_VIDEO_SETTINGS:
        return build_video(info->list, settings);
    case MENU_LIST_VIDEO_SCALING_SETTINGS:
        return build_scaling(info->list, settings);
    case MENU_LIST_LATENCY_SETTINGS:
        return build_latency(info->list, settings);
    default:
        // The other settings screens are not built yet.
        return -1;
    }
}

// The main menu's rows for this program's state: the running content's quick menu (or the core
// chooser), then the fixed rows under their view switches.
bool menu_main_menu_build(file_list *list)
{
    settings_t *st = host_settings();
    frontend_state_t *fs = frontend_state_get_ptr();
    if (!list || !st)
        return false;
    // At most one of these two rows is added. The quick menu needs a core that is both non-dummy
    // and initialised; in every other state the core chooser is tried, if its switch is on.
    if (fs->core_type != CORE_TYPE_DUMMY && fs->is_inited)
        row(list, MSG_ID_KEY_QUICK_MENU, SETTING_TYPE_ACTION);
    else if (st->bools.menu_show_load_core)
        row(list, MSG_ID_KEY_LOAD_CORE, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_load_content)
        row(list, MSG_ID_KEY_LOAD_CONTENT, SETTING_TYPE_ACTION);
    if (st->bools.content_show_history)
        row(list, MSG_ID_KEY_LOAD_RECENT, SETTING_TYPE_ACTION);
    // Without a menu driver the name is "", which matches none of the comparisons below, so no
    // driver-specific row is chosen.
    const char *ident = fs->menu_driver_ctx ? fs->menu_driver_ctx->ident : "";
    bool vev_like = std::strcmp(ident, "vev") == 0 || std::strcmp(ident, "zuviv") == 0;
    // Appended directly with label id 0, so this row depends on the driver name and the switch but
    // not on a setting being found.
    if ((std::strcmp(ident, "bitgui") == 0 || std::strcmp(ident, "ziva") == 0) && st->bools.content_show_playlists)
        menu_entries_append(list, "Playlists", "playlists_tab", 0, ENTRY_TYPE_ACTION, 0, 0);
    // The driver decides which setting is asked: "vev" and "zuviv" use the on/off switch, while
    // the others need the value to be exactly 1, so a value of 2 hides the row there.
    if (vev_like ? st->bools.content_show_add : st->uints.content_show_add_entry == 1)
        row(list, MSG_ID_KEY_ADD_CONTENT, SETTING_TYPE_ACTION);
    if (st->bools.content_show_netplay)
        row(list, MSG_ID_KEY_NETPLAY, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_online_updater)
        row(list, MSG_ID_KEY_ONLINE_UPDATER, SETTING_TYPE_ACTION);
    // Has no view switch of its own, so the settings stay reachable even with the other rows
    // switched off.
    row(list, MSG_ID_KEY_SETTINGS, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_information)
        row(list, MSG_ID_KEY_INFORMATION_LIST, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_configurations)
        row(list, MSG_ID_KEY_CONFIGURATIONS_LIST, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_help)
        row(list, MSG_ID_KEY_HELP_LIST, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_restart_quorvane)
        row(list, MSG_ID_KEY_RESTART_QUORVANE, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_quit_quorvane)
        row(list, MSG_ID_KEY_QUIT_QUORVANE, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_reboot)
        row(list, MSG_ID_KEY_REBOOT, SETTING_TYPE_ACTION);
    if (st->bools.menu_show_shutdown)
        row(list, MSG_ID_KEY_SHUTDOWN, SETTING_TYPE_ACTION);
    // Success means that the list and settings were present, not that rows were added; results of
    // the single rows are not passed on.
    return true;
}
