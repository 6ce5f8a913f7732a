/* Software scaler: context generation, the two fixed-point passes and the point scaler. */
#include <gfx/scaler/scaler.h>

#include <stdlib.h>
#include <string.h>

namespace
{

// Clips instead of wrapping, so a sum that is too bright stays bright and does not turn negative.
inline int16_t sat16(int v)
{
    return (int16_t)(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
}

/* Upper 16 bits of the signed 32-bit product. */
inline int16_t mulhi(int16_t a, int16_t b)
{
    // With a weight of 0x4000, which stands for 1.0, the result is a quarter of the sample: 32640
    // becomes 8160. Each pass therefore divides the scale by four, which the final shift in
    // scaler_argb8888_vert accounts for.
    return (int16_t)(((int32_t)a * (int32_t)b) >> 16);
}

inline intptr_t adv32(int stride)
{
    return (intptr_t)(stride & ~3);
}

/* Sums the taps of one output pixel: even taps and odd taps in separate saturating lanes. */
template <typename Fetch>
inline void filter_taps(const int16_t *coeff, int taps, Fetch fetch, int16_t out[4])
{
    // Each lane clips on its own at every step, so when a sum saturates the result depends on this
    // grouping and on the tap order. Merging the lanes could change such pixels.
    int16_t even[4] = {0, 0, 0, 0};
    int16_t odd[4] = {0, 0, 0, 0};
    for (int j = 0; j < taps; j++)
    {
        int16_t ch[4];
        // The fetch callback must fill all four channels, since ch starts uninitialised.
        fetch(j, ch);
        int16_t *set = (j & 1) ? odd : even;
        for (int k = 0; k < 4; k++)
        {
            set[k] = sat16(set[k] + mulhi(ch[k], coeff[j]));
        }
    }
    for (int k = 0; k < 4; k++)
    {
        out[k] = sat16(even[k] + odd[k]);
    }
}

// First pass: filters each source row to the output width and leaves 16-bit channels in
// ctx->intermediate for scaler_argb8888_vert. It covers in_height rows, because the vertical size
// has not changed yet.
void scaler_argb8888_horiz(const struct scaler_ctx *ctx, void *output_, int out_stride,
                           const void *input_, int in_stride)
{
    (void)output_;
    (void)out_stride;
    const uint8_t *in_row = (const uint8_t *)input_;
    uint8_t *out_row = (uint8_t *)ctx->intermediate.frame;
    const struct scaler_filter *f = &ctx->horizontal_filter;
    for (int h = 0; h < ctx->in_height;
         h++, in_row += adv32(in_stride), out_row += ctx->intermediate.stride)
    {
        int16_t *out = (int16_t *)out_row;
        for (int w = 0; w < ctx->out_width; w++)
        {
            // positions holds the first source pixel of the tap window. There is no bounds check
            // here, so the pass relies on validate_filter having accepted position + taps <=
            // in_width.
            const uint8_t *src = in_row + (intptr_t)f->positions[w] * 4;
            filter_taps(
                f->coefficients + (size_t)w * f->stride, f->taps,
                [src](int j, int16_t ch[4])
                {
                    for (int k = 0; k < 4; k++)
                    {
                        // Seven bits of headroom use nearly the whole positive range: 255 becomes
                        // 32640, just below 32767.
                        ch[k] = (int16_t)(src[j * 4 + k] << 7);
                    }
                },
                out + (size_t)w * 4);
        }
    }
}

// Second pass: reads only the intermediate frame, so scaler_argb8888_horiz must have filled it for
// the same image.
void scaler_argb8888_vert(const struct scaler_ctx *ctx, void *output_, int out_stride,
                          const void *input_, int in_stride)
{
    (void)input_;
    (void)in_stride;
    const struct scaler_filter *f = &ctx->vertical_filter;
    const uint8_t *base = (const uint8_t *)ctx->intermediate.frame;
    uint8_t *out_row = (uint8_t *)output_;
    for (int h = 0; h < ctx->out_height; h++, out_row += adv32(out_stride))
    {
        // Here a position is a row number. Tap j then reads the same column j rows further down.
        const uint8_t *first = base + (intptr_t)f->positions[h] * ctx->intermediate.stride;
        for (int w = 0; w < ctx->out_width; w++)
        {
            int16_t res[4];
            const int istride = ctx->intermediate.stride;
            filter_taps(
                f->coefficients + (size_t)h * f->stride, f->taps,
                [first, istride, w](int j, int16_t ch[4])
                { memcpy(ch, first + (intptr_t)j * istride + (intptr_t)w * 8, 8); },
                res);
            uint8_t *px = out_row + (intptr_t)w * 4;
            for (int k = 0; k < 4; k++)
            {
                // Undoes the remaining scale. At weight 1.0 a byte of 255 runs 32640, 8160, 2040
                // through the two passes, and 2040 >> 3 is 255 again. Clipping is needed because
                // sinc weights can be negative and push a sum outside the byte range.
                int v = res[k] >> 3;
                px[k] = (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v));
            }
        }
    }
}

// Picks the nearest source pixel by stepping 16.16 coordinates, without the filter tables or the
// intermediate frame. Output sizes must be nonzero, and sizes below 32768 keep the shifts by 16
// inside an int; scaler_ctx_generate checks both.
void scaler_argb8888_point_special(const struct scaler_ctx *ctx, void *output_, int out_stride,
                                   const void *input_, int in_stride)
{
    int x_step = (ctx->in_width << 16) / ctx->out_width;
    int y_step = (ctx->in_height << 16) / ctx->out_height;
    // Half a step minus half a pixel samples at the centre of each output pixel. Going from 4 to 2
    // pixels, the step is 2.0 and the start 0.5, so columns 0 and 2 are read.
    int x_start = (ctx->in_width << 15) / ctx->out_width - (1 << 15);
    int y = (ctx->in_height << 15) / ctx->out_height - (1 << 15);
    // Enlarging makes the start negative: 2 to 4 pixels gives -0.25, and shifting that right by 16
    // would give column -1. From 0 the columns read are 0, 0, 1, 1.
    if (x_start < 0)
    {
        x_start = 0;
    }
    if (y < 0)
    {
        y = 0;
    }
    uint32_t *output = (uint32_t *)output_;
    const uint32_t *input = (const uint32_t *)input_;
    const intptr_t in_pixels = in_stride >> 2;
    for (int h = 0; h < ctx->out_height;
         h++, output = (uint32_t *)((uint8_t *)output + adv32(out_stride)), y += y_step)
    {
        const uint32_t *row = input + (intptr_t)(y >> 16) * in_pixels;
        int x = x_start;
        for (int w = 0; w < ctx->out_width; w++, x += x_step)
        {
            output[w] = row[x >> 16];
        }
    }
}

// NULL alone is ambiguous, so ok tells the cases apart: NULL with ok true means the frame is
// already in the working format, and NULL with ok false means the format cannot be scaled from.
scaler_convert_fn input_converter_for(enum scaler_pixel_format fmt, bool *ok)
{
    *ok = true;
    switch (fmt)
    {
        case SCALER_PIXEL_ARGB8888:
            return NULL;
        case SCALER_PIXEL_0RGB1555:
            return conv_0rgb1555_argb8888;
        case SCALER_PIXEL_RGB565:
            return conv_rgb565_argb8888;
        case SCALER_PIXEL_BGR24:
            return conv_bgr24_argb8888;
        case SCALER_PIXEL_RGBA4444:
            return conv_rgba4444_argb8888;
        default:
            *ok = false;
            return NULL;
    }
}

// Follows the same NULL and ok convention as input_converter_for, but accepts a different set:
// ABGR8888 is possible only as output, and RGB565 only as input.
scaler_convert_fn output_converter_for(enum scaler_pixel_format fmt, bool *ok)
{
    *ok = true;
    switch (fmt)
    {
        case SCALER_PIXEL_ARGB8888:
            return NULL;
        case SCALER_PIXEL_ABGR8888:
            return conv_argb8888_abgr8888;
        case SCALER_PIXEL_0RGB1555:
            return conv_argb8888_0rgb1555;
        case SCALER_PIXEL_BGR24:
            return conv_argb8888_bgr24;
        case SCALER_PIXEL_RGBA4444:
            return conv_argb8888_rgba4444;
        default:
            *ok = false;
            return NULL;
    }
}

} // namespace

bool scaler_ctx_alloc_frames(struct scaler_ctx *ctx)
{
    ctx->intermediate.width = ctx->out_width;
    ctx->intermediate.height = ctx->in_height;
    // The width is rounded up to a multiple of 8 pixels, at 8 bytes each: 100 pixels give 104 * 8
    // = 832 bytes.
    ctx->intermediate.stride = ((ctx->out_width + 7) & ~7) * 8;
    ctx->intermediate.frame =
        (int16_t *)calloc((size_t)ctx->intermediate.stride * (size_t)ctx->in_height + 1, 1);
    if (!ctx->intermediate.frame)
    {
        // Frames obtained before a failure stay attached to ctx, and scaler_ctx_release frees
        // them.
        return false;
    }
    // Conversion buffers exist only for formats other than ARGB8888. scaler_ctx_scale tests the
    // same condition before using them.
    if (ctx->in_format != SCALER_PIXEL_ARGB8888)
    {
        ctx->input_buffer.stride = ((ctx->in_width + 7) & ~7) * 4;
        ctx->input_buffer.frame =
            (uint32_t *)calloc((size_t)ctx->input_buffer.stride * (size_t)ctx->in_height + 1, 1);
        if (!ctx->input_buffer.frame)
        {
            return false;
        }
    }
    if (ctx->out_format != SCALER_PIXEL_ARGB8888)
    {
        ctx->output_buffer.stride = ((ctx->out_width + 7) & ~7) * 4;
        ctx->output_buffer.frame =
            (uint32_t *)calloc((size_t)ctx->output_buffer.stride * (size_t)ctx->out_height + 1, 1);
        if (!ctx->output_buffer.frame)
        {
            return false;
        }
    }
    return true;
}

// Frees the tables and frames but not ctx itself. Clearing the structures makes a second call
// harmless, since free ignores NULL. Sizes, formats and function pointers are left as they are.
void scaler_ctx_release(struct scaler_ctx *ctx)
{
    if (!ctx)
    {
        return;
    }
    free(ctx->horizontal_filter.coefficients);
    free(ctx->horizontal_filter.positions);
    free(ctx->vertical_filter.coefficients);
    free(ctx->vertical_filter.positions);
    memset(&ctx->horizontal_filter, 0, sizeof(ctx->horizontal_filter));
    memset(&ctx->vertical_filter, 0, sizeof(ctx->vertical_filter));
    free(ctx->input_buffer.frame);
    free(ctx->intermediate.frame);
    free(ctx->output_buffer.frame);
    memset(&ctx->input_buffer, 0, sizeof(ctx->input_buffer));
    memset(&ctx->intermediate, 0, sizeof(ctx->intermediate));
    memset(&ctx->output_buffer, 0, sizeof(ctx->output_buffer));
}

bool scaler_ctx_generate(struct scaler_ctx *ctx)
{
    // Old buffers are freed first, so ctx must be zeroed or already set up by an earlier call;
    // stray pointers would be freed here.
    scaler_ctx_release(ctx);
    ctx->horizontal_pass = NULL;
    ctx->vertical_pass = NULL;
    ctx->direct_scaler = NULL;
    ctx->input_converter = NULL;
    ctx->output_converter = NULL;
    ctx->direct_converter = NULL;
    ctx->unscaled = false;

    if (ctx->in_width < 0 || ctx->in_height < 0 || ctx->out_width < 0 || ctx->out_height < 0 ||
        ctx->in_width >= 32768 || ctx->in_height >= 32768 || ctx->out_width >= 32768 ||
        ctx->out_height >= 32768)
    {
        // The upper limit lets later code shift a size left by 16 within an int: 32767 << 16 still
        // fits.
        return false;
    }
    if (!scaler_ctx_alloc_frames(ctx))
    {
        return false;
    }

    if (ctx->in_width == ctx->out_width && ctx->in_height == ctx->out_height)
    {
        // Equal sizes need no filters, and the pass pointers stay NULL. Callers must test unscaled
        // and call direct_converter themselves instead of scaler_ctx_scale.
        ctx->unscaled = true;
        ctx->direct_converter = scaler_pixconv_find(ctx->in_format, ctx->out_format);
        return ctx->direct_converter != NULL;
    }

    /* Scaling needs a source pixel to read from and one to write. */
    if (ctx->in_width == 0 || ctx->in_height == 0 || ctx->out_width == 0 || ctx->out_height == 0)
    {
        // The step calculations also divide by the output sizes.
        return false;
    }

    ctx->horizontal_pass = scaler_argb8888_horiz;
    ctx->vertical_pass = scaler_argb8888_vert;

    bool ok;
    ctx->input_converter = input_converter_for(ctx->in_format, &ok);
    if (!ok)
    {
        return false;
    }
    ctx->output_converter = output_converter_for(ctx->out_format, &ok);
    if (!ok)
    {
        return false;
    }
    if (ctx->filter_kind == SCALER_FILTER_POINT)
    {
        // Takes precedence over the two passes in scaler_ctx_scale.
        ctx->direct_scaler = scaler_argb8888_point_special;
    }
    return scaler_gen_filter(ctx);
}

// Runs up to three stages: convert the input to ARGB8888, scale, convert the result to the output
// format. It needs a successful scaler_ctx_generate with unscaled false, and both strides set in
// ctx.
void scaler_ctx_scale(struct scaler_ctx *ctx, void *output, const void *input)
{
    const void *input_frame = input;
    void *output_frame = output;
    int input_stride = ctx->in_stride;
    int output_stride = ctx->out_stride;

    if (ctx->in_format != SCALER_PIXEL_ARGB8888)
    {
        ctx->input_converter(ctx->input_buffer.frame, input, ctx->in_width, ctx->in_height,
                             ctx->input_buffer.stride, ctx->in_stride);
        input_frame = ctx->input_buffer.frame;
        input_stride = ctx->input_buffer.stride;
    }
    if (ctx->out_format != SCALER_PIXEL_ARGB8888)
    {
        // Scaling goes to the side buffer first, and the caller's output is written only by the
        // converter at the end.
        output_frame = ctx->output_buffer.frame;
        output_stride = ctx->output_buffer.stride;
    }

    if (ctx->direct_scaler)
    {
        ctx->direct_scaler(ctx, output_frame, output_stride, input_frame, input_stride);
    }
    else
    {
        // The order matters: the horizontal pass ignores the output arguments and the vertical
        // pass ignores the input ones, and the data passes between them in ctx->intermediate.
        ctx->horizontal_pass(ctx, output_frame, output_stride, input_frame, input_stride);
        ctx->vertical_pass(ctx, output_frame, output_stride, input_frame, input_stride);
    }

    if (ctx->out_format != SCALER_PIXEL_ARGB8888)
    {
        ctx->output_converter(output, ctx->output_buffer.frame, ctx->out_width, ctx->out_height,
                              ctx->out_stride, ctx->output_buffer.stride);
    }
}

void video_frame_convert_argb8888_to_abgr8888(struct scaler_ctx *ctx, void *output,
                                              const void *input, int width, int height,
                                              int in_pitch)
{
    // The setup is reused while the size stays the same. Formats are not compared, so ctx has to
    // be kept for this conversion alone.
    if (width != ctx->in_width || height != ctx->in_height || !ctx->direct_converter)
    {
        ctx->in_width = ctx->out_width = width;
        ctx->in_height = ctx->out_height = height;
        ctx->in_format = SCALER_PIXEL_ARGB8888;
        ctx->out_format = SCALER_PIXEL_ABGR8888;
        ctx->filter_kind = SCALER_FILTER_POINT;
        if (!scaler_ctx_generate(ctx))
        {
            scaler_ctx_release(ctx);
            // A NULL converter makes the next call generate again, even for the same size.
            ctx->direct_converter = NULL;
            return;
        }
    }
    // Output rows are packed without padding, while the input pitch comes from the caller in
    // bytes.
    ctx->out_stride = width * 4;
    ctx->in_stride = in_pitch;
    if (ctx->unscaled)
    {
        ctx->direct_converter(output, input, ctx->out_width, ctx->out_height, ctx->out_stride,
                              ctx->in_stride);
    }
    else
    {
        scaler_ctx_scale(ctx, output, input);
    }
}

// in_format is not set here, so the caller must set it before the call. The context is generated
// anew each time, which frees and allocates its frames on every call.
void video_frame_convert_to_bgr24(struct scaler_ctx *ctx, void *output, const void *input,
                                  int width, int height, int in_pitch)
{
    ctx->in_width = ctx->out_width = width;
    ctx->in_height = ctx->out_height = height;
    ctx->out_format = SCALER_PIXEL_BGR24;
    ctx->filter_kind = SCALER_FILTER_POINT;
    if (!scaler_ctx_generate(ctx))
    {
        // The output is left untouched on failure, for instance when in_format has no direct
        // converter to BGR24.
        return;
    }
    ctx->out_stride = width * 3;
    ctx->in_stride = in_pitch;
    if (ctx->unscaled)
    {
        ctx->direct_converter(output, input, ctx->out_width, ctx->out_height, ctx->out_stride,
                              ctx->in_stride);
    }
    else
    {
        scaler_ctx_scale(ctx, output, input);
    }
}
