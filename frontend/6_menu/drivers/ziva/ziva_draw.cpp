// The frame: background, landscape borders, selection and touch-feedback highlights, the entries
// with their icons, sublabels, values, switches and check marks, the scroll bar, the header, the
// navigation bar, the on-screen keyboard, the message box and the mouse cursor.
#include "6_menu/drivers/ziva/ziva.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <encodings/utf.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_explore.h"
#include "6_menu/menu_screensaver.h"

namespace
{

// Both tickers in fit() take this as their spacer, so a scrolling text looks the same whichever of
// them the settings choose.
const char SPACER[] = "\xE2\x80\x83\xE2\x80\xA2\xE2\x80\x83";

// One frame's drawing context.
struct frame_ctx
{
    ziva_handle_t *zv;
    display_state_t *display;
    // The video frame's userdata, passed through unchanged to the display driver and to the
    // thumbnail and cursor calls.
    void *userdata;
    unsigned width;
    unsigned height;
    // Horizontal shift of the list during a transition, in pixels. ziva_frame sets it after the
    // background is drawn. The list, its highlights, borders, scroll bar, side bar and status bar
    // add it, while the header and navigation bar stay in place.
    int x_offset;
};

// Four vertices of opaque white, so the mouse cursor's texture is drawn with its own colours.
const float white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// Fills a rectangle measured from the top left of the frame, with colour giving four vertices of
// RGBA.
void quad(const frame_ctx &c, int x, int y, int w, int h, const float *colour)
{
    // Callers pass differences of metrics that can fall to zero or below in a small window.
    // Without this test the cast to unsigned would turn a width of -3 into about four billion.
    if (w <= 0 || h <= 0)
        return;
    display_draw_quad(c.display, c.userdata, c.width, c.height, x, y, (unsigned)w, (unsigned)h,
                      c.width, c.height, colour);
}

// A texture w x h with its top left at (x, y), tinted by colour; nothing for texture 0.
void blit(const frame_ctx &c, uintptr_t texture, float x, float y, unsigned w, unsigned h,
          const float *colour)
{
    display_state_t *d = c.display;
    // The driver's draw function is optional, and texture 0 stands for an icon that has not been
    // loaded, so both end here quietly instead of reaching the driver.
    if (!texture || !d || !d->driver || !d->driver->draw || !w || !h)
        return;
    float mvp[16];
    display_rotate_record rot = {mvp, 0.0f, 1.0f, 1.0f, 1.0f, true};
    display_rotate_z(d, &rot, c.userdata);
    // Only the colours and the count of four vertices are given; the other coordinate pointers
    // stay null.
    display_coords coords = {nullptr, colour, nullptr, nullptr, 4};
    display_draw_record draw = {};
    draw.color = colour;
    draw.coords = &coords;
    // The matrix is handed over only to a driver that has a default one and does not do the
    // transform itself; otherwise it gets null.
    draw.matrix_data = d->driver->handles_transform || !d->driver->get_default_mvp ? nullptr : mvp;
    draw.texture = texture;
    draw.vertex_count = 4;
    draw.width = w;
    draw.height = h;
    draw.x = x;
    // The record wants y from the bottom of the frame to the lower edge, while callers count from
    // the top. In a frame 1080 high, a texture 50 high at y 100 gets 1080 - 100 - 50 = 930.
    draw.y = (float)c.height - y - (float)h;
    draw.scale_factor = 1.0f;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    // Blending is switched on and off around each draw. Both hooks are optional and are tested
    // separately.
    if (d->driver->blend_begin)
        d->driver->blend_begin(c.userdata);
    d->driver->draw(&draw, c.userdata, c.width, c.height);
    if (d->driver->blend_end)
        d->driver->blend_end(c.userdata);
}

void icon(const frame_ctx &c, uintptr_t texture, float x, float y, unsigned size,
          const float *colour)
{
    blit(c, texture, x, y, size, size, colour);
}

// Queues one line of text in the font's block; y is the baseline. The glyphs reach the screen at
// the next ziva_font_flush, so quads drawn in between end up beneath them.
void text(const frame_ctx &c, ziva_font_t *f, const char *s, float x, float y, uint32_t colour,
          int align)
{
    // The low byte of the colour is its alpha, so fully faded text costs nothing and does not
    // count as usage.
    if (!f->font || !s || !*s || !(colour & 0xFF))
        return;
    video_driver_draw_text(f->font, s, x, y, c.width, c.height, colour, align, 1.0f, false, 0.0f,
                           c.zv->transition_x != 0.0f);
    // ziva_font_flush skips a font whose count is 0, so text queued without going through here
    // could stay undrawn.
    f->usage++;
}

// Width in pixels at scale 1. A missing font, an empty text or a negative measurement gives 0, so
// callers can centre with the result without checking it.
int text_width(ziva_font_t *f, const char *s)
{
    if (!f->font || !s || !*s)
        return 0;
    int w = font_driver_get_message_width(f->font, s, std::strlen(s), 1.0f);
    return w > 0 ? w : 0;
}

// The text cut to a field of field_px pixels; the selected text scrolls. With "menu_ticker_smooth"
// (and smooth allowed) the pixel ticker is used and the x offset to draw the text at is returned;
// the character ticker returns 0. *scrolling (when given) tells whether the text scrolls this
// frame, *width (when given) the pixel ticker's width of what it gives.
int fit(ziva_font_t *f, char *out, size_t out_size, const char *src, int field_px, bool selected,
        bool smooth = true, bool *scrolling = nullptr, unsigned *width = nullptr)
{
    // Cleared before any early return, so a field too narrow for text gives an empty string that
    // text() then ignores. Callers draw the result without looking at why it is empty.
    out[0] = '\0';
    if (scrolling)
        *scrolling = false;
    if (width)
        *width = 0;
    // At least 1, because the character ticker's field is divided by it below.
    const int glyph = f->glyph_width > 0 ? f->glyph_width : 1;
    if (field_px <= 0 || !src)
        return 0;
    settings_t *s = host_settings();
    const int type = s ? (int)s->uints.menu_ticker_type : 0;
    // The pixel ticker measures with the font itself, so without a loaded font the character
    // ticker takes over even when the setting asks for smooth scrolling.
    if (smooth && s && s->bools.menu_ticker_smooth && f->font)
    {
        unsigned shown = 0, offset = 0;
        ticker_smooth_info_t t{};
        // The two tickers have separate counters: this one advances in pixels, ticker_idx further
        // down belongs to the character ticker.
        t.idx = anim_get_ptr()->ticker_pixel_idx;
        t.src_str = src;
        t.spacer = SPACER;
        t.dst_str = out;
        t.dst_str_len = out_size;
        t.dst_str_width = &shown;
        t.x_offset = &offset;
        t.font = f->font;
        t.glyph_width = (unsigned)glyph;
        t.field_width = (unsigned)field_px;
        t.font_scale = 1.0f;
        t.type = type;
        t.selected = selected;
        const bool moving = ticker_text_smooth(&t);
        if (scrolling)
            *scrolling = moving;
        if (width)
            *width = shown;
        return (int)offset;
    }
    // Whole glyphs that fit: 100 pixels at 12 per glyph give 8. A field narrower than one glyph
    // leaves the text empty.
    const size_t chars = (size_t)(field_px / glyph);
    if (!chars)
        return 0;
    ticker_text_info_t t{};
    t.idx = anim_get_ptr()->ticker_idx;
    t.s = out;
    t.s_size = out_size;
    t.str = src;
    t.spacer = SPACER;
    t.len = chars;
    t.type = type;
    t.selected = selected;
    const bool moving = ticker_text(&t);
    if (scrolling)
        *scrolling = moving;
    return 0;
}

// Fills an entry's box in the selection colour. ziva_frame calls it before the entries are drawn,
// so that their icons and texts lie on top.
void highlight(const frame_ctx &c, const ziva_node_t *node, const float *colour)
{
    ziva_handle_t *zv = c.zv;
    const int x = (int)((float)c.x_offset + node->x);
    // Node positions are relative to the top of the list's content. With a header of 150, a scroll
    // of 40 and a node at 200, the box starts at 310 on the screen.
    const int y = (int)((float)zv->m.header_height - zv->scroll_y + node->y);
    const int w = (int)(node->entry_width + 0.5f);
    // Rounds to the nearest pixel and adds one, so 50.2 becomes 51. The extra row covers what
    // truncating y could leave open at the lower edge.
    const int h = (int)(node->entry_height + 1.5f);
    quad(c, x, y, w, h, colour);
    // Over running content the background is see-through, so a shadow strip is added along the top
    // and bottom edges, both inside the box, to mark the selection more clearly.
    if (zv->transparent_bg)
    {
        const int s = (int)zv->m.selection_shadow_height;
        quad(c, x, y, w, s, zv->colour[ZC_SEL_SHADOW_TOP]);
        quad(c, x, y + h - s, w, s, zv->colour[ZC_SEL_SHADOW_BOTTOM]);
    }
}

void draw_switch(const frame_ctx &c, const ziva_node_t *node, float y, bool on)
{
    ziva_handle_t *zv = c.zv;
    // The switch ends one margin and the landscape padding before the entry's right edge, the same
    // place where draw_entry puts the check mark. The position is cut to a whole pixel.
    const float x = (float)(int)((float)c.x_offset + node->x + node->entry_width -
                                 (float)zv->landscape_entry_padding - (float)zv->m.margin -
                                 (float)zv->m.icon_size);
    // Track and knob are two textures of the same size at the same place, so the track has to be
    // drawn first or it would cover the knob.
    icon(c, zv->icons[ZIVA_ICON_SWITCH_BG], x, y, zv->m.icon_size,
         zv->colour[on ? ZC_SWITCH_ON_BG : ZC_SWITCH_OFF_BG]);
    icon(c, zv->icons[on ? ZIVA_ICON_SWITCH_ON : ZIVA_ICON_SWITCH_OFF], x, y, zv->m.icon_size,
         zv->colour[on ? ZC_SWITCH_ON : ZC_SWITCH_OFF]);
}

// Draws the wrapped sublabel line by line from its first baseline.
void draw_sublabel(const frame_ctx &c, const char *sub, int t, float x, float y, bool hl)
{
    ziva_handle_t *zv = c.zv;
    const int glyph = zv->font_hint.glyph_width > 0 ? zv->font_hint.glyph_width : 1;
    char wrapped[ZIVA_WRAP_BUFFER];
    // The width is given to the wrapper in characters: the text field less the sublabel padding,
    // divided by the glyph width. A result of 0 lines means there is nothing to draw.
    if (!ziva_wrap(zv, wrapped, sizeof(wrapped), sub, (t - (int)zv->m.sublabel_padding) / glyph))
        return;
    const uint32_t colour = zv->font_colour[hl ? ZF_HINT_HL : ZF_HINT];
    char *line = wrapped;
    float ly = y;
    while (line)
    {
        // The lines are split in place by overwriting each line feed, which is fine because the
        // wrapped text is a local copy.
        char *nl = std::strchr(line, '\n');
        if (nl)
            *nl = '\0';
        // Baselines only grow, so once one lies more than 64 pixels below the frame the remaining
        // lines are skipped.
        if (ly > (float)c.height + 64.0f)
            break;
        text(c, &zv->font_hint, line, x, ly, colour, TEXT_ALIGN_LEFT);
        ly += (float)zv->font_hint.line_height;
        line = nl ? nl + 1 : nullptr;
    }
}

// A thumbnail in its box (the view's thumbnail size) with its top left at (x, y), scaled by sc
// about the box's centre: the picture fitted and centred on its background, or for a missing
// one the background with the image icon.
void draw_thumbnail(const frame_ctx &c, thumbnail_t *t, float x, float y, float sc)
{
    ziva_handle_t *zv = c.zv;
    const float bw = (float)zv->thumbnail_width, bh = (float)zv->thumbnail_height;
    // A box under one pixel is ignored, which covers views whose thumbnail size is 0.
    if (sc <= 0.0f || !t || bw < 1.0f || bh < 1.0f)
        return;
    const float sw = bw * sc, sh = bh * sc;
    // Half of what scaling takes away goes to each side: a box 200 wide at scale 0.5 is drawn 100
    // wide, starting 50 further right. The calls in this file pass a scale of 1.
    const float sx = x + (bw - sw) * 0.5f, sy = y + (bh - sh) * 0.5f;
    settings_t *s = host_settings();
    float bg[16];
    std::memcpy(bg, zv->colour[ZC_THUMB_BG], sizeof(bg));
    // The picture's own fade times the list's transition. It replaces the alpha of the background
    // colour instead of scaling it. A picture whose status is still unknown matches neither branch
    // below and draws nothing.
    const float a = zv->transition_alpha * t->alpha;
    for (int v = 0; v < 4; v++)
        bg[v * 4 + 3] = a;
    if (t->status == THUMBNAIL_STATUS_AVAILABLE)
    {
        // Behind an available picture the background depends on the setting; for a missing one it
        // is drawn regardless, since it is the only sign of the box.
        if (s && s->bools.dudarozudi_thumbnail_background_enable)
            quad(c, (int)sx, (int)sy, (int)(sw + 0.5f), (int)(sh + 1.5f), bg);
        thumbnail_draw(c.userdata, c.width, c.height, t, sx, sy, (unsigned)sw, (unsigned)sh,
                       THUMBNAIL_ALIGN_CENTRE, zv->transition_alpha, 1.0f, nullptr);
    }
    else if (t->status == THUMBNAIL_STATUS_MISSING && a > 0.0f)
    {
        quad(c, (int)sx, (int)sy, (int)sw, (int)sh, bg);
        float col[16];
        std::memcpy(col, zv->colour[ZC_MISSING_THUMB_ICON], sizeof(col));
        // Scaled here, not replaced, so the theme colour of the icon keeps its own opacity.
        for (int v = 0; v < 4; v++)
            col[v * 4 + 3] *= a;
        // The icon shrinks with the box but does not grow beyond the normal icon size.
        const float isz = (float)zv->m.icon_size * (sc < 1.0f ? sc : 1.0f);
        icon(c, zv->icons[ZIVA_ICON_IMAGE], sx + (sw - isz) * 0.5f, sy + (sh - isz) * 0.5f,
             (unsigned)isz, col);
    }
}

// A divider line under an entry's texts, drawn only above the bottom bars.
void divider(const frame_ctx &c, float x, float y, int width)
{
    ziva_handle_t *zv = c.zv;
    const unsigned d = zv->m.divider_width;
    // Compares the line's position plus twice its thickness with the top of the bottom bars. In a
    // frame of 1080 with 120 reserved and a thickness of 2, a line at 955 is drawn and one at 956
    // is not.
    if (width < 1 || y + 2.0f * (float)d >= (float)c.height - (float)ziva_bottom_reserved(zv))
        return;
    quad(c, (int)x, (int)y, width, (int)d, zv->colour[ZC_DIVIDER]);
}

// Dual-icon view: both pictures side by side, the label centred under them.
void draw_dual_icon_entry(const frame_ctx &c, file_list *list, size_t i, ziva_node_t *node,
                          bool selected, bool hl)
{
    ziva_handle_t *zv = c.zv;
    menu_entry_t entry{};
    // Only the texts a label can come from are requested, because this view shows neither value
    // nor sublabel.
    entry.path_enabled = entry.label_enabled = entry.rich_label_enabled = true;
    menu_entry_get(&entry, 0, i, list, true);
    const char *label = entry.rich_label[0] ? entry.rich_label : entry.path;
    const float x0 = (float)(int)((float)c.x_offset + node->x);
    // A tenth of the base unit is left free above the pictures. The label and divider below are
    // placed from this same y, so they move with it.
    const float y = (float)zv->m.header_height - zv->scroll_y + node->y + zv->unit / 10.0f;
    const float margin = (float)zv->m.margin, th = (float)zv->thumbnail_height;
    draw_thumbnail(c, &node->primary, x0 + margin, y, 1.0f);
    draw_thumbnail(c, &node->secondary,
                   x0 + node->entry_width - margin - (float)zv->thumbnail_width, y, 1.0f);
    const int t = (int)node->entry_width - 2 * (int)zv->m.margin;
    if (t >= 1)
    {
        char shown[255];
        int dx = fit(&zv->font_list, shown, sizeof(shown), label, t, selected);
        // An offset of 0 is taken as a text at rest, which is then centred: a text of 180 in a
        // field of 300 starts at 60. A scrolling text keeps the ticker's offset.
        if (!dx)
            dx = (int)((float)(t - text_width(&zv->font_list, shown)) * 0.5f);
        // From the pictures' lower edge: a gap of a twentieth of the unit, then the middle of the
        // text line, then the font's offset from middle to baseline.
        const float baseline = th + y + zv->unit / 20.0f + (float)zv->font_list.line_height * 0.5f +
                               (float)zv->font_list.line_centre_offset;
        text(c, &zv->font_list, shown, x0 + margin + (float)dx, baseline,
             zv->font_colour[hl ? ZF_LIST_HL : ZF_LIST], TEXT_ALIGN_LEFT);
    }
    divider(c, x0 + margin, th + y + zv->unit / 10.0f + (float)zv->font_list.line_height, t);
}

// Desktop view: the label alone, a divider across the box's bottom.
void draw_desktop_entry(const frame_ctx &c, file_list *list, size_t i, const ziva_node_t *node,
                        bool selected, bool hl)
{
    ziva_handle_t *zv = c.zv;
    menu_entry_t entry{};
    entry.path_enabled = entry.label_enabled = entry.rich_label_enabled = true;
    menu_entry_get(&entry, 0, i, list, true);
    const char *label = entry.rich_label[0] ? entry.rich_label : entry.path;
    const float x0 = (float)(int)((float)c.x_offset + node->x);
    const float y0 = (float)(int)((float)zv->m.header_height - zv->scroll_y + node->y);
    const int t = (int)(node->entry_width - 2.0f * (float)zv->m.margin);
    if (t > 0)
    {
        char shown[255];
        const int dx = fit(&zv->font_list, shown, sizeof(shown), label, t, selected);
        // The label is centred on the height of the box and starts at the ticker's offset, left
        // aligned.
        text(c, &zv->font_list, shown, x0 + (float)zv->m.margin + (float)dx,
             node->entry_height * 0.5f + y0 + (float)zv->font_list.line_centre_offset,
             zv->font_colour[hl ? ZF_LIST_HL : ZF_LIST], TEXT_ALIGN_LEFT);
        // Unlike the other views, the divider here spans the whole box and not just the text
        // field.
        divider(c, x0, y0 + (float)(int)node->entry_height, (int)node->entry_width);
    }
}

// Desktop view's side bar with the selection's pictures (or, until both of those have been asked
// for, the last selection's).
void draw_desktop_side_bar(const frame_ctx &c, file_list *list, size_t selection)
{
    ziva_handle_t *zv = c.zv;
    const ziva_metrics_t &m = zv->m;
    // With the landscape layout the bar has a divider on both sides, otherwise only on the right.
    // With margins of 20, pictures of 200 and dividers of 1, the bar is 242 or 241 wide.
    const unsigned dw = zv->landscape_optimization ? 2 * m.divider_width : m.divider_width;
    const int side = (int)(2 * m.margin + zv->thumbnail_width + dw);
    // Height left between the header and the bottom bars; in a very low window it can be negative,
    // and then nothing is drawn.
    const int g = (int)c.height - (int)ziva_bottom_reserved(zv) - (int)m.header_height;
    if (side < 1 || g < 1)
        return;
    const int x = (int)((float)c.x_offset + (float)zv->landscape_entry_margin);
    quad(c, x, (int)m.header_height, side, g, zv->colour[ZC_SIDE_BAR_BG]);
    quad(c, x + side - (int)m.divider_width, (int)m.header_height, (int)m.divider_width, g,
         zv->colour[ZC_DIVIDER]);
    if (zv->landscape_optimization)
        quad(c, x, (int)m.header_height, (int)m.divider_width, g, zv->colour[ZC_DIVIDER]);
    ziva_node_t *node = ziva_node_at(list, selection);
    // While neither picture of the new selection has been requested, the previous pair stays up,
    // so moving quickly through the list does not blank the bar. As soon as one status is known
    // the new node is used.
    if (node && node->primary.status == THUMBNAIL_STATUS_UNKNOWN &&
        node->secondary.status == THUMBNAIL_STATUS_UNKNOWN)
    {
        // The remembered index may lie past the end of a list that has changed. ziva_node_at then
        // gives null and the current node is kept.
        ziva_node_t *last = ziva_node_at(list, zv->dual_thumbnail_selection);
        if (last)
            node = last;
    }
    if (!node)
        return;
    // The left divider, where there is one, pushes the pictures right by its own width.
    const float tx =
        (float)x + (float)m.margin + (zv->landscape_optimization ? (float)m.divider_width : 0.0f);
    const float ty = (float)(m.header_height + m.margin);
    draw_thumbnail(c, &node->primary, tx, ty, 1.0f);
    draw_thumbnail(c, &node->secondary, tx, ty + (float)zv->thumbnail_height + (float)m.margin,
                   1.0f);
}

// Desktop view's status bar along the bottom of the list: the selected game's core, runtime and
// last-played texts, faded in once built.
void draw_status_bar(const frame_ctx &c)
{
    ziva_handle_t *zv = c.zv;
    const ziva_metrics_t &m = zv->m;
    if (!zv->status.enabled || !zv->status.height)
        return;
    // The bar spans the list between the landscape borders and stops before a navigation bar on
    // the right.
    const int bw = (int)c.width - 2 * (int)zv->landscape_entry_margin - (int)m.nav_bar_width;
    if (bw < 1)
        return;
    // Labels of the entries are still queued at this point. They must be drawn before the bar's
    // background, or the later flush would paint them over it. The desktop entries use only the
    // list font, so the hint font has nothing waiting.
    ziva_font_flush(c.width, c.height, &zv->font_list);
    const int x = (int)((float)c.x_offset + (float)zv->landscape_entry_margin);
    const int y = (int)c.height - (int)m.nav_bar_height - (int)zv->status.height;
    quad(c, x, y, bw, (int)zv->status.height, zv->colour[ZC_STATUS_BAR_BG]);
    quad(c, x, y, bw, (int)m.header_shadow_height, zv->colour[ZC_STATUS_BAR_SHADOW]);
    // The text's opacity as a byte: a full transition alpha and a half-faded status give 127.5,
    // rounded to 128. At 0, or before the text has been built, only the bar itself is drawn.
    const uint32_t alpha = (uint32_t)std::lround(zv->transition_alpha * 255.0f * zv->status.alpha);
    if (!alpha || !zv->status.text[0])
        return;
    const int field = bw - 2 * (int)m.margin;
    char shown[1024];
    // Passed as selected, so a status longer than the field scrolls.
    int dx = fit(&zv->font_hint, shown, sizeof(shown), zv->status.text, field, true);
    // Only a text shown whole and at rest is centred; one that was cut or is scrolling starts at
    // the left margin.
    if (!dx && !std::strcmp(shown, zv->status.text))
        dx = (field - text_width(&zv->font_hint, shown)) / 2;
    // The alpha goes into the low byte of 0xRRGGBBAA. It is capped at 255 so that it cannot spill
    // into the blue byte.
    const uint32_t colour =
        (zv->font_colour[ZF_STATUS] & 0xFFFFFF00u) | (alpha > 255 ? 255 : alpha);
    text(c, &zv->font_hint, shown, (float)(x + (int)m.margin + dx),
         (float)y + (float)zv->status.height * 0.5f + (float)zv->font_hint.line_centre_offset,
         colour, TEXT_ALIGN_LEFT);
}

// The full-screen thumbnail viewer over the list: one picture, or both side by side (one above
// the other in portrait), each fitted to its box and moved together in the middle.
void draw_fullscreen(const frame_ctx &c, file_list *list, size_t selection)
{
    ziva_handle_t *zv = c.zv;
    if (zv->fullscreen_alpha <= 0.0f)
        return;
    const ziva_metrics_t &m = zv->m;
    // The viewer belongs to the entry it was opened for. In the list views that entry must also be
    // on screen; in the desktop view the pictures sit in the side bar, so scrolling the list does
    // not matter.
    const bool shown_entry = zv->fullscreen_selection == selection &&
                             (zv->view == ZIVA_VIEW_DESKTOP ||
                              (selection >= zv->first_visible && selection <= zv->last_visible));
    ziva_node_t *node = ziva_node_at(list, selection);
    if (!shown_entry || zv->view < ZIVA_VIEW_LIST_SMALL || zv->view >= ZIVA_VIEW_COUNT || !node)
    {
        // Drawing is also where the viewer notices that it has lost its entry, through a changed
        // selection, list or view. It is then hidden at once, without a fade.
        ziva_fullscreen_hide(zv, false);
        return;
    }
    thumbnail_t *pics[2];
    unsigned n = 0;
    // A picture is left out only when it is known to be missing. One that is still without
    // dimensions passes here and closes the viewer in the size check below.
    const bool prim = node->primary.status != THUMBNAIL_STATUS_MISSING;
    const bool sec = zv->secondary_thumbnail && node->secondary.status != THUMBNAIL_STATUS_MISSING;
    if (prim)
        pics[n++] = &node->primary;
    if (sec)
        pics[n++] = &node->secondary;
    if (!n)
    {
        ziva_fullscreen_hide(zv, false);
        return;
    }
    const float mg = (float)m.margin;
    // The viewer uses the area below the header and beside or above the navigation bar. hv and wv
    // are its height and width.
    const float hv = (float)c.height - (float)m.nav_bar_height - (float)m.header_height;
    const float wv = (float)c.width - (float)m.nav_bar_width;
    float bx[2], by[2], bw[2], bh[2];
    bx[0] = 2.0f * mg;
    by[0] = (float)m.header_height + 2.0f * mg;
    bw[0] = wv - 4.0f * mg;
    bh[0] = hv - 4.0f * mg;
    if (n == 2)
    {
        bx[1] = bx[0];
        by[1] = by[0];
        bw[1] = bw[0];
        bh[1] = bh[0];
        if (zv->portrait)
        {
            // Two boxes one above the other: two margins at the top, two between them and two at
            // the bottom, hence six in all. The shift halves to a whole pixel, and a negative
            // remainder becomes 0, which closes the viewer below.
            const float half = hv - 6.0f * mg > 0.0f ? (float)((int)(hv - 6.0f * mg) >> 1) : 0.0f;
            bh[0] = bh[1] = half;
            by[1] = (float)m.header_height + 4.0f * mg + half;
        }
        else
        {
            // With a width of 1920 and a margin of 30, each box gets (1920 - 180) / 2 = 870. The
            // first runs from 60 to 930 and the second from 990 to 1860.
            const float half = wv - 6.0f * mg > 0.0f ? (float)((int)(wv - 6.0f * mg) >> 1) : 0.0f;
            bw[0] = bw[1] = half;
            bx[1] = 4.0f * mg + half;
        }
    }
    float fw[2], fh[2];
    for (unsigned i = 0; i < n; i++)
    {
        const thumbnail_t *t = pics[i];
        fw[i] = fh[i] = 0.0f;
        if (t->width && t->height && bw[i] > 0.0f && bh[i] > 0.0f)
        {
            // The picture is wider in shape than its box, so the width limits it: 1600 x 900 in a
            // box of 870 x 900 becomes 870 x 489. In the other case the height limits it.
            if ((float)t->width / (float)t->height > bw[i] / bh[i])
            {
                fw[i] = bw[i];
                fh[i] = bw[i] / (float)t->width * (float)t->height;
            }
            else
            {
                fh[i] = bh[i];
                fw[i] = bh[i] / (float)t->height * (float)t->width;
            }
        }
        // Checked for both pictures before anything is drawn, so the viewer either appears
        // complete or not at all.
        if ((int)fw[i] < 1 || (int)fh[i] < 1)
        {
            ziva_fullscreen_hide(zv, false);
            return;
        }
    }
    if (n == 2)
    {
        // Each moves towards the other by half the other's free space.
        if (zv->portrait)
        {
            by[0] += (bh[1] - fh[1]) * 0.5f;
            by[1] -= (bh[0] - fh[0]) * 0.5f;
        }
        else
        {
            // Two pictures 600 wide in the boxes of 870 above have 270 free each. Moved by 135 and
            // then centred in their boxes, they cover 330 to 930 and 990 to 1590: two margins
            // apart, with 330 left on either side.
            bx[0] += (bw[1] - fw[1]) * 0.5f;
            bx[1] -= (bw[0] - fw[0]) * 0.5f;
        }
    }
    const float a = zv->fullscreen_alpha;
    float fade[16], surface[16];
    std::memcpy(fade, zv->colour[ZC_SCREEN_FADE], sizeof(fade));
    std::memcpy(surface, zv->colour[ZC_SURFACE_BG], sizeof(surface));
    for (int v = 0; v < 4; v++)
    {
        // The fade darkens the list up to the theme's opacity, while the frames behind the
        // pictures become fully opaque. Both follow the viewer's own fade.
        fade[v * 4 + 3] = a * zv->screen_fade_opacity;
        surface[v * 4 + 3] = a;
    }
    // The header and the navigation bar are left undimmed, because the rectangle starts below the
    // one and stops at the other.
    quad(c, 0, (int)m.header_height, (int)wv, (int)hv, fade);
    for (unsigned i = 0; i < n; i++)
    {
        const float px = bx[i] + (bw[i] - fw[i]) * 0.5f, py = by[i] + (bh[i] - fh[i]) * 0.5f;
        // A frame of half a margin shows on each side of the picture. It relies on the fitted size
        // worked out above.
        quad(c, (int)(px - mg * 0.5f), (int)(py - mg * 0.5f), (int)(fw[i] + mg), (int)(fh[i] + mg),
             surface);
        // The whole box is passed and the picture centred in it, so the fitting done here has to
        // agree with the size computed above for the frame.
        thumbnail_draw(c.userdata, c.width, c.height, pics[i], bx[i], by[i], (unsigned)bw[i],
                       (unsigned)bh[i], THUMBNAIL_ALIGN_CENTRE, a, 1.0f, nullptr);
    }
}

// Draws an entry of the plain, playlist and three list views. The code works with a left edge p
// and a remaining width t for the label; each icon, picture or value takes its share, and the
// label gets what is left.
void draw_entry(const frame_ctx &c, file_list *list, size_t i, const ziva_node_t *node,
                bool selected, bool hl)
{
    ziva_handle_t *zv = c.zv;
    menu_entry_t entry{};
    entry.path_enabled = entry.label_enabled = entry.rich_label_enabled = true;
    // Values are shown in the plain view only. Other views do not request them, so the code
    // reading entry.value must stay inside the plain branches.
    entry.value_enabled = zv->view == ZIVA_VIEW_PLAIN;
    entry.sublabel_enabled = true;
    menu_entry_get(&entry, 0, i, list, true);
    // The shown text: the rich label, else the entry's display text.
    const char *label = entry.rich_label[0] ? entry.rich_label : entry.path;
    const float x0 = (float)(int)((float)c.x_offset + node->x);
    const float y0 = (float)(int)((float)zv->m.header_height - zv->scroll_y + node->y);
    const unsigned margin = zv->m.margin, pad = zv->landscape_entry_padding, isz = zv->m.icon_size;
    // p is measured from the entry's left edge. The padding widens the margin on both sides, which
    // is why t loses each of them twice.
    float p = (float)(margin + pad);
    int t = (int)node->entry_width - 2 * (int)margin - 2 * (int)pad;

    if (zv->view == ZIVA_VIEW_PLAIN)
    {
        uintptr_t tex = 0;
        switch (node->icon_kind)
        {
            case ZIVA_ICON_KIND_TEXTURE:
                // A checked entry gets no icon on the left, and its label moves into the freed
                // space. An index outside the table also leaves the texture at 0.
                if (!entry.checked && node->icon_index < ZIVA_ICON_COUNT)
                    tex = zv->icons[node->icon_index];
                break;
            case ZIVA_ICON_KIND_EXPLORE:
                tex = explore_get_entry_icon(entry.type);
                break;
            case ZIVA_ICON_KIND_PLAYLIST:
                // The playlist icon list can be shorter than the stored index, or an icon may not
                // have loaded; both cases fall back to the general playlist icon.
                tex = node->icon_index < zv->playlist_icon_count
                          ? zv->playlist_icons[node->icon_index].texture
                          : 0;
                if (!tex)
                    tex = zv->icons[ZIVA_ICON_PLAYLIST];
                break;
            default:
            {
                // An entry without an icon of its own can still get one from the file type found
                // in its value text: the image icon, or the archive icon for one entry type.
                const uint32_t code = file_type_from_hash(msg_hash_djb2(entry.value));
                if (code == 21)
                    tex = zv->icons[ZIVA_ICON_IMAGE];
                else if (code == 52 && entry.type == 19)
                    tex = zv->icons[ZIVA_ICON_ARCHIVE];
                break;
            }
        }
        if (tex)
        {
            // The icon starts at the padding, without the margin, and is centred on the entry's
            // full height. With a margin of 20, no padding and an icon of 60, the label starts at
            // 80.
            icon(c, tex, x0 + (float)pad, node->entry_height * 0.5f + y0 - (float)isz * 0.5f, isz,
                 zv->colour[ZC_LIST_ICON]);
            p += (float)isz;
            t -= (int)isz;
        }
    }

    const bool thumb_list = zv->view >= ZIVA_VIEW_LIST_SMALL && zv->view <= ZIVA_VIEW_LIST_LARGE;
    if (thumb_list)
    {
        // draw_thumbnail takes a thumbnail that is not const, so the node's const has to be cast
        // away here.
        ziva_node_t *n = (ziva_node_t *)node;
        // Gap between the entry's edge and a picture: a margin in landscape. In portrait it is the
        // scroll bar's width when there is a picture on the right, which keeps the bar off it, and
        // none with a single picture.
        const float inset = !zv->portrait
                                ? (float)margin
                                : (zv->secondary_thumbnail ? (float)zv->scrollbar.width : 0.0f);
        const float tw = (float)zv->thumbnail_width;
        const float ty = node->entry_height * 0.5f + y0 - (float)zv->thumbnail_height * 0.5f;
        draw_thumbnail(c, &n->primary, x0 + inset, ty, 1.0f);
        if (zv->secondary_thumbnail)
        {
            draw_thumbnail(c, &n->secondary, x0 + node->entry_width - inset - tw, ty, 1.0f);
            // An entry 1000 wide with margin and inset of 20 and pictures of 150 leaves 1000 - 40
            // - 340 = 620. The label then covers 190 to 810, one margin short of the right picture
            // at 830.
            t = (int)node->entry_width - 2 * (int)margin - (int)(2.0f * (inset + tw));
        }
        else
            t = (int)node->entry_width - 2 * (int)margin - (int)(inset + tw);
        // Set afresh instead of added to: the landscape padding does not count in these views.
        p = (float)margin + inset + tw;
    }

    float baseline;
    float icon_y;
    const bool has_sub = entry.sublabel[0] != '\0';
    if (has_sub)
    {
        // Top of the text block within the box, centred by its stored height. For an entry of 100
        // with texts of 60 and a gap of 4 this is 20 - 4 + 1 = 17.
        const int q = (int)((node->entry_height - node->text_height) * 0.5f -
                            (float)zv->m.sublabel_gap + 1.0f);
        baseline = (float)zv->font_list.line_ascender + (float)q + y0;
        // The sublabel is wrapped to t before a value has taken its share, so its lines may run on
        // beneath the value.
        draw_sublabel(c, entry.sublabel, t, x0 + p,
                      (float)(zv->font_hint.line_ascender + zv->font_list.line_height +
                              (int)zv->m.sublabel_gap + q) +
                          y0,
                      hl);
        // With a sublabel, a switch or check mark lines up with the label's line and not with the
        // middle of the entry.
        icon_y = zv->unit / 60.0f + baseline - (float)zv->font_list.line_ascender * 0.5f -
                 (float)isz * 0.5f;
    }
    else
    {
        baseline =
            (float)(int)((float)zv->font_list.line_centre_offset + node->entry_height * 0.5f + y0);
        icon_y = node->entry_height * 0.5f + y0 - (float)isz * 0.5f;
    }

    const uint32_t list_colour = zv->font_colour[hl ? ZF_LIST_HL : ZF_LIST];
    if (zv->view == ZIVA_VIEW_PLAIN)
    {
        // Width taken by the value on the right. While it is 0, no margin is taken from the label
        // either.
        int v = 0;
        switch (ziva_value_kind(zv, &entry))
        {
            case ZIVA_VALUE_TEXT:
            {
                ziva_value_text_t value;
                ziva_value_text(&zv->font_list, entry.value, t, (int)margin, selected, &value);
                // x is the right edge of the value. The shift moves that edge while the pixel
                // ticker is scrolling and is 0 otherwise.
                text(c, &zv->font_list, value.text,
                     x0 + node->entry_width - (float)margin - (float)pad + value.shift, baseline,
                     list_colour, TEXT_ALIGN_RIGHT);
                v = value.width;
                break;
            }
            case ZIVA_VALUE_SWITCH_ON:
                draw_switch(c, node, icon_y, true);
                v = (int)isz;
                break;
            case ZIVA_VALUE_SWITCH_OFF:
                draw_switch(c, node, icon_y, false);
                v = (int)isz;
                break;
            case ZIVA_VALUE_CHECKMARK:
                icon(c, zv->icons[ZIVA_ICON_CHECK],
                     x0 + node->entry_width - (float)margin - (float)pad - (float)isz, icon_y, isz,
                     zv->colour[ZC_SWITCH_ON]);
                v = (int)isz;
                break;
            default:
                break;
        }
        // The margin keeps label and value apart: with 600 left and a value of 200, a margin of 20
        // leaves 380 for the label.
        if (v)
            t = t - (int)margin - v;
    }
    // Only the label depends on this width; icons, values and sublabels have been drawn by now.
    if (t >= 1)
    {
        char shown[255];
        const int dx = fit(&zv->font_list, shown, sizeof(shown), label, t, selected);
        text(c, &zv->font_list, shown, x0 + p + (float)dx, baseline, list_colour, TEXT_ALIGN_LEFT);
    }
    if (thumb_list)
        divider(c, x0 + p, y0 + (float)(int)node->entry_height, t);
}

void draw_entries(const frame_ctx &c, file_list *list, size_t selection)
{
    ziva_handle_t *zv = c.zv;
    if (!list || !list->size)
        return;
    // The visible range may have been computed for a longer list, so its end is clamped. The test
    // for an empty list above keeps size - 1 from wrapping around.
    const size_t last = zv->last_visible < list->size ? zv->last_visible : list->size - 1;
    const size_t pointer_item = menu_input_get_pointer_item();
    for (size_t i = zv->first_visible; i <= last; i++)
    {
        const ziva_node_t *node = ziva_node_at(list, i);
        // The node carries the entry's position, so drawing stops at the first entry that has
        // none.
        if (!node)
            break;
        // The pressed entry switches to the highlighted text colours once its feedback background
        // is at least half faded in. This ends when the pointer leaves the entry or the scroll bar
        // is being dragged.
        const bool feedback = i == zv->touch_feedback_index && i == pointer_item &&
                              zv->touch_feedback_alpha >= 0.5f && !zv->scrollbar.dragging;
        // hl only picks the colours. Scrolling of a long label depends on the real selection,
        // which is passed separately.
        const bool hl = i == selection || feedback;
        if (zv->view == ZIVA_VIEW_DUAL_ICON)
            draw_dual_icon_entry(c, list, i, (ziva_node_t *)node, i == selection, hl);
        else if (zv->view == ZIVA_VIEW_DESKTOP)
            draw_desktop_entry(c, list, i, node, i == selection, hl);
        else
            draw_entry(c, list, i, node, i == selection, hl);
    }
}

void draw_header(const frame_ctx &c, int sys_limit, int title_limit)
{
    ziva_handle_t *zv = c.zv;
    settings_t *s = host_settings();
    const ziva_metrics_t &m = zv->m;
    const int w = (int)c.width;
    quad(c, 0, (int)(m.sys_bar_height + m.title_bar_height), w, (int)m.header_shadow_height,
         zv->colour[ZC_HEADER_SHADOW]);
    // The title bar's background covers both bars and the system bar's is painted over its upper
    // part, so these two must keep their order.
    quad(c, 0, 0, w, (int)(m.title_bar_height + m.sys_bar_height), zv->colour[ZC_TITLE_BAR_BG]);
    quad(c, 0, 0, w, (int)m.sys_bar_height, zv->colour[ZC_SYS_BAR_BG]);

    const float sys_baseline =
        (float)m.sys_bar_height * 0.5f + (float)zv->font_hint.line_centre_offset;
    const uint32_t sys_colour = zv->font_colour[ZF_SYS_BAR];
    // Zeroed so that battery_enabled stays false when the setting is off and nothing fills it in.
    menu_battery_t b{};
    char battery_buf[12] = "";
    if (s && s->bools.menu_battery_level_enable)
    {
        b.s = battery_buf;
        b.len = sizeof(battery_buf);
        menu_battery_text_update(&b);
        // The text is measured again only when it changes; the width is kept in the handle from
        // frame to frame.
        if (b.battery_enabled && std::strcmp(battery_buf, zv->battery_text) != 0)
        {
            strlcpy(zv->battery_text, battery_buf, sizeof(zv->battery_text));
            zv->battery_width = text_width(&zv->font_hint, zv->battery_text);
        }
    }
    const bool battery = b.battery_enabled;
    const bool clock = s && s->bools.menu_timedate_enable;
    if (clock)
    {
        char buf[255] = "";
        menu_datetime_t d{};
        // The buffer starts with the last clock text. If the update leaves it alone, the
        // comparison below finds no change and the clock stays as it was.
        std::memcpy(buf, zv->clock_text, sizeof(buf));
        d.s = buf;
        d.len = sizeof(buf);
        d.time_mode = s->uints.menu_timedate_style;
        d.date_separator = s->uints.menu_timedate_date_separator;
        menu_clock_text_update(&d);
        // A width of 0 forces a new measurement even when the text is the same.
        if (std::strcmp(buf, zv->clock_text) != 0 || !zv->clock_width)
        {
            strlcpy(zv->clock_text, buf, sizeof(zv->clock_text));
            zv->clock_width = text_width(&zv->font_hint, zv->clock_text);
        }
    }
    // Called after the texts have been updated, since the places of the battery, the clock and the
    // core's name depend on the widths measured above.
    const ziva_header_layout_t row = ziva_header_layout(
        zv, c.width, battery, zv->battery_width, clock, zv->clock_width, sys_limit, title_limit);
    if (battery)
    {
        const unsigned ic = ziva_battery_icon(b.percent, b.charging);
        icon(c, zv->icons[ic], (float)row.battery_icon_x, 0.0f, m.sys_bar_icon_size,
             zv->colour[ZC_SYS_BAR_ICON]);
        text(c, &zv->font_hint, zv->battery_text, (float)row.battery_text_x, sys_baseline,
             sys_colour, TEXT_ALIGN_LEFT);
    }
    if (clock)
        text(c, &zv->font_hint, zv->clock_text, (float)row.clock_text_x, sys_baseline, sys_colour,
             TEXT_ALIGN_LEFT);
    if (s && s->bools.menu_core_enable)
    {
        char line[512];
        const core_system_t *sys = core_system_get();
        // Without a core, or with one that gives no name, a translated message takes the name's
        // place.
        const char *name = sys && sys->info.library_name && *sys->info.library_name
                               ? sys->info.library_name
                               : msg_text_get(3388);
        const char *version = sys ? sys->info.library_version : nullptr;
        if (version && *version)
            std::snprintf(line, sizeof(line), "%s - %s (%s)", QUORVANE_VERSION, name ? name : "",
                          version);
        else
            std::snprintf(line, sizeof(line), "%s - %s", QUORVANE_VERSION, name ? name : "");
        const int field = row.core_field;
        char shown[512];
        // fit() is told that the text is selected, so a long core name scrolls within the space
        // left by the clock and battery.
        const int dx = fit(&zv->font_hint, shown, sizeof(shown), line, field > 0 ? field : 0, true);
        text(c, &zv->font_hint, shown, (float)(m.sys_bar_margin + dx), sys_baseline, sys_colour,
             TEXT_ALIGN_LEFT);
    }

    // Title bar.
    const float icon_y = (float)m.sys_bar_height;
    int start = (int)m.margin;
    bool back = false;
    // The back arrow appears only below the top level of the menu. The title then starts right
    // after the icon instead of at the margin.
    if (menu_entries_get_stack_size() > 1)
    {
        icon(c, zv->icons[ZIVA_ICON_BACK], 0.0f, icon_y, m.icon_size, zv->colour[ZC_HEADER_ICON]);
        start = (int)m.icon_size;
        back = true;
    }
    int buttons = 0;
    if (zv->is_playlist || zv->is_file_list || zv->is_core_updater)
    {
        icon(c, zv->icons[ZIVA_ICON_SEARCH], (float)row.search_x, icon_y, m.icon_size,
             zv->colour[ZC_HEADER_ICON]);
        buttons++;
        // The view button is drawn only next to the search button, so the count can be 0, 1 or 2.
        if (zv->is_playlist && zv->primary_thumbnail)
        {
            icon(c, zv->icons[ZIVA_ICON_SWITCH_VIEW], (float)row.switch_view_x, icon_y, m.icon_size,
                 zv->colour[ZC_HEADER_ICON]);
            buttons++;
        }
    }
    // Width for the title between its start and the buttons. Without buttons a margin is kept free
    // on the right.
    int t = row.title_right - start - buttons * (int)m.icon_size;
    if (!buttons)
        t -= (int)m.margin;
    const bool centre =
        !zv->portrait && s && s->uints.dudarozudi_landscape_layout_optimization != 0;
    // Makes the field symmetric about the back icon. With a right end of 1000, an icon of 80 and a
    // margin of 20, the width goes from 900 to 840, so the title's field runs from 80 to 920 with
    // 80 on either side.
    if (centre && back && !buttons)
        t += (int)m.margin - (int)m.icon_size;
    char shown[ZIVA_TITLE_SIZE];
    // While the thumbnail viewer is shown, its entry's title stands in for that of the list.
    const char *title = zv->fullscreen_shown ? zv->fullscreen_title : zv->title;
    const int dx = fit(&zv->font_title, shown, sizeof(shown), title, t > 0 ? t : 0, true);
    float x = (float)(start + dx);
    const int shown_w = text_width(&zv->font_title, shown);
    // Only a title that is shown whole is centred; one that was cut or is scrolling stays at the
    // left.
    if (centre && !std::strcmp(shown, title))
    {
        x += (float)((t - shown_w) >> 1);
        // Two buttons on the right against one icon on the left put the field's centre half an
        // icon too far left. The shift is made only where the title still ends inside the field:
        // 500 wide in 600 with an icon of 80 ends at 590.
        if (buttons == 2 && shown_w < t - (int)m.icon_size)
            x += (float)m.icon_size * 0.5f;
    }
    const float baseline = (float)(int)((float)m.title_bar_height * 0.5f + (float)m.sys_bar_height +
                                        (float)zv->font_title.line_centre_offset);
    text(c, &zv->font_title, shown, x, baseline, zv->font_colour[ZF_TITLE], TEXT_ALIGN_LEFT);
}

// The flag means "active" for a menu tab and "enabled" for the back and resume tabs. An enabled
// back or resume tab uses the passive colour, so the active colour is left to menu tabs.
const float *tab_colour(const ziva_handle_t *zv, bool active_or_enabled, bool is_menu_tab)
{
    if (is_menu_tab)
        return zv->colour[active_or_enabled ? ZC_NAV_ICON_ACTIVE : ZC_NAV_ICON_PASSIVE];
    return zv->colour[active_or_enabled ? ZC_NAV_ICON_PASSIVE : ZC_NAV_ICON_DISABLED];
}

void draw_nav_bar(const frame_ctx &c)
{
    ziva_handle_t *zv = c.zv;
    const ziva_metrics_t &m = zv->m;
    // The tabs array holds ZIVA_MENU_TABS_MAX entries, so a larger count is cut before it is used
    // as an index.
    const unsigned n =
        zv->nav_tab_count > ZIVA_MENU_TABS_MAX ? (unsigned)ZIVA_MENU_TABS_MAX : zv->nav_tab_count;
    const int w = (int)c.width, h = (int)c.height, bar = (int)m.nav_bar_size,
              isz = (int)m.icon_size;
    if (m.location == ZIVA_NAV_BOTTOM)
    {
        // The back and resume tabs take one cell each beside the n menu tabs. With a width of 1080
        // and three tabs a cell is 216: back is centred at 108, the tabs at 324, 540 and 756, and
        // resume at 972.
        const float cell = (float)w / (float)(n + 2);
        quad(c, 0, h - bar, w, bar, zv->colour[ZC_NAV_BAR_BG]);
        quad(c, 0, h - bar, w, (int)m.divider_width, zv->colour[ZC_NAV_DIVIDER]);
        const float y = (float)(h - bar);
        icon(c, zv->icons[ZIVA_ICON_TAB_BACK], (float)(int)(cell * 0.5f - (float)isz * 0.5f), y,
             m.icon_size, tab_colour(zv, zv->back_tab.on, false));
        icon(c, zv->icons[ZIVA_ICON_TAB_RESUME],
             (float)(int)(((float)n + 1.5f) * cell - (float)isz * 0.5f), y, m.icon_size,
             tab_colour(zv, zv->resume_tab.on, false));
        const int cw = (int)(cell + 0.5f);
        for (unsigned i = 0; i < n; i++)
        {
            const float *col = tab_colour(zv, zv->tabs[i].on, true);
            icon(c, zv->icons[zv->tabs[i].icon], ((float)i + 1.5f) * cell - (float)isz * 0.5f, y,
                 m.icon_size, col);
            // The marker along the screen's lower edge takes the same colour as the tab's icon, so
            // it changes with the active tab.
            quad(c, cw * (int)(i + 1), h - (int)m.nav_marker_height, cw, (int)m.nav_marker_height,
                 col);
        }
    }
    else if (m.location == ZIVA_NAV_RIGHT)
    {
        const float cell = (float)h / (float)(n + 2);
        quad(c, w - bar, 0, bar, h, zv->colour[ZC_NAV_BAR_BG]);
        quad(c, w - bar, 0, (int)m.divider_width, h, zv->colour[ZC_NAV_DIVIDER]);
        const float x = (float)(w - bar);
        // On the right-hand bar the ends change places: resume is at the top and back at the
        // bottom, while the menu tabs keep their order from top to bottom.
        icon(c, zv->icons[ZIVA_ICON_TAB_RESUME], x, (float)(int)(cell * 0.5f - (float)isz * 0.5f),
             m.icon_size, tab_colour(zv, zv->resume_tab.on, false));
        icon(c, zv->icons[ZIVA_ICON_TAB_BACK], x,
             (float)(int)(((float)n + 1.5f) * cell - (float)isz * 0.5f), m.icon_size,
             tab_colour(zv, zv->back_tab.on, false));
        const int ch = (int)(cell + 0.5f);
        for (unsigned i = 0; i < n; i++)
        {
            const float *col = tab_colour(zv, zv->tabs[i].on, true);
            icon(c, zv->icons[zv->tabs[i].icon], x, ((float)i + 1.5f) * cell - (float)isz * 0.5f,
                 m.icon_size, col);
            quad(c, w - (int)m.nav_marker_height, ch * (int)(i + 1), (int)m.nav_marker_height, ch,
                 col);
        }
    }
}

// Draws a message centred horizontally and around centre_y. The text is wrapped, then measured,
// then drawn, because the box must be known before the first line is placed.
void draw_message_box(const frame_ctx &c, const char *message, float centre_y)
{
    ziva_handle_t *zv = c.zv;
    if (!message || !*message || !zv->font_list.font)
        return;
    const int margin = (int)zv->m.margin;
    // Two margins are kept on each side of the text, matching the four added to the box width
    // below.
    int avail = (int)c.width - 4 * margin;
    if (avail < 1)
        avail = 1;
    const int glyph = zv->font_list.glyph_width > 0 ? zv->font_list.glyph_width : 1;
    char wrapped[ZIVA_WRAP_BUFFER];
    // Each line feed of the text keeps its place: wrap paragraph by paragraph.
    wrapped[0] = '\0';
    {
        char para[ZIVA_WRAP_BUFFER];
        // The paragraphs are cut apart by writing terminators, so this works on a copy and leaves
        // the caller's message intact.
        strlcpy(para, message, sizeof(para));
        char *p = para;
        size_t used = 0;
        while (p)
        {
            char *nl = std::strchr(p, '\n');
            if (nl)
                *nl = '\0';
            char part[ZIVA_WRAP_BUFFER];
            ziva_wrap(zv, part, sizeof(part), p, avail / glyph);
            const size_t n = std::strlen(part);
            // Room is needed for the paragraph, a line feed and the terminator. A paragraph that
            // does not fit is dropped together with everything after it, and what has been
            // gathered so far stays terminated.
            if (used + n + 2 > sizeof(wrapped))
                break;
            if (used)
                wrapped[used++] = '\n';
            // Copies the terminator as well; the next paragraph's line feed overwrites it.
            std::memcpy(wrapped + used, part, n + 1);
            used += n;
            p = nl ? nl + 1 : nullptr;
        }
    }
    unsigned lines = 1;
    int widest = 0;
    {
        char copy[ZIVA_WRAP_BUFFER];
        // Measuring cuts the lines apart too, and the wrapped text is needed whole for drawing
        // afterwards, hence another copy.
        std::memcpy(copy, wrapped, sizeof(copy));
        char *line = copy;
        lines = 0;
        while (line)
        {
            char *nl = std::strchr(line, '\n');
            if (nl)
                *nl = '\0';
            const int lw = text_width(&zv->font_list, line);
            if (lw > widest)
                widest = lw;
            lines++;
            line = nl ? nl + 1 : nullptr;
        }
    }
    const int lh = zv->font_list.line_height;
    const int box_w = widest + 4 * margin, box_h = (int)lines * lh + 4 * margin;
    // Three lines of 30 around 540 start at 495. With a margin of 20 the box begins at 455 and is
    // 170 high, so it is centred on 540 as well.
    const float top = centre_y - (float)((int)lines * lh) / 2.0f;
    float col[16];
    std::memcpy(col, zv->colour[ZC_SURFACE_BG], sizeof(col));
    // The box follows the transition's fade and replaces whatever alpha the surface colour had.
    for (int v = 0; v < 4; v++)
        col[v * 4 + 3] = zv->transition_alpha;
    quad(c, (int)c.width / 2 - box_w / 2, (int)(top - 2.0f * (float)margin), box_w, box_h, col);
    char *line = wrapped;
    unsigned i = 0;
    while (line)
    {
        char *nl = std::strchr(line, '\n');
        if (nl)
            *nl = '\0';
        // The lines share one left edge, chosen so that the widest of them is centred.
        text(c, &zv->font_list, line, (float)c.width / 2.0f - (float)widest / 2.0f,
             top + (float)(i * lh) + (float)zv->font_list.line_ascender, zv->font_colour[ZF_LIST],
             TEXT_ALIGN_LEFT);
        i++;
        line = nl ? nl + 1 : nullptr;
    }
}

} // namespace

void ziva_value_text(ziva_font_t *f, const char *value, int label_width, int margin, bool selected,
                     ziva_value_text_t *out)
{
    out->text[0] = '\0';
    out->shift = 0.0f;
    // A value may take at most half of the label's width less a margin: 280 of 600 with a margin
    // of 20. If this is zero or negative, fit() gives an empty text.
    int field = label_width / 2 - margin;
    settings_t *s = host_settings();
    if (s && s->bools.menu_ticker_smooth && f->font)
    {
        // The pixel ticker: while the text scrolls it fills the field from its left edge; a text
        // that stands still takes only its own width.
        bool scrolling = false;
        unsigned shown = 0;
        const int dx =
            fit(f, out->text, sizeof(out->text), value, field, selected, true, &scrolling, &shown);
        if (scrolling)
            out->shift = (float)(dx + (int)shown - field);
        out->width = scrolling ? field : (int)shown;
        return;
    }
    // The character ticker: a whole number of glyphs, one glyph of room kept.
    const int glyph = f->glyph_width > 0 ? f->glyph_width : 1;
    // A field of 280 with glyphs of 12 holds 23 characters, and one is given up, leaving 22. The
    // tests keep a narrow field from going below 0.
    size_t chars = field > 0 ? (size_t)(field / glyph) : 0;
    chars = chars ? chars - 1 : 0;
    const size_t len = value ? std::strlen(value) : 0;
    // The length counts bytes, which is never less than the number of UTF-8 characters, so a short
    // value reserves little more than it needs.
    if (chars > len)
        chars = len;
    field = (int)(chars + 1) * glyph;
    // Smooth scrolling is ruled out here because the field has been counted in whole characters.
    fit(f, out->text, sizeof(out->text), value, (int)chars * glyph, selected, false);
    const int shown = text_width(f, out->text);
    // A value shown whole and narrower than its field gives the rest back to the label. An empty
    // value ends with width 0, so draw_entry takes no margin for it.
    if (shown < field && value && std::strcmp(out->text, value) == 0)
        field = shown;
    out->width = field;
}

unsigned ziva_battery_icon(unsigned percent, bool charging)
{
    // Charging hides the level. The plain numbers below index the battery icons between the
    // critical and the charging one.
    if (charging)
        return ZIVA_ICON_BATTERY_CHARGING;
    if (percent >= 100)
        return 64;
    if (percent >= 90)
        return 63;
    if (percent >= 80)
        return 62;
    // The steps are uneven and are tested from the top: 75 and 60 both give icon 61, and 55 gives
    // 60.
    if (percent >= 60)
        return 61;
    if (percent >= 50)
        return 60;
    if (percent >= 30)
        return 59;
    // 20 percent still gets the lowest ordinary icon; 19 and below count as critical.
    if (percent > 19)
        return 58;
    return ZIVA_ICON_BATTERY_CRITICAL;
}

void ziva_font_bind(ziva_font_t *f)
{
    // Starts the frame with an empty block, so vertices left from an earlier one are not drawn
    // again.
    f->block.coords.vertices = 0;
    f->usage = 0;
    if (f->font && f->font->renderer && f->font->renderer->bind_block)
        f->font->renderer->bind_block(f->font->renderer_data, &f->block);
}

void ziva_font_unbind(ziva_font_t *f)
{
    // Detaches the handle's block from the renderer, so text drawn with this font after the frame
    // is not collected in it.
    if (f->font && f->font->renderer && f->font->renderer->bind_block)
        f->font->renderer->bind_block(f->font->renderer_data, nullptr);
}

// Draws the text queued so far and empties the block. Called before a layer that has to cover that
// text; the font stays bound and can be used again in the same frame.
void ziva_font_flush(unsigned width, unsigned height, ziva_font_t *f)
{
    if (!f->usage)
        return;
    if (f->font && f->font->renderer && f->font->renderer->flush)
        f->font->renderer->flush(width, height, f->font->renderer_data);
    f->block.coords.vertices = 0;
    f->usage = 0;
}

void ziva_dialog_text(char *out, size_t size, const char *label, const char *typed, bool masked)
{
    if (!out || !size)
        return;
    int n = std::snprintf(out, size, "%s\n", label ? label : "");
    // snprintf returns the length it would have needed. A label of 20 characters in a buffer of 10
    // returns 21, and used becomes 9, the place of the terminator.
    size_t used = n < 0 ? 0 : ((size_t)n < size ? (size_t)n : size - 1);
    const char *p = typed ? typed : "";
    if (!masked)
    {
        std::snprintf(out + used, size - used, "%s", p);
        return;
    }
    // A secret shows one '*' per character, never the text itself.
    while (*p && used + 1 < size)
    {
        const char *before = p;
        utf8_walk(&p);
        // Guarantees progress if the walk does not move, so the loop ends for odd input as well.
        if (p == before)
            p++;
        // One byte per character whatever its encoded length. The loop condition keeps the last
        // byte of the buffer for the terminator.
        out[used++] = '*';
    }
    out[used] = '\0';
}

void ziva_frame(void *data, video_frame_info_t *video_info)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv || !video_info)
        return;
    display_state_t *display = display_state_get();
    if (!display || !display->driver)
        return;
    frame_ctx c{zv, display, video_info->userdata, video_info->width, video_info->height, 0};
    // Returns before fonts are bound or colours faded, so nothing has to be undone on this path.
    if (zv->screensaver_active)
    {
        screensaver_frame(zv->screensaver, video_info, display);
        return;
    }
    const unsigned width = c.width, height = c.height;
    // Set for the menu's drawing and set again with other flags on the last line. Between the two
    // the function has no return.
    video_driver_set_viewport(width, height, true, false);
    ziva_font_bind(&zv->font_title);
    ziva_font_bind(&zv->font_list);
    ziva_font_bind(&zv->font_hint);
    // Must come before the transition colours: a theme applied later would overwrite the faded
    // colours.
    if ((int)video_info->dudarozudi_color_theme != zv->theme_index)
        ziva_theme_apply(zv, (int)video_info->dudarozudi_color_theme);
    zv->transparent_bg = video_info->content_running && video_info->menu_framebuffer_opacity < 1.0f;
    // Changes the colours in the handle itself and is undone near the end. A return added in
    // between would leave them faded for the next frame.
    ziva_transition_colours_apply(zv);

    // Background.
    if (!video_info->content_running && zv->wallpaper)
    {
        float col[16];
        // Every fourth value is an alpha, so the wallpaper keeps its own colours and gets only the
        // opacity from the settings.
        for (int i = 0; i < 16; i++)
            col[i] = (i % 4 == 3) ? video_info->menu_wallpaper_opacity : 1.0f;
        blit(c, zv->wallpaper, 0.0f, 0.0f, width, height, col);
    }
    else
    {
        float col[16];
        std::memcpy(col, zv->colour[ZC_LIST_BG], sizeof(col));
        // Opaque without content; over running content the menu's opacity lets the picture behind
        // show through.
        const float a = video_info->content_running ? video_info->menu_framebuffer_opacity : 1.0f;
        for (int v = 0; v < 4; v++)
            col[v * 4 + 3] = a;
        quad(c, 0, 0, (int)width, (int)height, col);
    }

    const ziva_metrics_t &m = zv->m;
    // Part of the list's width: with a frame of 1920, a navigation bar of 120 and a transition at
    // 0.5, the list is moved by 900.
    c.x_offset = (int)((float)(width - m.nav_bar_width) * zv->transition_x);
    if (zv->landscape_optimization)
    {
        const int h = (int)height - (int)m.nav_bar_height - (int)m.header_height;
        quad(c, c.x_offset, (int)m.header_height, (int)zv->landscape_entry_margin, h,
             zv->colour[ZC_BORDER_SHADOW_LEFT]);
        quad(c, (int)width + c.x_offset - (int)m.nav_bar_width - (int)zv->landscape_entry_margin,
             (int)m.header_height, (int)zv->landscape_entry_margin, h,
             zv->colour[ZC_BORDER_SHADOW_RIGHT]);
    }

    file_list *list = menu_entries_get_selection_buf_ptr();
    const size_t selection = menu_state_get_ptr()->selection_ptr;
    const size_t count = list ? list->size : 0;
    auto visible = [&](size_t i)
    { return i < count && i >= zv->first_visible && i <= zv->last_visible; };
    // Runs before the feedback's alpha and index are read, so the highlight and the entries' text
    // colours agree within the frame.
    ziva_touch_feedback_update(zv, width, height);
    if (zv->touch_feedback_alpha > 0.0f && visible(zv->touch_feedback_index))
    {
        const ziva_node_t *node = ziva_node_at(list, zv->touch_feedback_index);
        if (node)
        {
            float col[16];
            std::memcpy(col, zv->colour[ZC_LIST_HL_BG], sizeof(col));
            for (int v = 0; v < 4; v++)
                col[v * 4 + 3] *= zv->touch_feedback_alpha * zv->transition_alpha;
            highlight(c, node, col);
        }
    }
    // Comes after the touch feedback, so the selection lies on top when both mark the same entry.
    if (visible(selection))
    {
        const ziva_node_t *node = ziva_node_at(list, selection);
        if (node)
            highlight(c, node, zv->colour[ZC_LIST_HL_BG]);
    }
    if (zv->scrollbar.active)
    {
        const float view = (float)height - (float)ziva_bottom_reserved(zv) - (float)m.header_height;
        zv->scrollbar.x = (int)width - (int)zv->landscape_entry_margin - (int)m.nav_bar_width -
                          zv->scrollbar.width + c.x_offset;
        const int a = (int)(view - (float)zv->scrollbar.height - (float)zv->scrollbar.width +
                            (float)m.header_height);
        // The bar moves in proportion to the scroll position and keeps a gap of its own width at
        // both ends. With a view of 800, header of 150, bar 200 high and 10 wide, content of 3200
        // and scroll of 2400, b is 760, but a limits it to 740.
        const int b = (int)(view * zv->scroll_y / zv->content_height) + zv->scrollbar.width +
                      (int)m.header_height;
        zv->scrollbar.y = a < b ? a : b;
    }
    draw_entries(c, list, selection);
    if (zv->view == ZIVA_VIEW_DESKTOP)
    {
        draw_desktop_side_bar(c, list, selection);
        draw_status_bar(c);
    }
    // Drawn after the entries and the desktop bars, so pictures and bar backgrounds do not cover
    // it.
    if (zv->scrollbar.active)
        quad(c, zv->scrollbar.x, zv->scrollbar.y, zv->scrollbar.width, zv->scrollbar.height,
             zv->colour[ZC_SCROLLBAR]);
    // List texts must be on screen before the viewer, header and navigation bar, whose backgrounds
    // hide entries that are partly scrolled beneath them.
    ziva_font_flush(width, height, &zv->font_list);
    ziva_font_flush(width, height, &zv->font_hint);

    draw_fullscreen(c, list, selection);
    // Each bar gets its own limit, taken over its own rows, so an on-screen statistics text beside
    // one bar does not narrow the other.
    draw_header(c, widgets_stats_right_limit(video_info, 0, (int)m.sys_bar_height),
                widgets_stats_right_limit(video_info, (int)m.sys_bar_height, (int)m.header_height));
    draw_nav_bar(c);
    ziva_font_flush(width, height, &zv->font_title);
    // Empties the header's texts before the dialog's fade is drawn, so that the fade dims them
    // too.
    ziva_font_flush(width, height, &zv->font_hint);

    if (menu_input_dialog_get_display_kb())
    {
        quad(c, 0, 0, (int)width, (int)height, zv->colour[ZC_SCREEN_FADE]);
        char msg[ZIVA_MSGBOX_SIZE];
        const char *label = menu_input_dialog_get_label_buffer();
        ziva_dialog_text(msg, sizeof(msg), label, menu_input_dialog_get_buffer(),
                         menu_input_dialog_is_masked());
        // Centred on a quarter of the height, which leaves the lower part of the screen to the
        // keyboard.
        draw_message_box(c, msg, (float)height / 4.0f);
        const char *const *grid = menu_event_get_osk_grid();
        if (grid)
            display_draw_keyboard(display, c.userdata, width, height,
                                  zv->icons[ZIVA_ICON_KEY_HOVER], zv->font_list.font, grid,
                                  (unsigned)menu_event_get_osk_ptr(), zv->font_colour[ZF_LIST]);
        ziva_font_flush(width, height, &zv->font_list);
    }
    if (zv->msgbox[0])
    {
        quad(c, 0, 0, (int)width, (int)height, zv->colour[ZC_SCREEN_FADE]);
        draw_message_box(c, zv->msgbox, (float)height / 2.0f);
        // The message lasts for one frame, so it has to be set again for each frame in which it
        // should show.
        zv->msgbox[0] = '\0';
        ziva_font_flush(width, height, &zv->font_list);
    }
    // Drawn last so that it lies above dialogs and messages. In a window whose mouse is not
    // grabbed the menu draws no cursor of its own.
    if (zv->mouse_show && zv->pointer.type != MENU_POINTER_NONE &&
        (video_info->fullscreen || video_info->input_driver_grab_mouse_state) &&
        video_info->menu_mouse_enable)
        display_draw_cursor(display, c.userdata, width, height, true, white, (float)m.cursor_size,
                            zv->icons[ZIVA_ICON_POINTER], (float)zv->pointer.x,
                            (float)zv->pointer.y, width, height);

    // Undoes the fade applied at the start, so the handle holds the theme's plain colours between
    // frames.
    ziva_transition_colours_restore(zv);
    ziva_font_unbind(&zv->font_title);
    ziva_font_unbind(&zv->font_list);
    ziva_font_unbind(&zv->font_hint);
    video_driver_set_viewport(width, height, false, true);
}
