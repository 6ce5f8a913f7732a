// The audio DSP filter chain: stages named by a filter configuration ("filters" = count,
// "filter%u" = the stage's filter). No filter implementation is part of this frontend, so only a
// configuration of zero stages builds a chain, which passes the samples through.
#ifndef QUORVANE_AUDIO_DSP_FILTER_H
#define QUORVANE_AUDIO_DSP_FILTER_H

#include <cstddef>

struct config_file;
typedef struct config_file config_file_t;

struct audio_dspfilter_t
{
    config_file_t *conf; // owned
    unsigned num_stages;
};

struct audio_dspfilter_data
{
    const float *input; // interleaved stereo
    unsigned input_frames;
    const float *output; // set by the process
    unsigned output_frames;
};

// Builds the chain from dsp->conf; false when a stage cannot be made.
bool audio_dspfilter_init_chain(audio_dspfilter_t *dsp, float sample_rate);
void audio_dspfilter_process(audio_dspfilter_t *dsp, audio_dspfilter_data *data);
// Frees the stages, the configuration and the record.
void audio_dspfilter_free(audio_dspfilter_t *dsp);

#endif
