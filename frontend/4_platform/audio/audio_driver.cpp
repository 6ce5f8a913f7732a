// The audio layer: from the core's 16-bit stereo frames to the audio driver.
#include "4_platform/audio/audio_driver.h"

#include <atomic>
#include <cassert>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <audio/audio_conversion.h>
#include <audio/audio_resampler.h>
#include <audio/memalign.h>
#include <file/config_file.h>

#include "4_platform/audio/audio_drivers.h"
#include "4_platform/audio/audio_dspfilter.h"
#include "4_platform/audio/audio_mixer.h"

#include "1_base/messages/messages.h"
#include "1_base/services/core_records.h"
#include "1_base/services/driver_list.h"
#include "1_base/services/frontend_fatal.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_log.h"
#include "1_base/services/host_msg.h"

// ---- The null driver ----------------------------------------------------------------------------

// The instance pointer of the null driver: never dereferenced.
static void *const audio_null_instance = (void *)~(uintptr_t)0;

// Returns a non-null instance, because audio_driver_init_internal takes null for a failed open.
// The rate argument is left alone, so the configured output rate stands.
static void *audio_null_init(const char *, unsigned, unsigned, unsigned, unsigned *)
{
    return audio_null_instance;
}
static bool audio_null_start(void *, bool)
{
    return true;
}
static bool audio_null_stop(void *)
{
    return true;
}
static bool audio_null_alive(void *)
{
    return true;
}
static void audio_null_set_nonblock(void *, bool) {}
static void audio_null_free(void *) {}
// Claims the whole size as written, so a flush sees neither a failure nor a short write.
static ssize_t audio_null_write(void *, const void *, size_t size)
{
    return (ssize_t)size;
}
// Asking for floats spares the flush its conversion to int16.
static bool audio_null_use_float(void *)
{
    return true;
}

// write_avail and buffer_size are among the members left null. With this driver rate control
// therefore stays off and audio_driver_buffer_occupancy returns false.
const audio_driver audio_null = {audio_null_init,
                                 audio_null_start,
                                 audio_null_stop,
                                 audio_null_alive,
                                 audio_null_set_nonblock,
                                 audio_null_free,
                                 "null",
                                 audio_null_write,
                                 audio_null_use_float,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};

static audio_state_t audio_public_st;

audio_state_t *audio_state_get_ptr(void)
{
    return &audio_public_st;
}

// The null pointer ends the list; audio_driver_record hands it on as a null record.
static const audio_driver *const builtin_audio_drivers[] = {&audio_xa, &audio_null, nullptr};
static const audio_driver *const *current_audio_list = builtin_audio_drivers;

const audio_driver *const *audio_driver_list(void)
{
    return current_audio_list;
}

// Gives the record at index, or null at the end of the list, where *ident is left untouched. The
// index is not checked against the length, so a walk has to stop at the first null.
const void *audio_driver_record(int index, const char **ident)
{
    const audio_driver *rec = audio_driver_list()[index];
    if (rec)
        *ident = rec->ident;
    return rec;
}

// Keeps the pointer and not a copy: the array must end in null and outlive its use here. Null
// brings the built-in list back.
void audio_driver_set_list(const audio_driver *const *drivers)
{
    current_audio_list = drivers ? drivers : builtin_audio_drivers;
}

// ---- State --------------------------------------------------------------------------------------

enum : size_t
{
    AUDIO_INPUT_SAMPLES = 4096,    // float input buffer
    AUDIO_CHUNK_MAX = 2048,        // samples staged by the single-frame callback at most
    AUDIO_BATCH_MAX_FRAMES = 1024, // frames the batch callback takes a call
    // In samples, so 2048 stereo frames; what does not fit is dropped by audio_rewind_store.
    AUDIO_REWIND_SAMPLES = 4096,
    // Entries in the ring of free-space readings, one for each piece flushed under rate control.
    AUDIO_HISTORY = 8192,
    AUDIO_SILENCE_CHUNK = 1024,
    // Silence is written for at most this many samples a frame whatever the core's timing says.
    AUDIO_SILENCE_MAX = 1u << 17
};

struct audio_layer
{
    int16_t *s16_buf; // conversion to int16 for drivers that take integers
    // Capacity of s16_buf and output_buf in samples, not frames: 65536 times the slow-motion
    // ratio.
    size_t outsamples_max;
    int16_t staged[AUDIO_CHUNK_MAX];
    // Counts samples, two for each frame, so it stays even.
    size_t staged_count;
    float *input_buf;  // AUDIO_INPUT_SAMPLES floats
    float *output_buf; // outsamples_max floats
    int16_t *rewind_buf;
    size_t rewind_size;
    // Index of the newest stored sample. It starts at rewind_size, which means empty, and moves
    // down towards 0 by two for each frame.
    size_t rewind_pos;
    // Output rate divided by input rate, before rate control.
    double source_ratio_original;
    // The original ratio as last adjusted by rate control. Slow motion is multiplied in during a
    // flush and never stored here.
    double source_ratio_current;
    const vexa_resampler_t *resampler;
    void *resampler_data;
    // The driver's buffer in the same unit as its write_avail; 0 while rate control is off.
    size_t buffer_size;
    bool rate_control;
    // The rate-control delta in effect (the setting, or 0 while rate control is off).
    float rate_control_delta;
    bool use_float;
    int32_t write_avail_history[AUDIO_HISTORY];
    // Readings taken since init. It does not wrap with the ring: the next slot is this count
    // modulo AUDIO_HISTORY.
    uint64_t write_avail_count;
    float volume_gain = 1.0f;
    float mixer_volume_gain = 1.0f;
    // Frames from the two forward callbacks, counted even when they are not played; rewound frames
    // are left out, and init does not reset it.
    uint64_t frames_received;
    bool threaded;        // the driver runs behind the audio thread
    bool prefill_pending; // the first write after init starts the buffer half full
};

static audio_layer audio_st{};

void audio_driver_set_volume_gain(float gain)
{
    audio_st.volume_gain = gain;
}
float audio_driver_get_volume_gain(void)
{
    return audio_st.volume_gain;
}
void audio_driver_set_mixer_volume_gain(float gain)
{
    audio_st.mixer_volume_gain = gain;
}
float audio_driver_get_mixer_volume_gain(void)
{
    return audio_st.mixer_volume_gain;
}
uint64_t audio_driver_frames_received(void)
{
    return audio_st.frames_received;
}
double audio_driver_get_source_ratio(void)
{
    return audio_st.source_ratio_current;
}

// Holds until the next init, which takes the delta from the settings again. It affects the ratio
// only while rate control is on.
void audio_driver_set_rate_control_delta(float delta)
{
    audio_st.rate_control_delta = delta;
}

float audio_driver_get_rate_control_delta(void)
{
    return audio_st.rate_control_delta;
}

// Hands out the live ring, not a copy. With a count above 0 the newest reading is at (count - 1) %
// 8192, and before the count reaches 8192 the slots from count on hold no reading of this run. Any
// of the three pointers may be null.
void audio_driver_get_write_avail_history(const int32_t **history, uint64_t *count,
                                          size_t *buffer_size)
{
    if (history)
        *history = audio_st.write_avail_history;
    if (count)
        *count = audio_st.write_avail_count;
    if (buffer_size)
        *buffer_size = audio_st.buffer_size;
}

// Sets both ratios, so that a flush without rate control uses the new one as well.
void audio_driver_set_source_ratio(double ratio)
{
    audio_st.source_ratio_original = audio_st.source_ratio_current = ratio;
}

// Decibels to an amplitude factor: 0 dB gives 1, 20 dB gives 10 and -20 dB gives 0.1.
static float db_to_gain(float db)
{
    return powf(10.0f, db / 20.0f);
}

// ---- Flush --------------------------------------------------------------------------------------

// Samples reach the driver only while the loop runs, audio is active and the buffers exist.
static bool audio_flush_allowed(const frontend_state_t *st)
{
    return !st->paused && audio_state_get_ptr()->audio_active && audio_st.output_buf &&
           audio_st.input_buf;
}

// Rate control holds the driver's free space at half its buffer. The first write after init
// fills the buffer to that mark with silence, rather than leaving it to climb there over many
// seconds at the small rate the delta allows.
static void audio_prefill(audio_state_t *aus, const audio_driver *drv)
{
    // Cleared before anything can fail, so the prefill is tried just once after each init.
    audio_st.prefill_pending = false;
    size_t free_space = drv->write_avail ? drv->write_avail(aus->audio_context_data) : 0;
    // The buffer is already at least half full; going on would also make the unsigned subtraction
    // below wrap.
    if (free_space <= audio_st.buffer_size / 2)
        return;
    // A stereo frame is 8 bytes as float and 4 bytes as int16.
    size_t frame_bytes = audio_st.use_float ? 2 * sizeof(float) : 2 * sizeof(int16_t);
    // Rounded down to whole frames so that left and right cannot swap. With a float driver and an
    // empty buffer of 16384 bytes, this is (16384 - 8192) / 8 * 8 = 8192 bytes of silence.
    size_t left = (free_space - audio_st.buffer_size / 2) / frame_bytes * frame_bytes;
    // The size of s16_buf in bytes, cut to whole frames: 131072 at a slow-motion ratio of 1. The
    // same zero bytes mean silence in either sample format.
    size_t chunk = audio_st.outsamples_max * sizeof(int16_t) / frame_bytes * frame_bytes;
    // The zeros: the s16 buffer is only ever written just before an int16 write.
    std::memset(audio_st.s16_buf, 0, chunk);
    while (left > 0 && aus->audio_active)
    {
        size_t n = left < chunk ? left : chunk;
        ssize_t w = drv->write(aus->audio_context_data, audio_st.s16_buf, n);
        if (w < 0)
            aus->audio_active = false;
        // A driver that takes nothing ends the prefill, where another try could loop for ever.
        if (w <= 0)
            break;
        // The count is limited to n, so a driver that reports more than it was given cannot make
        // left wrap.
        left -= (size_t)w < n ? (size_t)w : n;
    }
}

// Converts, resamples and writes one run of interleaved stereo samples. Runs longer than the
// input buffer, or whose resampled output would not fit the output buffer, go in pieces.
static void audio_driver_flush(frontend_state_t *st, const int16_t *samples, size_t count)
{
    // The count is in samples. Each turn of the loop takes one piece through gain, filter,
    // resampler, mixer and driver, in that order.
    audio_state_t *aus = audio_state_get_ptr();
    settings_t *settings = host_settings();
    const audio_driver *drv = aus->current_audio;
    if (!drv || !drv->write || !aus->audio_context_data)
        return;
    // Muting sets the gain to 0 and still writes, so the driver keeps being fed and the mixer's
    // voices stay audible.
    bool muted = host_audio_muted() || (st->fastmotion && settings->bools.audio_fastforward_mute);
    float gain = muted ? 0.0f : audio_st.volume_gain;
    // Drops a lone last sample: 5 becomes 4. The loop below counts down in whole frames and would
    // otherwise never reach 0.
    count &= ~(size_t)1;

    // Comes before the first ratio is worked out, so that rate control starts from a half-full
    // buffer. A failed write in it clears audio_active, which keeps the loop from running.
    if (audio_st.prefill_pending && audio_st.rate_control)
        audio_prefill(aus, drv);

    while (count > 0 && aus->audio_active)
    {
        // A size below 2 would make half 0, and the formula divides by it.
        if (audio_st.rate_control && drv->write_avail && audio_st.buffer_size >= 2)
        {
            size_t half = audio_st.buffer_size / 2;
            size_t avail = drv->write_avail(aus->audio_context_data);
            audio_st.write_avail_history[audio_st.write_avail_count % AUDIO_HISTORY] =
                (int32_t)avail;
            audio_st.write_avail_count++;
            // More free space than half raises the ratio and so makes more output; less lowers it.
            // With a buffer of 8192, a delta of 0.005 and 6144 free, the factor is 1 + 0.005 *
            // (6144 - 4096) / 4096 = 1.0025; with nothing free it is 0.995.
            audio_st.source_ratio_current =
                audio_st.source_ratio_original *
                (1.0 + (double)audio_st.rate_control_delta * ((double)avail - (double)half) /
                           (double)half);
        }
        double ratio = audio_st.source_ratio_current;
        // A ratio of 2 makes twice the output from the same input, which plays at half speed.
        if (st->slowmotion && settings->floats.slowmotion_ratio > 0.0f)
            ratio *= (double)settings->floats.slowmotion_ratio;
        // Written as a negation so that a ratio that is not a number also returns.
        if (!(ratio > 0.0))
            return;

        // Frames of this piece: bounded by the input buffer and by what the output can hold.
        size_t out_frames_cap = audio_st.outsamples_max / 2;
        size_t frames = count / 2;
        if (frames > AUDIO_INPUT_SAMPLES / 2)
            frames = AUDIO_INPUT_SAMPLES / 2;
        // Input frames whose output fits, with eight output frames kept as a margin. For 65536
        // output samples and a ratio of 16 this is (32768 - 8) / 16 = 2047.5, so a full input
        // buffer of 2048 frames is cut to 2047.
        double fit = ((double)out_frames_cap - 8.0) / ratio;
        // Not even one frame fits. Continuing would take pieces of 0 frames and never end.
        if (fit < 1.0)
            return;
        if ((double)frames > fit)
            frames = (size_t)fit;

        // The volume is applied here, before the filter and the mixer, so it acts on the core's
        // sound alone.
        convert_s16_to_float(audio_st.input_buf, samples, frames * 2, gain);
        const float *in = audio_st.input_buf;
        size_t in_frames = frames;
        // The filter may return another buffer and another number of frames. If it returns no
        // output, the unfiltered input goes on.
        if (audio_dspfilter_t *dsp = audio_driver_dsp_filter_get())
        {
            audio_dspfilter_data dd = {};
            dd.input = in;
            dd.input_frames = (unsigned)in_frames;
            audio_dspfilter_process(dsp, &dd);
            if (dd.output)
            {
                in = dd.output;
                in_frames = dd.output_frames;
            }
        }
        float *out = audio_st.output_buf;
        size_t out_count = in_frames;
        // At a ratio of exactly 1, or without a resampler, the samples are copied to output_buf
        // instead. The mixer and the driver then find them in the same place either way.
        if (ratio != 1.0 && audio_st.resampler && audio_st.resampler_data)
        {
            resampler_data rd = {};
            rd.data_in = in;
            rd.data_out = audio_st.output_buf;
            rd.input_frames = in_frames;
            rd.ratio = ratio;
            audio_st.resampler->process(audio_st.resampler_data, &rd);
            out_count = rd.output_frames;
            if (out_count > out_frames_cap)
                out_count = out_frames_cap;
        }
        else if (in != out)
        {
            // The piece was sized from the unfiltered input, so a filter that returns more frames
            // could overrun output_buf without this limit.
            if (out_count > out_frames_cap)
                out_count = out_frames_cap;
            std::memcpy(out, in, out_count * 2 * sizeof(float));
        }

        // Mixing comes after resampling because the voices run at the output rate given to
        // audio_mixer_set_output_rate. Their gain is apart from the core's volume, and a muted
        // mixer is still run, with gain 0.
        if (audio_mixer_is_active())
        {
            bool mixer_mute = config_outside_get()->audio_mixer_mute_enable;
            float mixer_gain = audio_st.mixer_volume_gain;
            if (mixer_mute)
                audio_mixer_mix(out, out_count, 0.0f, true);
            else if (mixer_gain != 1.0f)
                audio_mixer_mix(out, out_count, mixer_gain, true);
            else
                audio_mixer_mix(out, out_count, 1.0f, false);
        }

        ssize_t written;
        // Sizes go to the driver in bytes: 4 for an int16 frame, 8 for a float frame.
        if (!audio_st.use_float)
        {
            convert_float_to_s16(audio_st.s16_buf, out, out_count * 2);
            written = drv->write(aus->audio_context_data, audio_st.s16_buf, out_count * 4);
        }
        else
            written = drv->write(aus->audio_context_data, out, out_count * 8);
        if (written < 0)
        {
            // A failed write leaves the frontend without sound until audio starts again.
            aus->audio_active = false;
            return;
        }
        // Advances by the input frames used, since the filter and the resampler change the number
        // written. A short write is not repeated.
        samples += frames * 2;
        count -= frames * 2;
    }
}

// ---- Hooks of the layers above ------------------------------------------------------------------

static bool (*suspend_hook)(void);
// Gets the core's samples as they came, before volume, filter and resampling.
static void (*record_hook)(frontend_state_t *st, const int16_t *samples, size_t frames);

// Null removes the hook, and audio then counts as not suspended.
void audio_driver_set_suspend_hook(bool (*suspended)(void))
{
    suspend_hook = suspended;
}

void audio_driver_set_record_hook(void (*record)(frontend_state_t *st, const int16_t *samples,
                                                 size_t frames))
{
    record_hook = record;
}

static bool audio_suspended(void)
{
    return suspend_hook && suspend_hook();
}

static void audio_record(frontend_state_t *st, const int16_t *samples, size_t frames)
{
    if (record_hook)
        record_hook(st, samples, frames);
}

// Read at init to work out the ratio. A later change has no effect on the ratio in use until audio
// is initialised again; a value of 0 or less makes init use the output rate.
static double audio_input_rate;

void audio_driver_set_input_rate(double rate)
{
    audio_input_rate = rate;
}

double audio_driver_get_input_rate(void)
{
    return audio_input_rate;
}

// ---- Core callbacks -----------------------------------------------------------------------------

size_t audio_driver_sample_batch(const int16_t *data, size_t frames)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // The return value tells the caller how much was taken: of 1500 frames 1024 are, and the other
    // 476 have to be passed in another call.
    if (frames > AUDIO_BATCH_MAX_FRAMES)
        frames = AUDIO_BATCH_MAX_FRAMES;
    // Reported as taken although dropped, so that a core looping until all is accepted gets on.
    if (audio_suspended() || !data)
        return frames;
    audio_st.frames_received += frames;
    // Comes before the flush test, so a recording goes on while the driver is off.
    audio_record(st, data, frames);
    if (audio_flush_allowed(st))
        audio_driver_flush(st, data, frames * 2);
    return frames;
}

void audio_driver_sample(int16_t left, int16_t right)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (audio_suspended())
        return;
    audio_st.frames_received++;
    const audio_state_t *aus = audio_state_get_ptr();
    // The chunk follows the driver's mode (driver_set_nonblock_state, the run loop's fast-forward).
    assert(aus->audio_chunk_size == aus->audio_chunk_block_size ||
           aus->audio_chunk_size == aus->audio_chunk_nonblock_size);
    size_t chunk = aus->audio_chunk_size;
    // A chunk out of range is replaced: 0 or 1 by 512, and anything above 2048 by 2048, the size
    // of the staging array.
    if (chunk < 2 || chunk > AUDIO_CHUNK_MAX)
        chunk = chunk > AUDIO_CHUNK_MAX ? (size_t)AUDIO_CHUNK_MAX : (size_t)512;
    // Keeps the two stores below inside the array.
    if (audio_st.staged_count + 2 > AUDIO_CHUNK_MAX)
        audio_st.staged_count = 0;
    audio_st.staged[audio_st.staged_count++] = left;
    audio_st.staged[audio_st.staged_count++] = right;
    // 512 samples make a flush every 256 frames, 2048 every 1024.
    if (audio_st.staged_count >= chunk)
    {
        audio_record(st, audio_st.staged, audio_st.staged_count / 2);
        if (audio_flush_allowed(st))
            audio_driver_flush(st, audio_st.staged, audio_st.staged_count);
        // Emptied even when the flush was not allowed, so stale sound is not played once audio
        // resumes.
        audio_st.staged_count = 0;
    }
}

// Stores one frame below the rewind position: read forward, the buffer holds the frames
// newest first with each frame's left before its right.
static void audio_rewind_store(int16_t left, int16_t right)
{
    // A full buffer drops the frame, as does a missing one.
    if (!audio_st.rewind_buf || audio_st.rewind_pos < 2)
        return;
    // The position moves down, so right is stored first to end up after left.
    audio_st.rewind_buf[--audio_st.rewind_pos] = right;
    audio_st.rewind_buf[--audio_st.rewind_pos] = left;
}

// Stores the frame without recording or counting it; audio_driver_flush_rewind records and plays
// the buffer.
void audio_driver_sample_rewind(int16_t left, int16_t right)
{
    if (audio_suspended())
        return;
    audio_rewind_store(left, right);
}

size_t audio_driver_sample_batch_rewind(const int16_t *data, size_t frames)
{
    if (audio_suspended() || !data)
        return frames;
    // Stops when the buffer is full, yet the return value below still reports all frames as taken.
    for (size_t i = 0; i < frames && audio_st.rewind_pos >= 2; i++)
        audio_rewind_store(data[i * 2], data[i * 2 + 1]);
    return frames;
}

// Empties the rewind buffer and moves the staged forward frames into it, oldest first. Stored as A
// then B they read back as B then A, so the frames that follow in reverse play join on. Frames not
// flushed before this call are lost.
void audio_driver_setup_rewind(void)
{
    audio_st.rewind_pos = audio_st.rewind_size;
    for (size_t i = 0; i + 1 < audio_st.staged_count; i += 2)
        audio_rewind_store(audio_st.staged[i], audio_st.staged[i + 1]);
    audio_st.staged_count = 0;
}

void audio_driver_flush_rewind(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Nothing is stored, or there is no buffer.
    if (!audio_st.rewind_buf || audio_st.rewind_pos >= audio_st.rewind_size)
        return;
    // The stored part runs from the position to the end of the buffer and is already in playing
    // order, so it can be flushed as it is.
    const int16_t *samples = audio_st.rewind_buf + audio_st.rewind_pos;
    size_t count = audio_st.rewind_size - audio_st.rewind_pos;
    audio_record(st, samples, count / 2);
    if (audio_flush_allowed(st))
        audio_driver_flush(st, samples, count);
    // Played once: a second flush before the next rewind step has nothing left.
    audio_st.rewind_pos = audio_st.rewind_size;
}

void audio_driver_write_silence(void)
{
    static const int16_t zeros[AUDIO_SILENCE_CHUNK] = {};
    frontend_state_t *st = frontend_state_get_ptr();
    double rate = st->av_info.timing.sample_rate;
    double fps = st->av_info.timing.fps;
    // Also refuses values that are not numbers, which fail every comparison.
    if (!(rate > 0.0) || !(fps > 0.0))
        return;
    // Samples for one video frame: at 48000 Hz and 60 frames a second 2 * 48000 / 60 = 1600,
    // written as 1024 and then 576.
    double want = 2.0 * rate / fps;
    // The limit is tested before the conversion, because turning a double too large for size_t
    // into one is undefined.
    size_t samples = want >= (double)AUDIO_SILENCE_MAX ? (size_t)AUDIO_SILENCE_MAX : (size_t)want;
    samples &= ~(size_t)1;
    while (samples > 0)
    {
        size_t n = samples > (size_t)AUDIO_SILENCE_CHUNK ? (size_t)AUDIO_SILENCE_CHUNK : samples;
        audio_record(st, zeros, n / 2);
        if (audio_flush_allowed(st))
            audio_driver_flush(st, zeros, n);
        samples -= n;
    }
}

bool audio_driver_buffer_occupancy(unsigned *occupancy, bool *underrun)
{
    audio_state_t *aus = audio_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    const audio_driver *drv = aus->current_audio;
    // audio_buffer_size is set by init only along with rate control. Without it, as behind the
    // audio thread, no occupancy is reported and the outputs are left alone.
    if (st->paused || !aus->audio_active || !audio_st.input_buf || !drv || !drv->write_avail ||
        !aus->audio_context_data || aus->audio_buffer_size == 0)
        return false;
    size_t avail = drv->write_avail(aus->audio_context_data);
    // Keeps the unsigned subtraction below from wrapping under 0.
    if (avail > aus->audio_buffer_size)
        avail = aus->audio_buffer_size;
    // The percentage in use: with 2048 of 8192 free it is 100 - 25 = 75.
    unsigned occ = (unsigned)(100 - avail * 100 / aus->audio_buffer_size);
    if (occupancy)
        *occupancy = occ;
    // Less than a quarter of the buffer is filled.
    if (underrun)
        *underrun = occ < 25;
    return true;
}

// ---- Init and deinit ----------------------------------------------------------------------------

static void audio_buffers_free(void)
{
    memalign_free(audio_st.s16_buf);
    memalign_free(audio_st.input_buf);
    memalign_free(audio_st.output_buf);
    memalign_free(audio_st.rewind_buf);
    // The null pointers and zero sizes are what the other methods test: flushes are refused and
    // rewound frames dropped until init allocates again.
    audio_st.s16_buf = nullptr;
    audio_st.input_buf = nullptr;
    audio_st.output_buf = nullptr;
    audio_st.rewind_buf = nullptr;
    audio_st.rewind_size = 0;
    audio_st.rewind_pos = 0;
    audio_st.staged_count = 0;
    audio_st.outsamples_max = 0;
}

static void *audio_alloc(size_t bytes)
{
    void *p = memalign_alloc(64, bytes);
    if (!p)
    {
        log_error("[Audio]: Out of memory for the audio buffers.\n");
        frontend_fatal("audio_driver_init_internal()");
    }
    // Cleared so that buffers start as silence.
    std::memset(p, 0, bytes);
    return p;
}

// Whether the missing device was reported since audio last started (a driver's init may run on
// the audio thread).
static std::atomic<bool> audio_no_device_said{false};

void audio_driver_no_device(void)
{
    // exchange sets the flag and returns its old value in one step, so of several threads only one
    // reports. A successful open in audio_driver_init_internal clears it again.
    if (!audio_no_device_said.exchange(true))
        log_output("No sound device: audio is off.\n");
}

// Returns false only when audio is disabled or no driver can be chosen. A device, resampler or
// rate that fails still gives true, with audio_active cleared, so callers have to look at that
// flag to know whether sound plays.
bool audio_driver_init_internal(frontend_state_t *st, settings_t *settings,
                                bool core_audio_callback)
{
    audio_state_t *aus = audio_state_get_ptr();
    unsigned latency = settings->uints.audio_latency;
    unsigned core_min = core_env_get()->audio_latency_min;
    // The larger of the two wins: a setting of 64 and a core minimum of 96 give 96.
    if (core_min > latency)
        latency = core_min;
    // Slow motion stretches the output: the buffers are sized for its ratio (1 to 10).
    float slowmo = settings->floats.slowmotion_ratio;
    // The negated test also turns a value that is not a number into 1.
    if (!(slowmo >= 1.0f))
        slowmo = 1.0f;
    if (slowmo > 10.0f)
        slowmo = 10.0f;

    // A second init without a deinit must not leak the earlier buffers.
    audio_buffers_free();
    // A ratio of 1 gives 65536 samples, 2.5 gives 163840.
    audio_st.outsamples_max = (size_t)(slowmo * 65536.0f);
    audio_st.s16_buf = (int16_t *)audio_alloc(audio_st.outsamples_max * sizeof(int16_t));
    audio_st.input_buf = (float *)audio_alloc(AUDIO_INPUT_SAMPLES * sizeof(float));
    audio_st.rewind_buf = (int16_t *)audio_alloc(AUDIO_REWIND_SAMPLES * sizeof(int16_t));
    audio_st.rewind_size = AUDIO_REWIND_SAMPLES;
    audio_st.rewind_pos = AUDIO_REWIND_SAMPLES;
    aus->audio_chunk_block_size = 512;
    aus->audio_chunk_nonblock_size = 2048;
    aus->audio_chunk_size = aus->audio_chunk_block_size;
    audio_st.volume_gain = db_to_gain(settings->floats.audio_volume);
    audio_st.mixer_volume_gain = db_to_gain(settings->floats.audio_mixer_volume);
    // Reset ahead of the early returns, so nothing of an earlier driver stays in effect.
    audio_st.rate_control = false;
    audio_st.use_float = false;
    audio_st.buffer_size = 0;
    aus->audio_buffer_size = 0;

    // Returns before output_buf is allocated; while that is null, audio_flush_allowed refuses
    // every flush.
    if (!settings->bools.audio_enable)
    {
        aus->audio_active = false;
        return false;
    }
    // A failure clears the flag until audio is initialised again.
    aus->audio_active = true;

    const audio_driver *const *list = audio_driver_list();
    int index = driver_list_select(audio_driver_record, "audio driver",
                                   settings->arrays.audio_driver, true);
    // With an empty list the index is not used.
    const audio_driver *drv = list[0] ? list[index] : nullptr;
    aus->current_audio = drv;
    if (!drv || !drv->init)
    {
        log_error("Failed to initialize audio driver. Will continue without audio.\n");
        aus->audio_active = false;
        return false;
    }

    // Stays 0 when the driver keeps the requested rate.
    unsigned new_rate = 0;
    // An empty setting reaches the driver as null instead of an empty name.
    const char *device = *settings->arrays.audio_device ? settings->arrays.audio_device : nullptr;
    audio_st.threaded = false;
    if (!core_audio_callback)
        aus->audio_context_data = drv->init(device, settings->uints.audio_out_rate, latency,
                                            settings->uints.audio_block_frames, &new_rate);
    else
    {
        log_info("[Audio]: Starting threaded audio driver ...\n");
        const audio_driver *wrapper = nullptr;
        void *data = nullptr;
        // A device that cannot open (gone, or a name that no longer exists) leaves the game silent,
        // as without the core's callback: this also runs on an audio re-init in the middle of a
        // game.
        if (audio_init_thread(&wrapper, &data, device, settings->uints.audio_out_rate, &new_rate,
                              latency, settings->uints.audio_block_frames, drv))
        {
            // Both the shared state and the local drv switch to the wrapper, since the new
            // instance belongs to it: the calls further down must not pass that instance to the
            // inner driver.
            aus->current_audio = drv = wrapper;
            aus->audio_context_data = data;
            audio_st.threaded = true;
        }
        else
        {
            log_error("Cannot open threaded audio driver.\n");
            aus->audio_context_data = nullptr;
        }
    }
    // Has to come before the ratio, the resampler and the mixer are set up, as all of them use the
    // rate the device really runs at.
    if (new_rate != 0)
    {
        settings->uints.audio_out_rate = new_rate;
        settings->modified = true;
    }
    if (!aus->audio_context_data)
    {
        log_error("Failed to initialize audio driver. Will continue without audio.\n");
        aus->audio_active = false;
        audio_st.use_float = false;
    }
    else
    {
        // Sound works again, so the next missing device is worth a new message.
        audio_no_device_said = false;
        // The flush picks the sample format from this answer, so it is asked of the driver that
        // owns the instance, the wrapper included.
        audio_st.use_float =
            aus->audio_active && drv->use_float && drv->use_float(aus->audio_context_data);
    }

    // Without audio sync the driver must not block the loop, and larger chunks go with that mode.
    if (!settings->bools.audio_sync && aus->audio_active)
    {
        if (drv->set_nonblock_state && aus->audio_context_data)
            drv->set_nonblock_state(aus->audio_context_data, true);
        aus->audio_chunk_size = aus->audio_chunk_nonblock_size;
    }

    double out_rate = (double)settings->uints.audio_out_rate;
    double in_rate = audio_driver_get_input_rate();
    if (in_rate <= 0.0)
    {
        log_warn("[Audio]: Input rate is invalid (%.3f Hz). Using output rate (%u Hz).\n", in_rate,
                 settings->uints.audio_out_rate);
        in_rate = out_rate;
    }
    // For example 48000 Hz out and 32000 Hz in give 1.5 output frames for each input frame.
    audio_st.source_ratio_original = audio_st.source_ratio_current =
        in_rate > 0.0 ? out_rate / in_rate : 1.0;

    if (!vexa_resampler_realloc(&audio_st.resampler_data, &audio_st.resampler,
                                settings->arrays.audio_resampler,
                                (enum resampler_quality)settings->uints.audio_resampler_quality,
                                audio_st.source_ratio_original))
    {
        log_error("Failed to initialize resampler \"%s\".\n", settings->arrays.audio_resampler);
        // Set-up goes on with audio off, so the buffers, filter and mixer are still prepared.
        aus->audio_active = false;
    }

    audio_st.staged_count = 0;
    // The resampler cannot raise the rate more than sixteen times: such a core plays no sound.
    if (!(in_rate * 16.0 > out_rate))
    {
        // At an output rate of 48000 Hz the input rate has to be above 3000 Hz; 3000 itself is
        // refused.
        log_error(
            "[Audio]: Input rate %.3f Hz is too low for the output rate %u Hz. Audio is off.\n",
            in_rate, settings->uints.audio_out_rate);
        aus->audio_active = false;
    }

    audio_st.output_buf = (float *)audio_alloc(audio_st.outsamples_max * sizeof(float));

    audio_st.rate_control_delta =
        settings->bools.audio_rate_control ? config_outside_get()->audio_rate_control_delta : 0.0f;
    if (aus->audio_active && settings->bools.audio_rate_control && !audio_st.threaded)
    {
        if (drv->buffer_size && aus->audio_context_data)
        {
            // Kept twice: audio_st serves the rate control, and the shared state serves
            // audio_driver_buffer_occupancy.
            audio_st.buffer_size = drv->buffer_size(aus->audio_context_data);
            aus->audio_buffer_size = audio_st.buffer_size;
            audio_st.rate_control = true;
        }
        else
            log_warn("[Audio]: Rate control was desired, but driver does not support needed "
                     "features.\n");
    }
    // The prefill aims at half of buffer_size, which is known only under rate control.
    audio_st.prefill_pending = audio_st.rate_control;
    audio_driver_dsp_filter_reload(host_settings()->paths.audio_dsp_plugin);
    audio_st.write_avail_count = 0;
    // Uses the setting after the driver may have corrected it.
    audio_mixer_set_output_rate(settings->uints.audio_out_rate);
    audio_mixer_voices_reset();

    // The driver behind the thread is started here; a failed start logs and clears audio_active,
    // while init still returns true.
    if (audio_st.threaded && aus->audio_active)
        audio_driver_start(audio_state_get_ptr(), false);
    return true;
}

char *audio_driver_get_ident_list(void)
{
    return driver_list_join(audio_driver_record, true);
}

// Points at the setting itself. A change through it reaches the running rate control at the next
// init, or through audio_driver_set_rate_control_delta.
float *audio_driver_get_rate_control_delta_ptr(void)
{
    return &config_outside_get()->audio_rate_control_delta;
}

// Kind 2 is the mixer's mute and 3 the main one. Any other kind gives null, which the caller must
// test for.
bool *audio_driver_get_mute_flag_ptr(unsigned kind)
{
    switch (kind)
    {
        case 2:
            return &config_outside_get()->audio_mixer_mute_enable;
        case 3:
            return &config_outside_get()->audio_mute_enable;
        default:
            return nullptr;
    }
}

// Keeps current_audio but clears its instance; the start, stop and flush methods test the instance
// and so do nothing until the next init.
bool audio_driver_deinit(audio_state_t *aus, settings_t *settings)
{
    audio_mixer_deinit();
    if (aus->current_audio && aus->audio_context_data && aus->current_audio->free)
        aus->current_audio->free(aus->audio_context_data);
    aus->audio_context_data = nullptr;
    audio_st.threaded = false;
    audio_buffers_free();
    if (audio_st.resampler && audio_st.resampler_data)
        audio_st.resampler->free(audio_st.resampler_data);
    // Cleared so that the next init does not hand a freed resampler to vexa_resampler_realloc, and
    // a second deinit does not free it twice.
    audio_st.resampler = nullptr;
    audio_st.resampler_data = nullptr;
    audio_driver_dsp_filter_free();
    audio_st.rate_control = false;
    aus->audio_buffer_size = 0;
    // With audio enabled the flag keeps its value, so a failure is still visible after deinit.
    if (!settings->bools.audio_enable)
        aus->audio_active = false;
    return true;
}

// ---- Services the host uses ---------------------------------------------------------------------

void audio_driver_stop_if_alive(void)
{
    // Stops only a driver that reports itself running; one without an alive method is left alone.
    audio_state_t *aus = audio_state_get_ptr();
    if (aus->current_audio && aus->audio_context_data && aus->current_audio->alive &&
        aus->current_audio->alive(aus->audio_context_data) && aus->current_audio->stop)
        aus->current_audio->stop(aus->audio_context_data);
}

// Unlike audio_driver_start, a failure here neither logs nor clears audio_active, so a later start
// can still bring the sound back.
bool audio_driver_start_for_thread_waits(void)
{
    audio_state_t *aus = audio_state_get_ptr();
    if (!aus->current_audio || !aus->current_audio->start || !aus->audio_context_data)
        return false;
    return aus->current_audio->start(aus->audio_context_data, false);
}

// False without an instance leaves audio_active as it was. False from the driver itself clears the
// flag, and flushes stay refused until something sets it again.
bool audio_driver_start(audio_state_t *aus, bool is_shutdown)
{
    if (!aus->current_audio || !aus->current_audio->start || !aus->audio_context_data)
        return false;
    if (aus->current_audio->start(aus->audio_context_data, is_shutdown))
        return true;
    log_error("%s\n", msg_text_get(MSG_ID_FAILED_TO_START_AUDIO_DRIVER));
    aus->audio_active = false;
    return false;
}

bool audio_driver_command_start(void)
{
    frontend_state_t *st = frontend_state_get_ptr();
    // Tells the driver whether this start happens during a shutdown.
    return audio_driver_start(audio_state_get_ptr(), st->shutdown_requested);
}

// False means either that nothing was running or that the driver failed to stop.
bool audio_driver_command_stop(void)
{
    audio_state_t *aus = audio_state_get_ptr();
    if (aus->current_audio && aus->current_audio->stop && aus->audio_context_data &&
        aus->current_audio->alive && aus->current_audio->alive(aus->audio_context_data))
        return aus->current_audio->stop(aus->audio_context_data);
    return false;
}

// Changes only the driver's mode. audio_chunk_size is not touched, so the caller has to set the
// matching chunk, and with audio inactive the call does nothing.
void audio_driver_set_nonblock(bool nonblock)
{
    audio_state_t *aus = audio_state_get_ptr();
    if (aus->audio_active && aus->audio_context_data && aus->current_audio &&
        aus->current_audio->set_nonblock_state)
        aus->current_audio->set_nonblock_state(aus->audio_context_data, nonblock);
}
