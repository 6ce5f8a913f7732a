// Win32 file functions over POSIX descriptors.
#include <win32/fileapi.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Implements file handles as heap objects that pair a POSIX descriptor with the access asked for
// at opening. CreateFile2 builds such an object and registers the close function with it; the
// calls that take a handle first turn it back into this struct and refuse it when that fails.
// Reads, writes, seeks and SetEndOfFile share the descriptor's single file position. Paths pass
// through one conversion to UTF-8 with forward slashes, and failures end up as Win32 codes in the
// last error.
struct win32_file
{
    win32_object object; /* must stay first */
    int fd;
    DWORD access;
};

// The close step registered by CreateFile2. The struct is freed even when close reports an error,
// so the handle must not be used again in either case.
static BOOL win32_file_close(win32_object *object)
{
    struct win32_file *file = (struct win32_file *)object;
    int rc = close(file->fd);
    // Saved at once, since free may change errno.
    int err = errno;
    file->object.magic = 0;
    free(file);
    // On Linux the descriptor is already released when close is interrupted, so EINTR counts as
    // success and must not lead to a retry.
    if (rc != 0 && err != EINTR)
    {
        SetLastError(win32_error_from_errno(err));
        return FALSE;
    }
    return TRUE;
}

static struct win32_file *win32_file_from_handle(HANDLE handle)
{
    return (struct win32_file *)win32_object_from_handle(handle, WIN32_OBJECT_FILE);
}

// The descriptor is lent: the handle still owns it and closes it. Returns -1 when the handle is
// not a file.
int win32_file_descriptor(HANDLE handle)
{
    struct win32_file *file = win32_file_from_handle(handle);
    return file ? file->fd : -1;
}

/* Appends the UTF-8 form of one code point; false when it does not fit. */
static bool win32_put_utf8(uint32_t cp, char *out, size_t size, size_t *pos)
{
    char bytes[4];
    size_t n;
    if (cp < 0x80)
    {
        bytes[0] = (char)cp;
        n = 1;
    }
    else if (cp < 0x800)
    {
        bytes[0] = (char)(0xC0 | (cp >> 6));
        bytes[1] = (char)(0x80 | (cp & 0x3F));
        n = 2;
    }
    else if (cp < 0x10000)
    {
        bytes[0] = (char)(0xE0 | (cp >> 12));
        bytes[1] = (char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = (char)(0x80 | (cp & 0x3F));
        n = 3;
    }
    else
    {
        bytes[0] = (char)(0xF0 | (cp >> 18));
        bytes[1] = (char)(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = (char)(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = (char)(0x80 | (cp & 0x3F));
        n = 4;
    }
    // `>=` keeps one byte for the terminator: with size 4 and pos 0, a three-byte form fits and a
    // four-byte form is refused. On refusal `pos` is unchanged.
    if (*pos + n >= size)
        return false;
    memcpy(out + *pos, bytes, n);
    *pos += n;
    return true;
}

// An unpaired surrogate or a value past 0x10FFFF becomes U+FFFD instead of failing, so FALSE means
// a null argument or a result that does not fit. The last error is left to the caller, and `out`
// has no terminator after a failure part way.
BOOL win32_path_to_utf8(LPCWSTR path, char *out, size_t size)
{
    if (!path || !out || size == 0)
        return FALSE;
    size_t pos = 0;
    for (size_t i = 0; path[i]; i++)
    {
        uint32_t cp = (uint32_t)path[i];
        /* A surrogate pair (text converted as UTF-16 into wide characters) joins into one. */
        if (cp >= 0xD800 && cp < 0xDC00 && (uint32_t)path[i + 1] >= 0xDC00 &&
            (uint32_t)path[i + 1] < 0xE000)
        {
            cp = 0x10000 + ((cp - 0xD800) << 10) + ((uint32_t)path[i + 1] - 0xDC00);
            i++;
        }
        else if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
            cp = 0xFFFD;
        if (cp == '\\')
            cp = '/';
        if (!win32_put_utf8(cp, out, size, &pos))
            return FALSE;
    }
    out[pos] = '\0';
    return TRUE;
}

/* ENOENT means a missing file when its folder exists, else a missing path. */
static DWORD win32_missing_error(const char *path)
{
    char parent[PATH_MAX];
    size_t len = strlen(path);
    if (len >= sizeof(parent))
        return ERROR_PATH_NOT_FOUND;
    memcpy(parent, path, len + 1);
    // Trailing slashes go first, so that the cut below removes a real name: "/a/b/" is trimmed to
    // "/a/b" and its parent is "/a".
    while (len > 1 && parent[len - 1] == '/')
        parent[--len] = '\0';
    char *slash = strrchr(parent, '/');
    // A bare name lies in the current folder, so the file itself is what is missing.
    if (!slash)
        return ERROR_FILE_NOT_FOUND;
    // For "/x" the slash is the parent and has to stay, or the path to test would be empty.
    if (slash == parent)
        slash[1] = '\0';
    else
        *slash = '\0';
    struct stat st;
    if (stat(parent, &st) == 0 && S_ISDIR(st.st_mode))
        return ERROR_FILE_NOT_FOUND;
    return ERROR_PATH_NOT_FOUND;
}

// Takes the error as a value because the folder test for ENOENT calls stat, which can overwrite
// errno.
static DWORD win32_error_for_path(int err, const char *path)
{
    if (err == ENOENT)
        return win32_missing_error(path);
    return win32_error_from_errno(err);
}

// Share mode and extended parameters are ignored. Failure returns INVALID_HANDLE_VALUE, not null.
HANDLE CreateFile2(LPCWSTR file_name, DWORD desired_access, DWORD share_mode,
                   DWORD creation_disposition, LPCREATEFILE2_EXTENDED_PARAMETERS params)
{
    (void)share_mode;
    (void)params;
    char path[PATH_MAX];
    if (!file_name || !file_name[0])
    {
        SetLastError(file_name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (!win32_path_to_utf8(file_name, path, sizeof(path)))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return INVALID_HANDLE_VALUE;
    }

    // With neither right requested, the file is opened read-only, yet ReadFile and WriteFile still
    // refuse the handle, because they test the recorded access.
    bool want_read = (desired_access & (GENERIC_READ | GENERIC_ALL)) != 0;
    bool want_write = (desired_access & (GENERIC_WRITE | GENERIC_ALL)) != 0;
    int flags = O_CLOEXEC;
    if (want_read && want_write)
        flags |= O_RDWR;
    else if (want_write)
        flags |= O_WRONLY;
    else
        flags |= O_RDONLY;

    struct stat st;
    // Has to be asked before the open, which may create the file; afterwards a new file could not
    // be told from an old one.
    bool existed = stat(path, &st) == 0;
    if (existed && S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }

    switch (creation_disposition)
    {
        case CREATE_NEW:
            // O_EXCL makes the test for an existing file and its creation one atomic step; EEXIST
            // then becomes ERROR_FILE_EXISTS.
            flags |= O_CREAT | O_EXCL;
            break;
        case CREATE_ALWAYS:
            flags |= O_CREAT | O_TRUNC;
            break;
        case OPEN_EXISTING:
            break;
        case OPEN_ALWAYS:
            flags |= O_CREAT;
            break;
        case TRUNCATE_EXISTING:
            if (!want_write)
            {
                SetLastError(ERROR_INVALID_PARAMETER);
                return INVALID_HANDLE_VALUE;
            }
            flags |= O_TRUNC;
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return INVALID_HANDLE_VALUE;
    }
    /* O_TRUNC needs write access on POSIX; a read-only CREATE_ALWAYS still truncates on Win32. */
    if ((flags & O_TRUNC) && !want_write)
        flags = (flags & ~O_RDONLY) | O_RDWR;

    /* Opened without blocking (a FIFO with no one at its other end would hold the open), and for
     * reading only a regular file: a FIFO, device or socket could hold a read forever. */
    int fd = open(path, flags | O_NONBLOCK, 0666);
    if (fd < 0)
    {
        int err = errno;
        SetLastError(err == EEXIST ? ERROR_FILE_EXISTS : win32_error_for_path(err, path));
        return INVALID_HANDLE_VALUE;
    }
    struct stat opened;
    // The flags are fetched so that O_NONBLOCK alone can be removed once the type check has
    // passed; later reads and writes then block as usual.
    int fd_flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &opened) != 0 || S_ISDIR(opened.st_mode) ||
        (!want_write && !S_ISREG(opened.st_mode)) || fd_flags < 0 ||
        fcntl(fd, F_SETFL, fd_flags & ~O_NONBLOCK) != 0)
    {
        // From here on each failure has to close the descriptor, as no handle owns it yet.
        close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    struct win32_file *file = (struct win32_file *)calloc(1, sizeof(*file));
    if (!file)
    {
        close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    win32_object_init(&file->object, WIN32_OBJECT_FILE, win32_file_close, nullptr);
    file->fd = fd;
    // Keeps the request, not the open flags: a read-only CREATE_ALWAYS has a descriptor open for
    // reading and writing, but WriteFile still denies access.
    file->access = desired_access;
    bool reports_existing =
        existed && (creation_disposition == CREATE_ALWAYS || creation_disposition == OPEN_ALWAYS);
    // The last error is set on success too; callers read it to learn whether CREATE_ALWAYS or
    // OPEN_ALWAYS found an existing file.
    SetLastError(reports_existing ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return (HANDLE)file;
}

// Reads from the current position until the request is filled or the file ends. A short count with
// TRUE therefore means end of file, and at the end itself the count is 0. Overlapped requests are
// refused.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytes_to_read, LPDWORD bytes_read,
              LPOVERLAPPED overlapped)
{
    struct win32_file *file = win32_file_from_handle(handle);
    // Cleared before the checks, so a refused call reports 0 bytes rather than an old value.
    if (bytes_read)
        *bytes_read = 0;
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped || (!buffer && bytes_to_read) || !(file->access & (GENERIC_READ | GENERIC_ALL)))
    {
        SetLastError(overlapped || !buffer ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD total = 0;
    while (total < bytes_to_read)
    {
        ssize_t got = read(file->fd, (char *)buffer + total, bytes_to_read - total);
        if (got < 0)
        {
            // A signal arrived before any data was moved, so the same part is requested again.
            if (errno == EINTR)
                continue;
            SetLastError(win32_error_from_errno(errno));
            // Earlier rounds have already moved the file position, so the caller is told how much
            // arrived before the error.
            if (bytes_read)
                *bytes_read = total;
            return FALSE;
        }
        if (got == 0)
            break;
        total += (DWORD)got;
    }
    if (bytes_read)
        *bytes_read = total;
    return TRUE;
}

// Repeats partial writes until all bytes are handed over, so TRUE means the full count was
// written. After an error the count tells how much went out first.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytes_to_write, LPDWORD bytes_written,
               LPOVERLAPPED overlapped)
{
    struct win32_file *file = win32_file_from_handle(handle);
    if (bytes_written)
        *bytes_written = 0;
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (overlapped || (!buffer && bytes_to_write) ||
        !(file->access & (GENERIC_WRITE | GENERIC_ALL)))
    {
        SetLastError(overlapped || !buffer ? ERROR_INVALID_PARAMETER : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    DWORD total = 0;
    while (total < bytes_to_write)
    {
        ssize_t put = write(file->fd, (const char *)buffer + total, bytes_to_write - total);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            SetLastError(win32_error_from_errno(errno));
            if (bytes_written)
                *bytes_written = total;
            return FALSE;
        }
        total += (DWORD)put;
    }
    if (bytes_written)
        *bytes_written = total;
    return TRUE;
}

// Adds the distance to a base and seeks to the absolute result. In a 100-byte file, FILE_END with
// -30 gives 70, while -101 gives -1 and ERROR_NEGATIVE_SEEK with the position unmoved. A target
// past the end is allowed and does not itself enlarge the file.
BOOL SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, LARGE_INTEGER *new_position,
                      DWORD move_method)
{
    struct win32_file *file = win32_file_from_handle(handle);
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    off_t base;
    switch (move_method)
    {
        case FILE_BEGIN:
            base = 0;
            break;
        case FILE_CURRENT:
            // A seek by zero reports the position without moving it; it fails for descriptors such
            // as pipes, which have none.
            base = lseek(file->fd, 0, SEEK_CUR);
            break;
        case FILE_END:
        {
            struct stat st;
            base = fstat(file->fd, &st) == 0 ? st.st_size : (off_t)-1;
            break;
        }
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
    if (base < 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return FALSE;
    }
    LONGLONG target;
    // The overflow check comes first, because a wrapped sum could look like a valid position.
    if (__builtin_add_overflow((LONGLONG)base, distance.QuadPart, &target) || target < 0)
    {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return FALSE;
    }
    off_t now = lseek(file->fd, (off_t)target, SEEK_SET);
    if (now < 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return FALSE;
    }
    if (new_position)
        new_position->QuadPart = now;
    return TRUE;
}

// Asks the descriptor, so the file position stays put; no particular access right is needed.
BOOL GetFileSizeEx(HANDLE handle, LARGE_INTEGER *size)
{
    struct win32_file *file = win32_file_from_handle(handle);
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!size)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct stat st;
    if (fstat(file->fd, &st) != 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return FALSE;
    }
    size->QuadPart = st.st_size;
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    struct win32_file *file = win32_file_from_handle(handle);
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(file->access & (GENERIC_WRITE | GENERIC_ALL)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // EINVAL and EROFS mean the descriptor does not support syncing, as with a pipe, and count as
    // success.
    if (fsync(file->fd) != 0 && errno != EINVAL && errno != EROFS)
    {
        SetLastError(win32_error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

// Cuts or extends the file to the current position, so callers seek first. An extended part reads
// as zeros, and the position itself does not move.
BOOL SetEndOfFile(HANDLE handle)
{
    struct win32_file *file = win32_file_from_handle(handle);
    if (!file)
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!(file->access & (GENERIC_WRITE | GENERIC_ALL)))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    off_t now = lseek(file->fd, 0, SEEK_CUR);
    if (now < 0 || ftruncate(file->fd, now) != 0)
    {
        SetLastError(win32_error_from_errno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileW(LPCWSTR file_name)
{
    char path[PATH_MAX];
    if (!file_name || !file_name[0])
    {
        SetLastError(file_name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32_path_to_utf8(file_name, path, sizeof(path)))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    struct stat st;
    // stat follows symbolic links, so a link to a folder is refused as well. For a link to a file,
    // unlink removes the link and not its target.
    if (stat(path, &st) == 0 && S_ISDIR(st.st_mode))
    {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (unlink(path) != 0)
    {
        SetLastError(win32_error_for_path(errno, path));
        return FALSE;
    }
    return TRUE;
}

// Creates the last folder of the path only. With "/a/b/c" and no "/a/b", the result is
// ERROR_PATH_NOT_FOUND. The security attributes are ignored; the process umask limits the 0777
// mode.
BOOL CreateDirectoryW(LPCWSTR path_name, LPSECURITY_ATTRIBUTES security)
{
    (void)security;
    char path[PATH_MAX];
    if (!path_name || !path_name[0])
    {
        SetLastError(path_name ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!win32_path_to_utf8(path_name, path, sizeof(path)))
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    if (mkdir(path, 0777) != 0)
    {
        int err = errno;
        // An existing file of that name gives ERROR_ALREADY_EXISTS just as an existing folder
        // does.
        SetLastError(err == EEXIST ? ERROR_ALREADY_EXISTS : win32_error_for_path(err, path));
        return FALSE;
    }
    return TRUE;
}
