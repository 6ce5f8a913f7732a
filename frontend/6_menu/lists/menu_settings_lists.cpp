// The settings screens: fixed sequences of settings rows, some under a condition (another
// setting's value, a driver capability), each appended through the setting-group append with the
// row's filter. menu_settings_list_build also serves the small fixed lists and the drop-downs of
// the settings builder; every builder answers how many entries it added.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "1_base/configuration/config_tables.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/video/video_context_driver.h"
#include "4_platform/gfx/video/video_display_server.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"
#include <log/log.h>

namespace
{
// The configuration's key tables over the frontend's settings record, built once per record.
const config_tables_t *config_tables()
{
    // Both statics last for the whole run. built_for remembers which settings record the tables
    // were built over, so that a different record from the host leads to a rebuild and not to
    // reads through the old one's pointers.
    static config_tables_t tables;
    static settings_t *built_for;
    settings_t *settings = host_settings();
    if (settings && settings != built_for)
    {
        // The tables are emptied before the build, so no row of the former record stays beside the
        // new ones.
        tables = config_tables_t{};
        config_tables_build(settings, &tables);
        built_for = settings;
    }
    // Without a settings record the answer is null, and the lookups below go on to the setting
    // records instead.
    return settings ? &tables : nullptr;
}

// The type must match exactly because the caller goes on to read the value through the pointer
// member for that type. A null key, an unknown name or a record without storage gives null.
setting_entry_t *setting_of(const char *key, uint32_t type)
{
    setting_entry_t *s = key ? setting_find_by_name(key) : nullptr;
    return s && s->type == type && s->value.ptr ? s : nullptr;
}
} // namespace

// The configuration tables are asked before the setting records, so a key known to both is
// answered from the configuration. An unknown key reads as off, which hides whatever depends on
// it. The key goes to strcmp and must not be null.
bool menu_setting_on(const char *key)
{
    if (const config_tables_t *t = config_tables())
        for (const auto &row : t->bools)
            if (row.ptr && std::strcmp(row.key, key) == 0)
                return *row.ptr;
    setting_entry_t *s = setting_of(key, SETTING_TYPE_BOOL);
    return s && *s->value.boolean;
}

// Takes the same route as menu_setting_on. An unknown key gives 0, which a caller cannot tell from
// a stored 0.
unsigned menu_setting_uint(const char *key)
{
    if (const config_tables_t *t = config_tables())
        for (const auto &row : t->uints)
            if (row.ptr && std::strcmp(row.key, key) == 0)
                return *row.ptr;
    setting_entry_t *s = setting_of(key, SETTING_TYPE_UINT);
    return s ? *s->value.unsigned_integer : 0;
}

// The answer is a valid string even for an unknown key, so callers can compare it or look at its
// first character without a null test. The pointer leads to the setting's own storage, not to a
// copy, so text to be kept has to be copied.
const char *menu_setting_text(const char *key)
{
    if (const config_tables_t *t = config_tables())
    {
        for (const auto &row : t->arrays)
            if (row.ptr && std::strcmp(row.key, key) == 0)
                return row.ptr;
        for (const auto &row : t->paths)
            if (row.ptr && std::strcmp(row.key, key) == 0)
                return row.ptr;
    }
    setting_entry_t *s = key ? setting_find_by_name(key) : nullptr;
    if (!s || !s->value.string)
        return "";
    // The string member is handed out for the text types alone; for a number or a switch the same
    // storage would be misread as characters.
    switch (s->type)
    {
        case SETTING_TYPE_PATH:
        case SETTING_TYPE_DIR:
        case SETTING_TYPE_STRING:
        case SETTING_TYPE_STRING_OPTIONS:
            return s->value.string;
        default:
            return "";
    }
}

// Lowers copies of both texts byte by byte and searches the one in the other. The cast to unsigned
// char is needed because tolower is undefined for negative values other than EOF. An empty or null
// needle is found in any text, an empty or null hay holds nothing else.
bool menu_text_contains_nocase(const char *hay, const char *needle)
{
    std::string h = hay ? hay : "", n = needle ? needle : "";
    for (auto &c : h)
        c = (char)std::tolower((unsigned char)c);
    for (auto &c : n)
        c = (char)std::tolower((unsigned char)c);
    return h.find(n) != std::string::npos;
}

// All non-empty terms have to occur in the text, in any order: the first one not found rejects it.
// Without search terms every text matches.
bool menu_search_terms_match(const char *text)
{
    const menu_entry_callbacks_t *terms = menu_search_terms_get();
    for (size_t i = 0; terms && i < terms->search_term_count && i < MENU_SEARCH_TERMS_MAX; i++)
        if (terms->search_terms[i][0] && !menu_text_contains_nocase(text, terms->search_terms[i]))
            return false;
    return true;
}

// The catalogue maps ids to keys; this builds the reverse map on the first call and keeps it.
// Returns 0 for a null or unknown key, which works as "no id" because the ids entered start at 1.
uint32_t menu_msg_id_of_key(const char *key)
{
    static std::unordered_map<std::string, uint32_t> ids;
    if (ids.empty())
        for (uint32_t id = 1; id < MSG_ID_LAST; id++)
        {
            const char *k = msg_label_key_get(id);
            // The key "null" is left out, so it does not resolve to any id. emplace keeps the
            // existing pair, so when two ids share a key the lower id wins.
            if (std::strcmp(k, "null") != 0)
                ids.emplace(k, id);
        }
    if (!key)
        return 0;
    auto it = ids.find(key);
    return it == ids.end() ? 0 : it->second;
}

namespace
{
using F = menu_setting_filter;

// The rows of the screens built since the last clear whose key names no message of the catalogue
// (a row that can never find its setting, whatever the state).
std::vector<std::string> &g_unmatched(void)
{
    static std::vector<std::string> value;
    return value;
}
// The rows that name a label but found no setting in the state they were built in.
std::vector<std::string> &g_missing(void)
{
    static std::vector<std::string> value;
    return value;
}

// Keeps each key once, in the order of first appearance, so rebuilding a screen does not make the
// list grow. The key is copied, so the caller's string need not outlive the call.
void remember(std::vector<std::string> &v, const char *key)
{
    if (key && std::find(v.begin(), v.end(), key) == v.end())
        v.push_back(key);
}

// Id 0 means the catalogue does not know the key, which no change of state will cure; any other id
// means that no setting carries it at present. Rows given by id alone have no key and are
// remembered under the catalogue's label for the id.
void unmatched_row(const char *key, uint32_t label_id)
{
    if (!label_id)
        remember(g_unmatched(), key);
    else
        remember(g_missing(), key ? key : msg_label_key_get(label_id));
}

// One screen being built: the target list and the number of rows that added an entry.
struct screen
{
    // A screen lives for one build: the builder makes it with count 0, the screen function fills
    // it through the members below, and the count becomes the builder's result.
    file_list *list;
    int count;

    // The setting of label id `id`, accepted by `filter`.
    void id(uint32_t label_id, unsigned filter, const char *key = nullptr)
    {
        // A missing setting is remembered and the row left out, so a screen can ask for rows that
        // do not exist in every setup.
        setting_entry_t *s = label_id ? setting_find_by_msg_id(label_id) : nullptr;
        if (!s)
        {
            unmatched_row(key, label_id);
            return;
        }
        // Here the id is a message id, hence the true at the end. A setting of another type than
        // the filter takes, or one hidden as advanced, adds nothing and is not remembered as
        // missing, because the setting itself was found.
        if (menu_list_append_setting_group(list, filter, false, s, label_id, true) == 0)
            count++;
    }
    // The key is passed on beside its id so that an unknown key can be remembered by name.
    void row(const char *key, unsigned filter)
    {
        id(menu_msg_id_of_key(key), filter, key);
    }
    // Adds rows that share a filter in the order given. A screen that mixes types needs several
    // calls to keep its order, which is why the same filter comes back more than once within one
    // function.
    void rows(unsigned filter, std::initializer_list<const char *> keys)
    {
        for (const char *k : keys)
            row(k, filter);
    }
    // A fixed entry that is not a setting.
    void entry(const char *path, const char *label, unsigned type)
    {
        // The label also supplies the message id, and path is the visible text. Nothing is looked
        // up among the settings, so a label without a message just gets id 0 and is not
        // remembered.
        if (menu_entries_append(list, path, label, menu_msg_id_of_key(label), type, 0, 0))
            count++;
    }
};

// One supported shader language out of the three is enough.
bool any_shader_supported()
{
    return video_shader_is_supported(SHADER_TYPE_CG) ||
           video_shader_is_supported(SHADER_TYPE_GLSL) ||
           video_shader_is_supported(SHADER_TYPE_SLANG);
}

// ---- Drivers, video, audio, input and system -----------------------------------------------

void drivers(screen &s)
{
    // The filter accepts string-option records alone, so a driver setting stored as another type
    // would drop out of this screen without a trace in the two lists of failed rows.
    s.rows(F::MENU_SETTING_FILTER_STRING_OPTIONS,
           {"input_driver", "input_joypad_driver", "video_driver", "audio_driver",
            "audio_resampler_driver", "camera_driver", "location_driver", "menu_driver",
            "record_driver", "midi_driver"});
}

void video(screen &s)
{
    // The flags count if the display server call reports success; bit value 2 then decides on the
    // CRT row. For flags of 6, 6 & 2 is 2 and the row is shown, for 4 it is not.
    uint32_t flags = 0;
    if (video_display_server_get_flags(&flags) && (flags & 2))
        s.row("crt_switchres_settings", F::MENU_SETTING_FILTER_ACTION);
    s.rows(F::MENU_SETTING_FILTER_ACTION,
           {"video_output_settings", "video_fullscreen_mode_settings",
            "video_windowed_mode_settings", "video_scaling_settings",
            "video_synchronization_settings"});
    s.row("suspend_screensaver_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("screen_brightness", F::MENU_SETTING_FILTER_UINT);
    s.row("video_threaded", F::MENU_SETTING_FILTER_BOOL);
    s.row("video_black_frame_insertion", F::MENU_SETTING_FILTER_UINT);
    // Offered when the video driver can read the viewport back, which a screenshot taken from the
    // GPU depends on.
    if (video_driver_can_read_viewport())
        s.row("video_gpu_screenshot", F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"video_smooth", "video_ctx_scaling"});
    s.row("video_shader_delay", F::MENU_SETTING_FILTER_UINT);
    s.row("video_filter", F::MENU_SETTING_FILTER_PATH);
    // The remove entry makes sense while a filter is configured, so it follows the current path
    // value. It is an action with its own type and not a setting, hence entry() and not row().
    if (*menu_setting_text("video_filter"))
        s.entry(msg_text_get(MSG_ID_TEXT_VIDEO_FILTER_REMOVE), "video_filter_remove",
                ENTRY_TYPE_VIDEO_FILTER_REMOVE);
    s.row("video_notch_write_over", F::MENU_SETTING_FILTER_BOOL);
}

void video_output(screen &s)
{
    s.row("video_driver", F::MENU_SETTING_FILTER_STRING_OPTIONS);
    // The resolution and orientation rows are each tied to a capability of the display server,
    // asked at build time.
    if (video_display_server_has_resolution_list())
        s.row("screen_resolution", F::MENU_SETTING_FILTER_ACTION);
    s.row("pal60_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("video_gamma", F::MENU_SETTING_FILTER_UINT);
    s.row("soft_filter", F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_UINT,
           {"video_filter_flicker", "video_monitor_index", "video_rotation"});
    if (video_display_server_can_set_orientation())
        s.row("screen_orientation", F::MENU_SETTING_FILTER_UINT);
    s.row("gpu_index", F::MENU_SETTING_FILTER_INT);
    // A null pointer counts as not threaded. The three refresh rate rows are left out while the
    // driver runs threaded. This asks the driver for its state, not the video_threaded setting.
    const bool *threaded = video_driver_get_threaded_ptr();
    if (!(threaded && *threaded))
        s.rows(F::MENU_SETTING_FILTER_FLOAT,
               {"video_refresh_rate", "video_refresh_rate_auto", "video_refresh_rate_polled"});
    s.row("video_force_srgb_disable", F::MENU_SETTING_FILTER_BOOL);
}

void video_fullscreen(screen &s)
{
    // Rows here are grouped by type, with the two sizes placed between the switches they relate
    // to; the forced resolution row therefore needs a call of its own.
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"video_fullscreen", "video_windowed_fullscreen"});
    s.rows(F::MENU_SETTING_FILTER_UINT, {"video_fullscreen_x", "video_fullscreen_y"});
    s.row("video_force_resolution", F::MENU_SETTING_FILTER_BOOL);
}

void video_windowed(screen &s)
{
    // The scale is a float and the window sizes are unsigned, so they pass through different
    // filters; a size listed under the float filter would not appear.
    s.row("video_scale", F::MENU_SETTING_FILTER_FLOAT);
    s.row("video_window_opacity", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"video_window_show_decorations", "video_window_save_position"});
    s.rows(F::MENU_SETTING_FILTER_UINT, {"video_window_width", "video_window_height"});
}

// Shared by the synchronization and latency screens so that both show the same rows under the same
// conditions. Driver flag 4 has to be set for either row.
void hard_sync_rows(screen &s)
{
    if (video_driver_test_flag(4))
    {
        s.row("video_hard_sync", F::MENU_SETTING_FILTER_BOOL);
        // Conditions like this one read the value while the list is being built, so a switch
        // flipped by the user shows its dependent rows when the list is built again.
        if (menu_setting_on("video_hard_sync"))
            s.row("video_hard_sync_frames", F::MENU_SETTING_FILTER_UINT);
    }
}

void video_sync(screen &s)
{
    s.row("video_vsync", F::MENU_SETTING_FILTER_BOOL);
    // Swap interval, adaptive sync and frame delay are hidden while vsync is off. The rows after
    // this block do not depend on it.
    if (menu_setting_on("video_vsync"))
    {
        s.row("video_swap_interval", F::MENU_SETTING_FILTER_UINT);
        s.row("video_adaptive_vsync", F::MENU_SETTING_FILTER_BOOL);
        s.row("video_frame_delay", F::MENU_SETTING_FILTER_UINT);
    }
    hard_sync_rows(s);
    // Driver flag 3 decides on this row here and on the latency screen alike; a change to the
    // condition has to be made in both.
    if (video_driver_test_flag(3))
        s.row("video_max_swapchain_images", F::MENU_SETTING_FILTER_UINT);
    s.row("vrr_runloop_enable", F::MENU_SETTING_FILTER_BOOL);
}

void video_scaling(screen &s)
{
    s.row("video_scale_integer", F::MENU_SETTING_FILTER_BOOL);
    s.row("aspect_ratio_index", F::MENU_SETTING_FILTER_UINT);
    // The chosen ratio is read once and opens further rows: 20 brings the free ratio value, 23 the
    // custom viewport. Any other index adds nothing between the ratio row and video_vi_width.
    unsigned aspect = menu_setting_uint("aspect_ratio_index");
    if (aspect == 20)
        s.row("video_aspect_ratio", F::MENU_SETTING_FILTER_FLOAT);
    if (aspect == 23)
    {
        // With integer scaling on, the custom viewport shows width and height but no position. So
        // index 23 gives four rows with integer scaling off and two with it on, provided the
        // settings exist.
        if (!menu_setting_on("video_scale_integer"))
            s.rows(F::MENU_SETTING_FILTER_INT,
                   {"video_viewport_custom_x", "video_viewport_custom_y"});
        s.rows(F::MENU_SETTING_FILTER_UINT,
               {"video_viewport_custom_width", "video_viewport_custom_height"});
    }
    s.row("video_vi_width", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"video_vfilter", "video_crop_overscan"});
    s.rows(F::MENU_SETTING_FILTER_UINT,
           {"video_overscan_correction_top", "video_overscan_correction_bottom"});
}

// The video screen leads here by a row that needs a display server flag; the flag is not tested
// again in this function.
void crt_switchres(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_UINT, {"crt_switch_resolution", "crt_switch_resolution_super"});
    s.rows(F::MENU_SETTING_FILTER_INT, {"crt_switch_center_adjust", "crt_switch_porch_adjust"});
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"crt_switch_resolution_use_custom_refresh_rate", "crt_switch_hires_menu"});
}

void audio(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_ACTION,
           {"audio_output_settings", "audio_resampler_settings", "audio_synchronization_settings",
            "midi_settings", "audio_mixer_settings", "menu_sounds"});
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"audio_mute_enable", "audio_mixer_mute_enable", "audio_fastforward_mute"});
    s.rows(F::MENU_SETTING_FILTER_FLOAT, {"audio_volume", "audio_mixer_volume"});
    s.row("system_bgm_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("audio_dsp_plugin", F::MENU_SETTING_FILTER_PATH);
    // Works like the remove entry of the video filter: shown while a plugin path is set.
    if (*menu_setting_text("audio_dsp_plugin"))
        s.entry(msg_text_get(MSG_ID_TEXT_AUDIO_DSP_PLUGIN_REMOVE), "audio_dsp_plugin_remove",
                ENTRY_TYPE_AUDIO_DSP_PLUGIN_REMOVE);
}

void audio_output(screen &s)
{
    // The audio driver is chosen from a list of names, while the device is free text, so the two
    // use different filters.
    s.row("audio_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("audio_driver", F::MENU_SETTING_FILTER_STRING_OPTIONS);
    s.row("audio_device", F::MENU_SETTING_FILTER_STRING);
    s.row("audio_latency", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"audio_wasapi_exclusive_mode", "audio_wasapi_float_format"});
    s.row("audio_wasapi_sh_buffer_length", F::MENU_SETTING_FILTER_INT);
    s.row("audio_block_frames", F::MENU_SETTING_FILTER_UINT);
}

void audio_resampler(screen &s)
{
    s.row("audio_resampler_driver", F::MENU_SETTING_FILTER_STRING_OPTIONS);
    // The configured resampler name.
    if (std::strcmp(menu_setting_text("audio_resampler"), "null") != 0)
        s.row("audio_resampler_quality", F::MENU_SETTING_FILTER_UINT);
    s.row("audio_output_rate", F::MENU_SETTING_FILTER_UINT);
}

void audio_sync(screen &s)
{
    // The switch comes first and the two float limits follow without depending on it.
    s.row("audio_sync", F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_FLOAT, {"audio_max_timing_skew", "audio_rate_control_delta"});
}

void core(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"video_shared_context", "driver_switch_enable", "dummy_on_core_shutdown",
            "check_for_missing_firmware", "video_allow_rotate", "core_info_cache_enable"});
    // Managing cores is a list of its own and not a setting, so it is added as a plain action
    // entry after the setting rows.
    s.entry("Manage Cores", "core_manager_list", ENTRY_TYPE_ACTION);
}

void configuration(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"config_save_on_exit", "game_specific_options", "auto_overrides_enable",
            "auto_remaps_enable", "global_core_options"});
}

void saving(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"sort_savefiles_enable", "sort_savestates_enable", "sort_savefiles_by_content_enable",
            "sort_savestates_by_content_enable", "block_sram_overwrite"});
    s.row("autosave_interval", F::MENU_SETTING_FILTER_UINT);
    s.row("savestate_auto_index", F::MENU_SETTING_FILTER_BOOL);
    // The limit on kept states is shown while automatic slot numbering is on.
    if (menu_setting_on("savestate_auto_index"))
        s.row("savestate_max_keep", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"savestate_auto_save", "savestate_auto_load", "savestate_thumbnails",
            "save_file_compression", "savestate_file_compression",
            "sort_screenshots_by_content_enable", "savefiles_in_content_dir_enable",
            "savestates_in_content_dir_enable", "systemfiles_in_content_dir_enable",
            "screenshots_in_content_dir_enable", "content_runtime_log",
            "content_runtime_log_aggregate"});
}

void logging(screen &s)
{
    s.row("log_verbosity", F::MENU_SETTING_FILTER_BOOL);
    // Asks the logger itself whether it is verbose and not the log_verbosity setting, so the level
    // rows follow the state that is in force.
    if (verbosity_is_enabled())
        s.rows(F::MENU_SETTING_FILTER_UINT, {"frontend_log_level", "vantric_log_level"});
    s.row("log_to_file", F::MENU_SETTING_FILTER_BOOL);
    // The timestamp choice concerns the log file, so it appears while logging to a file is on.
    if (menu_setting_on("log_to_file"))
        s.row("log_to_file_timestamp", F::MENU_SETTING_FILTER_BOOL);
    s.row("perfcnt_enable", F::MENU_SETTING_FILTER_BOOL);
}

void frame_throttle(screen &s)
{
    // The two action rows lead on to screens built by rewind and frame_time_counter below.
    s.rows(F::MENU_SETTING_FILTER_ACTION, {"rewind_settings", "frame_time_counter_settings"});
    s.rows(F::MENU_SETTING_FILTER_FLOAT, {"fastforward_ratio", "slowmotion_ratio"});
    // vrr_runloop_enable is also listed on the synchronization screen. Both rows resolve to the
    // same message id and so to the same setting.
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"vrr_runloop_enable", "menu_throttle_framerate"});
}

void frame_time_counter(screen &s)
{
    // The same refresh rate setting as on the video output screen, but here it is listed whether
    // or not the driver runs threaded.
    s.row("video_refresh_rate_auto", F::MENU_SETTING_FILTER_FLOAT);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"frame_time_counter_reset_after_fastforwarding",
                                         "frame_time_counter_reset_after_load_state",
                                         "frame_time_counter_reset_after_save_state"});
}

void rewind(screen &s)
{
    s.row("rewind_enable", F::MENU_SETTING_FILTER_BOOL);
    // The size, step and granularity rows are shown while rewind is on. The buffer size has a
    // filter of its own because its record is of type SIZE, not UINT.
    if (menu_setting_on("rewind_enable"))
    {
        s.row("rewind_granularity", F::MENU_SETTING_FILTER_UINT);
        s.row("rewind_buffer_size", F::MENU_SETTING_FILTER_SIZE);
        s.row("rewind_buffer_size_step", F::MENU_SETTING_FILTER_UINT);
    }
}

void recording(screen &s)
{
    // Recording and streaming share this screen: the quality, config and thread rows for recording
    // come first, the streaming rows after them.
    s.row("video_record_quality", F::MENU_SETTING_FILTER_UINT);
    s.row("record_config", F::MENU_SETTING_FILTER_PATH);
    s.row("video_record_threads", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"video_post_filter_record", "video_gpu_record"});
    s.rows(F::MENU_SETTING_FILTER_UINT, {"streaming_mode", "video_stream_quality"});
    s.row("stream_config", F::MENU_SETTING_FILTER_PATH);
    s.rows(F::MENU_SETTING_FILTER_STRING, {"streaming_title", "streaming_url"});
    s.row("udp_stream_port", F::MENU_SETTING_FILTER_UINT);
}

void input(screen &s)
{
    s.row("input_max_users", F::MENU_SETTING_FILTER_UINT);
    s.row("input_small_keyboard_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("input_poll_type_behavior", F::MENU_SETTING_FILTER_UINT);
    s.row("input_icade_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("keyboard_gamepad_mapping_type", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"input_touch_enable", "input_prefer_front_touch", "input_remap_binds_enable",
            "input_autodetect_enable", "input_descriptor_label_show",
            "input_descriptor_hide_unbound"});
    s.row("input_axis_threshold", F::MENU_SETTING_FILTER_FLOAT);
    s.row("input_touch_scale", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_FLOAT, {"input_analog_deadzone", "input_analog_sensitivity"});
    s.rows(F::MENU_SETTING_FILTER_UINT,
           {"input_bind_timeout", "input_bind_hold", "input_bind_mode"});
    s.row("input_sensors_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("input_auto_game_focus", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_ACTION, {"input_haptic_feedback_settings", "input_menu_settings",
                                           "input_hotkey_binds", "input_turbo_fire_settings"});
    // One row for each user the host allows. User 1 has the offset 0, so with 5 users the ids run
    // from the first one to the first one plus 4. The test against 16 holds the offset to 15 at
    // most, even if the host reports more.
    unsigned users = host_input_max_users();
    for (unsigned u = 0; u < users && u < 16; u++)
        s.id(MSG_ID_KEY_N1_INPUT_BINDS_LIST + u, F::MENU_SETTING_FILTER_ACTION);
}

void turbo_fire(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_UINT, {"input_turbo_period", "input_duty_cycle",
                                         "input_turbo_mode", "input_turbo_default_button"});
}

void haptic(screen &s)
{
    // The vibration rows depend on the configured input driver being "android"; with another
    // driver the screen is empty and its builder returns 0.
    if (std::strcmp(menu_setting_text("input_driver"), "android") == 0)
        s.rows(F::MENU_SETTING_FILTER_BOOL, {"vibrate_on_keypress", "enable_device_vibration"});
}

void input_menu(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"unified_menu_controls", "menu_swap_ok_cancel", "menu_scroll_fast"});
    s.row("menu_scroll_delay", F::MENU_SETTING_FILTER_UINT);
}

void hotkey_binds(screen &s)
{
    // The bind with this number is listed ahead of the others, between the general hotkey rows,
    // and is therefore skipped in the loop so that it does not appear twice.
    const unsigned enable_hotkey = 64;
    s.row("quit_press_twice", F::MENU_SETTING_FILTER_BOOL);
    s.row("input_menu_toggle_gamepad_combo", F::MENU_SETTING_FILTER_UINT);
    s.id(MSG_ID_KEY_INPUT_HOTKEY_BINDS_FIRST + enable_hotkey, F::MENU_SETTING_FILTER_BIND);
    s.row("input_hotkey_block_delay", F::MENU_SETTING_FILTER_UINT);
    // The upper end is included: 0 to 78 are 79 numbers, and without the one skipped the loop asks
    // for 78 rows. A row goes by id alone, so the binds must have consecutive ids in the
    // catalogue.
    for (unsigned m = 0; m <= 78; m++)
        if (m != enable_hotkey)
            s.id(MSG_ID_KEY_INPUT_HOTKEY_BINDS_FIRST + m, F::MENU_SETTING_FILTER_BIND);
}

// Gathers rows that influence delay from other screens, such as the audio latency and the poll
// behavior, and adds the run-ahead rows.
void latency(screen &s)
{
    if (video_driver_test_flag(3))
        s.row("video_max_swapchain_images", F::MENU_SETTING_FILTER_UINT);
    hard_sync_rows(s);
    s.rows(F::MENU_SETTING_FILTER_UINT, {"video_frame_delay", "audio_latency",
                                         "input_poll_type_behavior", "input_block_timeout"});
    s.row("run_ahead_enabled", F::MENU_SETTING_FILTER_BOOL);
    // The frame count and the two switches matter while run-ahead is on, so they are hidden
    // otherwise.
    if (menu_setting_on("run_ahead_enabled"))
    {
        s.row("run_ahead_frames", F::MENU_SETTING_FILTER_UINT);
        s.rows(F::MENU_SETTING_FILTER_BOOL,
               {"run_ahead_secondary_instance", "run_ahead_hide_warnings"});
    }
}

void ai_service(screen &s)
{
    s.row("ai_service_enable", F::MENU_SETTING_FILTER_BOOL);
    // All other rows are hidden while the service is off. The address is free text, so it goes
    // through the STRING filter between two rows of other types, which fixes the order of the
    // calls.
    if (menu_setting_on("ai_service_enable"))
    {
        s.row("ai_service_mode", F::MENU_SETTING_FILTER_UINT);
        s.row("ai_service_url", F::MENU_SETTING_FILTER_STRING);
        s.row("ai_service_pause", F::MENU_SETTING_FILTER_BOOL);
        s.rows(F::MENU_SETTING_FILTER_UINT, {"ai_service_source_lang", "ai_service_target_lang"});
    }
}

void accessibility(screen &s)
{
    s.row("accessibility_enabled", F::MENU_SETTING_FILTER_BOOL);
    if (menu_setting_on("accessibility_enable"))
        s.row("accessibility_narrator_speech_speed", F::MENU_SETTING_FILTER_UINT);
}

// ---- Cheats --------------------------------------------------------------------------------

void set_max(const char *key, double max)
{
    // The maximum is written into the setting record and not into a list entry, so it stays in
    // force after the screen is gone until it is set again. A name without a setting is ignored.
    if (setting_entry_t *e = setting_find_by_name(key))
        e->max = max;
}

// The cheat being edited (the working copy): a frontend memory cheat shows its memory fields, a
// cheat the core handles its code.
void cheat_details(screen &s)
{
    cheat_manager_t *cm = cheat_manager_get();
    // The maxima below come from the memory size, so the search is set up first if that has not
    // been done yet.
    if (!cm->memory_initialized)
        cheat_manager_search_init(false, true);
    // The highest valid address is one less than the size: 65536 bytes give 65535. With no memory
    // the result is held at 0, where the subtraction would give -1.
    double memory_max = cm->total_memory_size ? cm->total_memory_size - 1.0 : 0.0;
    set_max("cheat_address", memory_max);
    set_max("cheat_browse_memory", memory_max);
    // The mask picks bits inside a byte of the cheat's own element size (a 1-bit element at bit 7
    // has the mask 0x80), whatever size the memory search is at.
    set_max("cheat_address_bit_position", cm->working_cheat.memory_search_size < 3 ? 255 : 0);
    s.row("cheat_idx", F::MENU_SETTING_FILTER_UINT);
    s.row("cheat_state", F::MENU_SETTING_FILTER_BOOL);
    s.row("cheat_desc", F::MENU_SETTING_FILTER_STRING);
    s.row("cheat_handler", F::MENU_SETTING_FILTER_UINT);
    // Handler 0 is the case where the core takes the code as text; any other value shows the
    // memory fields. The two sets of rows exclude each other, and the handler row stands above
    // them in both cases.
    if (cm->working_cheat.handler != 0)
        s.rows(F::MENU_SETTING_FILTER_UINT,
               {"cheat_memory_search_size", "cheat_type", "cheat_value", "cheat_address",
                "cheat_browse_memory", "cheat_address_bit_position", "cheat_repeat_count",
                "cheat_repeat_add_to_address", "cheat_repeat_add_to_value", "cheat_rumble_type",
                "cheat_rumble_value", "cheat_rumble_port", "cheat_rumble_primary_strength",
                "cheat_rumble_primary_duration", "cheat_rumble_secondary_strength",
                "cheat_rumble_secondary_duration"});
    else
        s.row("cheat_code", F::MENU_SETTING_FILTER_STRING);
    // Pairs each action's label with the id of its visible text. The order of the table is the
    // order on the screen, and the label is what identifies the action, so it must not be changed
    // along with the text.
    const struct
    {
        const char *key;
        uint32_t text;
    } actions[] = {{"cheat_add_new_after", MSG_ID_TEXT_CHEAT_ADD_NEW_AFTER},
                   {"cheat_add_new_before", MSG_ID_TEXT_CHEAT_ADD_NEW_BEFORE},
                   {"cheat_copy_after", MSG_ID_TEXT_CHEAT_COPY_AFTER},
                   {"cheat_copy_before", MSG_ID_TEXT_CHEAT_COPY_BEFORE},
                   {"cheat_delete", MSG_ID_TEXT_CHEAT_DELETE}};
    for (const auto &a : actions)
        s.entry(msg_text_get(a.text), a.key, ENTRY_TYPE_ACTION);
}

void cheat_search(screen &s)
{
    cheat_manager_t *cm = cheat_manager_get();
    // The two general choices come first, then the rows for the comparisons, then the actions on
    // the matches found.
    s.row("cheat_start_or_restart", F::MENU_SETTING_FILTER_UINT);
    s.row("cheat_big_endian", F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_UINT,
           {"cheat_search_exact", "cheat_search_lt", "cheat_search_lte", "cheat_search_gt",
            "cheat_search_gte", "cheat_search_eq", "cheat_search_neq", "cheat_search_eqplus",
            "cheat_search_eqminus"});
    char text[256];
    // The catalogue text serves as the format string, so each translation has to keep one
    // placeholder that fits num_matches. snprintf cuts a longer text at 255 characters. The buffer
    // is used again for the match line below.
    std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_TEXT_CHEAT_ADD_MATCHES), cm->num_matches);
    s.entry(text, "cheat_add_matches", ENTRY_TYPE_ACTION);
    s.rows(F::MENU_SETTING_FILTER_UINT, {"cheat_delete_match", "cheat_copy_match"});
    // Both values stay 0 when there are no matches, so the match line below is still shown, with
    // zeros in it.
    unsigned address = 0, mask = 0;
    // The current match is looked up when there is at least one, since match_idx points at nothing
    // in an empty result.
    if (cm->num_matches)
        cheat_manager_match_action(0, cm->match_idx, &address, &mask, nullptr, nullptr);
    std::snprintf(text, sizeof(text), msg_text_get(MSG_ID_TEXT_CHEAT_MATCH), address, mask);
    // The line is known by its type alone and carries the id 0, so it is appended directly and not
    // through entry(), which would look up a label.
    if (menu_entries_append(s.list, text, "", 0, ENTRY_TYPE_CHEAT_SEARCH_MATCH, 0, 0))
        s.count++;
    s.row("cheat_browse_memory", F::MENU_SETTING_FILTER_UINT);
    // Matches are counted from 0, so 5 matches give a maximum of 4. With none the maximum is 0 and
    // not -1.
    double matches_max = cm->num_matches ? cm->num_matches - 1.0 : 0.0;
    // Setting the maxima after the rows were added is fine, as they belong to the setting records
    // and the entries hold just text, id and type.
    set_max("cheat_delete_match", matches_max);
    set_max("cheat_copy_match", matches_max);
    set_max("cheat_browse_memory", cm->total_memory_size ? cm->total_memory_size - 1.0 : 0.0);
}

// ---- Top level, interface, network and services --------------------------------------------

void settings_top(screen &s)
{
    // Each row pairs a screen with the switch that shows it. A null view leaves the row out
    // altogether, a view without a name shows it unconditionally, and otherwise the named switch
    // must be on.
    const struct
    {
        const char *key;
        const char *view;
    } rows[] = {{"driver_settings", "settings_show_drivers"},
                {"video_settings", "settings_show_video"},
                {"audio_settings", "settings_show_audio"},
                {"input_settings", "settings_show_input"},
                {"latency_settings", "settings_show_latency"},
                {"core_settings", "settings_show_core"},
                {"configuration_settings", "settings_show_configuration"},
                {"saving_settings", "settings_show_saving"},
                {"logging_settings", "settings_show_logging"},
                {"menu_file_browser_settings", "settings_show_file_browser"},
                {"frame_throttle_settings", "settings_show_frame_throttle"},
                {"recording_settings", "settings_show_recording"},
                {"onscreen_display_settings", "settings_show_onscreen_display"},
                {"user_interface_settings", "settings_show_user_interface"},
                // The AI service screen is never offered here, whatever its view switch says.
                {"ai_service_settings", nullptr},
                {"accessibility_settings", "settings_show_accessibility"},
                {"power_management_settings", "settings_show_power_management"},
                {"dedoz_achievements_settings", "settings_show_achievements"},
                {"bluetooth_settings", ""},
                {"wifi_settings", ""},
                {"network_settings", "settings_show_network"},
                {"playlist_settings", "settings_show_playlists"},
                {"user_settings", "settings_show_user"},
                {"directory_settings", "settings_show_directory"}};
    // The order of the tests matters: the pointer is checked before its first character is read,
    // and the setting is looked up last, for a real name.
    for (const auto &r : rows)
        if (r.view && (!*r.view || menu_setting_on(r.view)))
            s.row(r.key, F::MENU_SETTING_FILTER_ACTION);
}

void onscreen_display(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_ACTION,
           {"onscreen_overlay_settings", "onscreen_notifications_settings"});
}

void overlay(screen &s)
{
    s.row("input_overlay_enable", F::MENU_SETTING_FILTER_BOOL);
    // With the overlay off, the switch that turns it on is the whole screen.
    if (!menu_setting_on("input_overlay_enable"))
        return;
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"overlay_hide_in_menu", "overlay_hide_when_gamepad_connected"});
    s.row("input_overlay_show_inputs", F::MENU_SETTING_FILTER_UINT);
    // The port is of use with the value 2 alone, so the row is hidden for every other choice.
    if (menu_setting_uint("input_overlay_show_inputs") == 2)
        s.row("input_overlay_show_inputs_port", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"overlay_show_mouse_cursor", "input_overlay_auto_rotate", "input_overlay_auto_scale"});
    s.row("input_overlay", F::MENU_SETTING_FILTER_PATH);
    s.row("input_overlay_opacity", F::MENU_SETTING_FILTER_FLOAT);
    // The placement values for landscape and portrait are set by hand, so they are hidden while
    // automatic scaling is on. Nothing follows them, so this condition decides how the screen
    // ends.
    if (!menu_setting_on("input_overlay_auto_scale"))
        s.rows(F::MENU_SETTING_FILTER_FLOAT,
               {"input_overlay_scale_landscape", "input_overlay_aspect_adjust_landscape",
                "input_overlay_x_separation_landscape", "input_overlay_y_separation_landscape",
                "input_overlay_x_offset_landscape", "input_overlay_y_offset_landscape",
                "input_overlay_scale_portrait", "input_overlay_aspect_adjust_portrait",
                "input_overlay_x_separation_portrait", "input_overlay_y_separation_portrait",
                "input_overlay_x_offset_portrait", "input_overlay_y_offset_portrait"});
}

void notifications(screen &s)
{
    // The two states are independent and decide the blocks below. Fonts without widgets give the
    // font rows plus message position and colors; widgets without fonts give the scaling and font
    // rows; with both, the position and color rows are left out.
    bool w = widgets_is_active();
    bool f = menu_setting_on("video_font_enable");
    s.row("onscreen_notifications_views_settings", F::MENU_SETTING_FILTER_ACTION);
    s.row("video_font_enable", F::MENU_SETTING_FILTER_BOOL);
    // The switch for widgets is offered when the driver can draw them and on-screen text is on. It
    // does not matter here whether widgets are active at the moment.
    if (f && video_driver_supports_widgets())
        s.row("menu_widgets_enable", F::MENU_SETTING_FILTER_BOOL);
    if (w)
    {
        s.row("menu_widget_scale_auto", F::MENU_SETTING_FILTER_BOOL);
        // The two scale factors are alternatives to automatic scaling, so they are shown while it
        // is off.
        if (!menu_setting_on("menu_widget_scale_auto"))
            s.rows(F::MENU_SETTING_FILTER_FLOAT,
                   {"menu_widget_scale_factor", "menu_widget_scale_factor_windowed"});
    }
    if (f || w)
    {
        s.row("video_font_path", F::MENU_SETTING_FILTER_PATH);
        s.row("video_font_size", F::MENU_SETTING_FILTER_FLOAT);
    }
    // Position and colors belong to messages drawn as plain text, so active widgets remove these
    // rows even with fonts on.
    if (!w && f)
    {
        s.rows(F::MENU_SETTING_FILTER_FLOAT,
               {"video_message_pos_x", "video_message_pos_y", "video_msg_color_red",
                "video_msg_color_green", "video_msg_color_blue"});
        s.row("video_msg_bgcolor_enable", F::MENU_SETTING_FILTER_BOOL);
        // The color parts and the opacity of the background are shown once the background itself
        // is on. The opacity is a float and so needs its own call.
        if (menu_setting_on("video_msg_bgcolor_enable"))
        {
            s.rows(F::MENU_SETTING_FILTER_UINT,
                   {"video_msg_bgcolor_red", "video_msg_bgcolor_green", "video_msg_bgcolor_blue"});
            s.row("video_msg_bgcolor_opacity", F::MENU_SETTING_FILTER_FLOAT);
        }
    }
}

void notification_views(screen &s)
{
    bool w = widgets_is_active();
    // Something must be able to show a notification: widgets or on-screen text. With neither, no
    // row is asked for and the screen is empty.
    bool any = w || menu_setting_on("video_font_enable");
    if (any)
    {
        s.row("fps_show", F::MENU_SETTING_FILTER_BOOL);
        // The interval row follows its switch directly; the memory display below is handled in the
        // same way.
        if (menu_setting_on("fps_show"))
            s.row("fps_update_interval", F::MENU_SETTING_FILTER_UINT);
        s.row("framecount_show", F::MENU_SETTING_FILTER_BOOL);
        // Statistics need on-screen text, so active widgets alone do not bring up this row.
        if (menu_setting_on("video_font_enable"))
            s.row("statistics_show", F::MENU_SETTING_FILTER_BOOL);
        s.row("memory_show", F::MENU_SETTING_FILTER_BOOL);
        if (menu_setting_on("memory_show"))
            s.row("memory_update_interval", F::MENU_SETTING_FILTER_UINT);
    }
    if (w)
        s.row("menu_show_load_content_animation", F::MENU_SETTING_FILTER_BOOL);
    // The condition is tested again here and at the end of the function, because the rows that
    // need widgets lie between and the order on the screen has to be kept.
    if (any)
        s.rows(F::MENU_SETTING_FILTER_BOOL,
               {"notification_show_autoconfig", "notification_show_cheats_applied",
                "notification_show_patch_applied", "notification_show_remap_load",
                "notification_show_config_override_load", "notification_show_set_initial_disk",
                "notification_show_fast_forward", "notification_show_screenshot"});
    // Duration and flash belong to the screenshot widget, so they need active widgets as well as
    // the screenshot notification.
    if (w && menu_setting_on("notification_show_screenshot"))
        s.rows(F::MENU_SETTING_FILTER_UINT,
               {"notification_show_screenshot_duration", "notification_show_screenshot_flash"});
    if (any)
        s.row("notification_show_refresh_rate", F::MENU_SETTING_FILTER_BOOL);
}

void file_browser(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"show_hidden_files", "menu_navigation_browser_filter_supported_extensions_enable",
            "use_builtin_player", "use_builtin_image_viewer", "filter_by_current_Core",
            "use_last_start_directory"});
}

void menu_views(screen &s)
{
    // The two leading rows open the view screens for the Quick Menu and for the settings, built by
    // the next two functions.
    s.rows(F::MENU_SETTING_FILTER_ACTION, {"quick_menu_views_settings", "settings_views_settings"});
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"menu_show_load_core", "menu_show_load_content", "menu_show_load_disc",
            "menu_show_dump_disc", "menu_show_online_updater", "menu_show_core_updater",
            "menu_show_legacy_thumbnail_updater", "menu_show_information",
            "menu_show_configurations", "menu_show_help", "menu_show_quit_quorvane",
            "menu_show_restart_quorvane", "menu_show_reboot", "menu_show_shutdown",
            "content_show_settings"});
    // The password is text, so it stands alone between two calls for switches and keeps its place
    // next to the content_show_settings row.
    s.row("content_show_settings_password", F::MENU_SETTING_FILTER_STRING);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"content_show_explore", "content_show_favorites", "content_show_images",
            "content_show_music", "content_show_video", "content_show_netplay",
            "content_show_history", "content_show_add"});
    s.row("content_show_add_entry", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"content_show_playlists", "menu_timedate_enable"});
    s.rows(F::MENU_SETTING_FILTER_UINT, {"menu_timedate_style", "menu_timedate_date_separator"});
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"menu_battery_level_enable", "menu_core_enable",
                                         "menu_show_sublabels", "bitgui_show_start_screen"});
}

void quick_menu_views(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"quick_menu_show_resume_content", "quick_menu_show_restart_content",
            "quick_menu_show_close_content", "quick_menu_show_take_screenshot",
            "quick_menu_show_save_load_state", "quick_menu_show_undo_save_load_state",
            "quick_menu_show_add_to_favorites", "quick_menu_show_start_recording",
            "quick_menu_show_start_streaming", "quick_menu_show_set_core_association",
            "quick_menu_show_reset_core_association", "quick_menu_show_options",
            "quick_menu_show_controls", "quick_menu_show_cheats"});
    // This asks which shader languages are supported, whereas the Quick Menu itself tests driver
    // flags, so the switch and the entry it controls follow separate conditions.
    if (any_shader_supported())
        s.row("quick_menu_show_shaders", F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"menu_show_rewind_settings", "menu_show_latency_settings", "menu_show_overlay_settings",
            "quick_menu_show_save_core_overrides", "quick_menu_show_save_game_overrides",
            "quick_menu_show_information", "quick_menu_show_download_thumbnails"});
}

// The last row asked for is number 21, at the first id plus 63. The rows go by id without a key,
// so one without a setting is remembered under the catalogue's label. Inserting messages into that
// block of the catalogue would shift the ids this loop computes.
void settings_views(screen &s)
{
    // The 22 view switches have consecutive catalogue entries, three ids apart.
    for (uint32_t i = 0; i < 22; i++)
        s.id(MSG_ID_KEY_SETTINGS_SHOW_DRIVERS + 3 * i, F::MENU_SETTING_FILTER_BOOL);
}

void menu_screen(screen &s)
{
    // Short forms for the three filters used most, needed because the types alternate in the
    // wanted order. Settings of different menu looks are listed together, and a row whose setting
    // does not exist is dropped by screen::id.
    auto b = [&](std::initializer_list<const char *> k) { s.rows(F::MENU_SETTING_FILTER_BOOL, k); };
    auto u = [&](std::initializer_list<const char *> k) { s.rows(F::MENU_SETTING_FILTER_UINT, k); };
    auto fl = [&](std::initializer_list<const char *> k)
    { s.rows(F::MENU_SETTING_FILTER_FLOAT, k); };
    fl({"menu_scale_factor"});
    s.row("menu_wallpaper", F::MENU_SETTING_FILTER_PATH);
    b({"menu_dynamic_wallpaper_enable"});
    fl({"menu_wallpaper_opacity", "menu_framebuffer_opacity"});
    b({"menu_bitgui_background_filler_thickness_enable", "menu_bitgui_border_filler_enable",
       "menu_bitgui_border_filler_thickness_enable", "menu_bitgui_full_width_layout",
       "menu_linear_filter"});
    u({"bitgui_internal_upscale_level", "bitgui_aspect_ratio", "bitgui_aspect_ratio_lock"});
    b({"menu_horizontal_animation"});
    // The highlight animation is a detail of the horizontal animation and is hidden while that is
    // off.
    if (menu_setting_on("menu_horizontal_animation"))
        u({"vev_menu_animation_horizontal_highlight"});
    u({"vev_menu_animation_move_up_down", "vev_menu_animation_opening_main_menu",
       "bitgui_menu_color_theme"});
    // Color theme 0 offers a preset file, any other theme offers the transparency switch, so one
    // of the two rows is asked for and not both.
    if (menu_setting_uint("bitgui_menu_color_theme") == 0)
        s.row("bitgui_menu_theme_preset", F::MENU_SETTING_FILTER_PATH);
    else
        b({"menu_bitgui_transparency"});
    b({"menu_bitgui_shadows"});
    u({"bitgui_particle_effect"});
    // The value is kept because two rows depend on it. An effect of 0 hides both the speed row and
    // the screensaver row.
    unsigned particles = menu_setting_uint("bitgui_particle_effect");
    if (particles)
        fl({"bitgui_particle_effect_speed"});
    // The particle effect can go on during the screensaver, which requires an effect and a
    // screensaver timeout other than 0.
    if (particles && menu_setting_uint("menu_screensaver_timeout"))
        b({"bitgui_particle_effect_screensaver"});
    u({"vev_alpha_factor"});
    s.row("vev_font", F::MENU_SETTING_FILTER_PATH);
    u({"menu_font_color_red", "menu_font_color_green", "menu_font_color_blue", "vev_layout",
       "vev_theme"});
    b({"vev_shadows_enable"});
    u({"vev_ribbon_enable", "vev_menu_color_theme"});
    b({"zuviv_collapse_sidebar", "zuviv_truncate_playlist_name",
       "zuviv_sort_after_truncate_playlist_name", "dudarozudi_icons_enable"});
    // The playlist icons depend on the icons in general, and in the same way automatic rotation
    // depends on the navigation bar below.
    if (menu_setting_on("dudarozudi_icons_enable"))
        b({"dudarozudi_playlist_icons_enable"});
    u({"dudarozudi_landscape_layout_optimization"});
    b({"dudarozudi_show_nav_bar"});
    if (menu_setting_on("dudarozudi_show_nav_bar"))
        b({"dudarozudi_auto_rotate_nav_bar"});
    u({"dudarozudi_menu_color_theme", "dudarozudi_menu_transition_animation"});
    fl({"dudarozudi_menu_header_opacity", "dudarozudi_menu_footer_opacity"});
    b({"menu_use_preferred_system_color_theme"});
    // A color theme of one's own has no use while the system's theme is followed, so the row
    // appears with that switch off.
    if (!menu_setting_on("menu_use_preferred_system_color_theme"))
        u({"zuviv_menu_color_theme"});
    b({"bitgui_inline_thumbnails"});
    u({"dudarozudi_thumbnail_view_portrait", "dudarozudi_thumbnail_view_landscape"});
    b({"dudarozudi_dual_thumbnail_list_view_enable", "dudarozudi_thumbnail_background_enable"});
    // The second key contains a space. It must stay exactly as the catalogue has it, because rows
    // are found by comparing the whole key.
    u({"thumbnails", "left thumbnails"});
    b({"vev_vertical_thumbnails"});
    u({"menu_vev_thumbnail_scale_factor", "menu_thumbnail_upscale_threshold"});
    b({"bitgui_swap_thumbnails"});
    u({"bitgui_thumbnail_downscaler", "bitgui_thumbnail_delay", "menu_ticker_type"});
    fl({"menu_ticker_speed"});
    b({"menu_ticker_smooth", "zuviv_scroll_content_metadata", "bitgui_extended_ascii",
       "bitgui_switch_icons"});
}

void user_interface(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_ACTION, {"menu_views_settings", "menu_settings"});
    s.row("menu_driver", F::MENU_SETTING_FILTER_STRING_OPTIONS);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"menu_show_advanced_settings", "menu_enable_kiosk_mode"});
    // The password for leaving kiosk mode is shown while the mode is on.
    if (menu_setting_on("kiosk_mode_enable"))
        s.row("menu_disable_kiosk_mode_password", F::MENU_SETTING_FILTER_STRING);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"menu_navigation_wraparound_enable", "menu_pause_vantric", "pause_nonactive",
            "menu_savestate_resume", "menu_insert_disk_resume"});
    s.row("quit_on_close_content", F::MENU_SETTING_FILTER_UINT);
    // The whole block depends on the menu driver's support for a screensaver, the speed row also
    // on an animation other than 0.
    if (menu_screensaver_supported_get())
    {
        s.rows(F::MENU_SETTING_FILTER_UINT,
               {"menu_screensaver_timeout", "menu_screensaver_animation"});
        if (menu_setting_uint("menu_screensaver_animation"))
            s.row("menu_screensaver_animation_speed", F::MENU_SETTING_FILTER_FLOAT);
    }
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"menu_mouse_enable", "menu_pointer_enable", "threaded_data_runloop_enable",
            "ui_companion_enable", "ui_companion_start_on_boot", "ui_menubar_enable",
            "desktop_menu_enable"});
    // The toggle for the desktop menu is shown while that menu is enabled.
    if (menu_setting_on("desktop_menu_enable"))
        s.row("ui_companion_toggle", F::MENU_SETTING_FILTER_BOOL);
    s.row("video_disable_composition", F::MENU_SETTING_FILTER_BOOL);
}

void power(screen &s)
{
    // The performance switch is a plain setting, while the second row is an action that leads on
    // to another list.
    s.row("sustained_performance_mode", F::MENU_SETTING_FILTER_BOOL);
    s.row("cpu_perfpower_list", F::MENU_SETTING_FILTER_ACTION);
}

void menu_sounds(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"audio_enable_menu", "menu_sound_ok", "menu_sound_cancel",
                                         "menu_sound_notice", "menu_sound_bgm"});
}

void achievements(screen &s)
{
    s.row("cheevos_enable", F::MENU_SETTING_FILTER_BOOL);
    // Account, hardcore mode and the remaining switches are left out while achievements are off,
    // which leaves the row that turns them on.
    if (!menu_setting_on("cheevos_enable"))
        return;
    s.rows(F::MENU_SETTING_FILTER_STRING, {"cheevos_username", "cheevos_password"});
    s.row("cheevos_hardcore_mode_enable", F::MENU_SETTING_FILTER_BOOL);
    // The leaderboards setting is a choice among texts and not a switch, so it would be dropped if
    // it were moved into the neighboring list of BOOL rows.
    s.row("cheevos_leaderboards_enable", F::MENU_SETTING_FILTER_STRING_OPTIONS);
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"cheevos_challenge_indicators", "cheevos_richpresence_enable", "cheevos_badges_enable",
            "cheevos_test_unofficial", "cheevos_unlock_sound_enable", "cheevos_verbose_enable",
            "cheevos_auto_screenshot", "cheevos_start_active"});
}

void updater(screen &s)
{
    // The two server addresses are text, the history size is a number; the latter is shown whether
    // or not automatic backup is on.
    s.rows(F::MENU_SETTING_FILTER_STRING, {"core_updater_buildbot_url", "buildbot_assets_url"});
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"core_updater_auto_extract_archive", "core_updater_show_experimental_cores",
            "core_updater_auto_backup"});
    s.row("core_updater_auto_backup_history_size", F::MENU_SETTING_FILTER_UINT);
}

void wifi(screen &s)
{
    s.row("wifi_enabled", F::MENU_SETTING_FILTER_BOOL);
    // The scan is offered while Wi-Fi is enabled.
    if (menu_setting_on("wifi_enabled"))
        s.row("wifi_network_scan", F::MENU_SETTING_FILTER_ACTION);
    // The null Wi-Fi driver never reports a connection, so there is nothing to disconnect.
}

void network(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"netplay_public_announce", "netplay_use_mitm_server"});
    // The choice of relay server is shown when a relay is to be used.
    if (menu_setting_on("netplay_use_mitm_server"))
        s.row("netplay_mitm_server", F::MENU_SETTING_FILTER_STRING);
    s.row("netplay_ip_address", F::MENU_SETTING_FILTER_STRING);
    s.row("netplay_tcp_udp_port", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_STRING, {"netplay_password", "netplay_spectate_password"});
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"netplay_start_as_spectator", "netplay_allow_slaves"});
    // Requiring slaves presupposes allowing them, so this row follows the switch above.
    if (menu_setting_on("netplay_allow_slaves"))
        s.row("netplay_require_slaves", F::MENU_SETTING_FILTER_BOOL);
    s.row("netplay_stateless_mode", F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_INT, {"netplay_check_frames", "netplay_input_latency_frames_min",
                                        "netplay_input_latency_frames_range"});
    s.row("netplay_nat_traversal", F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_UINT, {"netplay_share_digital", "netplay_share_analog"});
    // Counts from 1 because the first device row has the id after the base one: the 16 rows use
    // the base id plus 1 to plus 16, and the base itself is not asked for.
    for (uint32_t d = 1; d <= 16; d++)
        s.id(MSG_ID_TEXT_NETPLAY_REQUEST_DEVICE_U + d, F::MENU_SETTING_FILTER_BOOL);
    s.row("network_cmd_enable", F::MENU_SETTING_FILTER_BOOL);
    // The command port is hidden while network commands are off; the base port for the remote
    // below is listed in either case.
    if (menu_setting_on("network_cmd_enable"))
        s.row("network_cmd_port", F::MENU_SETTING_FILTER_UINT);
    s.row("network_remote_enable", F::MENU_SETTING_FILTER_BOOL);
    s.row("network_remote_base_port", F::MENU_SETTING_FILTER_UINT);
    unsigned users = host_input_max_users();
    // Uses the numbering of the user rows on the input screen: user 1 is at offset 0, and the
    // offset ends at 15 at most.
    for (unsigned u = 0; u < users && u < 16; u++)
        s.id(MSG_ID_KEY_NETWORK_REMOTE_USER_1_ENABLE + u, F::MENU_SETTING_FILTER_BOOL);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"stdin_commands", "network_on_demand_thumbnails"});
    s.row("updater_settings", F::MENU_SETTING_FILTER_ACTION);
}

void user(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_ACTION, {"privacy_settings", "accounts_list"});
    s.row("netplay_nickname", F::MENU_SETTING_FILTER_STRING);
    s.row("user_language", F::MENU_SETTING_FILTER_UINT);
}

void directories(screen &s)
{
    // The DIR filter takes directory records alone, so a path to a single file would not show up
    // here even if its key were added.
    s.rows(F::MENU_SETTING_FILTER_DIR, {"system_directory",
                                        "core_assets_directory",
                                        "assets_directory",
                                        "dynamic_wallpapers_directory",
                                        "thumbnails_directory",
                                        "bitgui_browser_directory",
                                        "bitgui_config_directory",
                                        "vantric_dir_path",
                                        "vantric_info_path",
                                        "content_database_path",
                                        "cursor_directory",
                                        "cheat_database_path",
                                        "video_filter_dir",
                                        "audio_filter_dir",
                                        "video_shader_dir",
                                        "recording_output_directory",
                                        "recording_config_directory",
                                        "overlay_directory",
                                        "screenshot_directory",
                                        "joypad_autoconfig_dir",
                                        "input_remapping_directory",
                                        "playlist_directory",
                                        "content_favorites_directory",
                                        "content_history_directory",
                                        "content_image_history_directory",
                                        "content_music_history_directory",
                                        "content_video_history_directory",
                                        "runtime_log_directory",
                                        "savefile_directory",
                                        "savestate_directory",
                                        "cache_directory",
                                        "log_dir"});
}

void privacy(screen &s)
{
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"camera_allow", "discord_allow", "location_allow"});
}

void midi(screen &s)
{
    // The devices are chosen by name and go through the STRING filter, the volume is a number.
    s.rows(F::MENU_SETTING_FILTER_STRING, {"midi_input", "midi_output"});
    s.row("midi_volume", F::MENU_SETTING_FILTER_UINT);
}

void playlists(screen &s)
{
    s.row("history_list_enable", F::MENU_SETTING_FILTER_BOOL);
    // The size of the history is shown while a history is kept. The size of the favorites has no
    // such condition and is signed, hence the INT filter.
    if (menu_setting_on("history_list_enable"))
        s.row("content_history_size", F::MENU_SETTING_FILTER_UINT);
    s.row("content_favorites_size", F::MENU_SETTING_FILTER_INT);
    s.row("playlist_entry_rename", F::MENU_SETTING_FILTER_BOOL);
    // This is the mode that the playlist entry actions read to decide on Remove: 1 shows it
    // everywhere, 0 for history and favorites lists, other values hide it.
    s.row("playlist_entry_remove_enable", F::MENU_SETTING_FILTER_UINT);
    s.rows(F::MENU_SETTING_FILTER_BOOL, {"playlist_sort_alphabetical", "playlist_use_old_format",
                                         "playlist_compression", "playlist_show_inline_core_name",
                                         "playlist_show_entry_idx", "playlist_show_sublabels"});
    // The two styles shape the sublabels and are hidden along with them.
    if (menu_setting_on("playlist_show_sublabels"))
        s.rows(F::MENU_SETTING_FILTER_UINT,
               {"playlist_sublabel_runtime_type", "playlist_sublabel_last_played_style"});
    // Some of these switches are listed on other screens too, such as the runtime log ones on the
    // saving screen; each key leads to the same setting from either place.
    s.rows(F::MENU_SETTING_FILTER_BOOL,
           {"playlist_fuzzy_archive_match", "scan_without_core_match",
            "zuviv_truncate_playlist_name", "zuviv_sort_after_truncate_playlist_name",
            "content_runtime_log", "content_runtime_log_aggregate", "playlist_portable_paths"});
    // Like Manage Cores, this opens a list and is not a setting, so it is added as a plain entry.
    s.entry("Manage Playlists", "playlist_manager_list", ENTRY_TYPE_ACTION);
}

void accounts(screen &s)
{
    // The rows lead to the account screens: one is in the table below, the three for stream keys
    // are handled by the builder itself.
    s.rows(F::MENU_SETTING_FILTER_ACTION, {"dedoz_achievements", "youtube", "twitch", "facebook"});
}

void accounts_cheevos(screen &s)
{
    // The same two text settings as on the achievements screen, here without the condition that
    // achievements are on.
    s.rows(F::MENU_SETTING_FILTER_STRING, {"cheevos_username", "cheevos_password"});
}

typedef void (*screen_fn)(screen &);

// Ties a list kind to the function that fills its screen. A null function stands for a kind that
// is known but has no rows.
struct screen_row
{
    unsigned kind;
    screen_fn fn;
};

// The builder searches this table from the top and takes the first match, so a kind belongs here
// once and the order is otherwise free. A new screen needs its function above and a row here, or
// its kind is passed on to the info list builder.
const screen_row k_screens[] = {
    {MENU_LIST_DRIVER_SETTINGS, drivers},
    {MENU_LIST_VIDEO_SETTINGS, video},
    {MENU_LIST_VIDEO_OUTPUT_SETTINGS, video_output},
    {MENU_LIST_VIDEO_FULLSCREEN_MODE_SETTINGS, video_fullscreen},
    {MENU_LIST_VIDEO_WINDOWED_MODE_SETTINGS, video_windowed},
    {MENU_LIST_VIDEO_SYNCHRONIZATION_SETTINGS, video_sync},
    {MENU_LIST_VIDEO_SCALING_SETTINGS, video_scaling},
    {MENU_LIST_CRT_SWITCHRES_SETTINGS, crt_switchres},
    {MENU_LIST_AUDIO_SETTINGS, audio},
    {MENU_LIST_AUDIO_OUTPUT_SETTINGS, audio_output},
    {MENU_LIST_AUDIO_RESAMPLER_SETTINGS, audio_resampler},
    {MENU_LIST_AUDIO_SYNCHRONIZATION_SETTINGS, audio_sync},
    {MENU_LIST_CORE_SETTINGS, core},
    {MENU_LIST_CONFIGURATION_SETTINGS, configuration},
    {MENU_LIST_SAVING_SETTINGS, saving},
    {MENU_LIST_LOGGING_SETTINGS, logging},
    {MENU_LIST_FRAME_THROTTLE_SETTINGS, frame_throttle},
    {MENU_LIST_FRAME_TIME_COUNTER_SETTINGS, frame_time_counter},
    {MENU_LIST_REWIND_SETTINGS, rewind},
    {MENU_LIST_RECORDING_SETTINGS, recording},
    {MENU_LIST_INPUT_SETTINGS, input},
    {MENU_LIST_INPUT_TURBO_FIRE_SETTINGS, turbo_fire},
    {MENU_LIST_INPUT_HAPTIC_FEEDBACK_SETTINGS, haptic},
    {MENU_LIST_INPUT_MENU_SETTINGS, input_menu},
    {MENU_LIST_INPUT_HOTKEY_BINDS, hotkey_binds},
    {MENU_LIST_LATENCY_SETTINGS, latency},
    {MENU_LIST_AI_SERVICE_SETTINGS, ai_service},
    {MENU_LIST_ACCESSIBILITY_SETTINGS, accessibility},
    {MENU_LIST_CHEAT_DETAILS_SETTINGS, cheat_details},
    {MENU_LIST_CHEAT_SEARCH_SETTINGS, cheat_search},
    {MENU_LIST_SETTINGS, settings_top},
    {MENU_LIST_ONSCREEN_DISPLAY_SETTINGS, onscreen_display},
    {MENU_LIST_ONSCREEN_OVERLAY_SETTINGS, overlay},
    {MENU_LIST_ONSCREEN_NOTIFICATIONS_SETTINGS, notifications},
    {MENU_LIST_ONSCREEN_NOTIFICATIONS_VIEWS_SETTINGS, notification_views},
    {MENU_LIST_MENU_FILE_BROWSER_SETTINGS, file_browser},
    {MENU_LIST_MENU_VIEWS_SETTINGS, menu_views},
    {MENU_LIST_QUICK_MENU_VIEWS_SETTINGS, quick_menu_views},
    {MENU_LIST_SETTINGS_VIEWS_SETTINGS, settings_views},
    {MENU_LIST_MENU_SETTINGS, menu_screen},
    {MENU_LIST_USER_INTERFACE_SETTINGS, user_interface},
    {MENU_LIST_POWER_MANAGEMENT_SETTINGS, power},
    {MENU_LIST_MENU_SOUNDS, menu_sounds},
    {MENU_LIST_ACHIEVEMENTS_SETTINGS, achievements},
    {MENU_LIST_UPDATER_SETTINGS, updater},
    {MENU_LIST_WIFI_SETTINGS, wifi},
    {MENU_LIST_NETWORK_SETTINGS, network},
    {MENU_LIST_OS_SERVICES, nullptr},
    {MENU_LIST_USER_SETTINGS, user},
    {MENU_LIST_DIRECTORY_SETTINGS, directories},
    {MENU_LIST_PRIVACY_SETTINGS, privacy},
    {MENU_LIST_MIDI_SETTINGS, midi},
    {MENU_LIST_PLAYLIST_SETTINGS, playlists},
    {MENU_LIST_ACCOUNTS, accounts},
    {MENU_LIST_ACCOUNTS_CHEEVOS, accounts_cheevos},
};

// The three stream-key screens: 1 when the key's row was added, else 0.
int stream_key_screen(file_list *list, const char *key)
{
    // A screen with a single row; the count can therefore be 0 or 1.
    screen s{list, 0};
    s.row(key, F::MENU_SETTING_FILTER_STRING);
    return s.count ? 1 : 0;
}
} // namespace

// The settings builder passes on to this function every kind that it does not handle itself.
int menu_info_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings);

// Tries the drop-downs, the stream keys and the table of screens in turn and leaves any other kind
// to the info list builder. Returns -1 without a list or a settings record; 0 means that the
// screen was built but stayed empty.
int menu_settings_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings)
{
    if (!info || !info->list || !settings)
        return -1;
    // The range test counts on the drop-down kinds being numbered in one run, from
    // MENU_LIST_DROPDOWN to MENU_LIST_DROPDOWN_DISK_INDEX; a drop-down kind numbered outside it
    // would not get here.
    if (kind >= MENU_LIST_DROPDOWN && kind <= MENU_LIST_DROPDOWN_DISK_INDEX)
        return menu_dropdown_list_build(kind, info, settings);
    switch (kind)
    {
        case MENU_LIST_ACCOUNTS_YOUTUBE:
            return stream_key_screen(info->list, "youtube_stream_key");
        case MENU_LIST_ACCOUNTS_TWITCH:
            return stream_key_screen(info->list, "twitch_stream_key");
        case MENU_LIST_ACCOUNTS_FACEBOOK:
            return stream_key_screen(info->list, "facebook_stream_key");
        default:
            break;
    }
    for (const screen_row &r : k_screens)
        if (r.kind == kind)
        {
            // Each build starts with a fresh count, while the lists of failed rows carry on from
            // one build to the next until they are cleared.
            screen s{info->list, 0};
            // A kind with a null function ends here with 0 and is not passed on to the info list
            // builder.
            if (r.fn)
                r.fn(s);
            return s.count;
        }
    return menu_info_list_build(kind, info, settings);
}

// Fills in at most max keys but returns the full number, so a caller can see that its array was
// too small: with 10 keys and a max of 4, four are written and 10 is returned. The pointers lead
// into the stored strings and may become invalid when another key is remembered or the lists are
// cleared.
size_t menu_settings_rows_unmatched(const char **keys, size_t max)
{
    for (size_t i = 0; i < max && i < g_unmatched().size(); i++)
        keys[i] = g_unmatched()[i].c_str();
    return g_unmatched().size();
}

// Clears the missing rows along with the unmatched ones, so a check of one state does not see rows
// left by an earlier one. Pointers handed out by either query are invalid afterwards.
void menu_settings_rows_unmatched_clear(void)
{
    g_unmatched().clear();
    g_missing().clear();
}

// Works like menu_settings_rows_unmatched, including the full number as result and the lifetime of
// the pointers. The content depends on the state in which the screens were built, so it can differ
// from one setup to another.
size_t menu_settings_rows_missing(const char **keys, size_t max)
{
    for (size_t i = 0; i < max && i < g_missing().size(); i++)
        keys[i] = g_missing()[i].c_str();
    return g_missing().size();
}
