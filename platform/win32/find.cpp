// Directory searches over opendir/readdir and file attributes over stat.
#include <win32/fileapi.h>
#include <win32/findapi.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace
{

struct win32_find
{
    win32_object object; /* must stay first */
    DIR *dir;
};

BOOL find_close(win32_object *object)
{
    win32_find *find = reinterpret_cast<win32_find *>(object);
    closedir(find->dir);
    find->object.magic = 0;
    free(find);
    return TRUE;
}

// The next entry of the folder into data; false at the end (last error ERROR_NO_MORE_FILES).
bool read_entry(win32_find *find, LPWIN32_FIND_DATAW data)
{
    for (;;)
    {
        // readdir returns null both at the end and on failure, and leaves errno alone at the end.
        // Clearing it before each call is what tells the two cases apart.
        errno = 0;
        const dirent *entry = readdir(find->dir);
        if (entry == nullptr)
        {
            SetLastError(errno != 0 ? win32_error_from_errno(errno) : ERROR_NO_MORE_FILES);
            return false;
        }
        // A name that does not fit the record is passed over rather than cut.
        if (!win32_utf8_to_wide(entry->d_name, data->cFileName, MAX_PATH))
            continue;
        data->dwFileAttributes =
            entry->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        return true;
    }
}

} // namespace

HANDLE FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data)
{
    if (pattern == nullptr || data == nullptr)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    char path[PATH_MAX];
    if (!win32_path_to_utf8(pattern, path, sizeof(path)))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }
    // Only "folder/*" is a pattern here: every entry of one folder.
    const size_t len = strlen(path);
    if (len < 2 || path[len - 1] != '*' || path[len - 2] != '/')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    path[len - 1] = '\0';
    DIR *dir = opendir(path);
    if (dir == nullptr)
    {
        // A missing folder is a missing path here, while the general errno translation would
        // report a missing file.
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : win32_error_from_errno(errno));
        return INVALID_HANDLE_VALUE;
    }
    win32_find *find = static_cast<win32_find *>(calloc(1, sizeof(win32_find)));
    if (find == nullptr)
    {
        closedir(dir);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    win32_object_init(&find->object, WIN32_OBJECT_FIND, find_close, nullptr);
    find->dir = dir;
    if (!read_entry(find, data))
    {
        // The code is kept before the search is torn down. A folder that yields no entry becomes
        // ERROR_FILE_NOT_FOUND, since "no more files" belongs to a later call; other read errors
        // pass through unchanged.
        const DWORD err = GetLastError();
        find_close(&find->object);
        SetLastError(err == ERROR_NO_MORE_FILES ? ERROR_FILE_NOT_FOUND : err);
        return INVALID_HANDLE_VALUE;
    }
    SetLastError(ERROR_SUCCESS);
    return &find->object;
}

BOOL FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data)
{
    win32_find *find =
        reinterpret_cast<win32_find *>(win32_object_from_handle(handle, WIN32_OBJECT_FIND));
    if (find == nullptr || data == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return read_entry(find, data) ? TRUE : FALSE;
}

BOOL FindClose(HANDLE handle)
{
    win32_object *object = win32_object_from_handle(handle, WIN32_OBJECT_FIND);
    if (object == nullptr)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return find_close(object);
}

DWORD GetFileAttributesW(LPCWSTR file_name)
{
    char path[PATH_MAX];
    if (file_name == nullptr || !win32_path_to_utf8(file_name, path, sizeof(path)) ||
        path[0] == '\0')
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat st;
    // stat follows symbolic links, so a link to a folder is reported as a directory.
    if (stat(path, &st) != 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    return S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
}
