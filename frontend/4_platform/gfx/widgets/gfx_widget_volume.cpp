// The volume widget: level, gain in dB and percent, or the muted state, in the top left corner
// for three seconds after every change.
#include "4_platform/gfx/widgets/gfx_widgets.h"

#include <cmath>
#include <cstdio>

#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// Shows the current volume for a moment and then fades it away, with all its state in the one
// object below. widgets_volume_update stores the level, makes the widget visible and starts a
// timer, whose end runs fade_out. volume_frame draws from that state and does nothing once alpha
// has reached 0. volume_layout sets the size and the context hooks load and unload the icons, so a
// change of volume itself only touches numbers and animations.
volume_widget_state_t vol;
float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
// The order matters, because volume_frame picks by index: 0 up to full gain, 1 above it, 2 up to
// half, 3 for mute.
const char *const icon_files[4] = {"menu_volume_med.png", "menu_volume_max.png",
                                   "menu_volume_min.png", "menu_volume_mute.png"};

// Sets the tag and the colours once; a tag that is not zero marks them as done. Layout, free and
// update each call it, so it does not matter which of them comes first.
void defaults(void)
{
    if (vol.tag)
        return;
    vol.tag = (uintptr_t)&vol;
    widgets_colour_rgb(vol.colour_bar_dark, 26, 26, 26);
    widgets_colour_rgb(vol.colour_bar_blue, 25, 138, 198);
    widgets_colour_rgb(vol.colour_bar_yellow, 245, 221, 25);
    widgets_colour_rgb(vol.colour_bar_red, 194, 59, 34);
}

void fade_out(void *)
{
    anim_entry_t e = {&vol.alpha, nullptr,        nullptr, vol.tag, (float)WIDGETS_ANIM_MS,
                      0.0f,       EASING_OUT_QUAD};
    anim_push(&e);
    // The background and the content have separate alphas but share the tag and the duration, so
    // they vanish together and one kill stops both.
    e.subject = &vol.text_alpha;
    anim_push(&e);
}

void volume_context_reset(bool, unsigned, unsigned, bool, const char *, const char *,
                          const char *theme_icon_dir, const char *)
{
    for (int i = 0; i < 4; i++)
        if (!display_load_texture_file(icon_files[i], theme_icon_dir, &vol.textures[i], 2, nullptr,
                                       nullptr))
            vol.textures[i] = 0;
}

void volume_context_destroy(void)
{
    for (uintptr_t &t : vol.textures)
        if (t)
            video_driver_texture_unload(&t);
}

void volume_layout(widgets_state_t *state, bool, const char *, const char *)
{
    defaults();
    vol.height = (uint32_t)(state->font_regular.line_height * 4.0f);
    vol.width = vol.height * 4;
    // Keeps the shape of four to one in a narrow layout: a line height of 25 asks for 400 by 100,
    // and a layout width of 300 makes that 300 by 75.
    if (vol.width > state->layout_width)
    {
        vol.width = state->layout_width;
        vol.height = state->layout_width / 4;
    }
}

void volume_frame(void *data, widgets_state_t *state)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    if (vol.alpha <= 0.0f)
        return;
    display_state_t *display = state->display;
    void *ud = info->userdata;
    unsigned w = info->width, h = info->height;
    // Without the first icon, the bar and the percentage start at the normal padding instead of
    // beside an icon.
    unsigned icon_size = vol.textures[0] ? vol.height : state->padding;
    // The test keeps the unsigned subtraction from wrapping when the widget is too narrow; the bar
    // then has no width.
    unsigned bar_w =
        vol.width > icon_size + state->padding ? vol.width - icon_size - state->padding : 0;
    unsigned bar_h = (unsigned)(state->font_regular.line_height * 0.5f);
    float bar_y = (float)vol.height / 2.0f + (float)bar_h;
    float text_y =
        (float)(int)(((float)vol.height / 2.0f + (float)bar_h) * 0.5f +
                     state->font_regular.line_centre_offset + state->font_regular.line_descender);
    uintptr_t icon = 0;
    float *bg = vol.colour_bar_dark, *fg = vol.colour_bar_blue;
    float fraction = 0.0f;
    if (vol.mute)
        icon = vol.textures[3];
    else if (vol.gain <= 1.0f)
    {
        icon = vol.gain <= 0.5f ? vol.textures[2] : vol.textures[0];
        fraction = vol.gain;
    }
    else if (vol.gain <= 2.0f)
    {
        bg = vol.colour_bar_blue;
        fg = vol.colour_bar_yellow;
        icon = vol.textures[1];
        fraction = vol.gain - 1.0f;
    }
    else
    {
        bg = vol.colour_bar_yellow;
        fg = vol.colour_bar_red;
        icon = vol.textures[1];
        fraction = std::fmin(vol.gain - 2.0f, 1.0f);
    }
    widgets_set_alpha(state->colour_backdrop, vol.alpha);
    display_draw_quad(display, ud, w, h, 0, 0, vol.width, vol.height, w, h, state->colour_backdrop);
    if (icon)
    {
        widgets_set_alpha(white, vol.text_alpha);
        if (display->driver->blend_begin)
            display->driver->blend_begin(ud);
        widgets_blit_icon(ud, display, w, h, icon_size, icon_size, icon, 0, 0, 0.0f, 1.0f, white);
        if (display->driver->blend_end)
            display->driver->blend_end(ud);
    }
    uint32_t text_alpha = (uint32_t)(vol.text_alpha * 255.0f);
    if (vol.mute)
    {
        // The words stand in for the mute icon only when it failed to load. Either way the bar and
        // the figures are left out.
        if (!vol.textures[3])
            widgets_draw_text(&state->font_regular, "Audio muted.", (float)vol.width / 2.0f,
                              (float)vol.height * 0.5f + state->font_regular.line_centre_offset, w,
                              h, 0xFFFFFF00u | text_alpha, TEXT_ALIGN_CENTER, true);
        return;
    }
    widgets_set_alpha(bg, vol.text_alpha);
    widgets_set_alpha(fg, vol.text_alpha);
    // The two quads lie side by side and do not overlap, so the colours do not mix during the
    // fade. With a bar of 280 after an icon of 100 and half filled, the filled part covers 100 to
    // 240 and the rest 240 to 380.
    unsigned fill_w = (unsigned)((float)bar_w * fraction);
    display_draw_quad(display, ud, w, h, (int)(icon_size + fill_w), (int)bar_y, bar_w - fill_w,
                      bar_h, w, h, bg);
    display_draw_quad(display, ud, w, h, (int)icon_size, (int)bar_y, fill_w, bar_h, w, h, fg);
    char db[32], pct[32];
    // The plus sign has to be in the format, as plain %.1f prints a sign only for negative values.
    std::snprintf(db, sizeof(db), vol.db >= 0 ? "+%.1f dB" : "%.1f dB", vol.db);
    std::snprintf(pct, sizeof(pct), "%d%%", (int)(vol.gain * 100.0f));
    widgets_draw_text(&state->font_regular, db, (float)(vol.width - state->padding), text_y, w, h,
                      0x87878700u | text_alpha, TEXT_ALIGN_RIGHT, false);
    widgets_draw_text(&state->font_regular, pct, (float)icon_size, text_y, w, h,
                      0xFFFFFF00u | text_alpha, TEXT_ALIGN_LEFT, false);
}

// defaults runs first so that the tag is set before it is used to stop a running fade.
void volume_free(void)
{
    defaults();
    anim_kill_by_tag(&vol.tag);
    vol.alpha = 0.0f;
}

} // namespace

// There is no iterate hook, since the timer and the animations alone change the widget over time.
const widget_hooks_t widget_volume_hooks = {
    nullptr,       volume_free, volume_context_reset, volume_context_destroy,
    volume_layout, nullptr,     volume_frame,
};

volume_widget_state_t *widgets_volume_get(void)
{
    return &vol;
}

void widgets_volume_update(float db, bool mute)
{
    defaults();
    // Stops a fade still running from the last change; it would otherwise go on pulling down the
    // alphas set below.
    anim_kill_by_tag(&vol.tag);
    vol.db = db;
    // Decibels to a linear factor: 0 dB gives 1.0 or 100%, and 20 dB gives 10, which fills the red
    // bar and reads 1000%.
    vol.gain = (float)std::pow(10.0, (double)db / 20.0);
    vol.mute = mute;
    vol.text_alpha = 1.0f;
    // The background stays slightly transparent while text, icon and bar are drawn at full
    // strength.
    vol.alpha = 0.75f;
    widgets_timer_start(&vol.timer, 3000.0f, fade_out, nullptr);
}
