/* Filter construction of the software scaler: 2.14 fixed-point weights, 16.16 positions. */
#include <gfx/scaler/scaler.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

// Both strides must be set beforehand, as they size the weight tables. The extra element avoids
// zero-size requests. If one allocation fails, the others stay in ctx until scaler_ctx_release.
static bool allocate_filters(struct scaler_ctx *ctx)
{
    ctx->horizontal_filter.coefficients = (int16_t *)calloc(
        (size_t)ctx->horizontal_filter.stride * (size_t)ctx->out_width + 1, sizeof(int16_t));
    ctx->horizontal_filter.positions = (int *)calloc((size_t)ctx->out_width + 1, sizeof(int));
    ctx->vertical_filter.coefficients = (int16_t *)calloc(
        (size_t)ctx->vertical_filter.stride * (size_t)ctx->out_height + 1, sizeof(int16_t));
    ctx->vertical_filter.positions = (int *)calloc((size_t)ctx->out_height + 1, sizeof(int));
    return ctx->horizontal_filter.coefficients && ctx->horizontal_filter.positions &&
           ctx->vertical_filter.coefficients && ctx->vertical_filter.positions;
}

static void gen_filter_point_sub(struct scaler_filter *filter, int len, int pos, int step)
{
    for (int i = 0; i < len; i++, pos += step)
    {
        // The position may be -1 when enlarging; fixup_filter_sub moves it inside later.
        filter->positions[i] = pos >> 16;
        filter->coefficients[i] = 0x4000;
    }
}

static void gen_filter_bilinear_sub(struct scaler_filter *filter, int len, int pos, int step)
{
    for (int i = 0; i < len; i++, pos += step)
    {
        filter->positions[i] = pos >> 16;
        // The 16-bit fraction is cut to 14 bits to match the weight format, and the left weight is
        // the rest, so the pair adds up to 0x4000. For pos 0x18000, or 1.5, the position is 1 and
        // both weights are 0x2000.
        filter->coefficients[i * 2 + 1] = (int16_t)((pos >> 2) & 0x3FFF);
        filter->coefficients[i * 2 + 0] = (int16_t)(0x4000 - filter->coefficients[i * 2 + 1]);
    }
}

static double filter_sinc(double v)
{
    // Returns the limit at zero, where the division would be 0 / 0.
    if (fabs(v) < 0.00001)
    {
        return 1.0;
    }
    return sin(v) / v;
}

static void gen_filter_sinc_sub(struct scaler_filter *filter, int len, int pos, int step,
                                double phase_mul)
{
    const int sinc_size = filter->taps;
    for (int i = 0; i < len; i++, pos += step)
    {
        filter->positions[i] = pos >> 16;
        for (int j = 0; j < sinc_size; j++)
        {
            // pos has already been moved back by half the window, so tap j lies sinc_size / 2 +
            // fraction - j pixels from the sample point. With 8 taps and no fraction, tap 4 is the
            // centre.
            double sinc_phase = M_PI * ((double)((sinc_size << 15) + (pos & 0xFFFF)) / 0x10000 - j);
            // The window is a wider sinc that reaches zero half a window away from the centre.
            double lanczos_phase = sinc_phase / (sinc_size >> 1);
            filter->coefficients[i * sinc_size + j] =
                (int16_t)(filter_sinc(sinc_phase * phase_mul) * 0x4000 *
                          filter_sinc(lanczos_phase) * phase_mul);
        }
    }
}

// Moves windows that stick out of the source back inside and shifts their weights the opposite
// way, so each remaining weight stays with its own pixel. Weights for pixels outside are dropped.
static void fixup_filter_sub(struct scaler_filter *filter, int out_len, int in_len)
{
    const int max_pos = in_len - filter->taps;
    for (int i = 0; i < out_len; i++)
    {
        int16_t *c = filter->coefficients + (size_t)i * filter->stride;
        const int taps = filter->taps;
        int postsample = filter->positions[i] - max_pos;
        int presample = -filter->positions[i];
        if (postsample > 0)
        {
            filter->positions[i] -= postsample;
            if (postsample > taps)
            {
                memset(c, 0, sizeof(int16_t) * (size_t)taps);
            }
            else
            {
                // With 4 source pixels and 2 taps, position 3 with weights 0x3000, 0x1000 becomes
                // position 2 with 0, 0x3000.
                memmove(c + postsample, c, sizeof(int16_t) * (size_t)(taps - postsample));
                memset(c, 0, sizeof(int16_t) * (size_t)postsample);
            }
        }
        if (presample > 0)
        {
            filter->positions[i] += presample;
            // A shift longer than the window would make the element count below negative, so all
            // weights are cleared instead.
            if (presample > taps)
            {
                memset(c, 0, sizeof(int16_t) * (size_t)taps);
            }
            else
            {
                // Position -1 with weights 0x1000, 0x3000 becomes position 0 with 0x3000, 0.
                memmove(c, c + presample, sizeof(int16_t) * (size_t)(taps - presample));
                memset(c + taps - presample, 0, sizeof(int16_t) * (size_t)presample);
            }
        }
    }
}

// The scaling passes rely on this check for their bounds. A source smaller than the tap count
// makes max_pos negative, so no position can pass and generation fails.
static bool validate_filter(const struct scaler_filter *filter, int out_len, int in_len)
{
    const int max_pos = in_len - filter->taps;
    for (int i = 0; i < out_len; i++)
    {
        if (filter->positions[i] > max_pos || filter->positions[i] < 0)
        {
            return false;
        }
    }
    return true;
}

bool scaler_gen_filter(struct scaler_ctx *ctx)
{
    int x_pos, x_step, y_pos, y_step;
    int sinc_size = 0;
    x_step = ctx->out_width ? (ctx->in_width << 16) / ctx->out_width : 0;
    y_step = ctx->out_height ? (ctx->in_height << 16) / ctx->out_height : 0;

    switch (ctx->filter_kind)
    {
        case SCALER_FILTER_POINT:
            ctx->horizontal_filter.taps = 1;
            ctx->vertical_filter.taps = 1;
            break;
        case SCALER_FILTER_BILINEAR:
            ctx->horizontal_filter.taps = 2;
            ctx->vertical_filter.taps = 2;
            break;
        case SCALER_FILTER_SINC:
        {
            int p = 1;
            if (ctx->out_width < ctx->in_width)
            {
                int ratio = ctx->in_width / ctx->out_width;
                // Shrinking needs a wider window, so the tap count grows by powers of two. From
                // 1000 to 300 pixels the ratio is 3, p becomes 4 and there are 32 taps.
                while (p < ratio)
                {
                    p <<= 1;
                }
            }
            sinc_size = 8 * p;
            ctx->horizontal_filter.taps = sinc_size;
            ctx->vertical_filter.taps = sinc_size;
            break;
        }
        default:
            return false;
    }
    ctx->horizontal_filter.stride = ctx->horizontal_filter.taps;
    ctx->vertical_filter.stride = ctx->vertical_filter.taps;

    if (!allocate_filters(ctx))
    {
        return false;
    }

    // Centres the samples as the point scaler does, but negative starts are kept, because
    // fixup_filter_sub handles them.
    x_pos = ctx->out_width ? (ctx->in_width << 15) / ctx->out_width - (1 << 15) : 0;
    y_pos = ctx->out_height ? (ctx->in_height << 15) / ctx->out_height - (1 << 15) : 0;

    switch (ctx->filter_kind)
    {
        case SCALER_FILTER_POINT:
            gen_filter_point_sub(&ctx->horizontal_filter, ctx->out_width, x_pos, x_step);
            gen_filter_point_sub(&ctx->vertical_filter, ctx->out_height, y_pos, y_step);
            break;
        case SCALER_FILTER_BILINEAR:
            gen_filter_bilinear_sub(&ctx->horizontal_filter, ctx->out_width, x_pos, x_step);
            gen_filter_bilinear_sub(&ctx->vertical_filter, ctx->out_height, y_pos, y_step);
            break;
        // Only the sinc kind gets here, as the first switch has returned for unknown kinds.
        default:
        {
            double mx =
                ctx->out_width < ctx->in_width ? (double)ctx->out_width / ctx->in_width : 1.0;
            double my =
                ctx->out_height < ctx->in_height ? (double)ctx->out_height / ctx->in_height : 1.0;
            // Shifting by 15 is half the tap count in 16.16, which turns the centre position into
            // that of the first tap.
            x_pos -= sinc_size << 15;
            y_pos -= sinc_size << 15;
            gen_filter_sinc_sub(&ctx->horizontal_filter, ctx->out_width, x_pos, x_step, mx);
            gen_filter_sinc_sub(&ctx->vertical_filter, ctx->out_height, y_pos, y_step, my);
            break;
        }
    }

    fixup_filter_sub(&ctx->horizontal_filter, ctx->out_width, ctx->in_width);
    fixup_filter_sub(&ctx->vertical_filter, ctx->out_height, ctx->in_height);

    return validate_filter(&ctx->horizontal_filter, ctx->out_width, ctx->in_width) &&
           validate_filter(&ctx->vertical_filter, ctx->out_height, ctx->in_height);
}
