// Display aspect ratios and the arithmetic that fits a frame into the window.
#include "4_platform/gfx/video/video_viewport.h"

#include <cmath>
#include <cstdio>

#include "1_base/configuration/configuration.h"
#include "1_base/services/core_records.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/input/input_driver.h"

// Turns the aspect index in the settings into one float, then turns that float and a window size
// into a rectangle. The last four table entries are rewritten at run time from the core's
// geometry, the settings and the rotation. video_driver_set_aspect_ratio copies the chosen entry
// into the video state, and video_viewport_apply_aspect reads it from there, so the entry must be
// selected before a viewport is computed. Pointer translation goes the other way, from window
// pixels to signed 16-bit positions in the window and in the viewport.
aspect_ratio_elem aspectratio_lut[ASPECT_RATIO_END + 1] = {
    {1.3333f, "4:3"},        {1.7778f, "16:9"},
    {1.6f, "16:10"},         {16.0f / 15.0f, "16:15"},
    {21.0f / 9.0f, "21:9"},  {1.0f, "1:1"},
    {2.0f, "2:1"},           {1.5f, "3:2"},
    {0.75f, "3:4"},          {4.0f, "4:1"},
    {0.5625f, "9:16"},       {1.25f, "5:4"},
    {1.2f, "6:5"},           {0.7777f, "7:9"},
    {2.6666f, "8:3"},        {1.1428f, "8:7"},
    {1.5833f, "19:12"},      {1.3571f, "19:14"},
    {1.7647f, "30:17"},      {3.5555f, "32:9"},
    {0.0f, "Config"},        {1.0f, "Square pixel"},
    {1.0f, "Core provided"}, {0.0f, "Custom"}};

// Working copy of the custom viewport. The settings hold the lasting values; this copy is
// refreshed by each video_viewport_get_custom call.
static video_viewport_t custom_vp;

float video_driver_get_aspect_ratio(void)
{
    return video_state_get_ptr()->aspect_ratio;
}

void video_driver_set_aspect_ratio_value(float value)
{
    video_state_get_ptr()->aspect_ratio = value;
}

// The user's and the core's rotation are added and the low bit decides: 1 + 2 is odd and swaps
// width with height, 1 + 1 is even and does not.
static bool rotation_is_odd(void)
{
    return ((host_settings()->uints.video_rotation + core_system_get()->rotation) & 1u) != 0;
}

// Divides both sides by a common divisor found by trial: 256 x 224 share 32, giving 8:7 and a
// value of about 1.143, or 7:8 under an odd rotation. A zero side leaves the entry as it was.
void video_driver_set_square_pixel_aspect(unsigned width, unsigned height)
{
    if (!width || !height)
        return;
    unsigned lowest = width < height ? width : height;
    unsigned highest = 1;
    for (unsigned i = 1; i < lowest; i++)
        if (width % i == 0 && height % i == 0)
            highest = i;
    unsigned x = width / highest;
    unsigned y = height / highest;
    if (rotation_is_odd())
    {
        unsigned t = x;
        x = y;
        y = t;
    }
    std::snprintf(aspectratio_lut[ASPECT_RATIO_SQUARE].name,
                  sizeof(aspectratio_lut[ASPECT_RATIO_SQUARE].name), "1:1 PAR (%u:%u DAR)", x, y);
    aspectratio_lut[ASPECT_RATIO_SQUARE].value = (float)x / (float)y;
}

// The core's own aspect wins when it is positive, otherwise base width over base height is used.
// With either base side zero the entry keeps its previous value.
static void set_core_entry(const vexa_game_geometry *geom)
{
    if (geom->base_width > 0 && geom->base_height > 0)
        aspectratio_lut[ASPECT_RATIO_CORE].value =
            geom->aspect_ratio > 0.0f ? geom->aspect_ratio
                                      : (float)geom->base_width / (float)geom->base_height;
}

// Three sources in order: a setting of zero or more, the core's aspect if the automatic option is
// on, then the base size. A negative setting is what lets the later two apply. A zero base side
// counts as 1, which keeps the division defined.
static void set_config_entry(const settings_t *settings, const vexa_game_geometry *geom)
{
    if (settings->floats.video_aspect_ratio >= 0.0f)
        aspectratio_lut[ASPECT_RATIO_CONFIG].value = settings->floats.video_aspect_ratio;
    else if (geom->aspect_ratio > 0.0f && settings->bools.video_aspect_ratio_auto)
        aspectratio_lut[ASPECT_RATIO_CONFIG].value = geom->aspect_ratio;
    else
    {
        unsigned w = geom->base_width ? geom->base_width : 1;
        unsigned h = geom->base_height ? geom->base_height : 1;
        aspectratio_lut[ASPECT_RATIO_CONFIG].value = (float)w / (float)h;
    }
}

void video_viewport_update_from_geometry(settings_t *settings, const vexa_game_geometry *geom,
                                         unsigned)
{
    video_driver_set_square_pixel_aspect(geom->base_width, geom->base_height);
    // Must come before the custom entry below, which falls back to the core entry when the custom
    // viewport has no size.
    set_core_entry(geom);
    set_config_entry(settings, geom);
    if (settings->uints.aspect_ratio_index == ASPECT_RATIO_CUSTOM)
    {
        const video_viewport_t *c = video_viewport_get_custom();
        aspectratio_lut[ASPECT_RATIO_CUSTOM].value = c->width && c->height
                                                         ? (float)c->width / (float)c->height
                                                         : aspectratio_lut[ASPECT_RATIO_CORE].value;
    }
}

void video_driver_set_aspect_ratio(void)
{
    video_driver_state_t *vst = video_state_get_ptr();
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    const vexa_game_geometry *geom = &st->av_info.geometry;
    // A hand-edited index past the table is taken as the first entry, as at start-up.
    if (settings->uints.aspect_ratio_index > ASPECT_RATIO_END)
        settings->uints.aspect_ratio_index = 0;
    // Read after the reset above, so it is a valid table index from here on.
    unsigned index = settings->uints.aspect_ratio_index;
    switch (index)
    {
        case ASPECT_RATIO_SQUARE:
            video_driver_set_square_pixel_aspect(geom->base_width, geom->base_height);
            break;
        case ASPECT_RATIO_CORE:
            set_core_entry(geom);
            break;
        case ASPECT_RATIO_CONFIG:
            set_config_entry(settings, geom);
            break;
        case ASPECT_RATIO_CUSTOM:
            // Only an unset custom viewport is handled here, by borrowing the core's aspect; one
            // with a size leaves the entry as it stands.
            if (!video_viewport_custom_is_set())
            {
                set_core_entry(geom);
                aspectratio_lut[ASPECT_RATIO_CUSTOM].value =
                    aspectratio_lut[ASPECT_RATIO_CORE].value;
            }
            break;
        default:
            break;
    }
    video_driver_state_t *vs = video_state_get_ptr();
    // Stored before the driver is called, because the driver is handed the index and not the
    // value.
    vs->aspect_ratio = aspectratio_lut[index].value;
    if (vst->video_data && vs->poke && vs->poke->set_aspect_ratio)
        vs->poke->set_aspect_ratio(vst->video_data, index);
}

// Scales by whole multiples of the base size and centres the result. For 1920 x 1080, a base
// height of 240 and an aspect of 1.3333, the base width is 320, the factors are 6 and 4, and the
// smaller gives 1280 x 960 at 320, 60. Without keep_aspect each axis uses its own factor, giving
// 1920 x 960 at 0, 60.
void video_viewport_get_scaled_integer(video_viewport_t *vp, unsigned width, unsigned height,
                                       float aspect, bool keep_aspect)
{
    settings_t *settings = host_settings();
    int padding_x = 0, padding_y = 0;
    if (settings->uints.aspect_ratio_index == ASPECT_RATIO_CUSTOM && video_viewport_custom_is_set())
    {
        const video_viewport_t *c = video_viewport_get_custom();
        // Signed on purpose of the result: a custom size larger than the window gives negative
        // padding, so 2000 in a 1920 window starts at -40. The custom x and y are not used in this
        // mode.
        padding_x = (int)width - (int)c->width;
        padding_y = (int)height - (int)c->height;
        width = c->width;
        height = c->height;
    }
    else
    {
        const vexa_game_geometry *geom = &frontend_state_get_ptr()->av_info.geometry;
        unsigned base_height = rotation_is_odd() ? geom->base_width : geom->base_height;
        if (base_height == 0)
            base_height = 1;
        // Derived from the aspect instead of the core's base width, so the height is an exact
        // multiple while the width follows the display shape.
        unsigned base_width = (unsigned)roundf((float)base_height * aspect);
        // An aspect so small that the base width rounds to 0 is taken as a base width of 1.
        if (base_width == 0)
            base_width = 1;
        // Not even a factor of 1 fits, so the whole window is used without whole-number scaling.
        if (width < base_width || height < base_height)
        {
            padding_x = 0;
            padding_y = 0;
        }
        else if (keep_aspect)
        {
            unsigned sx = width / base_width;
            unsigned sy = height / base_height;
            unsigned s = sx < sy ? sx : sy;
            padding_x = (int)(width - base_width * s);
            padding_y = (int)(height - base_height * s);
        }
        else
        {
            padding_x = (int)(width % base_width);
            padding_y = (int)(height % base_height);
        }
        width -= (unsigned)padding_x;
        height -= (unsigned)padding_y;
    }
    vp->width = width;
    vp->height = height;
    vp->x = padding_x / 2;
    vp->y = padding_y / 2;
}

void video_viewport_apply_aspect(video_viewport_t *vp, bool keep_aspect)
{
    settings_t *settings = host_settings();
    unsigned W = vp->full_width, H = vp->full_height;
    vp->x = 0;
    vp->y = 0;
    vp->width = W;
    vp->height = H;
    // The viewport is already set to the empty window size; going on would divide by zero.
    if (!W || !H)
        return;
    float device = (float)W / (float)H;
    float desired = video_driver_get_aspect_ratio();
    // Tested before keep_aspect, so integer scaling applies even when the aspect need not be kept.
    if (settings->bools.video_scale_integer)
    {
        video_viewport_get_scaled_integer(vp, W, H, desired, keep_aspect);
        return;
    }
    if (!keep_aspect)
        return;
    if (settings->uints.aspect_ratio_index == ASPECT_RATIO_CUSTOM && video_viewport_custom_is_set())
    {
        const video_viewport_t *c = video_viewport_get_custom();
        vp->x = c->x;
        vp->y = c->y;
        vp->width = c->width;
        vp->height = c->height;
        return;
    }
    // Table values are rounded, so near matches fill the window: 1920 / 1080 differs from the 16:9
    // entry of 1.7778 by about 0.00002.
    if (std::fabs(device - desired) < 0.0001f)
        return;
    // The window is wider than wanted, so bars go left and right. For 1920 x 1080 and 1.3333,
    // delta is about 0.375, which gives x = 240 and width 1440; the other branch does the same
    // with y and height.
    if (device > desired)
    {
        float delta = (desired / device - 1.0f) / 2.0f + 0.5f;
        vp->x = (int)roundf((0.5f - delta) * (float)W);
        vp->width = (unsigned)roundf((float)W * 2.0f * delta);
    }
    else
    {
        float delta = (device / desired - 1.0f) / 2.0f + 0.5f;
        vp->y = (int)roundf((0.5f - delta) * (float)H);
        vp->height = (unsigned)roundf((float)H * 2.0f * delta);
    }
}

// Returns the shared copy after reloading it, so changes made through the pointer are lost at the
// next call unless video_viewport_store_custom runs first. The casts restore negative offsets,
// which the settings hold as unsigned values.
video_viewport_t *video_viewport_get_custom(void)
{
    const settings_t *s = host_settings();
    custom_vp.x = (int32_t)s->uints.custom_viewport_x;
    custom_vp.y = (int32_t)s->uints.custom_viewport_y;
    custom_vp.width = s->uints.custom_viewport_width;
    custom_vp.height = s->uints.custom_viewport_height;
    return &custom_vp;
}

bool video_viewport_custom_is_set(void)
{
    const settings_t *s = host_settings();
    return s->uints.custom_viewport_width != 0 && s->uints.custom_viewport_height != 0;
}

void video_viewport_store_custom(settings_t *settings)
{
    settings->uints.custom_viewport_x = (uint32_t)custom_vp.x;
    settings->uints.custom_viewport_y = (uint32_t)custom_vp.y;
    settings->uints.custom_viewport_width = custom_vp.width;
    settings->uints.custom_viewport_height = custom_vp.height;
}

// Maps 0 to size onto -32767 to 32767, both ends included: 960 of 1920 gives 0. The value -32768
// is kept for positions outside. The product is 64-bit because a position such as 40000 would
// overflow 32 bits.
static int16_t translate_one(int v, int size)
{
    if (v < 0 || v > size)
        return -32768;
    return (int16_t)(((int64_t)v * 65534) / size - 32767);
}

// Null outputs are skipped. True means that the sizes were usable, not that the pointer is inside:
// with a viewport at x = 240, a pointer at 100 gives -32768 in vp_x but a normal screen_x.
bool video_viewport_translate_coords(const video_viewport_t *vp, int pointer_x, int pointer_y,
                                     int16_t *vp_x, int16_t *vp_y, int16_t *screen_x,
                                     int16_t *screen_y)
{
    if (!vp || (int)vp->width <= 0 || (int)vp->height <= 0 || (int)vp->full_width <= 0 ||
        (int)vp->full_height <= 0)
        return false;
    if (screen_x)
        *screen_x = translate_one(pointer_x, (int)vp->full_width);
    if (screen_y)
        *screen_y = translate_one(pointer_y, (int)vp->full_height);
    if (vp_x)
        *vp_x = translate_one(pointer_x - vp->x, (int)vp->width);
    if (vp_y)
        *vp_y = translate_one(pointer_y - vp->y, (int)vp->height);
    return true;
}

// Pointer positions reach the input layer through the running driver's viewport.
static bool place_pointer(int x, int y, int16_t *vp_x, int16_t *vp_y, int16_t *full_x,
                          int16_t *full_y)
{
    // When the driver reports no viewport, the result is false and none of the outputs is written.
    video_viewport_t vp{};
    return video_driver_get_viewport_info(&vp) &&
           video_viewport_translate_coords(&vp, x, y, vp_x, vp_y, full_x, full_y);
}

void video_viewport_install(void)
{
    input_driver_set_pointer_place(place_pointer);
}
