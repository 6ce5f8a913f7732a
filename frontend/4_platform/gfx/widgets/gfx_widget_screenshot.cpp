// The screenshot notification: a white flash, then a bar at the top with a thumbnail of the saved
// image, "Screenshot saved" and the file name.
#include "4_platform/gfx/widgets/gfx_widgets.h"

#include <cstring>

#include <compat/strl.h>

#include "1_base/configuration/configuration.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "4_platform/gfx/video/video_driver.h"

namespace
{

// Turns a saved screenshot into a flash and a sliding bar, both kept in the one shared state
// below. widgets_screenshot_taken starts the flash and leaves the path and name in that state; the
// next screenshot_iterate sees the path, loads the image, works out the sizes and starts a timer.
// When the timer ends, the bar slides up out of view and slide_end drops the texture.
// screenshot_frame only draws what the state holds at that moment, so the flash and the bar can
// run without each other.
screenshot_widget_state_t shot;
float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
float flash_colour[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

void unload(void)
{
    if (shot.texture)
        video_driver_texture_unload(&shot.texture);
    shot.texture = 0;
}

// Second half of the flash, run when the rise to full white ends: it fades flash_alpha back to 0
// in ten times the rise time, 330 ms after 33 or 660 ms after 66.
void flash_back(void *)
{
    settings_t *s = host_settings();
    widgets_state_t *state = widgets_state_get();
    anim_entry_t e = {&shot.flash_alpha,
                      nullptr,
                      nullptr,
                      state->anim_tag,
                      s->uints.notification_show_screenshot_flash == 1 ? 330.0f : 660.0f,
                      0.0f,
                      EASING_OUT_QUAD};
    anim_push(&e);
}

void slide_end(void *)
{
    // Cleared along with the texture, because screenshot_frame draws the bar for as long as this
    // is set.
    shot.loaded = false;
    unload();
}

void timer_end(void *)
{
    settings_t *s = host_settings();
    unsigned d = s->uints.notification_show_screenshot_duration;
    // The slide is shorter for the shorter display times that screenshot_iterate picks from the
    // same setting.
    float ms = d == 1 ? 264.0f : (d == 2 || d == 3) ? 220.0f : 330.0f;
    anim_entry_t e = {
        &shot.slide_y,      nullptr,        slide_end, widgets_state_get()->anim_tag, ms,
        -(float)shot.bar_h, EASING_OUT_QUAD};
    // If the slide cannot be queued, its end callback would not run, so the bar is closed here and
    // its texture released.
    if (!anim_push(&e))
        slide_end(nullptr);
}

void screenshot_init(display_state_t *, anim_state_t *anim, bool, bool)
{
    shot.anim_state = anim;
}

void screenshot_iterate(widgets_state_t *state, unsigned width, unsigned, bool, const char *,
                        const char *, bool)
{
    // An empty path means nothing is waiting; this is the normal case on each call.
    if (!*shot.pending_path)
        return;
    unload();
    // Zeroed first so that a failed load cannot leave the previous image's size behind for the
    // scaling below.
    shot.tex_width = shot.tex_height = 0;
    if (!display_load_texture_file(shot.pending_path, "", &shot.texture, 2, &shot.tex_width,
                                   &shot.tex_height))
        shot.texture = 0;
    shot.bar_h = (uint32_t)(state->font_regular.line_height * 4.0f);
    shot.bar_w = width;
    // An image that did not load has no size to scale by: the bar shows without a thumbnail.
    if (shot.texture && shot.tex_width && shot.tex_height && shot.bar_h)
    {
        // Fits the image inside the bar with its proportions kept. With a bar of 1920 by 100 and
        // an image of 640 by 400, the bar is the wider shape, so the height decides: scale 0.25,
        // thumbnail 160 by 100.
        float scale =
            (float)shot.bar_w / (float)shot.bar_h > (float)shot.tex_width / (float)shot.tex_height
                ? (float)shot.bar_h / (float)shot.tex_height
                : (float)shot.bar_w / (float)shot.tex_width;
        shot.thumb_w = (uint32_t)((float)shot.tex_width * scale);
        shot.thumb_h = (uint32_t)((float)shot.tex_height * scale);
    }
    else
        shot.thumb_w = shot.thumb_h = 0;
    // Signed 64-bit, since a narrow window would make an unsigned difference wrap to a huge width.
    // Width 1920, padding 20 and thumbnail 160 leave 1720 pixels, or 172 characters at a glyph
    // width of 10.
    int64_t room = (int64_t)width - 2 * (int64_t)state->padding - (int64_t)shot.thumb_w;
    shot.name_chars = room > 0 && state->font_regular.glyph_width
                          ? (uint32_t)(room / state->font_regular.glyph_width)
                          : 0;
    shot.slide_y = 0.0f;
    unsigned d = host_settings()->uints.notification_show_screenshot_duration;
    float ms = d == 1 ? 2000.0f : d == 2 ? 500.0f : d == 3 ? 1.0f : 6000.0f;
    widgets_timer_start(&shot.timer, ms, timer_end, nullptr);
    shot.loaded = true;
    // Marks the request as taken; otherwise the image would be loaded and the timer started again
    // on the next call.
    shot.pending_path[0] = '\0';
}

void screenshot_frame(void *data, widgets_state_t *state)
{
    video_frame_info_t *info = (video_frame_info_t *)data;
    display_state_t *display = state->display;
    void *ud = info->userdata;
    unsigned w = info->width, h = info->height;
    if (shot.loaded)
    {
        // Splits the height left over by two text lines into equal margins, in whole pixels: a bar
        // of 100 with lines of 25 gives 25.
        float pad =
            (float)(uint32_t)(((float)shot.bar_h - 2.0f * state->font_regular.line_height) / 2.0f);
        widgets_set_alpha(state->colour_backdrop, 0.75f);
        display_draw_quad(display, ud, w, h, 0, (int)shot.slide_y, shot.bar_w, shot.bar_h, w, h,
                          state->colour_backdrop);
        widgets_set_alpha(white, 1.0f);
        widgets_blit_icon(ud, display, w, h, shot.thumb_w, shot.thumb_h, shot.texture, 0,
                          shot.slide_y, 0.0f, 1.0f, white);
        widgets_draw_text(&state->font_regular, "Screenshot saved", (float)shot.thumb_w + pad,
                          pad + state->font_regular.line_ascender + shot.slide_y, w, h, 0x878787FFu,
                          TEXT_ALIGN_LEFT, true);
        char name[256];
        // The ticker writes the part of the file name that fits name_chars into the local buffer,
        // so a long name scrolls instead of running off the bar.
        ticker_text_info_t t = {shot.anim_state ? shot.anim_state->ticker_idx : 0,
                                name,
                                sizeof(name),
                                shot.shot_name,
                                nullptr,
                                shot.name_chars,
                                TICKER_TYPE_LOOP,
                                true};
        ticker_text(&t);
        widgets_draw_text(&state->font_regular, name, (float)shot.thumb_w + pad,
                          (float)shot.bar_h - pad - state->font_regular.line_descender +
                              shot.slide_y,
                          w, h, 0xD8EEFFFFu, TEXT_ALIGN_LEFT, true);
    }
    // Outside the test for the bar, so the flash also shows when the notification is turned off,
    // and drawn last so that it covers the bar.
    if (shot.flash_alpha > 0.0f)
    {
        widgets_set_alpha(flash_colour, shot.flash_alpha);
        display_draw_quad(display, ud, w, h, 0, 0, w, h, w, h, flash_colour);
    }
}

void screenshot_free(void)
{
    shot.loaded = false;
    shot.flash_alpha = 0.0f;
    unload();
}

} // namespace

// The entries are matched by position: init, free, context reset, context destroy, layout,
// iterate, frame.
const widget_hooks_t widget_screenshot_hooks = {
    screenshot_init, screenshot_free,    nullptr,          nullptr,
    nullptr,         screenshot_iterate, screenshot_frame,
};

screenshot_widget_state_t *widgets_screenshot_get(void)
{
    return &shot;
}

void widgets_screenshot_taken(widgets_state_t *state, const char *shot_name, const char *path)
{
    settings_t *s = host_settings();
    if (s->uints.notification_show_screenshot_flash != 2)
    {
        // The rise to full white; flash_back is chained as its end callback to bring it down
        // again. Without a state the animation gets tag 0.
        anim_entry_t e = {&shot.flash_alpha,
                          nullptr,
                          flash_back,
                          state ? state->anim_tag : 0,
                          s->uints.notification_show_screenshot_flash == 1 ? 33.0f : 66.0f,
                          1.0f,
                          EASING_IN_QUAD};
        anim_push(&e);
    }
    if (s->bools.notification_show_screenshot)
    {
        // Only the strings are stored here; the image is loaded later by screenshot_iterate. A
        // null path becomes an empty one, which brings up no bar.
        strlcpy(shot.pending_path, path ? path : "", sizeof(shot.pending_path));
        strlcpy(shot.shot_name, shot_name ? shot_name : "", sizeof(shot.shot_name));
    }
}
