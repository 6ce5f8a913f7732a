// The shader the user chose last in the menu, kept as a type, a folder and a file name.
#ifndef MENU_MENU_SHADER_H
#define MENU_MENU_SHADER_H

#include <cstddef>

struct menu_shader_remembered_t
{
    unsigned type; // shader type; 0 when nothing is remembered
    char dir[4096];
    char file[4096];
};

menu_shader_remembered_t *menu_shader_remembered_get(void);

// Splits a shader path into its type, its folder (without a trailing separator) and its file
// name. All three are cleared first; nothing else is written for an empty path, a path whose
// extension is no shader type, or a path without a folder that does not exist.
void menu_shader_path_split(const char *path, unsigned *type, char *dir, size_t dir_size, char *file,
                            size_t file_size);

#endif
