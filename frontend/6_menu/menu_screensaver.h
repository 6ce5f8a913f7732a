// The menu screensaver: a black background and, optionally, falling snow, a star field or a vortex
// of glyphs, owned by a menu driver and fed once per frame while the screensaver shows.
#ifndef MENU_MENU_SCREENSAVER_H
#define MENU_MENU_SCREENSAVER_H

#include <cstddef>
#include <cstdint>

#include "4_platform/gfx/drawing/gfx_display.h"

struct font_handle_t;
struct display_state_t;
struct anim_state_t;
struct video_frame_info_t;

enum menu_screensaver_effect_t
{
    MENU_SCREENSAVER_BLANK = 0,
    MENU_SCREENSAVER_SNOW,
    MENU_SCREENSAVER_STARFIELD,
    MENU_SCREENSAVER_VORTEX
};

#define MENU_SCREENSAVER_PARTICLES 256

struct menu_screensaver_particle_t
{
    uint32_t color;
    float x;
    float y;
    float size;
    float a;
    float b;
    float c;
    float d;
    const char *glyph;
};

struct menu_screensaver_t
{
    float bg_color[16];
    font_handle_t *font;
    display_coord_array raster_block;
    float y_centre_offset;
    unsigned last_width;
    unsigned last_height;
    float font_size;
    float particle_scale;
    uint32_t tint;
    unsigned tint_r;
    unsigned tint_g;
    unsigned tint_b;
    menu_screensaver_particle_t *particles;
    int effect;
    bool font_enabled;
    bool unicode_enabled;
    bool recreate;
};

menu_screensaver_t *screensaver_new(void);
void screensaver_free(menu_screensaver_t *ss);
void screensaver_context_destroy(menu_screensaver_t *ss);
void screensaver_iterate(menu_screensaver_t *ss, display_state_t *display, const anim_state_t *anim,
                         int effect, float speed, uint32_t tint, unsigned width, unsigned height,
                         const char *assets_dir);
void screensaver_frame(menu_screensaver_t *ss, video_frame_info_t *info, display_state_t *display);

// The generator of the particles: values 0 to 32767.
void screensaver_srand(uint32_t seed);
int screensaver_rand(void);

#endif
