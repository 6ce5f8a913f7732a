// The menu's editable copy of the running preset: building it, loading presets into it, saving
// it under a name or as an automatic preset, applying the user's edits through a temporary
// preset, and the shader the user chose last.
#include "6_menu/menu_shader.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>

#include <compat/strl.h>
#include <file/file_path.h>
#include <log/log.h>
#include <streams/file_stream.h>
#include <vantric.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/shaders/video_shader_auto.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/commands/command.h"
#include "6_menu/menu_driver.h"

// Holds the one shader record the menu edits and moves presets between it, the video driver and
// preset files. Loading runs through menu_shader_load_preset_or_file(); saving runs through
// menu_shader_save_preset_internal(), which builds the file name, writes the file and can then
// have it applied. After menu_shader_install() the video layer reaches the record through two
// hooks, so a preset applied with a null shader argument can still update it. The record is
// created on demand and replaced whole by menu_shader_init(), so a pointer from menu_shader_get()
// must not be kept across that call.
static video_shader_t *menu_shader_record;

static video_shader_t *menu_shader_alloc(void)
{
    return new (std::nothrow) video_shader_t();
}

video_shader_t *menu_shader_get(void)
{
    // Asked on each call and not just at creation: an existing record is withheld too while no
    // shader type is supported.
    if (!video_shader_any_supported())
        return nullptr;
    if (!menu_shader_record)
        menu_shader_record = menu_shader_alloc();
    return menu_shader_record;
}

void menu_shader_free(void)
{
    // Deleting null does nothing, so a second call does no harm. Clearing the pointer lets
    // menu_shader_get() build an empty record afterwards.
    delete menu_shader_record;
    menu_shader_record = nullptr;
}

bool menu_shader_init(void)
{
    // The preset the driver reports running, else the one it would load at start.
    video_shader_t *running = nullptr;
    char source_path[QV_PATH_MAX] = "";
    const char *source = nullptr;
    if (video_driver_get_current_shader(&running) && running)
    {
        // The path is copied to a local buffer so that source stays readable after
        // menu_shader_free() below, whichever record running points to.
        strlcpy_vexa__(source_path, running->loaded_preset_path, sizeof(source_path));
        source = source_path;
    }
    else
        source = video_shader_get_preset_path();
    menu_shader_free();
    video_shader_t *shader = menu_shader_alloc();
    if (!shader)
        return false;
    bool ret = true;
    if (source && *source)
    {
        bool is_preset = false;
        unsigned type = video_shader_parse_type(video_shader_path_extension(source), &is_preset);
        // An unsupported type makes the result false, yet the new empty record is still installed
        // further down.
        if (!video_shader_is_supported(type))
            ret = false;
        else
        {
            ret = menu_shader_load_preset_or_file(source, shader);
            // A preset just read matches its file, so it does not count as edited. A single shader
            // file keeps the flag as loading left it.
            if (ret && is_preset)
                shader->modified = false;
        }
    }
    menu_shader_record = shader;
    command_dispatch(COMMAND_SHADER_PRESET_NOTIFY, nullptr);
    return ret;
}

void menu_shader_clear(video_shader_t *shader)
{
    if (!shader)
        return;
    // Only the count is reset; the pass array keeps its old contents. This comes before the
    // parameters are resolved, so that the resolve sees a preset without passes.
    shader->passes = 0;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, nullptr);
    video_shader_resolve_parameters(shader);
    shader->modified = true;
}

bool menu_shader_load_preset_or_file(const char *path, video_shader_t *shader)
{
    bool is_preset = false;
    video_shader_parse_type(video_shader_path_extension(path), &is_preset);
    if (is_preset)
        return video_shader_load_preset(path, shader);
    // Nothing is returned by the wrapping step, so for a single shader file the result is that of
    // resolving its parameters.
    video_shader_single_pass(shader, path);
    return video_shader_resolve_parameters(shader);
}

bool menu_shader_set_preset(video_shader_t *shader, unsigned type, const char *path, bool apply)
{
    bool ret = false;
    // A failed apply empties the record and returns false. With a null shader and a path, nothing
    // is loaded here and the result is false even after a successful apply; the callers in this
    // file that pass null ignore it.
    if (apply && !video_shader_apply_preset(type, path, true))
        menu_shader_clear(shader);
    else if (!path || !*path)
    {
        menu_shader_clear(shader);
        ret = true;
    }
    else if (shader && menu_shader_load_preset_or_file(path, shader))
    {
        log_info("Menu shader set to: %s.\n", path);
        ret = true;
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, nullptr);
    }
    command_dispatch(COMMAND_SHADER_PRESET_NOTIFY, nullptr);
    return ret;
}

// The video layer keeps the menu's copy in step with the presets it applies.
static const video_shader_menu_hooks video_shader_hooks = {menu_shader_get, menu_shader_set_preset};
void menu_shader_install(void)
{
    video_shader_set_menu_hooks(&video_shader_hooks);
}

static unsigned type_of_path(const char *path)
{
    return video_shader_parse_type(video_shader_path_extension(path));
}

// Finds the one type shared by the whole preset, or SHADER_TYPE_NONE when passes disagree. The
// preset's own path decides first; if it has no type, pass 0 does and the comparison starts at
// pass 1. With an empty preset path and passes a.slang and b.glsl, pass 0 gives SLANG, pass 1
// differs, and the answer is NONE.
unsigned menu_shader_get_type(const video_shader_t *shader)
{
    if (!shader)
        return SHADER_TYPE_NONE;
    unsigned type = type_of_path(shader->path);
    if (!shader->passes)
        return type;
    unsigned first = 0;
    if (type == SHADER_TYPE_NONE)
    {
        type = type_of_path(shader->pass[0].path);
        first = 1;
    }
    for (unsigned i = first; i < shader->passes && i < GFX_MAX_SHADERS; i++)
    {
        unsigned t = type_of_path(shader->pass[i].path);
        // A pass whose path gives none of the three types is skipped, so it does not make the
        // preset count as mixed.
        if ((t == SHADER_TYPE_CG || t == SHADER_TYPE_GLSL || t == SHADER_TYPE_SLANG) && t != type)
            return SHADER_TYPE_NONE;
    }
    return type;
}

// An absolute name is written exactly there. Any other name is tried in each of the three folders
// in order until one write succeeds, so dirs is a list of preferences and may hold null or empty
// slots.
static bool menu_shader_save_preset_internal(bool save_reference, const video_shader_t *shader,
                                             const char *name, const char *shader_dir, bool apply,
                                             const char *const dirs[3])
{
    unsigned type = menu_shader_get_type(shader);
    if (!shader || !shader->passes || type == SHADER_TYPE_NONE)
        return false;
    const char *ext = video_shader_preset_extension(type);
    std::string file;
    if (name && *name)
    {
        file = name;
        const char *own = video_shader_path_extension(name);
        // True when the name ends in none of the three preset extensions, compared without case.
        // "foo.SLANGP" is kept as it is, while "foo.bar" gets the extension of the type added
        // after ".bar".
        if (strcasecmp(own, "cgp") && strcasecmp(own, "glslp") && strcasecmp(own, "slangp"))
            file += ext ? ext : "";
    }
    else
        file = std::string("quorvane") + (ext ? ext : "");

    char written[QV_PATH_MAX] = "";
    if (path_is_absolute(file.c_str()))
    {
        if (!video_shader_write_preset(file.c_str(), shader_dir, shader, save_reference))
        {
            log_error("[Shaders - Save Preset]: Failed writing shader preset to %s.\n",
                      file.c_str());
            return false;
        }
        strlcpy_vexa__(written, file.c_str(), sizeof(written));
    }
    else
    {
        // The written path doubles as the stop flag: it stays empty until a write succeeds.
        for (unsigned i = 0; i < 3 && !*written; i++)
        {
            if (!dirs[i] || !*dirs[i])
                continue;
            char path[QV_PATH_MAX];
            // A returned length that reaches the buffer size means the path was cut, so the folder
            // is skipped instead of writing to a wrong name.
            if (fill_pathname_join(path, dirs[i], file.c_str(), sizeof(path)) >= sizeof(path))
                continue;
            char folder[QV_PATH_MAX];
            strlcpy_vexa__(folder, path, sizeof(folder));
            // The folder is taken from the joined path and not from dirs[i], because a name such
            // as "core/game" brings a subfolder that must exist before the write.
            path_basedir(folder);
            if (!path_is_directory(folder) && !path_mkdir(folder))
            {
                log_warn("[Shaders - Save Preset]: Failed to create preset directory %s.\n",
                         folder);
                continue;
            }
            if (video_shader_write_preset(path, shader_dir, shader, save_reference))
                strlcpy_vexa__(written, path, sizeof(written));
            else
                log_warn("[Shaders - Save Preset]: Failed writing shader preset to %s.\n", path);
        }
        if (!*written)
        {
            log_error("[Shaders - Save Preset]: Failed to write shader preset. Make sure shader "
                      "directory and/or "
                      "config directory are writable.\n");
            return false;
        }
    }
    log_info("[Shaders - Save Preset]: Saved shader preset to %s.\n", written);
    // Written from a preset the player picked in the file browser: it names the same files.
    if (video_shader_preset_is_trusted(shader->loaded_preset_path) ||
        video_shader_preset_is_trusted(shader->path))
        video_shader_trust_preset(written);
    // Applied with a null shader, so the record is not loaded directly here. The save still
    // returns true if applying fails, since the file is already written.
    if (apply)
        menu_shader_set_preset(nullptr, type, written, true);
    return true;
}

static void config_file_dir(char *out, size_t size)
{
    strlcpy_vexa__(out, frontend_state_get_ptr()->path_config, size);
    // An empty config path stays empty, and the save loop then passes over that slot.
    if (*out)
        path_basedir(out);
}

bool menu_shader_save_preset_as(const video_shader_t *shader, const char *name,
                                const char *shader_dir, const char *menu_config_dir)
{
    char cfg_dir[QV_PATH_MAX];
    config_file_dir(cfg_dir, sizeof(cfg_dir));
    const char *dirs[3] = {shader_dir, menu_config_dir, cfg_dir};
    return menu_shader_save_preset_internal(
        host_settings()->bools.video_shader_preset_save_reference_enable, shader, name, shader_dir,
        true, dirs);
}

// Turns the scope into a relative name, then saves, removes or looks for it. With core "abc" and
// content base "/roms/set/game", the scopes give "global", "abc/abc", "abc/set" and "abc/game".
// The content scopes return false when no content path is set.
bool menu_shader_auto_preset_operate(const vexa_system_info *system, const settings_t *settings,
                                     auto_preset_op_t op, const video_shader_t *shader,
                                     const char *shader_dir, const char *menu_config_dir,
                                     auto_preset_scope_t scope, bool apply)
{
    const char *core = system ? system->library_name : nullptr;
    std::string name;
    if (scope == AUTO_PRESET_GLOBAL)
        name = "global";
    else
    {
        if (!video_shader_auto_core_name_ok(core))
            return false;
        const char *base = frontend_state_get_ptr()->path_basename;
        std::string which;
        if (scope == AUTO_PRESET_CORE)
            which = core;
        else if (scope == AUTO_PRESET_CONTENT_DIR)
        {
            char parent[QV_PATH_MAX] = "";
            if (!*base || !fill_pathname_parent_dir_name(parent, base, sizeof(parent)))
                return false;
            which = parent;
        }
        else
        {
            if (!*base || !*path_basename(base))
                return false;
            which = path_basename(base);
        }
        name = std::string(core) + "/" + which;
    }

    char dirs[3][QV_PATH_MAX];
    video_shader_auto_dirs(dirs, menu_config_dir, op == AUTO_PRESET_OP_SAVE ? nullptr : shader_dir);

    if (op == AUTO_PRESET_OP_SAVE)
    {
        // The null third slot is skipped by the save loop, so automatic presets go to the first
        // two folders only.
        const char *save_dirs[3] = {dirs[0], dirs[1], nullptr};
        return menu_shader_save_preset_internal(
            settings->bools.video_shader_preset_save_reference_enable, shader, name.c_str(),
            shader_dir, apply, save_dirs);
    }

    static const unsigned types[] = {SHADER_TYPE_GLSL, SHADER_TYPE_SLANG, SHADER_TYPE_CG};
    // Stays true when no file is found, so removing a preset that does not exist counts as
    // success. One failed delete turns it false, but the remaining folders and types are still
    // tried.
    bool ok = true;
    for (const char *dir : dirs)
    {
        if (!*dir)
            continue;
        for (unsigned type : types)
        {
            if (!video_shader_is_supported(type))
                continue;
            char path[QV_PATH_MAX];
            fill_pathname_join(path, dir, name.c_str(), sizeof(path));
            strlcat_vexa__(path, video_shader_preset_extension(type), sizeof(path));
            if (!path_is_valid(path))
                continue;
            if (op == AUTO_PRESET_OP_EXISTS)
                return true;
            if (filestream_delete(path) == 0)
                log_info("[Shaders]: Deleted shader preset from \"%s\".\n", path);
            else
            {
                log_warn("[Shaders]: Failed to remove shader preset at \"%s\".\n", path);
                ok = false;
            }
        }
    }
    return op == AUTO_PRESET_OP_EXISTS ? false : ok;
}

// Edits reach the driver through a file: a preset with passes of one type is saved under the
// unnamed default and applied from there. Without passes, or with mixed types, a null path is
// applied instead.
void menu_shader_apply_changes(video_shader_t *shader, const char *shader_dir,
                               const char *menu_config_dir)
{
    unsigned type = menu_shader_get_type(shader);
    if (shader && shader->passes && type != SHADER_TYPE_NONE)
    {
        menu_shader_save_preset_as(shader, nullptr, shader_dir, menu_config_dir);
        return;
    }
    menu_shader_set_preset(nullptr, type, nullptr, true);
}
