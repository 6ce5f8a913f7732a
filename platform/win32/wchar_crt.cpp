// The C runtime's wide-path functions over stat, mkdir, fopen, rename and remove.
#include <win32/fileapi.h>
#include <win32/findapi.h>
#include <win32/wchar_crt.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <sys/stat.h>

namespace
{

// The UTF-8 path of a wide one; false (errno ENAMETOOLONG or EINVAL) when it cannot be made.
bool narrow_path(const wchar_t *path, char (&out)[PATH_MAX])
{
    if (path == nullptr)
    {
        errno = EINVAL;
        return false;
    }
    // Each conversion failure is reported as a name that is too long; only a null path gets
    // EINVAL.
    if (!win32_path_to_utf8(path, out, sizeof(out)))
    {
        errno = ENAMETOOLONG;
        return false;
    }
    return true;
}

// Sets the mode and size only; the buffer's other fields keep what the caller had in them.
void fill(struct _stat64 *buffer, const struct stat &st)
{
    buffer->st_mode = st.st_mode;
    buffer->st_size = st.st_size;
}

} // namespace

int _stat64(const char *path, struct _stat64 *buffer)
{
    struct stat st;
    if (path == nullptr || buffer == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    if (stat(path, &st) != 0)
        return -1;
    fill(buffer, st);
    return 0;
}

// The buffer is checked before any conversion. A null path gets its EINVAL from narrow_path, and a
// failed stat leaves its own errno.
int _wstat64(const wchar_t *path, struct _stat64 *buffer)
{
    char narrow[PATH_MAX];
    struct stat st;
    if (buffer == nullptr)
    {
        errno = EINVAL;
        return -1;
    }
    if (!narrow_path(path, narrow) || stat(narrow, &st) != 0)
        return -1;
    fill(buffer, st);
    return 0;
}

int _wmkdir(const wchar_t *path)
{
    char narrow[PATH_MAX];
    if (!narrow_path(path, narrow))
        return -1;
    // The process's umask takes bits away from 0777: with 022 the directory gets 0755.
    return mkdir(narrow, 0777) == 0 ? 0 : -1;
}

FILE *_wfopen(const wchar_t *path, const wchar_t *mode)
{
    char narrow[PATH_MAX];
    // Holds a mode of up to 15 bytes; a longer one fails the conversion and no file is opened.
    char narrow_mode[16];
    if (!narrow_path(path, narrow) || mode == nullptr ||
        !win32_wide_to_utf8(mode, narrow_mode, sizeof(narrow_mode)))
    {
        if (errno == 0)
            errno = EINVAL;
        return nullptr;
    }
    return fopen(narrow, narrow_mode);
}

int _wrename(const wchar_t *old_name, const wchar_t *new_name)
{
    char from[PATH_MAX];
    char to[PATH_MAX];
    // Both names are converted before anything is renamed, so a bad new name leaves the old file
    // in place.
    if (!narrow_path(old_name, from) || !narrow_path(new_name, to))
        return -1;
    return rename(from, to);
}

int _wremove(const wchar_t *path)
{
    char narrow[PATH_MAX];
    if (!narrow_path(path, narrow))
        return -1;
    // remove also deletes a directory, provided it is empty.
    return remove(narrow);
}
