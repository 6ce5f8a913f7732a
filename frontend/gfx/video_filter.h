// Filter hosts: the CPU video filter named by "video_filter", the audio DSP filter chain and its
// command, and the growable vertex array that the text and menu drawing fill.
#ifndef GFX_VIDEO_FILTER_H
#define GFX_VIDEO_FILTER_H

#include <cstddef>

#include <file/config_file.h>

struct settings_t;

struct video_softfilter_t
{
    config_file_t *conf;
    const void *impl;
    void *impl_data;
    void *packets;
    void *thread_data;
    unsigned threads;
};

void video_driver_init_filter(settings_t *settings);
void video_softfilter_free(video_softfilter_t *filt);

// A DSP filter implementation: init, process, free and the identifier its stages name.
struct dspfilter_info
{
    float input_rate;
};

struct dspfilter_output
{
    float *samples;
    unsigned frames;
};

struct dspfilter_input
{
    const float *samples;
    unsigned frames;
};

struct dspfilter_config
{
    int (*get_float)(void *userdata, const char *key, float *value, float default_value);
    int (*get_int)(void *userdata, const char *key, int *value, int default_value);
    int (*get_float_array)(void *userdata, const char *key, float **values, unsigned *out_num_values,
                           const float *default_values, unsigned num_default_values);
    int (*get_int_array)(void *userdata, const char *key, int **values, unsigned *out_num_values,
                         const int *default_values, unsigned num_default_values);
    int (*get_string)(void *userdata, const char *key, char **output, const char *default_output);
    void (*free)(void *ptr);
};

struct dspfilter_implementation
{
    void *(*init)(const dspfilter_info *info, const dspfilter_config *config, void *userdata);
    void (*process)(void *data, dspfilter_output *output, const dspfilter_input *input);
    void (*free)(void *data);
    const char *short_ident;
};

struct audio_dspfilter_stage
{
    const dspfilter_implementation *impl;
    void *impl_data;
};

struct audio_dspfilter_t
{
    config_file_t *conf;
    const dspfilter_implementation *const *plugs;
    unsigned num_plugs;
    audio_dspfilter_stage *instances;
    unsigned num_instances;
};

// Stereo interleaved float samples in and out of the chain.
struct audio_dspfilter_data
{
    const float *input;
    unsigned input_frames;
    float *output;
    unsigned output_frames;
};

// Builds the chain the configuration asks for; "filters" 0 gives an empty chain.
bool audio_dspfilter_init_chain(audio_dspfilter_t *dsp, float sample_rate);
// The same with a set of implementations (the frontend registers none).
bool audio_dspfilter_init_chain_with(audio_dspfilter_t *dsp, float sample_rate,
                                     const dspfilter_implementation *const *plugs, unsigned num_plugs);
void audio_dspfilter_process(audio_dspfilter_t *dsp, audio_dspfilter_data *data);
void audio_dspfilter_free(audio_dspfilter_t *dsp);

// The audio layer's DSP filter: reads the configuration file, builds the chain at the input rate and
// keeps it for the audio flush. False (and no filter) when the file cannot be read or the chain
// cannot be built.
bool audio_driver_dsp_filter_init(const char *path, float input_rate);
void audio_driver_dsp_filter_free(void);
audio_dspfilter_t *audio_driver_dsp_filter_get(void);

#endif
