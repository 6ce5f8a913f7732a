/* Transformation streams: step-wise copy ("pipe"), compression ("zlib_deflate") and
 * decompression ("zlib_inflate") between buffers owned by the caller. */
#ifndef QV_STREAMS_TRANS_STREAM_H
#define QV_STREAMS_TRANS_STREAM_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum trans_stream_status
    {
        TRANS_STATUS_DONE = 0,
        TRANS_STATUS_MORE = 1,
        TRANS_STATUS_OUTPUT_FULL = 4,
        TRANS_STATUS_FAILED = 5
    };

    struct trans_stream_backend
    {
        const char *ident;
        const struct trans_stream_backend *inverse;
        void *(*stream_new)(void);
        void (*stream_free)(void *stream);
        /* Null for backends without options. */
        bool (*define)(void *stream, const char *key, uint32_t value);
        void (*set_in)(void *stream, const uint8_t *data, uint32_t size);
        void (*set_out)(void *stream, uint8_t *data, uint32_t size);
        bool (*trans)(void *stream, bool flush, uint32_t *rd, uint32_t *wn,
                      enum trans_stream_status *error);
    };

    extern const struct trans_stream_backend pipe_backend;
    extern const struct trans_stream_backend zlib_deflate_backend;
    extern const struct trans_stream_backend zlib_inflate_backend;

    /* The backend with this ident, or null. */
    const struct trans_stream_backend *trans_stream_find_backend(const char *ident);

    /* Runs one whole buffer through a new stream of the backend with an optional option; the
     * output goes to a new heap buffer (caller frees). False on any failure. */
    bool trans_stream_trans_full(const struct trans_stream_backend *backend, const char *key,
                                 uint32_t value, const uint8_t *in, uint32_t in_size, uint8_t **out,
                                 uint32_t *out_size);

#ifdef __cplusplus
}
#endif

#endif
