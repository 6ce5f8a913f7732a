#include <lists/dir_list.h>

#include <compat/posix_string.h>
#include <compat/strl.h>
#include <file/file_path.h>
#include <string/stdstring.h>
#include <winrt/storage/vfs_uwp.h>

#include <cstdlib>
#include <cstring>

namespace
{

int read_dir(const char *dir, struct string_list *list, const struct string_list *ext_list,
             bool include_dirs, bool include_hidden, bool include_compressed, bool recursive,
             unsigned depth)
{
    struct vexa_vfs_dir_handle *entry = vfs_uwp_opendir(dir, include_hidden);
    if (!entry)
        return -1;

    int result = 0;
    while (vfs_uwp_readdir(entry))
    {
        const char *name = vfs_uwp_dirent_get_name(entry);
        if (!name || string_is_equal(name, ".") || string_is_equal(name, ".."))
            continue;
        if (name[0] == '.' && !include_hidden)
            continue;

        char path[PATH_MAX_LENGTH];
        strlcpy_vexa__(path, dir, sizeof(path));
        if (*path)
            fill_pathname_slash(path, sizeof(path));
        /* A name that would be cut is left out rather than listed under a wrong path. */
        if (strlcat_vexa__(path, name, sizeof(path)) >= sizeof(path))
            continue;

        union string_list_elem_attr attr = {};
        if (vfs_uwp_dirent_is_dir(entry))
        {
            /* A subfolder that cannot be read is skipped. */
            if (recursive && depth < DIR_LIST_MAX_DEPTH)
                read_dir(path, list, ext_list, include_dirs, include_hidden, include_compressed,
                         recursive, depth + 1);
            if (!include_dirs)
                continue;
            attr.i = PATH_ENTRY_DIRECTORY;
        }
        else
        {
            const char *ext = path_get_extension(path);
            if (ext_list && string_list_find_elem_prefix(ext_list, ".", ext))
                attr.i = PATH_ENTRY_FILE;
            else
            {
                bool archive = path_is_compressed_file(path);
                attr.i = archive ? PATH_ENTRY_ARCHIVE : PATH_ENTRY_NONE;
                if (ext_list && !(archive && include_compressed))
                    continue;
            }
        }

        if (!string_list_append(list, path, attr))
        {
            result = -1;
            break;
        }
    }

    vfs_uwp_closedir(entry);
    return result;
}

} // namespace

int dir_list_read(const char *dir, struct string_list *list, const struct string_list *ext_list,
                  bool include_dirs, bool include_hidden, bool include_compressed, bool recursive)
{
    if (!dir || !list)
        return -1;
    return read_dir(dir, list, ext_list, include_dirs, include_hidden, include_compressed,
                    recursive, 0);
}

bool dir_list_append(struct string_list *list, const char *dir, const char *filter,
                     bool include_dirs, bool include_hidden, bool include_compressed,
                     bool recursive)
{
    struct string_list *ext_list = nullptr;
    if (filter)
    {
        ext_list = string_split(filter, "|");
        if (!ext_list)
            return false;
    }
    int ret = dir_list_read(dir, list, ext_list, include_dirs, include_hidden, include_compressed,
                            recursive);
    string_list_free(ext_list);
    return ret != -1;
}

struct string_list *dir_list_new(const char *dir, const char *filter, bool include_dirs,
                                 bool include_hidden, bool include_compressed, bool recursive)
{
    struct string_list *list = string_list_new();
    if (!list)
        return nullptr;
    if (!dir_list_append(list, dir, filter, include_dirs, include_hidden, include_compressed,
                         recursive))
    {
        string_list_free(list);
        return nullptr;
    }
    return list;
}

int dir_list_compare_names(const void *a, const void *b)
{
    const struct string_list_elem *x = (const struct string_list_elem *)a;
    const struct string_list_elem *y = (const struct string_list_elem *)b;
    return vexa_strcasecmp__(x->data ? x->data : "", y->data ? y->data : "");
}

int dir_list_compare_dirs_first(const void *a, const void *b)
{
    const struct string_list_elem *x = (const struct string_list_elem *)a;
    const struct string_list_elem *y = (const struct string_list_elem *)b;
    if (x->attr.i != y->attr.i)
        return x->attr.i > y->attr.i ? -1 : 1;
    return dir_list_compare_names(a, b);
}

void dir_list_sort(struct string_list *list, bool dirs_first)
{
    if (!list || list->size < 2)
        return;
    qsort(list->elems, list->size, sizeof(*list->elems),
          dirs_first ? dir_list_compare_dirs_first : dir_list_compare_names);
}

void dir_list_free(struct string_list *list)
{
    string_list_free(list);
}
