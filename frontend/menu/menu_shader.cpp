#include "menu/menu_shader.h"

#include <cstring>

#include <compat/strl.h>
#include <file/file_path.h>

#include "gfx/video_shader.h"

static menu_shader_remembered_t remembered_shader;

menu_shader_remembered_t *menu_shader_remembered_get(void)
{
    return &remembered_shader;
}

void menu_shader_path_split(const char *path, unsigned *type, char *dir, size_t dir_size, char *file,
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
        size_t len = (size_t)(slash - parent);
        // The root folder keeps its separator.
        parent[len ? len : 1] = '\0';
    }
    else
        parent[0] = '\0';
    if (!*parent && !path_is_valid(path))
        return;
    strlcpy_vexa__(dir, parent, dir_size);
    strlcpy_vexa__(file, path_basename_noarchive(path), file_size);
}
