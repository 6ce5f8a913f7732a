// The renderer's path and directory functions: whether a path exists, is absolute or is a
// folder, creating a folder with its parents, and listing a folder's entries.
#pragma once

#include <wchar.h>

#ifdef __cplusplus
#include <string>

extern "C"
{
#endif

    // 1 when the path (narrow, UTF-8) can be queried, else 0.
    int osal_path_existsA(const char *path);
    // 1 when the path can be queried, else 0. A file and a folder both exist.
    int osal_path_existsW(const wchar_t *path);
    // 1 when the name holds a ':' anywhere or begins with '/' or '\', else 0.
    int osal_is_absolute_path(const wchar_t *name);
    // 16 for a folder (one trailing '/' allowed), else 0.
    int osal_is_directory(const wchar_t *name);
    // Creates the folder with every missing parent; a relative path starts from the current
    // folder. 0 on success (also when the path already exists), 1 when no working copy of the path
    // could be made, 2 when a folder could not be created (those made before it stay).
    int osal_mkdirp(const wchar_t *dirpath);

    // A search over the entries of one folder, "." and ".." included.
    typedef struct dir_search_info dir_search_info;
    // Null only when out of memory; a folder that cannot be read gives a search that is over.
    void *osal_search_dir_open(const wchar_t *pathname);
    // The next entry's name (no folder), or null when there is none. The name stays valid until
    // the next call on any search.
    const wchar_t *osal_search_dir_read_next(void *search);
    void osal_search_dir_close(void *search);

#ifdef __cplusplus
}

// UTF-8 from wide text (one code point a wchar_t; invalid ones become U+FFFD).
std::string osal_to_utf8(const wchar_t *text);
// Wide text from UTF-8; malformed sequences become U+FFFD.
std::wstring osal_from_utf8(const std::string &text);
#endif
