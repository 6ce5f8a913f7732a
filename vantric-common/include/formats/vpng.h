/* PNG reader (incremental, into ARGB8888) and writer (24-bit RGB). */
#ifndef QV_FORMATS_VPNG_H
#define QV_FORMATS_VPNG_H

#include <formats/image.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct intf_stream;

    struct vpng_ihdr
    {
        uint32_t width;
        uint32_t height;
        uint8_t depth;
        uint8_t color_type;
        uint8_t compression;
        uint8_t filter;
        uint8_t interlace;
    };

    typedef struct vpng_decoder vpng_decoder_t;

    vpng_decoder_t *vpng_new(void);
    void vpng_free(vpng_decoder_t *png);
    bool vpng_set_buffer(vpng_decoder_t *png, const uint8_t *data, size_t len);
    bool vpng_skip_signature(vpng_decoder_t *png);
    /* One chunk; true while another may follow. */
    bool vpng_iterate_image(vpng_decoder_t *png);
    bool vpng_chunks_complete(const vpng_decoder_t *png);
    const struct vpng_ihdr *vpng_get_ihdr(const vpng_decoder_t *png);
    int vpng_process_image(vpng_decoder_t *png, void **pixels, size_t size, unsigned *width,
                           unsigned *height);

    /* Writes BGR24 pixels (rows pitch bytes apart) as an RGB PNG to a writable stream. */
    bool vpng_save_image_stream(const uint8_t *data, struct intf_stream *stream, unsigned width,
                                unsigned height, int pitch);
    /* The same to a file, written beside it and renamed into place. */
    bool vpng_save_image_bgr24(const char *path, const uint8_t *data, unsigned width,
                               unsigned height, int pitch);

#ifdef __cplusplus
}
#endif

#endif
