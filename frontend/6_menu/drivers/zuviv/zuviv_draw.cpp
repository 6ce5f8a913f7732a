// zuviv: what the frame draws — background, header, footer, sidebar, entries, the selection cursor
// and its colour pulse, the message box, the keyboard dialog and the mouse cursor.
#include "6_menu/drivers/zuviv/zuviv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_screensaver.h"

namespace
{

// The value goes to the font renderer unchanged. With TEXT_ALIGN_LEFT the x given to text() is the
// left end of the string, with TEXT_ALIGN_RIGHT its right end, which is how the clock, the battery
// text and the entry values line up.
enum
{
    TEXT_ALIGN_LEFT = 0,
    TEXT_ALIGN_RIGHT = 1,
    TEXT_ALIGN_CENTER = 2
};

uintptr_t g_pulse_tag = 0x7A757669u; // one tag for every pulse animation
// Keyboard state of the previous frame; zuviv_frame compares it with the current one to notice the
// frame in which the keyboard closes.
bool g_keyboard_was_shown = false;
// Last alpha that zuviv_draw_cursor wrote into the textured cursor's colours, and below it the
// same for the flat cursor. -1 lies outside the 0 to 1 range of alphas, so the first draw does not
// match and writes the colours.
float g_last_textured_alpha = -1.0f;
float g_last_flat_alpha = -1.0f;
// Value of current_time when the keyboard's text cursor last changed between visible and hidden.
int64_t g_blink_time = 0;
// Setting for the preferred system theme as it was when zuviv_frame last applied a theme; a
// difference triggers a new application.
bool g_last_preferred = false;

const char k_spacer[] = "\xE2\x80\x83\xE2\x80\xA2\xE2\x80\x83"; // em space, bullet, em space

display_state_t *disp(void)
{
    return display_state_get();
}

// The menu falls back to the on-screen display font when its own has not been loaded, so text
// still appears. The result can be null if that font is missing too, which is why the callers
// below test it.
font_handle_t *font_of(const zuviv_font_t &f)
{
    return f.font ? f.font : font_driver_get_osd();
}

// Null and empty strings are skipped here, so callers need no check. The state parameter is
// unnamed and unused, which lets zuviv_text pass null for it.
void text(zuviv_state_t *, const zuviv_font_t &f, const char *s, float x, float y, unsigned w,
          unsigned h, uint32_t colour, int align)
{
    if (!s || !*s)
        return;
    video_driver_draw_text(font_of(f), s, x, y, w, h, colour, align, 1.0f, false, 0.0f, false);
}

// Measures with the font driver. Without a font, or when the driver answers a negative width, it
// estimates bytes times glyph_width: "Play" with a glyph width of 10 gives 40. Bytes are counted,
// not characters, so UTF-8 text outside ASCII is estimated wider. The string must not be null.
int text_width(const zuviv_font_t &f, const char *s)
{
    font_handle_t *font = font_of(f);
    int w = font ? font_driver_get_message_width(font, s, std::strlen(s), 1.0f) : -1;
    return w >= 0 ? w : (int)std::strlen(s) * f.glyph_width;
}

// Text colours are packed as RRGGBBAA, so the alpha is the low byte: 0x878787FF with alpha 0x80
// becomes 0x87878780. Only the low eight bits of alpha count; 256 would wrap to 0.
uint32_t with_alpha(uint32_t colour, unsigned alpha)
{
    return (colour & 0xFFFFFF00u) | (alpha & 0xFF);
}

// Sizes arrive signed because callers subtract paddings from the window size. Zero and negative
// results are dropped before the cast, which would turn -1 into a huge unsigned width.
void quad(void *userdata, unsigned w, unsigned h, int x, int y, int qw, int qh, const float *colour)
{
    if (qw <= 0 || qh <= 0)
        return;
    display_draw_quad(disp(), userdata, w, h, x, y, (unsigned)qw, (unsigned)qh, w, h, colour);
}

// A texture of 0 means there is nothing to draw, so callers can pass an icon that was not loaded
// or that a list node does not have.
void icon(void *userdata, unsigned w, unsigned h, unsigned size, uintptr_t texture, float x,
          float y, const float *colour)
{
    if (!texture || !size)
        return;
    widgets_blit_icon(userdata, disp(), w, h, size, size, texture, x, y, 0.0f, 1.0f, colour);
}

// Calls with true and false must be paired around translucent drawing. A driver may leave either
// hook empty, in which case that call does nothing.
void blend(bool on, void *userdata)
{
    const display_driver_interface *d = disp()->driver;
    if (!d)
        return;
    if (on && d->blend_begin)
        d->blend_begin(userdata);
    else if (!on && d->blend_end)
        d->blend_end(userdata);
}

// After binding, text drawn with this font gathers as vertices in f.block until font_flush sends
// it. The count is reset first so nothing left from an earlier frame is drawn again.
void font_bind(zuviv_font_t &f)
{
    f.block.coords.vertices = 0;
    font_handle_t *font = font_of(f);
    if (font && font->renderer && font->renderer->bind_block)
        font->renderer->bind_block(font->renderer_data, &f.block);
}

// Detaches the block, so text drawn with the same font outside the menu's frame does not gather in
// it.
void font_unbind(zuviv_font_t &f)
{
    font_handle_t *font = font_of(f);
    if (font && font->renderer && font->renderer->bind_block)
        font->renderer->bind_block(font->renderer_data, nullptr);
}

// Draws what has gathered and empties the block. It can therefore run several times in a frame:
// the sidebar and the entries flush inside their own scissor, and the later flush over all fonts
// sends only what was added since.
void font_flush(zuviv_font_t &f, unsigned w, unsigned h)
{
    font_handle_t *font = font_of(f);
    if (f.block.coords.vertices && font && font->renderer && font->renderer->flush)
        font->renderer->flush(w, h, font->renderer_data);
    f.block.coords.vertices = 0;
}

// The label through the ticker (see zuviv_ticker).
void ticker(zuviv_state_t *, settings_t *s, const zuviv_font_t &f, const char *src, char *dst,
            size_t dst_size, unsigned field, bool selected, unsigned *x_offset)
{
    zuviv_ticker(s, f, src, dst, dst_size, field, selected, x_offset);
}

// Declared ahead because the two functions call for each other: pulse_start_to registers
// pulse_step as its callback, and pulse_step starts the next round.
void pulse_step(void *userdata);

// Animates the cursor border's colour towards target. The 16 floats are four vertices of red,
// green, blue and alpha, so twelve animations are pushed per round.
void pulse_start_to(zuviv_state_t *st, const float *target)
{
    for (int i = 0; i < 16; i++)
    {
        // Indices 3, 7, 11 and 15 are alphas. They belong to zuviv_draw_cursor, which sets them
        // for the cross-fade; animating them here would fight with it.
        if (i % 4 == 3)
            continue;
        anim_entry_t e{};
        e.subject = &st->colour_cursor_pulse[i];
        e.target_value = target[i];
        e.duration = 500;
        e.easing = 2;
        e.tag = g_pulse_tag;
        // Index 14 is the last colour component pushed. Only this one carries the callback, so a
        // finished round starts one new round and not twelve.
        if (i == 14)
        {
            e.cb = pulse_step;
            e.userdata = st;
        }
        anim_push(&e);
    }
}

// Keeps the pulse going back and forth. zuviv_start_cursor_pulse sets the phase to 1 while heading
// for cursor_b; when that round ends, phase 1 selects cursor_a and becomes 0, and the round after
// selects cursor_b again. Without a theme the chain simply ends.
void pulse_step(void *userdata)
{
    zuviv_state_t *st = (zuviv_state_t *)userdata;
    if (!st->theme)
        return;
    const float *next = st->pulse_phase == 0 ? st->theme->cursor_b : st->theme->cursor_a;
    st->pulse_phase ^= 1u;
    pulse_start_to(st, next);
}

// Draws the line under the header, then the title, logo, battery and clock. right_limit is the x
// that the status row must stay left of; the title's field shrinks by the same amount as the row
// moves.
void draw_header(zuviv_state_t *st, settings_t *s, void *ud, unsigned w, unsigned h, bool battery,
                 bool clock, int right_limit)
{
    const float sc = st->scale;
    const zuviv_theme_t *t = st->theme;
    quad(ud, w, h, (int)(30 * sc), st->header_height, (int)w - 2 * (int)(30 * sc), st->px1,
         t->header_footer_line);

    char battery_text[12] = "";
    menu_battery_t b{};
    // The battery is queried before the layout because battery_enabled is known only afterwards,
    // and the layout moves the clock left only when a battery is really shown. If the option is
    // off, b stays zeroed and counts as no battery.
    if (battery)
    {
        b.s = battery_text;
        b.len = sizeof(battery_text);
        menu_battery_text_update(&b);
    }
    const zuviv_header_status_t row =
        zuviv_header_status_layout(st, w, battery && b.battery_enabled, right_limit);

    // The title's field gives up what the status row moved left.
    char title[1024];
    unsigned off = 0;
    const zuviv_font_t &tf = st->fonts[ZUVIV_FONT_TITLE];
    // At scale 1 and a width of 1920 the title has 1565 pixels; if the status row moves left by
    // 75, it has 1490. A negative field is passed on as 0, since the ticker takes an unsigned
    // width.
    const float field = (float)w - 355.0f * sc - row.shift;
    // The title is passed as selected, so one that is too long scrolls instead of being cut.
    ticker(st, s, tf, st->fullscreen_shown ? st->fullscreen_title : st->title, title, sizeof(title),
           field > 0 ? (unsigned)field : 0, true, &off);
    text(st, tf, title, 128.0f * sc + (float)off,
         (float)(st->header_height / 2 + tf.line_centre_offset), w, h, t->text, TEXT_ALIGN_LEFT);

    // The logo and the status icons are drawn opaque: the entries leave their fade's alpha in the
    // shared entries-icon colour, and a list with no icon of its own would keep it at the old
    // list's last value.
    float colour[16];
    std::memcpy(colour, st->colour_entries_icon, sizeof(colour));
    zuviv_set_colour_alpha(colour, 1.0f);
    const int logo = (int)(60 * sc);
    blend(true, ud);
    icon(ud, w, h, (unsigned)logo, st->logo_tex, (float)(int)(47 * sc),
         (float)((st->header_height - logo) / 2), colour);

    const zuviv_font_t &time_font = st->fonts[ZUVIV_FONT_TIME];
    const float ty = (float)(st->header_height / 2 + time_font.line_centre_offset);
    if (battery && b.battery_enabled)
    {
        text(st, time_font, battery_text, row.battery_text_x, ty, w, h, t->text, TEXT_ALIGN_RIGHT);
        // Charging takes precedence over the level. The comparisons are strict, so 81 percent
        // shows the full icon, 80 the 80 icon, and 20 or less keeps the 20 icon set here.
        unsigned n = ZUVIV_ICON_BATTERY_20;
        if (b.charging)
            n = ZUVIV_ICON_BATTERY_CHARGING;
        else if (b.percent > 80)
            n = ZUVIV_ICON_BATTERY_FULL;
        else if (b.percent > 60)
            n = ZUVIV_ICON_BATTERY_80;
        else if (b.percent > 40)
            n = ZUVIV_ICON_BATTERY_60;
        else if (b.percent > 20)
            n = ZUVIV_ICON_BATTERY_40;
        icon(ud, w, h, row.icon_size, st->icons[n], row.battery_icon_x, row.icon_y, colour);
    }
    if (clock)
    {
        // Date and clock style come from the settings; the text is right-aligned at the x that
        // zuviv_header_status_layout worked out, with the icon just after it.
        char buf[255] = "";
        menu_datetime_t d{};
        d.s = buf;
        d.len = sizeof(buf);
        d.time_mode = s ? s->uints.menu_timedate_style : 0;
        d.date_separator = s ? s->uints.menu_timedate_date_separator : 0;
        menu_clock_text_update(&d);
        text(st, time_font, buf, row.clock_text_x, ty, w, h, t->text, TEXT_ALIGN_RIGHT);
        icon(ud, w, h, row.icon_size, st->icons[ZUVIV_ICON_CLOCK], row.clock_icon_x, row.icon_y,
             colour);
    }
    blend(false, ud);
}

// Lays the button hints out from the right edge to the left, then gives whatever room is left to
// the version text. Icons are drawn in one blended group and labels afterwards.
void draw_footer(zuviv_state_t *st, settings_t *s, void *ud, unsigned w, unsigned h, bool swap)
{
    const float sc = st->scale;
    const zuviv_theme_t *t = st->theme;
    quad(ud, w, h, (int)(30 * sc), (int)h - st->footer_height, (int)w - 2 * (int)(30 * sc), st->px1,
         t->header_footer_line);
    const float i = 35 * sc, g = 12 * sc;
    const zuviv_footer_label_t *l = st->footer_labels;
    float x[3];
    // Each x is the left edge of an icon of width i, followed by a gap g and the label. At scale
    // 1, width 1920 and a first label of 40, x[0] is 1920 - 59 - 40 - 35 - 12 = 1774, so the label
    // ends at 1861, 59 from the edge. A second label of 50 puts x[1] at 1774 - 50 - 35 - 24 =
    // 1665.
    x[0] = (float)w - 59 * sc - (float)l[0].width - i - g;
    x[1] = x[0] - (float)l[1].width - i - 2 * g;
    x[2] = x[1] - (float)l[2].width - i - 2 * g;
    // Hints for the fullscreen view and the metadata toggle.
    const bool both_missing = st->thumb_right.status == THUMBNAIL_STATUS_MISSING &&
                              st->thumb_left.status == THUMBNAIL_STATUS_MISSING;
    // The fullscreen hint needs the thumbnail bar on screen, the cursor outside the sidebar, at
    // least one side enabled and at least one of the two images not missing.
    const bool fs_hint = st->fullscreen_available && !st->cursor_in_sidebar &&
                         st->thumbnail_bar_shown && !both_missing && st->thumbnail_path_data &&
                         (zuviv_side_enabled(st, 0) || zuviv_side_enabled(st, 1));
    // The metadata hint is stricter: both sides enabled, neither image missing, and a playlist
    // that is not the built-in player's. It includes fs_hint, so its slot x4 is used only when x3
    // beside it is taken.
    const bool md_hint =
        fs_hint && st->is_playlist && !st->is_builtin_player && zuviv_side_enabled(st, 1) &&
        st->thumb_left.status != THUMBNAIL_STATUS_MISSING && zuviv_side_enabled(st, 0) &&
        st->thumb_right.status != THUMBNAIL_STATUS_MISSING;
    const float x3 = x[2] - (float)l[3].width - i - 2 * g;
    const float x4 = x3 - (float)l[4].width - i - 2 * g;
    // Swapping the OK and cancel buttons exchanges the first two icons only; the labels keep their
    // places, so each action shows the button that now triggers it.
    const unsigned icons[3] = {swap ? (unsigned)ZUVIV_ICON_BTN_D : (unsigned)ZUVIV_ICON_BTN_R,
                               swap ? (unsigned)ZUVIV_ICON_BTN_R : (unsigned)ZUVIV_ICON_BTN_D,
                               (unsigned)ZUVIV_ICON_BTN_U};
    float colour[16];
    std::memcpy(colour, st->colour_entries_icon, sizeof(colour));
    zuviv_set_colour_alpha(colour, 1.0f);
    blend(true, ud);
    const float iy = (float)h - (float)st->footer_height * 0.5f - i * 0.5f;
    for (int k = 0; k < 3; k++)
        icon(ud, w, h, (unsigned)i, st->icons[icons[k]], x[k], iy, colour);
    if (fs_hint)
        icon(ud, w, h, (unsigned)i, st->icons[ZUVIV_ICON_START], x3, iy, colour);
    if (md_hint)
        icon(ud, w, h, (unsigned)i, st->icons[ZUVIV_ICON_SELECT], x4, iy, colour);
    blend(false, ud);
    const zuviv_font_t &ff = st->fonts[ZUVIV_FONT_FOOTER];
    const float ly = (float)h - (float)st->footer_height * 0.5f + (float)ff.line_centre_offset;
    for (int k = 0; k < 3; k++)
        text(st, ff, l[k].text, x[k] + i + g, ly, w, h, t->text, TEXT_ALIGN_LEFT);
    if (fs_hint)
        text(st, ff, l[3].text, x3 + i + g, ly, w, h, t->text, TEXT_ALIGN_LEFT);
    if (md_hint)
        text(st, ff, l[4].text, x4 + i + g, ly, w, h, t->text, TEXT_ALIGN_LEFT);

    if (s && s->bools.menu_core_enable)
    {
        // The version text may reach up to the leftmost hint that is drawn. With that hint at 1500
        // and scale 1, the room is 1500 - 36 - 59 = 1405. Below one pixel the text is left out.
        const float leftmost = md_hint ? x4 : (fs_hint ? x3 : x[2]);
        const float room = leftmost - (3 * g + 59 * sc);
        if (room >= 1.0f)
        {
            char core[512], shown[512];
            const core_system_t *sys = core_system_get();
            // The three tests run in order, so a missing core, a null name and an empty name all
            // end at the translated fallback text.
            const char *name = sys && sys->info.library_name && *sys->info.library_name
                                   ? sys->info.library_name
                                   : msg_text_get(3388);
            const char *version = sys ? sys->info.library_version : nullptr;
            if (version && *version)
                std::snprintf(core, sizeof(core), "%s - %s (%s)", QUORVANE_VERSION, name, version);
            else
                std::snprintf(core, sizeof(core), "%s - %s", QUORVANE_VERSION, name);
            unsigned off = 0;
            ticker(st, s, ff, core, shown, sizeof(shown), (unsigned)room, true, &off);
            text(st, ff, shown, 59 * sc + (float)off, ly, w, h, t->text, TEXT_ALIGN_LEFT);
        }
    }
}

// Draws the sidebar background, the cursor, the tabs and then the playlists, all inside a scissor.
// Rows are numbered through: 0 to tab_count are tabs, and playlists follow from tab_count + 1.
// sidebar_selection uses the same numbering.
void draw_sidebar(zuviv_state_t *st, settings_t *s, void *ud, unsigned w, unsigned h,
                  bool content_running)
{
    const zuviv_theme_t *t = st->theme;
    // Turns the 0 to 1 fade into the low byte for with_alpha: 0.5 gives 127, 1.0 gives 255. Only
    // the row labels fade with it; the icons do not.
    const unsigned alpha_byte = (unsigned)(st->sidebar_text_alpha * 255.0f);
    const int sw = (int)st->sidebar_width;
    const int top = st->header_height + st->px1;
    // The clip keeps scrolled rows from running over the header and footer. Sidebar text must be
    // flushed before the scissor ends, because gathered text is clipped by the state at the flush.
    display_scissor_begin(disp(), ud, w, h, 0, top, (unsigned)(sw > 0 ? sw : 0),
                          (unsigned)((int)h - top - st->footer_height));
    // When content runs behind a translucent menu, the bar's own background is left out so the
    // content stays visible.
    if (!(content_running && s && s->floats.menu_framebuffer_opacity < 1.0f))
    {
        const int x = (int)st->sidebar_offset;
        // The bar is a cap at the top, a body and a cap at the bottom, each with its own colours.
        // The bottom part ends exactly at the footer's top edge and is drawn last, over the end of
        // the body.
        quad(ud, w, h, x, top, sw, st->bar_cap_height, t->bar_top);
        quad(ud, w, h, x, top + st->bar_cap_height, sw,
             (int)h - 2 * st->bar_cap_height - st->header_height - st->footer_height, t->bar);
        quad(ud, w, h, x, (int)h - st->bar_cap_height - st->px1 - st->footer_height, sw,
             st->px1 + st->bar_cap_height, t->bar_bottom);
    }
    const int row_step = st->sidebar_entry_height + st->sidebar_entry_gap;
    const float y0 = (float)(st->header_height + st->sidebar_padding_v + st->px1);
    // Rows after the tabs are pushed down to make room for the divider. With a row step of 50, px1
    // of 1, a gap of 5 and tab_count 3, row 3 lies at y0 + 150, the divider at y0 + 200 and row 4
    // at y0 + 206. Scroll is not included; users add it.
    auto row_y = [&](size_t r)
    {
        return y0 + (float)((int)r * row_step) +
               (r > st->tab_count ? (float)(st->px1 + st->sidebar_entry_gap) : 0.0f);
    };
    const float cw = (float)(sw - 2 * st->sidebar_padding_h - st->px5);
    // The cursor cross-fades between places: the new position is drawn with cursor_alpha, the old
    // one with the remainder. When the cursor moves between sidebar and list, one half is drawn
    // here and the other in draw_entries.
    if (st->cursor_in_sidebar)
        zuviv_draw_cursor(
            st, ud, w, h, (float)(int)(st->sidebar_padding_h + st->sidebar_offset + st->px3),
            (unsigned)(cw > 0 ? cw : 0), (unsigned)(st->sidebar_entry_height + st->px1),
            row_y(st->sidebar_selection) + st->sidebar_scroll, st->cursor_alpha);
    if (st->cursor_in_sidebar_old)
        zuviv_draw_cursor(
            st, ud, w, h, (float)(int)(st->sidebar_padding_h + st->sidebar_offset + st->px3),
            (unsigned)(cw > 0 ? cw : 0), (unsigned)(st->sidebar_entry_height + st->px1),
            row_y(st->sidebar_selection_old) + st->sidebar_scroll, 1.0f - st->cursor_alpha);

    // Both tables are indexed by tab id: the first gives the slot in tab_tex, the second the
    // message id of the title. They must stay the same length as the bound of 9 tested in the tab
    // loop.
    static const unsigned tab_texture[9] = {0, 1, 2, 3, 4, 6, 7, 8, 0};
    static const unsigned tab_title[9] = {3318, 3297, 3300, 3303, 3288, 3291, 3312, 3309, 3306};
    const zuviv_font_t &sf = st->fonts[ZUVIV_FONT_SIDEBAR];
    const float icon_x =
        (float)st->sidebar_padding_h + st->sidebar_offset + (float)st->sidebar_icon_padding;
    const float text_x = (float)st->sidebar_padding_h + st->sidebar_offset +
                         (float)(2 * st->sidebar_icon_padding) + (float)st->sidebar_icon_size;
    // Draws one row, icon first. ticked is true for playlist names, which can be of any length and
    // go through the ticker; tab titles are copied as they are.
    auto draw_row = [&](size_t r, uintptr_t tex, const char *label, bool ticked)
    {
        const float y = row_y(r);
        const bool selected = r == st->sidebar_selection;
        blend(true, ud);
        icon(ud, w, h, (unsigned)st->sidebar_icon_size, tex, icon_x,
             y + (float)(st->sidebar_entry_height / 2 - st->sidebar_icon_size / 2) +
                 st->sidebar_scroll,
             selected ? t->sidebar_selected_icon : st->colour_entries_icon);
        blend(false, ud);
        // A collapsed sidebar is only wide enough for icons, so the label is skipped, as it is
        // when there is none.
        if (st->sidebar_collapsed || !label)
            return;
        char shown[512];
        unsigned off = 0;
        if (ticked)
        {
            const float field =
                (float)(sw - 2 * st->sidebar_padding_h - st->sidebar_icon_size) - 40 * st->scale;
            ticker(st, s, sf, label, shown, sizeof(shown), field > 0 ? (unsigned)field : 0,
                   selected, &off);
        }
        else
            std::snprintf(shown, sizeof(shown), "%s", label);
        text(st, sf, shown, text_x + (float)off,
             (float)st->sidebar_entry_height * 0.5f + y + (float)sf.line_centre_offset +
                 st->sidebar_scroll,
             w, h, with_alpha(selected ? t->selected_text : t->text, alpha_byte), TEXT_ALIGN_LEFT);
    };
    // The bound is inclusive because tab_count is the index of the last tab. An id outside the
    // tables is drawn as tab 0.
    for (size_t r = 0; r <= st->tab_count; r++)
    {
        const unsigned tab = st->tabs[r] < 9 ? st->tabs[r] : 0;
        draw_row(r, st->tab_tex[tab_texture[tab]], msg_text_get(tab_title[tab]), false);
    }
    if (st->horizontal_list.size)
    {
        const float y = y0 + (float)((int)(st->tab_count + 1) * row_step);
        quad(ud, w, h, (int)((float)st->sidebar_padding_h + st->sidebar_offset),
             (int)(y + st->sidebar_scroll), sw - 2 * st->sidebar_padding_h, st->px1,
             t->entries_border);
        for (size_t k = 0; k < st->horizontal_list.size; k++)
        {
            const file_list_item &item = st->horizontal_list.list[k];
            const zuviv_entry_node_t *node = (const zuviv_entry_node_t *)item.userdata;
            // The name comes from the node's display name, then the item's alt text, then its
            // path. A row without a node gets texture 0, which icon() skips.
            const char *name =
                node && node->display_name ? node->display_name : (item.alt ? item.alt : item.path);
            draw_row(st->tab_count + 1 + k, node ? node->icon : 0, name, true);
        }
    }
    font_flush(st->fonts[ZUVIV_FONT_SIDEBAR], w, h);
    const display_driver_interface *d = disp()->driver;
    if (d && d->scissor_end)
        d->scissor_end(ud, w, h);
}

// These values only mark what kind of entry a row is and are not meant for the user. The
// comparison is exact, so a real value that merely contains such a word is still shown.
bool value_hidden(const char *value)
{
    if (std::strcmp(value, "...") == 0)
        return true;
    static const char *const kinds[] = {"(PRESET)", "(SHADER)", "(COMP)", "(CORE)",
                                        "(MOVIE)",  "(MUSIC)",  "(DIR)",  "(VDB)",
                                        "(CURSOR)", "(CFILE)",  "(FILE)", "(IMAGE)"};
    for (const char *k : kinds)
        if (std::strcmp(value, k) == 0)
            return true;
    return false;
}

// Compares with the text of the current language, so switches are recognised by their translated
// words too. An id without text matches nothing.
bool is_text(const char *value, unsigned id)
{
    const char *t = msg_text_get(id);
    return t && std::strcmp(value, t) == 0;
}

// The text an entry's value is drawn as (switches by their own words), or nullptr when no text is
// drawn (a check mark, a hidden kind, no value).
const char *shown_value_text(const char *value, const menu_entry_t &entry)
{
    // Must choose the same text as draw_entry_value below, because draw_entries measures this
    // result to share the row between label and value. Two message ids can stand for one state;
    // both are reduced to a single wording.
    if (entry.checked || !value || !*value)
        return nullptr;
    if (is_text(value, 3367) || is_text(value, 3366))
        return msg_text_get(3366);
    if (is_text(value, 3370) || is_text(value, 3363))
        return msg_text_get(3363);
    return value_hidden(entry.value) ? nullptr : value;
}

// x is the right edge of the value and y its baseline. value is the text after the ticker,
// possibly cut or scrolled, while the hidden kinds are tested on entry.value. A checked entry
// shows the mark and no text.
void draw_entry_value(zuviv_state_t *st, void *ud, unsigned w, unsigned h, const char *value,
                      float x, float y, unsigned alpha_byte, const menu_entry_t &entry)
{
    const zuviv_theme_t *t = st->theme;
    const zuviv_font_t &lf = st->fonts[ZUVIV_FONT_ENTRIES_LABEL];
    if (entry.checked)
    {
        blend(true, ud);
        icon(ud, w, h, (unsigned)(30 * st->scale), t->check_tex, x - 20 * st->scale,
             y - 22 * st->scale, st->colour_check);
        blend(false, ud);
        return;
    }
    if (!value || !*value)
        return;
    if (is_text(value, 3367) || is_text(value, 3366))
        text(st, lf, msg_text_get(3366), x, y, w, h, with_alpha(t->sublabel_text, alpha_byte),
             TEXT_ALIGN_RIGHT);
    else if (is_text(value, 3370) || is_text(value, 3363))
        text(st, lf, msg_text_get(3363), x, y, w, h, with_alpha(t->selected_text, alpha_byte),
             TEXT_ALIGN_RIGHT);
    else if (!value_hidden(entry.value))
        text(st, lf, value, x, y, w, h, with_alpha(t->selected_text, alpha_byte), TEXT_ALIGN_RIGHT);
}

// Draws one list, either the current one or, with old set, the one being left. It runs twice over
// the rows: the first pass draws borders and finds the cursor's position, the second draws icons
// and text, so the cursor lies under them. d is the selected row and e the previously selected
// one.
void draw_entries(zuviv_state_t *st, settings_t *s, void *ud, unsigned w, unsigned h,
                  file_list *list, size_t d, size_t e, float a, float scroll, bool old)
{
    if (!list)
        return;
    const zuviv_theme_t *t = st->theme;
    const float sc = st->scale;
    int p;
    // The list at depth 1 has its own side padding. At depth 1 the old list is the deeper one just
    // left. At depth 2 the old list is the depth 1 list only when moving forward; when going back
    // it came from further down.
    if (st->depth <= 1)
        p = old ? st->list_padding_deeper : st->list_padding_depth1;
    else if (st->depth == 2)
        p = (old && !st->going_back) ? st->list_padding_depth1 : st->list_padding_deeper;
    else
        p = st->list_padding_deeper;
    const int sw = (int)st->sidebar_width;
    const int entry_width = (int)((float)w - (float)sw - st->sidebar_offset - 2.0f * (float)p -
                                  st->thumbnail_bar_position);
    // Moving forward, the new list slides in from the right and the old one leaves to the left;
    // going back mirrors this. At scale 1 with a = 0.25, the new list stands at +90 with alpha
    // 0.25 and the old one at -30 with alpha 0.75.
    const float dir = st->going_back ? -1.0f : 1.0f;
    float A, xoff = 0.0f;
    if (!old)
    {
        A = a;
        if (a != 1.0f)
            xoff = (float)(int)((1.0f - a) * 120 * sc * dir);
    }
    else
    {
        A = 1.0f - a;
        if (A != 1.0f)
            xoff = (float)(int)(-a * 120 * sc * dir);
    }
    xoff += (float)(int)st->sidebar_offset;
    const unsigned alpha_byte = (unsigned)(A * 255.0f);
    const float top = (float)(st->header_height + st->list_padding_vertical);
    const float bottom = (float)((int)h - st->footer_height - st->header_height);
    // A row is skipped once it is out of the area by more than its own height and a margin of 20
    // scaled pixels. The test is generous on purpose at the edges; the caller's scissor does the
    // exact clipping.
    auto visible = [&](float y, const zuviv_entry_node_t *n)
    {
        return !(top > (float)n->height + y + scroll + 20 * sc) &&
               !(y + scroll - (float)n->height - 20 * sc > bottom);
    };

    float y = top + (float)st->px1 + (old ? (float)st->old_list_top : 0.0f);
    // If d or e is not found among the rows, the cursor falls back to the first row's position.
    // Rows without a node are skipped in both passes and take up no height.
    float yd = y, ye = y;
    for (size_t i = 0; i < list->size; i++)
    {
        const zuviv_entry_node_t *n = (const zuviv_entry_node_t *)list->list[i].userdata;
        if (!n)
            continue;
        if (i == d)
            yd = y;
        if (i == e)
            ye = y;
        if (!st->empty_playlist && visible(y, n))
        {
            // These colours are shared between the two lists, whose alphas differ during a
            // transition, so they are set again for the rows of this call.
            zuviv_set_colour_alpha(st->colour_entries_border, A);
            zuviv_set_colour_alpha(st->colour_check, A);
            const int x = sw + p + (int)xoff;
            quad(ud, w, h, x, (int)(y + scroll), entry_width, st->px1, st->colour_entries_border);
            quad(ud, w, h, x, (int)(y + scroll) + st->entry_height, entry_width, st->px1,
                 st->colour_entries_border);
        }
        y += (float)n->height;
    }
    const float cx = (float)(st->px3 + sw + p) + xoff;
    const unsigned cwidth = (unsigned)(entry_width - st->px5 > 0 ? entry_width - st->px5 : 0);
    if (!st->cursor_in_sidebar)
        zuviv_draw_cursor(st, ud, w, h, cx, cwidth, (unsigned)(st->entry_height + st->px1),
                          yd + scroll, A * st->cursor_alpha);
    // Drawn only when the previous row is another one; otherwise both halves would land on the
    // same row. For the old list the caller passes the same index twice, so one cursor is drawn
    // there.
    if (!st->cursor_in_sidebar_old && e != d)
        zuviv_draw_cursor(st, ud, w, h, cx, cwidth, (unsigned)(st->entry_height + st->px1),
                          ye + scroll, (1.0f - st->cursor_alpha) * A);

    const zuviv_font_t &lf = st->fonts[ZUVIV_FONT_ENTRIES_LABEL];
    const zuviv_font_t &sf = st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL];
    const bool sublabels = s && s->bools.menu_show_sublabels;
    // The second pass starts from the same y as the first. Both must add the same heights, or the
    // text would drift away from its borders and cursor.
    y = top + (float)st->px1 + (old ? (float)st->old_list_top : 0.0f);
    for (size_t i = 0; i < list->size; i++)
    {
        const zuviv_entry_node_t *n = (const zuviv_entry_node_t *)list->list[i].userdata;
        if (!n)
            continue;
        // Rows out of view still advance y, but the entry itself is not fetched, which keeps long
        // lists cheap.
        if (!visible(y, n))
        {
            y += (float)n->height;
            continue;
        }
        menu_entry_t entry{};
        entry.path_enabled = entry.rich_label_enabled = entry.value_enabled =
            entry.sublabel_enabled = true;
        menu_entry_get(&entry, 0, i, list, true);
        // A rich label replaces the path when there is one, and password_value likewise stands in
        // for the value, so a masked text is what gets measured and drawn.
        const char *label = entry.rich_label[0] ? entry.rich_label : entry.path;
        menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)list->list[i].actiondata;
        const unsigned label_id = cbs ? cbs->label_msg_id : 0;
        const char *value = entry.password_value[0] ? entry.password_value : entry.value;
        const bool selected = i == d && !st->cursor_in_sidebar;

        // The label and the value share the row: both are whole when they fit, else the value
        // keeps its width up to half the row and the label has the rest. Each text scrolls (when
        // selected) or is cut only when its measured width exceeds its part.
        const bool has_icon = zuviv_entry_has_icon(label_id, entry.type);
        // Amount by which the label moves left when there is no icon. The label's x below always
        // includes the icon's space, and this takes it back out.
        const float icon_space =
            has_icon ? 0.0f : (float)(st->entry_icon_padding + st->entry_icon_size);
        const char *value_text = shown_value_text(value, entry);
        const float value_w =
            entry.checked ? 30 * sc : (value_text ? (float)text_width(lf, value_text) : 0);
        const float span = zuviv_label_field(st, entry_width, has_icon);
        const float gap = (float)st->entry_icon_padding;
        float field = span;
        float value_room = value_w;
        // With a span of 600, a gap of 20, a label of 500 and a value of 400, the value gets
        // max(600 - 500 - 20, 300) = 300 and the label 600 - 300 - 20 = 280. A value of only 200
        // keeps its 200 and leaves the label 380.
        if (value_w > 0 && (float)text_width(lf, label) + gap + value_w > span)
        {
            value_room =
                std::min(value_w, std::max(span - (float)text_width(lf, label) - gap, span / 2.0f));
            field = span - value_room - gap;
        }
        char shown[512];
        unsigned off = 0;
        ticker(st, s, lf, label, shown, sizeof(shown), field > 0 ? (unsigned)field : 0, selected,
               &off);
        float ex = xoff, ey = y;
        // An empty playlist holds a single message, placed around the middle of the window instead
        // of in its row. The first pass draws no borders for it either.
        if (st->empty_playlist)
        {
            const int lw = text_width(lf, shown);
            ex = (float)(int)((float)((int)w - 2 * p - sw) / 2.0f - (float)lw / 2.0f - 60 * sc);
            ey = (float)h / 2.0f - 60 * sc;
        }
        char sublabel[1024] = "";
        if (sublabels && (entry.sublabel[0] || n->name_in_sublabel))
        {
            // Width for wrapping the sublabel. At depth 1 the sidebar is subtracted, and so is the
            // thumbnail bar while it is shown.
            int available = (int)w - 2 * (p + st->entry_icon_padding);
            if (st->depth <= 1)
            {
                available -= sw;
                if (st->thumbnail_bar_shown)
                    available -= st->thumbnail_bar_width;
            }
            // Here the full name is repeated under the row, wrapped to the settled width from
            // zuviv_row_width, so the line breaks do not change while sidebar and thumbnail bar
            // move.
            if (n->name_in_sublabel)
                zuviv_wrap_name(st, sublabel, sizeof(sublabel), label,
                                zuviv_row_width(st, p) - 2 * st->entry_icon_padding);
            else if (n->wrap)
                zuviv_wrap_sublabel(st, sublabel, sizeof(sublabel), entry.sublabel, available);
            else
                std::snprintf(sublabel, sizeof(sublabel), "%s", entry.sublabel);
        }

        if (zuviv_entry_has_icon(label_id, entry.type))
        {
            uintptr_t tex = zuviv_entry_icon(st, label_id, entry.type, i == d);
            // A copy takes the entry's fade: the shared colours are also the sidebar's and the
            // header's, which a list without icons would otherwise leave at its last alpha.
            float colour[16];
            std::memcpy(colour,
                        (entry.type >= 0x40000 && entry.type <= 0x7FFFF) ? st->white
                                                                         : st->colour_entries_icon,
                        sizeof(colour));
            zuviv_set_colour_alpha(colour, A);
            blend(true, ud);
            icon(ud, w, h, (unsigned)st->entry_icon_size, tex,
                 (float)(sw + st->entry_icon_padding + p) + ex,
                 ey + scroll + (float)(st->entry_height / 2 - st->entry_icon_size / 2), colour);
            blend(false, ud);
        }
        text(st, lf, shown,
             (float)(sw + 2 * st->entry_icon_padding + st->entry_icon_size) + (float)off +
                 (float)p + ex - icon_space,
             (float)st->entry_height * 0.5f + ey + (float)lf.line_centre_offset + scroll, w, h,
             with_alpha(t->text, alpha_byte), TEXT_ALIGN_LEFT);
        // The lines are centred in the space under the row. With a node height of 100, a row of 60
        // and one line of 20, (100 - 20 - 60) / 2 leaves 10 above and below. sublabel_lines must
        // match the line breaks in the text for this to hold.
        if (sublabel[0])
            text(st, sf, sublabel, (float)(sw + st->entry_icon_padding + p) + ex,
                 ((float)n->height - (float)(sf.line_height * (int)n->sublabel_lines) -
                  (float)st->entry_height) *
                         0.5f +
                     ey + (float)st->entry_height - (float)st->px1 + (float)sf.line_ascender +
                     scroll,
                 w, h, with_alpha(t->sublabel_text, alpha_byte), TEXT_ALIGN_LEFT);

        // Without a value text this stays empty, and draw_entry_value then draws at most the check
        // mark.
        char value_shown[256] = "";
        unsigned voff = 0;
        if (value_text)
            ticker(st, s, lf, value_text, value_shown, sizeof(value_shown),
                   value_room > 0 ? (unsigned)value_room : 0, selected, &voff);
        draw_entry_value(st, ud, w, h, value_shown,
                         (float)(sw + entry_width + p) + ex - (float)st->entry_icon_padding,
                         ey + (float)lf.line_centre_offset + (float)(st->entry_height / 2) + scroll,
                         alpha_byte, entry);
        y += (float)n->height;
    }
    // Flushed here, while the caller's scissor is still active, so rows that are partly scrolled
    // out have their text clipped too.
    font_flush(st->fonts[ZUVIV_FONT_ENTRIES_LABEL], w, h);
    if (sublabels)
        font_flush(st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL], w, h);
}

// Splits text at line breaks into lines (empty lines dropped); returns the count.
size_t split_lines(char *text, char **lines, size_t max)
{
    // strtok_r writes terminators into text, and the pointers in lines refer to it. The buffer is
    // changed and must outlive their use. Lines beyond max are dropped.
    size_t n = 0;
    char *save = nullptr;
    for (char *tok = strtok_r(text, "\n", &save); tok && n < max;
         tok = strtok_r(nullptr, "\n", &save))
        if (*tok)
            lines[n++] = tok;
    return n;
}

// Draws the input box in the upper half of the window, the typed text or the label as a hint, the
// blinking text cursor, and the key grid.
void draw_osk(zuviv_state_t *st, void *ud, unsigned w, unsigned h, const char *label,
              const char *input)
{
    const float sc = st->scale;
    const int m = (int)(75 * sc), q = (int)(10 * sc);
    const int64_t now = menu_state_get_ptr()->current_time;
    // The cursor changes state once current_time has advanced by 500000 since the last change. The
    // check runs only while the keyboard is drawn, so after a pause it flips on the first frame.
    if (now - g_blink_time >= 500000)
    {
        st->text_cursor_blink = !st->text_cursor_blink;
        g_blink_time = now;
    }
    const float *border = st->theme->entries_border;
    // The four lines frame an area from m to h / 2 - m, and the quad after them darkens the
    // inside, inset by the line width so it does not cover the frame.
    quad(ud, w, h, m, m, (int)w - 2 * m, st->px1, border);
    quad(ud, w, h, m, (int)h / 2 - m, (int)w - 2 * m, st->px1, border);
    quad(ud, w, h, m, m, st->px1, (int)h / 2 - 2 * m, border);
    quad(ud, w, h, (int)w - m, m, st->px1, (int)h / 2 - 2 * m, border);
    float black[16] = {0};
    zuviv_set_colour_alpha(black, 0.15f);
    quad(ud, w, h, m + st->px1, m + st->px1, (int)w - 2 * m - st->px2, (int)h / 2 - 2 * m - st->px2,
         black);

    const zuviv_font_t &lf = st->fonts[ZUVIV_FONT_ENTRIES_LABEL];
    const bool empty = !input || !*input;
    // A secret is drawn as one '*' per typed character.
    char masked[2048];
    const char *typed = input;
    // Masking happens before wrapping and measuring, so the line breaks and the cursor position
    // follow the asterisks on screen and not the widths of the hidden characters.
    if (!empty && menu_input_dialog_is_masked())
    {
        zuviv_mask_text(masked, sizeof(masked), input);
        typed = masked;
    }
    // With nothing typed, the label stands in as a hint in grey; typed text is white.
    const char *shown = empty ? (label ? label : "") : typed;
    const uint32_t colour = empty ? 0x878787FFu : 0xFFFFFFFFu;
    char wrapped[2048];
    // A glyph width of 0 would divide by zero in the wrap width below, so at least 1 is used.
    const int glyph = lf.glyph_width > 0 ? lf.glyph_width : 1;
    (st->word_wrap ? st->word_wrap : word_wrap)(
        wrapped, sizeof(wrapped), shown, ((int)w - 2 * q - 2 * m) / glyph, lf.wideglyph_width, 0);
    char *lines[64];
    const size_t n = split_lines(wrapped, lines, 64);
    float offset = 0.0f;
    const float step = (float)(int)(25 * sc);
    for (size_t k = 0; k < n; k++)
    {
        if (k)
            offset += step;
        text(st, lf, lines[k], (float)(m + 2 * q), (float)(m + q + lf.line_height) + offset, w, h,
             colour, TEXT_ALIGN_LEFT);
    }
    // After the loop offset belongs to the last line, so the cursor stands at that line's end.
    // With no input it stands at the start, in front of the hint, because the label does not count
    // as typed text.
    if (st->text_cursor_blink)
    {
        const int lw = (!empty && n) ? text_width(lf, lines[n - 1]) : 0;
        quad(ud, w, h, m + 2 * q + lw,
             (int)((float)st->px3 + offset + (float)(q + m + lf.line_height - lf.line_ascender)),
             st->px1, lf.line_ascender, st->white);
    }
    // Sends the typed text before the keyboard is drawn, which keeps the drawing order fixed.
    font_flush(st->fonts[ZUVIV_FONT_ENTRIES_LABEL], w, h);
    display_draw_keyboard(disp(), ud, w, h, st->theme->cursor_static_tex, font_of(lf),
                          menu_event_get_osk_grid(), (unsigned)menu_event_get_osk_ptr(),
                          st->theme->text);
}

// Wraps the message, centres the box by its widest line, and draws lines with a common left edge.
// It requires the menu's own footer font; the fallback font is not enough here.
void draw_message_box(zuviv_state_t *st, void *ud, unsigned w, unsigned h, const char *msg,
                      bool keyboard)
{
    const zuviv_font_t &ff = st->fonts[ZUVIV_FONT_FOOTER];
    if (!msg || !*msg || !ff.font)
        return;
    const float sc = st->scale;
    // Wrap width in pixels. At scale 1 and width 1920 it is 1536, which with a glyph width of 16
    // makes 96 columns. A window too narrow for the margin shows no box.
    const int r = (int)((float)w - 384 * sc);
    if (r < 1)
        return;
    char wrapped[1024];
    const int glyph = ff.glyph_width > 0 ? ff.glyph_width : 1;
    (st->word_wrap ? st->word_wrap : word_wrap)(wrapped, sizeof(wrapped), msg, r / glyph,
                                                ff.wideglyph_width, 0);
    char *lines[64];
    const size_t n = split_lines(wrapped, lines, 64);
    int widest = 0;
    for (size_t k = 0; k < n; k++)
    {
        const int lw = text_width(ff, lines[k]);
        if (lw > widest)
            widest = lw;
    }
    zuviv_set_colour_alpha(st->colour_message_bg, st->dialog_alpha);
    // y0 is the top of the text block, centred on half the height, or on a quarter when the
    // keyboard needs the lower part. With h = 1080, three lines of 30 and no keyboard, it is 540 -
    // 45 = 495. The box is two lines taller than the text.
    const int y0 = (keyboard ? (int)h / 4 : (int)h / 2) - ((int)n * ff.line_height) / 2;
    const int box_h = ((int)n + 2) * ff.line_height;
    // The panel texture is available only with the full set of assets; otherwise the text is drawn
    // on the dimmed background alone.
    if (st->assets_complete)
    {
        const float c = box_h < 256 ? (float)box_h / 256.0f : sc;
        blend(true, ud);
        display_draw_texture_slice(
            disp(), ud, w, h, (int)((float)w / 2 - (float)widest / 2 - 48 * sc),
            (int)((float)(y0 - ff.line_height) + c * 16), 256, 256,
            (unsigned)(96 * sc + (float)widest), (unsigned)box_h, w, h, st->colour_message_bg, 16,
            sc, st->icons[ZUVIV_ICON_DIALOG_SLICE]);
        blend(false, ud);
    }
    const unsigned alpha_byte = (unsigned)(st->dialog_alpha * 255.0f);
    for (size_t k = 0; k < n; k++)
        text(st, ff, lines[k], (float)w / 2 - (float)widest * 0.5f,
             (float)((int)k * ff.line_height + ff.line_ascender + y0), w, h,
             with_alpha(st->theme->text, alpha_byte), TEXT_ALIGN_LEFT);
}

// Runs when the fade-out has finished. The message is kept until then because draw_message_box
// still draws it while fading. It is released with free, so it must come from malloc or strdup.
// Clearing msgbox_active ends the dialog part of zuviv_frame.
void dialog_faded_out(void *userdata)
{
    zuviv_state_t *st = (zuviv_state_t *)userdata;
    std::free(st->msgbox);
    st->msgbox = nullptr;
    st->msgbox_active = false;
}

} // namespace

// A text through the ticker: smooth (pixels) or by characters. A text wider than the field
// scrolls when selected and is cut with "..." otherwise; the whole text is shown only when the
// ticker cannot measure it (no field, no font).
void zuviv_ticker(settings_t *s, const zuviv_font_t &f, const char *src, char *dst, size_t dst_size,
                  unsigned field, bool selected, unsigned *x_offset)
{
    *x_offset = 0;
    anim_state_t *anim = anim_get_ptr();
    // The smooth ticker takes the field in pixels and may return a pixel offset through x_offset,
    // which callers add to the text's x. The other one moves by whole characters and leaves the
    // offset at 0.
    if (s && s->bools.menu_ticker_smooth)
    {
        unsigned width = 0;
        ticker_smooth_info_t t{};
        t.idx = anim->ticker_pixel_idx;
        t.src_str = src;
        t.spacer = k_spacer;
        t.dst_str = dst;
        t.dst_str_width = &width;
        t.x_offset = x_offset;
        t.font = font_of(f);
        t.dst_str_len = dst_size;
        t.glyph_width = (unsigned)(f.glyph_width > 0 ? f.glyph_width : 1);
        t.field_width = field;
        t.font_scale = 1.0f;
        t.type = (int)s->uints.menu_ticker_type;
        t.selected = selected;
        // False also answers a text that fits or was cut: only an empty result falls back.
        if (!ticker_text_smooth(&t) && !dst[0])
            std::snprintf(dst, dst_size, "%s", src ? src : "");
    }
    else
    {
        ticker_text_info_t t{};
        t.idx = anim->ticker_idx;
        t.s = dst;
        t.s_size = dst_size;
        t.str = src;
        t.spacer = k_spacer;
        // The field becomes a number of characters: 300 pixels with a glyph width of 16 hold 18. A
        // glyph width of 0 is replaced by 1 to avoid dividing by zero.
        t.len = field / (unsigned)(f.glyph_width > 0 ? f.glyph_width : 1);
        t.type = s ? (int)s->uints.menu_ticker_type : 0;
        t.selected = selected;
        if (!ticker_text(&t) && !dst[0])
            std::snprintf(dst, dst_size, "%s", src ? src : "");
    }
}

// ---- Exported helpers ------------------------------------------------------------------------

int zuviv_text_width(const zuviv_font_t &font, const char *s)
{
    // text_width needs a real string, so null is answered here with 0.
    return s && *s ? text_width(font, s) : 0;
}

float zuviv_label_field(const zuviv_state_t *st, int entry_width, bool has_icon)
{
    // From the label's start (after the icon, or where the icon would be) to the value's right
    // edge, one icon padding inside the row.
    const int pad = st->entry_icon_padding;
    // With a width of 800, a padding of 10 and an icon of 50, the label starts at 70 and the value
    // ends at 790, leaving 720. Without an icon the label starts at 10 and the field is 780.
    // draw_entries places its texts by the same sums, so they must change together.
    return (float)(entry_width - (has_icon ? 3 * pad + st->entry_icon_size : 2 * pad));
}

int zuviv_row_width(const zuviv_state_t *st, int padding)
{
    // A content list is read with the cursor in it: the sidebar collapsed, the thumbnail bar out.
    const bool content = st->is_playlist;
    // Uses the widths of the final layout, not the animated ones. For a playlist in a window of
    // 1920 with a collapsed sidebar of 100, a padding of 60 and a thumbnail bar of 400, the row is
    // 1920 - 100 - 120 - 400 = 1300.
    const int sidebar =
        st->sidebar_collapsed || content ? st->sidebar_width_collapsed : st->sidebar_width_expanded;
    return (int)st->width - sidebar - 2 * padding - (content ? st->thumbnail_bar_width : 0);
}

// This and the next three functions give other sources access to the helpers above, with the same
// rules for empty strings, sizes and missing textures.
void zuviv_text(const zuviv_font_t &font, const char *s, float x, float y, unsigned w, unsigned h,
                uint32_t colour, int align)
{
    text(nullptr, font, s, x, y, w, h, colour, align);
}

void zuviv_quad(void *userdata, unsigned w, unsigned h, int x, int y, int qw, int qh,
                const float *colour)
{
    quad(userdata, w, h, x, y, qw, qh, colour);
}

void zuviv_icon(void *userdata, unsigned w, unsigned h, unsigned size, uintptr_t texture, float x,
                float y, const float *colour)
{
    icon(userdata, w, h, size, texture, x, y, colour);
}

void zuviv_blend(bool on, void *userdata)
{
    blend(on, userdata);
}

// In UTF-8 the second and later bytes of a character have the form 10xxxxxx, and these are
// skipped: the two bytes C3 A9 give a single '*'. Null text gives an empty result, and longer text
// is cut so that the terminator fits.
void zuviv_mask_text(char *out, size_t size, const char *text)
{
    if (!out || !size)
        return;
    size_t n = 0;
    for (const char *p = text ? text : ""; *p && n + 1 < size; p++)
        if (((unsigned char)*p & 0xC0) != 0x80)
            out[n++] = '*';
    out[n] = '\0';
}

// The printf conversions of a format in order ("%%" is not one).
static void conversions(const char *fmt, char *out, size_t size)
{
    // "%d of %d" is reduced to "%d%d", and "%-3lu%%" to "%-3lu". The bounds on n in both loops
    // keep space for the conversion letter and the terminator.
    size_t n = 0;
    for (const char *p = fmt; *p && n + 4 < size; p++)
    {
        if (*p != '%')
            continue;
        p++;
        if (*p == '%')
            continue;
        out[n++] = '%';
        // Flags, width, precision and length belong to the conversion.
        while (*p && std::strchr("-+ #0123456789.*hlLqjzt", *p) && n + 2 < size)
            out[n++] = *p++;
        // A format ending in the middle of a conversion stops here; otherwise the loop would step
        // past the terminator.
        if (!*p)
            break;
        out[n++] = *p;
    }
    out[n] = '\0';
}

// Accepts a translation only if its conversions equal the English ones, in order and in every
// flag, since printf would read the arguments wrongly otherwise. "Entry %u/%u" matches any wording
// around "%u/%u", while a translation with "%s/%u" is refused and the English format returned.
const char *zuviv_entry_index_format(const char *translated, const char *english)
{
    if (!translated || !*translated)
        return english;
    char a[64], b[64];
    conversions(translated, a, sizeof(a));
    conversions(english, b, sizeof(b));
    return std::strcmp(a, b) == 0 ? translated : english;
}

// Removes every animation with the pulse tag, including the one that carries pulse_step, so no
// further round is started.
void zuviv_stop_cursor_pulse(void)
{
    anim_kill_by_tag(&g_pulse_tag);
}

// Restarts the pulse from cursor_a towards cursor_b. Only the textured cursor uses the pulse
// colour, so without the full assets nothing is started.
void zuviv_start_cursor_pulse(zuviv_state_t *st)
{
    if (!st || !st->theme || !st->assets_complete)
        return;
    st->pulse_phase = 1;
    std::memcpy(st->colour_cursor_pulse, st->theme->cursor_a, sizeof(st->colour_cursor_pulse));
    // Has to come before the new round is pushed, because both share one tag. Skipping it on a
    // second start would leave two chains writing the same floats.
    anim_kill_by_tag(&g_pulse_tag);
    pulse_start_to(st, st->theme->cursor_b);
}

// Draws one cursor at the given alpha, as stretched textures when the assets are complete and as
// plain quads otherwise. Sidebar and list both use it, up to twice each per frame during a
// cross-fade.
void zuviv_draw_cursor(zuviv_state_t *st, void *ud, unsigned w, unsigned h, float x, unsigned width,
                       unsigned height, float y, float alpha)
{
    zuviv_apply_wiggle(st, &x, &y);
    const float sc = st->scale;
    if (st->assets_complete)
    {
        // The alpha is written into the tint and into the pulse colour, whose other components the
        // animation owns. The write is skipped while the alpha stays the same as in the previous
        // draw.
        if (alpha != g_last_textured_alpha)
        {
            zuviv_set_colour_alpha(st->colour_cursor_tint, alpha);
            zuviv_set_colour_alpha(st->colour_cursor_pulse, alpha);
            g_last_textured_alpha = alpha;
        }
        blend(true, ud);
        const unsigned sw = (unsigned)((float)width + 25 * sc),
                       sh = (unsigned)((float)height + 20 * sc);
        // The slice is larger than the row by 25 and 20 scaled pixels, so the border lies around
        // the content. The tinted body goes first and the pulsing border over it.
        display_draw_texture_slice(disp(), ud, w, h, (int)(x - 12 * sc), (int)(y + 8 * sc), 80, 80,
                                   sw, sh, w, h, st->colour_cursor_tint, 20, sc,
                                   st->theme->cursor_noborder_tex);
        display_draw_texture_slice(disp(), ud, w, h, (int)(x - 12 * sc), (int)(y + 8 * sc), 80, 80,
                                   sw, sh, w, h, st->colour_cursor_pulse, 20, sc,
                                   st->cursor_border_tex);
        blend(false, ud);
        return;
    }
    if (alpha != g_last_flat_alpha)
    {
        zuviv_set_colour_alpha(st->colour_selection_border, alpha);
        zuviv_set_colour_alpha(st->colour_selection_fill, alpha);
        g_last_flat_alpha = alpha;
    }
    // The four border quads meet without overlapping, so a translucent colour is not blended twice
    // at the corners. With a height of 60 and t = 3, the fill covers 57 rows, the top line lies 3
    // above it and the bottom line covers the last 3.
    const int X = (int)x, Y = (int)y, W = (int)width, H = (int)height, t = st->px3;
    blend(true, ud);
    quad(ud, w, h, X, Y, W, H - t, st->colour_selection_fill);
    quad(ud, w, h, X - t, Y - t, W + 2 * t, t, st->colour_selection_border);
    quad(ud, w, h, X - t, Y + H - t, W + 2 * t, t, st->colour_selection_border);
    quad(ud, w, h, X - t, Y, t, H - t, st->colour_selection_border);
    quad(ud, w, h, X + W, Y, t, H - t, st->colour_selection_border);
    blend(false, ud);
}

// Computes the positions of the status row without drawing, all derived from one shift that moves
// the row away from right_limit.
zuviv_header_status_t zuviv_header_status_layout(const zuviv_state_t *st, unsigned width,
                                                 bool battery_shown, int right_limit)
{
    // The battery and clock icons fill their square, so they are drawn about as tall as the time
    // text, 4s clear of the text's right end (W - 85s) and centred on the header's middle: a
    // 92s square from W - 116s would cover the end of the text.
    const float sc = st->scale;
    zuviv_header_status_t r{};
    r.icon_size = (unsigned)(24 * sc);
    r.icon_y = (float)((st->header_height - (int)r.icon_size) / 2);
    // end is the battery icon's right edge, W - 81s + 24s. At scale 1 and W = 1920 it is 1863.
    // With right_limit at 1800, limit is 1788 and the shift 75, so the icon spans 1764 to 1788.
    // Adding 0.999 before the cast rounds a fraction up.
    const float end = (float)width - 57 * sc, limit = (float)right_limit - 12 * sc;
    r.shift = limit < end ? (float)(int)(end - limit + 0.999f) : 0.0f;
    r.battery_text_x = (float)width - 85 * sc - r.shift;
    r.battery_icon_x = (float)width - 81 * sc - r.shift;
    // The clock moves a further 95 scaled pixels to the left only when the battery takes the outer
    // place.
    const float clock_shift = battery_shown ? (float)(int)(95 * sc) : 0.0f;
    r.clock_text_x = r.battery_text_x - clock_shift;
    r.clock_icon_x = r.battery_icon_x - clock_shift;
    return r;
}

// Draws one frame from back to front: background, header, footer, sidebar, lists, thumbnails,
// dialog and pointer. Pending theme and keyboard changes are settled first. Text gathers in the
// font blocks, so the flushes between the layers decide what lies over what.
void zuviv_frame(void *data, video_frame_info_t *info)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    settings_t *s = host_settings();
    if (!st || !info || !s)
        return;
    void *ud = info->userdata;
    const unsigned w = info->width, h = info->height;
    if (!w || !h)
        return;

    // Old and current pointer position start out equal, so opening the menu does not look like a
    // mouse movement.
    if (st->first_frame)
    {
        menu_input_pointer_t p{};
        menu_input_get_pointer_state(&p);
        st->pointer.x = p.x;
        st->pointer.y = p.y;
        st->pointer_x_old = p.x;
        st->pointer_y_old = p.y;
        st->first_frame = false;
    }
    const bool keyboard = menu_input_dialog_get_display_kb();
    // When the keyboard closes, the dialog state is cleared at once, without a fade-out.
    if (g_keyboard_was_shown && !keyboard)
    {
        st->dialog_wanted = st->dialog_shown = st->msgbox_active = false;
        st->dialog_alpha = 0.0f;
    }
    g_keyboard_was_shown = keyboard;

    // Catches a theme changed in the settings as well as a switch of the system preference. With
    // the preference on, the theme setting itself is overwritten with 1 and marked as modified.
    // The background opacity is applied again since it depends on the theme's colours.
    if (s->uints.zuviv_menu_color_theme != zuviv_last_theme() ||
        s->bools.menu_use_preferred_system_color_theme != g_last_preferred)
    {
        if (s->bools.menu_use_preferred_system_color_theme)
        {
            s->modified = true;
            s->uints.zuviv_menu_color_theme = 1;
        }
        zuviv_set_theme(st, s->uints.zuviv_menu_color_theme);
        zuviv_apply_background_opacity(st, info->menu_framebuffer_opacity);
        g_last_preferred = s->bools.menu_use_preferred_system_color_theme;
    }
    // Everything drawn after this reads st->theme, so one must be set even when no change was
    // noticed above.
    if (!st->theme)
        zuviv_set_theme(st, s->uints.zuviv_menu_color_theme);

    // Returns before the viewport is changed and the fonts are bound, so there is nothing to undo
    // on this path.
    if (st->screensaver_active)
    {
        screensaver_frame(st->screensaver, info, disp());
        return;
    }
    video_driver_set_viewport(w, h, true, false);
    // Each font bound here is unbound at the end; a return added in between would have to do that
    // and restore the viewport.
    for (auto &f : st->fonts)
        font_bind(f);

    const bool over_content = info->content_running && info->menu_framebuffer_opacity < 1.0f;
    // The theme's translucent background is recomputed only when the opacity differs from the one
    // last applied.
    if (over_content && info->menu_framebuffer_opacity != zuviv_last_opacity())
        zuviv_apply_background_opacity(st, info->menu_framebuffer_opacity);
    quad(ud, w, h, 0, 0, (int)w, (int)h,
         over_content ? st->theme->background_opacity : st->theme->background);

    draw_header(st, s, ud, w, h, info->battery_level_enable, info->timedate_enable,
                widgets_stats_right_limit(info, 0, st->header_height));
    draw_footer(st, s, ud, w, h, info->input_menu_swap_ok_cancel_buttons);
    // The message boxes at the bottom left keep clear of the footer's version text.
    info->menu_footer_height = st->footer_height > 0 ? (unsigned)st->footer_height : 0;
    if (st->sidebar_visible)
        draw_sidebar(st, s, ud, w, h, info->content_running);

    const int sx = (int)st->sidebar_width + (int)st->sidebar_offset;
    // Limits the lists and the thumbnail bar to the area right of the sidebar and between header
    // and footer, following the sidebar's animated offset.
    display_scissor_begin(disp(), ud, w, h, sx, st->header_height + st->px1,
                          (unsigned)((int)w - sx > 0 ? (int)w - sx : 0),
                          (unsigned)((int)h - st->footer_height - st->header_height - st->px1));
    draw_entries(st, s, ud, w, h, menu_entries_get_selection_buf_ptr(), st->selection,
                 st->selection_old, st->list_alpha, st->scroll, false);
    // During a transition the previous list is drawn as well, from its saved copy and with its own
    // scroll. Both get the same list_alpha; draw_entries turns it around for the old one.
    if (st->draw_old_list)
        draw_entries(st, s, ud, w, h, &st->selection_buf_old, st->selection_old_list,
                     st->selection_old_list, st->list_alpha, st->old_list_scroll, true);
    if (st->thumbnail_bar_shown)
        zuviv_draw_thumbnail_bar(st, ud, w, h, info->content_running,
                                 info->menu_framebuffer_opacity);
    const display_driver_interface *d = disp()->driver;
    if (d && d->scissor_end)
        d->scissor_end(ud, w, h);
    // Sends the remaining text, such as header and footer, before the fullscreen view and the
    // dialog, which would otherwise end up under it.
    for (auto &f : st->fonts)
        font_flush(f, w, h);
    zuviv_draw_fullscreen_thumbnails(st, ud, w, h);

    if (st->msgbox_active || keyboard)
    {
        // wanted and shown differ only in the frame where a dialog opens or closes, so the fade is
        // started once. Animations with the same tag are removed first, which also drops the
        // pending dialog_faded_out if a new message arrives during a fade-out.
        if (st->dialog_wanted != st->dialog_shown)
        {
            const uintptr_t tag = (uintptr_t)&st->msgbox;
            anim_kill_by_tag(&tag);
            anim_entry_t e{};
            e.subject = &st->dialog_alpha;
            e.duration = 166;
            e.easing = 2;
            e.tag = tag;
            if (st->dialog_wanted)
            {
                // Opening starts at alpha 0 and rises to 1; closing runs the other way and leaves
                // msgbox_active set until the callback, so the fading box is still drawn.
                st->dialog_shown = true;
                st->dialog_alpha = 0.0f;
                e.target_value = 1.0f;
            }
            else
            {
                st->dialog_wanted = st->dialog_shown = false;
                st->dialog_alpha = 1.0f;
                e.target_value = 0.0f;
                e.cb = dialog_faded_out;
                e.userdata = st;
            }
            anim_push(&e);
        }
        float black[16] = {0};
        // The dimming follows the dialog's fade but stops at 0.75: at alpha 0.5 it is 0.5, at 1.0
        // it is 0.75, so the menu stays visible behind the box.
        zuviv_set_colour_alpha(black, st->dialog_alpha < 0.75f ? st->dialog_alpha : 0.75f);
        quad(ud, w, h, 0, 0, (int)w, (int)h, black);
        if (keyboard)
        {
            const char *label = menu_input_dialog_get_label_buffer();
            draw_osk(st, ud, w, h, label ? label : "", menu_input_dialog_get_buffer());
        }
        else
            draw_message_box(st, ud, w, h, st->msgbox, false);
        // The dialog's text was gathered after the general flush, so it needs its own to appear
        // over the dimmed background.
        font_flush(st->fonts[ZUVIV_FONT_FOOTER], w, h);
        font_flush(st->fonts[ZUVIV_FONT_ENTRIES_LABEL], w, h);
    }

    if (st->mouse_shown && st->pointer.type != 0)
    {
        // The white colour is shared, so its alpha is set to opaque before the pointer uses it.
        // The pointer is drawn only in fullscreen or with the mouse grabbed, and only if the
        // menu's mouse is enabled.
        zuviv_set_colour_alpha(st->white, 1.0f);
        if ((info->fullscreen || info->input_driver_grab_mouse_state) && info->menu_mouse_enable)
            display_draw_cursor(disp(), ud, w, h, true, st->white, (float)st->pointer_cursor_size,
                                st->icons[ZUVIV_ICON_POINTER], st->pointer.x, st->pointer.y, w, h);
    }
    for (auto &f : st->fonts)
        font_unbind(f);
    video_driver_set_viewport(w, h, false, true);
}
