// Display aspect ratios, the viewport that fits a frame into the window, integer scaling, the
// custom viewport and pointer translation.
#ifndef GFX_VIDEO_VIEWPORT_H
#define GFX_VIDEO_VIEWPORT_H

#include <cstdint>

#include <vantric.h>

#include "4_platform/gfx/video/video_driver.h"

struct settings_t;

enum aspect_ratio
{
    ASPECT_RATIO_4_3 = 0,
    ASPECT_RATIO_CONFIG = 20,
    ASPECT_RATIO_SQUARE = 21,
    ASPECT_RATIO_CORE = 22,
    ASPECT_RATIO_CUSTOM = 23,
    ASPECT_RATIO_END = ASPECT_RATIO_CUSTOM
};

struct aspect_ratio_elem
{
    float value;
    char name[64];
};

extern aspect_ratio_elem aspectratio_lut[ASPECT_RATIO_END + 1];

// Recomputes the entry of the current index, makes it the current aspect value and tells the
// driver. An index past the table is reset to 0 first.
void video_driver_set_aspect_ratio(void);
// Rewrites the square-pixel entry for a base size (the rotation swaps it when odd).
void video_driver_set_square_pixel_aspect(unsigned width, unsigned height);
// The entries that follow the core's geometry: square pixel, core provided, config and (for the
// custom index) custom.
void video_viewport_update_from_geometry(settings_t *settings, const vexa_game_geometry *geom,
                                         unsigned core_rotation);
// The current aspect value (the entry of the index at the last update).
float video_driver_get_aspect_ratio(void);
void video_driver_set_aspect_ratio_value(float value);

// Fills x, y, width and height from full_width and full_height.
void video_viewport_apply_aspect(video_viewport_t *vp, bool keep_aspect);
void video_viewport_get_scaled_integer(video_viewport_t *vp, unsigned width, unsigned height,
                                       float aspect, bool keep_aspect);
// The custom viewport, read from the settings; video_viewport_store_custom writes it back.
video_viewport_t *video_viewport_get_custom(void);
void video_viewport_store_custom(settings_t *settings);
// Whether the custom viewport has a size. Until the user gives it one (it starts at 0 x 0), the
// "Custom" aspect shows the picture at the core's aspect instead of in a rectangle of nothing.
bool video_viewport_custom_is_set(void);
bool video_viewport_translate_coords(const video_viewport_t *vp, int pointer_x, int pointer_y,
                                     int16_t *vp_x, int16_t *vp_y, int16_t *screen_x,
                                     int16_t *screen_y);

// Places the input drivers' pointer positions in the viewport (frontend_wire() calls it).
void video_viewport_install(void);

#endif
