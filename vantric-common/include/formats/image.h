/* Decoded images and loading by file type. Readers deliver ARGB8888 words, rows from the top. */
#ifndef QV_FORMATS_IMAGE_H
#define QV_FORMATS_IMAGE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum image_type
    {
        IMAGE_TYPE_NONE = 0,
        IMAGE_TYPE_PNG,
        IMAGE_TYPE_JPEG,
        IMAGE_TYPE_BMP,
        IMAGE_TYPE_TGA
    };

    enum image_step_result
    {
        IMAGE_STEP_ERROR = -2,
        IMAGE_STEP_ERROR_END = -1,
        IMAGE_STEP_NEXT = 0,
        IMAGE_STEP_END = 1
    };

    struct texture_image
    {
        uint32_t *pixels;
        unsigned width;
        unsigned height;
        bool supports_rgba;
    };

/* Largest pixel block a reader allocates: width x height x 4 below 2^31 bytes. */
#define IMAGE_MAX_BYTES ((uint64_t)1 << 31)

    enum image_type image_texture_get_type(const char *path);
    bool image_texture_color_convert(unsigned r_shift, unsigned g_shift, unsigned b_shift,
                                     unsigned a_shift, struct texture_image *image);
    /* The size a PNG, JPEG, BMP or TGA header declares, read before anything is decoded; false when
     * the header does not tell. */
    bool image_texture_get_declared_size(enum image_type type, const void *data, size_t len,
                                         uint64_t *width, uint64_t *height);
    bool image_texture_load_buffer(enum image_type type, const void *data, size_t len,
                                   struct texture_image *image, unsigned a_shift, unsigned r_shift,
                                   unsigned g_shift, unsigned b_shift);
    bool image_texture_load(struct texture_image *image, const char *path);

#ifdef __cplusplus
}
#endif

#endif
