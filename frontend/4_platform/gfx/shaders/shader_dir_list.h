// The shader files of one folder that the next and previous shader commands step through.
#ifndef QUORVANE_SHADER_DIR_LIST_H
#define QUORVANE_SHADER_DIR_LIST_H

#include <cstddef>

struct settings_t;
struct string_list;

// The shader the user chose last (in the menu or by stepping through a folder), kept as a type, a
// folder and a file name.
struct shader_remembered_t
{
    unsigned type; // shader type; 0 when nothing is remembered
    char dir[4096];
    char file[4096];
};

shader_remembered_t *shader_remembered_get(void);

// Splits a shader path into its type, its folder (without a trailing separator) and its file
// name. All three are cleared first; nothing else is written for an empty path, a path whose
// extension is no shader type, or a path without a folder that does not exist.
void shader_path_split(const char *path, unsigned *type, char *dir, size_t dir_size, char *file,
                       size_t file_size);

struct shader_dir_list_t
{
    struct string_list *list; // sorted shader files of `directory`, or null
    char *directory;
    size_t index;           // current entry
    bool applied;           // the current entry is the shader in use
    bool remember_last_dir; // "video_shader_remember_last_dir" when the list was built
};

// The frontend's one list.
shader_dir_list_t *shader_dir_list_get_ptr(void);

void shader_dir_list_free(shader_dir_list_t *state, bool remember);
// Lists the shader files of a folder; false when it holds none. With remember set, the entry
// named `file` becomes the current one.
bool shader_dir_list_try(bool remember, shader_dir_list_t *state, const char *directory,
                         const char *file, bool show_hidden);
void shader_dir_list_init(settings_t *settings, shader_dir_list_t *state);
// Applies the next or the previous shader file of the list, building the list first when needed.
void shader_dir_list_cycle(settings_t *settings, shader_dir_list_t *state, bool next,
                           bool previous);

#endif
