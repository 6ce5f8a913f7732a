// The frontend's settings record, its key tables, and loading/saving of the main
// configuration file "quorvane.cfg", override files and input remap files.
#pragma once

#include <cstddef>
#include <cstdint>

#include <file/config_file.h>

#define CONFIG_MAX_USERS 16
#define CONFIG_BINDS_PER_USER 36
#define CONFIG_LED_MAX 32
#define CONFIG_PATH_MAX 4096
#define CONFIG_REMAP_NONE 1024
// The global core options file, beside the configuration file unless "core_options_path" names
// another.
#define CONFIG_CORE_OPTIONS_FILE "quorvane-core-options.cfg"

// ---------------------------------------------------------------------------------------------
// The settings record. Member names are the configuration keys.
// ---------------------------------------------------------------------------------------------

struct settings_t
{
    struct
    {
        uint64_t rewind_buffer_size;
    } sizes;

    struct
    {
        uint32_t x, y, width, height;
    } video_viewport_custom;

    struct
    {
#define CFG_INT(key, target, def_en, def, ovr) CFG_I32_##target
#define CFG_I32_MEMBER(name) int32_t name;
#define CFG_I32_OUTSIDE(expr)
#define CFG_INT_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_INT_ROWS
#undef CFG_INT
    } ints;

    struct
    {
#define CFG_UINT(key, target, def_en, def, ovr) CFG_U32_##target
#define CFG_U32_MEMBER(name) uint32_t name;
#define CFG_U32_OUTSIDE(expr)
#define CFG_UINT_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_UINT_ROWS
#undef CFG_UINT
        uint32_t input_joypad_index[CONFIG_MAX_USERS];
        uint32_t input_device[CONFIG_MAX_USERS];
        uint32_t input_mouse_index[CONFIG_MAX_USERS];
        uint32_t input_vantric_device[CONFIG_MAX_USERS];
        uint32_t input_analog_dpad_mode[CONFIG_MAX_USERS];
        int32_t input_keymapper_ids[CONFIG_MAX_USERS][CONFIG_BINDS_PER_USER];
        uint32_t input_remap_ids[CONFIG_MAX_USERS][CONFIG_BINDS_PER_USER];
        int32_t led_map[CONFIG_LED_MAX];
    } uints;

    struct
    {
#define CFG_FLOAT(key, target, def_en, def, ovr) CFG_F32_##target
#define CFG_F32_MEMBER(name) float name;
#define CFG_F32_OUTSIDE(expr)
#define CFG_FLOAT_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_FLOAT_ROWS
#undef CFG_FLOAT
        float video_msg_color_r;
        float video_msg_color_g;
        float video_msg_color_b;
    } floats;

    struct
    {
#define CFG_ARRAY(key, target, width, ovr, secret) CFG_ARR_##target[width];
#define CFG_ARR_MEMBER(name) char name
#define CFG_ARRAY_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_ARRAY_ROWS
#undef CFG_ARRAY
    } arrays;

    struct
    {
#define CFG_PATH(key, target, width, read, wdef, secret) CFG_PTH_##target(width)
#define CFG_PTH_MEMBER(name) char name CFG_WIDTH
#define CFG_WIDTH(width) [width];
#define CFG_PTH_OUTSIDE(expr) CFG_NOWIDTH
#define CFG_PTH_ALIAS(name) CFG_NOWIDTH
#define CFG_NOWIDTH(width)
#define CFG_PATH_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_PATH_ROWS
#undef CFG_PATH
    } paths;

    struct
    {
#define CFG_BOOL(key, target, def_en, def, ovr) CFG_B8_##target
#define CFG_B8_MEMBER(name) bool name;
#define CFG_B8_OUTSIDE(expr)
#define CFG_BOOL_ROWS
#include "1_base/configuration/config_keys.def"
#undef CFG_BOOL_ROWS
#undef CFG_BOOL
    } bools;

    bool modified;
};

// Values bound by the key tables that other modules own (video, audio, input drivers).
struct config_outside_t
{
    bool video_threaded;
    bool audio_mute_enable;
    bool audio_mixer_mute_enable;
    float audio_rate_control_delta;
    float input_axis_threshold;
    uint32_t input_max_users;
    float audio_volume_gain;       // 10^(audio_volume / 20)
    float audio_mixer_volume_gain; // 10^(audio_mixer_volume / 20)
};

// Core host state that the configuration code reads and writes.
struct config_frontend_t
{
    char dir_savefile[CONFIG_PATH_MAX];
    char dir_savestate[CONFIG_PATH_MAX];
    char name_savefile[8192];
    char name_savestate[8192];
    char recording_output_directory[CONFIG_PATH_MAX];
    char recording_config_directory[CONFIG_PATH_MAX];
    // Console display values.
    int console_gamma_correction;
    bool console_flicker_filter_enable;
    bool console_soft_filter_enable;
    int console_soft_filter_index;
    int console_current_resolution_id;
    int console_flicker_filter_index;
    // Patch preference flags (BPS, UPS, IPS) and the block flag.
    bool patch_bps_pref;
    bool patch_ups_pref;
    bool patch_ips_pref;
    bool patch_blocked;
    bool perfcnt_enable;
    bool config_loaded; // skip defaults and loading on later start-up passes
    bool overrides_active;
    bool remaps_core_active;
    bool remaps_content_dir_active;
    bool remaps_game_active;
    char remap_file[CONFIG_PATH_MAX];
    char content_path[CONFIG_PATH_MAX]; // the content file (for overrides and remaps)
};

enum config_path_kind
{
    CONFIG_PATH_CONFIG = 0,
    CONFIG_PATH_CONFIG_APPEND,
    CONFIG_PATH_CORE,
    CONFIG_PATH_BASENAME,
    CONFIG_PATH_COUNT
};

// Command-line options that fix a setting for this run.
enum config_cli_override
{
    CONFIG_CLI_VERBOSITY = 2,
    CONFIG_CLI_NETPLAY_IP_PORT = 8,
    CONFIG_CLI_NETPLAY_STATELESS_MODE = 9,
    CONFIG_CLI_NETPLAY_CHECK_FRAMES = 10,
    CONFIG_CLI_LOG_TO_FILE = 15,
    CONFIG_CLI_SAVE_PATH = 20,
    CONFIG_CLI_STATE_PATH = 21,
    CONFIG_CLI_NETPLAY_NICKNAME = 22,
    CONFIG_CLI_MAX = 32
};

enum config_platform_dir
{
    CONFIG_DEFAULT_DIR_DYNAMIC_WALLPAPERS = 0,
    CONFIG_DEFAULT_DIR_THUMBNAILS,
    CONFIG_DEFAULT_DIR_INPUT_REMAPPING,
    CONFIG_DEFAULT_DIR_CACHE,
    CONFIG_DEFAULT_DIR_ASSETS,
    CONFIG_DEFAULT_DIR_CORE_ASSETS,
    CONFIG_DEFAULT_DIR_PLAYLIST,
    CONFIG_DEFAULT_DIR_CONTENT_FAVORITES,
    CONFIG_DEFAULT_DIR_CONTENT_HISTORY,
    CONFIG_DEFAULT_DIR_CONTENT_IMAGE_HISTORY,
    CONFIG_DEFAULT_DIR_CONTENT_MUSIC_HISTORY,
    CONFIG_DEFAULT_DIR_CONTENT_VIDEO,
    CONFIG_DEFAULT_DIR_CORE,
    CONFIG_DEFAULT_DIR_AUDIO_FILTER,
    CONFIG_DEFAULT_DIR_VIDEO_FILTER,
    CONFIG_DEFAULT_DIR_SHADER,
    CONFIG_DEFAULT_DIR_DATABASE,
    CONFIG_DEFAULT_DIR_CURSOR,
    CONFIG_DEFAULT_DIR_CHEATS,
    CONFIG_DEFAULT_DIR_CORE_INFO,
    CONFIG_DEFAULT_DIR_OVERLAY,
    CONFIG_DEFAULT_DIR_MENU_CONFIG,
    CONFIG_DEFAULT_DIR_MENU_CONTENT,
    CONFIG_DEFAULT_DIR_AUTOCONFIG,
    CONFIG_DEFAULT_DIR_SAVESTATE,
    CONFIG_DEFAULT_DIR_SRAM,
    CONFIG_DEFAULT_DIR_SYSTEM,
    CONFIG_DEFAULT_DIR_SCREENSHOT,
    CONFIG_DEFAULT_DIR_RESAMPLER,
    CONFIG_DEFAULT_DIR_LOGS,
    CONFIG_DEFAULT_DIR_RECORD_OUTPUT,
    CONFIG_DEFAULT_DIR_RECORD_CONFIG,
    CONFIG_DEFAULT_DIR_COUNT
};

// Platform defaults and platform driver operations (each operation may be missing).
struct config_platform_t
{
    char dirs[CONFIG_DEFAULT_DIR_COUNT][CONFIG_PATH_MAX];
    unsigned audio_latency;
    float refresh_rate;
    char menu_driver[32];
    char core_download_url[255];
    char config_path[CONFIG_PATH_MAX];
    bool has_menu_color_theme;
    unsigned menu_color_theme;
    bool has_overlay_enable;
    bool overlay_enable;
    void (*attach_console)(void);
    void (*detach_console)(void);
    void (*set_sustained_performance)(bool on);
    unsigned (*get_user_language)(void); // a message-catalogue language value
};

// What the configuration code needs to know of the running core.
struct config_core_system_t
{
    const char *library_name; // the core's own name for itself
};

enum config_override_type
{
    OVERRIDE_NONE = 0,
    OVERRIDE_CORE = 1,
    OVERRIDE_CONTENT_DIR = 2,
    OVERRIDE_GAME = 3
};

settings_t *config_get_ptr(void);
void config_settings_reset(void);
config_outside_t *config_outside_get(void);
config_frontend_t *config_frontend_get(void);
config_platform_t *config_platform_get(void);

const char *config_path_get(config_path_kind kind);
void config_path_set(config_path_kind kind, const char *text);
void config_path_clear(config_path_kind kind);

void config_cli_override_set(int id, bool on);
bool config_cli_override_is_set(int id);
void config_cli_override_clear_all(void);
// A value in force for this run only, from the command line or an appended file: a save keeps the
// main file's value of the key (or leaves the key out) unless the setting no longer holds that
// value, the player having changed it. Clearing forgets them all (a new parse of the command line).
void config_outside_value_set(const char *key, const char *value);
void config_outside_values_clear(void);

// Log verbosity and level as the configuration sets them.
bool config_log_verbose(void);
void config_log_set_verbose(bool on);
unsigned config_log_level(void);

// Driver defaults.
const char *config_get_default_audio(void);
const char *config_get_default_audio_resampler(void);
const char *config_get_default_video(void);
const char *config_get_default_input(void);
const char *config_get_default_joypad(void);
const char *config_get_default_menu(void);
const char *config_get_midi_driver_options(void);
bool config_get_default_overlay_enable(void);
// Default addresses of the core and asset downloads.
const char *config_default_cores_url(void);
const char *config_default_assets_url(void);

void config_set_defaults(config_frontend_t *front);
void config_load(config_frontend_t *front);
bool config_load_file(config_frontend_t *front, const char *path, settings_t *settings);
bool config_check_menu_driver_compat(const settings_t *settings);

// Runs before any configuration file is written, so that a part that borrowed settings (the
// pixel menu's locked viewport) can give the user's values back first.
extern void (*config_before_save_hook)(void);
bool config_save_file(const char *path);
// True for the main file named at start that was there but could not be read (too large, say):
// this run uses the defaults and never saves over it.
bool config_save_is_withheld(const char *path);
// The same, but the values in force for this run only are written too (a new configuration file
// holds everything in force).
bool config_save_file_whole(const char *path);
config_file_t *config_create_default_file(void);
void config_save_console_keys(const config_frontend_t *front, config_file_t *conf);
bool config_replace(bool save_first, const char *path);
// The frontend restart that config_replace asks for; set by the core host.
void config_set_restart_handler(bool (*restart)(void));
// Whether configuration overrides are in force (the main file is then not written); set by the
// core host.
void config_set_overrides_query(bool (*active)(void));

bool config_load_override(const config_core_system_t *sys);
bool config_save_overrides(config_override_type type, const config_core_system_t *sys);
// Restores the main configuration after overrides (content closed, core unloaded, quit).
bool config_unload_override(void);

bool config_load_remap(const char *remap_dir, const config_core_system_t *sys);
bool input_remapping_load_file(const config_file_t *conf, const char *path);
bool input_remapping_save_file(const char *name);
void input_remapping_set_defaults(void);

// Autoconfiguration profile of one user's joypad.
bool config_save_autoconfig_profile(const char *device_name, unsigned user);

// The message shown on screen (overrides and remaps loaded); set by the core host.
void config_set_osd_handler(void (*push)(const char *msg, unsigned priority, unsigned frames,
                                         bool flush));
// Shows a message through that handler (nothing without one).
void config_osd_push(const char *msg, unsigned priority, unsigned frames, bool flush);

// Gives the help texts the drivers in use (frontend_wire() calls it).
void config_install(void);
