// Least forms of services the settings call before their own parts provide them. Where the tree
// already holds what a service answers (driver lists, the flags the configuration keeps) they
// answer from it; otherwise they answer failure and change nothing.
#include "6_menu/settings/settings_services.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/frontend_driver.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_viewport.h"
#include "5_host/drivers/drivers.h"

// ---- Video layer -----------------------------------------------------------------------------

void video_monitor_reset_samples(void) {}

// The count is zeroed before the null return, so a caller that loops up to it asks for no names. A
// null count is accepted.
const char *video_driver_get_adapter_name(unsigned, unsigned, unsigned *count)
{
    if (count)
        *count = 0;
    return nullptr;
}

const char *video_driver_get_aspect_ratio_name(unsigned index)
{
    // The bound is inclusive: ASPECT_RATIO_END is itself a readable entry, and the first index
    // above it gives null.
    return index <= ASPECT_RATIO_END ? aspectratio_lut[index].name : nullptr;
}

void video_monitor_set_estimate_shown(void) {}

void video_driver_set_custom_aspect_ratio(float value)
{
    // The value goes straight into the shared table, with no range check, so whoever reads the
    // "Custom" entry next sees it.
    aspectratio_lut[ASPECT_RATIO_CUSTOM].value = value;
}

float video_driver_get_custom_aspect_ratio(void)
{
    return aspectratio_lut[ASPECT_RATIO_CUSTOM].value;
}

bool video_driver_set_filtering(unsigned index, bool smooth, bool ctx_scaling)
{
    video_driver_state_t *vst = video_state_get_ptr();
    video_driver_state_t *vs = video_state_get_ptr();
    // The driver data, the poke table and its set_filtering entry can each be absent; false then
    // means nothing was changed.
    if (!vst->video_data || !vs->poke || !vs->poke->set_filtering)
        return false;
    vs->poke->set_filtering(vst->video_data, index, smooth, ctx_scaling);
    return true;
}

// ---- Content and tasks -----------------------------------------------------------------------

void manual_content_scan_scrub_file_exts(char *exts)
{
    // Lower case, no dots or blanks, one "|" between extensions.
    if (!exts)
        return;
    // The result is built aside, then copied over the input. It always fits, because a "|" is
    // written only after at least one separator was read: ".ZIP, .7z;" becomes "zip|7z".
    std::string out;
    bool sep = false;
    for (const char *p = exts; *p; p++)
    {
        // isspace and tolower are undefined for negative values, which a plain char can hold for
        // bytes above 127.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '|' || c == ',' || c == ';' || std::isspace(c))
            sep = true;
        else if (c != '.')
        {
            // A separator is only remembered until the next kept character, so runs collapse to
            // one "|" and leading or trailing ones vanish.
            if (sep && !out.empty())
                out += '|';
            sep = false;
            out += static_cast<char>(std::tolower(c));
        }
    }
    std::memcpy(exts, out.c_str(), out.size() + 1);
}

uint64_t frontend_driver_get_free_memory(void)
{
    const frontend_driver_t *drv = frontend_state_get_ptr()->frontend_driver;
    // Both figures are needed; a driver lacking either callback gives 0, the "cannot tell" answer.
    if (!drv || !drv->get_total_memory || !drv->get_used_memory)
        return 0;
    uint64_t total = drv->get_total_memory(), used = drv->get_used_memory();
    // The values are unsigned, so used memory at or above the total must give 0 instead of
    // wrapping to a huge number.
    return total > used ? total - used : 0;
}

bool task_push_wifi_switch(bool, const char *)
{
    // No Wi-Fi driver can switch a radio.
    return false;
}

// ---- Platform --------------------------------------------------------------------------------

bool frontend_get_core_extension(char *buf, size_t size)
{
    // Three bytes hold "so" and its terminator; a smaller buffer is left untouched.
    if (!buf || size < 3)
        return false;
    std::memcpy(buf, "so", 3);
    return true;
}

char *camera_driver_get_options(void)
{
    return driver_options_join(DRIVER_LIST_CAMERA);
}

char *bluetooth_driver_get_options(void)
{
    return driver_options_join(DRIVER_LIST_BLUETOOTH);
}

char *wifi_driver_get_options(void)
{
    return driver_options_join(DRIVER_LIST_WIFI);
}

char *location_driver_get_options(void)
{
    return driver_options_join(DRIVER_LIST_LOCATION);
}

char *record_driver_get_options(void)
{
    return driver_options_join(DRIVER_LIST_RECORD);
}
