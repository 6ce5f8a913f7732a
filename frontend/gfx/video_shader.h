// Shader types, presets the video driver runs, and the menu's copy of the running preset.
#ifndef GFX_VIDEO_SHADER_H
#define GFX_VIDEO_SHADER_H

#include <cstddef>

// Capability bits of the video context for the shader types it can compile.
#define VIDEO_CAP_SHADER_GLSL 8
#define VIDEO_CAP_SHADER_CG 9
#define VIDEO_CAP_SHADER_HLSL 10
#define VIDEO_CAP_SHADER_SLANG 11

enum shader_type_t
{
    SHADER_TYPE_NONE = 0,
    SHADER_TYPE_CG,
    SHADER_TYPE_HLSL,
    SHADER_TYPE_GLSL,
    SHADER_TYPE_SLANG,
    SHADER_TYPE_METAL
};

// The type of an extension (one leading '.' allowed); is_preset, when given, tells a preset
// extension ("cgp", "glslp", "slangp") from a single shader file.
unsigned video_shader_parse_type(const char *ext, bool *is_preset = nullptr);
// The text after the last '.' of a path's file name ("" when there is none).
const char *video_shader_path_extension(const char *path);
bool video_shader_is_supported(unsigned type);
// The preset file extension of a type (".cgp" also for HLSL), or null.
const char *video_shader_preset_extension(unsigned type);
// True when the video context compiles any shader type.
bool video_shader_any_supported(void);

// The preset to apply at video start, or null.
const char *video_shader_get_preset_path(void);
// Hands a preset to the video driver (null or empty removes it); false when no core is loaded
// or the driver refuses it.
bool video_shader_apply_preset(unsigned type, const char *path, bool message);
// Applies a preset or shader file by path; a relative path is taken inside the shader folder.
bool video_shader_apply_preset_path(const char *path);

// The preset the video driver runs now ("" when none).
const char *video_shader_get_current_preset(void);
void video_shader_set_current_preset(const char *path);
void video_shader_clear_current_preset(void);

void video_shader_delay_timer_set_done(bool done);
// A core was initialised: the delayed preset and the command line's preset apply again.
void video_shader_presets_rearm(void);
// True when a watched shader file changed since the last poll.
bool video_shader_watch_poll(void);

// The menu's record of the running preset. Only its path is kept: the passes of a preset are
// not read yet.
struct video_shader
{
    char path[4096];
    char loaded_preset_path[4096];
    bool modified;
};
// The menu's record, or null when the video context compiles no shader type.
video_shader *menu_shader_get(void);
// Points the menu's record at a preset (applying it first when apply is set); an empty path
// clears the record.
bool menu_shader_set_preset(video_shader *shader, unsigned type, const char *path, bool apply);
void menu_shader_clear(video_shader *shader);

#endif
