// The core's own control API.
#pragma once

#include "api/kv64p_types.h"

struct kv64p_video_extension_functions;

kv64p_error CoreStartup(int api_version, const char *config_path, const char *data_path,
                        void *debug_context, kv64p_debug_callback debug_callback,
                        void *state_context, kv64p_state_callback state_callback);
kv64p_error CoreShutdown(void);
// Not supported (KV64ERR_UNSUPPORTED): the plug-ins are bound by the glue, not through the API.
kv64p_error CoreAttachPlugin(kv64p_plugin_type type, void *handle);
kv64p_error CoreDetachPlugin(kv64p_plugin_type type);
// Hands a host's video functions to the video extension (api/debugger.h); not before start-up.
kv64p_error CoreOverrideVidExt(const kv64p_video_extension_functions *functions);
kv64p_error CoreDoCommand(kv64p_command command, int int_param, void *ptr_param);
kv64p_error CoreAddCheat(const char *cheat_name, kv64p_cheat_code *code_list, int num_codes);
kv64p_error CoreCheatEnabled(const char *cheat_name, int enabled);
kv64p_error CoreGetRomSettings(kv64p_rom_settings *settings, int length, int crc1, int crc2);

// Whether a ROM is open through the API.
int core_rom_open(void);
