/* s16 <-> float sample conversion; SSE2 blocks of eight samples, scalar tail. */
#include <audio/audio_conversion.h>

#include <emmintrin.h>
#include <math.h>

void convert_s16_to_float(float *out, const int16_t *in, size_t samples, float gain)
{
    size_t i = 0;
    const __m128 block_gain = _mm_set1_ps(gain / 0x80000000u);
    for (; i + 8 <= samples; i += 8)
    {
        __m128i input = _mm_loadu_si128((const __m128i *)(in + i));
        /* Each sample into the upper half of a 32-bit lane: sample * 65536. */
        __m128i lo = _mm_unpacklo_epi16(_mm_setzero_si128(), input);
        __m128i hi = _mm_unpackhi_epi16(_mm_setzero_si128(), input);
        _mm_storeu_ps(out + i, _mm_mul_ps(_mm_cvtepi32_ps(lo), block_gain));
        _mm_storeu_ps(out + i + 4, _mm_mul_ps(_mm_cvtepi32_ps(hi), block_gain));
    }
    const float tail_gain = gain / 0x8000;
    for (; i < samples; i++)
    {
        out[i] = (float)in[i] * tail_gain;
    }
}

void convert_float_to_s16(int16_t *out, const float *in, size_t samples)
{
    size_t i = 0;
    const __m128 scale = _mm_set1_ps(32768.0f);
    for (; i + 8 <= samples; i += 8)
    {
        __m128 a = _mm_mul_ps(_mm_loadu_ps(in + i), scale);
        __m128 b = _mm_mul_ps(_mm_loadu_ps(in + i + 4), scale);
        __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b));
        _mm_storeu_si128((__m128i *)(out + i), packed);
    }
    for (; i < samples; i++)
    {
        float v = in[i] * 32768.0f;
        /* Out of the 32-bit range (or NaN) converts to the integer indefinite value. */
        if (!(v > -2147483648.0f && v < 2147483648.0f))
        {
            out[i] = -32768;
            continue;
        }
        int32_t s = (int32_t)v;
        out[i] = (int16_t)(s > 32767 ? 32767 : (s < -32768 ? -32768 : s));
    }
}
