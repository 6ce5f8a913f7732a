// Input and audio costs: the resamplers' speed against real time (44100 to 48000 Hz stereo), one
// input poll with the joypad-mask query of four ports, and one audio flush of a 60 Hz frame with
// sinc resampling and eight mixer voices.
#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <audio/audio_resampler.h>
#include <features/features_cpu.h>
#include <queues/task_queue.h>

#include "bench_target.h"

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/audio/audio_driver.h"
#include "4_platform/audio/audio_mixer.h"
#include "4_platform/input/input_driver.h"
#include "4_platform/input/input_drivers.h"
#include "4_platform/input/input_state.h"
#include "5_host/drivers/drivers.h"
#include "5_host/runloop/host_wire.h"

namespace
{

using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point t0)
{
    return std::chrono::duration<double>(clock_type::now() - t0).count();
}

// The flag picks the side of the goal: true makes it a floor, as for speeds, and false a ceiling,
// as for times.
void report(const char *what, double value, const char *unit, double goal, bool higher_is_better)
{
    bench::target("bench_audio", what, value, unit,
                  higher_is_better ? bench::Better::Higher : bench::Better::Lower, goal);
}

// Ten seconds of a two-tone stereo signal at 44100 Hz through a resampler to 48000 Hz, in blocks
// of 1024 frames; the speed in multiples of real time (the best of three runs).
double resampler_speed(const char *ident, resampler_quality quality)
{
    const size_t block = 1024, seconds = 10;
    // The output has room for twice the input plus 64 floats. At 48000 / 44100 a block of 1024
    // frames becomes about 1115 frames, or 2230 floats, well inside the 4160 allocated.
    std::vector<float> in(block * 2), out(block * 2 * 2 + 64);
    for (size_t i = 0; i < block; i++)
    {
        in[2 * i] = 0.4f * std::sin(0.07f * (float)i);
        in[2 * i + 1] = 0.3f * std::sin(0.011f * (float)i);
    }
    double ratio = 48000.0 / 44100.0;
    double best = 0.0;
    for (int run = 0; run < 3; run++)
    {
        void *re = nullptr;
        const vexa_resampler_t *drv = nullptr;
        // A resampler that cannot be created yields a speed of 0, which misses a positive goal
        // without ending the program.
        if (!vexa_resampler_realloc(&re, &drv, ident, quality, ratio))
            return 0.0;
        // Whole blocks only: 441000 / 1024 rounds down to 430, so a run covers 440320 frames. The
        // speed is worked out from that count, not from the nominal ten seconds.
        size_t blocks = 44100 * seconds / block;
        auto t0 = clock_type::now();
        for (size_t b = 0; b < blocks; b++)
        {
            // Each block feeds the same input and overwrites the same output, since only the time
            // matters; one resampler instance serves the whole run.
            resampler_data d{};
            d.data_in = in.data();
            d.data_out = out.data();
            d.input_frames = block;
            d.ratio = ratio;
            drv->process(re, &d);
        }
        double t = seconds_since(t0);
        drv->free(re);
        // Seconds of audio over seconds taken: 440320 frames last about 9.98 s, so a run of 0.05 s
        // gives a speed of about 200.
        double speed = (double)(blocks * block) / 44100.0 / t;
        best = speed > best ? speed : best;
    }
    return best;
}

// ---- Input
// ---------------------------------------------------------------------------------------

double input_poll_cost_us(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    config_outside_get()->input_max_users = 4;
    task_queue_init(false, nullptr);
    // One pad plugged in, as a player would have it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    SDL_InitSubSystem(SDL_INIT_JOYSTICK);
    SDL_VirtualJoystickDesc desc;
    SDL_zero(desc);
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Bench Pad";
    int device = SDL_JoystickAttachVirtualEx(&desc);
    input_state_get_ptr()->current_input = &input_uwp;
    input_state_get_ptr()->input_data = input_uwp.init(settings->arrays.input_joypad_driver);
    // The joypad driver is handed the input driver's data, so input_uwp.init has to come first.
    input_state_get_ptr()->joypad = joypad_driver_init("xinput", input_state_get_ptr()->input_data);
    // Tasks queued by the setup get their turns here, before the clock starts.
    for (int i = 0; i < 10; i++)
        task_queue_check();

    const int polls = 20000;
    // The sum of the answers is tested after the loops, which keeps the compiler from dropping the
    // queries as unused. It is unsigned, so overflow just wraps.
    unsigned sink = 0;
    double best = 1e9;
    for (int run = 0; run < 3; run++)
    {
        auto t0 = clock_type::now();
        for (int i = 0; i < polls; i++)
        {
            input_driver_poll();
            for (unsigned port = 0; port < 4; port++)
                sink += (uint16_t)input_driver_state(port, VEXA_DEVICE_JOYPAD, 0,
                                                     VEXA_DEVICE_ID_JOYPAD_MASK);
        }
        // One poll and its four port queries count as one unit: 0.1 s for 20000 polls is 5 us. The
        // fastest of the three runs is kept, as the one least disturbed by other work on the
        // machine.
        double us = seconds_since(t0) * 1e6 / polls;
        best = us < best ? us : best;
    }
    if (input_state_get_ptr()->joypad && input_state_get_ptr()->joypad->destroy)
        input_state_get_ptr()->joypad->destroy();
    // Cleared so that the global input state holds no pointer to these drivers once this benchmark
    // is over.
    input_state_get_ptr()->joypad = nullptr;
    input_state_get_ptr()->current_input = nullptr;
    // SDL answers a negative index when the pad could not be attached, and then there is nothing
    // to detach.
    if (device >= 0)
        SDL_JoystickDetachVirtual(device);
    task_queue_deinit();
    if (sink == 0xFFFFFFFFu)
        std::puts("");
    return best;
}

// ---- Audio flush
// ---------------------------------------------------------------------------------

struct sink_t
{
    // Bytes accepted over all writes, zero at program start. audio_flush_cost_ms reads it at the
    // end to tell whether audio reached the driver.
    size_t bytes;
} sink_state;

// The driver's data is the static sink_state, which comes back as the first argument of
// sink_write. Nothing is allocated, so sink_free has nothing to release.
void *sink_init(const char *, unsigned, unsigned, unsigned, unsigned *)
{
    return &sink_state;
}
bool sink_start(void *, bool)
{
    return true;
}
bool sink_stop(void *)
{
    return true;
}
bool sink_alive(void *)
{
    return true;
}
void sink_free(void *) {}
// Takes the whole buffer at once and reports it as written, so no device wait enters the measured
// time.
ssize_t sink_write(void *data, const void *, size_t size)
{
    ((sink_t *)data)->bytes += size;
    return (ssize_t)size;
}
bool sink_float(void *)
{
    return true;
}
// A constant, like the size below, so rate control sees the same buffer level at each flush and
// the runs stay comparable.
size_t sink_avail(void *)
{
    return 20000;
}
size_t sink_size(void *)
{
    return 49152;
}
// The initializer is positional: the entries must follow the member order of audio_driver, with
// null for the functions the sink does not offer.
const audio_driver sink_driver = {sink_init, sink_start, sink_stop,  sink_alive, nullptr,
                                  sink_free, "sink",     sink_write, sink_float, sink_avail,
                                  sink_size, nullptr,    nullptr};
const audio_driver *const sink_list[] = {&sink_driver, nullptr};

// Builds a 16-bit stereo PCM file in memory: a 44-byte header, then 4 bytes per frame. For 48000
// frames that is 192044 bytes, with 192036 in the RIFF size field and 192000 in the data size
// field. The fields are copied in the host's byte order, which matches the format on a
// little-endian machine.
std::vector<uint8_t> wav_file(unsigned rate, size_t frames)
{
    std::vector<uint8_t> v(44 + frames * 4);
    auto put32 = [&](size_t at, uint32_t x) { std::memcpy(&v[at], &x, 4); };
    auto put16 = [&](size_t at, uint16_t x) { std::memcpy(&v[at], &x, 2); };
    std::memcpy(&v[0], "RIFF", 4);
    put32(4, (uint32_t)(36 + frames * 4));
    std::memcpy(&v[8], "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 2);
    put32(24, rate);
    put32(28, rate * 4);
    put16(32, 4);
    put16(34, 16);
    std::memcpy(&v[36], "data", 4);
    put32(40, (uint32_t)(frames * 4));
    // Counts samples, not frames, so left and right take neighbouring points of one sine.
    for (size_t i = 0; i < frames * 2; i++)
    {
        int16_t s = (int16_t)(3000.0 * std::sin(0.01 * (double)i));
        std::memcpy(&v[44 + 2 * i], &s, 2);
    }
    return v;
}

double audio_flush_cost_ms(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    // The list has to be in place before the driver is initialised, because the name "sink" set
    // below refers to an entry of it.
    audio_driver_set_list(sink_list);
    std::snprintf(settings->arrays.audio_driver, sizeof(settings->arrays.audio_driver), "sink");
    std::snprintf(settings->arrays.audio_resampler, sizeof(settings->arrays.audio_resampler),
                  "sinc");
    settings->uints.audio_resampler_quality = RESAMPLER_QUALITY_NORMAL;
    settings->uints.audio_out_rate = 48000;
    settings->bools.audio_rate_control = true;
    settings->bools.audio_enable = true;
    st->av_info.timing.fps = 60.0;
    st->av_info.timing.sample_rate = 44100.0;
    driver_adjust_system_rates(st, true, 60.0f, 0.05f, false, 1);
    st->paused = false;
    audio_state_get_ptr()->audio_active = true;
    audio_driver_init_internal(st, settings, false);
    // One second of audio shared by all the voices. It is declared outside the loop and so
    // outlives the driver's shutdown below.
    std::vector<uint8_t> file = wav_file(48000, 48000);
    for (unsigned v = 0; v < AUDIO_MIXER_MAX_VOICES; v++)
    {
        audio_mixer_stream_params_t p{};
        p.buf = file.data();
        p.bufsize = file.size();
        p.basename = "voice.wav";
        p.stream_type = AUDIO_STREAM_TYPE_USER;
        p.volume = 0.1f;
        p.type = AUDIO_MIXER_FORMAT_WAV;
        // Looping keeps the voices sounding: the file lasts one second, while a run of 3000
        // flushes stands for 50 seconds of play.
        p.state = AUDIO_STREAM_STATE_PLAYING_LOOPED;
        audio_driver_mixer_add_stream(&p);
    }
    // One video frame's worth of audio: 44100 / 60 = 735 frames of two samples.
    std::vector<int16_t> frame(735 * 2);
    for (size_t i = 0; i < 735; i++)
        frame[2 * i] = frame[2 * i + 1] = (int16_t)(8000.0 * std::sin(0.14 * (double)i));
    const int frames = 3000;
    double best = 1e9;
    for (int run = 0; run < 3; run++)
    {
        auto t0 = clock_type::now();
        for (int i = 0; i < frames; i++)
            audio_driver_sample_batch(frame.data(), 735);
        double ms = seconds_since(t0) * 1e3 / frames;
        best = ms < best ? ms : best;
    }
    audio_driver_deinit(audio_state_get_ptr(), settings);
    audio_driver_set_list(nullptr);
    // Without this message a flush that skipped the driver would pass for a very fast one.
    if (sink_state.bytes == 0)
        std::puts("the flush wrote nothing");
    return best;
}

} // namespace

int main()
{
    host_wire();
    // The defaults go in before the benchmarks, which then override the settings they depend on.
    host_config_set_defaults();
    input_config_reset_binds();

    static const struct
    {
        resampler_quality quality;
        const char *name;
    } qualities[] = {{RESAMPLER_QUALITY_LOWEST, "lowest"},
                     {RESAMPLER_QUALITY_LOWER, "lower"},
                     {RESAMPLER_QUALITY_NORMAL, "normal (default)"},
                     {RESAMPLER_QUALITY_HIGHER, "higher"},
                     {RESAMPLER_QUALITY_HIGHEST, "highest"}};
    for (const auto &q : qualities)
    {
        char what[64];
        std::snprintf(what, sizeof(what), "sinc resampler, quality %s", q.name);
        double speed = resampler_speed("sinc", q.quality);
        // Only the default quality is held to a target; the others are printed for comparison.
        if (q.quality == RESAMPLER_QUALITY_NORMAL)
            report(what, speed, "x real time", 100.0, true);
        else
            std::printf("%-44s %10.2f x real time\n", what, speed);
    }
    report("CC resampler", resampler_speed("CC", RESAMPLER_QUALITY_NORMAL), "x real time", 400.0,
           true);
    report("input poll + joypad mask of 4 ports", input_poll_cost_us(), "us", 10.0, false);
    report("audio flush, 735 frames, sinc, 8 voices", audio_flush_cost_ms(), "ms", 0.2, false);
    return 0;
}
