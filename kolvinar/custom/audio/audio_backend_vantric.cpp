/*
 * Brings game sound to 44,100 Hz stereo: a pushed block is cut into chunks, unpacked to 16-bit
 * pairs, resampled as float, converted back and handed to the frontend's batch callback. The
 * functions share one resampler and four scratch buffers, so init_audio_vantric has to run first;
 * before it, and after deinit_audio_vantric, pushes are dropped. A new format takes effect with
 * the next push.
 */
#include "custom/audio/audio_backend_vantric.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "audio/audio_conversion.h"
#include "audio/audio_resampler.h"
#include "custom/frontend_callbacks.h"

int GameFreq = 33600;

namespace
{

uint32_t MAX_AUDIO_FRAMES = 2048;
const vexa_resampler_t *resampler = nullptr;
void *resampler_audio_data = nullptr;
std::vector<int16_t> audio_in_buffer_s16;
std::vector<float> audio_in_buffer_float;
std::vector<float> audio_out_buffer_float;
std::vector<int16_t> audio_out_buffer_s16;

} // namespace

void init_audio_vantric(uint32_t max_audio_frames)
{
    vexa_resampler_realloc(&resampler_audio_data, &resampler, "sinc", RESAMPLER_QUALITY_DONTCARE,
                           1.0);
    MAX_AUDIO_FRAMES = max_audio_frames;
    // Two values per frame, left and right. The push code sizes its chunks from MAX_AUDIO_FRAMES
    // alone, so that number and these four sizes must change together.
    audio_in_buffer_s16.assign(size_t(MAX_AUDIO_FRAMES) * 2, 0);
    audio_in_buffer_float.assign(size_t(MAX_AUDIO_FRAMES) * 2, 0.0f);
    audio_out_buffer_float.assign(size_t(MAX_AUDIO_FRAMES) * 2, 0.0f);
    audio_out_buffer_s16.assign(size_t(MAX_AUDIO_FRAMES) * 2, 0);
}

void deinit_audio_vantric(void)
{
    if (resampler != nullptr && resampler_audio_data != nullptr)
    {
        resampler->free(resampler_audio_data);
    }
    // With null pointers a later push returns at its first check, before it can index the emptied
    // buffers.
    resampler = nullptr;
    resampler_audio_data = nullptr;
    audio_in_buffer_s16.clear();
    audio_in_buffer_float.clear();
    audio_out_buffer_float.clear();
    audio_out_buffer_s16.clear();
}

void set_audio_format_via_vantric(void *, unsigned int frequency, unsigned int)
{
    GameFreq = static_cast<int>(frequency);
}

void push_audio_samples_via_vantric(void *, const void *buffer, size_t size)
{
    if (resampler == nullptr || resampler_audio_data == nullptr || buffer == nullptr ||
        MAX_AUDIO_FRAMES < 4)
    {
        return;
    }
    // The block stays as the game left it in RDRAM: each word (left sample in its upper half)
    // is read into a buffer of our own as a left, right pair.
    const uint8_t *block = static_cast<const uint8_t *>(buffer);
    size_t frames = size / 4;
    // Output frames per input frame, 44100 / 33600 = 1.3125 for the initial rate. A rate of zero
    // or below is taken as 1 to keep the division valid.
    double ratio = 44100.0 / (GameFreq > 0 ? GameFreq : 1);
    // Rates so low that even one input frame would overflow the output buffers are treated
    // as the lowest rate that fits, so every chunk fits and the loop always advances.
    double max_ratio = double(MAX_AUDIO_FRAMES) / 2.0;
    if (ratio > max_ratio)
    {
        ratio = max_ratio;
    }
    size_t limit = MAX_AUDIO_FRAMES;
    if (ratio >= 1.0)
    {
        // When upsampling, the output buffer is the bound, less one input frame as margin: 2048 /
        // 1.3125 gives 1560 - 1 = 1559 frames in, about 2046 out. Below ratio 1 the input buffer
        // is the bound.
        double fit = std::floor(double(MAX_AUDIO_FRAMES) / ratio) - 1.0;
        limit = fit >= 1.0 ? static_cast<size_t>(fit) : 1;
    }
    size_t done = 0;
    while (done < frames)
    {
        size_t n = frames - done < limit ? frames - done : limit;
        for (size_t i = 0; i < n; ++i)
        {
            uint32_t word;
            std::memcpy(&word, block + 4 * (done + i), 4);
            audio_in_buffer_s16[2 * i] = static_cast<int16_t>(word >> 16);
            audio_in_buffer_s16[2 * i + 1] = static_cast<int16_t>(word & 0xFFFF);
        }
        convert_s16_to_float(audio_in_buffer_float.data(), audio_in_buffer_s16.data(), n * 2, 1.0f);
        resampler_data data;
        data.data_in = audio_in_buffer_float.data();
        data.data_out = audio_out_buffer_float.data();
        data.input_frames = n;
        data.output_frames = 0;
        data.ratio = ratio;
        resampler->process(resampler_audio_data, &data);
        size_t out = data.output_frames < MAX_AUDIO_FRAMES ? data.output_frames : MAX_AUDIO_FRAMES;
        convert_float_to_s16(audio_out_buffer_s16.data(), audio_out_buffer_float.data(), out * 2);
        size_t sent = 0;
        unsigned stalls = 0;
        vexa_audio_sample_batch_t audio_batch_cb = nullptr;
        // The callback is fetched anew on each pass; if it is null, the rest of the chunk is
        // dropped.
        while (sent < out && (audio_batch_cb = backends_frontend_get().audio_batch()) != nullptr)
        {
            size_t taken = audio_batch_cb(audio_out_buffer_s16.data() + 2 * sent, out - sent);
            // Zero takes add up over the whole chunk, in a row or not, and the 17th gives up on
            // it.
            if (taken == 0 && ++stalls > 16)
            {
                break; // a frontend that takes nothing must not hang the machine
            }
            sent += taken;
        }
        done += n;
    }
}
