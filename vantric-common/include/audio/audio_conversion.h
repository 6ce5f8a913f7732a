/* Conversions between signed 16-bit and float samples over a flat run of samples. */
#ifndef QV_AUDIO_CONVERSION_H
#define QV_AUDIO_CONVERSION_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    /* out[i] = in[i] * gain / 32768. */
    void convert_s16_to_float(float *out, const int16_t *in, size_t samples, float gain);
    /* Blocks of eight round to nearest even and saturate; the tail truncates and clamps. */
    void convert_float_to_s16(int16_t *out, const float *in, size_t samples);

#ifdef __cplusplus
}
#endif

#endif
