/* The chunked compressed "#VZIPv" stream: a 20-byte header, then independently compressed
 * chunks of at most 128 KiB of data. Files without the header read as plain bytes. */
#ifndef QV_STREAMS_CHUNKED_STREAM_H
#define QV_STREAMS_CHUNKED_STREAM_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

#define VZIPSTREAM_MODE_READ 1u
#define VZIPSTREAM_MODE_WRITE 2u
#define VZIPSTREAM_HEADER_SIZE 20
#define VZIPSTREAM_CHUNK_SIZE 131072u

    typedef struct vzipstream vzipstream_t;

    vzipstream_t *vzipstream_open(const char *path, unsigned mode);
    int vzipstream_close(vzipstream_t *stream);
    int64_t vzipstream_read(vzipstream_t *stream, void *data, int64_t len);
    int vzipstream_getc(vzipstream_t *stream);
    char *vzipstream_gets(vzipstream_t *stream, char *buffer, size_t len);
    bool vzipstream_read_file(const char *path, void **buf, int64_t *len);
    int64_t vzipstream_write(vzipstream_t *stream, const void *data, int64_t len);
    int vzipstream_vprintf(vzipstream_t *stream, const char *format, va_list args);
    bool vzipstream_write_file(const char *path, const void *data, int64_t len);
    void vzipstream_rewind(vzipstream_t *stream);
    int64_t vzipstream_get_size(vzipstream_t *stream);
    int64_t vzipstream_tell(vzipstream_t *stream);
    /* Makes the interface stream's compressed kind use this module. */
    void vzipstream_register_intf(void);

#ifdef __cplusplus
}
#endif

#endif
