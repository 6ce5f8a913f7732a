// Shared pieces of the automatic presets: the folders they live in and the core names that
// may name one.
#ifndef GFX_VIDEO_SHADER_AUTO_H
#define GFX_VIDEO_SHADER_AUTO_H

#include "1_base/services/frontend_state.h"

// True when a core's library name may become a folder name of automatic presets.
bool video_shader_auto_core_name_ok(const char *core);
// The three preset folders in search order: the menu configuration folder, the configuration
// file's folder and the shader folder's "presets" (empty when unknown).
void video_shader_auto_dirs(char dirs[3][QV_PATH_MAX], const char *menu_config_dir,
                            const char *shader_dir);

#endif
