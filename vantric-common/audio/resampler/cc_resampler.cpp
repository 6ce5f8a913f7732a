/* "CC": a short four-frame convolution kernel, downsampling or upsampling by creation. */
#include <audio/audio_resampler.h>
#include <audio/memalign.h>

#include <string.h>

static inline float cc_kernel(float x)
{
    float v = x * (1.0f - x * x * (3.0f - x * x) / 4.0f);
    if (v < -0.5f)
    {
        return -0.5f;
    }
    if (v > 0.5f)
    {
        return 0.5f;
    }
    return v;
}

// Area of the filter under one frame centred at w. Neighbouring weights share an edge, so their
// sum telescopes: four in a row add up to 1 when the outer edges lie on the flat parts of
// cc_kernel.
static inline float cc_weight(float w, float b)
{
    return cc_kernel((w + 0.5f) * b) - cc_kernel((w - 0.5f) * b);
}

static void cc_shift_history(cc_resampler_t *re)
{
    re->history[0] = re->history[1];
    re->history[1] = re->history[2];
    re->history[2] = re->history[3];
    // The downsampler adds into this slot, so it must start from zero; the upsampler overwrites it
    // straight after the shift.
    re->history[3].l = 0.0f;
    re->history[3].r = 0.0f;
}

// Here history holds four output frames still being summed, ratio_inv input frames apart, and
// position is the input's offset from slot 0. Each input is spread over all four slots.
void resampler_cc_downsample(void *re_, struct resampler_data *data)
{
    cc_resampler_t *re = (cc_resampler_t *)re_;
    const float ratio_inv = (float)(1.0 / data->ratio);
    const float b = (float)data->ratio;
    const float *in = data->data_in;
    float *out = data->data_out;
    size_t written = 0;

    for (size_t i = 0; i < data->input_frames; i++, in += 2)
    {
        float d = re->position;
        for (int k = 0; k < 4; k++)
        {
            float w = cc_weight(d - (float)k * ratio_inv, b);
            re->history[k].l += in[0] * w;
            re->history[k].r += in[1] * w;
        }
        re->position = d + 1.0f;
        // With ratio 0.5, ratio_inv is 2 and the limit 2.5: position runs 1, 2, 3, a frame goes
        // out, position drops to 1, and then every second input completes one.
        if ((double)re->position > (double)ratio_inv + 0.5)
        {
            out[0] = re->history[0].l;
            out[1] = re->history[0].r;
            out += 2;
            written++;
            cc_shift_history(re);
            re->position -= ratio_inv;
        }
    }
    data->output_frames = written;
}

// Here history holds the last four input frames and position is the output's offset past
// history[1]. With ratio 2 it takes the values 0 and 0.5, giving two outputs per input.
void resampler_cc_upsample(void *re_, struct resampler_data *data)
{
    cc_resampler_t *re = (cc_resampler_t *)re_;
    float b = (float)data->ratio;
    // Above ratio 1 the filter stays at input bandwidth; below 1 it widens to match the lower
    // output rate.
    if (b > 1.0f)
    {
        b = 1.0f;
    }
    const float ratio_inv = (float)(1.0 / data->ratio);
    const float *in = data->data_in;
    float *out = data->data_out;
    size_t written = 0;

    for (size_t i = 0; i < data->input_frames; i++, in += 2)
    {
        cc_shift_history(re);
        re->history[3].l = in[0];
        re->history[3].r = in[1];
        while (re->position < 1.0f)
        {
            float l = 0.0f;
            float r = 0.0f;
            for (int k = 0; k < 4; k++)
            {
                float w = cc_weight(re->position + 1.0f - (float)k, b);
                l += re->history[k].l * w;
                r += re->history[k].r * w;
            }
            out[0] = l;
            out[1] = r;
            out += 2;
            written++;
            re->position += ratio_inv;
        }
        re->position -= 1.0f;
    }
    data->output_frames = written;
}

void resampler_cc_process(void *re_, struct resampler_data *data)
{
    cc_resampler_t *re = (cc_resampler_t *)re_;
    if (!re)
    {
        return;
    }
    re->routine(re, data);
}

void resampler_cc_free(void *re)
{
    memalign_free(re);
}

void *resampler_cc_init(const resampler_config *config, double bandwidth_mod,
                        enum resampler_quality quality, resampler_simd_mask_t mask)
{
    (void)config;
    (void)quality;
    (void)mask;
    cc_resampler_t *re = (cc_resampler_t *)memalign_alloc(32, sizeof(*re));
    if (!re)
    {
        return NULL;
    }
    memset(re, 0, sizeof(*re));
    // The direction is fixed here, while the step follows data->ratio on each call.
    if (bandwidth_mod < 0.75)
    {
        re->routine = resampler_cc_downsample;
        re->position = 0.0f;
    }
    else
    {
        re->routine = resampler_cc_upsample;
        // Starting at 2 lets two inputs pass without output, so the first output is centred on the
        // first input frame.
        re->position = 2.0f;
    }
    return re;
}

const vexa_resampler_t CC_resampler = {
    resampler_cc_init, resampler_cc_process, resampler_cc_free, 1, "CC", "cc",
};
