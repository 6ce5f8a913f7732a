/* BMP reader into ARGB8888 words; the caller's bytes stay valid until the record is freed. */
#ifndef QV_FORMATS_VBMP_H
#define QV_FORMATS_VBMP_H

#include <formats/image.h>

#ifdef __cplusplus
extern "C"
{
#endif

    typedef struct vbmp vbmp_t;

    vbmp_t *vbmp_new(void);
    void vbmp_free(vbmp_t *dec);
    bool vbmp_set_buffer(vbmp_t *dec, const void *data);
    /* Decodes len bytes; *pixels receives a new heap block (caller frees) on IMAGE_STEP_END. */
    int vbmp_process_image(vbmp_t *dec, void **pixels, size_t len, unsigned *width,
                           unsigned *height);

#ifdef __cplusplus
}
#endif

#endif
