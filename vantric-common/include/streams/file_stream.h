/* File streams over the virtual file system: byte, line and formatted I/O with error and
 * end-of-file flags, and whole-file reading and writing. */
#ifndef QV_STREAMS_FILE_STREAM_H
#define QV_STREAMS_FILE_STREAM_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

/* Access modes and seek origins, as the VFS interprets them. */
#define FILESTREAM_ACCESS_READ 1u
#define FILESTREAM_ACCESS_WRITE 2u
#define FILESTREAM_ACCESS_READ_WRITE 3u
#define FILESTREAM_ACCESS_UPDATE_EXISTING 4u
#define FILESTREAM_HINT_NONE 0u
#define FILESTREAM_SEEK_START 0
#define FILESTREAM_SEEK_CURRENT 1
#define FILESTREAM_SEEK_END 2

/* The area that formatted writes are made in: at most FILESTREAM_PRINTF_MAX - 1 bytes of text. */
#define FILESTREAM_PRINTF_MAX 8192

    typedef struct RFILE RFILE;

    RFILE *filestream_open(const char *path, unsigned mode, unsigned hints);
    int filestream_close(RFILE *stream);

    int64_t filestream_read(RFILE *stream, void *data, int64_t len);
    int64_t filestream_write(RFILE *stream, const void *data, int64_t len);
    int64_t filestream_seek(RFILE *stream, int64_t offset, int seek_position);
    int64_t filestream_tell(RFILE *stream);
    int64_t filestream_get_size(RFILE *stream);
    void filestream_rewind(RFILE *stream);
    int filestream_flush(RFILE *stream);
    int64_t filestream_truncate(RFILE *stream, int64_t length);
    const char *filestream_get_path(RFILE *stream);

    bool filestream_eof(RFILE *stream);
    bool filestream_error(RFILE *stream);

    int filestream_getc(RFILE *stream);
    char *filestream_gets(RFILE *stream, char *s, size_t len);
    /* One line in a new heap string without its line feed; "" at the end (test filestream_eof). */
    char *filestream_getline(RFILE *stream);
    int filestream_putc(RFILE *stream, int c);
    int filestream_vprintf(RFILE *stream, const char *format, va_list args);
    int filestream_printf(RFILE *stream, const char *format, ...)
        __attribute__((format(printf, 2, 3)));

    bool filestream_exists(const char *path);
    int filestream_delete(const char *path);
    int filestream_rename(const char *old_path, const char *new_path);

    /* Reads a whole file into a new heap buffer with a NUL behind the data. Returns 1, or 0 with
     * *buf null (and *len -1 when the file opened but could not be read). */
    int filestream_read_file(const char *path, void **buf, int64_t *len);
    /* Writes size bytes to a temporary file beside path (beside a link's target) and renames it
     * over that; true only when every byte was written and the file is in place. */
    bool filestream_write_file(const char *path, const void *data, int64_t size);
    /* Fills out with a name for a temporary file beside path, unique within this process
     * ("<path>.<pid>.<n>.tmp"); when that last component would pass the file system's name limit,
     * the file name part is shortened (on a character boundary) so the name still works.
     * False when out is too small. */
    bool filestream_temp_path(const char *path, char *out, size_t size);
    /* Fills out with a name beside path under which a file that could not be read is kept
     * ("<path>.<local time>.<pid>.<n>.bad", unique within this process, shortened as
     * filestream_temp_path does). False when out is too small. */
    bool filestream_aside_path(const char *path, char *out, size_t size);

    /* What came of opening a path that the user or a list names. */
    enum filestream_status
    {
        FILESTREAM_OK = 0,
        FILESTREAM_MISSING,     /* no such file, or it cannot be opened */
        FILESTREAM_NOT_REGULAR, /* a folder, FIFO, device or socket */
        FILESTREAM_TOO_LARGE,   /* larger than the caller's limit */
        FILESTREAM_READ_FAILED, /* opened, but the read failed or memory ran short */
        FILESTREAM_READ_ONLY    /* the file is marked read-only: it is not replaced */
    };

    /* A phrase that follows the quoted path in a message: "is not a regular file", ... */
    const char *filestream_status_text(enum filestream_status status);

    /* What an open of path for reading would meet, found without opening it (for a message
     * after a stream layer above refused it): OK, MISSING, NOT_REGULAR, or TOO_LARGE when
     * max_size > 0 and the file is larger. */
    enum filestream_status filestream_check_path(const char *path, int64_t max_size);

    /* Opens a path the user or a list names for reading: only a regular file (a FIFO, device or
     * socket is refused without blocking), and only one of at most max_size bytes when
     * max_size > 0. Null with *status (when given) telling why. */
    RFILE *filestream_open_checked(const char *path, int64_t max_size,
                                   enum filestream_status *status);

    /* As filestream_read_file, for a regular file of at most max_size bytes (max_size > 0): a
     * file that grows past the limit while it is read is refused too. *status (when given) says
     * why nothing was read. */
    int filestream_read_file_limited(const char *path, int64_t max_size, void **buf, int64_t *len,
                                     enum filestream_status *status);

    /* The device and inode of an open file. */
    bool filestream_get_identity(RFILE *stream, uint64_t *device, uint64_t *inode);

    /* The file that a whole-file write to path replaces: path itself, or the final target of a
     * symbolic link (so the link stays). Refused with NOT_REGULAR when that target exists and is
     * no regular file, and with READ_ONLY when it is marked read-only. On OK, target holds the
     * path to write beside and rename over, and *mode (when given) the old file's permission
     * bits, or -1 when there is no file yet. */
    enum filestream_status filestream_replace_target(const char *path, char *target, size_t size,
                                                     int *mode);

    /* filestream_write_file with the reason of a refusal in *status (when given): the write goes
     * through a link to its target, keeps the old file's permissions and leaves a read-only or
     * non-regular file as it is. */
    bool filestream_write_file_status(const char *path, const void *data, int64_t size,
                                      enum filestream_status *status);

    /* CRC-32 of the first 64 MiB of a file; 0 when it cannot be read. */
    uint32_t file_crc32(const char *path);

#ifdef __cplusplus
}
#endif

#endif
