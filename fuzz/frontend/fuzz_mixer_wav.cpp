// The mixer's WAV path on arbitrary bytes: decoding (with resampling to the output rate), adding
// the file as a stream, and mixing it; every sample the mix leaves is within [-1, 1].
#include "4_platform/audio/audio_mixer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The output rate comes from the first byte, so that both the plain and the resampled paths
    // run.
    static const unsigned rates[] = {48000, 44100, 22050, 32000};
    audio_mixer_set_output_rate(rates[size ? data[0] % 4 : 0]);
    audio_mixer_sound_t *sound = audio_mixer_load_wav(data, size);
    if (sound)
    {
        if (!sound->samples || sound->frames == 0)
            abort();
        for (size_t i = 0; i < sound->frames * 2; i++)
            if (!std::isfinite(sound->samples[i]))
                abort();
        audio_mixer_destroy(sound);
    }
    audio_mixer_stream_params_t p{};
    p.buf = data;
    p.bufsize = size;
    p.basename = "fuzz.wav";
    p.stream_type = AUDIO_STREAM_TYPE_USER;
    p.volume = 1.0f;
    p.type = AUDIO_MIXER_FORMAT_WAV;
    p.state = AUDIO_STREAM_STATE_PLAYING_LOOPED;
    if (audio_driver_mixer_add_stream(&p))
    {
        static float out[2 * 512];
        for (int block = 0; block < 4; block++)
        {
            for (float &v : out)
                v = 0.75f;
            audio_mixer_mix(out, 512, 1.0f, false);
            for (float v : out)
                if (!(v >= -1.0f && v <= 1.0f))
                    abort();
        }
    }
    audio_mixer_deinit();
    return 0;
}
