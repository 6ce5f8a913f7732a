// The entry callbacks and binders as the menu core needs them until the menu's callback set is
// built. What is here: the default callbacks (OK and START act on the entry's setting, cancel
// clears the list's search or goes back one level, select is OK, info opens the entry's help on
// the information screen), a generic OK and deferred push for entries whose label names a list
// screen (settings, information, Quick Menu screens, netplay, explore ...), the content
// commands, and the generic list push with its quick menu (157), new-list (45) and list-kind
// actions. What it lacks: every other binder (they leave the record as it is and report no
// match), titles, rich labels, sublabels, value texts beyond a setting's own, and the lists
// opened by playlists, files, cores and the other entry types.
#include <cstdlib>
#include <cstring>

#include "menu/menu_cbs_least.h"
#include "menu/menu_driver.h"
#include "menu/menu_entry_types.h"
#include "menu/settings/setting_entry.h"
#include "messages/messages.h"
#include "quorvane/command.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"

// ---- Settings screens by label ------------------------------------------------------------

// An entry's label and the label of the screen it opens, with the screen's list kind.
struct screen_row
{
    const char *entry_label;
    const char *list_label;
    unsigned kind;
};

static const screen_row k_screens[] = {
    {"settings", "settings", MENU_LIST_SETTINGS},
    {"driver_settings", "deferred_driver_settings_list", MENU_LIST_DRIVER_SETTINGS},
    {"video_settings", "deferred_video_settings_list", MENU_LIST_VIDEO_SETTINGS},
    {"video_output_settings", "deferred_video_output_settings_list", MENU_LIST_VIDEO_OUTPUT_SETTINGS},
    {"video_fullscreen_mode_settings", "deferred_video_fullscreen_mode_settings_list",
     MENU_LIST_VIDEO_FULLSCREEN_MODE_SETTINGS},
    {"video_windowed_mode_settings", "deferred_video_windowed_mode_settings_list",
     MENU_LIST_VIDEO_WINDOWED_MODE_SETTINGS},
    {"video_scaling_settings", "deferred_video_scaling_settings_list", MENU_LIST_VIDEO_SCALING_SETTINGS},
    {"video_synchronization_settings", "deferred_video_synchronization_settings_list",
     MENU_LIST_VIDEO_SYNCHRONIZATION_SETTINGS},
    {"crt_switchres_settings", "deferred_crt_switchres_settings_list", MENU_LIST_CRT_SWITCHRES_SETTINGS},
    {"audio_settings", "deferred_audio_settings_list", MENU_LIST_AUDIO_SETTINGS},
    {"audio_output_settings", "deferred_audio_output_settings_list", MENU_LIST_AUDIO_OUTPUT_SETTINGS},
    {"audio_resampler_settings", "deferred_audio_resampler_settings_list", MENU_LIST_AUDIO_RESAMPLER_SETTINGS},
    {"audio_synchronization_settings", "deferred_audio_synchronization_settings_list",
     MENU_LIST_AUDIO_SYNCHRONIZATION_SETTINGS},
    {"audio_mixer_settings", "deferred_audio_mixer_settings_list", MENU_LIST_AUDIO_MIXER_SETTINGS},
    {"input_settings", "deferred_input_settings_list", MENU_LIST_INPUT_SETTINGS},
    {"input_menu_settings", "deferred_input_menu_settings_list", MENU_LIST_INPUT_MENU_SETTINGS},
    {"input_turbo_fire_settings", "deferred_input_turbo_fire_settings_list", MENU_LIST_INPUT_TURBO_FIRE_SETTINGS},
    {"input_haptic_feedback_settings", "deferred_input_haptic_feedback_settings_list",
     MENU_LIST_INPUT_HAPTIC_FEEDBACK_SETTINGS},
    {"latency_settings", "deferred_latency_settings_list", MENU_LIST_LATENCY_SETTINGS},
    {"core_settings", "deferred_core_settings_list", MENU_LIST_CORE_SETTINGS},
    {"configuration_settings", "deferred_configuration_settings_list", MENU_LIST_CONFIGURATION_SETTINGS},
    {"saving_settings", "deferred_saving_settings_list", MENU_LIST_SAVING_SETTINGS},
    {"logging_settings", "deferred_logging_settings_list", MENU_LIST_LOGGING_SETTINGS},
    {"frame_throttle_settings", "deferred_frame_throttle_settings_list", MENU_LIST_FRAME_THROTTLE_SETTINGS},
    {"frame_time_counter_settings", "deferred_frame_time_counter_settings_list",
     MENU_LIST_FRAME_TIME_COUNTER_SETTINGS},
    {"rewind_settings", "deferred_rewind_settings_list", MENU_LIST_REWIND_SETTINGS},
    {"recording_settings", "deferred_recording_settings", MENU_LIST_RECORDING_SETTINGS},
    {"onscreen_display_settings", "deferred_onscreen_display_settings_list", MENU_LIST_ONSCREEN_DISPLAY_SETTINGS},
    {"onscreen_overlay_settings", "deferred_onscreen_overlay_settings_list", MENU_LIST_ONSCREEN_OVERLAY_SETTINGS},
    {"onscreen_notifications_settings", "deferred_onscreen_notifications_settings_list",
     MENU_LIST_ONSCREEN_NOTIFICATIONS_SETTINGS},
    {"user_interface_settings", "deferred_user_interface_settings_list", MENU_LIST_USER_INTERFACE_SETTINGS},
    {"menu_settings", "deferred_menu_settings_list", MENU_LIST_MENU_SETTINGS},
    {"menu_views_settings", "deferred_menu_views_settings_list", MENU_LIST_MENU_VIEWS_SETTINGS},
    {"menu_file_browser_settings", "deferred_menu_file_browser_settings_list", MENU_LIST_MENU_FILE_BROWSER_SETTINGS},
    {"power_management_settings", "deferred_power_management_settings_list", MENU_LIST_POWER_MANAGEMENT_SETTINGS},
    {"network_settings", "deferred_network_settings_list", MENU_LIST_NETWORK_SETTINGS},
    {"user_settings", "deferred_user_settings_list", MENU_LIST_USER_SETTINGS},
    {"directory_settings", "deferred_directory_settings_list", MENU_LIST_DIRECTORY_SETTINGS},
    {"privacy_settings", "deferred_privacy_settings_list", MENU_LIST_PRIVACY_SETTINGS},
    {"playlist_settings", "deferred_playlist_settings", MENU_LIST_PLAYLIST_SETTINGS},
    {"accessibility_settings", "deferred_accessibility_settings_list", MENU_LIST_ACCESSIBILITY_SETTINGS},
    {"ai_service_settings", "deferred_ai_service_settings_list", MENU_LIST_AI_SERVICE_SETTINGS},
    {"input_hotkey_binds", "deferred_input_hotkey_binds", MENU_LIST_INPUT_HOTKEY_BINDS},
    {"onscreen_notifications_views_settings", "deferred_onscreen_notifications_views_settings_list",
     MENU_LIST_ONSCREEN_NOTIFICATIONS_VIEWS_SETTINGS},
    {"quick_menu_views_settings", "deferred_quick_menu_views_settings_list", MENU_LIST_QUICK_MENU_VIEWS_SETTINGS},
    {"settings_views_settings", "deferred_settings_views_settings_list", MENU_LIST_SETTINGS_VIEWS_SETTINGS},
    {"menu_sounds", "deferred_menu_sounds_list", MENU_LIST_MENU_SOUNDS},
    {"dedoz_achievements_settings", "deferred_dedoz_achievements_settings_list", MENU_LIST_ACHIEVEMENTS_SETTINGS},
    {"updater_settings", "deferred_updater_settings_list", MENU_LIST_UPDATER_SETTINGS},
    {"bluetooth_settings", "deferred_bluetooth_settings_list", MENU_LIST_BLUETOOTH_SETTINGS},
    {"wifi_settings", "deferred_wifi_settings_list", MENU_LIST_WIFI_SETTINGS},
    {"midi_settings", "deferred_midi_settings_list", MENU_LIST_MIDI_SETTINGS},
    {"accounts_list", "deferred_accounts_list", MENU_LIST_ACCOUNTS},
    {"dedoz_achievements", "deferred_accounts_cheevos_list", MENU_LIST_ACCOUNTS_CHEEVOS},
    {"youtube", "deferred_accounts_youtube_list", MENU_LIST_ACCOUNTS_YOUTUBE},
    {"twitch", "deferred_accounts_twitch_list", MENU_LIST_ACCOUNTS_TWITCH},
    {"facebook", "deferred_accounts_facebook_list", MENU_LIST_ACCOUNTS_FACEBOOK},
    {"network_hosting_settings", "deferred_network_hosting_settings_list", MENU_LIST_NETWORK_HOSTING_SETTINGS},
    {"netplay", "deferred_netplay", MENU_LIST_NETPLAY},
    {"subsystem_settings", "deferred_subsystem_settings_list", MENU_LIST_SUBSYSTEM_SETTINGS},
    {"configurations_list", "deferred_configurations_list", MENU_LIST_CONFIGURATIONS_LIST},
    {"help_list", "help_list", MENU_LIST_HELP},
    {"online_updater", "deferred_kosmo_updater_list", MENU_LIST_ONLINE_UPDATER},
    {"add_content", "add_content", MENU_LIST_ADD_CONTENT},
    {"load_content", "load_content", MENU_LIST_LOAD_CONTENT},
    {"manual_content_scan_list", "deferred_manual_content_scan_list", MENU_LIST_MANUAL_CONTENT_SCAN},
    {"video_shader_preset_save", "deferred_video_shader_preset_save_list", MENU_LIST_VIDEO_SHADER_PRESET_SAVE},
    {"video_shader_preset_remove", "deferred_video_shader_preset_remove_list",
     MENU_LIST_VIDEO_SHADER_PRESET_REMOVE},
    {"core_options", "deferred_core_options_list", MENU_LIST_CORE_OPTIONS},
    {"core_cheat_options", "deferred_core_cheat_options_list", MENU_LIST_CORE_CHEAT_OPTIONS},
    {"core_input_remapping_options", "deferred_core_input_remapping_options_list",
     MENU_LIST_CORE_INPUT_REMAPPING_OPTIONS},
    {"core_disk_options", "deferred_core_disk_options_list", MENU_LIST_KIND_168},
    {"shader_options", "deferred_shader_options_list", MENU_LIST_SHADER_OPTIONS},
    {"core_manager_list", "deferred_core_manager_list", MENU_LIST_CORE_MANAGER},
    {"information_list", "deferred_information_list", MENU_LIST_INFORMATION_LIST},
    {"system_information", "deferred_system_information_list", MENU_LIST_SYSTEM_INFORMATION},
    {"network_information", "deferred_network_information_list", MENU_LIST_NETWORK_INFORMATION},
    {"core_information", "deferred_core_information_list", MENU_LIST_CORE_INFORMATION},
    {"information", "deferred_information", MENU_LIST_INFORMATION},
    {"frontend_counters", "deferred_frontend_counters_list", MENU_LIST_FRONTEND_COUNTERS},
    {"core_counters", "deferred_core_counters_list", MENU_LIST_CORE_COUNTERS},
    {"goto_explore", "explore_tab", MENU_LIST_EXPLORE},
    {"quick_menu_override_options", "deferred_quick_menu_override_options", MENU_LIST_QUICK_MENU_OVERRIDE_OPTIONS},
};

static const screen_row *screen_by_entry(const char *label)
{
    if (!label)
        return nullptr;
    for (const screen_row &r : k_screens)
        if (std::strcmp(r.entry_label, label) == 0)
            return &r;
    return nullptr;
}

static const screen_row *screen_by_list(const char *label)
{
    if (!label)
        return nullptr;
    for (const screen_row &r : k_screens)
        if (std::strcmp(r.list_label, label) == 0)
            return &r;
    return nullptr;
}

// ---- Entry callbacks ----------------------------------------------------------------------

int menu_cbs_default_cancel(const char *, const char *, unsigned, size_t)
{
    // An active search is cleared first; then back one level; at the first level the menu asks
    // to be closed.
    file_list *stack = menu_entries_get_menu_stack_ptr();
    menu_entry_callbacks_t *top =
        stack && stack->size ? (menu_entry_callbacks_t *)stack->list[stack->size - 1].actiondata : nullptr;
    if (top && top->search_term_count)
    {
        top->search_term_count = 0;
        bool nonblocking = false;
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
        return 0;
    }
    if (menu_entries_get_stack_size() > 1)
    {
        size_t selection = 0;
        menu_entries_pop_stack(&selection, true);
        menu_state_get_ptr()->selection_ptr = selection;
        return 0;
    }
    return -1;
}

// The setting a callback acts on: the entry's own label names it.
static int setting_action(const char *label, unsigned type, unsigned action)
{
    setting_entry_t *setting = label ? setting_find_by_name(label) : nullptr;
    if (!setting)
        return -1;
    return setting_action_dispatch(setting, type, action);
}

int menu_cbs_default_ok(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)
{
    // An entry whose label names a settings screen opens it.
    if (const screen_row *row = screen_by_entry(label))
        return entry_ok_push_list(path, nullptr, row->list_label, type, idx, entry_idx, row->kind);
    return setting_action(label, type, MENU_ACTION_OK);
}

int menu_cbs_default_start(const char *, const char *label, unsigned type, size_t, size_t)
{
    return setting_action(label, type, MENU_ACTION_START);
}

int menu_cbs_default_select(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)
{
    // Selecting an entry is the same as OK on it.
    return menu_cbs_default_ok(path, label, type, idx, entry_idx);
}

int menu_cbs_default_info(unsigned type, const char *label)
{
    // The information screen shows the help of the selected entry.
    size_t sel = menu_state_get_ptr()->selection_ptr;
    return entry_ok_push_list(nullptr, nullptr, "info_screen", type, sel, 0, MENU_LIST_INFO_SCREEN) == 0 || !label
               ? 0
               : -1;
}

int menu_cbs_mixer_volume_start(const char *, const char *, unsigned, size_t, size_t)
{
    return -1;
}

int menu_cbs_core_option_select(const char *, const char *, unsigned, size_t, size_t)
{
    return -1;
}

int menu_cbs_path_select(const char *, const char *, unsigned, size_t, size_t)
{
    return -1;
}

int menu_cbs_achievement_info(unsigned, const char *)
{
    return -1;
}

static int action_left_setting(unsigned type, const char *label, bool, size_t)
{
    return setting_action(label, type, MENU_ACTION_LEFT);
}

static int action_right_setting(unsigned type, const char *label, bool, size_t)
{
    return setting_action(label, type, MENU_ACTION_RIGHT);
}

static int action_ok_command(const char *, const char *label, unsigned, size_t, size_t)
{
    if (!label)
        return 0;
    if (std::strcmp(label, "resume_content") == 0)
        command_dispatch(COMMAND_RESUME, nullptr);
    else if (std::strcmp(label, "restart_content") == 0)
    {
        command_dispatch(COMMAND_RESET, nullptr);
        command_dispatch(COMMAND_RESUME, nullptr);
    }
    else if (std::strcmp(label, "close_content") == 0 || std::strcmp(label, "unload_core") == 0)
        frontend_state_get_ptr()->close_content_pending = true;
    else if (std::strcmp(label, "quit_vantric") == 0 || std::strcmp(label, "quit_quorvane") == 0)
        command_dispatch(COMMAND_QUIT, nullptr);
    return 0;
}

static int action_ok_quick_menu(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)
{
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, ACTION_OK_DL_CONTENT_SETTINGS);
}

int menu_cbs_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label, const char *, unsigned)
{
    if (std::strcmp(label, "quick_menu") == 0)
        cbs->cb_ok = action_ok_quick_menu;
    else if (std::strcmp(label, "resume_content") == 0 || std::strcmp(label, "restart_content") == 0 ||
             std::strcmp(label, "close_content") == 0 || std::strcmp(label, "unload_core") == 0 ||
             std::strcmp(label, "quit_vantric") == 0 ||
             std::strcmp(label, "quit_quorvane") == 0)
        cbs->cb_ok = action_ok_command;
    else
        return -1;
    return 0;
}

int menu_cbs_bind_ok_by_type(menu_entry_callbacks_t *, const char *, const char *, unsigned)
{
    return -1;
}

int menu_cbs_bind_cancel(menu_entry_callbacks_t *, unsigned)
{
    return -1;
}

int menu_cbs_bind_scan(menu_entry_callbacks_t *, unsigned)
{
    return -1;
}

int menu_cbs_bind_start_by_label(menu_entry_callbacks_t *, const char *)
{
    return -1;
}

int menu_cbs_bind_start_by_type(menu_entry_callbacks_t *, unsigned)
{
    return -1;
}

int menu_cbs_bind_left(menu_entry_callbacks_t *cbs, const char *, unsigned, const char *)
{
    if (!cbs->setting)
        return -1;
    cbs->cb_left = action_left_setting;
    return 0;
}

int menu_cbs_bind_right(menu_entry_callbacks_t *cbs, const char *, unsigned, const char *)
{
    if (!cbs->setting)
        return -1;
    cbs->cb_right = action_right_setting;
    return 0;
}

// Rebuilds a settings screen pushed by the generic OK.
static int deferred_push_screen(menu_list_info_t *info)
{
    const screen_row *row = screen_by_list(info ? info->label : nullptr);
    if (!row || !menu_list_build(row->kind, info, host_settings()))
        return -1;
    menu_list_process(info);
    return 0;
}

// The main menu and the Quick Menu rebuilt by their own deferred push.
static int deferred_push_builtin(menu_list_info_t *info)
{
    if (!info || !info->label)
        return -1;
    unsigned kind = std::strcmp(info->label, "main_menu") == 0 ? MENU_LIST_MAIN_MENU : MENU_LIST_QUICK_MENU;
    if (!menu_list_build(kind, info, host_settings()))
        return -1;
    menu_list_process(info);
    return 0;
}

int menu_cbs_bind_deferred_push(menu_entry_callbacks_t *cbs, const char *label, unsigned)
{
    if (screen_by_list(label))
        cbs->cb_deferred_push = deferred_push_screen;
    else if (label && (std::strcmp(label, "main_menu") == 0 || std::strcmp(label, "quick_menu") == 0))
        cbs->cb_deferred_push = deferred_push_builtin;
    else
        return -1;
    return 0;
}

// The value text of a setting entry; every other entry shows its path as its display label.
static void action_get_value_generic(file_list *list, unsigned *spacing, unsigned, unsigned i, const char *,
                                     char *s, size_t len, const char *path, char *s2, size_t len2)
{
    if (!list || i >= list->size)
        return;
    const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)list->list[i].actiondata;
    if (cbs && cbs->setting)
    {
        if (spacing)
            *spacing = 19;
        if (len)
            setting_get_string((setting_entry_t *)cbs->setting, s, len);
        return;
    }
    if (len2 && path)
    {
        size_t n = std::strlen(path);
        if (n >= len2)
            n = len2 - 1;
        std::memcpy(s2, path, n);
        s2[n] = '\0';
    }
}

int menu_cbs_bind_get_value(menu_entry_callbacks_t *cbs, const char *, unsigned)
{
    cbs->cb_value_text = action_get_value_generic;
    return 0;
}

int menu_cbs_bind_title(menu_entry_callbacks_t *, const char *, unsigned)
{
    return -1;
}

int menu_cbs_bind_label(menu_entry_callbacks_t *)
{
    return -1;
}

int menu_cbs_bind_sublabel(menu_entry_callbacks_t *, const char *, const char *, unsigned, size_t)
{
    return -1;
}

// ---- Generic list push ----------------------------------------------------------------------

// Pushes a level for the list and builds it into the entry list; on failure the level is taken
// off again and the selection restored.
static int push_and_build(const char *path, const char *label, unsigned enum_idx, unsigned type,
                          size_t entry_idx, unsigned kind)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    file_list *entries = menu_entries_get_selection_buf_ptr();
    menu_state_t *ms = menu_state_get_ptr();
    if (!stack || !entries || !label)
        return -1;
    size_t back = ms->selection_ptr;
    if (!menu_entries_append(stack, path, label, enum_idx, type, back, entry_idx))
        return -1;
    ms->selection_ptr = 0;
    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    if (path && *path)
        info.path = strdup(path);
    info.label = strdup(label);
    info.type = type;
    info.enum_idx = enum_idx;
    info.directory_ptr = back;
    info.list = entries;
    info.menu_stack = stack;
    bool ok;
    if (kind == MENU_LIST_QUICK_MENU || kind == MENU_LIST_MAIN_MENU)
    {
        ok = menu_list_build(kind, &info, host_settings());
        if (ok)
            menu_list_process(&info);
    }
    else if (kind == MENU_LIST_INFO_SCREEN)
    {
        // The information screen is a dialog level: it keeps the entries below it.
        ok = true;
        ms->selection_ptr = back;
    }
    else
    {
        ok = menu_list_build(kind, &info, host_settings());
        if (ok)
            menu_list_process(&info);
    }
    menu_list_info_free(&info);
    if (!ok)
    {
        size_t selection = back;
        menu_entries_pop_stack(&selection, false);
        ms->selection_ptr = back;
        // The entries below are rebuilt from the level that is on top again.
        menu_list_refresh_current();
        return -1;
    }
    return 0;
}

int entry_ok_push_list(const char *path, const char *, const char *label, unsigned type, size_t,
                       size_t entry_idx, unsigned action)
{
    if (action == ACTION_OK_DL_CONTENT_SETTINGS)
        return push_and_build(msg_text_get(MSG_ID_TEXT_QUICK_MENU), "quick_menu", MSG_ID_KEY_QUICK_MENU, 0, 0,
                              MENU_LIST_QUICK_MENU);
    if (action == ACTION_OK_DL_PUSH_NEW_LIST)
    {
        // A new level with the given label and type; its own deferred push builds it.
        file_list *stack = menu_entries_get_menu_stack_ptr();
        menu_state_t *ms = menu_state_get_ptr();
        if (!stack || !label || !menu_entries_append(stack, path, label, 0, type, ms->selection_ptr, entry_idx))
            return -1;
        ms->selection_ptr = 0;
        return menu_list_refresh_current() ? 0 : -1;
    }
    if (action >= 1 && action <= MENU_LIST_KIND_LAST && label)
        return push_and_build(path, label, 0, type, entry_idx, action);
    return -1;
}
