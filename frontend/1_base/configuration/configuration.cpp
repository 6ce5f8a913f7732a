/*
 * Holds the live settings record with the state beside it and moves them between defaults,
 * configuration files and the running program. The key tables drive defaults, loading, saving and
 * the search for changed settings: each builds them for a record and walks the rows. A load is
 * laid over the values already there, which is why defaults have to be set first. Loads into
 * another record are wrapped in a snapshot that puts the shared state back. Overrides come in as
 * files appended to the main one, while remaps are written straight into the live record. The
 * state is plain static data without a lock.
 */
#include "1_base/configuration/configuration.h"

#include "1_base/configuration/config_paths.h"
#include "1_base/configuration/config_tables.h"
#include "1_base/configuration/input_binds.h"
#include "1_base/configuration/secret_store.h"
#include "1_base/messages/messages.h"
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

// Shared by all settings records: a table built for a scratch record points here as well.
config_outside_t config_outside;
config_frontend_t config_frontend_state;

// The live record. Functions that take a settings_t compare against its address to tell a live
// load from a scratch one.
static settings_t g_settings;
static config_platform_t g_platform;
static char g_paths[CONFIG_PATH_COUNT][CONFIG_PATH_MAX];
// Indexed by the command line ids. Id 0 is refused by the setter, so table rows can use
// override_id 0 to mean that no option covers them.
static bool g_cli_overrides[CONFIG_CLI_MAX];
// True until the first config_set_defaults, which alone turns the start screen on.
static bool g_first_defaults = true;
// These three handlers may stay null; their callers in this file test them before the call.
static bool (*g_restart)(void);
static bool (*g_overrides_active)(void);
static void (*g_osd_push)(const char *, unsigned, unsigned, bool);

// Saved by the remap reader; restored by input_remapping_set_defaults.
static uint32_t g_saved_device[CONFIG_MAX_USERS];
// Filled together with g_saved_device, and meaningful for a user only while g_saved_valid is set
// for that user.
static uint32_t g_saved_analog_dpad[CONFIG_MAX_USERS];
// Whether a remap file's load saved the user's own device type and mode (0 is a real value of
// both).
static bool g_saved_valid[CONFIG_MAX_USERS];

settings_t *config_get_ptr(void)
{
    return &g_settings;
}

// The catalogue's help texts name the drivers in use; they read them from the settings.
static msg_help_drivers help_drivers(void)
{
    // Read at the time of the call, so a driver changed later shows up in the next help text.
    return {g_settings.arrays.audio_resampler, g_settings.arrays.video_driver,
            g_settings.arrays.input_driver};
}
// Hands the message catalogue a function rather than the names, so it need not be called again
// after a settings change.
void config_install(void)
{
    msg_help_set_drivers_source(help_drivers);
}

// Zeroes the record without the tables: numbers become 0 and texts empty until defaults are
// applied. State outside the record is not touched. The memset requires settings_t to remain plain
// data without members that own memory.
void config_settings_reset(void)
{
    std::memset(&g_settings, 0, sizeof(g_settings));
}

config_outside_t *config_outside_get(void)
{
    return &config_outside;
}

config_frontend_t *config_frontend_get(void)
{
    return &config_frontend_state;
}

config_platform_t *config_platform_get(void)
{
    return &g_platform;
}

// Points at the stored text itself, so a later set or clear of the same kind changes what the
// caller sees. Copy it when the old path is still needed after such a call. A kind past the end
// gives "", which lets callers test *path without a null check.
const char *config_path_get(config_path_kind kind)
{
    return kind < CONFIG_PATH_COUNT ? g_paths[kind] : "";
}

// Null stores an empty path, and a text of CONFIG_PATH_MAX characters or more is cut. Passing a
// kind's own text back is harmless, as the copy allows overlap.
void config_path_set(config_path_kind kind, const char *text)
{
    if (kind < CONFIG_PATH_COUNT)
        config_strlcpy(g_paths[kind], text ? text : "", CONFIG_PATH_MAX);
}

void config_path_clear(config_path_kind kind)
{
    if (kind < CONFIG_PATH_COUNT)
        g_paths[kind][0] = '\0';
}

// Marks a setting as given on the command line. Loading then leaves the marked save folders and
// nickname alone, and saving skips table rows with a marked id. Ids outside 1 to CONFIG_CLI_MAX -
// 1 are ignored.
void config_cli_override_set(int id, bool on)
{
    if (id > 0 && id < CONFIG_CLI_MAX)
        g_cli_overrides[id] = on;
}

bool config_cli_override_is_set(int id)
{
    return id > 0 && id < CONFIG_CLI_MAX && g_cli_overrides[id];
}

// Keys set for this run only, with the value they came with.
static std::map<std::string, std::string> &g_outside_values(void)
{
    // Built on the first call, so it can be used whatever the order in which static objects are
    // set up.
    static std::map<std::string, std::string> value;
    return value;
}

// The value is kept as text because a save compares it with the text it is about to write. A
// second call for a key replaces the first; an empty value is accepted, a null one is not.
void config_outside_value_set(const char *key, const char *value)
{
    if (key && *key && value)
        g_outside_values()[key] = value;
}

// After this a save treats the former run-only keys like the others and writes their present
// values to the file.
void config_outside_values_clear(void)
{
    g_outside_values().clear();
}

// Whether a saved value is still the one that came from outside: the same text, or the same number
// written another way ("1" and "1.000000").
static bool same_setting_value(const char *saved, const std::string &outside)
{
    if (outside == saved)
        return true;
    // A path is saved with the home folder written as "~".
    const char *home = std::getenv("HOME");
    // saved + 1 drops the "~": with HOME at "/home/u", a saved "~/saves" matches an outside value
    // of "/home/u/saves".
    if (saved[0] == '~' && home && *home && outside == std::string(home) + (saved + 1))
        return true;
    // Both texts have to be numbers to their last character, so "1" matches "1.000000" but "1x"
    // matches nothing but itself. An empty text is no number, as strtod then stops where it began.
    char *end_a = nullptr, *end_b = nullptr;
    double a = std::strtod(saved, &end_a);
    double b = std::strtod(outside.c_str(), &end_b);
    // The tolerance covers the six decimals that set_float writes; a value with more decimals
    // comes back rounded.
    return end_a != saved && !*end_a && end_b != outside.c_str() && !*end_b &&
           std::fabs(a - b) < 1e-6;
}

// Appended files' keys are in force for the run only.
static void note_outside_file(const char *path)
{
    // The file is parsed a second time by itself, since the merged configuration no longer tells
    // which keys it brought.
    std::unique_ptr<config_file_t, void (*)(config_file_t *)> f(
        config_file_new_from_path_to_string(path), config_file_free);
    if (!f)
        return;
    size_t n = 0;
    // The walk stops after 100000 entries even if the list goes on. Entries without a key or value
    // are passed over, and a key noted before takes the newer value.
    for (const config_entry_list *e = f->entries; e && n < 100000; e = e->next, n++)
        if (e->key && e->value)
            g_outside_values()[e->key] = e->value;
}

void config_cli_override_clear_all(void)
{
    std::memset(g_cli_overrides, 0, sizeof(g_cli_overrides));
}

bool config_log_verbose(void)
{
    return verbosity_is_enabled();
}

void config_log_set_verbose(bool on)
{
    if (on)
        verbosity_enable();
    else
        verbosity_disable();
}

unsigned config_log_level(void)
{
    return log_get_level();
}

// config_replace ends in this call and hands its answer on; without a handler config_replace
// answers false.
void config_set_restart_handler(bool (*restart)(void))
{
    g_restart = restart;
}

void config_set_overrides_query(bool (*active)(void))
{
    g_overrides_active = active;
}

// The core host decides whether overrides are in force (it also counts overrides it has just
// saved); without a host only the overrides this module loaded count.
static bool overrides_in_force(void)
{
    // This decides whether config_save_file may write, so a host's answer takes the place of the
    // module's own flag instead of being added to it.
    return g_overrides_active ? g_overrides_active() : config_frontend_state.overrides_active;
}

void config_set_osd_handler(void (*push)(const char *msg, unsigned priority, unsigned frames,
                                         bool flush))
{
    g_osd_push = push;
}

// A null message or an absent handler makes this a no-op, so code can report before the display
// exists.
void config_osd_push(const char *msg, unsigned priority, unsigned frames, bool flush)
{
    if (g_osd_push && msg)
        g_osd_push(msg, priority, frames, flush);
}

// Messages of this file are shown with priority 1 for 100 frames, without flushing those already
// queued.
static void osd_push(uint32_t id)
{
    if (g_osd_push)
        g_osd_push(msg_text_get(id), 1, 100, false);
}

// ---------------------------------------------------------------------------------------------
// Defaults
// ---------------------------------------------------------------------------------------------

const char *config_get_default_audio(void)
{
    return "xaudio";
}

const char *config_get_default_audio_resampler(void)
{
    return "sinc";
}

const char *config_get_default_video(void)
{
    return "gl";
}

const char *config_get_default_input(void)
{
    return "uwp";
}

const char *config_get_default_joypad(void)
{
    return "xinput";
}

// An empty text from the platform means it has no preference.
const char *config_get_default_menu(void)
{
    return g_platform.menu_driver[0] ? g_platform.menu_driver : "zuviv";
}

const char *config_get_midi_driver_options(void)
{
    return "null";
}

// A separate flag tells a platform that chose false from one that chose nothing; the latter gets
// true.
bool config_get_default_overlay_enable(void)
{
    return g_platform.has_overlay_enable ? g_platform.overlay_enable : true;
}

#define CONFIG_DEFAULT_CORES_URL "https://downloads.quorvane.invalid/cores/linux/x86_64/latest"
#define CONFIG_DEFAULT_ASSETS_URL "https://downloads.quorvane.invalid/assets"
#define CONFIG_DEFAULT_THUMBNAILS_URL "https://thumbnails.quorvane.invalid"
#define CONFIG_DEFAULT_DISCORD_APP_ID "0"
#define CONFIG_DEFAULT_AI_SERVICE_URL "http://localhost:4404/"

const char *config_default_cores_url(void)
{
    return g_platform.core_download_url[0] ? g_platform.core_download_url
                                           : CONFIG_DEFAULT_CORES_URL;
}

const char *config_default_assets_url(void)
{
    return CONFIG_DEFAULT_ASSETS_URL;
}

// The settings are decibels and the gains plain factors: 0 dB gives 1, 20 dB gives 10 and -6 dB
// about 0.5. It has to run after each change of the two volumes, or the gains keep the old value.
static void recompute_audio_gains(const settings_t *s)
{
    config_outside.audio_volume_gain = std::pow(10.0f, s->floats.audio_volume / 20.0f);
    config_outside.audio_mixer_volume_gain = std::pow(10.0f, s->floats.audio_mixer_volume / 20.0f);
}

// The table defaults (step 1 of the defaults), on any record.
static void apply_table_defaults(settings_t *s)
{
    // Rows without an enabled default keep what the target held, so a fresh record should be
    // zeroed beforehand. The size row has no such test and is written in each case.
    config_tables_t t;
    config_tables_build(s, &t);
    for (const auto &r : t.bools)
        if (r.def_enabled)
            *r.ptr = r.def;
    for (const auto &r : t.ints)
        if (r.def_enabled)
            *r.ptr = r.def;
    for (const auto &r : t.uints)
        if (r.def_enabled)
            *r.ptr = r.def;
    *t.size.ptr = t.size.def;
    for (const auto &r : t.floats)
        if (r.def_enabled)
            *r.ptr = r.def;
}

// The defaults that live inside the record (what a scratch record needs to be comparable with
// the live one); the table defaults of outside targets are applied too, so callers working on a
// scratch record save and restore the outside state around this.
static void apply_record_defaults(settings_t *s)
{
    // Has to come first: the lines below replace some table defaults, and a later table pass would
    // undo them.
    apply_table_defaults(s);

    config_strlcpy(s->arrays.camera_driver, "null", sizeof(s->arrays.camera_driver));
    config_strlcpy(s->arrays.bluetooth_driver, "null", sizeof(s->arrays.bluetooth_driver));
    config_strlcpy(s->arrays.wifi_driver, "null", sizeof(s->arrays.wifi_driver));
    config_strlcpy(s->arrays.led_driver, "null", sizeof(s->arrays.led_driver));
    config_strlcpy(s->arrays.location_driver, "null", sizeof(s->arrays.location_driver));
    config_strlcpy(s->arrays.video_driver, config_get_default_video(),
                   sizeof(s->arrays.video_driver));
    config_strlcpy(s->arrays.audio_driver, config_get_default_audio(),
                   sizeof(s->arrays.audio_driver));
    config_strlcpy(s->arrays.audio_resampler, config_get_default_audio_resampler(),
                   sizeof(s->arrays.audio_resampler));
    config_strlcpy(s->arrays.input_driver, config_get_default_input(),
                   sizeof(s->arrays.input_driver));
    config_strlcpy(s->arrays.input_joypad_driver, config_get_default_joypad(),
                   sizeof(s->arrays.input_joypad_driver));
    config_strlcpy(s->arrays.record_driver, "null", sizeof(s->arrays.record_driver));
    config_strlcpy(s->arrays.network_cmd_address, "127.0.0.1",
                   sizeof(s->arrays.network_cmd_address));
    config_strlcpy(s->arrays.midi_driver, "null", sizeof(s->arrays.midi_driver));
    config_strlcpy(s->arrays.netplay_mitm_server, "nyc", sizeof(s->arrays.netplay_mitm_server));
    config_strlcpy(s->arrays.cheevos_leaderboards_enable, "false",
                   sizeof(s->arrays.cheevos_leaderboards_enable));
    config_strlcpy(s->arrays.menu_driver, config_get_default_menu(), sizeof(s->arrays.menu_driver));

    s->paths.vev_font[0] = '\0';
    config_strlcpy(s->arrays.discord_app_id, CONFIG_DEFAULT_DISCORD_APP_ID,
                   sizeof(s->arrays.discord_app_id));
    config_strlcpy(s->arrays.ai_service_url, CONFIG_DEFAULT_AI_SERVICE_URL,
                   sizeof(s->arrays.ai_service_url));

    // The platform's theme counts only with its flag set, so a theme numbered 0 can be asked for.
    if (g_platform.has_menu_color_theme)
        s->uints.dudarozudi_menu_color_theme = g_platform.menu_color_theme;

    s->floats.video_scale = 3.0f;
    s->floats.video_msg_color_r = 1.0f;
    s->floats.video_msg_color_g = 1.0f;
    s->floats.video_msg_color_b = 0.0f;

    // A rate of exactly 60 or one that is not positive leaves the table's default; 59.94, for
    // instance, is taken over.
    if (g_platform.refresh_rate > 0.0f && g_platform.refresh_rate != 60.0f)
        s->floats.video_refresh_rate = g_platform.refresh_rate;

    // The 64 is stored in the platform record too, so later readers of that field see the same
    // latency as the settings.
    if (g_platform.audio_latency == 0)
        g_platform.audio_latency = 64;
    s->uints.audio_latency = g_platform.audio_latency;

    s->arrays.cheevos_username[0] = '\0';
    s->arrays.cheevos_password[0] = '\0';
    s->arrays.cheevos_token[0] = '\0';

    config_strlcpy(s->paths.core_updater_buildbot_cores_url, CONFIG_DEFAULT_CORES_URL,
                   sizeof(s->paths.core_updater_buildbot_cores_url));
    config_strlcpy(s->paths.core_updater_buildbot_assets_url, CONFIG_DEFAULT_ASSETS_URL,
                   sizeof(s->paths.core_updater_buildbot_assets_url));
    config_strlcpy(s->paths.thumbnails_server_url, CONFIG_DEFAULT_THUMBNAILS_URL,
                   sizeof(s->paths.thumbnails_server_url));
    s->arrays.input_keyboard_layout[0] = '\0';

    // User u starts with pad u, and each control is mapped to itself. The identity map is what the
    // remap functions take as "not remapped", so the three places must agree.
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
    {
        s->uints.input_joypad_index[u] = u;
        s->uints.input_analog_dpad_mode[u] = 0;
        s->uints.input_vantric_device[u] = 1; // the joypad device
        s->uints.input_mouse_index[u] = 0;
        for (unsigned i = 0; i < CONFIG_BINDS_PER_USER; i++)
        {
            // Control i yields control i. A keymapper id of 0 stands for no keyboard mapping.
            s->uints.input_remap_ids[u][i] = i;
            s->uints.input_keymapper_ids[u][i] = 0;
        }
    }
    s->video_viewport_custom = {0, 0, 0, 0};

    // Emptied before the platform's folders are filled in below, so a folder the platform does not
    // name ends up empty instead of keeping an older path.
    char *const emptied[] = {s->paths.vantric_info_path,
                             s->paths.vantric_directory,
                             s->paths.cursor_directory,
                             s->paths.resampler_directory,
                             s->paths.screenshot_directory,
                             s->paths.system_directory,
                             s->paths.cache_directory,
                             s->paths.input_remapping_directory,
                             s->paths.core_assets_directory,
                             s->paths.assets_directory,
                             s->paths.dynamic_wallpapers_directory,
                             s->paths.thumbnails_directory,
                             s->paths.playlist_directory,
                             s->paths.content_favorites_directory,
                             s->paths.content_history_directory,
                             s->paths.content_image_history_directory,
                             s->paths.content_music_history_directory,
                             s->paths.content_video_directory,
                             s->paths.runtime_log_directory,
                             s->paths.joypad_autoconfig_dir,
                             s->paths.bitgui_browser_directory,
                             s->paths.menu_config_directory,
                             s->paths.video_shader_dir,
                             s->paths.video_filter_dir,
                             s->paths.audio_filter_dir,
                             s->paths.core_options_path,
                             s->paths.content_favorites_path,
                             s->paths.content_history_path,
                             s->paths.content_image_history_path,
                             s->paths.content_music_history_path,
                             s->paths.content_video_history_path,
                             s->arrays.bundle_assets_src_path,
                             s->arrays.bundle_assets_dst_path,
                             s->arrays.bundle_assets_dst_path_subdir,
                             s->paths.cheat_database_path,
                             s->paths.menu_wallpaper,
                             s->paths.bitgui_menu_theme_preset,
                             s->paths.content_database_path,
                             s->paths.input_overlay,
                             s->paths.video_record_config,
                             s->paths.video_stream_config,
                             s->paths.video_stream_url,
                             s->paths.video_filter,
                             s->paths.audio_dsp_plugin,
                             s->paths.log_dir};
    for (char *p : emptied)
        p[0] = '\0';

    // Pairs a platform folder id with the member it fills. The rows with expand set may hold a
    // leading "~" or ":" and are turned into full paths here; the others are copied as written.
    struct
    {
        int dir;
        char *dst;
        size_t size;
        bool expand;
    } const platform_dirs[] = {
        {CONFIG_DEFAULT_DIR_DYNAMIC_WALLPAPERS, s->paths.dynamic_wallpapers_directory,
         CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_THUMBNAILS, s->paths.thumbnails_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_INPUT_REMAPPING, s->paths.input_remapping_directory, CONFIG_PATH_MAX,
         false},
        {CONFIG_DEFAULT_DIR_CACHE, s->paths.cache_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_ASSETS, s->paths.assets_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CORE_ASSETS, s->paths.core_assets_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_PLAYLIST, s->paths.playlist_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CONTENT_FAVORITES, s->paths.content_favorites_directory,
         CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CONTENT_HISTORY, s->paths.content_history_directory, CONFIG_PATH_MAX,
         false},
        {CONFIG_DEFAULT_DIR_CONTENT_IMAGE_HISTORY, s->paths.content_image_history_directory,
         CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CONTENT_MUSIC_HISTORY, s->paths.content_music_history_directory,
         CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CONTENT_VIDEO, s->paths.content_video_directory, CONFIG_PATH_MAX,
         false},
        {CONFIG_DEFAULT_DIR_CORE, s->paths.vantric_directory, CONFIG_PATH_MAX, true},
        {CONFIG_DEFAULT_DIR_AUDIO_FILTER, s->paths.audio_filter_dir, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_VIDEO_FILTER, s->paths.video_filter_dir, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_SHADER, s->paths.video_shader_dir, CONFIG_PATH_MAX, true},
        {CONFIG_DEFAULT_DIR_DATABASE, s->paths.content_database_path, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CURSOR, s->paths.cursor_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CHEATS, s->paths.cheat_database_path, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_CORE_INFO, s->paths.vantric_info_path, CONFIG_PATH_MAX, true},
        {CONFIG_DEFAULT_DIR_OVERLAY, s->paths.overlay_directory, CONFIG_PATH_MAX, true},
        {CONFIG_DEFAULT_DIR_MENU_CONFIG, s->paths.menu_config_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_MENU_CONTENT, s->paths.bitgui_browser_directory, CONFIG_PATH_MAX,
         false},
        {CONFIG_DEFAULT_DIR_AUTOCONFIG, s->paths.joypad_autoconfig_dir, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_SYSTEM, s->paths.system_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_SCREENSHOT, s->paths.screenshot_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_RESAMPLER, s->paths.resampler_directory, CONFIG_PATH_MAX, false},
        {CONFIG_DEFAULT_DIR_LOGS, s->paths.log_dir, CONFIG_PATH_MAX, false},
    };
    for (const auto &d : platform_dirs)
    {
        // An empty platform entry keeps what the member has.
        const char *src = g_platform.dirs[d.dir];
        if (!*src)
            continue;
        if (d.expand)
            config_expand_special(d.dst, src, d.size);
        else
            config_strlcpy(d.dst, src, d.size);
    }
    // Replaces the built-in address set further up, so the order of the two copies matters.
    if (g_platform.core_download_url[0])
        config_strlcpy(s->paths.core_updater_buildbot_cores_url, g_platform.core_download_url,
                       sizeof(s->paths.core_updater_buildbot_cores_url));

    config_strlcpy(s->arrays.midi_input, "Off", sizeof(s->arrays.midi_input));
    config_strlcpy(s->arrays.midi_output, "Off", sizeof(s->arrays.midi_output));
}

// Puts every control back to itself, clears the keyboard mappings and gives back the device type
// and analog mode saved by the last remap load. The saved pair is used up: a second call finds
// g_saved_valid false and leaves device and mode as they are, so a choice the user makes in
// between is not lost.
void input_remapping_set_defaults(void)
{
    settings_t *s = &g_settings;
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
    {
        for (unsigned i = 0; i < CONFIG_BINDS_PER_USER; i++)
        {
            s->uints.input_remap_ids[u][i] = i;
            s->uints.input_keymapper_ids[u][i] = 0;
        }
        if (g_saved_valid[u])
        {
            s->uints.input_vantric_device[u] = g_saved_device[u];
            s->uints.input_analog_dpad_mode[u] = g_saved_analog_dpad[u];
            g_saved_valid[u] = false;
        }
    }
}

// Resets the live record, then the frontend state around it. front may be null, in which case the
// recording and console fields are skipped. Nothing is read from a file here; config_load lays the
// file over the result.
void config_set_defaults(config_frontend_t *front)
{
    settings_t *s = &g_settings;
    apply_record_defaults(s);

    config_outside.video_threaded = false;
    // Needs the volumes that apply_record_defaults has just set.
    recompute_audio_gains(s);

    // Later resets in the same run do not force the start screen on again.
    if (g_first_defaults)
    {
        s->bools.bitgui_show_start_screen = true;
        g_first_defaults = false;
    }

    // Binds and remap state go together: without clearing the remap file's name, the next remap
    // load would take an old remap to be active.
    input_config_reset_binds();
    config_frontend_state.remap_file[0] = '\0';
    config_frontend_state.remaps_core_active = false;
    config_frontend_state.remaps_content_dir_active = false;
    config_frontend_state.remaps_game_active = false;
    input_remapping_set_defaults();

    // A folder from the command line outlives the reset. The same test guards the platform's
    // folders further down, so neither step can replace it.
    if (!config_cli_override_is_set(CONFIG_CLI_SAVE_PATH))
        config_frontend_state.dir_savefile[0] = '\0';
    if (!config_cli_override_is_set(CONFIG_CLI_STATE_PATH))
        config_frontend_state.dir_savestate[0] = '\0';

    config_frontend_state.patch_bps_pref = false;
    config_frontend_state.patch_ups_pref = false;
    config_frontend_state.patch_ips_pref = false;

    if (front)
    {
        front->recording_output_directory[0] = '\0';
        front->recording_config_directory[0] = '\0';
        front->console_gamma_correction = 0;
        front->console_flicker_filter_enable = false;
        front->console_soft_filter_enable = false;
        front->console_current_resolution_id = 0;
    }

    // Runs after the clearing above, so the platform's folder wins over the empty text when no
    // command line path is set.
    if (g_platform.dirs[CONFIG_DEFAULT_DIR_SAVESTATE][0] &&
        !config_cli_override_is_set(CONFIG_CLI_STATE_PATH))
        config_strlcpy(config_frontend_state.dir_savestate,
                       g_platform.dirs[CONFIG_DEFAULT_DIR_SAVESTATE], CONFIG_PATH_MAX);
    if (g_platform.dirs[CONFIG_DEFAULT_DIR_SRAM][0] &&
        !config_cli_override_is_set(CONFIG_CLI_SAVE_PATH))
        config_strlcpy(config_frontend_state.dir_savefile, g_platform.dirs[CONFIG_DEFAULT_DIR_SRAM],
                       CONFIG_PATH_MAX);
    if (front)
    {
        if (g_platform.dirs[CONFIG_DEFAULT_DIR_RECORD_OUTPUT][0])
            config_expand_special(front->recording_output_directory,
                                  g_platform.dirs[CONFIG_DEFAULT_DIR_RECORD_OUTPUT],
                                  sizeof(front->recording_output_directory));
        if (g_platform.dirs[CONFIG_DEFAULT_DIR_RECORD_CONFIG][0])
            config_expand_special(front->recording_config_directory,
                                  g_platform.dirs[CONFIG_DEFAULT_DIR_RECORD_CONFIG],
                                  sizeof(front->recording_config_directory));
    }

    // A path named by the platform becomes the main configuration file, which config_load then
    // reads instead of looking for the default one.
    if (g_platform.config_path[0])
    {
        char expanded[CONFIG_PATH_MAX];
        config_expand_special(expanded, g_platform.config_path, sizeof(expanded));
        config_path_set(CONFIG_PATH_CONFIG, expanded);
    }

    config_frontend_state.config_loaded = true;
    // Skipped when front is the module's own state, which the line above has already marked.
    if (front && front != &config_frontend_state)
        front->config_loaded = true;
}

// ---------------------------------------------------------------------------------------------
// Loading
// ---------------------------------------------------------------------------------------------

// The menu driver the file asks for while this start runs the fallback menu in its place (a video
// driver it cannot run on): what a save writes back, so that the next start can use it again.
static char config_menu_driver_wanted[sizeof(((settings_t *)nullptr)->arrays.menu_driver)];

// "bitgui" and "null" go with any video driver. Another menu needs the chosen video driver to be
// in the list, so "gl" answers true and an unlisted name false.
bool config_check_menu_driver_compat(const settings_t *s)
{
    const char *menu = s->arrays.menu_driver;
    if (!std::strcmp(menu, "bitgui") || !std::strcmp(menu, "null"))
        return true;
    static const char *const video_ok[] = {"null", "d3d9",   "d3d10",  "d3d11", "d3d12",
                                           "gl",   "gl1",    "glcore", "caca",  "gdi",
                                           "gx2",  "vulkan", "metal",  "ctr",   "vita2d"};
    for (const char *v : video_ok)
        if (!std::strcmp(s->arrays.video_driver, v))
            return true;
    return false;
}

// State outside the record that a load changes; saved and restored around loads into a scratch
// record so that they leave the running frontend as it is.
struct config_outside_snapshot
{
    config_outside_t outside;
    config_frontend_t front;
    uint32_t language;
    bool verbose;
    unsigned level;
    uint32_t saved_device[CONFIG_MAX_USERS];
    uint32_t saved_analog_dpad[CONFIG_MAX_USERS];
    bool saved_valid[CONFIG_MAX_USERS];
    input_bind_t binds[CONFIG_MAX_USERS][INPUT_BIND_COUNT];
};

// Copies whole arrays, so a field added to the outside state must be added here and in
// snapshot_restore alike. The settings record itself is not part of it.
static void snapshot_take(config_outside_snapshot *snap)
{
    snap->outside = config_outside;
    snap->front = config_frontend_state;
    snap->language = *msg_language_get_ptr();
    snap->verbose = verbosity_is_enabled();
    snap->level = log_get_level();
    std::memcpy(snap->saved_device, g_saved_device, sizeof(g_saved_device));
    std::memcpy(snap->saved_analog_dpad, g_saved_analog_dpad, sizeof(g_saved_analog_dpad));
    std::memcpy(snap->saved_valid, g_saved_valid, sizeof(g_saved_valid));
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
        std::memcpy(snap->binds[u], input_binds_get(u), sizeof(snap->binds[u]));
}

// Verbosity and level go back through the log's own setters, as the log keeps them itself.
static void snapshot_restore(const config_outside_snapshot *snap)
{
    config_outside = snap->outside;
    config_frontend_state = snap->front;
    *msg_language_get_ptr() = snap->language;
    config_log_set_verbose(snap->verbose);
    log_set_level(snap->level);
    std::memcpy(g_saved_device, snap->saved_device, sizeof(g_saved_device));
    std::memcpy(g_saved_analog_dpad, snap->saved_analog_dpad, sizeof(g_saved_analog_dpad));
    std::memcpy(g_saved_valid, snap->saved_valid, sizeof(g_saved_valid));
    // The binds are written into the live table that input_binds_get answers, undoing what
    // input_config_read_binds changed.
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
        std::memcpy(input_binds_get(u), snap->binds[u], sizeof(snap->binds[u]));
}

// Takes a save folder from the file. An absent key changes nothing, "default" gives the platform's
// folder, and an existing directory is copied. Anything else is refused with a warning, so
// host_dir keeps its former folder. name_out is touched only for an existing directory and a
// non-null front.
static void read_dir_setting(const config_file_t *conf, const char *key, char *host_dir,
                             char *name_out, size_t name_size, const char *platform_default,
                             const char *ext, config_frontend_t *front)
{
    const char *v = config_get_value(conf, key);
    if (!v)
        return;
    char expanded[CONFIG_PATH_MAX];
    // Expanded before the tests, as a path still written with "~" would not be found as a
    // directory.
    config_expand_special(expanded, v, sizeof(expanded));
    if (!std::strcmp(expanded, "default"))
        config_strlcpy(host_dir, platform_default, CONFIG_PATH_MAX);
    else if (path_is_directory(expanded))
    {
        config_strlcpy(host_dir, expanded, CONFIG_PATH_MAX);
        if (front)
        {
            // Joins folder, content name and extension: "/saves" with content "/roms/game" and
            // ".srm" gives "/saves/game.srm". The separator is added only when the folder does not
            // end in one.
            std::string name = expanded;
            if (!name.empty() && name.back() != '/' && name.back() != '\\')
                name += '/';
            name += config_path_basename(config_path_get(CONFIG_PATH_BASENAME));
            name += ext;
            config_strlcpy(name_out, name.c_str(), name_size);
        }
    }
    else
        log_warn("[Config]: '%s' is not a directory, ignoring ...\n", key);
}

// Opens the main file with the files appended to it. A main file that is missing or unreadable
// (*missing) gives an empty file, so the defaults stay but the settings derived from the file's
// place (the history and favourites files beside it) are still worked out. Null without a file.
static config_file_t *load_open(const char *path, bool scratch, bool *missing)
{
    // The holder frees the file on an early return; release at the end hands it to the caller, who
    // must free it.
    std::unique_ptr<config_file_t, void (*)(config_file_t *)> conf(nullptr, config_file_free);
    if (path && *path)
    {
        conf.reset(config_file_new_from_path_to_string(path));
        if (!conf)
        {
            *missing = true;
            // An empty configuration stands in, so the steps after loading run the same way in
            // both cases. The caller learns of it through *missing, which it has to set to false
            // beforehand.
            conf.reset(config_file_new_alloc());
        }
    }
    else
    {
        // Without a path this may create the default file and set the main path, so later steps
        // can find the configuration's folder from it.
        conf.reset(config_create_default_file());
        if (!conf)
            log_info("[Config]: No config file was read; using the defaults.\n");
    }
    if (!conf)
        return nullptr;

    const char *append = config_path_get(CONFIG_PATH_CONFIG_APPEND);
    if (*append && !*missing)
    {
        char copy[CONFIG_PATH_MAX];
        // strtok_r writes into the text it splits, so it works on a copy and the stored list stays
        // whole.
        config_strlcpy(copy, append, sizeof(copy));
        char *save = nullptr;
        // Files are taken from left to right and empty pieces are skipped: "a.cfg|b.cfg" appends
        // a.cfg, then b.cfg.
        for (char *piece = strtok_r(copy, "|", &save); piece; piece = strtok_r(nullptr, "|", &save))
        {
            bool ok = config_append_file(conf.get(), piece);
            // A scratch load leaves the run-only keys alone, since the snapshot does not cover
            // them. A file that failed to append brings none.
            if (ok && !scratch)
                note_outside_file(piece);
            log_info("[Config]: Appending config \"%s\".\n", piece);
            if (!ok)
                log_error("[Config]: Failed to append config \"%s\".\n", piece);
        }
    }
    return conf.release();
}

// The numbers: the tables' booleans, integers, sizes and floats, the log's verbosity and level,
// each user's pad, mouse and device, the LED map and the message colour.
static void load_numbers(const config_file_t *c, const config_tables_t &t, settings_t *s,
                         bool scratch)
{
    // Comes first because the console step below reads log_to_file, which is one of these
    // booleans.
    for (const auto &r : t.bools)
        config_get_bool(c, r.key, r.ptr);

    bool verbose = false;
    if (config_get_bool(c, "log_verbosity", &verbose))
    {
        config_log_set_verbose(verbose);
        // Opening or closing the console affects the running program, so a scratch load does not
        // do it, and neither does a run that logs to a file.
        if (!scratch && !s->bools.log_to_file)
        {
            if (verbose && g_platform.attach_console)
                g_platform.attach_console();
            else if (!verbose && g_platform.detach_console)
                g_platform.detach_console();
        }
    }
    uint32_t level;
    if (config_get_uint(c, "frontend_log_level", &level))
        log_set_level(level);

    for (const auto &r : t.ints)
        config_get_int(c, r.key, r.ptr);
    for (const auto &r : t.uints)
        config_get_uint(c, r.key, r.ptr);

    uint64_t size;
    // A number below 10000 is taken as MiB, a larger one as bytes: 20 gives 20971520, and 20971520
    // stays as it is. Saving writes bytes, so a size of 10000 or more reads back unchanged.
    if (config_get_uint64(c, t.size.key, &size))
        *t.size.ptr = size < 10000 ? size * 1048576ull : size;

    char key[128];
    // Keys count users from 1 and arrays from 0: input_player1_joypad_index fills entry 0. The
    // names must match those that config_save_file writes.
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
    {
        std::snprintf(key, sizeof(key), "input_player%u_joypad_index", u + 1);
        config_get_uint(c, key, &s->uints.input_joypad_index[u]);
        std::snprintf(key, sizeof(key), "input_player%u_analog_dpad_mode", u + 1);
        config_get_uint(c, key, &s->uints.input_analog_dpad_mode[u]);
        std::snprintf(key, sizeof(key), "input_player%u_mouse_index", u + 1);
        config_get_uint(c, key, &s->uints.input_mouse_index[u]);
        std::snprintf(key, sizeof(key), "input_vantric_device_p%u", u + 1);
        config_get_uint(c, key, &s->uints.input_vantric_device[u]);
    }
    for (unsigned i = 0; i < CONFIG_LED_MAX; i++)
    {
        // Set ahead of the read, so an LED without a key ends up at -1 whatever the record held.
        s->uints.led_map[i] = -1;
        std::snprintf(key, sizeof(key), "led%u_map", i + 1);
        config_get_int(c, key, &s->uints.led_map[i]);
    }

    uint32_t color;
    if (config_get_hex(c, "video_message_color", &color))
    {
        // The colour is packed as 0xRRGGBB and spread to 0..1: 0xffff00 gives 1, 1 and 0.
        s->floats.video_msg_color_r = ((color >> 16) & 0xFF) / 255.0f;
        s->floats.video_msg_color_g = ((color >> 8) & 0xFF) / 255.0f;
        s->floats.video_msg_color_b = (color & 0xFF) / 255.0f;
    }

    for (const auto &r : t.floats)
        config_get_float(c, r.key, r.ptr);
}

// A secret as stored: read back into dst, or left empty (with a warning) when it cannot be. The
// clear text passes through `clear`, which is wiped after.
static void load_secret(const char *key, const char *stored, char *dst, size_t width,
                        std::string &clear)
{
    // On failure whatever is in clear is dropped, so dst becomes empty rather than holding half a
    // secret or the stored form.
    if (!secret_store_unprotect(stored, &clear))
    {
        log_warn("[Config]: Stored value of \"%s\" cannot be read back; it is left empty.\n", key);
        clear.clear();
    }
    config_strlcpy(dst, clear.c_str(), width);
    // Overwrites the text at its present length; the string can then be reused for the next
    // secret.
    std::fill(clear.begin(), clear.end(), '\0');
}

// The texts: the tables' strings and paths (the paths expanded, the secrets read back).
static void load_texts(const config_file_t *c, const config_tables_t &t)
{
    // One string serves all the secrets of the load, and load_secret wipes it after each.
    std::string clear;
    for (const auto &r : t.arrays)
    {
        const char *v = config_get_value(c, r.key);
        // An absent key and a row not marked for reading both keep the value already in the
        // record. An empty value in the file, by contrast, is copied and clears the member.
        if (!v || !r.read)
            continue;
        if (r.secret)
            load_secret(r.key, v, r.ptr, r.width, clear);
        else
            config_strlcpy(r.ptr, v, r.width);
    }
    for (const auto &r : t.paths)
    {
        const char *v = config_get_value(c, r.key);
        if (!v || !r.read)
            continue;
        // Secrets skip the expansion, which would change one that begins with "~" or ":".
        if (r.secret)
            load_secret(r.key, v, r.ptr, r.width, clear);
        else
        {
            // Expansion goes through a full-size buffer, then the copy cuts the result to the
            // member's width.
            char expanded[CONFIG_PATH_MAX];
            config_expand_special(expanded, v, sizeof(expanded));
            config_strlcpy(r.ptr, expanded, r.width);
        }
    }
}

// The frame pacing and run-ahead settings, kept to their ranges.
static void load_clamp_frames(settings_t *s)
{
    // Results lie in 0 to 3 for the sync frames, 0 to 19 for the delay, 1 to 4 for the swap
    // interval and 1 to 12 for run-ahead. A swap interval of 0 becomes 1 and one of 9 becomes 4.
    if (s->uints.video_hard_sync_frames > 3)
        s->uints.video_hard_sync_frames = 3;
    if (s->uints.video_frame_delay > 19)
        s->uints.video_frame_delay = 19;
    if (s->uints.video_swap_interval < 1)
        s->uints.video_swap_interval = 1;
    if (s->uints.video_swap_interval > 4)
        s->uints.video_swap_interval = 4;
    if (s->uints.run_ahead_frames < 1)
        s->uints.run_ahead_frames = 1;
    if (s->uints.run_ahead_frames > 12)
        s->uints.run_ahead_frames = 12;
    // -1 is the automatic slot; a slot below it would name no state file the menu can reach.
    if (s->ints.state_slot < -1)
        s->ints.state_slot = -1;
}

// The favourites and history files: in their folder when one is set, else beside the
// configuration file cfg_path.
static void load_playlist_files(settings_t *s, const char *cfg_path)
{
    // Pairs each list's file and folder members with its fixed file name. The video history uses
    // content_video_directory, whose name does not follow the pattern of the others.
    struct
    {
        char *file;
        char *dir;
        const char *name;
    } const playlists[] = {
        {s->paths.content_favorites_path, s->paths.content_favorites_directory,
         "content_favorites.vpl"},
        {s->paths.content_history_path, s->paths.content_history_directory, "content_history.vpl"},
        {s->paths.content_image_history_path, s->paths.content_image_history_directory,
         "content_image_history.vpl"},
        {s->paths.content_music_history_path, s->paths.content_music_history_directory,
         "content_music_history.vpl"},
        {s->paths.content_video_history_path, s->paths.content_video_directory,
         "content_video_history.vpl"},
    };
    for (const auto &p : playlists)
    {
        // An empty file member resets its folder to "default", which the test below sends to the
        // configuration file's folder.
        if (!*p.file)
            config_strlcpy(p.dir, "default", CONFIG_PATH_MAX);
        std::string f;
        if (*p.dir && std::strcmp(p.dir, "default") != 0)
            f = config_path_join(p.dir, p.name);
        else
            f = config_path_resolve_relative(cfg_path, p.name);
        config_strlcpy(p.file, f.c_str(), CONFIG_PATH_MAX);
    }
}

// The folders stored as "default": empty (the platform's own), the log folder the platform's;
// a screenshot folder that does not exist is dropped.
static void load_default_dirs(settings_t *s)
{
    // "default" is handled before the directory test, or it would be looked up as a folder of that
    // name and warned about.
    if (!std::strcmp(s->paths.screenshot_directory, "default"))
        s->paths.screenshot_directory[0] = '\0';
    else if (*s->paths.screenshot_directory && !path_is_directory(s->paths.screenshot_directory))
    {
        log_warn("[Config]: 'screenshot_directory' is not an existing directory, ignoring ...\n");
        s->paths.screenshot_directory[0] = '\0';
    }

    // These members use an empty text for "no folder of the user's". The save writes such an empty
    // member as "default" where its row has write_default set, and this loop turns it back.
    char *const default_to_empty[] = {s->paths.menu_wallpaper,
                                      s->paths.bitgui_menu_theme_preset,
                                      s->paths.video_shader_dir,
                                      s->paths.video_filter_dir,
                                      s->paths.audio_filter_dir,
                                      s->paths.core_assets_directory,
                                      s->paths.assets_directory,
                                      s->paths.dynamic_wallpapers_directory,
                                      s->paths.thumbnails_directory,
                                      s->paths.playlist_directory,
                                      s->paths.content_favorites_directory,
                                      s->paths.content_history_directory,
                                      s->paths.content_image_history_directory,
                                      s->paths.content_music_history_directory,
                                      s->paths.content_video_directory,
                                      s->paths.runtime_log_directory,
                                      s->paths.bitgui_browser_directory,
                                      s->paths.menu_config_directory,
                                      s->paths.overlay_directory,
                                      s->paths.system_directory};
    for (char *p : default_to_empty)
        if (!std::strcmp(p, "default"))
            p[0] = '\0';
    // Unlike the folders above, the log folder gets the platform's path at once instead of
    // becoming empty.
    if (!std::strcmp(s->paths.log_dir, "default"))
        config_strlcpy(s->paths.log_dir, g_platform.dirs[CONFIG_DEFAULT_DIR_LOGS],
                       sizeof(s->paths.log_dir));
}

// The save file and save state folders, unless the command line set them.
static void load_save_dirs(const config_file_t *c, config_frontend_t *front)
{
    // The folder goes into the module's own state and the derived file name into front. Without
    // front the name's buffer is null with size 0, which read_dir_setting does not touch then.
    if (!config_cli_override_is_set(CONFIG_CLI_SAVE_PATH))
        read_dir_setting(c, "savefile_directory", config_frontend_state.dir_savefile,
                         front ? front->name_savefile : nullptr,
                         front ? sizeof(front->name_savefile) : 0,
                         g_platform.dirs[CONFIG_DEFAULT_DIR_SRAM], ".srm", front);
    if (!config_cli_override_is_set(CONFIG_CLI_STATE_PATH))
        read_dir_setting(c, "savestate_directory", config_frontend_state.dir_savestate,
                         front ? front->name_savestate : nullptr,
                         front ? sizeof(front->name_savestate) : 0,
                         g_platform.dirs[CONFIG_DEFAULT_DIR_SAVESTATE], ".state", front);
}

// A menu driver this build cannot run falls back to bitgui (the one wanted is remembered); the
// platform's sustained performance mode follows the setting.
static void load_menu_driver_and_platform(settings_t *s, bool scratch)
{
    // Judged after the texts are loaded, since it needs both the menu and the video driver. For
    // example "zuviv" with a video driver outside the list runs as "bitgui", and the file's
    // "zuviv" is kept for the next save.
    if (!config_check_menu_driver_compat(s))
    {
        if (!scratch)
            config_strlcpy(config_menu_driver_wanted, s->arrays.menu_driver,
                           sizeof(config_menu_driver_wanted));
        config_strlcpy(s->arrays.menu_driver, "bitgui", sizeof(s->arrays.menu_driver));
    }
    else if (!scratch)
        config_menu_driver_wanted[0] = '\0';

    // The handler acts on the device, hence it is not called for a scratch record.
    if (!scratch && g_platform.set_sustained_performance)
        g_platform.set_sustained_performance(s->bools.sustained_performance_mode);
}

// The one path by which files reach a record, live or scratch. It reads numbers and texts first,
// then limits ranges and derives the values that depend on them. scratch suppresses effects that a
// snapshot cannot take back, such as the console and the performance mode. Callers with a scratch
// record must take the snapshot themselves.
static bool load_into(config_frontend_t *front, const char *path, settings_t *s, bool scratch)
{
    config_tables_t t;
    config_tables_build(s, &t);

    bool missing = false;
    std::unique_ptr<config_file_t, void (*)(config_file_t *)> conf(
        load_open(path, scratch, &missing), config_file_free);
    // Null without a path counts as success, as the run then goes on with the defaults; with a
    // path it is a failure.
    if (!conf)
        return !(path && *path);
    const config_file_t *c = conf.get();

    std::string nickname;
    // The command line's nickname is copied out before the texts are read, then put back over the
    // file's.
    bool keep_nickname = config_cli_override_is_set(CONFIG_CLI_NETPLAY_NICKNAME);
    if (keep_nickname)
        nickname = s->paths.netplay_nickname;

    load_numbers(c, t, s, scratch);
    load_texts(c, t);
    // Read by its key as well, so the folder is taken whether or not its table row is marked for
    // reading.
    if (const char *v = config_get_value(c, "vantric_directory"))
        config_expand_special(s->paths.vantric_directory, v, sizeof(s->paths.vantric_directory));

    if (keep_nickname)
        config_strlcpy(s->paths.netplay_nickname, nickname.c_str(), 32);

    load_clamp_frames(s);

    // The gains lie outside the record, so only a live load recomputes them.
    if (!scratch)
        recompute_audio_gains(s);

    // Must come before load_default_dirs, which clears the "default" this call may write into a
    // folder member. The main path is asked for here, after load_open, because opening the default
    // file may have set it.
    load_playlist_files(s, path && *path ? path : config_path_get(CONFIG_PATH_CONFIG));
    load_default_dirs(s);

    // A slow-motion ratio of 0.5 becomes 1 and a negative fast-forward ratio becomes 0; 0 itself
    // is kept.
    if (s->floats.slowmotion_ratio < 1.0f)
        s->floats.slowmotion_ratio = 1.0f;
    if (s->floats.fastforward_ratio < 0.0f)
        s->floats.fastforward_ratio = 0.0f;

    load_save_dirs(c, front);

    input_config_read_binds(c);

    load_menu_driver_and_platform(s, scratch);

    // A file that names no language follows the platform's, or language 0 without a platform
    // handler. In a scratch load the snapshot puts the former language back.
    if (!config_entry_exists(c, "user_language"))
        *msg_language_get_ptr() = g_platform.get_user_language ? g_platform.get_user_language() : 0;

    // A file with a history size but no favourites size gives favourites the same limit: 200 stays
    // 200, and 1000 or more becomes -1.
    if (config_entry_exists(c, "content_history_size") &&
        !config_entry_exists(c, "content_favorites_size"))
        s->ints.content_favorites_size = s->uints.content_history_size > 999
                                             ? -1
                                             : static_cast<int32_t>(s->uints.content_history_size);

    return !missing;
}

// The record's address decides the mode. The live record is loaded with its side effects, another
// one between snapshot_take and snapshot_restore and without front, so front's file names stay as
// they are.
bool config_load_file(config_frontend_t *front, const char *path, settings_t *settings)
{
    if (!settings)
        return false;
    if (settings == &g_settings)
        return load_into(front, path, settings, false);
    // A record other than the live one: everything outside it stays as it is.
    config_outside_snapshot *snap = new config_outside_snapshot;
    snapshot_take(snap);
    bool ok = load_into(nullptr, path, settings, true);
    snapshot_restore(snap);
    delete snap;
    return ok;
}

// The main file named at start that is there but could not be read: it is not saved over.
static std::string &g_unreadable_main(void)
{
    static std::string value;
    return value;
}

// Expects defaults to be in place. Without a main path it falls back to the default file; with one
// it tells a file that does not exist, which a save may create, from one that exists but could not
// be read, which saves then leave alone.
void config_load(config_frontend_t *front)
{
    const char *path = config_path_get(CONFIG_PATH_CONFIG);
    if (!*path)
    {
        // The default file's reading names the file it read, or says that there was none.
        log_info("[Config]: Loading default config.\n");
        // The null path makes load_open call config_create_default_file.
        config_load_file(front, nullptr, &g_settings);
        return;
    }
    log_info("[Config]: Loading config from: \"%s\".\n", path);
    if (config_load_file(front, path, &g_settings))
        return;
    if (!path_is_valid(path))
    {
        log_error("[Config]: Couldn't find config at path: \"%s\".\n", path);
        return;
    }
    // A file that is there but could not be read (too large, say) is the user's: this run keeps
    // to the defaults and never writes over it (said here once; the saves are silent).
    g_unreadable_main() = path;
    log_error("[Config]: \"%s\" could not be read; this run uses the defaults and does not save "
              "over it.\n",
              path);
}

bool config_save_is_withheld(const char *path)
{
    // Compared as text, so the same file reached by another spelling of its path does not match.
    // The stored path is empty until a read fails, and an empty path is ruled out before.
    return path && *path && g_unreadable_main() == path;
}

// ---------------------------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------------------------

static void set_float(config_file_t *conf, const char *key, float v)
{
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%f", static_cast<double>(v));
    config_set_string(conf, key, buf);
}

// Values above the signed range come out negative: 0xFFFFFFFF is written as -1.
static void set_uint_as_int(config_file_t *conf, const char *key, uint32_t v)
{
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%d", static_cast<int>(v));
    config_set_string(conf, key, buf);
}

// Writes the short form, so "/home/u/saves" is stored as "~/saves" and follows the home folder if
// that moves. load_texts expands it again.
static void set_path(config_file_t *conf, const char *key, const char *value)
{
    char abbrev[CONFIG_PATH_MAX];
    config_abbreviate_special(abbrev, value, sizeof(abbrev));
    config_set_string(conf, key, abbrev);
}

// A secret's stored form; false when it cannot be protected (the key is then left alone).
static bool set_secret(config_file_t *conf, const char *key, const char *clear)
{
    std::string stored;
    // Protected before the old value is looked at, so a failure here leaves the key as the file
    // has it.
    if (!secret_store_protect(clear, &stored))
    {
        log_error("[Config]: Cannot protect \"%s\" for storage; it is not saved.\n", key);
        return false;
    }
    // Protection is randomised: keep the stored text when it already holds the same secret.
    const char *old = config_get_value(conf, key);
    std::string old_clear;
    // The old text is kept only if it is in protected form. One stored in clear is replaced even
    // when the secret is the same.
    if (old && secret_store_is_protected(old) && secret_store_unprotect(old, &old_clear) &&
        old_clear == clear)
        return true;
    config_set_string(conf, key, stored.c_str());
    return true;
}

// Writes the console fields of front without testing for changes. Null for either argument does
// nothing.
void config_save_console_keys(const config_frontend_t *front, config_file_t *conf)
{
    if (!front || !conf)
        return;
    config_set_int(conf, "gamma_correction", front->console_gamma_correction);
    config_set_bool(conf, "flicker_filter_enable", front->console_flicker_filter_enable);
    config_set_bool(conf, "soft_filter_enable", front->console_soft_filter_enable);
    config_set_int(conf, "soft_filter_index", front->console_soft_filter_index);
    config_set_int(conf, "current_resolution_id", front->console_current_resolution_id);
    config_set_int(conf, "flicker_filter_index", front->console_flicker_filter_index);
}

// Run before the settings are compared or written, both for a normal save and for saved overrides,
// so that it can still bring the record up to date. Null means no hook.
void (*config_before_save_hook)(void) = nullptr;

// Set while a new file is written with every setting in force, run-only values included.
static bool g_save_whole;

// The flag holds for this one call and is cleared whether or not the save succeeds. With it set,
// config_save_file neither remembers nor restores the file's own values for run-only keys.
bool config_save_file_whole(const char *path)
{
    g_save_whole = true;
    bool ok = config_save_file(path);
    g_save_whole = false;
    return ok;
}

// Writes the live settings over what the file already holds, so keys that this program does not
// know survive. The order is: refuse files that must not be written, read the file, note its
// values for run-only keys, write all settings, put the noted values back, write the file. A false
// answer leaves the record's modified flag set.
bool config_save_file(const char *path)
{
    if (!path || !*path || config_save_is_withheld(path))
        return false;
    // A file the user marked read-only is left as it is (said once, not at every save).
    static std::string told_read_only;
    char target[CONFIG_PATH_MAX];
    // Asked before the hook and the reading, so a read-only file costs no further work.
    if (filestream_replace_target(path, target, sizeof(target), nullptr) == FILESTREAM_READ_ONLY)
    {
        // Remembers the last path told, so a different read-only file is reported again.
        if (told_read_only != path)
        {
            log_warn("[Config]: \"%s\" is read-only; the settings are not saved to it.\n", path);
            told_read_only = path;
        }
        return false;
    }
    if (config_before_save_hook)
        config_before_save_hook();
    std::unique_ptr<config_file_t, void (*)(config_file_t *)> conf(
        config_file_new_from_path_to_string(path), config_file_free);
    // A path where nothing exists is fine and starts an empty configuration; one that exists but
    // does not parse ends the save.
    if (!conf && path_is_valid(path))
    {
        // Writing the settings over a file that could not be read would drop what it holds.
        log_error("[Config]: \"%s\" could not be read; it is not overwritten.\n", path);
        return false;
    }
    if (!conf)
        conf.reset(config_file_new_alloc());
    // While overrides are loaded the record holds their values, and saving would carry them into
    // the main file.
    if (overrides_in_force())
        return false;

    settings_t *s = &g_settings;
    config_file_t *c = conf.get();
    // What the file holds now for the keys set for this run only, to put back after the settings
    // are written over it.
    std::map<std::string, std::pair<bool, std::string>> kept;
    // For example the file has video_scale 2 and an appended file sets 4 for this run. The pair
    // kept is {true, "2"}; a key the file lacks is kept as {false, ""}.
    for (const auto &o : g_outside_values())
    {
        if (g_save_whole)
            break;
        char *v = nullptr;
        bool had = config_get_string(c, o.first.c_str(), &v);
        kept[o.first] = {had, had && v ? v : ""};
        // config_get_string gives the caller its own copy of the text, hence the free here and in
        // the second loop.
        std::free(v);
    }
    config_tables_t t;
    config_tables_build(s, &t);

    for (const auto &r : t.paths)
    {
        if (r.secret)
        {
            set_secret(c, r.key, r.ptr);
            continue;
        }
        // "default" marks a member left empty, which load_default_dirs recognises. Rows without
        // write_default store the empty text itself.
        if (!*r.ptr && r.write_default)
            config_set_string(c, r.key, "default");
        else
            set_path(c, r.key, r.ptr);
    }
    // Written apart from the loop and through set_path, so an empty font stays an empty value
    // instead of "default".
    set_path(c, "vev_font", s->paths.vev_font);

    for (const auto &r : t.arrays)
    {
        // A value from the command line holds for this run, so the file keeps its own. The same
        // test guards the number and boolean rows below.
        if (r.override_id && config_cli_override_is_set(r.override_id))
            continue;
        if (r.secret)
            set_secret(c, r.key, r.ptr);
        else
            config_set_string(c, r.key, r.ptr);
    }
    // The fallback menu of this start is not the user's choice: the file keeps the menu it named.
    if (config_menu_driver_wanted[0] && !std::strcmp(s->arrays.menu_driver, "bitgui"))
        config_set_string(c, "menu_driver", config_menu_driver_wanted);
    for (const auto &r : t.floats)
        if (!(r.override_id && config_cli_override_is_set(r.override_id)))
            set_float(c, r.key, *r.ptr);
    for (const auto &r : t.ints)
        if (!(r.override_id && config_cli_override_is_set(r.override_id)))
            config_set_int(c, r.key, *r.ptr);
    for (const auto &r : t.uints)
        if (!(r.override_id && config_cli_override_is_set(r.override_id)))
            set_uint_as_int(c, r.key, *r.ptr);
    // Written as text in plain bytes; the size reader takes values of 10000 and more as bytes.
    config_set_string(c, t.size.key, std::to_string(*t.size.ptr).c_str());

    char key[128];
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
    {
        std::snprintf(key, sizeof(key), "input_device_p%u", u + 1);
        set_uint_as_int(c, key, s->uints.input_device[u]);
        std::snprintf(key, sizeof(key), "input_player%u_joypad_index", u + 1);
        set_uint_as_int(c, key, s->uints.input_joypad_index[u]);
        std::snprintf(key, sizeof(key), "input_vantric_device_p%u", u + 1);
        set_uint_as_int(c, key, s->uints.input_vantric_device[u]);
        std::snprintf(key, sizeof(key), "input_player%u_analog_dpad_mode", u + 1);
        set_uint_as_int(c, key, s->uints.input_analog_dpad_mode[u]);
        std::snprintf(key, sizeof(key), "input_player%u_mouse_index", u + 1);
        set_uint_as_int(c, key, s->uints.input_mouse_index[u]);
    }

    for (const auto &r : t.bools)
        if (!(r.override_id && config_cli_override_is_set(r.override_id)))
            config_set_bool(c, r.key, *r.ptr);

    // Taken from the log itself, as the verbosity is not a member of the record.
    if (!config_cli_override_is_set(CONFIG_CLI_VERBOSITY))
        config_set_bool(c, "log_verbosity", verbosity_is_enabled());
    config_set_bool(c, "perfcnt_enable", config_frontend_state.perfcnt_enable);

    // Cuts the fraction and keeps the low 8 bits: 1.0 gives 255 and 0.5 gives 127.
    auto byte = [](float f) -> unsigned
    { return static_cast<unsigned>(static_cast<int>(f * 255.0f)) & 0xFFu; };
    char color[16];
    // Hexadecimal without leading zeros: 1, 1, 0 is written as "ffff00" and 0, 1, 0 as "ff00".
    // Both read back correctly, as the colour is taken as a number.
    std::snprintf(color, sizeof(color), "%x",
                  (byte(s->floats.video_msg_color_r) << 16) |
                      (byte(s->floats.video_msg_color_g) << 8) | byte(s->floats.video_msg_color_b));
    config_set_string(c, "video_message_color", color);

    config_save_console_keys(&config_frontend_state, c);

    // All users' binds are written, not just those of the players in use.
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
        input_config_save_user_binds(c, u);

    // Comes after the last setting is written, since a run-only key may be of any kind, binds and
    // colour included.
    for (const auto &o : g_outside_values())
    {
        if (g_save_whole)
            break;
        char *v = nullptr;
        bool now = config_get_string(c, o.first.c_str(), &v);
        // Still equal to the outside value means the user did not change it, and the file's own
        // text returns. With 4 from outside, "4.000000" is put back to the file's 2, whereas a
        // user's change to 5 is saved.
        bool unchanged = now && v && same_setting_value(v, o.second);
        std::free(v);
        if (!unchanged)
            continue;
        const auto &k = kept[o.first];
        if (k.first)
            config_set_string(c, o.first.c_str(), k.second.c_str());
        else
            config_unset(c, o.first.c_str());
    }

    // The flag is cleared only after the write succeeded, so a failed save can still be noticed
    // and tried again.
    bool ok = config_file_write(c, path, true);
    if (ok)
        s->modified = false;
    return ok;
}

// Finds the default file in the data folder or creates it, and makes it the main path. The caller
// owns the answer and must free it. Null means that nothing could be read or created; the main
// path is then left as it was.
config_file_t *config_create_default_file(void)
{
    std::string candidate = config_path_join(config_data_dir().c_str(), "quorvane.cfg");
    if (path_is_valid(candidate.c_str()))
    {
        config_file_t *conf = config_file_new_from_path_to_string(candidate.c_str());
        if (conf)
        {
            log_info("[Config]: Loading config from: \"%s\".\n", candidate.c_str());
            // Stored so that later saves and paths relative to the configuration use this file.
            config_path_set(CONFIG_PATH_CONFIG, candidate.c_str());
            return conf;
        }
        // A file that is there but cannot be read as configuration (too large, say) is the user's:
        // it is kept aside under a name of its own before a new one takes its place. One that is
        // no regular file is not replaced at all.
        if (filestream_check_path(candidate.c_str(), 0) == FILESTREAM_NOT_REGULAR)
        {
            log_error(
                "[Config]: \"%s\" is not a regular file; no configuration file is created there.\n",
                candidate.c_str());
            return nullptr;
        }
        // The extra 96 bytes leave room for what is added to the name. If the renaming fails the
        // function stops, since writing on would replace the user's file.
        char aside[CONFIG_PATH_MAX + 96];
        if (!filestream_aside_path(candidate.c_str(), aside, sizeof(aside)) ||
            filestream_rename(candidate.c_str(), aside) != 0)
        {
            log_error("[Config]: \"%s\" could not be read nor kept aside; it is not replaced.\n",
                      candidate.c_str());
            return nullptr;
        }
        log_warn("[Config]: \"%s\" could not be read; it was kept as \"%s\".\n", candidate.c_str(),
                 aside);
    }
    else
        log_info("[Config]: No config file found at \"%s\"; using the defaults.\n",
                 candidate.c_str());
    path_mkdir(config_data_dir().c_str());
    config_file_t *conf = config_file_new_alloc();
    // The new file holds this one key; the other settings stay at their defaults until a save
    // fills them in.
    config_set_bool(conf, "config_save_on_exit", true);
    if (!config_file_write(conf, candidate.c_str(), true))
    {
        log_error("[Config]: Failed to create new config file in: \"%s\".\n", candidate.c_str());
        config_file_free(conf);
        return nullptr;
    }
    log_warn("[Config]: Created new config file in: \"%s\".\n", candidate.c_str());
    config_path_set(CONFIG_PATH_CONFIG, candidate.c_str());
    return conf;
}

// Switches to another main file by way of a restart. Naming the current file again does nothing
// and answers false, while a null path keeps the file and still restarts. The answer is the
// restart handler's.
bool config_replace(bool save_first, const char *path)
{
    const char *current = config_path_get(CONFIG_PATH_CONFIG);
    if (path && !std::strcmp(path, current))
        return false;
    // Has to precede the path change: current points at the stored path, which the next step
    // overwrites.
    if (save_first && *current)
        config_save_file(current);
    if (path)
        config_path_set(CONFIG_PATH_CONFIG, path);
    // Cleared ahead of the restart, along with the core path, so that neither is carried over from
    // the old configuration.
    config_frontend_state.config_loaded = false;
    config_path_clear(CONFIG_PATH_CORE);
    return g_restart ? g_restart() : false;
}

// ---------------------------------------------------------------------------------------------
// Overrides
// ---------------------------------------------------------------------------------------------

struct override_paths
{
    std::string dir;
    std::string core;
    std::string content_dir;
    std::string game;
};

// Works out the override files for a core and its content. With library "Foo" and content
// "/roms/set/game" the names are Foo/Foo.cfg, Foo/set.cfg and Foo/game.cfg below the configuration
// folder. False without a library name or content, and out is then not filled.
static bool build_override_paths(const config_core_system_t *sys, override_paths *out)
{
    if (!sys || !sys->library_name || !*sys->library_name)
        return false;
    const char *base = config_path_get(CONFIG_PATH_BASENAME);
    if (!*base)
        return false;
    // The menu's configuration folder comes first, then the main file's folder, then the data
    // folder.
    std::string config_dir = *g_settings.paths.menu_config_directory
                                 ? std::string(g_settings.paths.menu_config_directory)
                                 : config_path_dirname(config_path_get(CONFIG_PATH_CONFIG));
    if (config_dir.empty())
        config_dir = config_data_dir();
    out->dir = config_path_join(config_dir.c_str(), sys->library_name);
    out->core = config_path_join(out->dir.c_str(), sys->library_name) + ".cfg";
    out->content_dir =
        config_path_join(out->dir.c_str(), config_path_parent_dir_name(base).c_str()) + ".cfg";
    out->game = config_path_join(out->dir.c_str(), config_path_basename(base)) + ".cfg";
    return true;
}

// Parses the file instead of testing that it exists, so one that cannot be read is not added to
// the list.
static bool override_found(const std::string &path)
{
    config_file_t *conf = config_file_new_from_path_to_string(path.c_str());
    if (!conf)
        return false;
    config_file_free(conf);
    return true;
}

// Collects the core's, the content folder's and the game's override files and loads the main
// configuration again with those found appended. False when none is found or the load fails.
bool config_load_override(const config_core_system_t *sys)
{
    override_paths p;
    if (!build_override_paths(sys, &p))
        return false;

    std::string append;
    bool found = false;
    // Runs from the general file to the specific one. The core's row needs no stacking message, as
    // nothing can come before it.
    struct
    {
        const std::string *path;
        const char *found_fmt;
        const char *stack_fmt;
        const char *missing_fmt;
    } const layers[] = {
        {&p.core, "[Overrides]: Core-specific overrides found at \"%s\".\n", nullptr,
         "[Overrides]: No core-specific overrides found at \"%s\".\n"},
        {&p.content_dir, "[Overrides]: Content dir-specific overrides found at \"%s\".\n",
         "[Overrides]: Content dir-specific overrides stacking on top of previous overrides.\n",
         "[Overrides]: No content-dir-specific overrides found at \"%s\".\n"},
        {&p.game, "[Overrides]: Game-specific overrides found at \"%s\".\n",
         "[Overrides]: Game-specific overrides stacking on top of previous overrides.\n",
         "[Overrides]: No game-specific overrides found at \"%s\".\n"},
    };
    for (const auto &l : layers)
    {
        if (override_found(*l.path))
        {
            log_info(l.found_fmt, l.path->c_str());
            if (found && l.stack_fmt)
            {
                log_info("%s", l.stack_fmt);
                // With the core and game files present the list reads "Foo.cfg|Foo/game.cfg" in
                // form, joined by the "|" that load_open splits at.
                append += "|" + *l.path;
            }
            else
                append = *l.path;
            found = true;
        }
        else
            log_info(l.missing_fmt, l.path->c_str());
    }
    if (!found)
        return false;

    config_path_set(CONFIG_PATH_CONFIG_APPEND, append.c_str());
    // Lowered so that the save folders in the files are read during this load; with the marks set
    // load_save_dirs would pass over them.
    config_cli_override_set(CONFIG_CLI_SAVE_PATH, false);
    config_cli_override_set(CONFIG_CLI_STATE_PATH, false);
    const char *main_path = config_path_get(CONFIG_PATH_CONFIG);
    if (!config_load_file(&config_frontend_state, *main_path ? main_path : nullptr, &g_settings))
    {
        config_path_clear(CONFIG_PATH_CONFIG_APPEND);
        return false;
    }
    if (g_settings.bools.notification_show_config_override_load)
        osd_push(MSG_ID_CONFIG_OVERRIDE_LOADED);
    // Raised after the load, so that a later load or reset keeps the save folders now in force.
    config_cli_override_set(CONFIG_CLI_SAVE_PATH, true);
    config_cli_override_set(CONFIG_CLI_STATE_PATH, true);
    // The list served this one load; left in place, it would bring the overrides into the next one
    // too.
    config_path_clear(CONFIG_PATH_CONFIG_APPEND);
    // From here on config_save_file refuses to write when no host answers for the overrides.
    config_frontend_state.overrides_active = true;
    return true;
}

// Loads the main file alone, as the list of appended files is empty by now, so its values replace
// those of the overrides. The two save folder marks are lowered for the load and raised after it,
// as in config_load_override.
bool config_unload_override(void)
{
    config_cli_override_set(CONFIG_CLI_SAVE_PATH, false);
    config_cli_override_set(CONFIG_CLI_STATE_PATH, false);
    const char *main_path = config_path_get(CONFIG_PATH_CONFIG);
    bool ok =
        config_load_file(&config_frontend_state, *main_path ? main_path : nullptr, &g_settings);
    if (ok)
        log_info(
            "[Overrides]: Configuration overrides unloaded, original configuration restored.\n");
    config_cli_override_set(CONFIG_CLI_SAVE_PATH, true);
    config_cli_override_set(CONFIG_CLI_STATE_PATH, true);
    // Cleared whatever the load answered, which lets settings be saved again.
    config_frontend_state.overrides_active = false;
    return ok;
}

// A NaN counts as different from everything, itself included, so such a value is written out.
static bool floats_differ(float a, float b)
{
    return std::isnan(a) || std::isnan(b) || a != b;
}

// Writes the settings that differ from the main configuration to one of the three override files.
// The comparison is with a scratch record that went through the same defaults and loading as the
// live one. The file is built from nothing, so a setting that is back at its main value drops out
// of it.
bool config_save_overrides(config_override_type type, const config_core_system_t *sys)
{
    if (config_before_save_hook)
        config_before_save_hook();
    override_paths p;
    if (!build_override_paths(sys, &p))
        return false;
    // The folder is made before the comparison; without it there is no place to write and the work
    // is spared.
    if (!path_is_directory(p.dir.c_str()) && !path_mkdir(p.dir.c_str()))
        return false;

    // What the main file gives over the defaults, worked out on a scratch record so that the
    // running settings and everything outside the record stay as they are.
    std::unique_ptr<settings_t> scratch(new settings_t());
    config_outside_snapshot *snap = new config_outside_snapshot;
    // Taken before the defaults are applied, because these already write to the shared outside
    // values.
    snapshot_take(snap);
    apply_record_defaults(scratch.get());
    const char *main_path = config_path_get(CONFIG_PATH_CONFIG);
    bool loaded = load_into(nullptr, *main_path ? main_path : nullptr, scratch.get(), true);
    // Restored before the success test, so a failed load leaves no trace either.
    snapshot_restore(snap);
    delete snap;
    if (!loaded)
        return false;

    // Both tables come from the same rows in the same order, so index i is the same key in each
    // and one index can walk both.
    config_tables_t live, base;
    config_tables_build(&g_settings, &live);
    config_tables_build(scratch.get(), &base);
    log_info("[Overrides]: Looking for changed settings... \n");

    std::unique_ptr<config_file_t, void (*)(config_file_t *)> conf(config_file_new_alloc(),
                                                                   config_file_free);
    config_file_t *c = conf.get();
    // Values are compared through the pointers, and the live one is written. An override that sets
    // a value back to the built-in default is kept too, since the yardstick is the main file.
    for (size_t i = 0; i < live.bools.size(); i++)
        if (*live.bools[i].ptr != *base.bools[i].ptr)
            config_set_bool(c, live.bools[i].key, *live.bools[i].ptr);
    for (size_t i = 0; i < live.ints.size(); i++)
        if (*live.ints[i].ptr != *base.ints[i].ptr)
            config_set_int(c, live.ints[i].key, *live.ints[i].ptr);
    for (size_t i = 0; i < live.uints.size(); i++)
        if (*live.uints[i].ptr != *base.uints[i].ptr)
            set_uint_as_int(c, live.uints[i].key, *live.uints[i].ptr);
    if (*live.size.ptr != *base.size.ptr)
        config_set_string(c, live.size.key, std::to_string(*live.size.ptr).c_str());
    for (size_t i = 0; i < live.floats.size(); i++)
        if (floats_differ(*live.floats[i].ptr, *base.floats[i].ptr))
            set_float(c, live.floats[i].key, *live.floats[i].ptr);
    for (size_t i = 0; i < live.arrays.size(); i++)
        if (std::strcmp(live.arrays[i].ptr, base.arrays[i].ptr) != 0)
        {
            // Secrets are compared in clear but stored in protected form.
            if (live.arrays[i].secret)
                set_secret(c, live.arrays[i].key, live.arrays[i].ptr);
            else
                config_set_string(c, live.arrays[i].key, live.arrays[i].ptr);
        }
    for (size_t i = 0; i < live.paths.size(); i++)
        if (std::strcmp(live.paths[i].ptr, base.paths[i].ptr) != 0)
        {
            if (live.paths[i].secret)
                set_secret(c, live.paths[i].key, live.paths[i].ptr);
            else
                set_path(c, live.paths[i].key, live.paths[i].ptr);
        }
    char key[128];
    // These members have no table rows, so they are compared by hand under the key names that the
    // main save uses.
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
    {
        if (g_settings.uints.input_device[u] != scratch->uints.input_device[u])
        {
            std::snprintf(key, sizeof(key), "input_device_p%u", u + 1);
            set_uint_as_int(c, key, g_settings.uints.input_device[u]);
        }
        if (g_settings.uints.input_joypad_index[u] != scratch->uints.input_joypad_index[u])
        {
            std::snprintf(key, sizeof(key), "input_player%u_joypad_index", u + 1);
            set_uint_as_int(c, key, g_settings.uints.input_joypad_index[u]);
        }
    }

    // Points into p, which lives until the function returns. An unknown type ends here without
    // writing.
    const std::string *target = nullptr;
    switch (type)
    {
        case OVERRIDE_CORE:
            target = &p.core;
            break;
        case OVERRIDE_CONTENT_DIR:
            target = &p.content_dir;
            break;
        case OVERRIDE_GAME:
            target = &p.game;
            break;
        default:
            return false;
    }
    log_info("[Overrides]: Path \"%s\".\n", target->c_str());
    return config_file_write(c, target->c_str(), true);
}

// ---------------------------------------------------------------------------------------------
// Remaps
// ---------------------------------------------------------------------------------------------

static const char *const remap_names[24] = {
    "b",  "y",  "select", "start", "up",   "down", "left", "right", "a",    "x",    "l",    "r",
    "l2", "r2", "l3",     "r3",    "l_x+", "l_x-", "l_y+", "l_y-",  "r_x+", "r_x-", "r_y+", "r_y-"};

// Lays a remap file over the live record and remembers each user's device and analog mode, for
// input_remapping_set_defaults to give back. conf is only read and stays the caller's.
bool input_remapping_load_file(const config_file_t *conf, const char *path)
{
    if (!conf || !path || !*path)
        return false;
    settings_t *s = &g_settings;
    // An earlier remap is undone first. Otherwise its device and mode would be saved below as if
    // they were the user's own.
    if (config_frontend_state.remap_file[0])
    {
        config_frontend_state.remap_file[0] = '\0';
        config_frontend_state.remaps_core_active = false;
        config_frontend_state.remaps_content_dir_active = false;
        config_frontend_state.remaps_game_active = false;
        input_remapping_set_defaults();
    }
    config_strlcpy(config_frontend_state.remap_file, path,
                   sizeof(config_frontend_state.remap_file));

    char key[128];
    for (unsigned u = 0; u < CONFIG_MAX_USERS; u++)
    {
        // Saved before the file's values are read at the end of this loop; the flag tells a saved
        // 0 from nothing saved.
        g_saved_device[u] = s->uints.input_vantric_device[u];
        g_saved_analog_dpad[u] = s->uints.input_analog_dpad_mode[u];
        g_saved_valid[u] = true;
        for (unsigned i = 0; i < 24; i++)
        {
            std::snprintf(key, sizeof(key), "input_player%u_%s_%s", u + 1, i < 16 ? "btn" : "stk",
                          remap_names[i]);
            int32_t v;
            // A key that the file lacks leaves the control's map as it is. -1 stands for a control
            // that yields nothing.
            if (config_get_int(conf, key, &v))
                s->uints.input_remap_ids[u][i] =
                    v == -1 ? CONFIG_REMAP_NONE : static_cast<uint32_t>(v);
            std::snprintf(key, sizeof(key), "input_player%u_key_%s", u + 1, remap_names[i]);
            // Here an absent key clears the mapping, matching the save, which writes no key for a
            // cleared one.
            if (!config_get_int(conf, key, &v))
                v = 0;
            s->uints.input_keymapper_ids[u][i] = v;
        }
        std::snprintf(key, sizeof(key), "input_player%u_analog_dpad_mode", u + 1);
        config_get_uint(conf, key, &s->uints.input_analog_dpad_mode[u]);
        std::snprintf(key, sizeof(key), "input_vantric_device_p%u", u + 1);
        config_get_uint(conf, key, &s->uints.input_vantric_device[u]);
    }
    return true;
}

// Writes the live remap to <name>.rmp in the remap folder, starting from the file that is there so
// that other keys in it survive. name may hold subfolders, since it is simply joined to the
// folder.
bool input_remapping_save_file(const char *name)
{
    settings_t *s = &g_settings;
    if (!name || !*name || !*s->paths.input_remapping_directory)
        return false;
    std::string path = config_path_join(s->paths.input_remapping_directory, name) + ".rmp";
    std::unique_ptr<config_file_t, void (*)(config_file_t *)> conf(
        config_file_new_from_path_to_string(path.c_str()), config_file_free);
    if (!conf)
        conf.reset(config_file_new_alloc());
    config_file_t *c = conf.get();

    // Only the players in use are written, with the array size as the upper bound. Keys of further
    // users already in the file stay as they are.
    unsigned users = config_outside.input_max_users;
    if (users > CONFIG_MAX_USERS)
        users = CONFIG_MAX_USERS;
    char key[128];
    for (unsigned u = 0; u < users; u++)
    {
        for (unsigned i = 0; i < 24; i++)
        {
            std::snprintf(key, sizeof(key), "input_player%u_%s_%s", u + 1, i < 16 ? "btn" : "stk",
                          remap_names[i]);
            uint32_t id = s->uints.input_remap_ids[u][i];
            // A control mapped to itself leaves no key, and an old key for it is removed. A
            // disabled one is written as -1.
            if (id != i)
                config_set_int(c, key, id == CONFIG_REMAP_NONE ? -1 : static_cast<int>(id));
            else
                config_unset(c, key);
            std::snprintf(key, sizeof(key), "input_player%u_key_%s", u + 1, remap_names[i]);
            // A cleared keyboard mapping leaves no key, which reads back as cleared.
            if (s->uints.input_keymapper_ids[u][i] != 0)
                config_set_int(c, key, s->uints.input_keymapper_ids[u][i]);
            else
                config_unset(c, key);
        }
        std::snprintf(key, sizeof(key), "input_vantric_device_p%u", u + 1);
        set_uint_as_int(c, key, s->uints.input_vantric_device[u]);
        std::snprintf(key, sizeof(key), "input_player%u_analog_dpad_mode", u + 1);
        set_uint_as_int(c, key, s->uints.input_analog_dpad_mode[u]);
    }
    return config_file_write(c, path.c_str(), true);
}

// Tries the game's remap, then the content folder's, then the core's, and stops at the first that
// loads, so remaps do not stack as overrides do.
bool config_load_remap(const char *remap_dir, const config_core_system_t *sys)
{
    if (!sys || !sys->library_name || !*sys->library_name || !remap_dir || !*remap_dir)
        return false;
    log_info("[Remaps]: Remap directory: \"%s\".\n", remap_dir);
    std::string dir = config_path_join(remap_dir, sys->library_name);
    const char *base = config_path_get(CONFIG_PATH_BASENAME);
    std::string core = config_path_join(dir.c_str(), sys->library_name) + ".rmp";
    std::string content_dir =
        config_path_join(dir.c_str(), config_path_parent_dir_name(base).c_str()) + ".rmp";
    std::string game = config_path_join(dir.c_str(), config_path_basename(base)) + ".rmp";

    // Starts from the plain mapping, which also holds when no candidate is found.
    input_remapping_set_defaults();

    struct
    {
        const std::string *path;
        bool needs_content;
        const char *fmt;
        bool *flag;
        uint32_t msg;
    } const candidates[] = {
        {&game, true, "[Remaps]: Game-specific remap found at \"%s\".\n",
         &config_frontend_state.remaps_game_active, MSG_ID_GAME_REMAP_FILE_LOADED},
        {&content_dir, true, "[Remaps]: Content-dir-specific remap found at \"%s\".\n",
         &config_frontend_state.remaps_content_dir_active, MSG_ID_DIRECTORY_REMAP_FILE_LOADED},
        {&core, false, "[Remaps]: Core-specific remap found at \"%s\".\n",
         &config_frontend_state.remaps_core_active, MSG_ID_CORE_REMAP_FILE_LOADED},
    };
    for (const auto &cand : candidates)
    {
        // Without content the first two names have nothing to be built from, so only the core's
        // file is tried.
        if (cand.needs_content && !*base)
            continue;
        std::string text;
        // An absent or unreadable file is skipped in silence; the search goes on with the next,
        // more general one.
        if (!config_read_file(cand.path->c_str(), &text))
            continue;
        config_file_t *conf = config_file_new_from_string(text.c_str(), cand.path->c_str());
        if (!conf)
            continue;
        // Must come before the flag is set, since loading clears the flags of an earlier remap.
        bool ok = input_remapping_load_file(conf, cand.path->c_str());
        config_file_free(conf);
        log_info(cand.fmt, cand.path->c_str());
        if (!ok)
            continue;
        *cand.flag = true;
        if (g_settings.bools.notification_show_remap_load)
            osd_push(cand.msg);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Autoconfiguration profile writer
// ---------------------------------------------------------------------------------------------

bool config_save_autoconfig_profile(const char *device_name, unsigned user)
{
    // user indexes the bind and device arrays, hence the bound.
    if (!device_name || !*device_name || user >= CONFIG_MAX_USERS)
        return false;
    settings_t *s = &g_settings;
    const input_device_info_t *info = input_device_info_get(user);
    // The driver reported for the pad wins over the one in the settings. It names both the
    // subfolder and the file's input_driver key.
    const char *driver =
        info->joypad_driver[0] ? info->joypad_driver : s->arrays.input_joypad_driver;
    if (!*driver)
        return false;

    std::string file = device_name;
    // Replaces characters that file systems or shells treat specially: "Pad: A/B" becomes "Pad_
    // A_B". The slash matters most, as it would otherwise name a subfolder.
    for (char &ch : file)
        if (std::strchr("~#%&*{}\\:[]?/|'\"", ch))
            ch = '_';

    std::string dir = config_path_join(s->paths.joypad_autoconfig_dir, driver);
    // Falls back to the main profile folder when the driver has no folder of its own; none is
    // created here.
    if (!path_is_directory(dir.c_str()))
        dir = s->paths.joypad_autoconfig_dir;
    std::string path = config_path_join(dir.c_str(), file.c_str()) + ".cfg";

    std::unique_ptr<config_file_t, void (*)(config_file_t *)> conf(
        config_file_new_from_path_to_string(path.c_str()), config_file_free);
    // An existing profile is updated in place, a new one starts empty.
    if (!conf)
        conf.reset(config_file_new_alloc());
    config_file_t *c = conf.get();
    config_set_string(c, "input_driver", driver);
    if (info->name[0])
        config_set_string(c, "input_device", info->name);
    // The ids are written as a pair; with either at 0 the file's own ids, if it has some, stay.
    if (info->vid && info->pid)
    {
        config_set_int(c, "input_vendor_id", info->vid);
        config_set_int(c, "input_product_id", info->pid);
    }
    const input_bind_t *binds = input_binds_get(user);
    for (unsigned i = 0; i < INPUT_BIND_PORT_ROWS; i++)
    {
        // Rows that are not valid have no bind to write, and their old keys in the file are not
        // removed.
        if (!binds[i].valid)
            continue;
        const char *base = input_bind_desc_get_base_name(i);
        // Button, axis and mouse button are three separate keys of one control, built from the
        // same base name.
        input_config_save_bind_button(c, "input", base, &binds[i], true);
        input_config_save_bind_axis(c, "input", base, &binds[i], true);
        input_config_save_bind_mbtn(c, "input", base, &binds[i], true);
    }
    return config_file_write(c, path.c_str(), false);
}
