// Recording and streaming through the record driver class (only "null" is built in).
#ifndef QV_RECORDING_H
#define QV_RECORDING_H

#include <cstddef>
#include <cstdint>

struct settings_t;
struct frontend_state_t;

// The recording's own state in the driver set: the running recording driver's instance (null
// while nothing records), the size the command line asked to record at (0 x 0: the core's), and
// whether the recording goes to a stream.
struct recording_state_t
{
    void *recording_data;
    unsigned record_width;
    unsigned record_height;
    bool streaming_enabled;
};

recording_state_t *recording_state_get_ptr(void);

struct record_params
{
    double fps;
    double samplerate;
    const char *filename;
    const char *config;
    const char *audio_resampler;
    unsigned out_width;
    unsigned out_height;
    unsigned fb_width;
    unsigned fb_height;
    unsigned channels;
    unsigned video_record_scale_factor;
    unsigned video_stream_scale_factor;
    unsigned video_record_threads;
    unsigned streaming_mode;
    float aspect_ratio;
    int pix_fmt;
    unsigned preset;
    bool video_gpu_record;
};

struct record_video_data
{
    const void *data;
    unsigned width;
    unsigned height;
    int pitch;
    bool is_dupe;
};

struct record_audio_data
{
    const void *data;
    size_t frames;
};

struct record_driver_t
{
    void *(*init)(const record_params *params);
    void (*free)(void *data);
    bool (*push_video)(void *data, const record_video_data *video);
    bool (*push_audio)(void *data, const record_audio_data *audio);
    bool (*finalize)(void *data);
    const char *ident;
};

extern const record_driver_t *record_drivers[];

bool recording_init(settings_t *settings);
// The same with a given list of drivers (null-terminated); the built-in list holds "null".
bool recording_init_with(settings_t *settings, const record_driver_t *const *drivers);
bool recording_deinit(void);
void recording_push_video(frontend_state_t *st, const void *data, unsigned width, unsigned height,
                          size_t pitch, bool idle);
// The core's audio (interleaved stereo int16 frames) for the running recording.
void recording_push_audio(frontend_state_t *st, const int16_t *samples, size_t frames);
// The output of the last start as safe to show: stream keys replaced by "********".
const char *recording_last_output_redacted(void);
void streaming_url_update(settings_t *settings);

// Has the audio and video layers hand their frames to the recording (frontend_wire() calls it).
void recording_install(void);

#endif
