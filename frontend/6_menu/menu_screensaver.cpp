// The menu screensaver's particles and their drawing.
#include "6_menu/menu_screensaver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include <file/file_path.h>
#include <log/log.h>

#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// Shared by every random draw here, so a given seed replays the same sequence as long as the calls
// come in the same order.
uint32_t rand_state = 1;

int rnd(void)
{
    return screensaver_rand();
}

// Both ends are reachable: a draw of 0 gives 0.0 and 32767 gives 1.0.
float uniform(void)
{
    return (float)rnd() / 32767.0f;
}

// Particles store pointers into these static tables, so a glyph is never freed.
const char *const snow_glyphs[] = {"\xE2\x9D\x84", "\xE2\x9D\x85", "\xE2\x9D\x86"};
const char *const star_glyphs[] = {"\xE2\x98\x85", "\xE2\x9C\xA6", "\xE2\x9C\xB4", "\xE2\x9C\xB6",
                                   "\xE2\x9C\xB7", "\xE2\x9C\xB8", "\xE2\x9C\xB9", "\xE2\x97\x8F"};
const char *const vortex_glyphs[] = {"\xE2\x9D\x8B", "\xE2\x9C\xBD", "\xE2\x9C\xBB",
                                     "\xE2\x97\x89", "\xE2\x97\x8F", "\xE2\x97\x86"};

// N is deduced from the table, so a table can grow without changes here. With unicode off, no
// random number is consumed.
template <size_t N>
const char *pick(const menu_screensaver_t *ss, const char *const (&set)[N])
{
    return ss->unicode_enabled ? set[(size_t)rnd() % N] : "*";
}

// Packs red, green, blue and alpha from the high byte down, with alpha fixed at 255. k should stay
// within 0 to 1, since a larger product would spill into the next channel. A channel of 200 with k
// 0.5 gives 100.
uint32_t colour_of(const menu_screensaver_t *ss, float k)
{
    return ((uint32_t)((float)ss->tint_r * k) << 24) | ((uint32_t)((float)ss->tint_g * k) << 16) |
           ((uint32_t)((float)ss->tint_b * k) << 8) | 0xFFu;
}

// The renderer must let go of raster_block before the font and the block's arrays are freed. The
// null font pointer then tells screensaver_iterate to load a new one.
void release_font(menu_screensaver_t *ss)
{
    if (!ss->font)
        return;
    if (ss->font->renderer && ss->font->renderer->bind_block)
        ss->font->renderer->bind_block(ss->font->renderer_data, nullptr);
    font_driver_free(ss->font);
    ss->font = nullptr;
    display_coord_array_free(&ss->raster_block);
}

// a and b are a point on the star plane, c its depth and d the depth lost per step. Every star
// starts at the farthest depth, m. At 1920x1080, d runs from 1.0 to 4.04.
void star_init(menu_screensaver_t *ss, menu_screensaver_particle_t *p, unsigned w, unsigned h)
{
    float m = (float)std::max(w, h);
    p->a = (float)(rnd() % (int)w);
    p->b = (float)(rnd() % (int)h);
    p->c = m;
    p->d = (float)(rnd() % 20) * (m * 0.02f / 240.0f) + 1.0f;
    p->glyph = pick(ss, star_glyphs);
}

// Polar form: a is the distance from the centre, b the angle in radians, c the inward speed and d
// the turning speed. The added 1.0 keeps a new particle off the exact centre.
void vortex_init(menu_screensaver_t *ss, menu_screensaver_particle_t *p, unsigned w, unsigned h)
{
    float r = sqrtf((float)w * (float)w + (float)h * (float)h) * 0.5f;
    p->a = uniform() * r + 1.0f;
    p->b = uniform() * 2.0f * 3.1415927f;
    p->c = (float)std::min(w, h) * 0.001f / 240.0f * (float)(rnd() % 100 + 1);
    p->d = ((float)(rnd() % 50 + 1) * 0.005f + 0.1f) * 0.008726646f;
    p->glyph = pick(ss, vortex_glyphs);
}

bool create_particles(menu_screensaver_t *ss)
{
    unsigned w = ss->last_width, h = ss->last_height;
    // A screen without width or height has no room for particles (and no remainder to take).
    if (w == 0 || h == 0)
        return false;
    // This range check is what lets the switch below treat its default case as the vortex.
    if (ss->effect < MENU_SCREENSAVER_SNOW || ss->effect > MENU_SCREENSAVER_VORTEX)
        return false;
    // The array is kept across resizes and effect changes, and screensaver_free releases it.
    if (!ss->particles)
    {
        ss->particles = (menu_screensaver_particle_t *)std::calloc(
            MENU_SCREENSAVER_PARTICLES, sizeof(menu_screensaver_particle_t));
        if (!ss->particles)
            return false;
    }
    for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
    {
        menu_screensaver_particle_t *p = &ss->particles[i];
        // Clears what another effect left in the shared fields. Stars rely on it: x and y of 0
        // count as on screen in their first step.
        std::memset(p, 0, sizeof(*p));
        switch (ss->effect)
        {
            case MENU_SCREENSAVER_SNOW:
            {
                p->x = (float)(rnd() % (int)w);
                p->y = (float)(rnd() % (int)h);
                // Starts between -1.6 and 4.7, but the first simulate step clamps it to -0.4 to
                // 0.1; b is likewise pulled into -0.1 to 0.4.
                p->a = (float)(rnd() % 64 - 16) * 0.1f;
                p->b = (float)(rnd() % 64 - 48) * 0.1f;
                // Size grows with the index from 1 to just under 3, and squaring favours small
                // flakes: f of 0.5 gives 1.5. Flakes are not sorted later, so this order draws
                // large ones over small ones.
                float f = (float)i / (float)MENU_SCREENSAVER_PARTICLES;
                p->size = 2.0f * f * f + 1.0f;
                p->glyph = pick(ss, snow_glyphs);
                break;
            }
            case MENU_SCREENSAVER_STARFIELD:
                star_init(ss, p, w, h);
                p->size = 1.0f;
                break;
            default:
                vortex_init(ss, p, w, h);
                break;
        }
    }
    return true;
}

// Advances every particle by f steps, where 1.0 is about 16.67 ms, and writes the position, size
// and colour that screensaver_frame draws. The caller must ensure that particles exist and the
// screen has a size.
void simulate(menu_screensaver_t *ss, float f)
{
    unsigned w = ss->last_width, h = ss->last_height;
    float fw = (float)w, fh = (float)h;
    menu_screensaver_particle_t *ps = ss->particles;
    switch (ss->effect)
    {
        case MENU_SCREENSAVER_SNOW:
            for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
            {
                menu_screensaver_particle_t *p = &ps[i];
                // The random step runs from -9 to 6 hundredths, so flakes lean left; the one for b
                // runs from -7 to 8, so they lean downwards.
                p->a = std::clamp(p->a + (float)(rnd() % 16 - 9) * 0.01f, -0.4f, 0.1f);
                p->x += p->size * f * p->a;
                p->b = std::clamp(p->b + (float)(rnd() % 16 - 7) * 0.01f, -0.1f, 0.4f);
                p->y += p->size * f * p->b;
                p->color = colour_of(ss, p->size / 6.0f + 0.5f);
                // The scaled glyph size serves as a margin, so a flake is well past the edge
                // before it wraps.
                float m = ss->particle_scale * ss->font_size * p->size;
                bool moved = false;
                if (p->x < -m)
                {
                    p->x = fw + m;
                    moved = true;
                }
                if (p->y > fh + m)
                {
                    p->y = -m;
                    moved = true;
                }
                if (moved && ss->unicode_enabled)
                    p->glyph = pick(ss, snow_glyphs);
            }
            break;
        case MENU_SCREENSAVER_STARFIELD:
        {
            float M = (float)std::max(w, h), F = 2.0f * M;
            for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
            {
                menu_screensaver_particle_t *p = &ps[i];
                // F is twice M, so this is M / c: size 1 at full depth, 2 at half depth.
                p->size = F / (2.0f * p->c);
                float prev_x = p->x, prev_y = p->y;
                p->c -= f * p->d;
                float m = p->size * ss->particle_scale * ss->font_size;
                // The position tested is the one from the previous step. Catching a depth of zero
                // or less here also protects the divisions below.
                if (prev_x < -m || prev_x > fw + m || prev_y < -m || prev_y > fh + m ||
                    p->c <= 0.0f)
                {
                    star_init(ss, p, w, h);
                    p->size = 1.0f;
                }
                // Perspective projection about the screen centre. With w 1920 and a 1200, x is
                // 1440 at depth 1920 and reaches the right edge, 1920, at depth 960.
                p->x = (p->a - (float)(w / 2)) * (F / p->c) + (float)(w / 2);
                p->y = (p->b - (float)(h / 2)) * (F / p->c) + (float)(h / 2);
                p->color = colour_of(ss, 0.75f - (p->c / M) * 0.75f + 0.25f);
            }
            // Farthest first, so nearer stars are drawn on top. Whole particles move, so an index
            // does not identify a star between steps.
            std::sort(ps, ps + MENU_SCREENSAVER_PARTICLES,
                      [](const menu_screensaver_particle_t &l, const menu_screensaver_particle_t &r)
                      { return l.c > r.c; });
            break;
        }
        default:
        {
            float n = (float)std::min(w, h);
            float R = sqrtf(fw * fw + fh * fh) * 0.5f;
            for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
            {
                menu_screensaver_particle_t *p = &ps[i];
                float r0 = p->a;
                float s = f * p->d, q = f * p->c;
                // Within n of the centre, both speeds rise as the particle falls in. At half of n,
                // k is 0.5, so turning is 2.5 times faster and the fall 5 times. Beyond n, k would
                // be negative and distort both.
                if (r0 > 0.0f && r0 < n)
                {
                    float k = (n - r0) / n;
                    s *= 6.0f * k * k + 1.0f;
                    q *= 8.0f * k + 1.0f;
                }
                p->b += s;
                p->a = r0 - q;
                // A particle that passes the centre restarts elsewhere, before its screen position
                // is worked out.
                if (p->a < 0.0f)
                    vortex_init(ss, p, w, h);
                p->x = cosf(p->b) * p->a + (float)(w / 2);
                p->y = sinf(p->b) * p->a + (float)(h / 2);
                // Reduces to a / R, the share of the half diagonal. At 0.25 the size is 1.25 and
                // the brightness 0.8, so particles shrink and brighten towards the centre.
                float e = 1.0f - (R - p->a) / R;
                p->size = sqrtf(std::max(e, 0.0f)) * 2.5f;
                p->color = colour_of(ss, 0.8f - 0.8f * e + 0.2f);
            }
            std::sort(ps, ps + MENU_SCREENSAVER_PARTICLES,
                      [](const menu_screensaver_particle_t &l, const menu_screensaver_particle_t &r)
                      { return l.a < r.a; });
            break;
        }
    }
}

} // namespace

void screensaver_srand(uint32_t seed)
{
    rand_state = seed;
}

// Unsigned overflow wraps by definition, which the generator needs. The result skips the low 16
// bits, which repeat with short periods, and lies in 0 to 32767, matching the divisor in uniform.
int screensaver_rand(void)
{
    rand_state = rand_state * 1103515245u + 12345u;
    return (int)((rand_state >> 16) & 0x7FFF);
}

menu_screensaver_t *screensaver_new(void)
{
    menu_screensaver_t *ss = (menu_screensaver_t *)std::calloc(1, sizeof(*ss));
    if (!ss)
        return nullptr;
    // Sets the alpha of the four corner colours; the zeroed channels make the background opaque
    // black.
    for (int i = 0; i < 4; i++)
        ss->bg_color[i * 4 + 3] = 1.0f;
    ss->font_enabled = true;
    ss->unicode_enabled = true;
    return ss;
}

// Drops the font but keeps the particles, so the animation resumes where it was once
// screensaver_iterate reloads the font.
void screensaver_context_destroy(menu_screensaver_t *ss)
{
    if (ss)
        release_font(ss);
}

void screensaver_free(menu_screensaver_t *ss)
{
    if (!ss)
        return;
    if (ss->font)
    {
        // Must precede freeing ss, because raster_block lives inside it.
        release_font(ss);
        font_handle_t *osd = font_driver_get_osd();
        if (osd && osd->renderer && osd->renderer->bind_block)
            osd->renderer->bind_block(osd->renderer_data, nullptr);
    }
    std::free(ss->particles);
    std::free(ss);
}

void screensaver_iterate(menu_screensaver_t *ss, display_state_t *display, const anim_state_t *anim,
                         int effect, float speed, uint32_t tint, unsigned width, unsigned height,
                         const char *assets_dir)
{
    if (!ss)
        return;
    if (width != ss->last_width || height != ss->last_height)
    {
        ss->last_width = width;
        ss->last_height = height;
        // At a shorter side of 1080 the font size is 108.5 and the scale about 0.166, so a
        // particle of size 1 draws at 18 pixels. The added 0.5 keeps the divisor above zero.
        ss->font_size = (float)std::min(width, height) * 0.1f + 0.5f;
        ss->particle_scale = (float)std::min(width, height) * 0.016666668f / ss->font_size;
        release_font(ss);
        ss->recreate = true;
    }
    if (effect != ss->effect)
    {
        ss->effect = effect;
        ss->recreate = true;
    }
    // No recreation is needed, as simulate recolours every particle on each step.
    if (tint != ss->tint)
    {
        ss->tint = tint;
        ss->tint_r = (tint >> 16) & 0xFF;
        ss->tint_g = (tint >> 8) & 0xFF;
        ss->tint_b = tint & 0xFF;
    }
    // Loading comes before particle creation because a missing file turns unicode off, and pick
    // reads that flag when it assigns glyphs.
    if (ss->effect != MENU_SCREENSAVER_BLANK && !ss->font && ss->font_enabled)
    {
        char pkg[4096], path[4096];
        if (assets_dir && *assets_dir)
            fill_pathname_join(pkg, assets_dir, "pkg", sizeof(pkg));
        else
            std::snprintf(pkg, sizeof(pkg), "pkg");
        fill_pathname_join(path, pkg, "osd-font.ttf", sizeof(path));
        struct stat sb;
        if (stat(path, &sb) != 0)
        {
            log_warn("[Menu Screensaver] Font asset missing: %s\n", path);
            ss->unicode_enabled = false;
        }
        ss->font = display_font_init(display, path, ss->font_size, video_driver_is_threaded());
        if (!ss->font)
        {
            log_warn("[Menu Screensaver] Failed to initialise font - animation disabled\n");
            // Stops the load from being retried on every call; screensaver_frame draws no
            // particles without a font.
            ss->font_enabled = false;
            return;
        }
        ss->y_centre_offset = (float)font_driver_get_line_centre_offset(ss->font, 1.0f);
    }
    if (ss->recreate)
    {
        // Cleared before the attempt, so a failed creation waits for the next change of size or
        // effect.
        ss->recreate = false;
        if (!create_particles(ss))
            return;
    }
    if (ss->effect == MENU_SCREENSAVER_BLANK || !ss->particles || !ss->last_width ||
        !ss->last_height)
        return;
    // A delta of 33.33 ms gives 2 steps, doubled again at speed 2. Without anim, f is 0 and
    // positions hold still. A speed near zero or below leaves f unscaled.
    float f = (anim ? anim->delta_time : 0.0f) / 16.666668f;
    if (speed > 0.0001f)
        f *= speed;
    simulate(ss, f);
}

// Paints the background even for the blank effect or without a font, then draws the particles as
// one batch from the state screensaver_iterate left.
void screensaver_frame(menu_screensaver_t *ss, video_frame_info_t *info, display_state_t *display)
{
    if (!ss || !info)
        return;
    // The display draws set their own full-size viewports; the frame runs on the video thread with
    // threaded video, where a viewport request through the video layer would wait on itself.
    unsigned w = info->width, h = info->height;
    display_draw_quad(display, info->userdata, w, h, 0, 0, ss->last_width, ss->last_height, w, h,
                      ss->bg_color);
    if (ss->effect != MENU_SCREENSAVER_BLANK && ss->font && ss->particles && w && h)
    {
        // While the block is bound, text draws gather their vertices in it, and the flush below
        // submits them together.
        if (ss->font->renderer && ss->font->renderer->bind_block)
            ss->font->renderer->bind_block(ss->font->renderer_data, &ss->raster_block);
        ss->raster_block.coords.vertices = 0;
        for (unsigned i = 0; i < MENU_SCREENSAVER_PARTICLES; i++)
        {
            const menu_screensaver_particle_t *p = &ss->particles[i];
            // colour_of sets alpha to 255, so this skips particles that have not been through
            // simulate yet.
            if (!(p->color & 0xFF))
                continue;
            video_driver_draw_text(ss->font, p->glyph, p->x, ss->y_centre_offset + p->y, w, h,
                                   p->color, TEXT_ALIGN_CENTER, ss->particle_scale * p->size, false,
                                   0.0f, true);
        }
        if (ss->raster_block.coords.vertices && ss->font->renderer && ss->font->renderer->flush)
            ss->font->renderer->flush(w, h, ss->font->renderer_data);
        // Unbinds so that later text drawn with this font does not land in the particle block.
        if (ss->font->renderer && ss->font->renderer->bind_block)
            ss->font->renderer->bind_block(ss->font->renderer_data, nullptr);
    }
}
