// The overlay configuration loader on arbitrary configuration text: a load either fails or gives
// pages whose descriptors and page-switch targets all lie within the set.
#include "4_platform/input/input_overlay.h"

#include <cstdint>
#include <cstdlib>
#include <string>

#include <file/config_file.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string text(reinterpret_cast<const char *>(data), size);
    config_file_t *conf = config_file_new_from_string(text.c_str(), "/nonexistent/overlay.cfg");
    if (!conf)
        return 0;
    overlay_task_data_t *d = input_overlay_load_config_now("/nonexistent/overlay.cfg", conf);
    config_file_free(conf);
    if (!d)
        return 0;
    if (d->size == 0 || !d->overlays || d->active < d->overlays ||
        d->active >= d->overlays + d->size)
        abort();
    for (size_t p = 0; p < d->size; p++)
    {
        const overlay_t &page = d->overlays[p];
        if (page.size && !page.descs)
            abort();
        if (page.load_images_size > page.size + 1)
            abort();
        for (size_t i = 0; i < page.size; i++)
        {
            const overlay_desc_t &desc = page.descs[i];
            if (desc.next_index >= d->size || desc.type < OVERLAY_TYPE_BUTTONS ||
                desc.type > OVERLAY_TYPE_KEYBOARD)
                abort();
            if (desc.image.pixels && desc.image_index >= page.load_images_size)
                abort();
        }
    }
    input_overlay_free_overlays(d->overlays, d->size);
    std::free(d);
    return 0;
}
