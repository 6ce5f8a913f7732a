// The host of the audio DSP filter chain: the chain a configuration file describes, built from a
// set of filter implementations at the input rate, and the layer's one filter.
#ifndef AUDIO_AUDIO_DSPFILTER_H
#define AUDIO_AUDIO_DSPFILTER_H

#include <file/config_file.h>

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
    int (*get_float_array)(void *userdata, const char *key, float **values,
                           unsigned *out_num_values, const float *default_values,
                           unsigned num_default_values);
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
                                     const dspfilter_implementation *const *plugs,
                                     unsigned num_plugs);
void audio_dspfilter_process(audio_dspfilter_t *dsp, audio_dspfilter_data *data);
void audio_dspfilter_free(audio_dspfilter_t *dsp);

// The audio layer's DSP filter: reads the configuration file, builds the chain at the input rate
// and keeps it for the audio flush. False (and no filter) when the file cannot be read or the chain
// cannot be built.
bool audio_driver_dsp_filter_init(const char *path, float input_rate);
void audio_driver_dsp_filter_free(void);
audio_dspfilter_t *audio_driver_dsp_filter_get(void);
// Replaces the layer's filter by the one at path (none for an empty path); false, logged, when the
// file's chain cannot be built.
bool audio_driver_dsp_filter_reload(const char *path);

#endif
