// The audio DSP filter chain over an empty set of filter implementations.
#include "audio/audio_dsp_filter.h"

#include <cstdlib>
#include <cstring>

#include <file/config_file.h>

bool audio_dspfilter_init_chain(audio_dspfilter_t *dsp, float)
{
    if (!dsp || !dsp->conf)
        return false;
    struct config_entry_list *e = config_get_entry(dsp->conf, "filters");
    if (!e || !e->value || !*e->value || *e->value == '-')
        return false;
    char *end = nullptr;
    unsigned long count = std::strtoul(e->value, &end, 0);
    if (end == e->value || *end)
        return false;
    // Every stage names a filter implementation, and there is none to find.
    dsp->num_stages = 0;
    return count == 0;
}

void audio_dspfilter_process(audio_dspfilter_t *dsp, audio_dspfilter_data *data)
{
    if (!data)
        return;
    data->output = data->input;
    data->output_frames = data->input_frames;
    (void)dsp;
}

void audio_dspfilter_free(audio_dspfilter_t *dsp)
{
    if (!dsp)
        return;
    if (dsp->conf)
        config_file_free(dsp->conf);
    std::free(dsp);
}
