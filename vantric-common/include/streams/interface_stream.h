/* One read/write/seek interface over a file stream, a caller's memory buffer or a chunked
 * compressed file. */
#ifndef QV_STREAMS_INTERFACE_STREAM_H
#define QV_STREAMS_INTERFACE_STREAM_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include <streams/file_stream.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum intf_stream_kind
    {
        INTF_STREAM_FILE = 0,
        INTF_STREAM_MEMORY = 1,
        INTF_STREAM_NONE = 2,
        INTF_STREAM_VZIP = 3
    };

    /* The memory backend: a window over a buffer that it never owns. */
    typedef struct memstream
    {
        uint64_t size;
        uint64_t ptr;
        uint64_t max_ptr;
        uint8_t *buf;
        bool writing;
    } memstream_t;

    /* The chunked compressed stream, reached through operations that its module installs with
     * intf_stream_set_vzip_ops. Without them, compressed streams do not open. */
    typedef struct vzipstream vzipstream_t;
    typedef struct intf_stream_vzip_ops
    {
        vzipstream_t *(*open)(const char *path, unsigned mode);
        int (*close)(vzipstream_t *stream);
        int64_t (*read)(vzipstream_t *stream, void *data, int64_t len);
        int64_t (*write)(vzipstream_t *stream, const void *data, int64_t len);
        int (*vprintf)(vzipstream_t *stream, const char *format, va_list args);
        void (*rewind)(vzipstream_t *stream);
        int64_t (*tell)(vzipstream_t *stream);     /* uncompressed position */
        int64_t (*get_size)(vzipstream_t *stream); /* total uncompressed size, or the file size */
        bool (*is_writing)(vzipstream_t *stream);
        bool (*has_pending_input)(vzipstream_t *stream);
        bool (*flush_chunk)(vzipstream_t *stream);
        bool (*write_file_header)(vzipstream_t *stream);
    } intf_stream_vzip_ops_t;

    void intf_stream_set_vzip_ops(const intf_stream_vzip_ops_t *ops);

    typedef struct intf_stream
    {
        RFILE *file;
        memstream_t *memstream;
        uint8_t *buf;
        uint64_t size;
        bool writable;
        vzipstream_t *vzipstream;
        uint32_t type; /* enum intf_stream_kind */
    } intf_stream_t;

    /* Constructors: a new record (released with intf_stream_close, then free), or null. */
    intf_stream_t *intf_stream_open_file(const char *path, unsigned mode);
    intf_stream_t *intf_stream_open_memory(void *buffer, uint64_t size);
    intf_stream_t *intf_stream_open_vzip(const char *path, unsigned mode);

    /* Opens the backend of a record whose kind (and, for memory, buf, size, writable) is filled. */
    bool intf_stream_open(intf_stream_t *stream, const char *path, unsigned mode);
    int intf_stream_close(intf_stream_t *stream);

    int64_t intf_stream_read(intf_stream_t *stream, void *data, int64_t len);
    int64_t intf_stream_write(intf_stream_t *stream, const void *data, int64_t len);
    int intf_stream_printf(intf_stream_t *stream, const char *format, ...)
        __attribute__((format(printf, 2, 3)));
    int64_t intf_stream_seek(intf_stream_t *stream, int64_t offset, int whence);
    int64_t intf_stream_tell(intf_stream_t *stream);
    void intf_stream_rewind(intf_stream_t *stream);
    int64_t intf_stream_get_size(intf_stream_t *stream);
    bool intf_stream_get_crc32(intf_stream_t *stream, uint32_t *crc);

#ifdef __cplusplus
}
#endif

#endif
