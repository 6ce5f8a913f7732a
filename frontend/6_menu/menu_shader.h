// The menu's editable copy of the running preset, its presets saved and applied from the menu, and
// the automatic presets.
#ifndef MENU_MENU_SHADER_H
#define MENU_MENU_SHADER_H

#include <cstddef>

struct video_shader_t;
struct settings_t;
struct vexa_system_info;

// Scopes and operations of the automatic presets.
enum auto_preset_scope_t
{
    AUTO_PRESET_GLOBAL = 0,
    AUTO_PRESET_CORE,
    AUTO_PRESET_CONTENT_DIR,
    AUTO_PRESET_GAME
};

enum auto_preset_op_t
{
    AUTO_PRESET_OP_SAVE = 0,
    AUTO_PRESET_OP_REMOVE,
    AUTO_PRESET_OP_EXISTS
};

// The menu's editable copy of the running preset, or null when the video context compiles no
// shader type.
video_shader_t *menu_shader_get(void);
// Rebuilds the menu's copy from the preset the driver runs.
bool menu_shader_init(void);
// Frees the menu's copy (at shutdown).
void menu_shader_free(void);
// Loads a preset into the menu's copy (applying it first when apply is set); an empty path
// clears the record.
bool menu_shader_set_preset(video_shader_t *shader, unsigned type, const char *path, bool apply);
// Reads a preset file with its chain into the shader; a single shader file (".glsl") becomes a
// preset of one pass.
bool menu_shader_load_preset_or_file(const char *path, video_shader_t *shader);
// Saves the record under a name (null: the temporary preset) and applies it.
bool menu_shader_save_preset_as(const video_shader_t *shader, const char *name,
                                const char *shader_dir, const char *menu_config_dir);
bool menu_shader_auto_preset_operate(const struct vexa_system_info *system,
                                     const settings_t *settings, auto_preset_op_t op,
                                     const video_shader_t *shader, const char *shader_dir,
                                     const char *menu_config_dir, auto_preset_scope_t scope,
                                     bool apply);
void menu_shader_apply_changes(video_shader_t *shader, const char *shader_dir,
                               const char *menu_config_dir);
void menu_shader_clear(video_shader_t *shader);
unsigned menu_shader_get_type(const video_shader_t *shader);

// Keeps the menu's copy of the running preset (frontend_wire() calls it).
void menu_shader_install(void);

#endif
