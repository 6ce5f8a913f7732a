// The CPU video filter host. No CPU video filter is built into this frontend: the host reads the
// configuration and resolves names against an empty set, so a video filter never loads.
#include "4_platform/gfx/video/video_filter.h"

#include <cstdlib>

#include <features/features_cpu.h>
#include <log/log.h>

#include "1_base/configuration/configuration.h"
#include "4_platform/gfx/video/video_driver.h"

void video_softfilter_free(video_softfilter_t *filt)
{
    if (!filt)
        return;
    // Only the configuration is ever set: no implementation, packets or worker threads exist.
    if (filt->conf)
        config_file_free(filt->conf);
    std::free(filt);
}

void video_driver_init_filter(settings_t *settings)
{
    if (video_driver_hw_context_type() != VEXA_HW_CONTEXT_NONE)
    {
        log_warn("[Video]: Cannot use CPU filters when hardware rendering is used.\n");
        return;
    }
    (void)cpu_features_get();
    video_softfilter_t *filt = (video_softfilter_t *)std::calloc(1, sizeof(*filt));
    if (filt)
    {
        filt->conf = config_file_new_from_path_to_string(settings->paths.video_filter);
        if (!filt->conf)
            log_error("[SoftFilter]: Did not find config: %s\n", settings->paths.video_filter);
        else
            log_error("[SoftFitler]: Failed to append softfilter plugins...\n");
        video_softfilter_free(filt);
    }
    video_driver_state_t *vs = video_state_get_ptr();
    vs->filter = nullptr;
    log_error("[Video]: Failed to load filter.\n");
}
