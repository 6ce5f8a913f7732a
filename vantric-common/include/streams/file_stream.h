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
    /* Writes size bytes to a temporary file beside path and renames it over path; true only when
     * every byte was written and the file is in place. */
    bool filestream_write_file(const char *path, const void *data, int64_t size);
    /* Fills out with a name for a temporary file beside path, unique within this process
     * ("<path>.<pid>.<n>.tmp"); when that last component would pass the file system's name limit,
     * the file name part is shortened (on a character boundary) so the name still works.
     * False when out is too small. */
    bool filestream_temp_path(const char *path, char *out, size_t size);
    /* Fills out with a name beside path under which a file that could not be read is kept
     * ("<path>.<local time>.<pid>.bad", shortened as filestream_temp_path does). False when out
     * is too small. */
    bool filestream_aside_path(const char *path, char *out, size_t size);

    /* CRC-32 of the first 64 MiB of a file; 0 when it cannot be read. */
    uint32_t file_crc32(const char *path);

#ifdef __cplusplus
}
#endif

#endif
