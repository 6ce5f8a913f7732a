/*
 * Steps through the shader files of one folder and keeps the remembered shader's type, folder and
 * file name in line with each step. The cycle call checks whether the list still fits the settings
 * and the remembered folder, has it rebuilt if not, moves to a neighbouring entry and applies it.
 * The list and the remembered record are two file-level objects handed out by pointer, so callers
 * share them. Each step overwrites the record's text, so what was read from it before a step no
 * longer holds after it.
 */
#include "4_platform/gfx/shaders/shader_dir_list.h"

#include <cstdlib>
#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>
#include <lists/dir_list.h>
#include <lists/string_list.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"
#include "4_platform/gfx/shaders/video_shader.h"

static shader_dir_list_t shader_dir_list_st;
static shader_remembered_t remembered_shader;

shader_remembered_t *shader_remembered_get(void)
{
    return &remembered_shader;
}

void shader_path_split(const char *path, unsigned *type, char *dir, size_t dir_size, char *file,
                       size_t file_size)
{
    if (!type || !dir || !dir_size || !file || !file_size)
        return;
    *type = SHADER_TYPE_NONE;
    dir[0] = '\0';
    file[0] = '\0';
    if (!path || !*path)
        return;
    unsigned t = video_shader_parse_type(video_shader_path_extension(path));
    if (t == SHADER_TYPE_NONE)
        return;
    *type = t;

    char parent[4096];
    strlcpy_vexa__(parent, path, sizeof(parent));
    const char *slash = nullptr;
    for (const char *p = parent; *p; p++)
        if (*p == '/' || *p == '\\')
            slash = p;
    if (slash)
    {
        // "/s/crt.slangp" has its last separator at 2, so the folder is "/s"; "/crt.slangp" has it
        // at 0, and the cut moves to 1 to leave "/".
        size_t len = (size_t)(slash - parent);
        // The root folder keeps its separator.
        parent[len ? len : 1] = '\0';
    }
    else
        parent[0] = '\0';
    // A bare name has no folder, so it is taken only if the file exists as given. When it does
    // not, the type has already been stored and only the folder and file name stay empty.
    if (!*parent && !path_is_valid(path))
        return;
    strlcpy_vexa__(dir, parent, dir_size);
    strlcpy_vexa__(file, path_basename_noarchive(path), file_size);
}

shader_dir_list_t *shader_dir_list_get_ptr(void)
{
    return &shader_dir_list_st;
}

// Where the list starts: the folder of the shader the menu remembers when remembering is on and
// that shader can still be used, else the shader folder.
struct shader_location
{
    const char *dir;
    const char *file; // null when no file is remembered
};

// The result borrows its pointers from the settings and the remembered record, so use it before
// either changes. When the remembered folder is gone or the driver cannot run that shader type,
// the remembered file is dropped along with the folder.
static shader_location shader_remembered_location(const settings_t *settings)
{
    const shader_remembered_t *last = shader_remembered_get();
    shader_location loc = {settings->paths.video_shader_dir, nullptr};
    if (settings->bools.video_shader_remember_last_dir && last->type != 0 && *last->dir &&
        path_is_directory(last->dir) && video_shader_is_supported(last->type))
    {
        loc.dir = last->dir;
        loc.file = *last->file ? last->file : nullptr;
    }
    return loc;
}

// Leaves `state` empty but reusable: shader_dir_list_cycle reads a null list as a sign that one
// must be built.
void shader_dir_list_free(shader_dir_list_t *state, bool remember)
{
    if (!state)
        return;
    dir_list_free(state->list);
    std::free(state->directory);
    state->list = nullptr;
    state->directory = nullptr;
    state->index = 0;
    state->applied = false;
    state->remember_last_dir = remember;
}

// The entry whose file name is `file`, or the list's size when there is none.
static size_t shader_dir_list_find(const struct string_list *list, const char *file)
{
    for (size_t i = 0; i < list->size; i++)
        if (!std::strcmp(path_basename(list->elems[i].data), file))
            return i;
    return list->size;
}

// The new list and the folder copy are both obtained before anything in `state` is released, so a
// false return leaves the earlier list, index and flags as they were. On success `state` owns
// both.
bool shader_dir_list_try(bool remember, shader_dir_list_t *state, const char *directory,
                         const char *file, bool show_hidden)
{
    char exts[255];
    struct string_list *list = video_shader_dir_extensions(exts, sizeof(exts))
                                   ? dir_list_new(directory, exts, false, show_hidden, false, false)
                                   : nullptr;
    if (!list || !list->size)
    {
        dir_list_free(list);
        return false;
    }
    char *dir_copy = strdup(directory);
    if (!dir_copy)
    {
        dir_list_free(list);
        return false;
    }
    // Sorted before the search below, because the index found must count in the sorted order.
    dir_list_sort(list, false);
    dir_list_free(state->list);
    std::free(state->directory);
    state->list = list;
    state->directory = dir_copy;
    state->index = 0;
    state->applied = false;
    state->remember_last_dir = remember;
    if (remember && file)
    {
        size_t i = shader_dir_list_find(list, file);
        // A file that is gone yields the list's size, and the index then stays at 0, the first
        // file.
        if (i < list->size)
        {
            state->index = i;
            log_info("[Shaders]: %s \"%s\"\n", msg_text_get(MSG_ID_FOUND_SHADER),
                     list->elems[i].data);
        }
    }
    return true;
}

// The old list is dropped first, so state->list stays null when no folder holds shader files;
// callers must test for that.
void shader_dir_list_init(settings_t *settings, shader_dir_list_t *state)
{
    bool remember = settings->bools.video_shader_remember_last_dir;
    bool show_hidden = settings->bools.show_hidden_files;
    shader_location loc = shader_remembered_location(settings);
    shader_dir_list_free(state, remember);

    if (remember && shader_remembered_get()->type != 0 && *loc.dir &&
        shader_dir_list_try(true, state, loc.dir, loc.file, show_hidden))
        return;

    char config_dir[QV_PATH_MAX] = "";
    const char *path_config = frontend_state_get_ptr()->path_config;
    if (*path_config)
    {
        strlcpy_vexa__(config_dir, path_config, sizeof(config_dir));
        path_basedir(config_dir);
    }
    // The first of these folders with shader files wins. Their lists are marked as built without
    // remembering, so with the setting on the next shader_dir_list_cycle call builds the list
    // again.
    const char *dirs[] = {settings->paths.video_shader_dir, settings->paths.menu_config_directory,
                          config_dir};
    for (const char *dir : dirs)
        if (*dir && shader_dir_list_try(false, state, dir, nullptr, show_hidden))
            return;
}

void shader_dir_list_cycle(settings_t *settings, shader_dir_list_t *state, bool next, bool previous)
{
    bool remember = settings->bools.video_shader_remember_last_dir;
    shader_remembered_t *last = shader_remembered_get();
    shader_location loc = shader_remembered_location(settings);
    bool remembering = remember && last->type != 0;

    bool rebuilt = false;
    // A list is stale when it is missing, when the setting changed since it was built, or when the
    // remembered shader now lives in another folder.
    if (!state->list || state->remember_last_dir != remember ||
        (remembering && (!state->directory || std::strcmp(state->directory, loc.dir))))
    {
        shader_dir_list_init(settings, state);
        rebuilt = true;
        if (!state->list)
            return;
    }
    if (!state->list->size)
        return;

    if (remembering && state->directory && !std::strcmp(state->directory, loc.dir) && loc.file)
    {
        // A fresh list already stands on the remembered file; an older one may lag behind a choice
        // made elsewhere and is moved here.
        if (!rebuilt && std::strcmp(path_basename(state->list->elems[state->index].data), loc.file))
        {
            size_t i = shader_dir_list_find(state->list, loc.file);
            if (i < state->list->size)
                state->index = i;
        }
        // The current entry may be running without this list having applied it, which the loaded
        // preset's path shows. Otherwise "next" would apply the same shader again instead of
        // moving on.
        if (!state->applied)
        {
            const video_shader_menu_hooks *menu = video_shader_menu_hooks_get();
            const video_shader_t *shader = menu->shader ? menu->shader() : nullptr;
            if (shader && *shader->loaded_preset_path)
            {
                char path[QV_PATH_MAX];
                fill_pathname_join(path, state->directory, loc.file, sizeof(path));
                state->applied = !std::strcmp(path, shader->loaded_preset_path);
            }
        }
    }

    size_t size = state->list->size;
    if (next)
    {
        // An entry not yet in use is applied itself rather than skipped. With 3 files and entry 2
        // in use, next wraps to 0; previous moves in either case, and from 0 it goes to 2.
        if (state->applied)
            state->index = state->index + 1 < size ? state->index + 1 : 0;
    }
    else if (previous)
        state->index = state->index > 0 ? state->index - 1 : size - 1;
    else
        return;

    const char *entry = state->list->elems[state->index].data;
    shader_path_split(entry, &last->type, last->dir, sizeof(last->dir), last->file,
                      sizeof(last->file));
    video_shader_apply_preset_path(entry);
    state->applied = true;
}
