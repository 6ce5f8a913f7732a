/* Windowed-sinc resampler with a precomputed phase table (Kaiser or Lanczos window). */
#include <audio/audio_resampler.h>
#include <audio/memalign.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define QV_SINC_HAVE_SSE 1
#endif

// Bits tested in the mask given to resampler_sinc_new. The AVX bit has no routine of its own; it
// only keeps the scalar one at the two highest qualities.
#define SINC_MASK_SSE 1u
#define SINC_MASK_AVX 16u

static double sinc_value(double v)
{
    // sin(v) / v tends to 1 at zero; returning it directly avoids 0 / 0 at the centre of the
    // filter.
    if (fabs(v) < 0.00001)
    {
        return 1.0;
    }
    return sin(v) / v;
}

// Modified Bessel function I0 from the first 18 terms of its power series, (x * x / 4)^i / (i!)^2.
// The running products are updated after each term, so the first pass adds exactly 1.
static double besseli0(double x)
{
    double sum = 0.0;
    double factorial = 1.0;
    double factorial_mult = 0.0;
    double x_pow = 1.0;
    double two_div_pow = 1.0;
    double x_sqr = x * x;
    for (unsigned i = 0; i < 18; i++)
    {
        sum += x_pow * two_div_pow / (factorial * factorial);
        factorial_mult += 1.0;
        x_pow *= x_sqr;
        two_div_pow *= 0.25;
        factorial *= factorial_mult;
    }
    return sum;
}

// The index must stay within -1 to 1, or the square root gets a negative argument. At either end
// the window is besseli0(0) = 1, in the middle besseli0(beta), which the table code divides out as
// norm.
static double kaiser_window_function(double index, double beta)
{
    return besseli0(beta * sqrtf((float)(1 - index * index)));
}

static double lanzcos_window_function(double index)
{
    return sinc_value(M_PI * index);
}

// Each phase row holds taps coefficients followed by taps differences to the next phase, hence the
// stride of 2 * taps. The filter is sampled at phases * taps points and dealt out so that row p
// gets every phases-th point starting at p. With 256 phases and 16 taps, p = 0 and j = 8 give n =
// 2048 and x = 0, the centre, where the coefficient equals cutoff.
static void sinc_init_table_kaiser(qvane_sinc_resampler_t *r, double cutoff, float *table,
                                   int phases, int taps)
{
    const double beta = r->kaiser_beta;
    const double norm = besseli0(beta * sqrtf(1.0f));
    const int stride = 2 * taps;
    for (int p = 0; p < phases; p++)
    {
        for (int j = 0; j < taps; j++)
        {
            int n = j * phases + p;
            double x = 2.0 * n / (double)(phases * taps) - 1.0;
            double s = sinc_value(M_PI * cutoff * (taps / 2) * x);
            table[p * stride + j] = (float)(kaiser_window_function(x, beta) * s * cutoff / norm);
        }
    }
    // Needs a second pass, because each difference reads the finished coefficients of the
    // following row.
    for (int p = 0; p < phases - 1; p++)
    {
        for (int j = 0; j < taps; j++)
        {
            table[p * stride + taps + j] = table[(p + 1) * stride + j] - table[p * stride + j];
        }
    }
    // The last phase has no row after it. Its successor is phase 0 moved on by one tap, so those
    // points are computed here directly; the final one lands on x = 1, the window's edge.
    int p = phases - 1;
    for (int j = 0; j < taps; j++)
    {
        int n = j * phases + phases;
        double x = 2.0 * n / (double)(phases * taps) - 1.0;
        double s = sinc_value(M_PI * cutoff * (taps / 2) * x);
        float next = (float)(kaiser_window_function(x, beta) * s * cutoff / norm);
        table[p * stride + taps + j] = next - table[p * stride + j];
    }
}

// Same sampling as the Kaiser table, but rows are only taps wide with no differences, so the
// filters for this table must step by taps and use the nearest lower phase without interpolation.
static void sinc_init_table_lanczos(double cutoff, float *table, int phases, int taps)
{
    const double norm = lanzcos_window_function(0.0);
    for (int p = 0; p < phases; p++)
    {
        for (int j = 0; j < taps; j++)
        {
            int n = j * phases + p;
            double x = 2.0 * n / (double)(phases * taps) - 1.0;
            double s = sinc_value(M_PI * cutoff * (taps / 2) * x);
            table[p * taps + j] = (float)(cutoff * s * lanzcos_window_function(x) / norm);
        }
    }
}

// Writes each frame twice, taps apart, moving downwards. The newest frame is then at ptr and the
// taps latest frames lie in one unbroken run from there, so the filters need no wrap check. With
// 16 taps, ptr 0 becomes 15 and the frame goes to slots 15 and 31, the last of the 32.
static inline void sinc_push_frame(qvane_sinc_resampler_t *r, const float *frame)
{
    if (r->ptr == 0)
    {
        r->ptr = r->taps;
    }
    r->ptr--;
    r->buffer_l[r->ptr + r->taps] = r->buffer_l[r->ptr] = frame[0];
    r->buffer_r[r->ptr + r->taps] = r->buffer_r[r->ptr] = frame[1];
}

/* Shared walk of one block; filter computes one output frame from the current position. */
template <typename Filter>
static void sinc_process_block(qvane_sinc_resampler_t *r, struct resampler_data *data,
                               Filter filter)
{
    // Time is fixed point, with phases_total standing for one input frame. With 24 bits in all and
    // ratio 2, step is 8388608, half a frame, so two outputs come from each input.
    const uint32_t phases_total = 1u << (r->phase_bits + r->subphase_bits);
    double step_d = (double)phases_total / data->ratio;
    uint32_t step = step_d >= 4294967295.0 ? 0xFFFFFFFFu : (uint32_t)step_d;
    // A zero step would leave time unchanged and the output loop below would never end.
    if (step == 0)
    {
        step = 1;
    }
    const float *input = data->data_in;
    float *output = data->data_out;
    size_t frames = data->input_frames;
    size_t out_frames = 0;

    // Inputs are consumed while time is a full frame or more, then outputs are made until it is
    // again. Whatever remains in time carries over to the next call, so a stream may be cut into
    // blocks anywhere. The output buffer must have room for all frames made, since nothing here
    // checks it.
    while (frames)
    {
        while (frames && r->time >= phases_total)
        {
            sinc_push_frame(r, input);
            input += 2;
            frames--;
            r->time -= phases_total;
        }
        // A new state has time 0, so its first outputs are computed from the zeroed history before
        // any input is taken.
        while (r->time < phases_total)
        {
            filter(r, output);
            output += 2;
            out_frames++;
            r->time += step;
        }
    }
    data->output_frames = out_frames;
}

void resampler_sinc_process_c(void *re_, struct resampler_data *data)
{
    qvane_sinc_resampler_t *r = (qvane_sinc_resampler_t *)re_;
    sinc_process_block(r, data,
                       [](qvane_sinc_resampler_t *s, float *out)
                       {
                           const unsigned taps = s->taps;
                           const float *bl = s->buffer_l + s->ptr;
                           const float *br = s->buffer_r + s->ptr;
                           // The upper bits of time select the row; the subphase bits are dropped.
                           const float *k = s->phase_table + (s->time >> s->subphase_bits) * taps;
                           float sum_l = 0.0f;
                           float sum_r = 0.0f;
                           for (unsigned j = 0; j < taps; j++)
                           {
                               sum_l += bl[j] * k[j];
                               sum_r += br[j] * k[j];
                           }
                           out[0] = sum_l;
                           out[1] = sum_r;
                       });
}

void resampler_sinc_process_c_kaiser(void *re_, struct resampler_data *data)
{
    qvane_sinc_resampler_t *r = (qvane_sinc_resampler_t *)re_;
    sinc_process_block(r, data,
                       [](qvane_sinc_resampler_t *s, float *out)
                       {
                           const unsigned taps = s->taps;
                           const float *bl = s->buffer_l + s->ptr;
                           const float *br = s->buffer_r + s->ptr;
                           const float *row =
                               s->phase_table + (s->time >> s->subphase_bits) * 2 * taps;
                           const float *delta = row + taps;
                           // The low bits of time become a fraction from 0 to just under 1. With
                           // 16 subphase bits, a remainder of 32768 gives 0.5, a coefficient
                           // halfway between this phase and the next.
                           const float frac = (float)(s->time & s->subphase_mask) * s->subphase_mod;
                           float sum_l = 0.0f;
                           float sum_r = 0.0f;
                           for (unsigned j = 0; j < taps; j++)
                           {
                               float k = row[j] + delta[j] * frac;
                               sum_l += bl[j] * k;
                               sum_r += br[j] * k;
                           }
                           out[0] = sum_l;
                           out[1] = sum_r;
                       });
}

#ifdef QV_SINC_HAVE_SSE
static inline float sinc_sse_hsum(__m128 v)
{
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    // Adds the lanes in a fixed order, so the rounding of the sum is fixed too.
    return ((lanes[0] + lanes[1]) + lanes[2]) + lanes[3];
}

void resampler_sinc_process_sse(void *re_, struct resampler_data *data)
{
    qvane_sinc_resampler_t *r = (qvane_sinc_resampler_t *)re_;
    sinc_process_block(r, data,
                       [](qvane_sinc_resampler_t *s, float *out)
                       {
                           const unsigned taps = s->taps;
                           const float *bl = s->buffer_l + s->ptr;
                           const float *br = s->buffer_r + s->ptr;
                           const float *k = s->phase_table + (s->time >> s->subphase_bits) * taps;
                           __m128 sum_l = _mm_setzero_ps();
                           __m128 sum_r = _mm_setzero_ps();
                           // Steps by four with no scalar tail, which relies on resampler_sinc_new
                           // rounding taps up to a multiple of 4.
                           for (unsigned j = 0; j < taps; j += 4)
                           {
                               __m128 kv = _mm_loadu_ps(k + j);
                               sum_l = _mm_add_ps(sum_l, _mm_mul_ps(_mm_loadu_ps(bl + j), kv));
                               sum_r = _mm_add_ps(sum_r, _mm_mul_ps(_mm_loadu_ps(br + j), kv));
                           }
                           out[0] = sinc_sse_hsum(sum_l);
                           out[1] = sinc_sse_hsum(sum_r);
                       });
}

void resampler_sinc_process_sse_kaiser(void *re_, struct resampler_data *data)
{
    qvane_sinc_resampler_t *r = (qvane_sinc_resampler_t *)re_;
    sinc_process_block(
        r, data,
        [](qvane_sinc_resampler_t *s, float *out)
        {
            const unsigned taps = s->taps;
            // The history start moves one float per input frame, so it is often not 16-byte
            // aligned and the loads must be the unaligned kind.
            const float *bl = s->buffer_l + s->ptr;
            const float *br = s->buffer_r + s->ptr;
            const float *row = s->phase_table + (s->time >> s->subphase_bits) * 2 * taps;
            const float *delta = row + taps;
            const __m128 frac = _mm_set1_ps((float)(s->time & s->subphase_mask) * s->subphase_mod);
            __m128 sum_l = _mm_setzero_ps();
            __m128 sum_r = _mm_setzero_ps();
            for (unsigned j = 0; j < taps; j += 4)
            {
                // Interpolates four coefficients at once, as the scalar Kaiser filter does one by
                // one.
                __m128 kv =
                    _mm_add_ps(_mm_loadu_ps(row + j), _mm_mul_ps(_mm_loadu_ps(delta + j), frac));
                sum_l = _mm_add_ps(sum_l, _mm_mul_ps(_mm_loadu_ps(bl + j), kv));
                sum_r = _mm_add_ps(sum_r, _mm_mul_ps(_mm_loadu_ps(br + j), kv));
            }
            out[0] = sinc_sse_hsum(sum_l);
            out[1] = sinc_sse_hsum(sum_r);
        });
}
#else
// Without SSE these names still exist, so the selection in resampler_sinc_new needs no conditional
// code.
void resampler_sinc_process_sse(void *re, struct resampler_data *data)
{
    resampler_sinc_process_c(re, data);
}

void resampler_sinc_process_sse_kaiser(void *re, struct resampler_data *data)
{
    resampler_sinc_process_c_kaiser(re, data);
}
#endif

static void resampler_sinc_process(void *re, struct resampler_data *data)
{
    qvane_sinc_resampler_t *r = (qvane_sinc_resampler_t *)re;
    // Reports zero output frames and leaves time and history untouched, so an empty block does not
    // disturb the stream.
    if (!r || data->input_frames == 0)
    {
        data->output_frames = 0;
        return;
    }
    r->routine(r, data);
}

void resampler_sinc_free(void *re)
{
    qvane_sinc_resampler_t *r = (qvane_sinc_resampler_t *)re;
    if (!r)
    {
        return;
    }
    // The table and both histories share this one block, so they are freed together. It comes from
    // memalign_alloc and the state from calloc, so each needs its own free function.
    memalign_free(r->main_buffer);
    free(r);
}

void *resampler_sinc_new(const resampler_config *config, double bandwidth_mod,
                         enum resampler_quality quality, resampler_simd_mask_t mask)
{
    (void)config;
    // Zeroed memory also sets the starting point: time 0 and ptr 0, which the first push wraps to
    // the top of the history.
    qvane_sinc_resampler_t *re = (qvane_sinc_resampler_t *)calloc(1, sizeof(*re));
    if (!re)
    {
        return NULL;
    }

    unsigned sidelobes = 0;
    double cutoff = 0.0;
    int window = SINC_WINDOW_NONE;
    // More sidelobes mean more taps and more work per output frame. Kaiser levels use fewer phases
    // and interpolate between them; Lanczos levels use 4096 phases without interpolation. Phase
    // and subphase bits must total less than 32 for the shift in sinc_process_block; here they
    // make 22 or 24.
    switch (quality)
    {
        case RESAMPLER_QUALITY_LOWEST:
            cutoff = 0.98;
            sidelobes = 2;
            re->phase_bits = 12;
            re->subphase_bits = 10;
            window = SINC_WINDOW_LANCZOS;
            break;
        case RESAMPLER_QUALITY_LOWER:
            cutoff = 0.98;
            sidelobes = 4;
            re->phase_bits = 12;
            re->subphase_bits = 10;
            window = SINC_WINDOW_LANCZOS;
            break;
        case RESAMPLER_QUALITY_HIGHER:
            cutoff = 0.90;
            sidelobes = 32;
            re->phase_bits = 10;
            re->subphase_bits = 14;
            window = SINC_WINDOW_KAISER;
            re->kaiser_beta = 10.5f;
            break;
        case RESAMPLER_QUALITY_HIGHEST:
            cutoff = 0.962;
            sidelobes = 128;
            re->phase_bits = 10;
            re->subphase_bits = 14;
            window = SINC_WINDOW_KAISER;
            re->kaiser_beta = 14.5f;
            break;
        case RESAMPLER_QUALITY_DONTCARE:
        case RESAMPLER_QUALITY_NORMAL:
            cutoff = 0.825;
            sidelobes = 8;
            re->phase_bits = 8;
            re->subphase_bits = 16;
            window = SINC_WINDOW_KAISER;
            re->kaiser_beta = 5.5f;
            break;
        default:
            break;
    }
    re->window = window;
    re->subphase_mask = (1u << re->subphase_bits) - 1;
    re->subphase_mod = 1.0f / (float)(1u << re->subphase_bits);

    unsigned taps = sidelobes * 2;
    // When downsampling, the cutoff falls with the bandwidth and the filter gets longer to keep
    // its shape. Normal quality at 0.5 goes from cutoff 0.825 and 16 taps to 0.4125 and 32.
    if (bandwidth_mod < 1.0)
    {
        cutoff *= bandwidth_mod;
        taps = (unsigned)ceil(taps / bandwidth_mod);
    }
    // Rounds up to a multiple of 4 for the SSE loops: 16 taps at 0.7 become 23, then 24.
    taps = (taps + 3) & ~3u;
    re->taps = taps;

    // An unlisted quality leaves the window unset and is refused; only the state has been
    // allocated by now.
    if (window == SINC_WINDOW_NONE)
    {
        free(re);
        return NULL;
    }

    // Normal quality with 16 taps needs 16 * 256 = 4096 coefficients, doubled to 8192 for the
    // differences. The histories add 4 * 16 = 64, two channels of 2 * taps each.
    size_t phase_elems = (size_t)taps << re->phase_bits;
    if (window == SINC_WINDOW_KAISER)
    {
        phase_elems *= 2;
    }
    size_t elems = phase_elems + 4 * (size_t)taps;
    re->main_buffer = (float *)memalign_alloc(128, sizeof(float) * elems);
    if (!re->main_buffer)
    {
        free(re);
        return NULL;
    }
    // Clears the histories to silence; the table part is filled below.
    memset(re->main_buffer, 0, sizeof(float) * elems);
    re->phase_table = re->main_buffer;
    re->buffer_l = re->main_buffer + phase_elems;
    re->buffer_r = re->buffer_l + 2 * taps;

    int phases = 1 << re->phase_bits;
    if (window == SINC_WINDOW_KAISER)
    {
        sinc_init_table_kaiser(re, cutoff, re->phase_table, phases, (int)taps);
        re->routine = resampler_sinc_process_c_kaiser;
    }
    else
    {
        sinc_init_table_lanczos(cutoff, re->phase_table, phases, (int)taps);
        re->routine = resampler_sinc_process_c;
    }

    // Replaces the scalar routine chosen above. The window must still decide, because the two
    // table layouts have different row widths.
    if (mask & SINC_MASK_SSE)
    {
        bool keep_scalar = (mask & SINC_MASK_AVX) && (quality == RESAMPLER_QUALITY_HIGHER ||
                                                      quality == RESAMPLER_QUALITY_HIGHEST);
        if (!keep_scalar)
        {
            re->routine = window == SINC_WINDOW_KAISER ? resampler_sinc_process_sse_kaiser
                                                       : resampler_sinc_process_sse;
        }
    }
    return re;
}

const vexa_resampler_t sinc_resampler = {
    resampler_sinc_new, resampler_sinc_process, resampler_sinc_free, 1, "sinc", "sinc",
};
