/*
 * Answers whether a path exists or is a directory, and creates directories together with their
 * missing parents, through the vfs_uwp layer.
 */
#include <file/file_path.h>

#include <compat/strl.h>
#include <string/stdstring.h>
#include <winrt/storage/vfs_uwp.h>

#include <cstring>

bool path_is_valid(const char *path)
{
    return (vfs_uwp_stat(path, nullptr) & VFS_UWP_STAT_VALID) != 0;
}

bool path_is_directory(const char *path)
{
    return (vfs_uwp_stat(path, nullptr) & VFS_UWP_STAT_DIRECTORY) != 0;
}

bool path_mkdir(const char *dir)
{
    if (string_is_empty(dir))
        return false;

    char parent[PATH_MAX_LENGTH];
    strlcpy_vexa__(parent, dir, sizeof(parent));
    path_parent_dir(parent);
    /* A relative name of one character has the current directory as its parent. */
    if (strcmp(parent, dir) == 0 && !path_is_absolute(dir) && strlen(dir) == 1 &&
        !path_char_is_slash(dir[0]))
        strlcpy_vexa__(parent, "." PATH_DEFAULT_SLASH, sizeof(parent));
    // Ends the recursion at a root, whose parent comes back empty.
    if (string_is_empty(parent) || strcmp(parent, dir) == 0)
        return false;

    // Creates missing ancestors first, from the top down.
    if (!path_is_directory(parent) && !path_mkdir(parent))
        return false;

    int ret = vfs_uwp_mkdir(dir);
    if (ret == 0)
        return true;
    // A result of -2 is success if the path turns out to be a directory.
    if (ret == -2)
        return path_is_directory(dir);
    return false;
}
