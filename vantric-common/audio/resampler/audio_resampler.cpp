/* The resampler driver list and its lookup. */
#include <audio/audio_resampler.h>

#include <features/features_cpu.h>
#include <file/config_file_userdata.h>
#include <string/stdstring.h>

#include <stddef.h>

static void *resampler_null_init(const resampler_config *config, double bandwidth_mod,
                                 enum resampler_quality quality, resampler_simd_mask_t mask)
{
    (void)config;
    (void)bandwidth_mod;
    (void)quality;
    (void)mask;
    // NULL reads as a failed init, so picking this driver through vexa_resampler_realloc ends in
    // false with no backend set.
    return NULL;
}

static void resampler_null_process(void *re, struct resampler_data *data)
{
    (void)re;
    (void)data;
}

static void resampler_null_free(void *re)
{
    (void)re;
}

const vexa_resampler_t null_resampler = {
    resampler_null_init, resampler_null_process, resampler_null_free, 1, "null", "null",
};

// Order matters: entry 0 is the fallback in vexa_resampler_realloc. The closing NULL ends both
// lookup loops, so new drivers go before it.
const vexa_resampler_t *resampler_drivers[] = {
    &sinc_resampler,
    &CC_resampler,
    &null_resampler,
    NULL,
};

static const resampler_config resampler_config_accessors = {
    config_userdata_get_float,     config_userdata_get_int,    config_userdata_get_float_array,
    config_userdata_get_int_array, config_userdata_get_string, config_userdata_free,
};

int find_resampler_driver_index(const char *ident)
{
    if (!ident)
    {
        return -1;
    }
    for (int i = 0; resampler_drivers[i]; i++)
    {
        if (string_is_equal_noncase(ident, resampler_drivers[i]->ident))
        {
            return i;
        }
    }
    return -1;
}

// Walks the list instead of indexing it directly, so an index past the last driver meets the NULL
// entry and gives NULL.
const vexa_resampler_t *find_resampler_driver_by_index(int index)
{
    if (index < 0)
    {
        return NULL;
    }
    for (int i = 0; resampler_drivers[i]; i++)
    {
        if (i == index)
        {
            return resampler_drivers[i];
        }
    }
    return NULL;
}

bool vexa_resampler_realloc(void **re, const vexa_resampler_t **backend, const char *ident,
                            enum resampler_quality quality, double bw_ratio)
{
    // The old state must be freed through the backend that made it, before *backend is replaced
    // below.
    if (*re && *backend)
    {
        (*backend)->free(*re);
    }
    *re = NULL;

    // A NULL or unknown ident is no error here: it selects the first driver.
    int i = find_resampler_driver_index(ident);
    *backend = i < 0 ? resampler_drivers[0] : resampler_drivers[i];

    resampler_simd_mask_t mask = (resampler_simd_mask_t)cpu_features_get();
    *re = (*backend)->init(&resampler_config_accessors, bw_ratio, quality, mask);
    // On failure both *re and *backend end up NULL, so a later call skips the free and starts
    // afresh.
    if (!*re)
    {
        *backend = NULL;
        return false;
    }
    return true;
}
