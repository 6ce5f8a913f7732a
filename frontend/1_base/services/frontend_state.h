// Global run-time state of the frontend and its control switch.
#ifndef QUORVANE_FRONTEND_STATE_H
#define QUORVANE_FRONTEND_STATE_H

#include <cstddef>
#include <cstdint>

#include <vantric.h>

#include "1_base/services/core_types.h"

#define QV_PATH_MAX 4096
#define QV_NAME_MAX 8192

struct settings_t;
struct frontend_driver;
struct audio_driver;
struct input_driver;
struct menu_driver;

enum frontend_state_ctl_id
{
    STATE_CTL_NONE = 0,
    STATE_CTL_MAIN_DEINIT,
    STATE_CTL_IS_CORE_LOADED,
    STATE_CTL_SET_IDLE,
    STATE_CTL_SET_WINDOWED_SCALE,
    STATE_CTL_IS_MISSING_FIRMWARE,
    STATE_CTL_SET_MISSING_FIRMWARE,
    STATE_CTL_UNSET_MISSING_FIRMWARE,
    STATE_CTL_IS_PAUSED,
    STATE_CTL_SET_PAUSED,
    STATE_CTL_SET_SHUTDOWN,
    STATE_CTL_RESET_RUNTIME_FLAGS,
    STATE_CTL_GET_PERFCNT_PTR,
    STATE_CTL_CORE_OPTIONS_COUNT,
    STATE_CTL_GET_CORE_OPTIONS,
    STATE_CTL_CORE_OPTION_PREV,
    STATE_CTL_CORE_OPTION_NEXT
};

// Names and paths of the running content; cleared whole between contents.
struct frontend_globals_t
{
    char name_savefile[QV_NAME_MAX];
    char name_savestate[QV_NAME_MAX];
    char name_cheatfile[QV_NAME_MAX];
    char name_ups[QV_NAME_MAX];
    char name_bps[QV_NAME_MAX];
    char name_ips[QV_NAME_MAX];
    char record_path[QV_NAME_MAX];
    char record_config[QV_NAME_MAX];
    int64_t menu_prev_start_time;
    int64_t menu_noop_press_time;
    int64_t menu_noop_start_time;
    int64_t menu_action_start_time;
    int64_t menu_action_press_time;
    unsigned menu_prev_action;
    char *remapfile;
    bool launched_from_cli;
    bool cli_load_menu_on_error;
};

struct frontend_state_t
{
    vexa_system_av_info av_info;
    int64_t frame_limit_min_time;
    int64_t frame_limit_last_time;
    frontend_globals_t globals;
    core_entry_points core;
    settings_t *settings;
    const struct frontend_driver *frontend_driver;
    core_callbacks core_cb;
    uint32_t flush_input_frames;
    uint32_t fastforward_after_frames;
    unsigned video_width;
    unsigned video_height;
    unsigned input_max_users;
    char error_string[255];
    int osk_layout;
    enum core_type core_type;
    uint8_t menu_key_state[324];
    char path_content[QV_PATH_MAX];
    char path_core[QV_PATH_MAX];
    char path_config[QV_PATH_MAX];
    char path_config_append[QV_PATH_MAX];
    char path_core_options[QV_PATH_MAX];
    char path_spare[QV_PATH_MAX];
    char path_basename[QV_NAME_MAX];
    char path_subsystem[QV_PATH_MAX];
    char dir_savefile[QV_PATH_MAX];
    char dir_savestate[QV_PATH_MAX];
    char dir_current_savefile[QV_PATH_MAX];
    char dir_current_savestate[QV_PATH_MAX];
    char dir_system[QV_PATH_MAX];

    bool widgets_active;
    bool widgets_persisting;
    bool error_on_init;
    bool has_set_verbosity;
    bool core_path_override;
    bool is_inited;
    bool use_sram;
    bool game_focus_enabled;
    bool input_nonblock;
    bool menu_dialog_keyboard;
    bool menu_alive;
    bool menu_binding;
    bool video_threaded;
    bool menu_data_own;
    bool recording_enabled;

    // Run-loop variables.
    bool paused;
    bool idle;
    bool slowmotion;
    bool fastmotion;
    bool shutdown_requested;
    bool core_running;
    bool autosave_active;
    bool perfcnt_enabled;
    uint32_t max_frames;
    int64_t frame_time_last;
    bool overrides_active;
    bool remaps_core_active;
    bool remaps_game_active;
    bool remaps_content_dir_active;
    bool missing_firmware;
    uint32_t pending_windowed_scale;
};

frontend_state_t *frontend_state_get_ptr(void);
bool frontend_state_ctl(enum frontend_state_ctl_id state, void *data);

#endif
