// Which preset the video driver runs: the preset applied last, the command line's, or an
// automatic preset of the game, its folder, its core or every core; handing a preset to the
// driver and telling the user.
#include <cstdio>
#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/gfx/shaders/video_shader.h"
#include "4_platform/gfx/shaders/video_shader_auto.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"

// Empty means no preset. Besides the setters, video_shader_get_preset_path writes it when it picks
// a preset for a new core, which happens before the driver has been given that preset.
static char runtime_shader_preset[QV_PATH_MAX];
// The preset that ran when shaders were switched off, brought back when they are switched on.
static char disabled_shader_preset[QV_PATH_MAX];
// The delayed preset's timer: started by the first check after a core starts, finished once its
// time is up.
static struct
{
    bool started;
    // Until this is set, a non-zero delay makes video_shader_get_preset_path return null, so no
    // preset is picked early.
    bool finished;
    // Deadline on the run loop's clock, in microseconds; it has a meaning only between started and
    // finished.
    int64_t end;
} shader_delay;
// Allows one search for a command line or automatic preset per core start:
// video_shader_presets_rearm sets it and the search clears it.
static bool shader_presets_need_reload = true;

// Both pointers are null until the menu installs its hooks, so each use below tests them first.
static video_shader_menu_hooks menu_hooks;

void video_shader_set_menu_hooks(const video_shader_menu_hooks *hooks)
{
    // The table is copied, so the caller's record need not outlive the call; null empties both
    // hooks.
    menu_hooks = hooks ? *hooks : video_shader_menu_hooks{};
}

const video_shader_menu_hooks *video_shader_menu_hooks_get(void)
{
    // The result itself is never null, but the function pointers in it may be.
    return &menu_hooks;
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
    // The kept preset is dropped as well, so switching shaders on later has nothing to bring back.
    runtime_shader_preset[0] = '\0';
    disabled_shader_preset[0] = '\0';
}

void video_shader_keep_disabled_preset(void)
{
    // This only copies. The running path must be emptied separately before
    // video_shader_restore_disabled_preset will act, and keeping an empty running path erases what
    // was kept before.
    strlcpy_vexa__(disabled_shader_preset, runtime_shader_preset, sizeof(disabled_shader_preset));
}

bool video_shader_restore_disabled_preset(void)
{
    if (!*disabled_shader_preset || *runtime_shader_preset)
        return false;
    // The kept path is moved to a local buffer and emptied before it is applied, so a preset that
    // the driver refuses is not tried again by the next restore.
    char path[QV_PATH_MAX];
    strlcpy_vexa__(path, disabled_shader_preset, sizeof(path));
    disabled_shader_preset[0] = '\0';
    return video_shader_apply_preset(video_shader_parse_type(video_shader_path_extension(path)),
                                     path, true);
}

void video_shader_presets_rearm(void)
{
    shader_presets_need_reload = true;
    // Back to not started and not finished: the next check starts a full delay for the new core.
    shader_delay = {};
}

bool video_shader_delay_check(settings_t *settings, int64_t now)
{
    // With no delay configured the timer never starts, and this function applies nothing.
    if (settings->uints.video_shader_delay == 0 || shader_delay.finished)
        return false;
    if (!shader_delay.started)
    {
        shader_delay.started = true;
        // The setting is in milliseconds and the clock in microseconds: a delay of 3000 at now =
        // 5000000 ends at 8000000. The cast widens the value before the multiplication, so a long
        // delay does not overflow 32 bits.
        shader_delay.end = now + (int64_t)settings->uints.video_shader_delay * 1000;
        return true;
    }
    if (shader_delay.end - now <= 0)
    {
        // This has to be set before the lookup below, because video_shader_get_preset_path returns
        // null while the delay is unfinished.
        shader_delay.finished = true;
        shader_delay.end = 0;
        const char *path = video_shader_get_preset_path();
        video_shader_apply_preset(video_shader_parse_type(video_shader_path_extension(path)), path,
                                  false);
    }
    // Also reached on the check that applied the preset: only the check that starts the timer ends
    // its frame.
    return false;
}

static bool core_is_loaded(void)
{
    // A core counts as loaded once its system info holds a non-empty library name.
    const char *name = core_system_get()->info.library_name;
    return name && *name;
}

bool video_shader_auto_core_name_ok(const char *core)
{
    // The name becomes a folder of its own; one that could climb out of the preset folders, or
    // point into another one, gets no automatic presets.
    return core && *core && !std::strchr(core, '/') && !std::strchr(core, '\\') &&
           !std::strstr(core, "..");
}

void video_shader_auto_dirs(char dirs[3][QV_PATH_MAX], const char *menu_config_dir,
                            const char *shader_dir)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // All three start empty, so a folder that is not known stays "" and the search skips it.
    for (unsigned i = 0; i < 3; i++)
        dirs[i][0] = '\0';
    strlcpy_vexa__(dirs[0], menu_config_dir ? menu_config_dir : "", QV_PATH_MAX);
    if (*st->path_config)
    {
        // path_config names a file. path_basedir cuts the copy down to its folder in place, which
        // leaves the frontend's own path untouched.
        strlcpy_vexa__(dirs[1], st->path_config, QV_PATH_MAX);
        path_basedir(dirs[1]);
    }
    if (shader_dir && *shader_dir)
        fill_pathname_join(dirs[2], shader_dir, "presets", QV_PATH_MAX);
}

// The first preset of a supported type named `name` (without extension) inside dir/sub, or
// directly inside dir when sub is null.
static bool find_auto_preset_in_dir(char *out, size_t size, const char *dir, const char *sub,
                                    const char *name)
{
    // When several presets share a name, the first supported type in this order wins, so a
    // ".glslp" is taken before a ".slangp". CG and HLSL share ".cgp", so such a file is still
    // found when only one of the two is supported.
    static const unsigned order[] = {SHADER_TYPE_GLSL, SHADER_TYPE_SLANG, SHADER_TYPE_CG,
                                     SHADER_TYPE_HLSL};
    for (unsigned type : order)
    {
        if (!video_shader_is_supported(type))
            continue;
        char path[QV_PATH_MAX];
        strlcpy_vexa__(path, dir, sizeof(path));
        if (sub)
            fill_pathname_join(path, path, sub, sizeof(path));
        fill_pathname_join(path, path, name, sizeof(path));
        // The extension already carries its dot, so it is appended as text and not joined as a
        // path component.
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
    // The name is used as a folder below, so a missing or unsuitable one ends the search before
    // any path is built, even for the "global" preset.
    if (!video_shader_auto_core_name_ok(core))
        return false;

    char dirs[3][QV_PATH_MAX];
    video_shader_auto_dirs(dirs, settings->paths.menu_config_directory,
                           settings->paths.video_shader_dir);

    char game[QV_PATH_MAX] = "";
    char content_dir[QV_PATH_MAX] = "";
    // Without content both names stay empty, and only the core and global presets are looked for.
    // With "/roms/snes/game" they become "game" and "snes".
    if (*st->path_basename)
    {
        strlcpy_vexa__(game, path_basename(st->path_basename), sizeof(game));
        fill_pathname_parent_dir_name(content_dir, st->path_basename, sizeof(content_dir));
    }

    // The folder outranks how specific the preset is: a "global" preset in the first folder is
    // taken before a game preset in the second.
    for (const char *dir : dirs)
    {
        if (!*dir)
            continue;
        // For core "abc" and content "snes/game" the order inside one folder is abc/game,
        // abc/snes, abc/abc, then global. The short-circuit stops at the first hit, which has
        // already filled out.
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

// A preset that already runs is returned as it is; otherwise a new one is searched for once per
// core start. The result points at the static buffer, so later changes to the running preset show
// through it.
const char *video_shader_get_preset_path(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    settings_t *settings = host_settings();
    if (!settings->bools.video_shader_enable)
    {
        // A preset named on the command line is not used then: say why.
        if (*vst->cli_shader_path && !vst->cli_shader_disable && shader_presets_need_reload &&
            core_is_loaded())
            log_warn("[Shaders]: The preset \"%s\" given with --set-shader is not used while "
                     "\"video_shader_enable\" is off.\n",
                     vst->cli_shader_path);
        return nullptr;
    }
    if (settings->uints.video_shader_delay != 0 && !shader_delay.finished)
        return nullptr;
    if (!core_is_loaded())
        return nullptr;
    if (*runtime_shader_preset)
        return runtime_shader_preset;
    if (shader_presets_need_reload && !vst->cli_shader_disable)
    {
        // Cleared before searching, so a search that finds nothing is not repeated on every later
        // call. While the command line disables shaders this point is not reached and the flag
        // stays set.
        shader_presets_need_reload = false;
        // A command line preset of a supported type wins; automatic presets are considered only
        // when there is none.
        if (video_shader_is_supported(
                video_shader_parse_type(video_shader_path_extension(vst->cli_shader_path))))
            strlcpy_vexa__(runtime_shader_preset, vst->cli_shader_path,
                           sizeof(runtime_shader_preset));
        else if (settings->bools.auto_shaders_enable)
            video_shader_find_auto_preset(runtime_shader_preset, sizeof(runtime_shader_preset));
        // This is "" and not null when nothing was found; video_shader_apply_preset treats both as
        // no preset.
        return runtime_shader_preset;
    }
    return nullptr;
}

bool video_shader_apply_preset(unsigned type, const char *path, bool message)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    // Null when no menu hooks are installed or the menu has no copy, so it is tested before it is
    // written to.
    video_shader_t *shader = menu_hooks.shader ? menu_hooks.shader() : nullptr;
    if (!core_is_loaded())
        return false;
    // This has to come before set_shader: the trust of the preset noted here decides which files
    // its shader sources may include while the driver loads them.
    video_shader_note_running_preset(path);
    // Used for the messages only; null stands for removing the preset.
    const char *file = path && *path ? path_basename_noarchive(path) : nullptr;
    if (vst->current_video && vst->current_video->set_shader &&
        vst->current_video->set_shader(vst->video_data, type, path))
    {
        settings->bools.video_shader_enable = true;
        settings->modified = true;
        if (path && *path)
        {
            strlcpy_vexa__(runtime_shader_preset, path, sizeof(runtime_shader_preset));
            // The menu's copy is loaded from the same file, so once that succeeds it holds no
            // unsaved edits and its modified mark is cleared.
            if (menu_hooks.set_preset && menu_hooks.set_preset(shader, type, path, false) && shader)
                shader->modified = false;
        }
        else
            runtime_shader_preset[0] = '\0';
        if (message)
        {
            char msg[1024];
            if (file)
                std::snprintf(msg, sizeof(msg), "%s: \"%s\"", msg_text_get(MSG_ID_SHADER), file);
            else
                std::snprintf(msg, sizeof(msg), "%s: %s", msg_text_get(MSG_ID_SHADER),
                              msg_text_get(MSG_ID_NONE));
            if (st->widgets_active)
                widgets_generic_message_set(widgets_state_get(), msg);
            else
                osd_msg_push(msg, 1, 120, true, nullptr, 0, 0);
        }
        log_info("%s \"%s\".\n", msg_text_get(MSG_ID_APPLYING_SHADER), path ? path : "null");
        return true;
    }
    // The driver refused the preset or cannot take one. The null path clears the menu's copy, so
    // it does not show a preset that failed.
    if (menu_hooks.set_preset)
        menu_hooks.set_preset(shader, type, nullptr, false);
    char msg[256];
    // A failure is shown even when the caller passed message as false, which silences only the
    // success text.
    std::snprintf(msg, sizeof(msg), "%s %s", msg_text_get(MSG_ID_FAILED_TO_APPLY_SHADER_PRESET),
                  file ? file : "null");
    osd_msg_push(msg, 1, 180, true, nullptr, 0, 1);
    return false;
}

// A relative path joined to the shader folder; false when the result would not fit.
static bool join_shader_dir(char *full, size_t size, const char *path)
{
    const char *dir = host_settings()->paths.video_shader_dir;
    // Both calls report the length the whole path needs, so a result of size or more means that it
    // was cut. With no shader folder set the path is used as given.
    size_t len =
        *dir ? fill_pathname_join(full, dir, path, size) : strlcpy_vexa__(full, path, size);
    return len < size;
}

bool video_shader_apply_preset_path(const char *path)
{
    unsigned type = video_shader_parse_type(video_shader_path_extension(path));
    // A null or empty path skips these checks and goes on to remove the running preset.
    if (path && *path)
    {
        // An unsupported extension is turned down here, before the driver is involved and without
        // a message on screen.
        if (!video_shader_is_supported(type))
            return false;
        if (!path_is_absolute(path))
        {
            char full[QV_PATH_MAX];
            // A cut path would name another file.
            if (!join_shader_dir(full, sizeof(full), path))
                return false;
            return video_shader_apply_preset(type, full, true);
        }
    }
    return video_shader_apply_preset(type, path, true);
}

// Why a path from outside may not name a preset, or null when it may.
static const char *confined_path_refusal(const char *path)
{
    if (!path || !*path)
        return "no path";
    if (!*host_settings()->paths.video_shader_dir)
        return "no shader folder is set";
    // Beyond absolute paths this turns down a leading separator of either kind, "~" and ":", since
    // none of them starts a plain name inside the shader folder.
    if (path_is_absolute(path) || path[0] == '/' || path[0] == '\\' || path[0] == '~' ||
        path[0] == ':')
        return "only paths relative to the shader folder are accepted";
    const char *p = path;
    // Walks the path one component at a time, splitting at both separators. Only a component that
    // is exactly ".." is refused: "a/../b.glslp" fails, while "a..b/c.glslp" passes.
    while (*p)
    {
        const char *end = p;
        while (*end && *end != '/' && *end != '\\')
            end++;
        if (end - p == 2 && p[0] == '.' && p[1] == '.')
            return "the path leaves the shader folder";
        p = *end ? end + 1 : end;
    }
    return nullptr;
}

bool video_shader_apply_preset_path_confined(const char *path)
{
    // An empty path is refused here, so unlike video_shader_apply_preset_path this entry cannot be
    // used to remove the running preset.
    const char *why = confined_path_refusal(path);
    if (why)
    {
        log_warn("[Shaders]: Refused shader preset \"%s\": %s.\n", path ? path : "", why);
        return false;
    }
    return video_shader_apply_preset_path(path);
}

bool video_shader_watch_poll(void)
{
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    // A frontend driver without a poll function counts as no change.
    return drv && drv->watch_path_poll && drv->watch_path_poll();
}
