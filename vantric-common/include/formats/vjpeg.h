/* JPEG reader (baseline, extended sequential and progressive Huffman frames, grey or YCbCr)
 * into ARGB8888 words; the caller's bytes stay valid until the record is freed. */
#ifndef QV_FORMATS_VJPEG_H
#define QV_FORMATS_VJPEG_H

#include <formats/image.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct vjpeg vjpeg_t;

    vjpeg_t *vjpeg_new(void);
    void vjpeg_free(vjpeg_t *dec);
    bool vjpeg_set_buffer(vjpeg_t *dec, const void *data);
    /* Decodes len bytes whole; *pixels receives a new heap block (caller frees) on IMAGE_STEP_END.
     */
    int vjpeg_process_image(vjpeg_t *dec, void **pixels, size_t len, unsigned *width,
                            unsigned *height);
    /* Whether this decoder may use the SSE2 forms of its inner routines when the processor has
     * them (the default); the output is the same either way. */
    void vjpeg_set_vector_forms(vjpeg_t *dec, bool allowed);

#ifdef __cplusplus
}
#endif

#endif
