// WAV reader: checks the canonical header and copies the samples in steps of 4096 bytes.
#include <formats/vwav.h>

#include <cstdlib>
#include <cstring>

// Reads a WAV image held in memory through repeated calls, so the caller can spread the copying
// over time. The step field carries the state: the first call validates the header and allocates
// the sample buffer, and later calls copy one block apiece. The return value is 0 while work
// remains, 1 when finished and -1 on error.
#define WAV_HEADER 44
#define WAV_STEP 4096

static uint32_t le32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static uint16_t le16(const uint8_t *p)
{
    return (uint16_t)(p[0] | (p[1] << 8));
}

int wav_parse_iterate(struct wav_parser *p)
{
    switch (p->step)
    {
        case 0:
        {
            const uint8_t *h = p->data;
            if (!h || !p->out || p->size < WAV_HEADER || memcmp(h, "RIFF", 4) ||
                memcmp(h + 8, "WAVE", 4) || memcmp(h + 12, "fmt ", 4) || le32(h + 16) != 16 ||
                le16(h + 20) != 1 || le16(h + 22) == 0 ||
                (le16(h + 34) != 8 && le16(h + 34) != 16) || memcmp(h + 36, "data", 4))
                return -1;
            uint32_t size = le32(h + 40);
            // The header test above ensures p->size is at least 44, so the subtraction cannot
            // wrap.
            if (size < 1 || size >= 0x80000000u || size > p->size - WAV_HEADER)
                return -1;
            void *buf = malloc(size);
            if (!buf)
                return -1;
            struct wav_data *out = p->out;
            out->sample_data = buf;
            out->bits_per_sample = le16(h + 34);
            out->channels = le16(h + 22);
            out->sample_rate = le32(h + 24);
            out->data_size = size;
            // Counts samples per channel: 176400 bytes at 16 bits in 2 channels give 44100. The
            // 64-bit cast keeps size * 8 from overflowing.
            out->sample_count = (uint64_t)size * 8 / out->bits_per_sample / out->channels;
            p->step = 1;
            return 0;
        }
        case 1:
            p->position = 0;
            p->samples = 0;
            p->step = p->out->bits_per_sample == 8 ? 2 : 3;
            // The recursion goes one level deep, so this call also copies the first block.
            return wav_parse_iterate(p);
        case 2:
        {
            uint64_t n = p->out->data_size - p->position;
            if (n > WAV_STEP)
                n = WAV_STEP;
            memcpy((uint8_t *)p->out->sample_data + p->position, p->data + WAV_HEADER + p->position,
                   (size_t)n);
            p->position += n;
            return p->position >= p->out->data_size ? 1 : 0;
        }
        case 3:
        {
            uint64_t n = p->out->data_size - p->position;
            if (n > WAV_STEP)
                n = WAV_STEP;
            int16_t *out = (int16_t *)p->out->sample_data;
            for (uint64_t i = 0; i + 1 < n; i += 2)
            {
                // Assembling the sample from single bytes keeps the result independent of the
                // host's byte order.
                out[p->samples++] = (int16_t)le16(p->data + WAV_HEADER + p->position);
                p->position += 2;
            }
            return p->out->data_size - p->position < 2 ? 1 : 0;
        }
        default:
            return -1;
    }
}
