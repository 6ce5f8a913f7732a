/* WAV reader: canonical 44-byte RIFF WAVE headers with 8- or 16-bit PCM samples. */
#ifndef QV_FORMATS_VWAV_H
#define QV_FORMATS_VWAV_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C"
{
#endif

    struct wav_data
    {
        uint32_t bits_per_sample;
        uint32_t channels;
        uint32_t sample_rate;
        uint64_t sample_count;
        uint64_t data_size;
        void *sample_data;
    };

    struct wav_parser
    {
        struct wav_data *out;
        const uint8_t *data;
        size_t size;
        uint64_t position;
        uint64_t samples;
        int step;
    };

    /* -1 failure, 0 call again, 1 done (out->sample_data then belongs to the caller). */
    int wav_parse_iterate(struct wav_parser *p);

#ifdef __cplusplus
}
#endif

#endif
