// The widgets' common frame: life cycle, scale and layout, fonts, icons, iterate and frame.
#include "4_platform/gfx/widgets/gfx_widgets.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <compat/strl.h>
#include <file/file_path.h>
#include <queues/task_queue.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/osd_msg.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/video/video_readback.h"

namespace
{

// Ties the separate widgets together: it owns their shared fonts, icons and pixel metrics and runs
// their hooks at each stage. widgets_init makes the message ring and lock once, then loads
// textures, fonts and layout on each successful call. widgets_iterate lays out again when size or
// scale changes and then steps the message stack. widgets_frame binds the three fonts, draws,
// flushes and unbinds, reaching the state through the frame information. The layout depends on the
// loaded icons and measured fonts, so textures come first, then fonts, then metrics, then the
// widgets' own layout hooks.
widgets_state_t widgets_st;

// The widget list; every hook runs for every widget in this order.
const widget_hooks_t *const widget_list[] = {
    &widget_screenshot_hooks,       &widget_volume_hooks,          &widget_achievement_popup_hooks,
    &widget_leaderboard_hooks,      &widget_generic_message_hooks, &widget_core_message_hooks,
    &widget_progress_message_hooks, &widget_load_content_hooks,
};

// The order must follow widget_icon_t, because context_reset stores the texture of file i in
// icons[i]. Entry 4, for example, is the hourglass that WIDGET_ICON_HOURGLASS looks up.
const char *const icon_files[WIDGET_ICON_COUNT] = {
    "menu_pause.png", "menu_frameskip.png",    "menu_rewind.png",
    "resume.png",     "menu_hourglass.png",    "menu_check.png",
    "menu_info.png",  "menu_achievements.png", "close.png",
};

void set_colours(widgets_state_t *state)
{
    widgets_colour_fill(state->colour_backdrop, 0, 0, 0, 0.75f);
    widgets_colour_fill(state->colour_box_bg, 58.0f / 255.0f, 58.0f / 255.0f, 58.0f / 255.0f, 1.0f);
    widgets_colour_fill(state->colour_white, 1, 1, 1, 1);
}

// Joins dir and name, with a separator only after a non-empty directory.
void join(char *out, size_t size, const char *dir, const char *name)
{
    if (dir && *dir)
        fill_pathname_join(out, dir, name, size);
    else
        strlcpy(out, name, size);
}

// Adapter that widgets_init registers for on-screen messages. It takes no state argument, so it
// always feeds the process state; the cast drops const because widgets_message_push takes a
// mutable task.
void widgets_osd_push(const void *task, const char *msg, unsigned duration_ms, bool menu_alive)
{
    widgets_message_push(&widgets_st, (queued_task *)task, msg, duration_ms, menu_alive);
}

void widgets_shot_taken(const char *shot_name, const char *path)
{
    widgets_screenshot_taken(&widgets_st, shot_name, path);
}

// Detaches the vertex block from the renderer before the font goes. The block's own storage stays
// allocated, since widgets_deinit frees it, so a reload can use it again. Without a font this just
// clears the usage count.
void font_release(widget_font_t *f)
{
    if (f->font)
    {
        if (f->font->renderer && f->font->renderer->bind_block)
            f->font->renderer->bind_block(f->font->renderer_data, nullptr);
        font_driver_free(f->font);
        f->font = nullptr;
    }
    f->usage = 0;
}

// Replaces the font with one scaled for the current layout and measures it. A base size of 32 at
// scale 1.5 asks for 48 pixels, with a first glyph width estimate of 36. layout_scale must be set
// before the call.
void font_load(display_state_t *display, widgets_state_t *state, widget_font_t *f, bool threaded,
               const char *path, float base_size)
{
    font_release(f);
    float size = base_size * state->layout_scale;
    f->glyph_width = (uint32_t)(size * 0.75f);
    f->font = display_font_init(display, path, size, threaded);
    // The measured width of "a" replaces the estimate when it is positive, so glyph_width stays
    // usable for sizing boxes even if measuring fails.
    int a = font_driver_get_message_width(f->font, "a", 1, 1.0f);
    if (a > 0)
        f->glyph_width = (uint32_t)a;
    int h = font_driver_get_line_height(f->font, 1.0f);
    int asc = font_driver_get_line_ascender(f->font, 1.0f);
    int desc = font_driver_get_line_descender(f->font, 1.0f);
    int centre = font_driver_get_line_centre_offset(f->font, 1.0f);
    // Without any font to measure with, the metrics are 0 rather than the fallback's negatives.
    f->line_height = (float)(h > 0 ? h : 0);
    f->line_ascender = (float)(asc > 0 ? asc : 0);
    f->line_descender = (float)(desc > 0 ? desc : 0);
    f->line_centre_offset = (float)(centre > 0 ? centre : 0);
    f->usage = 0;
}

// Starts a frame's text from an empty block: a vertex count left from earlier would otherwise be
// drawn again. Pairs with font_unbind at the end of widgets_frame.
void font_bind(widget_font_t *f)
{
    f->block.coords.vertices = 0;
    f->usage = 0;
    if (f->font && f->font->renderer && f->font->renderer->bind_block)
        f->font->renderer->bind_block(f->font->renderer_data, &f->block);
}

void font_unbind(widget_font_t *f)
{
    if (f->font && f->font->renderer && f->font->renderer->bind_block)
        f->font->renderer->bind_block(f->font->renderer_data, nullptr);
}

// Loads every texture before it computes the layout, because the layout reads has_box_icons and
// the hourglass handle to choose sizes and offsets.
void context_reset(widgets_state_t *state, display_state_t *display, settings_t *settings,
                   bool threaded, unsigned width, unsigned height, bool fullscreen,
                   const char *assets_dir, const char *font_path)
{
    char widget_dir[4096], theme_dir[4096], tmp[4096];
    join(widget_dir, sizeof(widget_dir), assets_dir, "menu_widgets");
    join(tmp, sizeof(tmp), assets_dir, "vev");
    join(theme_dir, sizeof(theme_dir), tmp, "monochrome");
    // The path so far moves to tmp so that join never has the same buffer as input and output. The
    // result is the assets directory followed by vev/monochrome/png.
    strlcpy(tmp, theme_dir, sizeof(tmp));
    join(theme_dir, sizeof(theme_dir), tmp, "png");

    if (!display_white_texture())
        display_white_texture_init();
    // A failed load leaves handle 0, which later code reads as "no icon": an indicator then shows
    // its text, and the layout moves task text left when the hourglass is absent.
    for (int i = 0; i < WIDGET_ICON_COUNT; i++)
        if (!display_load_texture_file(icon_files[i], theme_dir, &state->icons[i], 2, nullptr,
                                       nullptr))
            state->icons[i] = 0;
    if (!display_load_texture_file("msg_queue_icon.png", widget_dir, &state->tex_box_icon, 0,
                                   nullptr, nullptr))
        state->tex_box_icon = 0;
    if (!display_load_texture_file("msg_queue_icon_outline.png", widget_dir,
                                   &state->tex_box_icon_outline, 0, nullptr, nullptr))
        state->tex_box_icon_outline = 0;
    if (!display_load_texture_file("msg_queue_icon_rect.png", widget_dir, &state->tex_box_icon_rect,
                                   1, nullptr, nullptr))
        state->tex_box_icon_rect = 0;
    // The box artwork counts as present when all three parts loaded. With one missing, the layout
    // gives the icon no width or height.
    state->has_box_icons =
        state->tex_box_icon && state->tex_box_icon_outline && state->tex_box_icon_rect;

    // These hooks run before the layout fields below are updated, so a widget takes the new size
    // from its arguments here and reads the shared metrics later, in its layout hook.
    for (const widget_hooks_t *w : widget_list)
        if (w->context_reset)
            w->context_reset(threaded, width, height, fullscreen, assets_dir, font_path, theme_dir,
                             widget_dir);

    // widgets_compute_layout reads these fields, so they are set first. They also let the next
    // widgets_iterate see an unchanged size and scale and skip a second layout.
    state->layout_width = width;
    state->layout_height = height;
    state->layout_scale = widgets_scale_compute(display, settings, width, height, fullscreen);
    widgets_compute_layout(display, state, threaded, assets_dir, font_path);
}

// Both the measuring and the drawing of the statistics box go through this, so the box fits the
// "not available" text when no statistics have been written yet.
const char *stats_text(const widgets_state_t *state)
{
    return *state->stats_text ? state->stats_text : msg_text_get(MSG_ID_NOT_AVAILABLE);
}

// Draws the statistics box, then the active indicators from right to left, each ending where the
// previous one began. Inactive ones leave no gap.
void draw_stats_and_indicators(widgets_state_t *state, display_state_t *display,
                               video_frame_info_t *info)
{
    unsigned w = info->width, h = info->height;
    void *userdata = info->userdata;
    int box_x = 0, box_y = 0;
    unsigned box_w = 0, box_h = 0;
    // Uses the same geometry that widgets_stats_right_limit gives to menus, so a change to the box
    // belongs in widgets_stats_box and not here.
    if (widgets_stats_box(state, info, &box_x, &box_y, &box_w, &box_h))
    {
        widgets_set_alpha(state->colour_backdrop, 0.75f);
        display_draw_quad(display, userdata, w, h, box_x, box_y, box_w, box_h, w, h,
                          state->colour_backdrop);
        // Text wider than the frame makes box_x negative; the clamp then starts the text at the
        // left edge so its beginning stays visible.
        float x = (float)box_x + (float)state->padding;
        widgets_draw_text(&state->font_regular, stats_text(state), x < 0 ? 0 : x,
                          (float)state->bar_height / 2.0f + state->font_regular.line_centre_offset,
                          w, h, 0xFFFFFFFFu, TEXT_ALIGN_LEFT, true);
    }
    struct
    {
        bool on;
        widget_icon_t icon;
        uint32_t msg;
    } indicators[] = {
        {info->widgets_is_paused, WIDGET_ICON_PAUSE, MSG_ID_WIDGET_PAUSED},
        {info->widgets_is_fast_forwarding, WIDGET_ICON_FAST_FORWARD, MSG_ID_WIDGET_FAST_FORWARD},
        {info->widgets_is_rewinding, WIDGET_ICON_REWIND, MSG_ID_WIDGET_REWINDING},
        {info->runloop_is_slowmotion, WIDGET_ICON_SLOW_MOTION, MSG_ID_WIDGET_SLOW_MOTION},
    };
    // With the frame rate shown, indicators move down one bar to sit below the statistics box. For
    // a width of 1920 and a bar_height of 40, the first icon covers x 1840 to 1920 and the next
    // one ends at 1840.
    float top = info->fps_show ? (float)state->bar_height : 0.0f;
    float right = (float)w;
    for (auto &ind : indicators)
    {
        if (!ind.on)
            continue;
        uintptr_t tex = state->icons[ind.icon];
        // The colour arrays are shared by all widgets, so alpha is set before each use and not
        // assumed from the last draw.
        widgets_set_alpha(state->colour_backdrop, 0.75f);
        if (tex)
        {
            unsigned side = 2 * state->bar_height;
            display_draw_quad(display, userdata, w, h, (int)(right - (float)side), (int)top, side,
                              side, w, h, state->colour_backdrop);
            widgets_set_alpha(state->colour_white, 1.0f);
            if (display->driver->blend_begin)
                display->driver->blend_begin(userdata);
            widgets_blit_icon(userdata, display, w, h, side, side, tex, right - (float)side, top,
                              0.0f, 1.0f, state->colour_white);
            if (display->driver->blend_end)
                display->driver->blend_end(userdata);
            right -= (float)side;
        }
        else
        {
            // Without a texture the indicator becomes a text box one bar high, against two for an
            // icon, and as wide as the text plus padding on both sides.
            const char *text = msg_text_get(ind.msg);
            unsigned box_w =
                (unsigned)widgets_text_width(&state->font_regular, text) + 2 * state->padding;
            display_draw_quad(display, userdata, w, h, (int)(right - (float)box_w), (int)top, box_w,
                              state->bar_height, w, h, state->colour_backdrop);
            widgets_draw_text(
                &state->font_regular, text, right - (float)box_w + (float)state->padding,
                top + (float)state->bar_height / 2.0f + state->font_regular.line_centre_offset, w,
                h, 0xFFFFFFFFu, TEXT_ALIGN_LEFT, false);
            right -= (float)box_w;
        }
    }
}

} // namespace

// Any one of the four flags shows the box. A text 200 pixels wide with padding 20 gives a width of
// 240, so in a 1280 pixel frame the left edge is 1040. The subtraction is signed, so a text too
// wide gives a negative x and does not wrap.
bool widgets_stats_box(const widgets_state_t *state, const video_frame_info_t *info, int *x, int *y,
                       unsigned *width, unsigned *height)
{
    if (!state || !info ||
        !(info->fps_show || info->framecount_show || info->memory_show ||
          info->core_status_msg_show))
        return false;
    const unsigned w =
        (unsigned)widgets_text_width(&state->font_regular, stats_text(state)) + 2 * state->padding;
    *x = (int)info->width - (int)w;
    *y = 0;
    *width = w;
    *height = state->bar_height;
    return true;
}

int widgets_stats_right_limit(const video_frame_info_t *info, int top, int bottom)
{
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    // The overlap test leaves out touching edges. With a box from 0 to 40, a row from 30 to 60 is
    // limited, while a row from 40 to 70 keeps the full width because 40 > 40 is false.
    if (info && info->widgets_active && info->widgets_userdata &&
        widgets_stats_box((const widgets_state_t *)info->widgets_userdata, info, &x, &y, &w, &h) &&
        y < bottom && y + (int)h > top)
        return x;
    return info ? (int)info->width : 0;
}

widgets_state_t *widgets_state_get(void)
{
    return &widgets_st;
}

// The array must hold 16 floats, four RGBA vertices; the alpha of each vertex is its fourth value.
void widgets_set_alpha(float *colour, float alpha)
{
    colour[3] = colour[7] = colour[11] = colour[15] = alpha;
}

void widgets_colour_fill(float *colour, float r, float g, float b, float a)
{
    for (int i = 0; i < 4; i++)
    {
        colour[i * 4 + 0] = r;
        colour[i * 4 + 1] = g;
        colour[i * 4 + 2] = b;
        colour[i * 4 + 3] = a;
    }
}

void widgets_colour_rgb(float *colour, unsigned r, unsigned g, unsigned b)
{
    widgets_colour_fill(colour, (float)r / 255.0f, (float)g / 255.0f, (float)b / 255.0f, 1.0f);
}

// The timer's own address is the animation tag, so a restart kills the previous run before pushing
// a new one and two never drive the same float. The animation keeps the pointer, so the float must
// stay in place until the run ends or is killed.
void widgets_timer_start(float *timer, float duration_ms, void (*cb)(void *), void *userdata)
{
    uintptr_t tag = (uintptr_t)timer;
    anim_kill_by_tag(&tag);
    *timer = 0.0f;
    anim_entry_t e = {timer, userdata, cb, tag, duration_ms, 1.0f, EASING_LINEAR};
    anim_push(&e);
}

// Negative measurements become 0. Callers cast the result to unsigned, where a negative width
// would turn into a huge one.
int widgets_text_width(const widget_font_t *font, const char *text)
{
    if (!text)
        return 0;
    int w = font_driver_get_message_width(font->font, text, std::strlen(text), 1.0f);
    return w > 0 ? w : 0;
}

void widgets_draw_text(widget_font_t *font, const char *text, float x, float y, unsigned width,
                       unsigned height, uint32_t colour, int align, bool draw_outside)
{
    if (!text || !*text)
        return;
    video_driver_draw_text(font->font, text, x, y, width, height, colour, align, 1.0f, false, 0.0f,
                           draw_outside);
    // The count tells widgets_font_flush that there is text to submit; without it the flush would
    // return early and the text would be lost.
    font->usage++;
}

// Submits the text gathered since the last flush or bind, then empties the block. Calling it again
// in the same frame therefore draws nothing twice, and a call with no new text returns at once.
void widgets_font_flush(unsigned width, unsigned height, widget_font_t *font)
{
    if (!font->usage)
        return;
    if (font->font && font->font->renderer && font->font->renderer->flush)
        font->font->renderer->flush(width, height, font->font->renderer_data);
    font->block.coords.vertices = 0;
    font->usage = 0;
}

// Draws one textured quad, placed by its top left corner in pixels from the top of the frame. A
// zero texture or size draws nothing, so a failed icon load needs no check by the caller.
void widgets_blit_icon(void *userdata, display_state_t *display, unsigned video_width,
                       unsigned video_height, unsigned icon_width, unsigned icon_height,
                       uintptr_t texture, float x, float y, float rotation, float scale,
                       const float *colour)
{
    if (!texture || !display || !display->driver || !display->driver->draw || !icon_width ||
        !icon_height)
        return;
    float mvp[16];
    display_rotate_record rot = {mvp, rotation, scale, scale, 1.0f, true};
    display_rotate_z(display, &rot, userdata);
    display_coords coords = {nullptr, colour, nullptr, nullptr, 4};
    display_draw_record draw = {};
    draw.color = colour;
    draw.coords = &coords;
    // The rotation matrix is passed when the driver does not apply transforms itself and offers a
    // default matrix. Otherwise it is null, and the rotation and scale fields below carry the same
    // values.
    draw.matrix_data =
        display->driver->handles_transform || !display->driver->get_default_mvp ? nullptr : mvp;
    draw.texture = texture;
    draw.vertex_count = 4;
    draw.width = icon_width;
    draw.height = icon_height;
    draw.x = x;
    // The draw record counts y from the bottom, the caller from the top. In a 720 pixel frame, an
    // icon 64 high at y 10 gets 720 - 10 - 64 = 646.
    draw.y = (float)video_height - y - (float)icon_height;
    draw.rotation = rotation;
    draw.scale_factor = scale;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    display->driver->draw(&draw, userdata, video_width, video_height);
}

// Multiplies a base scale, derived from the frame size, by the user's factor. The result is cached
// because widgets_iterate asks for it every frame, and repeated inputs return exactly the same
// float, which its comparison relies on.
float widgets_scale_compute(display_state_t *display, const settings_t *settings, unsigned width,
                            unsigned height, bool fullscreen)
{
    struct cache_t
    {
        unsigned width, height;
        float user, base, result;
        int kind;
        bool valid;
    };
    // One entry for VEV and one shared by all other kinds, hence kind in the key. When only the
    // kind or user factor changes, the stored base is still right, since the other kinds all
    // compute it the same way.
    static cache_t vev_cache, other_cache;
    int kind = display ? display->menu_driver_kind : 0;
    float user = 1.0f;
    if (settings)
    {
        user = fullscreen ? settings->floats.menu_widget_scale_factor
                          : settings->floats.menu_widget_scale_factor_windowed;
        // Automatic scaling follows the menu's factor instead of the widget factors, except that
        // BITGUI stays at 1.0.
        if (settings->bools.menu_widget_scale_auto)
            user = kind == DISPLAY_MENU_DRIVER_BITGUI ? 1.0f : settings->floats.menu_scale_factor;
    }
    cache_t &c = kind == DISPLAY_MENU_DRIVER_VEV ? vev_cache : other_cache;
    if (c.valid && c.width == width && c.height == height && c.user == user && c.kind == kind)
        return c.result;
    if (!c.valid || c.width != width || c.height != height)
    {
        // The base grows with the frame's diagonal: 1920x1080 has a diagonal of about 2202.9 and
        // gets 1.0, 3840x2160 gets 2.0. Doubles keep the squares from overflowing.
        if (kind == DISPLAY_MENU_DRIVER_VEV)
            c.base = (float)(std::sqrt((double)width * width + (double)height * height) /
                             2202.9071700822983);
        else
            c.base = display_get_screen_scale(width, height);
    }
    float factor = c.base * user;
    // Keeps 408 scaled units within a third of the width. At width 960 a factor of 1.0 would need
    // 408 pixels against 320, so it drops to about 0.78.
    if (kind == DISPLAY_MENU_DRIVER_ZUVIV && factor * 408.0f > (float)width * 0.3333333f)
        factor = (float)width * 0.3333333f / 408.0f;
    // A zero or negative factor, as from a zero width, becomes 1.0 so that fonts are not asked for
    // at size 0.
    if (factor <= 0.0001f)
        factor = 1.0f;
    c.width = width;
    c.height = height;
    c.user = user;
    c.kind = kind;
    c.result = factor;
    c.valid = true;
    return factor;
}

// Derives all shared metrics from the measured line heights, so fonts load first and the widgets'
// layout hooks run last. Needs layout_width, layout_scale and the icon handles already set.
void widgets_compute_layout(display_state_t *display, widgets_state_t *state, bool threaded,
                            const char *assets_dir, const char *font_path)
{
    char regular[4096], bold[4096];
    // A font chosen by the user serves for both weights, so bold text then looks the same as
    // regular.
    if (font_path && *font_path)
    {
        strlcpy(regular, font_path, sizeof(regular));
        strlcpy(bold, font_path, sizeof(bold));
    }
    else
    {
        char dir[4096];
        join(dir, sizeof(dir), assets_dir, "zuviv");
        join(regular, sizeof(regular), dir, "regular.ttf");
        join(bold, sizeof(bold), dir, "bold.ttf");
    }
    font_load(display, state, &state->font_regular, threaded, regular, 32.0f);
    font_load(display, state, &state->font_bold, threaded, bold, 32.0f);
    font_load(display, state, &state->font_box, threaded, regular, 22.08f);

    float reg_h = state->font_regular.line_height;
    float box_h = state->font_box.line_height;
    // Fractions are cut off at each step. A line height of 36 gives a padding of 24 and a bar of
    // 60.
    state->padding = (uint32_t)(reg_h * 2.0f / 3.0f);
    state->bar_height = (uint32_t)((float)state->padding + reg_h);
    // A box font line height of 26 gives a box 94 high, and with artwork an icon 116 high and 114
    // wide.
    state->box_height = (uint32_t)(box_h * 2.5f * 1.4492754f);
    if (state->has_box_icons)
    {
        state->box_icon_h = (uint32_t)((float)state->box_height * 1.2347826f);
        state->box_icon_w = (uint32_t)((float)state->box_icon_h * 0.9859155f);
    }
    else
        state->box_icon_h = state->box_icon_w = 0;
    state->box_gap = state->box_height / 3;
    state->box_left = state->box_gap + state->box_icon_w;
    state->box_inner_icon = state->box_icon_h;
    state->box_inner_icon_off = 0;
    // Half the height by which the icon exceeds the box: (116 - 94) / 2 = 11. Without artwork the
    // result is negative, which is why both sides are cast to signed first.
    state->box_icon_dy = ((int32_t)state->box_icon_h - (int32_t)state->box_height) / 2;
    state->box_clip_x = (uint32_t)((float)state->box_left - (float)state->box_icon_w * 0.28928572f);
    state->box_text_pad = state->has_box_icons ? state->padding / 2 : state->padding;
    state->box_text_x = state->box_left + state->box_text_pad;
    state->task_box_x = state->task_icon_x = state->box_gap;
    state->task_text_x = state->box_gap + state->box_height / 2;
    // Without the hourglass the task text moves left by two glyph widths. The values are unsigned,
    // so the shift stops at 0 and cannot wrap.
    if (!state->icons[WIDGET_ICON_HOURGLASS])
    {
        uint32_t shift = 2 * state->font_box.glyph_width;
        state->task_text_x = state->task_text_x > shift ? state->task_text_x - shift : 0;
    }
    state->box_max_w_menu = state->font_box.glyph_width * 40;
    // Worked out in 64 signed bits because a narrow window can go below zero: width 100, padding
    // 24 and text at 157 give -105, which becomes a limit of 0.
    int64_t max_w =
        (int64_t)state->layout_width - 2 * (int64_t)state->padding - (int64_t)state->box_text_x;
    state->box_max_w = max_w > 0 ? (uint32_t)max_w : 0;
    // Rounded to the nearest pixel and never below 1: scale 1.5 gives 2, scale 1.4 gives 1.
    state->hairline = state->layout_scale > 1.0f ? (uint32_t)(state->layout_scale + 0.5f) : 1;

    for (const widget_hooks_t *w : widget_list)
        if (w->layout)
            w->layout(state, threaded, assets_dir, font_path);
}

// A call on an initialised state skips the one-time part, so queued and visible messages survive
// while graphics resources are loaded for the new context. On failure after the null check the
// state is torn down.
bool widgets_init(widgets_state_t *state, display_state_t *display, anim_state_t *anim,
                  settings_t *settings, uintptr_t anim_tag, bool threaded, unsigned width,
                  unsigned height, bool fullscreen, const char *assets_dir, const char *font_path)
{
    if (!state)
        return false;
    state->anim_tag = anim_tag;
    state->hairline = 1;
    if (!display || !display_driver_find(display))
    {
        widgets_deinit(state);
        return false;
    }
    state->display = display;
    set_colours(state);
    if (!state->initialised)
    {
        for (const widget_hooks_t *w : widget_list)
            if (w->init)
                w->init(display, anim, threaded, fullscreen);
        // The extra slot tells a full ring from an empty one: 33 slots hold 32 messages, and equal
        // read and write positions always mean empty.
        state->pending =
            (widget_message_t **)std::calloc(WIDGETS_PENDING_MAX + 1, sizeof(widget_message_t *));
        if (!state->pending)
        {
            widgets_deinit(state);
            return false;
        }
        state->pending_read = state->pending_write = 0;
        std::memset(state->visible, 0, sizeof(state->visible));
        state->visible_count = 0;
        state->lock = new (std::nothrow) std::mutex();
        // Set once the ring and lock step is done, because widgets_iterate and widgets_frame test
        // this flag before they touch the messages.
        state->initialised = true;
    }
    context_reset(state, display, settings, threaded, width, height, fullscreen, assets_dir,
                  font_path);
    // The callbacks write to the process state whatever state is passed here, so another state
    // must not register them. They go in last, when the ring and fonts exist to receive a message.
    if (state == &widgets_st)
    {
        osd_msg_set_widgets_push(widgets_osd_push);
        screenshot_set_widget_taken(widgets_shot_taken);
    }
    return true;
}

// Drops what belongs to the graphics context and leaves initialised, the ring and the visible
// messages alone, so a later widgets_init goes on with them. The widgets' hooks run first, while
// the shared resources still exist.
void widgets_context_destroy(widgets_state_t *state)
{
    if (!state)
        return;
    for (const widget_hooks_t *w : widget_list)
        if (w->context_destroy)
            w->context_destroy();
    for (uintptr_t &icon : state->icons)
        if (icon)
            video_driver_texture_unload(&icon);
    uintptr_t *box_icons[3] = {&state->tex_box_icon, &state->tex_box_icon_outline,
                               &state->tex_box_icon_rect};
    for (uintptr_t *t : box_icons)
        if (*t)
            video_driver_texture_unload(t);
    // Cleared handles keep a second call from unloading a texture twice and make later draws treat
    // the icons as absent.
    std::memset(state->icons, 0, sizeof(state->icons));
    state->tex_box_icon = state->tex_box_icon_outline = state->tex_box_icon_rect = 0;
    state->has_box_icons = false;
    font_release(&state->font_regular);
    font_release(&state->font_bold);
    font_release(&state->font_box);
    display_white_texture_free();
}

// Stops the sources of new work first: callbacks, the initialised flag, the widgets, then the
// tagged animations. Messages are released after that. It also cleans up after a failed
// widgets_init, so a null ring or lock is accepted. Textures and fonts are left to
// widgets_context_destroy.
void widgets_deinit(widgets_state_t *state)
{
    if (!state)
        return;
    if (state == &widgets_st)
    {
        osd_msg_set_widgets_push(nullptr);
        screenshot_set_widget_taken(nullptr);
    }
    state->initialised = false;
    for (const widget_hooks_t *w : widget_list)
        if (w->free)
            w->free();
    if (state->anim_tag)
        anim_kill_by_tag(&state->anim_tag);
    if (state->pending)
    {
        while (state->pending_read != state->pending_write)
        {
            widget_message_t *msg = state->pending[state->pending_read];
            state->pending_read = (state->pending_read + 1) % (WIDGETS_PENDING_MAX + 1);
            if (msg)
            {
                // The message lets go of its task before the release, so the release handles the
                // box alone.
                msg->task = nullptr;
                widgets_message_release(state, msg);
            }
        }
        std::free(state->pending);
    }
    state->pending = nullptr;
    state->pending_read = state->pending_write = 0;
    {
        std::mutex *lock = state->lock;
        if (lock)
            lock->lock();
        // The stack is marked empty before its messages go. They are released with the lock held,
        // and std::mutex is not recursive, so widgets_message_release must not take this lock
        // itself.
        uint64_t count = state->visible_count;
        state->visible_count = 0;
        for (uint64_t i = 0; i < count && i < WIDGETS_VISIBLE_MAX; i++)
        {
            widget_message_t *msg = state->visible[i];
            state->visible[i] = nullptr;
            if (msg)
            {
                msg->task = nullptr;
                widgets_message_release(state, msg);
            }
        }
        // Unlocking must come before the delete, since destroying a locked mutex is undefined
        // behaviour.
        if (lock)
            lock->unlock();
        delete lock;
        state->lock = nullptr;
    }
    state->visible_task_count = 0;
    state->moving = false;
    // The vertex storage belongs to the state and not to the font handles, so it outlives font
    // reloads and is freed here.
    display_coord_array_free(&state->font_regular.block);
    display_coord_array_free(&state->font_bold.block);
    display_coord_array_free(&state->font_box.block);
    font_handle_t *osd = font_driver_get_osd();
    if (osd && osd->renderer && osd->renderer->bind_block)
        osd->renderer->bind_block(osd->renderer_data, nullptr);
}

void widgets_iterate(widgets_state_t *state, display_state_t *display, settings_t *settings,
                     unsigned width, unsigned height, bool fullscreen, const char *assets_dir,
                     const char *font_path, bool threaded)
{
    if (!state || !state->initialised)
        return;
    if (!display)
        display = state->display;
    float scale = widgets_scale_compute(display, settings, width, height, fullscreen);
    // The scale is compared as well as the size, because a changed scale setting needs new fonts
    // even in an unchanged window. The new values are stored before the layout, which reads them.
    if (scale != state->layout_scale || width != state->layout_width ||
        height != state->layout_height)
    {
        state->layout_scale = scale;
        state->layout_width = width;
        state->layout_height = height;
        widgets_compute_layout(display, state, threaded, assets_dir, font_path);
    }
    for (const widget_hooks_t *w : widget_list)
        if (w->iterate)
            w->iterate(state, width, height, fullscreen, assets_dir, font_path, threaded);
    // The stack moves after the widgets' own steps and after any new layout, so it works with this
    // frame's metrics.
    widgets_stack_step(state);
}

// Draws nothing before widgets_init has finished its one-time part, without a display driver, or
// while the menu's screensaver runs. A display in the frame information takes precedence over the
// one stored at init.
void widgets_frame(void *data)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    if (!info || !info->widgets_userdata)
        return;
    widgets_state_t *state = (widgets_state_t *)info->widgets_userdata;
    display_state_t *display =
        info->disp_userdata ? (display_state_t *)info->disp_userdata : state->display;
    if (!state->initialised || !display || !display->driver || info->menu_screensaver_active)
        return;
    // Every display draw sets its own viewport in pixels of the full video size, and the fonts
    // draw full screen, so the viewport is not changed here: with threaded video this runs on the
    // video thread, where asking the video layer for a viewport would wait on itself.
    unsigned w = info->width, h = info->height;
    font_bind(&state->font_regular);
    font_bind(&state->font_bold);
    font_bind(&state->font_box);

    // The order of these calls is the paint order: the message stack is drawn last and lies over
    // the statistics, the indicators and the other widgets.
    draw_stats_and_indicators(state, display, info);
    for (const widget_hooks_t *hook : widget_list)
        if (hook->frame)
            hook->frame(info, state);
    widgets_stack_draw(state, display, info->userdata, w, h, info->menu_footer_height);

    // Text still held in the blocks reaches the screen here. The flush has to come before the
    // unbind, and font_bind would discard anything left over at the next frame.
    widgets_font_flush(w, h, &state->font_regular);
    widgets_font_flush(w, h, &state->font_bold);
    widgets_font_flush(w, h, &state->font_box);
    font_unbind(&state->font_regular);
    font_unbind(&state->font_bold);
    font_unbind(&state->font_box);
}
