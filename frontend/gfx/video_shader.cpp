/*
 * Picks the shader preset to run, hands it to the video driver and records it twice: as the
 * current path in runtime_shader_preset and in the menu's record. video_shader_get_preset_path
 * returns the current path or, while the reload flag is set, looks at the command line and then in
 * the preset folders. video_shader_apply_preset passes a path to the driver and updates both
 * records once the driver accepts it. Both give up while no core is loaded. Types come from file
 * extensions and are checked against the video driver's capability flags.
 */
#include "gfx/video_shader.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include <compat/strl.h>
#include <file/file_path.h>

#include "configuration/configuration.h"
#include "menu/menu_driver.h"
#include "quorvane/command.h"
#include "quorvane/core_impl.h"
#include "quorvane/drivers.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"
#include "quorvane/host_log.h"
#include "quorvane/host_msg.h"
#include "quorvane/osd_msg.h"
#include "quorvane/runloop.h"

static char runtime_shader_preset[QV_PATH_MAX];
static bool shader_delay_timer_done;
// Starts true so that the first request searches; the search clears it and
// video_shader_presets_rearm sets it again.
static bool shader_presets_need_reload = true;
static video_shader menu_shader_record;

// Compares without regard to case, so ".GLSLP" gives SHADER_TYPE_GLSL with is_preset true, and
// "glsl" the same type with false. SHADER_TYPE_HLSL never comes out of here, since "cg" and "cgp"
// map to SHADER_TYPE_CG. The flag is written on every path, also for a null or unknown extension.
unsigned video_shader_parse_type(const char *ext, bool *is_preset)
{
    if (is_preset)
        *is_preset = false;
    if (!ext || !*ext)
        return SHADER_TYPE_NONE;
    if (ext[0] == '.' && ext[1])
        ext++;
    unsigned type = SHADER_TYPE_NONE;
    bool preset = false;
    if (!strcasecmp(ext, "cgp") || !strcasecmp(ext, "cg"))
        type = SHADER_TYPE_CG, preset = !strcasecmp(ext, "cgp");
    else if (!strcasecmp(ext, "glslp") || !strcasecmp(ext, "glsl"))
        type = SHADER_TYPE_GLSL, preset = !strcasecmp(ext, "glslp");
    else if (!strcasecmp(ext, "slangp") || !strcasecmp(ext, "slang"))
        type = SHADER_TYPE_SLANG, preset = !strcasecmp(ext, "slangp");
    if (is_preset)
        *is_preset = preset;
    return type;
}

const char *video_shader_path_extension(const char *path)
{
    if (!path)
        return "";
    // The dot is looked for in the file name alone: "a.b/shader" has no extension, although its
    // folder name contains a dot. Both separators count on every platform.
    const char *base = path;
    for (const char *p = path; *p; p++)
        if (*p == '/' || *p == '\\')
            base = p + 1;
    const char *dot = std::strrchr(base, '.');
    return dot ? dot + 1 : "";
}

bool video_shader_is_supported(unsigned type)
{
    switch (type)
    {
    case SHADER_TYPE_CG:
        return video_driver_test_flag(VIDEO_CAP_SHADER_CG);
    case SHADER_TYPE_HLSL:
        return video_driver_test_flag(VIDEO_CAP_SHADER_HLSL);
    case SHADER_TYPE_GLSL:
        return video_driver_test_flag(VIDEO_CAP_SHADER_GLSL);
    case SHADER_TYPE_SLANG:
        return video_driver_test_flag(VIDEO_CAP_SHADER_SLANG);
    default:
        return false;
    }
}

bool video_shader_any_supported(void)
{
    // Relies on the four VIDEO_CAP_SHADER values being consecutive, with GLSL the lowest and SLANG
    // the highest; a new bit outside that range would not be tested.
    for (unsigned bit = VIDEO_CAP_SHADER_GLSL; bit <= VIDEO_CAP_SHADER_SLANG; bit++)
        if (video_driver_test_flag(bit))
            return true;
    return false;
}

const char *video_shader_get_current_preset(void)
{
    return runtime_shader_preset;
}

void video_shader_set_current_preset(const char *path)
{
    strlcpy_vexa__(runtime_shader_preset, path ? path : "", sizeof(runtime_shader_preset));
}

void video_shader_clear_current_preset(void)
{
    runtime_shader_preset[0] = '\0';
}

void video_shader_delay_timer_set_done(bool done)
{
    shader_delay_timer_done = done;
}

// Leaves the current path as it is. The search in video_shader_get_preset_path is reached only
// while that path is empty, so a path still set there wins over the rearmed search.
void video_shader_presets_rearm(void)
{
    shader_presets_need_reload = true;
    run_loop_shader_delay_reset();
}

static bool core_is_loaded(void)
{
    const char *name = core_system_get()->info.library_name;
    return name && *name;
}

const char *video_shader_preset_extension(unsigned type)
{
    switch (type)
    {
    case SHADER_TYPE_CG:
    case SHADER_TYPE_HLSL:
        return ".cgp";
    case SHADER_TYPE_GLSL:
        return ".glslp";
    case SHADER_TYPE_SLANG:
        return ".slangp";
    default:
        return nullptr;
    }
}

// The first preset of a supported type named `name` (without extension) inside dir/sub, or
// directly inside dir when sub is null.
static bool find_auto_preset_in_dir(char *out, size_t size, const char *dir, const char *sub, const char *name)
{
    // The order decides between presets that differ only in type: Game1.glslp wins over
    // Game1.slangp when both types are supported. Each type listed has an extension, so the null
    // of video_shader_preset_extension never reaches the append below.
    static const unsigned order[] = {SHADER_TYPE_GLSL, SHADER_TYPE_SLANG, SHADER_TYPE_CG, SHADER_TYPE_HLSL};
    for (unsigned type : order)
    {
        if (!video_shader_is_supported(type))
            continue;
        char path[QV_PATH_MAX];
        strlcpy_vexa__(path, dir, sizeof(path));
        // With dir "/cfg", sub "CoreX" and name "Game1", the first candidate is
        // /cfg/CoreX/Game1.glslp.
        if (sub)
            fill_pathname_join(path, path, sub, sizeof(path));
        fill_pathname_join(path, path, name, sizeof(path));
        strlcat_vexa__(path, video_shader_preset_extension(type), sizeof(path));
        if (path_is_valid(path))
        {
            strlcpy_vexa__(out, path, size);
            return true;
        }
    }
    return false;
}

// Looks for the presets kept for the running game, its folder, its core and every core, in the
// menu configuration folder, the configuration file's folder and the shader folder's "presets".
static bool video_shader_find_auto_preset(char *out, size_t size)
{
    settings_t *settings = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    const char *core = core_system_get()->info.library_name;
    if (!core || !*core)
        return false;

    // Zeroed so that a folder which is not configured stays an empty string, which the search loop
    // skips.
    char dirs[3][QV_PATH_MAX] = {};
    strlcpy_vexa__(dirs[0], settings->paths.bitgui_config_directory, sizeof(dirs[0]));
    if (*st->path_config)
    {
        strlcpy_vexa__(dirs[1], st->path_config, sizeof(dirs[1]));
        path_basedir(dirs[1]);
    }
    if (*settings->paths.video_shader_dir)
        fill_pathname_join(dirs[2], settings->paths.video_shader_dir, "presets", sizeof(dirs[2]));

    // For the base path /roms/snes/Game1 the game name is "Game1" and the folder name "snes".
    // Without content both stay empty and their two lookups are skipped.
    char game[QV_PATH_MAX] = "";
    char content_dir[QV_PATH_MAX] = "";
    if (*st->path_basename)
    {
        strlcpy_vexa__(game, path_basename(st->path_basename), sizeof(game));
        fill_pathname_parent_dir_name(content_dir, st->path_basename, sizeof(content_dir));
    }

    // The folder counts more than the kind of preset: all four names are tried in one folder
    // before the next, so a "global" preset in the first folder wins over a game preset in the
    // second. out is not written when nothing is found.
    for (const char *dir : dirs)
    {
        if (!*dir)
            continue;
        if ((*game && find_auto_preset_in_dir(out, size, dir, core, game)) ||
            (*content_dir && find_auto_preset_in_dir(out, size, dir, core, content_dir)) ||
            find_auto_preset_in_dir(out, size, dir, core, core) ||
            find_auto_preset_in_dir(out, size, dir, nullptr, "global"))
        {
            log_info("[Shaders]: Specific shader preset found at %s.\n", out);
            return true;
        }
    }
    return false;
}

const char *video_shader_get_preset_path(void)
{
    settings_t *settings = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    if (!settings->bools.video_shader_enable)
        return nullptr;
    // With a delay configured, no preset is reported until the timer is marked done; a delay of 0
    // ignores the timer flag.
    if (settings->uints.video_shader_delay != 0 && !shader_delay_timer_done)
        return nullptr;
    if (!core_is_loaded())
        return nullptr;
    if (*runtime_shader_preset)
        return runtime_shader_preset;
    if (shader_presets_need_reload && !st->cli_shader_disable)
    {
        // Cleared before the search, so a search without result is not repeated on later calls;
        // they return null until the next rearm.
        shader_presets_need_reload = false;
        // A command line path of a supported type wins over the automatic presets, and its
        // existence is not checked here. An empty one parses as SHADER_TYPE_NONE, which is
        // unsupported, and so leads to the automatic search.
        if (video_shader_is_supported(video_shader_parse_type(video_shader_path_extension(st->cli_shader_path))))
            strlcpy_vexa__(runtime_shader_preset, st->cli_shader_path, sizeof(runtime_shader_preset));
        else if (settings->bools.auto_shaders_enable)
            video_shader_find_auto_preset(runtime_shader_preset, sizeof(runtime_shader_preset));
        // This may be an empty string, when neither source gave a preset.
        return runtime_shader_preset;
    }
    return nullptr;
}

bool video_shader_apply_preset(unsigned type, const char *path, bool message)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    video_shader *shader = menu_shader_get();
    if (!core_is_loaded())
        return false;
    // Points at the file name inside path, for the messages; it stays null when the preset is
    // being removed.
    const char *file = nullptr;
    if (path && *path)
    {
        file = path;
        for (const char *p = path; *p; p++)
            if (*p == '/' || *p == '\\')
                file = p + 1;
    }
    if (st->current_video && st->current_video->set_shader &&
        st->current_video->set_shader(st->video_data, type, path))
    {
        settings->bools.video_shader_enable = true;
        settings->modified = true;
        if (path && *path)
        {
            strlcpy_vexa__(runtime_shader_preset, path, sizeof(runtime_shader_preset));
            // Passing apply as false matters: with true, menu_shader_set_preset would call back
            // into this function. The modified flag is dropped because record and driver now
            // agree.
            if (menu_shader_set_preset(shader, type, path, false) && shader)
                shader->modified = false;
        }
        else
            runtime_shader_preset[0] = '\0';
        if (message)
        {
            char msg[1024];
            if (file)
                std::snprintf(msg, sizeof(msg), "%s: \"%s\"", host_msg(HOST_MSG_NO_ID, "Shader"), file);
            else
                std::snprintf(msg, sizeof(msg), "%s: %s", host_msg(HOST_MSG_NO_ID, "Shader"),
                              host_msg(HOST_MSG_NO_ID, "None"));
            osd_msg_push(msg, 1, 120, true, nullptr, 0, 0);
        }
        log_info("%s \"%s\".\n", host_msg(HOST_MSG_NO_ID, "Applying shader"), path ? path : "null");
        return true;
    }
    // Reached when the driver refuses the preset or has no set_shader. The menu's record is
    // cleared, while runtime_shader_preset keeps its earlier value.
    menu_shader_set_preset(shader, type, nullptr, false);
    char msg[256];
    std::snprintf(msg, sizeof(msg), "%s %s", host_msg(HOST_MSG_NO_ID, "Failed to apply shader preset:"),
                  file ? file : "null");
    osd_msg_push(msg, 1, 180, true, nullptr, 0, 1);
    return false;
}

// A null or empty path has type SHADER_TYPE_NONE and skips the support check, so it goes through
// as a removal. The relative path "crt/a.glslp" is joined to the shader folder, or used as given
// when no folder is configured.
bool video_shader_apply_preset_path(const char *path)
{
    unsigned type = video_shader_parse_type(video_shader_path_extension(path));
    if (path && *path)
    {
        if (!video_shader_is_supported(type))
            return false;
        if (!path_is_absolute(path))
        {
            const char *dir = host_settings()->paths.video_shader_dir;
            char full[QV_PATH_MAX];
            size_t len = *dir ? fill_pathname_join(full, dir, path, sizeof(full))
                              : strlcpy_vexa__(full, path, sizeof(full));
            // A cut path would name another file.
            if (len >= sizeof(full))
                return false;
            return video_shader_apply_preset(type, full, true);
        }
    }
    return video_shader_apply_preset(type, path, true);
}

// No shader file is watched: the drivers of this platform have no watch operation.
bool video_shader_watch_poll(void)
{
    return false;
}

video_shader *menu_shader_get(void)
{
    return video_shader_any_supported() ? &menu_shader_record : nullptr;
}

// Marks the record as modified, since an emptied record may no longer match what the driver runs.
void menu_shader_clear(video_shader *shader)
{
    if (!shader)
        return;
    shader->path[0] = '\0';
    shader->loaded_preset_path[0] = '\0';
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, nullptr);
    shader->modified = true;
}

// With apply set, a refused preset clears the record and gives false. A path that does not exist
// also gives false but leaves the record as it was. An empty path counts as success even with a
// null record.
bool menu_shader_set_preset(video_shader *shader, unsigned type, const char *path, bool apply)
{
    bool ret = false;
    if (apply && !video_shader_apply_preset(type, path, true))
        menu_shader_clear(shader);
    else if (!path || !*path)
    {
        menu_shader_clear(shader);
        ret = true;
    }
    else if (shader && path_is_valid(path))
    {
        // The record names the preset; its passes are not read yet.
        strlcpy_vexa__(shader->path, path, sizeof(shader->path));
        strlcpy_vexa__(shader->loaded_preset_path, path, sizeof(shader->loaded_preset_path));
        log_info("Menu shader set to: %s.\n", path);
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, nullptr);
        ret = true;
    }
    // Sent on every outcome, failures included.
    command_dispatch(COMMAND_SHADER_PRESET_NOTIFY, nullptr);
    return ret;
}
