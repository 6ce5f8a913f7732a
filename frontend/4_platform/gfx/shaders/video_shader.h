// Shader presets: the in-memory preset with its passes, lookup textures and parameters, the
// preset file format, the shader types, and which preset the video driver runs.
#ifndef GFX_VIDEO_SHADER_H
#define GFX_VIDEO_SHADER_H

#include <cstddef>
#include <cstdint>

struct settings_t;

// Capability bits of the video context for the shader types it can compile.
#define VIDEO_CAP_SHADER_GLSL 8
#define VIDEO_CAP_SHADER_CG 9
#define VIDEO_CAP_SHADER_HLSL 10
#define VIDEO_CAP_SHADER_SLANG 11

#define GFX_MAX_SHADERS 64
#define GFX_MAX_TEXTURES 64
#define GFX_MAX_PARAMETERS 512
#define GFX_MAX_FRAME_HISTORY 128
#define SHADER_PATH_MAX 4096
#define SHADER_NAME_MAX 64
// Steps of a "#reference" chain that are followed before giving up.
#define SHADER_MAX_REFERENCE_DEPTH 16

enum shader_type_t
{
    SHADER_TYPE_NONE = 0,
    SHADER_TYPE_CG,
    SHADER_TYPE_HLSL,
    SHADER_TYPE_GLSL,
    SHADER_TYPE_SLANG,
    SHADER_TYPE_METAL
};

enum shader_filter_t
{
    SHADER_FILTER_UNSPEC = 0,
    SHADER_FILTER_LINEAR,
    SHADER_FILTER_NEAREST
};

enum shader_wrap_t
{
    SHADER_WRAP_BORDER = 0,
    SHADER_WRAP_EDGE,
    SHADER_WRAP_REPEAT,
    SHADER_WRAP_MIRRORED_REPEAT
};

enum shader_scale_type_t
{
    SHADER_SCALE_SOURCE = 0,
    SHADER_SCALE_ABSOLUTE,
    SHADER_SCALE_VIEWPORT
};

struct video_shader_fbo_scale_t
{
    unsigned abs_x;
    unsigned abs_y;
    float scale_x;
    float scale_y;
    shader_scale_type_t type_x;
    shader_scale_type_t type_y;
    bool fp_fbo;
    bool srgb_fbo;
    bool valid; // the pass has scale settings of its own
};

struct video_shader_pass_t
{
    video_shader_fbo_scale_t fbo;
    shader_filter_t filter;
    unsigned frame_count_mod;
    shader_wrap_t wrap;
    // Converted stage sources; the driver that asked for them frees them.
    char *vertex;
    char *fragment;
    char path[SHADER_PATH_MAX];
    char alias[SHADER_NAME_MAX];
    bool mipmap;
    bool feedback;
};

struct video_shader_lut_t
{
    shader_filter_t filter;
    shader_wrap_t wrap;
    char id[SHADER_NAME_MAX];
    char path[SHADER_PATH_MAX];
    bool mipmap;
};

struct video_shader_parameter_t
{
    int pass;
    float current;
    float minimum;
    float initial;
    float maximum;
    float step;
    char id[SHADER_NAME_MAX];
    char desc[SHADER_NAME_MAX];
};

// One preset; allocated zeroed by its owner (about 600 KB: keep it on the heap).
struct video_shader_t
{
    video_shader_parameter_t parameters[GFX_MAX_PARAMETERS];
    int feedback_pass; // -1 for none
    int history_size;
    video_shader_pass_t pass[GFX_MAX_SHADERS];
    video_shader_lut_t lut[GFX_MAX_TEXTURES];
    unsigned passes;
    unsigned luts;
    unsigned num_parameters;
    char path[SHADER_PATH_MAX];
    char loaded_preset_path[SHADER_PATH_MAX];
    bool modern;
    bool modified;
};

struct config_file;

// Shader types.
// The type of an extension (one leading '.' allowed); is_preset, when given, tells a preset
// extension ("cgp", "glslp", "slangp") from a single shader file.
unsigned video_shader_parse_type(const char *ext, bool *is_preset = nullptr);
// The text after the last '.' of a path's file name ("" when there is none).
const char *video_shader_path_extension(const char *path);
const char *video_shader_type_to_str(unsigned type);
// The preset file extension of a type (".cgp" also for HLSL), or null.
const char *video_shader_preset_extension(unsigned type);
bool video_shader_is_supported(unsigned type);
// The file extensions of the shader types the video context compiles, "|"-joined (what the shader
// folder lists); false when memory runs out.
bool video_shader_dir_extensions(char *exts, size_t size);
// True when the video context compiles any shader type.
bool video_shader_any_supported(void);

// Preset files.
// Reads a preset and its "#reference" chain into the record (zeroed first).
bool video_shader_load_preset(const char *path, video_shader_t *shader);
// Fills the record from one parsed preset without a reference (the root of a chain).
bool video_shader_read_conf_preset(struct config_file *conf, video_shader_t *shader);
// Rebuilds the parameter table from the pass sources ("#pragma parameter" lines).
bool video_shader_resolve_parameters(video_shader_t *shader);
// Sets current parameter values from the keys of a preset.
bool video_shader_load_parameter_values(struct config_file *conf, video_shader_t *shader);
// Writes a preset; with reference set a simple preset naming the loaded one is tried first.
bool video_shader_write_preset(const char *path, const char *shader_dir,
                               const video_shader_t *shader, bool reference);
video_shader_parameter_t *video_shader_find_parameter(video_shader_parameter_t *params,
                                                      unsigned count, const char *id);
// What presets may load. A preset or shader source that lies in the shader folder, the menu's
// configuration folder or the configuration file's folder (followed to its real path) names only
// files inside those folders: a pass, texture, "#reference" or "#include" outside them fails the
// load with a message. A preset the player picked in the menu's file browser, and everything it
// names, is exempt (the menu also trusts the presets it writes from one).
void video_shader_trust_preset(const char *path);
bool video_shader_preset_is_trusted(const char *path);
void video_shader_forget_trusted_presets(void);
// Whether a shader source may include a file (the running preset's trust decides, as above).
bool video_shader_source_may_include(const char *source, const char *included);
// The running preset changed: its trust now decides for the shader sources read for it.
void video_shader_note_running_preset(const char *path);
// A path named inside a preset, resolved against the preset file's folder.
void video_shader_resolve_path(char *out, size_t size, const char *preset_path, const char *value);
// One "#pragma parameter" line into a parameter record (id, desc and the four numbers); false
// for a line with fewer than five fields.
bool video_shader_parse_parameter_line(const char *line, video_shader_parameter_t *param);
// The preset of one shader file: pass 0 is the file, which is also the loaded path.
void video_shader_single_pass(video_shader_t *shader, const char *path);

// The running preset.
// The preset to apply at video start, or null.
const char *video_shader_get_preset_path(void);
// Hands a preset to the video driver (null or empty removes it); false when no core is loaded
// or the driver refuses it.
bool video_shader_apply_preset(unsigned type, const char *path, bool message);
// Applies a preset or shader file by path; a relative path is taken inside the shader folder.
bool video_shader_apply_preset_path(const char *path);
// The same for paths from outside (the command interface): only a relative path that stays
// inside the shader folder is accepted.
bool video_shader_apply_preset_path_confined(const char *path);

// The menu's editable copy of the running preset, which the menu installs at start (null: no
// copy): the copy (null when the context compiles no shader type), and the loading of a preset
// into it (an empty path clears it), which an applied preset is followed by.
struct video_shader_menu_hooks
{
    video_shader_t *(*shader)(void);
    bool (*set_preset)(video_shader_t *shader, unsigned type, const char *path, bool apply);
};
void video_shader_set_menu_hooks(const video_shader_menu_hooks *hooks);
const video_shader_menu_hooks *video_shader_menu_hooks_get(void);

// The preset the video driver runs now ("" when none).
const char *video_shader_get_current_preset(void);
void video_shader_set_current_preset(const char *path);
void video_shader_clear_current_preset(void);
// Switching shaders off keeps the running preset; switching them on again applies it (false when
// none was kept, a preset already runs, or the driver refuses it).
void video_shader_keep_disabled_preset(void);
bool video_shader_restore_disabled_preset(void);

// The delayed preset ("video_shader_delay" ms after a core starts), which the run loop checks once
// a frame by its clock: true when this check started the timer (the frame ends there); once the
// time is up the preset applies.
bool video_shader_delay_check(settings_t *settings, int64_t now);
// A core was initialised: the delayed preset and the command line's preset apply again.
void video_shader_presets_rearm(void);
// True when a watched shader file changed since the last poll.
bool video_shader_watch_poll(void);

#endif
