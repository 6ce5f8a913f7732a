// What bitgui draws into its frame buffer once per menu frame: background, header with title,
// battery and clock, a page of entries with values, switches and check marks, inline thumbnails,
// footer, fullscreen thumbnail, on-screen keyboard, message box and mouse cursor.
#include <cstdio>
#include <cstring>

#include <lists/file_list.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "5_host/commands/command.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/drivers/bitgui/bitgui.h"
#include "6_menu/input/menu_input.h"

// ---- Text helpers ----------------------------------------------------------------------------

size_t bitgui_utf8_len(const char *s)
{
    size_t n = 0;
    for (; s && *s; s++)
        if (((unsigned char)*s & 0xC0) != 0x80)
            n++;
    return n;
}

// Texts longer than their field go through the menu's tickers: with "menu_ticker_smooth" on they
// scroll by pixels (every glyph GW wide; the sub-glyph start goes to *x_offset, to be added to the
// text's x), else by whole characters. Only selected texts move; others are cut with "...".
bool bitgui_fit_text(char *out, size_t out_size, const char *text, unsigned len,
                     unsigned glyph_width, bool selected, unsigned *x_offset)
{
    unsigned offset = 0;
    if (x_offset)
        *x_offset = 0;
    if (!out || !out_size)
        return false;
    out[0] = '\0';
    if (!text || !*text || !len)
        return false;
    const settings_t *s = host_settings();
    const anim_state_t *anim = anim_get_ptr();
    const int type = s ? (int)s->uints.menu_ticker_type : TICKER_TYPE_BOUNCE;
    if (s && s->bools.menu_ticker_smooth && glyph_width)
    {
        unsigned width = 0;
        ticker_smooth_info_t t{};
        t.idx = anim->ticker_pixel_idx;
        t.src_str = text;
        t.spacer = " | ";
        t.dst_str = out;
        t.dst_str_len = out_size;
        t.dst_str_width = &width;
        t.x_offset = &offset;
        t.font = nullptr;
        t.glyph_width = glyph_width;
        t.field_width = len * glyph_width;
        t.font_scale = 1.0f;
        t.type = type;
        t.selected = selected;
        const bool scrolling = ticker_text_smooth(&t);
        if (x_offset)
            *x_offset = offset;
        return scrolling;
    }
    ticker_text_info_t t{};
    t.idx = anim->ticker_idx;
    t.s = out;
    t.s_size = out_size;
    t.str = text;
    t.spacer = " | ";
    t.len = len;
    t.type = type;
    t.selected = selected;
    return ticker_text(&t);
}

unsigned bitgui_value_kind(const char *value, bool checked, bool switch_icons)
{
    if (!value || !*value)
        return checked ? 4 : 0;
    if (!switch_icons)
        return 1;
    auto is = [value](unsigned id)
    {
        const char *t = msg_text_get(id);
        return t && std::strcmp(value, t) == 0;
    };
    if (is(3367) || is(3366))
        return 3;
    if (is(3370) || is(3363))
        return 2;
    return 1;
}

// ---- Message slot and sublabel ---------------------------------------------------------------

void bitgui_render_messagebox(void *data, const char *msg)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    if (!st)
        return;
    std::snprintf(st->msgbox, sizeof(st->msgbox), "%s", msg ? msg : "");
    st->force_redraw = true;
}

void bitgui_sublabel_update(bitgui_state_t *st)
{
    settings_t *s = host_settings();
    st->menu_sublabel[0] = '\0';
    if (!s || !s->bools.menu_show_sublabels)
        return;
    file_list *list = menu_entries_get_selection_buf_ptr();
    const size_t sel = menu_state_get_ptr()->selection_ptr;
    if (!list || sel >= list->size)
        return;
    menu_entry_t entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.sublabel_enabled = true;
    menu_entry_get(&entry, 0, sel, nullptr, true);
    if (!entry.sublabel[0])
        return;
    char piece[1024];
    size_t used = 0;
    const char *p = entry.sublabel;
    while (*p)
    {
        const char *nl = std::strchr(p, '\n');
        size_t n = nl ? (size_t)(nl - p) : std::strlen(p);
        if (n >= sizeof(piece))
            n = sizeof(piece) - 1;
        std::memcpy(piece, p, n);
        piece[n] = '\0';
        string_trim_whitespace(piece);
        if (*piece)
        {
            int w = std::snprintf(st->menu_sublabel + used, sizeof(st->menu_sublabel) - used,
                                  "%s%s", used ? " | " : "", piece);
            if (w < 0)
                break;
            used += (size_t)w;
            if (used >= sizeof(st->menu_sublabel) - 1)
            {
                st->menu_sublabel[sizeof(st->menu_sublabel) - 1] = '\0';
                break;
            }
        }
        if (!nl)
            break;
        p = nl + 1;
    }
}

// ---- Message box -----------------------------------------------------------------------------

static void hline(bitgui_state_t *st, unsigned W, unsigned H, int x0, int x1, int y, uint16_t c)
{
    if (x1 >= x0)
        bitgui_fill_rect_signed(st->frame_buf.data, (int)W, (int)H, x0, y, x1 - x0 + 1, 1, c);
}

static void vline(bitgui_state_t *st, unsigned W, unsigned H, int x, int y0, int y1, uint16_t c)
{
    if (y1 >= y0)
        bitgui_fill_rect_signed(st->frame_buf.data, (int)W, (int)H, x, y0, 1, y1 - y0 + 1, c);
}

static void box_border(bitgui_state_t *st, unsigned W, unsigned H, int x, int y, int bxw, int bxh)
{
    const uint16_t d = st->colors.border_dark, l = st->colors.border_light;
    const bool thick = st->border_thickness;
    auto strip = [&](int sx, int sy, int sw, int sh)
    {
        if (sx < 0 || sy < 0 || sw <= 0 || sh <= 0)
            return;
        bitgui_fill_pattern(st->frame_buf.data, W, H, (unsigned)sx, (unsigned)sy, (unsigned)sw,
                            (unsigned)sh, d, l, thick);
    };
    strip(x, y, bxw - 5, 5);
    strip(x + bxw - 5, y, 5, bxh - 5);
    strip(x + 5, y + bxh - 5, bxw - 5, 5);
    strip(x, y + 5, 5, bxh - 5);
}

void bitgui_draw_messagebox(bitgui_state_t *st, const char *text, unsigned W, unsigned H)
{
    if (!st || !text || !*text || !st->frame_buf.data)
        return;
    const unsigned gw = st->font_width_stride, gh = st->font_height_stride;
    char wrapped[1024];
    word_wrap(wrapped, sizeof(wrapped), text, (int)st->term_width, 100, 100);
    const char *lines[100];
    unsigned count = 0;
    for (char *p = wrapped; *p && count < 100;)
    {
        char *nl = std::strchr(p, '\n');
        if (nl)
            *nl = '\0';
        if (*p)
            lines[count++] = p;
        if (!nl)
            break;
        p = nl + 1;
    }
    if (!count)
        return;
    unsigned longest = 0;
    int bxw = 0;
    for (unsigned i = 0; i < count; i++)
    {
        unsigned len = (unsigned)bitgui_utf8_len(lines[i]);
        if (len > longest)
            longest = len;
        int w = (int)(gw * len) + 15;
        if (w > bxw)
            bxw = w;
    }
    int bxh = (int)(count * gh) + 16;
    int x = ((int)W - bxw) / 2, y = ((int)H - bxh) / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (bxh > (int)H)
        bxh = (int)H;
    if (bxw > 10 && bxh > 10)
        bitgui_fill_pattern(st->frame_buf.data, W, H, (unsigned)x + 5, (unsigned)y + 5,
                            (unsigned)bxw - 10, (unsigned)bxh - 10, st->colors.bg_dark,
                            st->colors.bg_light, st->bg_thickness);
    if (st->shadow_enable)
    {
        const uint16_t s = st->colors.shadow;
        vline(st, W, H, x + 5, y + 5, y + bxh - 1, s);
        hline(st, W, H, x + 5, x + bxw - 1, y + 5, s);
        vline(st, W, H, x + bxw, y + 1, y + bxh, s);
        hline(st, W, H, x + 1, x + bxw, y + bxh, s);
    }
    box_border(st, W, H, x, y, bxw, bxh);
    for (unsigned i = 0; i < count; i++)
    {
        int ly = y + 8 + (int)(i * gh);
        if (ly > (int)H - (int)gh - 10)
            break;
        unsigned len = (unsigned)bitgui_utf8_len(lines[i]);
        int lx = x + 8 + (int)((longest - len) * gw / 2);
        bitgui_blit_text(st, W, lx, ly, lines[i], st->colors.normal, st->colors.shadow);
    }
}

// ---- On-screen keyboard ----------------------------------------------------------------------

struct osk_layout
{
    int kw, kh, ih, txw, bxw, bxh, x, y, tp;
};

static osk_layout osk_geometry(const bitgui_state_t *st, unsigned W, unsigned H)
{
    osk_layout o;
    const int gw = (int)st->font_width_stride, gh = (int)st->font_height_stride;
    o.kw = (int)st->font_width + 16;
    o.kh = (int)st->font_height + 12;
    o.ih = 2 * gh + 25;
    o.txw = gw ? 11 * o.kw / gw : 0;
    o.bxw = 11 * o.kw + 20;
    o.bxh = 4 * o.kh + o.ih + 10;
    o.x = ((int)W - o.bxw) / 2;
    o.y = ((int)H - o.bxh) / 2;
    o.tp = (11 * o.kw - o.txw * gw) / 2 + 10;
    return o;
}

static int osk_symbol(const char *label)
{
    static const struct
    {
        const char *text;
        int symbol;
    } table[] = {{"\xE2\x87\xA6", BITGUI_SYMBOL_BACKSPACE},
                 {"\xE2\x8F\x8E", BITGUI_SYMBOL_ENTER},
                 {"\xE2\x87\xA7", BITGUI_SYMBOL_SHIFT_UP},
                 {"\xE2\x87\xA9", BITGUI_SYMBOL_SHIFT_DOWN},
                 {"\xE2\x8A\x95", BITGUI_SYMBOL_NEXT}};
    for (const auto &row : table)
        if (std::strcmp(label, row.text) == 0)
            return row.symbol;
    return -1;
}

// The typed text as shown: one '*' per character while the dialog edits a secret.
static void osk_typed_text(char *out, size_t size)
{
    const char *typed = menu_input_dialog_get_buffer();
    if (!typed)
        typed = "";
    if (!menu_input_dialog_is_masked())
    {
        std::snprintf(out, size, "%s", typed);
        return;
    }
    size_t n = bitgui_utf8_len(typed);
    if (n > size - 1)
        n = size - 1;
    std::memset(out, '*', n);
    out[n] = '\0';
}

void bitgui_draw_osk(bitgui_state_t *st, unsigned W, unsigned H)
{
    const char *const *grid = menu_event_get_osk_grid();
    // -1 is the keyboard with no key selected yet (it opens that way): drawn without a highlight.
    const int sel = menu_event_get_osk_ptr();
    if (!st || !st->frame_buf.data || sel < -1 || sel > 43 || !grid || !grid[0])
        return;
    const char *label = menu_input_dialog_get_label_buffer();
    if (!label)
        label = "";
    char typed[1024];
    osk_typed_text(typed, sizeof(typed));
    const osk_layout o = osk_geometry(st, W, H);
    if (o.bxw + 2 > (int)W || o.bxh + 2 > (int)H)
    {
        char msg[255];
        std::snprintf(msg, sizeof(msg), "%.126s\n%.126s", label, typed);
        bitgui_draw_messagebox(st, msg, W, H);
        return;
    }
    uint16_t *fb = st->frame_buf.data;
    const int x = o.x, y = o.y, gw = (int)st->font_width_stride, gh = (int)st->font_height_stride;
    bitgui_fill_pattern(fb, W, H, (unsigned)x + 5, (unsigned)y + 5, (unsigned)o.bxw - 10,
                        (unsigned)o.bxh - 10, st->colors.bg_dark, st->colors.bg_light,
                        st->bg_thickness);
    settings_t *s = host_settings();
    if (s && s->bools.bitgui_border_filler_enable)
    {
        if (st->shadow_enable)
        {
            const uint16_t c = st->colors.shadow;
            hline(st, W, H, x + 5, x + o.bxw - 6, y + 5, c);
            vline(st, W, H, x + o.bxw, y + 1, y + o.bxh, c);
            hline(st, W, H, x + 1, x + o.bxw, y + o.bxh, c);
            vline(st, W, H, x + 5, y + 5, y + o.bxh - 6, c);
            hline(st, W, H, x + 5, x + o.bxw - 6, y + o.ih - 5, c);
        }
        box_border(st, W, H, x, y, o.bxw, o.bxh);
        bitgui_fill_pattern(fb, W, H, (unsigned)x + 5, (unsigned)(y + o.ih - 10),
                            (unsigned)o.bxw - 10, 5, st->colors.border_dark,
                            st->colors.border_light, st->border_thickness);
    }
    if (*label)
    {
        char fitted[255];
        unsigned off = 0;
        // A scrolling label fills the whole field, so that it stays inside it.
        const bool scrolling = bitgui_fit_text(fitted, sizeof(fitted), label, (unsigned)o.txw,
                                               (unsigned)gw, true, &off);
        int len = scrolling ? o.txw : (int)bitgui_utf8_len(fitted);
        bitgui_blit_text(st, W, x + o.tp + (o.txw - len) * gw / 2 + (int)off, y + 10, fitted,
                         st->colors.normal, st->colors.shadow);
    }
    const size_t typed_len = bitgui_utf8_len(typed);
    size_t shown = typed_len < (size_t)(o.txw - 1) ? typed_len : (size_t)(o.txw - 1);
    const char *tail = typed;
    for (size_t skip = typed_len - shown; skip > 0 && *tail;)
    {
        tail++;
        while (*tail && ((unsigned char)*tail & 0xC0) == 0x80)
            tail++;
        skip--;
    }
    bitgui_blit_text(st, W, x + o.tp, y + gh + 10, tail, st->colors.hover, st->colors.shadow);
    bitgui_blit_symbol_any(st, W, x + o.tp + (int)shown * gw, y + gh + 10,
                           BITGUI_SYMBOL_TEXT_CURSOR, st->colors.normal, st->colors.shadow);
    for (int j = 0; j < 44; j++)
    {
        const int kx = x + (j % 11) * o.kw, ky = y + o.ih + (j / 11) * o.kh;
        const char *key = grid[j] ? grid[j] : "";
        int symbol = osk_symbol(key);
        if (symbol >= 0)
            bitgui_blit_symbol_any(st, W, kx + 18, ky + 6, (unsigned)symbol, st->colors.normal,
                                   st->colors.shadow);
        else
            bitgui_blit_text(st, W, kx + 18, ky + 6, key, st->colors.normal, st->colors.shadow);
        if (j != sel)
            continue;
        auto outline = [&](int dx, uint16_t c)
        {
            const int l = kx + 12 + dx, r = kx + o.kw + 7 + dx, t = ky + 2 + dx,
                      b = ky + o.kh - 3 + dx;
            hline(st, W, H, l, r, t, c);
            hline(st, W, H, l, r, b, c);
            vline(st, W, H, l, t, b, c);
            vline(st, W, H, r, t, b, c);
        };
        if (st->shadow_enable)
            outline(1, st->colors.shadow);
        outline(0, st->colors.hover);
    }
}

int bitgui_osk_ptr_at_pos(void *data, int px, int py, unsigned, unsigned)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    if (!st)
        return -1;
    unsigned W = 0, H = 0;
    size_t pitch = 0;
    display_get_framebuffer_dims(&W, &H, &pitch);
    const osk_layout o = osk_geometry(st, W, H);
    for (int j = 0; j < 44; j++)
    {
        const int kx = o.x + (j % 11) * o.kw, ky = o.y + o.ih + (j / 11) * o.kh;
        if (kx + 12 < px && px < kx + o.kw + 8 && ky + 2 < py && py < ky + o.kh - 2)
            return j;
    }
    return -1;
}

// ---- The render ------------------------------------------------------------------------------

static void draw_text(bitgui_state_t *st, unsigned W, int x, int y, const char *text,
                      uint16_t color)
{
    bitgui_blit_text(st, W, x, y, text, color, st->colors.shadow);
}

static void draw_header(bitgui_state_t *st, settings_t *s, unsigned W)
{
    const unsigned gw = st->font_width_stride, gh = st->font_height_stride;
    const int tx = (int)st->term_start_x, txe = tx + (int)(st->term_width * gw),
              hy = (int)st->term_start_y - (int)gh;
    unsigned bw = 0;
    if (s->bools.menu_battery_level_enable)
    {
        char text[12] = "";
        menu_battery_t battery{};
        battery.s = text;
        battery.len = sizeof(text);
        menu_battery_text_update(&battery);
        const unsigned percent = battery.percent;
        const bool charging = battery.charging;
        if (battery.battery_enabled && *text)
        {
            const unsigned n = (unsigned)std::strlen(text);
            unsigned symbol = charging       ? BITGUI_SYMBOL_CHARGING
                              : percent > 80 ? BITGUI_SYMBOL_BATTERY_100
                              : percent > 60 ? BITGUI_SYMBOL_BATTERY_80
                              : percent > 40 ? BITGUI_SYMBOL_BATTERY_60
                              : percent > 20 ? BITGUI_SYMBOL_BATTERY_40
                                             : BITGUI_SYMBOL_BATTERY_20;
            const uint16_t color = (percent > 20 || charging) ? st->colors.title : st->colors.hover;
            text[n - 1] = '\0';
            bitgui_blit_symbol_any(st, W, txe - (int)(n * gw) - 6, hy, symbol, color,
                                   st->colors.shadow);
            draw_text(st, W, txe - (int)(n * gw) + (int)gw, hy, text, color);
            bw = n + 3;
        }
    }
    const unsigned reserve = 5 + (bw > 5 ? bw : 5);
    const unsigned tl = st->term_width > reserve ? st->term_width - reserve : 0;
    char title[255];
    unsigned off = 0;
    const bool scrolling =
        bitgui_fit_text(title, sizeof(title), st->menu_title, tl, gw, true, &off);
    bitgui_upper_text(title);
    // A scrolling title fills its whole field, whatever part of a glyph shows at its ends.
    const unsigned len = scrolling ? tl : (unsigned)bitgui_utf8_len(title);
    int x = tx + ((int)st->term_width - (int)len) * (int)gw / 2 + (int)off;
    if (bw > 5 && (int)len > (int)st->term_width - 2 * (int)bw)
        x -= (int)((bw - 5) * gw / 2);
    draw_text(st, W, x, hy, title, st->colors.title);
}

static bool row_overlaps(unsigned r, unsigned th, unsigned sr, bool right, bool left)
{
    if (th % 2 == 0)
        return (right && r <= sr) || (left && r > sr);
    return (right && r < sr) || (left && r > sr) || ((right || left) && r == sr);
}

static void draw_entries(bitgui_state_t *st, settings_t *s, unsigned W, size_t start, size_t end,
                         bool thumbs, bool right_shown, bool left_shown, unsigned twd)
{
    menu_state_t *ms = menu_state_get_ptr();
    const unsigned gw = st->font_width_stride, gh = st->font_height_stride, th = st->term_height;
    const int tx = (int)st->term_start_x, txe = tx + (int)(st->term_width * gw);
    const unsigned sr = (unsigned)((float)th * 0.5f + 0.5f) - 1;
    int y = (int)st->term_start_y;
    for (size_t i = start; i < end; i++, y += (int)gh)
    {
        const bool selected = i == ms->selection_ptr;
        if (i > ms->selection_ptr + 100)
            continue;
        const uint16_t color = selected ? st->colors.hover : st->colors.normal;
        menu_entry_t entry;
        std::memset(&entry, 0, sizeof(entry));
        entry.path_enabled = entry.label_enabled = entry.rich_label_enabled = entry.value_enabled =
            true;
        menu_entry_get(&entry, 0, i, nullptr, true);
        const char *value = entry.password_value[0] ? entry.password_value : entry.value;

        int lbw = (int)st->term_width - 3;
        if (thumbs)
        {
            const unsigned r = s->bools.bitgui_swap_thumbnails ? (unsigned)(th - 1 + start - i)
                                                               : (unsigned)(i - start);
            const bool overlap = row_overlaps(r, th, sr, right_shown, left_shown);
            lbw -= (int)((overlap ? twd : 0) / gw + 1);
        }
        const unsigned kind = bitgui_value_kind(value, entry.checked, s->bools.bitgui_switch_icons);
        unsigned vwd = 0;
        if (kind == 1)
        {
            vwd = s->bools.menu_bitgui_full_width_layout ? (unsigned)bitgui_utf8_len(value)
                                                         : entry.spacing;
            if (vwd > st->value_maxlen)
                vwd = st->value_maxlen;
        }
        else if (kind == 2 || kind == 3)
            vwd = s->bools.menu_bitgui_full_width_layout
                      ? 3
                      : (st->value_maxlen < 19 ? st->value_maxlen : 19);
        if (kind >= 1 && kind <= 3)
            lbw -= (int)vwd + 2;
        if (lbw < 0)
            lbw = 0;

        char text[255];
        unsigned off = 0;
        bitgui_fit_text(text, sizeof(text), entry.rich_label[0] ? entry.rich_label : entry.path,
                        (unsigned)lbw, gw, selected, &off);
        draw_text(st, W, tx + 2 * (int)gw + (int)off, y, text, color);
        if (kind == 1)
        {
            bitgui_fit_text(text, sizeof(text), value, vwd, gw, selected, &off);
            draw_text(st, W, txe - (int)((vwd + 1) * gw) + (int)off, y, text, color);
        }
        else if (kind == 2 || kind == 3)
        {
            const int x0 = s->bools.menu_bitgui_full_width_layout ? txe - (int)gw - 18
                                                                  : txe - (int)((vwd + 1) * gw);
            const unsigned first =
                kind == 2 ? BITGUI_SYMBOL_SWITCH_ON_LEFT : BITGUI_SYMBOL_SWITCH_OFF_LEFT;
            for (unsigned k = 0; k < 3; k++)
                bitgui_blit_symbol_any(st, W, x0 + 1 + (int)k * 5, y, first + k, color,
                                       st->colors.shadow);
        }
        else if (kind == 4)
            bitgui_blit_symbol_any(st, W, tx + (int)gw, y, BITGUI_SYMBOL_CHECKMARK, color,
                                   st->colors.shadow);
        if (selected)
            draw_text(st, W, tx, y, ">", color);
    }
}

static void draw_footer(bitgui_state_t *st, settings_t *s, unsigned W)
{
    const unsigned gw = st->font_width_stride, gh = st->font_height_stride;
    const int tx = (int)st->term_start_x, txe = tx + (int)(st->term_width * gw);
    const int fy = (int)(st->term_start_y + st->term_height * gh + 2);
    const unsigned ftw = st->term_width > 8 ? st->term_width - 8 : 0;
    unsigned off = 0;
    if (s->bools.menu_show_sublabels && st->menu_sublabel[0])
    {
        char text[1024];
        bitgui_fit_text(text, sizeof(text), st->menu_sublabel, ftw, gw, true, &off);
        draw_text(st, W, tx + (int)gw + (int)off, fy, text, st->colors.hover);
    }
    else if (s->bools.menu_core_enable)
    {
        char line[64];
        const core_system_t *sys = core_system_get();
        const char *name = sys && sys->info.library_name && *sys->info.library_name
                               ? sys->info.library_name
                               : msg_text_get(3388);
        const char *version = sys ? sys->info.library_version : nullptr;
        if (version && *version)
            std::snprintf(line, sizeof(line), "%s%s - %s (%s)", QUORVANE_VERSION, "", name,
                          version);
        else
            std::snprintf(line, sizeof(line), "%s%s - %s", QUORVANE_VERSION, "", name);
        char text[64];
        bitgui_fit_text(text, sizeof(text), line, ftw, gw, true, &off);
        draw_text(st, W, tx + (int)gw + (int)off, fy, text, st->colors.hover);
    }
    if (s->bools.menu_timedate_enable)
    {
        char clock[16] = "";
        menu_datetime_t datetime{};
        datetime.s = clock;
        datetime.len = sizeof(clock);
        datetime.time_mode = 15;
        menu_clock_text_update(&datetime);
        draw_text(st, W, txe - 5 * (int)gw, fy, clock, st->colors.hover);
    }
}

static void draw_cursor(bitgui_state_t *st, unsigned W, unsigned H)
{
    const int px = st->pointer.x, py = st->pointer.y;
    // Limits are unsigned: a bar whose start lies off the top or left edge is not drawn.
    if (px - 5 >= 0)
        bitgui_fill_rect(st->frame_buf.data, W, H, (unsigned)(px - 5), (unsigned)py, 11, 1,
                         st->colors.normal);
    if (py - 5 >= 0)
        bitgui_fill_rect(st->frame_buf.data, W, H, (unsigned)px, (unsigned)(py - 5), 1, 11,
                         st->colors.normal);
}

void bitgui_render(void *data, unsigned, unsigned, bool is_idle)
{
    bitgui_state_t *st = (bitgui_state_t *)data;
    settings_t *s = host_settings();
    if (!st || !s || !st->frame_buf.data)
        return;
    menu_state_t *ms = menu_state_get_ptr();
    if (st->aspect_apply_pending)
    {
        command_dispatch(COMMAND_VIDEO_SET_ASPECT_RATIO, nullptr);
        st->aspect_apply_pending = false;
    }
    if (st->reinit_pending)
    {
        ms->entries_need_refresh = true;
        ms->prevent_populate = true;
        st->force_redraw = true;
        st->reinit_pending = false;
        return;
    }
    const bool osk_open = menu_input_dialog_get_display_kb();
    if (!st->force_redraw)
    {
        if (ms->entries_need_refresh && !ms->entries_nonblocking_refresh && !ms->msg_force)
            return;
        if (!osk_open && !st->osk_was_open &&
            (is_idle || (!display_get_redraw_pending() && !display_get_ticker_active() &&
                         !ms->framebuffer_dirty)))
            return;
    }
    st->osk_was_open = osk_open;
    unsigned W = 0, H = 0;
    size_t pitch = 0;
    display_get_framebuffer_dims(&W, &H, &pitch);
    if (W != st->frame_buf.width || H != st->frame_buf.height)
        return;

    if (st->bg_modified || W != st->last_width || H != st->last_height)
    {
        bitgui_background_prepare(st, W, H, pitch);
        if ((W != st->last_width || H != st->last_height) && st->particle_effect)
            bitgui_particles_init(st, W, H);
        st->last_width = W;
        st->last_height = H;
        st->bg_modified = false;
    }
    ms->framebuffer_dirty = true;
    display_set_redraw_pending(false);
    display_set_ticker_active(false);
    st->force_redraw = false;

    // Scrolling.
    const size_t n = menu_entries_get_size(), th = st->term_height, gh = st->font_height_stride;
    size_t start = ms->begin;
    if (n > th && start > n - th)
        start = n - th;
    const bool fullscreen = bitgui_fullscreen_shown(st);
    if (st->pointer.type != 0 && st->pointer.pressed && !fullscreen)
    {
        if (st->pointer.y > (int)st->term_start_y)
            menu_input_set_pointer_item((size_t)(st->pointer.y - (int)st->term_start_y) / gh +
                                        start);
        if (st->pointer.dragged && n > th)
        {
            long off = (long)st->scroll_y - st->pointer.dy, hi = (long)(gh * (n - th));
            off = off < 0 ? 0 : off > hi ? hi : off;
            st->scroll_y = (int16_t)off;
            start = (size_t)off / gh;
        }
    }
    const size_t end = start + th < n ? start + th : n;
    if (n <= th)
        start = 0;
    ms->begin = start;

    bitgui_blit_background(st, W, H, pitch);
    if (st->particle_effect)
        bitgui_particles_update(st, W, H);

    if (!st->screensaver_active)
    {
        if (osk_open)
            bitgui_draw_osk(st, W, H);
        else if (fullscreen)
        {
            bitgui_draw_fullscreen_thumbnail(st, W, H);
            const thumbnail_path_data_t *d = st->thumbnail_path_data;
            if (d && *d->label && st->term_width > 10)
            {
                const unsigned gw = st->font_width_stride;
                char label[255];
                unsigned off = 0;
                const bool scrolling = bitgui_fit_text(label, sizeof(label), d->label,
                                                       st->term_width - 10, gw, true, &off);
                const int lwp =
                    (int)((scrolling ? st->term_width - 10 : bitgui_utf8_len(label)) * gw);
                const int x = (int)st->term_start_x + ((int)(st->term_width * gw) - lwp) / 2;
                if (x >= 5)
                    bitgui_fill_pattern(st->frame_buf.data, W, H, (unsigned)(x - 5), 0,
                                        (unsigned)(lwp + 10), gh, st->colors.bg_dark,
                                        st->colors.bg_light, st->bg_thickness);
                draw_text(st, W, x + (int)off, 0, label, st->colors.hover);
            }
        }
        else
        {
            const bool thumbs = st->is_playlist && s->bools.bitgui_inline_thumbnails;
            const bool right_shown = thumbs && st->entry_has_thumbnail &&
                                     (st->thumbnail.valid || st->thumbnail_queue_size > 0);
            const bool left_shown = thumbs && st->entry_has_left_thumbnail &&
                                    (st->left_thumbnail.valid || st->left_thumbnail_queue_size > 0);
            unsigned twd = 0;
            if (st->thumbnail.valid)
                twd = st->thumbnail.width;
            if (st->left_thumbnail.valid && st->left_thumbnail.width > twd)
                twd = st->left_thumbnail.width;
            if ((st->entry_has_thumbnail && st->thumbnail_queue_size > 0) ||
                (st->entry_has_left_thumbnail && st->left_thumbnail_queue_size > 0))
                twd = st->thumb_max_width;
            draw_header(st, s, W);
            draw_entries(st, s, W, start, end, thumbs, right_shown, left_shown, twd);
            if (right_shown)
                bitgui_draw_mini_thumbnail(st, &st->thumbnail, 0, W, H);
            if (left_shown)
                bitgui_draw_mini_thumbnail(st, &st->left_thumbnail, 1, W, H);
            draw_footer(st, s, W);
        }
        if (st->msgbox[0])
        {
            bitgui_draw_messagebox(st, st->msgbox, W, H);
            st->msgbox[0] = '\0';
            st->force_redraw = true;
        }
        if (st->mouse_show && s->bools.video_fullscreen && s->bools.menu_mouse_enable)
            draw_cursor(st, W, H);
    }
}
