// The virtual file system over POSIX files and directories. Each operation uses the plain file
// calls on the path unless the storage provider refuses it with access denied; then the path is
// reached through the storage lookup (a picked folder that contains it, or the access prompt).
#include <winrt/storage/app_dirs.h>
#include <winrt/storage/storage_access.h>
#include <winrt/storage/vfs_uwp.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#define VFS_UWP_READ_BUFFER 16384

struct vexa_vfs_file_handle
{
    int fd;
    unsigned mode;
    char *path;
    /* Read-ahead: bytes [buf_pos, buf_len) of buf lie in front of the descriptor's position. */
    unsigned char *buf;
    size_t buf_pos;
    size_t buf_len;
};

struct vfs_uwp_dir_entry
{
    std::string name;
    bool is_dir;
};

/* The entries present when the listing was opened. */
struct vexa_vfs_dir_handle
{
    std::vector<vfs_uwp_dir_entry> entries;
    size_t next;
    const vfs_uwp_dir_entry *current;
};

using winrt_task::wait_for_platform_task;

/* Whether the storage lookup reaches a refused path: as a folder, a file, or either. */
enum vfs_uwp_item
{
    VFS_UWP_FOLDER,
    VFS_UWP_FILE,
    VFS_UWP_ANY
};

static bool vfs_uwp_storage_reaches(const std::string &path, vfs_uwp_item kind)
{
    if (kind == VFS_UWP_ANY)
        return !winrt_storage::locate_storage_item(path).empty();
    return !wait_for_platform_task<std::string>(
                [&]
                {
                    return kind == VFS_UWP_FOLDER ? winrt_storage::locate_storage_folder(path)
                                                  : winrt_storage::locate_storage_file(path);
                },
                "")
                .empty();
}

/* The folder part of a path ("/" for a file at the root, "." for a bare name). */
static std::string vfs_uwp_parent(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/* The plain calls may be used on path, or the storage lookup reaches it. */
static bool vfs_uwp_reachable(const char *native, vfs_uwp_item kind, bool parent)
{
    std::string path = native;
    if (!winrt_storage::storage_access_denied(path))
        return true;
    return vfs_uwp_storage_reaches(parent ? vfs_uwp_parent(path) : path, kind);
}

/* A copy of path with '\' turned into '/'; null for a null or empty path or a path too long. */
static char *vfs_uwp_native_path(const char *path)
{
    if (!path || !path[0])
        return nullptr;
    size_t len = strlen(path);
    if (len >= PATH_MAX)
        return nullptr;
    char *copy = (char *)malloc(len + 1);
    if (!copy)
        return nullptr;
    for (size_t i = 0; i <= len; i++)
        copy[i] = path[i] == '\\' ? '/' : path[i];
    return copy;
}

/* Gives the read-ahead back so that the descriptor stands at the stream's position. */
static bool vfs_uwp_drop_read_ahead(struct vexa_vfs_file_handle *stream)
{
    size_t ahead = stream->buf_len - stream->buf_pos;
    stream->buf_pos = stream->buf_len = 0;
    if (ahead == 0)
        return true;
    return lseek(stream->fd, -(off_t)ahead, SEEK_CUR) >= 0;
}

struct vexa_vfs_file_handle *vfs_uwp_file_open(const char *path, unsigned mode, unsigned hints)
{
    (void)hints;
    uwp_app_dirs_init();
    if (!(mode & (VFS_UWP_ACCESS_READ | VFS_UWP_ACCESS_WRITE)))
        return nullptr;
    char *native = vfs_uwp_native_path(path);
    if (!native)
        return nullptr;
    size_t native_len = strlen(native);
    /* A path ending in a separator names no file; a refused path needs its folder reachable. */
    if (native[native_len - 1] == '/' || !vfs_uwp_reachable(native, VFS_UWP_FOLDER, true))
    {
        free(native);
        return nullptr;
    }

    int flags = O_CLOEXEC;
    if (mode & VFS_UWP_ACCESS_WRITE)
    {
        flags |= (mode & VFS_UWP_ACCESS_READ) ? O_RDWR : O_WRONLY;
        flags |= O_CREAT;
        if (!(mode & VFS_UWP_ACCESS_UPDATE_EXISTING))
            flags |= O_TRUNC;
    }
    else
        flags |= O_RDONLY | O_NONBLOCK; /* a FIFO without a writer must not hold the open */

    int fd = open(native, flags, 0666);
    struct stat st;
    /* A read takes only a regular file: a FIFO, device or socket named by a path could hold a
     * read forever (a pipe whose writer never writes) or never end (/dev/zero). */
    bool stated = fd >= 0 && fstat(fd, &st) == 0;
    if (fd >= 0 && (!stated || S_ISDIR(st.st_mode) ||
                    (!(mode & VFS_UWP_ACCESS_WRITE) && !S_ISREG(st.st_mode))))
    {
        int err = !stated ? EIO : S_ISDIR(st.st_mode) ? EISDIR : VFS_UWP_ENOTREG;
        close(fd);
        fd = -1;
        errno = err;
    }
    /* Reads block as usual again (a regular file never blocks). */
    int fd_flags = fd >= 0 && (flags & O_NONBLOCK) ? fcntl(fd, F_GETFL) : 0;
    if (fd >= 0 && (flags & O_NONBLOCK) &&
        (fd_flags < 0 || fcntl(fd, F_SETFL, fd_flags & ~O_NONBLOCK) != 0))
    {
        close(fd);
        fd = -1;
    }
    struct vexa_vfs_file_handle *stream = nullptr;
    if (fd >= 0)
        stream = (struct vexa_vfs_file_handle *)calloc(1, sizeof(*stream));
    if (!stream)
    {
        int err = errno;
        if (fd >= 0)
            close(fd);
        free(native);
        errno = err;
        return nullptr;
    }
    stream->fd = fd;
    stream->mode = mode;
    stream->path = native;
    return stream;
}

int vfs_uwp_file_close(struct vexa_vfs_file_handle *stream)
{
    if (!stream)
        return -1;
    int result = close(stream->fd) == 0 ? 0 : -1;
    free(stream->buf);
    free(stream->path);
    free(stream);
    return result;
}

int64_t vfs_uwp_file_size(struct vexa_vfs_file_handle *stream)
{
    if (!stream)
        return -1;
    struct stat st;
    if (fstat(stream->fd, &st) != 0)
        return 0;
    return (int64_t)st.st_size;
}

int64_t vfs_uwp_file_tell(struct vexa_vfs_file_handle *stream)
{
    if (!stream)
        return -1;
    off_t pos = lseek(stream->fd, 0, SEEK_CUR);
    if (pos < 0)
        return -1;
    return (int64_t)pos - (int64_t)(stream->buf_len - stream->buf_pos);
}

int64_t vfs_uwp_file_seek(struct vexa_vfs_file_handle *stream, int64_t offset, int origin)
{
    if (!stream)
        return -1;
    int64_t base;
    switch (origin)
    {
        case VFS_UWP_SEEK_START:
            base = 0;
            break;
        case VFS_UWP_SEEK_CURRENT:
            base = vfs_uwp_file_tell(stream);
            break;
        case VFS_UWP_SEEK_END:
        {
            struct stat st;
            base = fstat(stream->fd, &st) == 0 ? (int64_t)st.st_size : -1;
            break;
        }
        default:
            return -1;
    }
    int64_t target;
    if (base < 0 || __builtin_add_overflow(base, offset, &target) || target < 0)
        return -1;
    stream->buf_pos = stream->buf_len = 0;
    off_t now = lseek(stream->fd, (off_t)target, SEEK_SET);
    return now < 0 ? -1 : (int64_t)now;
}

int64_t vfs_uwp_file_read(struct vexa_vfs_file_handle *stream, void *buf, uint64_t len)
{
    if (!stream || (!buf && len) || !(stream->mode & VFS_UWP_ACCESS_READ))
        return -1;
    if (len > (uint64_t)INT64_MAX)
        len = (uint64_t)INT64_MAX;
    unsigned char *out = (unsigned char *)buf;
    uint64_t done = 0;

    /* Serve from the read-ahead first. */
    size_t ahead = stream->buf_len - stream->buf_pos;
    if (ahead)
    {
        size_t take = len < ahead ? (size_t)len : ahead;
        memcpy(out, stream->buf + stream->buf_pos, take);
        stream->buf_pos += take;
        done += take;
        if (stream->buf_pos == stream->buf_len)
            stream->buf_pos = stream->buf_len = 0;
    }
    while (done < len)
    {
        uint64_t want = len - done;
        /* Small reads fill the read-ahead; large ones go straight to the caller. */
        if (want < VFS_UWP_READ_BUFFER)
        {
            if (!stream->buf)
            {
                stream->buf = (unsigned char *)malloc(VFS_UWP_READ_BUFFER);
                if (!stream->buf)
                    return done ? (int64_t)done : -1;
            }
            ssize_t got = read(stream->fd, stream->buf, VFS_UWP_READ_BUFFER);
            if (got < 0)
            {
                if (errno == EINTR)
                    continue;
                return done ? (int64_t)done : -1;
            }
            if (got == 0)
                break;
            size_t take = (size_t)got < want ? (size_t)got : (size_t)want;
            memcpy(out + done, stream->buf, take);
            done += take;
            stream->buf_pos = take;
            stream->buf_len = (size_t)got;
            if (stream->buf_pos == stream->buf_len)
                stream->buf_pos = stream->buf_len = 0;
            continue;
        }
        size_t chunk = want > (uint64_t)SSIZE_MAX ? (size_t)SSIZE_MAX : (size_t)want;
        ssize_t got = read(stream->fd, out + done, chunk);
        if (got < 0)
        {
            if (errno == EINTR)
                continue;
            return done ? (int64_t)done : -1;
        }
        if (got == 0)
            break;
        done += (uint64_t)got;
    }
    return (int64_t)done;
}

int64_t vfs_uwp_file_write(struct vexa_vfs_file_handle *stream, const void *buf, uint64_t len)
{
    if (!stream || (!buf && len) || !(stream->mode & VFS_UWP_ACCESS_WRITE))
        return -1;
    if (!vfs_uwp_drop_read_ahead(stream))
        return -1;
    if (len > (uint64_t)INT64_MAX)
        len = (uint64_t)INT64_MAX;
    const unsigned char *in = (const unsigned char *)buf;
    uint64_t done = 0;
    while (done < len)
    {
        uint64_t want = len - done;
        size_t chunk = want > (uint64_t)SSIZE_MAX ? (size_t)SSIZE_MAX : (size_t)want;
        ssize_t put = write(stream->fd, in + done, chunk);
        if (put < 0)
        {
            if (errno == EINTR)
                continue;
            return done ? (int64_t)done : -1;
        }
        done += (uint64_t)put;
    }
    return (int64_t)done;
}

int vfs_uwp_file_flush(struct vexa_vfs_file_handle *stream)
{
    if (!stream)
        return -1;
    /* Writes go straight to the descriptor, so nothing is held back here; a written file is
     * flushed to the device, so that a file renamed into place afterwards is whole. */
    if (!(stream->mode & VFS_UWP_ACCESS_WRITE))
        return 0;
    return fsync(stream->fd) == 0 ? 0 : -1;
}

int64_t vfs_uwp_file_truncate(struct vexa_vfs_file_handle *stream, int64_t length)
{
    if (!stream || length < 0 || !(stream->mode & VFS_UWP_ACCESS_WRITE))
        return -1;
    if (!vfs_uwp_drop_read_ahead(stream))
        return -1;
    if (ftruncate(stream->fd, (off_t)length) != 0)
        return -1;
    /* A position beyond the new end is left at the end. */
    off_t pos = lseek(stream->fd, 0, SEEK_CUR);
    if (pos > (off_t)length && lseek(stream->fd, (off_t)length, SEEK_SET) < 0)
        return -1;
    return 0;
}

bool vfs_uwp_file_identity(struct vexa_vfs_file_handle *stream, uint64_t *device, uint64_t *inode)
{
    struct stat st;
    if (!stream || fstat(stream->fd, &st) != 0)
        return false;
    if (device)
        *device = (uint64_t)st.st_dev;
    if (inode)
        *inode = (uint64_t)st.st_ino;
    return true;
}

const char *vfs_uwp_file_get_path(struct vexa_vfs_file_handle *stream)
{
    return stream ? stream->path : nullptr;
}

int vfs_uwp_file_remove(const char *path)
{
    char *native = vfs_uwp_native_path(path);
    if (!native)
        return -1;
    struct stat st;
    int result = -1;
    /* Folders are never removed here. */
    if (vfs_uwp_reachable(native, VFS_UWP_FILE, false) && stat(native, &st) == 0 &&
        !S_ISDIR(st.st_mode))
        result = unlink(native) == 0 ? 0 : -1;
    free(native);
    return result;
}

int vfs_uwp_file_rename(const char *old_path, const char *new_path)
{
    char *from = vfs_uwp_native_path(old_path);
    char *to = vfs_uwp_native_path(new_path);
    int result = -1;
    /* The new path needs a name (no trailing separator). */
    if (from && to && to[strlen(to) - 1] != '/' && vfs_uwp_reachable(from, VFS_UWP_FILE, false) &&
        vfs_uwp_reachable(to, VFS_UWP_FOLDER, true))
        result = rename(from, to) == 0 ? 0 : -1;
    free(from);
    free(to);
    return result;
}

int vfs_uwp_stat(const char *path, int32_t *size)
{
    char *native = vfs_uwp_native_path(path);
    if (!native)
        return 0;
    if (!vfs_uwp_reachable(native, VFS_UWP_ANY, false))
    {
        free(native);
        return 0;
    }
    struct stat st;
    int rc = stat(native, &st);
    free(native);
    if (rc != 0)
        return 0;
    bool is_dir = S_ISDIR(st.st_mode);
    if (size)
    {
        if (is_dir)
            *size = 0;
        else
            *size = st.st_size > INT32_MAX ? INT32_MAX : (int32_t)st.st_size;
    }
    return VFS_UWP_STAT_VALID | (is_dir ? VFS_UWP_STAT_DIRECTORY : 0);
}

bool vfs_uwp_regular_file(const char *path, int64_t *size)
{
    char *native = vfs_uwp_native_path(path);
    if (!native)
        return false;
    if (!vfs_uwp_reachable(native, VFS_UWP_ANY, false))
    {
        free(native);
        return false;
    }
    struct stat st;
    int rc = stat(native, &st);
    free(native);
    if (rc != 0 || !S_ISREG(st.st_mode))
        return false;
    if (size)
        *size = (int64_t)st.st_size;
    return true;
}

int vfs_uwp_mkdir(const char *dir)
{
    char *native = vfs_uwp_native_path(dir);
    if (!native)
        return -1;
    size_t len = strlen(native);
    while (len > 1 && native[len - 1] == '/')
        native[--len] = '\0';
    if (!vfs_uwp_reachable(native, VFS_UWP_FOLDER, true))
    {
        free(native);
        return -1;
    }
    int result = 0;
    if (mkdir(native, 0777) != 0)
        result = errno == EEXIST ? -2 : -1;
    free(native);
    return result;
}

struct vexa_vfs_dir_handle *vfs_uwp_opendir(const char *dir, bool include_hidden)
{
    char *native = vfs_uwp_native_path(dir);
    if (!native)
        return nullptr;
    DIR *d = vfs_uwp_reachable(native, VFS_UWP_FOLDER, false) ? opendir(native) : nullptr;
    free(native);
    if (!d)
        return nullptr;
    struct vexa_vfs_dir_handle *handle = new (std::nothrow) vexa_vfs_dir_handle();
    if (!handle)
    {
        closedir(d);
        return nullptr;
    }
    handle->next = 0;
    handle->current = nullptr;
    /* A bounded walk; hidden entries on this platform are those whose names begin with a dot. */
    for (size_t n = 0; n < 1000000; n++)
    {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        if (!include_hidden && e->d_name[0] == '.')
            continue;
        bool is_dir = e->d_type == DT_DIR;
        if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK)
        {
            /* Links and file systems without entry types: ask the entry itself. */
            struct stat st;
            is_dir = fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        try
        {
            handle->entries.push_back({e->d_name, is_dir});
        }
        catch (const std::bad_alloc &)
        {
            break;
        }
    }
    closedir(d);
    return handle;
}

bool vfs_uwp_readdir(struct vexa_vfs_dir_handle *dirstream)
{
    if (!dirstream)
        return false;
    if (dirstream->next >= dirstream->entries.size())
    {
        dirstream->current = nullptr;
        return false;
    }
    dirstream->current = &dirstream->entries[dirstream->next++];
    return true;
}

const char *vfs_uwp_dirent_get_name(struct vexa_vfs_dir_handle *dirstream)
{
    if (!dirstream || !dirstream->current)
        return nullptr;
    return dirstream->current->name.c_str();
}

bool vfs_uwp_dirent_is_dir(struct vexa_vfs_dir_handle *dirstream)
{
    return dirstream && dirstream->current && dirstream->current->is_dir;
}

int vfs_uwp_closedir(struct vexa_vfs_dir_handle *dirstream)
{
    if (!dirstream)
        return -1;
    delete dirstream;
    return 0;
}
