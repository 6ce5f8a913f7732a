/* TGA reader into ARGB8888 words; the caller's bytes stay valid until the record is freed. */
#ifndef QV_FORMATS_VTGA_H
#define QV_FORMATS_VTGA_H

#include <formats/image.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct vtga vtga_t;

    vtga_t *vtga_new(void);
    void vtga_free(vtga_t *dec);
    bool vtga_set_buffer(vtga_t *dec, const void *data);
    /* Decodes len bytes; *pixels receives a new heap block (caller frees) on IMAGE_STEP_END. */
    int vtga_process_image(vtga_t *dec, void **pixels, size_t len, unsigned *width,
                           unsigned *height);

#ifdef __cplusplus
}
#endif

#endif
