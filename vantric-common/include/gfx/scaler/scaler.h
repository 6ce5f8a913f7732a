/* Software scaler: converts and scales frames through a context generated once for a pair of
 * sizes, a pair of pixel formats and a filter kind. */
#ifndef QV_SCALER_H
#define QV_SCALER_H

#include <stddef.h>
#include <stdint.h>

#include <gfx/scaler/pixconv.h>

#ifdef __cplusplus
extern "C"
{
#endif

    enum scaler_filter_kind
    {
        SCALER_FILTER_NONE = 0,
        SCALER_FILTER_POINT,
        SCALER_FILTER_BILINEAR,
        SCALER_FILTER_SINC
    };

    struct scaler_filter
    {
        int16_t *coefficients;
        int *positions;
        int taps;
        int stride;
    };

    struct scaler_ctx;
    typedef void (*scaler_pass_fn)(const struct scaler_ctx *ctx, void *output, int out_stride,
                                   const void *input, int in_stride);

    typedef struct scaler_ctx
    {
        scaler_pass_fn horizontal_pass;
        scaler_pass_fn vertical_pass;
        scaler_pass_fn direct_scaler;
        scaler_convert_fn input_converter;
        scaler_convert_fn output_converter;
        scaler_convert_fn direct_converter;

        struct scaler_filter horizontal_filter;
        struct scaler_filter vertical_filter;

        struct
        {
            uint32_t *frame;
            int stride;
        } input_buffer;

        struct
        {
            int16_t *frame;
            int width;
            int height;
            int stride;
        } intermediate;

        struct
        {
            uint32_t *frame;
            int stride;
        } output_buffer;

        int in_width;
        int in_height;
        int in_stride;
        int out_width;
        int out_height;
        int out_stride;

        enum scaler_pixel_format in_format;
        enum scaler_pixel_format out_format;
        enum scaler_filter_kind filter_kind;

        bool unscaled;
    } scaler_ctx;

    bool scaler_ctx_generate(struct scaler_ctx *ctx);
    void scaler_ctx_release(struct scaler_ctx *ctx);
    bool scaler_ctx_alloc_frames(struct scaler_ctx *ctx);
    void scaler_ctx_scale(struct scaler_ctx *ctx, void *output, const void *input);

    /* Builds both filters of a context for its sizes and filter kind. */
    bool scaler_gen_filter(struct scaler_ctx *ctx);

    void video_frame_convert_argb8888_to_abgr8888(struct scaler_ctx *ctx, void *output,
                                                  const void *input, int width, int height,
                                                  int in_pitch);
    void video_frame_convert_to_bgr24(struct scaler_ctx *ctx, void *output, const void *input,
                                      int width, int height, int in_pitch);

#ifdef __cplusplus
}
#endif

#endif
