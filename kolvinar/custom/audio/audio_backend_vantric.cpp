#include "custom/audio/audio_backend_vantric.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "vantric/vantric_glue.h"

int GameFreq = 33600;

namespace
{

uint32_t MAX_AUDIO_FRAMES = 2048;
std::vector<float> audio_in_buffer_float;
std::vector<float> audio_out_buffer_float;
std::vector<int16_t> audio_out_buffer_s16;
bool initialised = false;

// Fractional position between input frames carried from one chunk to the next, and the last
// frame of the previous chunk, so that chunk boundaries do not click.
double resample_phase = 0.0;
float last_frame[2] = {0.0f, 0.0f};

// Linear-interpolating stereo resampler; returns the output frames written (at most max_out).
size_t resample(const float* in, size_t frames, float* out, size_t max_out, double ratio)
{
    size_t produced = 0;
    double step = 1.0 / ratio;
    double pos = resample_phase;
    while (produced < max_out)
    {
        double src = pos - 1.0;
        if (src >= double(frames) - 1.0)
        {
            break;
        }
        float l0, r0, l1, r1;
        if (src < 0.0)
        {
            l0 = last_frame[0];
            r0 = last_frame[1];
            l1 = in[0];
            r1 = in[1];
            src += 1.0;
        }
        else
        {
            size_t i = static_cast<size_t>(src);
            l0 = in[2 * i];
            r0 = in[2 * i + 1];
            l1 = in[2 * i + 2];
            r1 = in[2 * i + 3];
            src -= double(i);
        }
        float t = static_cast<float>(src);
        out[2 * produced] = l0 + (l1 - l0) * t;
        out[2 * produced + 1] = r0 + (r1 - r0) * t;
        ++produced;
        pos += step;
    }
    resample_phase = pos - double(frames);
    if (resample_phase < 0.0)
    {
        resample_phase = 0.0; // output was cut to the buffer: drop the rest of this chunk
    }
    if (frames > 0)
    {
        last_frame[0] = in[2 * (frames - 1)];
        last_frame[1] = in[2 * (frames - 1) + 1];
    }
    return produced;
}

} // namespace

void init_audio_vantric(uint32_t max_audio_frames)
{
    MAX_AUDIO_FRAMES = max_audio_frames;
    audio_in_buffer_float.assign(size_t(MAX_AUDIO_FRAMES) * 2, 0.0f);
    audio_out_buffer_float.assign(size_t(MAX_AUDIO_FRAMES) * 2, 0.0f);
    audio_out_buffer_s16.assign(size_t(MAX_AUDIO_FRAMES) * 2, 0);
    resample_phase = 0.0;
    last_frame[0] = last_frame[1] = 0.0f;
    initialised = true;
}

void deinit_audio_vantric(void)
{
    audio_in_buffer_float.clear();
    audio_out_buffer_float.clear();
    audio_out_buffer_s16.clear();
    initialised = false;
}

void set_audio_format_via_vantric(void*, unsigned int frequency, unsigned int)
{
    GameFreq = static_cast<int>(frequency);
}

void push_audio_samples_via_vantric(void*, const void* buffer, size_t size)
{
    if (!initialised || buffer == nullptr || MAX_AUDIO_FRAMES == 0)
    {
        return;
    }
    // The block stays as the game left it in RDRAM: the words are read here, never rewritten.
    const uint8_t* block = static_cast<const uint8_t*>(buffer);
    size_t frames = size / 4;
    int freq = GameFreq > 0 ? GameFreq : 1;
    double ratio = 44100.0 / freq;
    // Chunks small enough that the resampler's output fits the buffers. A rate so low that
    // not even one input frame fits is still processed one frame at a time (the output is
    // then cut to the buffer), so the loop always advances.
    size_t limit = MAX_AUDIO_FRAMES;
    if (freq <= 44100)
    {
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
            int16_t left = static_cast<int16_t>(word >> 16);
            int16_t right = static_cast<int16_t>(word & 0xFFFF);
            audio_in_buffer_float[2 * i] = left / 32768.0f;
            audio_in_buffer_float[2 * i + 1] = right / 32768.0f;
        }
        size_t out = resample(audio_in_buffer_float.data(), n, audio_out_buffer_float.data(), MAX_AUDIO_FRAMES, ratio);
        for (size_t i = 0; i < 2 * out; ++i)
        {
            float v = std::nearbyint(audio_out_buffer_float[i] * 32768.0f);
            audio_out_buffer_s16[i] = static_cast<int16_t>(v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v));
        }
        size_t sent = 0;
        unsigned stalls = 0;
        while (sent < out && audio_batch_cb != nullptr)
        {
            size_t taken = audio_batch_cb(audio_out_buffer_s16.data() + 2 * sent, out - sent);
            if (taken == 0 && ++stalls > 16)
            {
                break; // a frontend that takes nothing must not hang the machine
            }
            sent += taken;
        }
        done += n;
    }
}
