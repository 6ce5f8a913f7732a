// The DSP filter host. No DSP filter implementation is built into this frontend: the host reads
// the configuration and resolves names against an empty set, so only an empty chain can be built.
#include "4_platform/audio/audio_dspfilter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <file/config_file_userdata.h>
#include <log/log.h>

#include "4_platform/audio/audio_driver.h"

// Builds a chain of sample filters from a configuration file and runs audio through it. Each stage
// is named in the configuration, looked up by its identifier in a supplied set, and initialised
// with these accessors for reading its own settings. audio_dspfilter_process then hands one
// stage's output to the next. The layer keeps a single chain in audio_dsp: the old one is dropped
// before a new one is built, and the new one is stored only once it is complete.
static const dspfilter_config dspfilter_accessors = {
    config_userdata_get_float,     config_userdata_get_int,    config_userdata_get_float_array,
    config_userdata_get_int_array, config_userdata_get_string, config_userdata_free,
};

bool audio_dspfilter_init_chain(audio_dspfilter_t *dsp, float sample_rate)
{
    return audio_dspfilter_init_chain_with(dsp, sample_rate, nullptr, 0);
}

bool audio_dspfilter_init_chain_with(audio_dspfilter_t *dsp, float sample_rate,
                                     const dspfilter_implementation *const *plugs,
                                     unsigned num_plugs)
{
    // The caller sets conf beforehand and still owns dsp after a false return;
    // audio_dspfilter_free then releases even a half-built chain.
    if (!dsp || !dsp->conf)
        return false;
    dsp->plugs = plugs;
    dsp->num_plugs = num_plugs;
    struct config_entry_list *entry = config_get_entry(dsp->conf, "filters");
    if (!entry || !entry->value || !*entry->value)
        return false;
    char *end = nullptr;
    errno = 0;
    // Base 0 also accepts hexadecimal and octal, so "0x10" means 16 stages. Trailing characters,
    // overflow and counts above 1024 are refused.
    unsigned long count = std::strtoul(entry->value, &end, 0);
    if (errno || end == entry->value || *end || count > 1024)
        return false;
    dsp->instances =
        count ? (audio_dspfilter_stage *)std::calloc(count, sizeof(audio_dspfilter_stage))
              : nullptr;
    if (count && !dsp->instances)
        return false;
    // Set before the stages are built so that audio_dspfilter_free reaches those already
    // initialised; the rest are still zero from calloc and are skipped.
    dsp->num_instances = (unsigned)count;
    for (unsigned i = 0; i < count; i++)
    {
        char key[64];
        std::snprintf(key, sizeof(key), "filter%u", i);
        struct config_entry_list *stage = config_get_entry(dsp->conf, key);
        if (!stage || !stage->value)
            return false;
        if (std::strlen(stage->value) >= 64)
            return false;
        const dspfilter_implementation *impl = nullptr;
        for (unsigned p = 0; p < num_plugs && !impl; p++)
            if (plugs[p] && plugs[p]->short_ident &&
                std::strcmp(plugs[p]->short_ident, stage->value) == 0)
                impl = plugs[p];
        if (!impl)
            return false;
        dspfilter_info info = {sample_rate};
        // userdata and key last for this pass of the loop only, so an implementation has to read
        // its settings inside init and keep no pointer to either.
        config_file_userdata userdata;
        userdata.conf = dsp->conf;
        userdata.prefix[0] = key;
        userdata.prefix[1] = impl->short_ident;
        void *instance = impl->init(&info, &dspfilter_accessors, &userdata);
        if (!instance)
            return false;
        dsp->instances[i].impl = impl;
        dsp->instances[i].impl_data = instance;
    }
    return true;
}

void audio_dspfilter_process(audio_dspfilter_t *dsp, audio_dspfilter_data *data)
{
    if (!data)
        return;
    dspfilter_output out = {nullptr, 0};
    dspfilter_input in = {data->input, data->input_frames};
    if (dsp)
        for (unsigned i = 0; i < dsp->num_instances; i++)
        {
            // Cleared for each stage, so one that sets nothing passes on null and 0 frames, not
            // the previous result.
            out = {nullptr, 0};
            dsp->instances[i].impl->process(dsp->instances[i].impl_data, &out, &in);
            in.samples = out.samples;
            in.frames = out.frames;
        }
    // With no stages this is the input pointer itself: 512 frames in give the same buffer and 512
    // frames out, with nothing copied.
    data->output = (float *)in.samples;
    data->output_frames = in.frames;
}

void audio_dspfilter_free(audio_dspfilter_t *dsp)
{
    if (!dsp)
        return;
    for (unsigned i = 0; i < dsp->num_instances; i++)
        if (dsp->instances[i].impl_data && dsp->instances[i].impl && dsp->instances[i].impl->free)
            dsp->instances[i].impl->free(dsp->instances[i].impl_data);
    std::free(dsp->instances);
    if (dsp->conf)
        config_file_free(dsp->conf);
    std::free(dsp);
}

static audio_dspfilter_t *audio_dsp;

bool audio_driver_dsp_filter_init(const char *path, float input_rate)
{
    // Dropped first, so a failed init leaves no filter instead of the previous one.
    audio_driver_dsp_filter_free();
    if (!path || !*path)
        return false;
    audio_dspfilter_t *dsp = (audio_dspfilter_t *)std::calloc(1, sizeof(*dsp));
    if (!dsp)
        return false;
    dsp->conf = config_file_new_from_path_to_string(path);
    if (!dsp->conf || !audio_dspfilter_init_chain(dsp, input_rate))
    {
        audio_dspfilter_free(dsp);
        return false;
    }
    audio_dsp = dsp;
    return true;
}

void audio_driver_dsp_filter_free(void)
{
    audio_dspfilter_free(audio_dsp);
    audio_dsp = nullptr;
}

audio_dspfilter_t *audio_driver_dsp_filter_get(void)
{
    return audio_dsp;
}

bool audio_driver_dsp_filter_reload(const char *path)
{
    audio_driver_dsp_filter_free();
    // An empty path means no filter and counts as success here, while audio_driver_dsp_filter_init
    // returns false for it.
    if (!path || !*path)
        return true;
    // The chain host knows no filter implementation: only a configuration with "filters" 0 builds.
    if (!audio_driver_dsp_filter_init(path, (float)audio_driver_get_input_rate()))
    {
        log_error("[DSP]: Failed to initialize DSP filter \"%s\".\n", path);
        return false;
    }
    return true;
}
