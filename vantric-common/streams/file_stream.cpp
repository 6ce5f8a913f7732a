// File streams over the virtual file system.
#include <streams/file_stream.h>

#include <winrt/storage/vfs_uwp.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

// Wraps a file system handle with two flags. error_flag stays set until filestream_rewind, whereas
// a seek clears only eof_flag.
struct RFILE
{
    struct vexa_vfs_file_handle *hfile;
    bool error_flag;
    bool eof_flag;
};

// The stream owns the handle from here on, and filestream_close releases both.
RFILE *filestream_open(const char *path, unsigned mode, unsigned hints)
{
    struct vexa_vfs_file_handle *fp = vfs_uwp_file_open(path, mode, hints);
    if (!fp)
        return nullptr;
    RFILE *output = (RFILE *)malloc(sizeof(*output));
    if (!output)
    {
        // Without a stream to own it, the handle would leak here.
        vfs_uwp_file_close(fp);
        return nullptr;
    }
    output->hfile = fp;
    output->error_flag = false;
    output->eof_flag = false;
    return output;
}

int filestream_close(RFILE *stream)
{
    if (!stream)
        return -1;
    int output = vfs_uwp_file_close(stream->hfile);
    free(stream);
    return output;
}

// A read that comes back short marks the end of the file, even when it delivered some bytes.
// Reading exactly the remaining bytes does not: the flag appears only on the next read, which
// returns 0.
int64_t filestream_read(RFILE *stream, void *data, int64_t len)
{
    if (!stream || len < 0)
        return -1;
    int64_t output = vfs_uwp_file_read(stream->hfile, data, (uint64_t)len);
    if (output == -1)
    {
        stream->error_flag = true;
        // Setting the end flag on errors as well stops loops that test only filestream_eof, and
        // makes filestream_gets return null.
        stream->eof_flag = true;
    }
    else if (output < len)
        stream->eof_flag = true;
    return output;
}

int64_t filestream_write(RFILE *stream, const void *data, int64_t len)
{
    if (!stream || len < 0)
        return -1;
    int64_t output = vfs_uwp_file_write(stream->hfile, data, (uint64_t)len);
    if (output == -1)
        stream->error_flag = true;
    return output;
}

int64_t filestream_seek(RFILE *stream, int64_t offset, int seek_position)
{
    if (!stream)
        return -1;
    int64_t output = vfs_uwp_file_seek(stream->hfile, offset, seek_position);
    if (output == -1)
        stream->error_flag = true;
    stream->eof_flag = false;
    return output;
}

int64_t filestream_tell(RFILE *stream)
{
    if (!stream)
        return -1;
    int64_t output = vfs_uwp_file_tell(stream->hfile);
    if (output == -1)
        stream->error_flag = true;
    return output;
}

int64_t filestream_get_size(RFILE *stream)
{
    if (!stream)
        return -1;
    int64_t output = vfs_uwp_file_size(stream->hfile);
    if (output == -1)
        stream->error_flag = true;
    return output;
}

// The flags are cleared after the seek, since a failing seek sets error_flag.
void filestream_rewind(RFILE *stream)
{
    if (!stream)
        return;
    filestream_seek(stream, 0, FILESTREAM_SEEK_START);
    stream->error_flag = false;
    stream->eof_flag = false;
}

int filestream_flush(RFILE *stream)
{
    if (!stream)
        return -1;
    int output = vfs_uwp_file_flush(stream->hfile);
    if (output == -1)
        stream->error_flag = true;
    return output;
}

int64_t filestream_truncate(RFILE *stream, int64_t length)
{
    if (!stream)
        return -1;
    int64_t output = vfs_uwp_file_truncate(stream->hfile, length);
    if (output == -1)
        stream->error_flag = true;
    return output;
}

const char *filestream_get_path(RFILE *stream)
{
    return stream ? vfs_uwp_file_get_path(stream->hfile) : nullptr;
}

bool filestream_eof(RFILE *stream)
{
    return stream && stream->eof_flag;
}

bool filestream_error(RFILE *stream)
{
    return stream && stream->error_flag;
}

int filestream_getc(RFILE *stream)
{
    unsigned char c = 0;
    if (!stream)
        return -1;
    // The unsigned char keeps a 0xFF byte, returned as 255, apart from -1.
    if (filestream_read(stream, &c, 1) == 1)
        return (int)c;
    return -1;
}

// Keeps the newline, so a line without one was either cut at len - 1 characters or is the last in
// the file.
char *filestream_gets(RFILE *stream, char *s, size_t len)
{
    if (!stream || !s || len == 0)
        return nullptr;
    size_t n = 0;
    while (n + 1 < len)
    {
        int c = filestream_getc(stream);
        if (c == -1)
            break;
        s[n++] = (char)c;
        if (c == '\n')
            break;
    }
    s[n] = '\0';
    if (n == 0 && filestream_eof(stream))
        return nullptr;
    return s;
}

// Returns a line of whatever length without its newline, in memory the caller frees. At the end of
// the file it gives an empty string, not null, so a loop has to ask filestream_eof when to stop.
char *filestream_getline(RFILE *stream)
{
    if (!stream)
        return nullptr;
    size_t cur_size = 8;
    size_t idx = 0;
    // cur_size leaves out the terminator, so one byte more is allocated here and at each growth:
    // 9, 17, 33.
    char *line = (char *)malloc(cur_size + 1);
    if (!line)
        return nullptr;
    for (;;)
    {
        int in = filestream_getc(stream);
        if (in == -1 || in == '\n')
            break;
        if (idx == cur_size)
        {
            cur_size *= 2;
            // A separate pointer keeps the old block reachable, as realloc does not free it on
            // failure.
            char *grown = (char *)realloc(line, cur_size + 1);
            if (!grown)
            {
                free(line);
                return nullptr;
            }
            line = grown;
        }
        line[idx++] = (char)in;
    }
    line[idx] = '\0';
    return line;
}

int filestream_putc(RFILE *stream, int c)
{
    char uc = (char)c;
    if (!stream)
        return -1;
    if (filestream_write(stream, &uc, 1) != 1)
        return -1;
    return c;
}

int filestream_vprintf(RFILE *stream, const char *format, va_list args)
{
    if (!stream || !format)
        return -1;
    char buffer[FILESTREAM_PRINTF_MAX];
    int num_chars = vsnprintf(buffer, sizeof(buffer), format, args);
    if (num_chars < 0)
        return -1;
    if (num_chars == 0)
        return 0;
    // vsnprintf reports the length the full text needs; what goes to the file is the part that
    // fitted, without the NUL.
    if (num_chars >= (int)sizeof(buffer))
        num_chars = (int)sizeof(buffer) - 1;
    int64_t written = filestream_write(stream, buffer, num_chars);
    if (written != num_chars)
    {
        stream->error_flag = true;
        return -1;
    }
    return num_chars;
}

int filestream_printf(RFILE *stream, const char *format, ...)
{
    va_list vl;
    va_start(vl, format);
    int result = filestream_vprintf(stream, format, vl);
    va_end(vl);
    return result;
}

// Tells whether the path can be opened for reading, so a file that exists but cannot be opened
// counts as absent.
bool filestream_exists(const char *path)
{
    if (!path || !*path)
        return false;
    RFILE *dummy = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!dummy)
        return false;
    filestream_close(dummy);
    return true;
}

int filestream_delete(const char *path)
{
    return vfs_uwp_file_remove(path);
}

int filestream_rename(const char *old_path, const char *new_path)
{
    return vfs_uwp_file_rename(old_path, new_path);
}

// Returns 1 on success and 0 on failure. The caller frees *buf; with a null buf the contents are
// read and dropped, which still yields the length.
int filestream_read_file(const char *path, void **buf, int64_t *len)
{
    RFILE *file = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!file)
    {
        if (buf)
            *buf = nullptr;
        return 0;
    }
    int64_t content_buf_size = filestream_get_size(file);
    char *content_buf = nullptr;
    int64_t ret = -1;
    if (content_buf_size >= 0 && (uint64_t)content_buf_size < SIZE_MAX)
        content_buf = (char *)malloc((size_t)content_buf_size + 1);
    if (content_buf)
        ret = filestream_read(file, content_buf, content_buf_size);
    if (ret < 0)
    {
        filestream_close(file);
        free(content_buf);
        if (len)
            *len = -1;
        if (buf)
            *buf = nullptr;
        return 0;
    }
    filestream_close(file);
    // Placed at the count really read, which may be below the size asked for; the extra byte
    // allocated above makes room for it.
    content_buf[ret] = '\0';
    if (buf)
        *buf = content_buf;
    else
        free(content_buf);
    if (len)
        *len = ret;
    return 1;
}

/* path with suffix added to its last component; that component is shortened (on a character
 * boundary) when it would pass the file system's name limit. */
static bool path_with_suffix(const char *path, const char *suffix, char *out, size_t size)
{
    size_t suffix_len = strlen(suffix);
    const char *slash = strrchr(path, '/');
    // Includes the slash, so only the last component is shortened and the result stays in the same
    // directory.
    size_t dir_len = slash ? (size_t)(slash + 1 - path) : 0;
    size_t name_len = strlen(path + dir_len);
    const size_t name_max = NAME_MAX;
    if (name_len + suffix_len > name_max)
    {
        // With a limit of 255, a 250 byte name and a 20 byte suffix, 235 bytes of the name are
        // kept.
        name_len = name_max > suffix_len ? name_max - suffix_len : 0;
        // Looks at the first byte to be cut off. If it is a UTF-8 continuation byte (10xxxxxx),
        // the cut would split a character, so it moves back to that character's lead byte and
        // drops it whole.
        while (name_len > 0 && ((unsigned char)path[dir_len + name_len] & 0xC0) == 0x80)
            name_len--;
    }
    int n = snprintf(out, size, "%.*s%.*s%s", (int)dir_len, path, (int)name_len, path + dir_len,
                     suffix);
    // snprintf returns the length it needed, so a value of size or more means that the path was
    // truncated.
    return n >= 0 && (size_t)n < size;
}

// The process id keeps names of different processes apart, the counter those of one process, also
// between threads as it is atomic. Nothing is created; the caller opens the name.
bool filestream_temp_path(const char *path, char *out, size_t size)
{
    static std::atomic<unsigned> temp_counter{0};
    if (!path || !*path || !out || size == 0)
        return false;
    /* A name that only just fits the limit must not make the temporary name fail to open. */
    char suffix[48];
    snprintf(suffix, sizeof(suffix), ".%ld.%u.tmp", (long)getpid(), temp_counter++);
    return path_with_suffix(path, suffix, out, size);
}

bool filestream_aside_path(const char *path, char *out, size_t size)
{
    /* Two files kept aside in one second get names of their own: the second rename must not
     * replace the first copy. */
    static std::atomic<unsigned> aside_counter{0};
    if (!path || !*path || !out || size == 0)
        return false;
    time_t now = time(nullptr);
    struct tm tm_now;
    localtime_r(&now, &tm_now);
    char stamp[32];
    strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &tm_now);
    char suffix[64];
    snprintf(suffix, sizeof(suffix), ".%s.%ld.%u.bad", stamp, (long)getpid(), aside_counter++);
    return path_with_suffix(path, suffix, out, size);
}

bool filestream_write_file(const char *path, const void *data, int64_t size)
{
    return filestream_write_file_status(path, data, size, nullptr);
}

// Replaces a file as a whole: the data goes to a temporary file, which is renamed over the target
// only when each step before succeeded. The status is FILESTREAM_READ_FAILED for bad arguments and
// for a failure in writing, too.
bool filestream_write_file_status(const char *path, const void *data, int64_t size,
                                  enum filestream_status *status)
{
    enum filestream_status dummy;
    if (!status)
        status = &dummy;
    *status = FILESTREAM_READ_FAILED;
    if (!path || !*path || size < 0 || (!data && size))
        return false;
    char target[PATH_MAX];
    int mode = -1;
    *status = filestream_replace_target(path, target, sizeof(target), &mode);
    if (*status != FILESTREAM_OK)
        return false;
    *status = FILESTREAM_READ_FAILED;
    /* A unique name beside the target, so that the rename stays on one file system and an
     * interrupted write never replaces the old file with a partial one. */
    size_t tmp_len = strlen(target) + 48;
    char *tmp_path = (char *)malloc(tmp_len);
    if (!tmp_path)
        return false;
    bool ok = false;
    RFILE *file = filestream_temp_path(target, tmp_path, tmp_len)
                      ? filestream_open(tmp_path, FILESTREAM_ACCESS_WRITE, FILESTREAM_HINT_NONE)
                      : nullptr;
    if (file)
    {
        int64_t written = filestream_write(file, data, size);
        bool flushed = filestream_flush(file) == 0;
        // Written, flushed and closed are each evaluated without short-circuiting, so the file is
        // closed even after a failed write, and an error reported only at the close still prevents
        // the rename.
        bool closed = filestream_close(file) == 0;
        /* The new file keeps the permissions of the one it replaces. */
        bool kept = mode < 0 || chmod(tmp_path, (mode_t)mode) == 0;
        ok = written == size && flushed && closed && kept &&
             filestream_rename(tmp_path, target) == 0;
        if (!ok)
            filestream_delete(tmp_path);
    }
    free(tmp_path);
    if (ok)
        *status = FILESTREAM_OK;
    return ok;
}

// The phrases are written to follow a file name in a message, as in "x.cfg is read-only".
const char *filestream_status_text(enum filestream_status status)
{
    switch (status)
    {
        case FILESTREAM_OK:
            return "was read";
        case FILESTREAM_MISSING:
            return "cannot be opened";
        case FILESTREAM_NOT_REGULAR:
            return "is not a regular file";
        case FILESTREAM_TOO_LARGE:
            return "is larger than such a file may be";
        case FILESTREAM_READ_FAILED:
            return "could not be read";
        case FILESTREAM_READ_ONLY:
            return "is read-only";
    }
    // Reached only for a value outside the cases above. Without a default label, compilers can
    // warn when a new status is not handled.
    return "cannot be used";
}

/* path with '\' turned into '/', or false when it does not fit. */
static bool filestream_native(const char *path, char *out, size_t size)
{
    if (!path || !*path || strlen(path) >= size)
        return false;
    size_t i = 0;
    for (; path[i]; i++)
        out[i] = path[i] == '\\' ? '/' : path[i];
    out[i] = '\0';
    return true;
}

// Examines the path without opening it. FILESTREAM_MISSING also covers a path that is too long or
// that stat cannot reach, and a max_size of 0 or less means no limit.
enum filestream_status filestream_check_path(const char *path, int64_t max_size)
{
    char native[PATH_MAX];
    struct stat st;
    if (!filestream_native(path, native, sizeof(native)) || stat(native, &st) != 0)
        return FILESTREAM_MISSING;
    if (!S_ISREG(st.st_mode))
        return FILESTREAM_NOT_REGULAR;
    if (max_size > 0 && (int64_t)st.st_size > max_size)
        return FILESTREAM_TOO_LARGE;
    return FILESTREAM_OK;
}

RFILE *filestream_open_checked(const char *path, int64_t max_size, enum filestream_status *status)
{
    enum filestream_status dummy;
    if (!status)
        status = &dummy;
    /* The file system's open refuses what is not a regular file, without waiting on it. */
    RFILE *file = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!file)
    {
        *status = errno == VFS_UWP_ENOTREG || errno == EISDIR ? FILESTREAM_NOT_REGULAR
                                                              : FILESTREAM_MISSING;
        return nullptr;
    }
    // An unknown size of -1 passes this test, so a caller that needs a firm limit must also count
    // while reading, as filestream_read_file_limited does.
    if (max_size > 0 && filestream_get_size(file) > max_size)
    {
        filestream_close(file);
        *status = FILESTREAM_TOO_LARGE;
        return nullptr;
    }
    *status = FILESTREAM_OK;
    return file;
}

int filestream_read_file_limited(const char *path, int64_t max_size, void **buf, int64_t *len,
                                 enum filestream_status *status)
{
    enum filestream_status dummy;
    if (!status)
        status = &dummy;
    if (buf)
        *buf = nullptr;
    // Zero or less means no limit of the caller's own. The cap at a quarter of the range keeps
    // max_size + 1 and the doubled buffer size below from overflowing.
    if (max_size <= 0 || max_size > INT64_MAX / 4)
        max_size = INT64_MAX / 4;
    RFILE *file = filestream_open_checked(path, max_size, status);
    if (!file)
        return 0;
    /* Read to the end, one byte past the limit at most: a file that grew since it was opened is
     * told apart, and one whose size the file system does not give (procfs) is read whole. */
    int64_t size = filestream_get_size(file);
    // The spare byte lets a file of the expected size end without growing the buffer: for 100
    // bytes, cap is 101, the first read gets 100 and the second gets 0.
    size_t cap = size > 0 ? (size_t)size + 1 : 4096;
    if ((int64_t)cap > max_size + 1)
        cap = (size_t)max_size + 1;
    char *data = (char *)malloc(cap + 1);
    size_t got = 0;
    *status = data ? FILESTREAM_OK : FILESTREAM_READ_FAILED;
    while (*status == FILESTREAM_OK)
    {
        if (got == cap)
        {
            // cap never exceeds max_size + 1, so a full buffer means either that it must grow or
            // that the file is over the limit. With a limit of 100, the 101st byte proves it too
            // large.
            if ((int64_t)got > max_size)
            {
                *status = FILESTREAM_TOO_LARGE;
                break;
            }
            // Doubles up to one byte past the limit: for a limit of 10000 and an unknown size, cap
            // goes 4096, 8192, 10001.
            size_t grown_cap = (int64_t)(cap * 2) > max_size + 1 ? (size_t)max_size + 1 : cap * 2;
            // The byte beyond cap is kept for the terminator written at the end.
            char *grown = (char *)realloc(data, grown_cap + 1);
            if (!grown)
            {
                *status = FILESTREAM_READ_FAILED;
                break;
            }
            data = grown;
            cap = grown_cap;
        }
        int64_t n = filestream_read(file, data + got, (int64_t)(cap - got));
        if (n < 0)
            *status = FILESTREAM_READ_FAILED;
        else if (n == 0)
            break;
        else
            got += (size_t)n;
    }
    filestream_close(file);
    if (*status != FILESTREAM_OK)
    {
        free(data);
        if (len)
            *len = -1;
        return 0;
    }
    data[got] = '\0';
    if (buf)
        *buf = data;
    else
        free(data);
    if (len)
        *len = (int64_t)got;
    return 1;
}

bool filestream_get_identity(RFILE *stream, uint64_t *device, uint64_t *inode)
{
    return stream && vfs_uwp_file_identity(stream->hfile, device, inode);
}

/* The final target of a chain of symbolic links, also when it does not exist yet (a dangling
 * link names the file a write creates). False for a loop or a name too long. */
static bool filestream_follow_links(const char *path, std::string &out)
{
    std::string cur = path;
    // The fixed number of hops is what ends a loop of links: after 40 of them the function gives
    // up and returns false.
    for (int hops = 0; hops < 40; hops++)
    {
        struct stat lst;
        // A path that lstat cannot find ends the chain just like an ordinary file, which is how a
        // dangling link yields the name to create.
        if (lstat(cur.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode))
        {
            out = cur;
            return true;
        }
        char link[PATH_MAX];
        // readlink adds no terminator, so one byte is held back for it.
        ssize_t n = readlink(cur.c_str(), link, sizeof(link) - 1);
        if (n <= 0)
            return false;
        link[n] = '\0';
        if (link[0] == '/')
            cur = link;
        else
        {
            size_t slash = cur.find_last_of('/');
            // A relative link counts from the directory of the link itself: /x/a pointing to b
            // becomes /x/b.
            cur = (slash == std::string::npos ? std::string() : cur.substr(0, slash + 1)) + link;
        }
        if (cur.size() >= PATH_MAX)
            return false;
    }
    return false;
}

// Finds the file a write to path should replace and checks that it may be. FILESTREAM_OK with
// *mode at -1 means that nothing is there yet; otherwise *mode holds the permission bits to carry
// over. The write bits are tested besides access because access lets root write to a file that has
// none.
enum filestream_status filestream_replace_target(const char *path, char *target, size_t size,
                                                 int *mode)
{
    if (mode)
        *mode = -1;
    char native[PATH_MAX];
    std::string resolved;
    if (!filestream_native(path, native, sizeof(native)) ||
        !filestream_follow_links(native, resolved) || resolved.size() >= size)
        return FILESTREAM_MISSING;
    memcpy(target, resolved.c_str(), resolved.size() + 1);
    struct stat st;
    // Only ENOENT means that the file can be created. Other errors, such as a directory that may
    // not be searched, leave its state unknown and are refused.
    if (stat(target, &st) != 0)
        return errno == ENOENT ? FILESTREAM_OK : FILESTREAM_MISSING;
    if (!S_ISREG(st.st_mode))
        return FILESTREAM_NOT_REGULAR;
    /* A file the user marked read-only is kept: a write through a temporary file would replace
     * it all the same (and drop the mark). */
    if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target, W_OK) != 0)
        return FILESTREAM_READ_ONLY;
    if (mode)
        *mode = (int)(st.st_mode & 07777);
    return FILESTREAM_OK;
}

// CRC-32 of at most the first 64 MiB, read as 64 blocks of 1 MiB; what follows does not affect the
// result. It returns 0 when the file cannot be opened or read, which is also the value for an
// empty file.
uint32_t file_crc32(const char *path)
{
    const size_t block = 1024 * 1024;
    RFILE *file = filestream_open(path, FILESTREAM_ACCESS_READ, FILESTREAM_HINT_NONE);
    if (!file)
        return 0;
    unsigned char *buf = (unsigned char *)malloc(block);
    if (!buf)
    {
        filestream_close(file);
        return 0;
    }
    // With a null buffer zlib returns the starting value for a running checksum.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (int i = 0; i < 64; i++)
    {
        int64_t got = filestream_read(file, buf, (int64_t)block);
        if (got < 0)
        {
            crc = 0;
            break;
        }
        crc = crc32(crc, buf, (uInt)got);
        // A short read ends the loop. A file of exactly 2 MiB takes a third read that returns 0
        // bytes, and these leave the checksum unchanged.
        if (filestream_eof(file))
            break;
    }
    free(buf);
    filestream_close(file);
    return (uint32_t)crc;
}
