// Numbered commands: every user action of the frontend ends in command_dispatch.
#ifndef QUORVANE_COMMAND_H
#define QUORVANE_COMMAND_H

#include <vantric.h>

enum command_id
{
    COMMAND_NONE = 0,
    COMMAND_RESET = 1,
    COMMAND_NOOP_2 = 2,
    COMMAND_SET_FRAME_LIMIT = 3,
    COMMAND_LOAD_CORE = 4,
    COMMAND_LOAD_CORE_INFO = 5,
    COMMAND_CLOSE_CONTENT = 6,
    COMMAND_CLOSE_CONTENT_REQUEST = 7,
    COMMAND_LOAD_STATE = 8,
    COMMAND_UNDO_LOAD_STATE = 9,
    COMMAND_UNDO_SAVE_STATE = 10,
    COMMAND_SAVE_STATE = 11,
    COMMAND_STATE_SLOT_MINUS = 12,
    COMMAND_STATE_SLOT_PLUS = 13,
    COMMAND_TAKE_SCREENSHOT = 14,
    COMMAND_QUIT = 15,
    COMMAND_REINIT_UNFORCED = 16,
    COMMAND_REINIT = 17,
    COMMAND_ACHIEVEMENTS_HARDCORE_TOGGLE = 18,
    COMMAND_REWIND_DEINIT = 19,
    COMMAND_REWIND_INIT = 20,
    COMMAND_REWIND_TOGGLE = 21,
    COMMAND_AUTOSAVE_INIT = 22,
    COMMAND_AUDIO_STOP = 23,
    COMMAND_AUDIO_START = 24,
    COMMAND_AUDIO_MUTE_TOGGLE = 25,
    COMMAND_FPS_TOGGLE = 26,
    COMMAND_NOOP_27 = 27,
    COMMAND_NETPLAY_HOST_TOGGLE = 28,
    COMMAND_OVERLAY_INIT = 29,
    COMMAND_OVERLAY_DEINIT = 30,
    COMMAND_OVERLAY_SET_LAYOUT = 31,
    COMMAND_OVERLAY_SET_ALPHA = 32,
    COMMAND_OVERLAY_NEXT = 33,
    COMMAND_DSP_FILTER_INIT = 34,
    COMMAND_RECORD_INIT = 35,
    COMMAND_RECORD_DEINIT = 36,
    COMMAND_HISTORY_DEINIT = 37,
    COMMAND_HISTORY_INIT = 38,
    COMMAND_CORE_INFO_DEINIT = 39,
    COMMAND_CORE_INFO_INIT = 40,
    COMMAND_CORE_DEINIT = 41,
    COMMAND_CORE_INIT = 42,
    COMMAND_VIDEO_APPLY_STATE_CHANGES = 43,
    COMMAND_VIDEO_SET_BLOCKING_STATE = 44,
    COMMAND_VIDEO_SET_ASPECT_RATIO = 45,
    COMMAND_RESTART = 46,
    COMMAND_NOOP_47 = 47,
    COMMAND_NOOP_48 = 48,
    COMMAND_RESUME = 49,
    COMMAND_ADD_TO_FAVORITES = 50,
    COMMAND_RESET_CORE_ASSOCIATION = 51,
    COMMAND_PAUSE_TOGGLE = 52,
    COMMAND_UNPAUSE = 53,
    COMMAND_PAUSE = 54,
    COMMAND_SETTINGS_SET_DEFAULTS = 55,
    COMMAND_SAVE_CONFIG = 56,
    COMMAND_SAVE_CORE_OVERRIDES = 57,
    COMMAND_SAVE_CONTENT_DIR_OVERRIDES = 58,
    COMMAND_SAVE_GAME_OVERRIDES = 59,
    COMMAND_SAVE_NEW_CONFIG = 60,
    COMMAND_MENU_PAUSE_CORE_APPLY = 61,
    COMMAND_MENU_TOGGLE = 62,
    COMMAND_SHADERS_APPLY = 63,
    COMMAND_SHADER_PRESET_NOTIFY = 64,
    COMMAND_CHEATS_APPLY = 65,
    COMMAND_NETWORK_INIT = 66,
    COMMAND_NETPLAY_INIT = 67,
    COMMAND_NETPLAY_INIT_DIRECT = 68,
    COMMAND_NETPLAY_INIT_DIRECT_DEFERRED = 69,
    COMMAND_NETPLAY_DEINIT = 70,
    COMMAND_NETPLAY_GAME_WATCH = 71,
    COMMAND_NETPLAY_ENABLE_HOST = 72,
    COMMAND_NETPLAY_DISCONNECT = 73,
    COMMAND_AUDIO_REINIT = 74,
    COMMAND_SET_WINDOWED_SCALE = 75,
    COMMAND_DISK_EJECT_TOGGLE = 76,
    COMMAND_DISK_NEXT = 77,
    COMMAND_DISK_PREV = 78,
    COMMAND_DISK_INDEX = 79,
    COMMAND_DISK_APPEND_IMAGE = 80,
    COMMAND_RUMBLE_STOP = 81,
    COMMAND_GRAB_MOUSE_TOGGLE = 82,
    COMMAND_GAME_FOCUS_TOGGLE = 83,
    COMMAND_UI_COMPANION_TOGGLE = 84,
    COMMAND_FULLSCREEN_TOGGLE = 85,
    COMMAND_VOLUME_UP = 86,
    COMMAND_VOLUME_DOWN = 87,
    COMMAND_MIXER_VOLUME_UP = 88,
    COMMAND_MIXER_VOLUME_DOWN = 89,
    COMMAND_NOOP_90 = 90,
    COMMAND_NOOP_91 = 91,
    COMMAND_OSK_TOGGLE = 92,
    COMMAND_RECORDING_TOGGLE = 93,
    COMMAND_STREAMING_TOGGLE = 94,
    COMMAND_RUNAHEAD_TOGGLE = 95,
    COMMAND_AI_SERVICE = 96,
    COMMAND_BSV_RECORD_TOGGLE = 97,
    COMMAND_SHADER_NEXT = 98,
    COMMAND_SHADER_PREV = 99,
    COMMAND_CHEAT_INDEX_PLUS = 100,
    COMMAND_CHEAT_INDEX_MINUS = 101,
    COMMAND_CHEAT_TOGGLE = 102,
    COMMAND_NOOP_103 = 103,
    COMMAND_SAVE_FILES = 104,
    COMMAND_CONTROLLERS_INIT = 105,
    COMMAND_LAST = COMMAND_CONTROLLERS_INIT
};

struct settings_t;
struct frontend_state_t;
struct core_system_t;

// Runs one command and answers whether it did what was asked. The table's no-op commands answer
// true; a number outside the table answers false. Where this build cannot do the work yet the
// answer says so: COMMAND_DSP_FILTER_INIT with a filter named (no DSP filter host yet) and
// COMMAND_SHADERS_APPLY (no shader back end yet) answer false. The save commands answer the
// save's result.
bool command_dispatch(enum command_id cmd, void *data);
void fastforward_override_reset(vexa_fastforwarding_override *ff);
bool widgets_is_active(void);

// Volume steps in dB (clamped to -80 ... 12); the result is the new linear gain.
float command_audio_volume_step(settings_t *settings, float step, bool widgets_active, bool mute);
float command_mixer_volume_step(settings_t *settings, float step);
// Hands every described port its device (the port's device setting for the first users ports).
void command_controllers_init(core_system_t *sys, unsigned users);
bool command_disk_append_image(core_system_t *sys, const char *path);
// The input driver grabs or releases the mouse; false when it cannot.
bool input_mouse_grab(frontend_state_t *st);
bool input_mouse_release(void);
// Re-initialises the drivers of the set (driver_init_flags).
void command_reinit(unsigned flags);
// The orderly quit: the automatic state is saved, the overrides, the remaps and the running shader
// preset are given up and the menu steps aside; the run loop ends on the shutdown request it raises.
bool frontend_quit(void);
// Shows the pause state (and the last frame again while paused).
void pause_state_apply(void);
// Forgets everything kept about the core.
void core_system_reset(void);
// The audio and mixer gains (linear factors).
float command_audio_gain(void);
float command_mixer_gain(void);

#endif
