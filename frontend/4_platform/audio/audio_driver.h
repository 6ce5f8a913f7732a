// The audio layer: driver records, the core's audio callbacks and the path from the core's
// 16-bit stereo frames to the audio driver (gain, resampling, writing), silence and the reversed
// audio played while rewinding.
#ifndef QUORVANE_AUDIO_DRIVER_H
#define QUORVANE_AUDIO_DRIVER_H

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct frontend_state_t;
struct settings_t;
struct string_list;

// One audio driver. A null operation is not supported by the driver.
struct audio_driver
{
    // (device or null, output rate Hz, latency ms, block frames, out new rate) -> instance or null;
    // a nonzero new rate replaces the output rate.
    void *(*init)(const char *device, unsigned rate, unsigned latency, unsigned block_frames,
                  unsigned *new_rate);
    bool (*start)(void *data, bool shutting_down);
    bool (*stop)(void *data);
    bool (*alive)(void *data);
    void (*set_nonblock_state)(void *data, bool nonblock);
    void (*free)(void *data);
    const char *ident;
    // Bytes taken of the buffer (interleaved stereo, float or int16 as use_float says); negative
    // on error.
    ssize_t (*write)(void *data, const void *buf, size_t size);
    // The driver takes 32-bit float samples.
    bool (*use_float)(void *data);
    // Bytes that can be written without blocking, and the total buffer size in bytes.
    size_t (*write_avail)(void *data);
    size_t (*buffer_size)(void *data);
    struct string_list *(*device_list_new)(void *data);
    void (*device_list_free)(void *data, struct string_list *list);
};

// The audio layer's share of the frontend's state: the running driver and its instance, the
// write chunk (audio_chunk_size is the blocking or the non-blocking size, as the driver's mode is)
// and the driver's buffer size for rate control (0 when rate control is off).
struct audio_state_t
{
    const audio_driver *current_audio;
    void *audio_context_data;
    size_t audio_chunk_size;
    size_t audio_chunk_nonblock_size;
    size_t audio_chunk_block_size;
    size_t audio_buffer_size;
    // Sound is on: the driver was started and no write has failed since.
    bool audio_active;
};

audio_state_t *audio_state_get_ptr(void);

// The drivers the layer chooses from (null-terminated; the built-in list ends with "null").
const audio_driver *const *audio_driver_list(void);
// Replaces the list the next init chooses from (tests hand in a capture driver); null restores the
// built-in list.
void audio_driver_set_list(const audio_driver *const *drivers);
// The current list as the driver registry reads it (1_base/services/driver_list.h): the record at
// an index and its ident, null past the end.
const void *audio_driver_record(int index, const char **ident);

// Called by a driver that could not open a device because there is none (none at all, or none by
// the name asked for). The first call since audio last started writes one line saying so,
// whatever the verbosity; the driver's details and the layer's own failure lines stay in the
// verbose log.
void audio_driver_no_device(void);

// Creates the driver instance, the buffers and the resampler; false leaves the frontend without
// sound. A core that drives its own audio callback gets the driver behind the audio thread.
bool audio_driver_init_internal(frontend_state_t *st, settings_t *settings,
                                bool core_audio_callback);
bool audio_driver_deinit(audio_state_t *aus, settings_t *settings);
// The driver's start; a failure is logged and leaves the frontend without sound.
bool audio_driver_start(audio_state_t *aus, bool is_shutdown);

// For the settings list: the drivers' idents joined with "|" (the caller frees it), the rate
// control delta, and a mute flag by kind (2 the mixer's, 3 the audio's; any other kind null).
char *audio_driver_get_ident_list(void);
float *audio_driver_get_rate_control_delta_ptr(void);
bool *audio_driver_get_mute_flag_ptr(unsigned kind);

// The core's callbacks: the batch one takes at most 1024 frames a call.
void audio_driver_sample(int16_t left, int16_t right);
size_t audio_driver_sample_batch(const int16_t *data, size_t frames);
// The same while rewinding: the frames are gathered in reverse order.
void audio_driver_sample_rewind(int16_t left, int16_t right);
size_t audio_driver_sample_batch_rewind(const int16_t *data, size_t frames);

// Moves the staged samples into the rewind buffer in reverse order; flush_rewind plays what the
// rewind buffer holds.
void audio_driver_setup_rewind(void);
void audio_driver_flush_rewind(void);
// One frame's worth of silence, for frames in which the core does not run.
void audio_driver_write_silence(void);

// The linear gains the output is multiplied by (the volume commands set them from decibels).
void audio_driver_set_volume_gain(float gain);
float audio_driver_get_volume_gain(void);
void audio_driver_set_mixer_volume_gain(float gain);
float audio_driver_get_mixer_volume_gain(void);

// Frames the core handed over while audio was not suspended.
uint64_t audio_driver_frames_received(void);
// The resampling ratio after rate control (output rate / input rate).
double audio_driver_get_source_ratio(void);
// The driver's free space at each rate-controlled flush since the driver started: the ring of at
// most 8192 values, their running count and the driver's buffer size.
void audio_driver_get_write_avail_history(const int32_t **history, uint64_t *count,
                                          size_t *buffer_size);
// The dynamic rate-control delta in effect (0 turns the adjustment off).
void audio_driver_set_rate_control_delta(float delta);
float audio_driver_get_rate_control_delta(void);
// Sets the starting and the current ratio (a new display rate).
void audio_driver_set_source_ratio(double ratio);
// Fill of the driver's buffer for the core's buffer-status callback: false when the driver cannot
// tell (no write_avail, no buffer size, no instance, inactive audio).
bool audio_driver_buffer_occupancy(unsigned *occupancy, bool *underrun);

// The rate of the core's audio after the last adjustment to the display (the driver set sets it).
void audio_driver_set_input_rate(double rate);
double audio_driver_get_input_rate(void);

// The blocking state alone (only while audio is active and has an instance).
void audio_driver_set_nonblock(bool nonblock);
// Services of the layer for the host: stop a live driver, start for the waits of a threaded
// driver, and the start and stop of the audio commands.
void audio_driver_stop_if_alive(void);
bool audio_driver_start_for_thread_waits(void);
bool audio_driver_command_start(void);
bool audio_driver_command_stop(void);

// What the layer asks of the layers above it, installed by them at start (null: not asked).
// Whether the core's audio is dropped (the frames run-ahead runs unseen):
void audio_driver_set_suspend_hook(bool (*suspended)(void));
// The frames as they go out, for a running recording:
void audio_driver_set_record_hook(void (*record)(frontend_state_t *st, const int16_t *samples,
                                                 size_t frames));

#endif
