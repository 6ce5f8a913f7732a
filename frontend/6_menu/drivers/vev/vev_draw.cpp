// vev: one menu frame: background, title and core line, battery and clock, the back arrow,
// the tab row, the old and current lists with their icons and texts, the message box and
// keyboard dialog, and the mouse cursor.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include <encodings/utf.h>
#include <file/file_path.h>
#include <string/stdstring.h>

#include "6_menu/drivers/vev/vev.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "3_core/core_impl.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/drawing/menu_ticker.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "4_platform/gfx/widgets/gfx_widgets.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_screensaver.h"
#include "6_menu/menu_state.h"

static const char *const kVersion = QUORVANE_VERSION;

// The alphas of g_white are rewritten in each frame, so its users set them first or work on a
// copy. g_black is only ever copied and stays opaque.
static float g_white[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
static float g_black[16] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};

static void set_alpha(float *c, float a)
{
    // The alphas of the four corners are floats 3, 7, 11 and 15.
    for (int i = 0; i < 4; i++)
        c[i * 4 + 3] = a;
}

// Packs the user's font colour as red, green, blue and alpha from the highest byte down. White at
// alpha 0.5 gives 0xFFFFFF7F, as 127.5 is cut to 127.
uint32_t vev_text_color(float alpha)
{
    settings_t *s = host_settings();
    uint32_t r = s ? s->uints.menu_font_color_red : 255,
             g = s ? s->uints.menu_font_color_green : 255,
             b = s ? s->uints.menu_font_color_blue : 255;
    // The clamp protects the packing: alpha 1.5 would become 382, which no longer fits in eight
    // bits and would spill into blue, and a negative float has no defined unsigned value.
    if (alpha < 0)
        alpha = 0;
    if (alpha > 1)
        alpha = 1;
    uint32_t a = (uint32_t)(alpha * 255.0f);
    return (r & 0xFF) << 24 | (g & 0xFF) << 16 | (b & 0xFF) << 8 | a;
}

// Builds the label, a line break and the typed text, which draw_message_box later splits into
// lines. With masking on, the label "PIN" and the input "ab" give PIN and, below it, two stars.
// Text too long for out is cut.
void vev_dialog_text(char *out, size_t size, const char *label, const char *typed, bool masked)
{
    if (!out || !size)
        return;
    std::string text = label ? label : "";
    text += '\n';
    if (masked)
    {
        // One '*' per character, never the text itself.
        const char *p = typed ? typed : "";
        while (*p)
        {
            const char *before = p;
            utf8_walk(&p);
            // If the walk doesn't advance, one byte is skipped by hand, so the loop ends for any
            // input.
            if (p == before)
                p++;
            text += '*';
        }
    }
    else if (typed)
        text += typed;
    strlcpy(out, text.c_str(), size);
}

// What stays the same during one frame. vev_frame builds it on its stack and the drawing functions
// borrow it, so neither it nor its pointers may be kept after the frame.
struct vev_frame_ctx
{
    vev_state_t *vev;
    void *userdata;
    display_state_t *display;
    unsigned width;
    unsigned height;
    bool shadows;
};

// Measuring and drawing both go through this choice, so widths match the font really used when
// vev's own font isn't loaded.
static font_handle_t *font_or_osd(font_handle_t *f)
{
    return f ? f : font_driver_get_osd();
}

static void draw_text(const vev_frame_ctx &c, font_handle_t *font, const char *text, float x,
                      float y, int align, float alpha)
{
    if (!text || !*text)
        return;
    uint32_t color = vev_text_color(alpha);
    // Alphas below 1/255 are cut to 0, and such invisible text costs no draw.
    if ((color & 0xFF) == 0)
        return;
    video_driver_draw_text(font_or_osd(font), text, x, y, c.width, c.height, color, align, 1.0f,
                           c.shadows, c.vev->layout.shadow_offset, false);
}

// Takes y downwards from the top of the screen, as the layout counts it, and turns it round for
// the display layer: at height 720, y = 100 becomes 620.
static void draw_icon(const vev_frame_ctx &c, int size, const float *matrix, uintptr_t texture,
                      float x, float y, float scale, const float *color)
{
    const display_driver_interface *d = c.display->driver;
    if (!d || !d->draw || !texture)
        return;
    // Skips icons that are off the screen. On the left this already happens past half the width:
    // an icon of size 64 is dropped once x is below -32.
    if (x < -(float)size / 2 || x > (float)c.width || y < (float)size / 2 ||
        y > (float)(c.height + size))
        return;
    display_coords coords = {nullptr, color, nullptr, nullptr, 4};
    display_draw_record draw = {};
    draw.width = (unsigned)size;
    draw.height = (unsigned)size;
    draw.coords = &coords;
    draw.matrix_data = matrix;
    draw.texture = texture;
    draw.vertex_count = 4;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    draw.scale_factor = scale;
    if (c.shadows)
    {
        // The shadow goes first so that the icon covers it. Its strength follows the icon's own
        // alpha, which is why color must have its alpha set before the call, and lets both fade
        // together.
        float shadow[16];
        std::memcpy(shadow, g_black, sizeof(shadow));
        set_alpha(shadow, 0.35f * color[3]);
        coords.color = shadow;
        draw.x = x + c.vev->layout.shadow_offset;
        draw.y = (float)c.height - y - c.vev->layout.shadow_offset;
        d->draw(&draw, c.userdata, c.width, c.height);
        // Both draws read the same coords, so the icon's colour has to be put back before the
        // second one.
        coords.color = color;
    }
    draw.x = x;
    draw.y = (float)c.height - y;
    d->draw(&draw, c.userdata, c.width, c.height);
}

// The angle stays 0: the matrix is used here only to scale an icon around its centre.
static void rotate(const vev_frame_ctx &c, float *matrix, float scale)
{
    display_rotate_record r{matrix, 0.0f, scale, scale, 1.0f, true};
    display_rotate_z(c.display, &r, c.userdata);
}

static const float *matrix_or_null(const vev_frame_ctx &c, const float *m)
{
    // Drivers that do the transform themselves get no matrix; the scale reaches them in the draw
    // record's scale_factor.
    return c.display->driver && c.display->driver->handles_transform ? nullptr : m;
}

// These values only name the kind of entry, so draw_entry doesn't print them. The whole text must
// match: "(FILE)" is hidden, a longer text containing it is shown.
static bool value_hidden(const char *v)
{
    static const char *const tags[] = {"(PRESET)", "(SHADER)", "(COMP)", "(CORE)",
                                       "(MOVIE)",  "(MUSIC)",  "(DIR)",  "(VDB)",
                                       "(CURSOR)", "(CFILE)",  "(FILE)", "(IMAGE)"};
    if (std::strcmp(v, "...") == 0)
        return true;
    for (const char *t : tags)
        if (std::strcmp(v, t) == 0)
            return true;
    return false;
}

// A text cut or scrolled to its field: by characters, or smoothly by pixels with the main font
// (the scroll offset then goes to x_offset). Only the selected entry's texts scroll.
static void run_ticker(vev_state_t *vev, bool smooth, const char *text, unsigned chars,
                       unsigned field_px, bool selected, char *out, size_t out_size,
                       unsigned *x_offset)
{
    settings_t *s = host_settings();
    // The two ways of scrolling run on different counters: ticker_pixel_idx moves by pixels and
    // ticker_idx by characters.
    const anim_state_t *anim = anim_get_ptr();
    *x_offset = 0;
    if (smooth)
    {
        unsigned width = 0;
        ticker_smooth_info_t t{};
        t.idx = anim->ticker_pixel_idx;
        t.src_str = text;
        t.dst_str = out;
        t.dst_str_len = out_size;
        t.dst_str_width = &width;
        t.x_offset = x_offset;
        t.font = font_or_osd(vev->font);
        // Half the font size is the assumed width of a character, the same estimate with which
        // draw_entry turns a number of characters into field_px.
        t.glyph_width = (unsigned)(vev->layout.font_size / 2);
        t.field_width = field_px;
        t.font_scale = 1.0f;
        t.type = (int)s->uints.menu_ticker_type;
        t.selected = selected;
        // The tickers return true when the text doesn't fit and is moving, and the flag passes
        // that on to the display layer.
        if (ticker_text_smooth(&t))
            display_set_ticker_active(true);
        return;
    }
    ticker_text_info_t t{};
    t.idx = anim->ticker_idx;
    t.s = out;
    t.s_size = out_size;
    t.str = text;
    t.len = chars;
    t.type = (int)s->uints.menu_ticker_type;
    t.selected = selected;
    if (ticker_text(&t))
        display_set_ticker_active(true);
}

// The selected entry's sublabel scrolled by pixel lines within the room above the next entry:
// the block moves up a little every frame, with the line leaving at the top and the one coming in
// at the bottom faded.
static void draw_sublabel_smooth(const vev_frame_ctx &c, const char *sublabel, unsigned chars,
                                 float x, float y, float alpha)
{
    vev_state_t *vev = c.vev;
    const vev_layout_t &l = vev->layout;
    settings_t *s = host_settings();
    // The text starts 3.5 label margins below the row's own position (sy in draw_entry), so that
    // much is taken off the room down to the next row.
    const float height =
        (l.under_item_offset + 1.0f - l.active_item_factor) * l.icon_spacing_vertical -
        3.5f * l.margins_label_top - l.under_item_offset;
    // Assumes 0.6 of the font size per character: 60 characters at size 20 give 720 pixels.
    const float width = l.font2_size * 0.6f * (float)chars;
    // Small windows can leave no room at all. Stopping here also keeps a negative height from
    // being converted to unsigned below.
    if (height < 1.0f || width < 1.0f)
        return;
    char block[2048], top[512], bottom[512];
    // If the ticker writes nothing, these stay empty and draw_text skips them.
    block[0] = top[0] = bottom[0] = '\0';
    float y_offset = 0, top_y = 0, top_alpha = 0, bottom_y = 0, bottom_alpha = 0;
    ticker_line_smooth_info_t t{};
    t.idx = anim_get_ptr()->ticker_pixel_line_idx;
    t.font = font_or_osd(vev->font2);
    t.src_str = sublabel;
    t.y_offset = &y_offset;
    t.dst_str = block;
    t.dst_str_len = sizeof(block);
    t.top_fade_str = top;
    t.top_fade_str_len = sizeof(top);
    t.top_fade_y_offset = &top_y;
    t.top_fade_alpha = &top_alpha;
    t.bottom_fade_str = bottom;
    t.bottom_fade_str_len = sizeof(bottom);
    t.bottom_fade_y_offset = &bottom_y;
    t.bottom_fade_alpha = &bottom_alpha;
    t.field_width = (unsigned)width;
    t.field_height = (unsigned)height;
    t.font_scale = 1.0f;
    t.type = (int)s->uints.menu_ticker_type;
    t.fade_enabled = true;
    if (ticker_line_smooth(&t))
        display_set_ticker_active(true);
    // The three parts share one origin and differ in their offset. The leaving and entering lines
    // multiply their fade with the entry's alpha, so they also vanish when the menu fades.
    draw_text(c, vev->font2, block, x, y + y_offset, TEXT_ALIGN_LEFT, alpha);
    draw_text(c, vev->font2, top, x, y + top_y, TEXT_ALIGN_LEFT, alpha * top_alpha);
    draw_text(c, vev->font2, bottom, x, y + bottom_y, TEXT_ALIGN_LEFT, alpha * bottom_alpha);
}

// Draws entry i; -1 when it lies below the screen.
static int draw_entry(const vev_frame_ctx &c, file_list *list, size_t i, size_t current,
                      const vev_entry_node_t *playlist_node, const float *plain_matrix)
{
    // Works out the row's position, fetches the entry, sizes its fields and then draws sublabel,
    // index, label, value, icon and switch. Rows above the screen or off to the side return 0, so
    // the caller goes on; a row below it returns -1 and ends the list, because later rows lie
    // lower still.
    vev_state_t *vev = c.vev;
    settings_t *s = host_settings();
    const vev_layout_t &l = vev->layout;
    vev_entry_node_t *node = (vev_entry_node_t *)list->list[i].userdata;
    // A row without a node has no position yet and is passed over.
    if (!node)
        return 0;
    const float isz = (float)vev->icon_size;
    float y0 = l.margins_screen_top + node->y + isz / 2;
    if (y0 < isz / 2)
        return 0;
    if (y0 > (float)c.height + isz)
        return -1;
    float x0 = l.margins_screen_left + node->x + l.icon_spacing_horizontal - isz / 2;
    if (x0 < -isz / 2 || x0 > (float)c.width)
        return 0;

    menu_entry_t entry{};
    entry.path_enabled = entry.label_enabled = entry.rich_label_enabled = entry.value_enabled =
        true;
    const bool selected = i == current;
    // Only the selected row shows a sublabel, so the others don't ask for one.
    entry.sublabel_enabled = selected;
    menu_entry_get(&entry, 0, i, list, true);
    char label[255];
    strlcpy(label, *entry.rich_label ? entry.rich_label : entry.path, sizeof(label));
    // Entries of type 8 are shown by bare file name: "/lists/Puzzle.vpl" becomes "Puzzle".
    if (entry.type == 8)
    {
        strlcpy(label, path_basename(entry.path), sizeof(label));
        path_remove_extension(label);
    }
    // When an entry has a password text, that is drawn instead of the value itself.
    const char *value = *entry.password_value ? entry.password_value : entry.value;

    uintptr_t switch_icon = 0;
    bool draw_value = true;
    // Two texts stand for off and two for on. They become a switch picture, and the text is drawn
    // only if the theme has no texture for it.
    if (!std::strcmp(value, msg_text_get(3367)) || !std::strcmp(value, msg_text_get(3366)))
    {
        switch_icon = vev->textures[VEV_ICON_SWITCH_OFF];
        draw_value = !switch_icon;
    }
    else if (!std::strcmp(value, msg_text_get(3370)) || !std::strcmp(value, msg_text_get(3363)))
    {
        switch_icon = vev->textures[VEV_ICON_SWITCH_ON];
        draw_value = !switch_icon;
    }
    else if (value_hidden(value))
        draw_value = false;

    float m0 = vev_scale_modifier(0), m1 = vev_scale_modifier(1), m2 = vev_scale_modifier(2),
          m3 = vev_scale_modifier(3), m6 = vev_scale_modifier(6);
    // Characters that fit in a line of the label (W) and of the sublabel (S).
    unsigned W, S;
    // An entry with a value gets the shortest label, since the value is drawn to its right.
    // Without a value and with no thumbnail in the way the label gets the longest field, otherwise
    // something between.
    if (*value)
    {
        W = (unsigned)(35 * m0);
        S = (unsigned)(45 * m3);
    }
    else if (vev->savestate_thumbnail.status != THUMBNAIL_STATUS_AVAILABLE && vev->use_ps3_layout &&
             (!vev_thumbnail_side_enabled(vev, 0) ||
              (vev->right_thumbnail.status != THUMBNAIL_STATUS_PENDING &&
               vev->right_thumbnail.status != THUMBNAIL_STATUS_AVAILABLE)) &&
             (!vev_thumbnail_side_enabled(vev, 1) || !s->bools.vev_vertical_thumbnails))
    {
        W = (unsigned)(70 * m2);
        S = (unsigned)(60 * m3);
    }
    else
    {
        W = (unsigned)(40 * m1);
        S = (unsigned)(50 * m3);
        unsigned scale = s->uints.menu_vev_thumbnail_scale_factor;
        // A smaller thumbnail leaves more room for text. At scale 50 with modifiers of 1, the
        // label grows from 40 to 47 characters (7.5 cut to 7) and the sublabel from 50 to 55; from
        // 100 on nothing is added.
        if (scale <= 99)
        {
            W += (unsigned)((1.0f - scale / 100.0f) * 15 * m1);
            S += (unsigned)((1.0f - scale / 100.0f) * 10 * m3);
        }
    }

    const anim_state_t *anim = anim_get_ptr();
    const bool smooth = s->bools.menu_ticker_smooth;
    char ticker[512];
    ticker[0] = '\0';
    unsigned label_offset_x = 0;
    // Both widths are passed because the setting decides which one counts. With 47 characters at
    // font size 32, the smooth ticker gets 47 * 32 / 2 = 752 pixels.
    run_ticker(vev, smooth, label, W, (unsigned)((float)W * l.font_size / 2), selected, ticker,
               sizeof(ticker), &label_offset_x);

    // The smaller alpha wins, so a row can't be more visible than the menu while either of them
    // fades.
    float alpha = std::min(vev->alpha, node->label_alpha);
    float label_offset = l.margins_label_top;
    // In windows of 320 by 240 or less the sublabel is left out and the label keeps its normal
    // height.
    if (selected && s->bools.menu_show_sublabels && c.width > 320 && c.height > 240 &&
        *entry.sublabel)
    {
        const float sx =
            l.margins_screen_left + node->x + l.icon_spacing_horizontal + l.margins_label_left;
        const float sy = l.margins_screen_top + node->y + 3.5f * l.margins_label_top;
        if (smooth)
            draw_sublabel_smooth(c, entry.sublabel, S, sx, sy, alpha);
        else
        {
            // Without smooth scrolling the sublabel is broken into lines of S characters, four at
            // most at a time.
            char lines[2048];
            ticker_line_info_t tl{};
            tl.idx = anim->ticker_idx;
            tl.str = entry.sublabel;
            tl.s = lines;
            tl.len = sizeof(lines);
            tl.line_len = S;
            tl.max_lines = 4;
            tl.type = (int)s->uints.menu_ticker_type;
            lines[0] = '\0';
            ticker_line(&tl);
            draw_text(c, vev->font2, lines, sx, sy, TEXT_ALIGN_LEFT, alpha);
        }
        // The label moves up by the margin to make room for the sublabel under it.
        label_offset = -l.margins_label_top;
    }
    if (selected && vev->entry_idx_enabled)
    {
        // With vertical thumbnails the index stands left of the selected row's label and moves
        // with the list; otherwise it is fixed in the bottom right corner and fades with the menu
        // only.
        if (s->bools.vev_vertical_thumbnails)
            draw_text(c, vev->font, vev->entry_index_str,
                      l.margins_screen_left + node->x + l.icon_spacing_horizontal -
                          l.margins_label_left,
                      l.icon_spacing_vertical * l.active_item_factor + l.margins_label_top +
                          l.margins_screen_top,
                      TEXT_ALIGN_RIGHT, alpha);
        else
            draw_text(c, vev->font, vev->entry_index_str, (float)c.width - l.margins_title_left / 4,
                      (float)c.height - l.margins_title_bottom / 4, TEXT_ALIGN_RIGHT,
                      std::min(vev->alpha, 1.0f));
    }
    draw_text(c, vev->font, ticker,
              (float)label_offset_x + node->x + l.margins_screen_left + l.icon_spacing_horizontal +
                  l.margins_label_left,
              l.margins_screen_top + node->y + label_offset, TEXT_ALIGN_LEFT, alpha);

    if (draw_value && *value)
    {
        char vt[512];
        vt[0] = '\0';
        unsigned value_offset_x = 0;
        run_ticker(vev, smooth, value, (unsigned)(35 * m6), (unsigned)(l.font_size / 2 * 35 * m6),
                   selected, vt, sizeof(vt), &value_offset_x);
        // The value has its own column and height. It ignores label_offset, so it doesn't jump
        // when the label is raised for a sublabel.
        draw_text(c, vev->font, vt,
                  (float)value_offset_x + node->x + l.margins_screen_left +
                      l.icon_spacing_horizontal + l.margins_label_left + l.margins_setting_left,
                  l.margins_screen_top + node->y + l.margins_label_top, TEXT_ALIGN_LEFT, alpha);
    }

    float *color = vev_item_color();
    float ia = std::min(node->alpha, vev->alpha);
    // The tint is shared by all icons and still has the last row's alpha. It is set once here for
    // both the entry's icon and the switch below.
    set_alpha(color, ia);
    // Rows of types 119 to 145 show an icon only while checked, so the current choice stands out
    // by its mark.
    bool dropdown_unchecked = entry.type >= 119 && entry.type <= 145 && !entry.checked;
    if (!vev->assets_missing && ia > 0 && !dropdown_unchecked)
    {
        uintptr_t tex =
            vev_entry_icon(vev, playlist_node, entry.enum_idx, entry.type, entry.checked);
        float matrix[16];
        rotate(c, matrix, node->zoom);
        draw_icon(c, vev->icon_size, matrix_or_null(c, matrix), tex, x0, y0, node->zoom, color);
    }
    // The switch uses the unscaled matrix made for the whole list, so it keeps its size while the
    // entry's icon zooms on selection.
    if (switch_icon && !vev->assets_missing && ia > 0)
        draw_icon(c, vev->icon_size, plain_matrix, switch_icon,
                  l.margins_screen_left + node->x + l.icon_spacing_horizontal + isz / 2 +
                      l.margins_setting_left,
                  l.margins_screen_top + node->y + isz / 2, 1.0f, color);
    return 0;
}

static void draw_list(const vev_frame_ctx &c, file_list *list, size_t current, size_t tab)
{
    vev_state_t *vev = c.vev;
    if (!list || !list->size)
        return;
    if (list == &vev->selection_buf_old)
    {
        // The old list's position can lie past its end, so it is limited to the last row. If that
        // row has faded to under 1/255, the whole list is taken as gone and isn't drawn.
        size_t k = current < list->size ? current : list->size - 1;
        const vev_entry_node_t *node = (const vev_entry_node_t *)list->list[k].userdata;
        if (!node || node->alpha < 1.0f / 255.0f)
            return;
    }
    const vev_entry_node_t *playlist_node = nullptr;
    // Tabs after system_tab_end are playlists, whose node supplies the icon for their entries; in
    // the other tabs this stays null.
    if (tab > vev->system_tab_end)
        playlist_node = vev_tab_node(vev, tab);
    float plain[16];
    rotate(c, plain, 1.0f);
    const float *pm = matrix_or_null(c, plain);
    size_t first = 0, last = 0;
    // The range only saves work on long lists. last is inclusive, and the loop tests the list size
    // as well; draw_entry still checks each row's real position.
    vev_visible_range(vev, c.height, list->size, current, &first, &last);
    if (c.display->driver->blend_begin)
        c.display->driver->blend_begin(c.userdata);
    for (size_t i = first; i <= last && i < list->size; i++)
        if (draw_entry(c, list, i, current, playlist_node, pm) == -1)
            break;
    if (c.display->driver->blend_end)
        c.display->driver->blend_end(c.userdata);
}

// A full-screen draw of the display layer's background record in these colours (alphas are
// rewritten by the display layer as its opacity rules say).
static void draw_full_screen(const vev_frame_ctx &c, float *color, uintptr_t texture,
                             bool add_opacity, float opacity, unsigned pipeline_id)
{
    const display_driver_interface *d = c.display->driver;
    display_draw_record draw = {};
    draw.width = c.width;
    draw.height = c.height;
    draw.texture = texture;
    draw.vertex_count = 4;
    draw.prim_type = GFX_DISPLAY_PRIM_TRIANGLESTRIP;
    draw.color = color;
    // Completes the record with coordinates and alphas, so it has to come before the draw.
    display_draw_bg(c.display, &draw, c.userdata, add_opacity, opacity);
    d->draw(&draw, c.userdata, c.width, c.height);
    // The gradient is already painted; the effect goes over it in a second draw with the same
    // record, after draw_pipeline has set it up. Pipeline 0, or a driver without pipelines, leaves
    // just the gradient.
    if (pipeline_id && d->draw_pipeline)
    {
        draw.pipeline_id = pipeline_id;
        d->draw_pipeline(&draw, &c.display->coords, c.userdata, c.width, c.height);
        d->draw(&draw, c.userdata, c.width, c.height);
    }
}

static void draw_background(const vev_frame_ctx &c, unsigned pipeline, unsigned theme,
                            float opacity, bool content_running, float black_alpha,
                            float white_alpha)
{
    const display_driver_interface *d = c.display->driver;
    if (!d->draw)
        return;
    if (d->blend_begin)
        d->blend_begin(c.userdata);
    float gradient[16];
    // A copy, because the alphas are changed below and the theme table is constant.
    std::memcpy(gradient, vev_gradient_colors(theme), sizeof(gradient));
    // Over running content the gradient uses the alpha that the user's factor limits, so the
    // picture behind can show through.
    set_alpha(gradient, content_running ? black_alpha : white_alpha);
    if (pipeline != 0 && theme != 10)
    {
        // The setting counts from 1 to 6 here; a larger number gives 0, which paints the gradient
        // without an effect.
        static const unsigned ids[] = {0, 61, 62, 60, 59, 58, 57};
        draw_full_screen(c, gradient, 0, false, opacity, pipeline < 7 ? ids[pipeline] : 0);
    }
    else if (!c.vev->textures_bg && theme != 10)
    {
        // Without a wallpaper the second layer is the gradient again: one draw whose alpha is
        // that of the two layers over each other gives the same picture at half the fill.
        const float a = gradient[3], b = content_running ? opacity : white_alpha;
        // The part let through is the product of what each layer lets through: with a = 0.75 and b
        // = 0.5 that is 0.25 * 0.5 = 0.125, so the single draw uses 0.875.
        set_alpha(gradient, 1.0f - (1.0f - a) * (1.0f - b));
        draw_full_screen(c, gradient, 0, false, opacity, 0);
    }
    else
    {
        float under[16];
        std::memcpy(under, gradient, sizeof(under));
        // The gradient lies under the wallpaper and shows where that is translucent. Theme 10
        // leaves it out.
        if (theme != 10)
            draw_full_screen(c, under, 0, false, opacity, 0);
        float color[16];
        // White leaves the wallpaper's own colours unchanged. Theme 10 without a wallpaper is a
        // plain black background.
        if (c.vev->textures_bg)
            std::memcpy(color, g_white, sizeof(color));
        else if (theme == 10)
            std::memcpy(color, g_black, sizeof(color));
        else
            std::memcpy(color, gradient, sizeof(color));
        set_alpha(color, white_alpha);
        draw_full_screen(c, color, c.vev->textures_bg, content_running || theme == 10, opacity, 0);
    }
    if (d->blend_end)
        d->blend_end(c.userdata);
}

static void draw_dim(const vev_frame_ctx &c)
{
    float black[16];
    std::memcpy(black, g_black, sizeof(black));
    // The screen behind a message darkens by 0.75 at most, and by less while the menu itself is
    // still fading in.
    set_alpha(black, std::min(c.vev->alpha, 0.75f));
    display_draw_quad(c.display, c.userdata, c.width, c.height, 0, 0, c.width, c.height, c.width,
                      c.height, black);
}

static void draw_message_box(const vev_frame_ctx &c, const char *message)
{
    vev_state_t *vev = c.vev;
    const vev_layout_t &l = vev->layout;
    if (!message || !*message || !vev->font)
        return;
    // Keeps eight dialog margins free across the screen. A window too narrow for that shows no
    // box.
    int wrap_width = (int)((float)c.width - 8 * l.margins_dialog);
    if (wrap_width < 1)
        return;
    char wrapped[1024];
    wrapped[0] = '\0';
    // Estimates the line length from the font size: a wrap width of 896 at size 32 gives 896 /
    // 19.2, cut to 46 characters. At least 1 is passed to the wrapping.
    int chars = (int)((float)wrap_width / (0.6f * l.font_size));
    vev->word_wrap(wrapped, sizeof(wrapped), message, chars > 0 ? chars : 1, vev->wide_glyph_width,
                   0);
    std::vector<std::string> lines;
    // Splits at line breaks and keeps empty lines. There is always at least one line, so
    // lines.size() - 1 below can't wrap round.
    for (const char *p = wrapped;;)
    {
        const char *nl = std::strchr(p, '\n');
        lines.emplace_back(p, nl ? (size_t)(nl - p) : std::strlen(p));
        if (!nl)
            break;
        p = nl + 1;
    }
    const bool kb = menu_input_dialog_get_display_kb();
    const float line_h = l.font_size * 1.2f;
    // Top of the text block, centred on the middle of the screen, or on the upper quarter when the
    // keyboard needs the space below. At height 720 with three lines of 40 it is 360 - 40 = 320,
    // and the lines are drawn at 350, 390 and 430.
    const float t =
        (kb ? (float)c.height / 4 : (float)c.height / 2) - (float)(lines.size() - 1) * line_h / 2;
    int u = 0;
    // The widest line sets the width of the box, and all lines start at the same left edge, so the
    // block is centred as a whole.
    for (const std::string &line : lines)
        u = std::max(u, font_driver_get_message_width(font_or_osd(vev->font), line.c_str(),
                                                      line.size(), 1.0f));
    const display_driver_interface *d = c.display->driver;
    if (d->blend_begin)
        d->blend_begin(c.userdata);
    // The frame is optional: a theme without that picture still shows the text.
    if (vev->textures[VEV_ICON_DIALOG_SLICE])
        display_draw_texture_slice(c.display, c.userdata, c.width, c.height,
                                   (int)((float)(c.width / 2) - (float)u / 2 - l.margins_dialog),
                                   (int)(t + l.margins_slice - l.margins_dialog), 256, 256,
                                   (unsigned)((float)u + 2 * l.margins_dialog),
                                   (unsigned)((float)lines.size() * line_h + 2 * l.margins_dialog),
                                   c.width, c.height, nullptr, (unsigned)l.margins_slice,
                                   vev->scale_factor, vev->textures[VEV_ICON_DIALOG_SLICE]);
    for (size_t i = 0; i < lines.size(); i++)
    {
        float y = ((float)i + 0.75f) * line_h + t;
        // Uses a fixed opaque dark grey without shadow, not the user's font colour.
        video_driver_draw_text(vev->font, lines[i].c_str(), (float)c.width / 2 - (float)u / 2, y,
                               c.width, c.height, 0x444444FFu, TEXT_ALIGN_LEFT, 1.0f, false, 0,
                               false);
    }
    if (kb)
        display_draw_keyboard(
            c.display, c.userdata, c.width, c.height, vev->textures[VEV_ICON_KEY_HOVER], vev->font,
            menu_event_get_osk_grid(), (unsigned)menu_event_get_osk_ptr(), 0xFFFFFFFFu);
    if (d->blend_end)
        d->blend_end(c.userdata);
}

static void bind_block(font_handle_t *font, display_coord_array *block)
{
    font_handle_t *f = font_or_osd(font);
    // The block is kept from frame to frame, so it is emptied first; otherwise the last frame's
    // text would still be in it.
    block->coords.vertices = 0;
    if (f && f->renderer && f->renderer->bind_block)
        f->renderer->bind_block(f->renderer_data, block);
}

static void flush_unbind(font_handle_t *font, unsigned w, unsigned h)
{
    font_handle_t *f = font_or_osd(font);
    if (!f || !f->renderer)
        return;
    // The collected text has to be drawn while the block is still bound. Passing null afterwards
    // returns the font to drawing directly.
    if (f->renderer->flush)
        f->renderer->flush(w, h, f->renderer_data);
    if (f->renderer->bind_block)
        f->renderer->bind_block(f->renderer_data, nullptr);
}

void vev_render_messagebox(void *data, const char *msg)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev || !msg || !*msg)
        return;
    // The message is copied and vev owns the copy. vev_frame shows it once and frees it, so a box
    // that should stay has to be sent again for every frame. A newer message replaces one still
    // waiting, while an empty one is ignored above and doesn't clear it.
    std::free(vev->box_message);
    vev->box_message = strdup(msg);
}

vev_header_status_t vev_header_status_layout(const vev_state_t *vev, unsigned width,
                                             int battery_width, bool battery_shown, int right_limit)
{
    const vev_layout_t &l = vev->layout;
    const float isz = (float)vev->icon_size;
    // Our clock picture fills its square, and the time's right end reaches a quarter of the way
    // into that square: the icon is drawn at half its size, an eighth of the square right of its
    // centre, which keeps it clear of the text.
    const float clock_shift = battery_shown ? (float)(int)(isz / 2.5f + (float)battery_width) : 0;
    // Places the whole row for a screen of width W, so moving it is just a matter of calling it
    // with a smaller W. With W = 1280, icon size 128, title margin 60 and a battery text 50 wide,
    // clock_shift is 101, the battery icon starts at 1156 and the clock text ends at 1087.
    auto place = [&](float W)
    {
        vev_header_status_t r{};
        r.battery_icon_x = (float)(int)(W - isz / 2 - l.margins_title_left);
        r.battery_text_right = W - l.margins_title_left - isz / 6;
        r.clock_icon_x = W - clock_shift - isz + isz / 8;
        r.clock_text_right = W - l.margins_title_left - isz / 4 - clock_shift;
        // With a battery, its icon is the rightmost part. Without one it is either the clock text
        // or the half-size clock picture, which ends at three quarters of its square.
        r.right = battery_shown ? r.battery_icon_x + isz
                                : std::max(r.clock_icon_x + isz * 0.75f, r.clock_text_right);
        return r;
    };
    vev_header_status_t r = place((float)width);
    // A limit at or past the screen's width means nothing is in the way. In the example above the
    // row ends at 1156 + 128 = 1284; a limit of 1000 gives a shift of 284, and the second
    // placement ends exactly at 1000.
    if (right_limit < (int)width && r.right > (float)right_limit)
    {
        // Rounded up to whole pixels, so 284.3 becomes 285. A whole shift also moves the truncated
        // battery position exactly as far as the rest.
        const float shift = (float)(int)(r.right - (float)right_limit + 0.999f);
        r = place((float)width - shift);
        r.shift = shift;
    }
    return r;
}

// Paints from back to front. Texts are collected in the two raster blocks and drawn by
// flush_unbind after both lists, so the place of a flush decides what lies over the text: the
// full-screen thumbnails and the message box come after it.
void vev_frame(void *data, video_frame_info_t *info)
{
    vev_state_t *vev = (vev_state_t *)data;
    settings_t *s = host_settings();
    display_state_t *display = display_state_get();
    if (!vev || !info || !s || !display->driver)
        return;
    // The screensaver replaces the whole frame. It is handled before the viewport and the fonts
    // are touched, so there is nothing to restore on this return.
    if (vev->screensaver_active && vev->screensaver)
    {
        screensaver_frame(vev->screensaver, info, display);
        return;
    }
    vev_frame_ctx c{vev,         info->userdata, display,
                    info->width, info->height,   s->bools.vev_shadows_enable};
    const vev_layout_t &l = vev->layout;
    const float isz = (float)vev->icon_size;
    video_driver_set_viewport(c.width, c.height, true, false);
    bind_block(vev->font, &vev->raster_block);
    bind_block(vev->font2, &vev->raster_block2);

    // A factor of 75 gives 0.75, and less while the menu itself is more transparent than that.
    float black_alpha = std::min((float)s->uints.vev_alpha_factor / 100.0f, vev->alpha);
    float white_alpha = vev->alpha;
    draw_background(c, s->uints.menu_shader_pipeline, s->uints.vev_menu_color_theme,
                    s->floats.menu_wallpaper_opacity, info->content_running, black_alpha,
                    white_alpha);

    char title[255];
    strlcpy(title, vev->title_name, sizeof(title));
    // From the third row on, the title is limited to 25 characters. The count is in characters
    // rather than bytes, so a multi-byte letter isn't cut in half.
    if (menu_selection_get() > 1)
        utf8cpy(title, sizeof(title), vev->title_name, 25);
    draw_text(c, vev->font, title, l.margins_title_left, l.margins_title_top, TEXT_ALIGN_LEFT,
              std::min(vev->alpha, 1.0f));

    if (s->bools.menu_core_enable)
    {
        char line[512];
        const core_system_t *sys = core_system_get();
        // Without a loaded core, or with one that gives no name, message 3388 stands in. The
        // version is added in brackets only when there is one.
        const char *name = sys && sys->info.library_name && *sys->info.library_name
                               ? sys->info.library_name
                               : msg_text_get(3388);
        std::snprintf(line, sizeof(line), "%s - %s", kVersion, name);
        if (sys && sys->info.library_version && *sys->info.library_version)
        {
            strlcat(line, " (", sizeof(line));
            strlcat(line, sys->info.library_version, sizeof(line));
            strlcat(line, ")", sizeof(line));
        }
        draw_text(c, vev->font, line, l.margins_title_left,
                  (float)c.height - l.margins_title_bottom, TEXT_ALIGN_LEFT,
                  std::min(vev->alpha, 1.0f));
    }

    vev_draw_thumbnails(vev, c.userdata, c.width, c.height, c.shadows);

    float *color = vev_item_color();
    // Sets the shared tint for the header icons. The arrow and each tab replace this alpha with
    // their own further down, so anything drawn after them can't count on it.
    set_alpha(color, std::min(vev->alpha, 1.0f));
    set_alpha(g_white, std::min(vev->alpha, 1.0f));
    const float wa = std::min(vev->alpha, 1.0f);
    float plain[16];
    rotate(c, plain, 1.0f);
    const float *pm = matrix_or_null(c, plain);

    // The header icons, the back arrow and the tab row blend over the background with the stock
    // program: the background may have left a pipeline program in use and blending off.
    if (display->driver->blend_begin)
        display->driver->blend_begin(c.userdata);
    // The right edge that the statistics widget leaves free; the layout moves the battery and
    // clock left of it.
    const int status_limit = widgets_stats_right_limit(info, 0, (int)isz);
    char battery[12] = "";
    menu_battery_t bat{battery, sizeof(battery), 0, false, false};
    // The text doubles as the flag: if it stays empty, because the setting is off or there is
    // nothing to report, no battery is drawn and the clock takes its place in the corner.
    if (s->bools.menu_battery_level_enable)
        menu_battery_text_update(&bat);
    const int battery_width = *battery
                                  ? font_driver_get_message_width(font_or_osd(vev->font), battery,
                                                                  std::strlen(battery), 1.0f)
                                  : 0;
    const vev_header_status_t row =
        vev_header_status_layout(vev, c.width, battery_width, *battery != 0, status_limit);
    if (*battery)
    {
        if (wa > 0 && !vev->assets_missing)
        {
            unsigned p = bat.percent;
            // Charging wins over the level. The steps begin at 81, 61, 41 and 21, so 60 percent
            // shows icon 48 and 20 percent icon 50.
            unsigned icon = bat.charging ? (unsigned)VEV_ICON_BATTERY_CHARGING
                            : p >= 81    ? (unsigned)VEV_ICON_BATTERY_FULL
                            : p >= 61    ? 47u
                            : p >= 41    ? 48u
                            : p >= 21    ? 49u
                                         : 50u;
            draw_icon(c, vev->icon_size, pm, vev->textures[icon], row.battery_icon_x, isz, 1.0f,
                      color);
        }
        draw_text(c, vev->font, battery, row.battery_text_right, l.margins_title_top,
                  TEXT_ALIGN_RIGHT, wa);
    }
    if (s->bools.menu_timedate_enable)
    {
        if (wa > 0 && !vev->assets_missing)
        {
            float small[16];
            // Half size, as vev_header_status_layout assumes when it places the clock beside its
            // text.
            rotate(c, small, 0.5f);
            draw_icon(c, vev->icon_size, matrix_or_null(c, small), vev->textures[VEV_ICON_CLOCK],
                      row.clock_icon_x, isz, 0.5f, color);
        }
        char clock[255] = "";
        menu_datetime_t dt{clock, sizeof(clock), s->uints.menu_timedate_style,
                           s->uints.menu_timedate_date_separator};
        menu_clock_text_update(&dt);
        draw_text(c, vev->font, clock, row.clock_text_right, l.margins_title_top, TEXT_ALIGN_RIGHT,
                  wa);
    }

    // The arrow has its own fade but never outlasts the menu's.
    float arrow = std::min(vev->arrow_alpha, vev->alpha);
    if (arrow > 0 && !vev->assets_missing)
    {
        set_alpha(color, arrow);
        draw_icon(c, vev->icon_size, pm, vev->textures[VEV_ICON_ARROW],
                  vev->x + l.margins_screen_left + l.icon_spacing_horizontal + isz / 2,
                  l.icon_spacing_vertical * l.active_item_factor + l.margins_screen_top + isz / 2,
                  1.0f, color);
    }

    if (!vev->assets_missing)
    {
        // last is the position of the last tab, not a count, hence the inclusive loop.
        size_t last = vev_last_tab_position(vev);
        for (size_t p = 0; p <= last; p++)
        {
            vev_entry_node_t *node = vev_tab_node(vev, p);
            if (!node)
                continue;
            float a = std::min(node->alpha, vev->alpha);
            if (a <= 0)
                continue;
            // Tab p stands at p + 1 spacings. categories_x_pos scrolls the row to the selected
            // tab, and x moves it aside together with the lists on deeper levels.
            float x = vev->categories_x_pos + vev->x + l.margins_screen_left +
                      (float)(p + 1) * l.icon_spacing_horizontal - isz / 2;
            set_alpha(color, a);
            float m[16];
            rotate(c, m, node->zoom);
            draw_icon(c, vev->icon_size, matrix_or_null(c, m), node->icon, x,
                      l.margins_screen_top + isz / 2, node->zoom, color);
        }
    }
    // Ended here because draw_list begins and ends blending for itself.
    if (display->driver->blend_end)
        display->driver->blend_end(c.userdata);

    // The list being left is drawn first, so the current one lies over it. On deeper levels both
    // belong to the current tab; at the top level the old list came from the previously selected
    // tab and needs that tab's playlist icon.
    draw_list(c, &vev->selection_buf_old, vev->selection_ptr_old,
              vev->depth > 1 ? vev->categories_selection_ptr : vev->categories_selection_ptr_old);
    draw_list(c, menu_entries_get_selection_buf_ptr(), menu_selection_get(),
              vev->categories_selection_ptr);

    // Everything collected so far is drawn now. Left for later, the lists' text would appear on
    // top of the thumbnails and the dialog.
    flush_unbind(vev->font, c.width, c.height);
    flush_unbind(vev->font2, c.width, c.height);

    vev_draw_fullscreen_thumbnails(vev, c.userdata, c.width, c.height, c.shadows,
                                   s->uints.vev_menu_color_theme, menu_selection_get());

    char message[1024] = "";
    if (menu_input_dialog_get_display_kb())
        vev_dialog_text(message, sizeof(message), menu_input_dialog_get_label_buffer(),
                        menu_input_dialog_get_buffer(), menu_input_dialog_is_masked());
    // A waiting message takes precedence over the keyboard's text, and is freed at once since it
    // counts for this frame only.
    if (vev->box_message)
    {
        strlcpy(message, vev->box_message, sizeof(message));
        std::free(vev->box_message);
        vev->box_message = nullptr;
    }
    if (*message)
    {
        draw_dim(c);
        // The font was unbound after the lists, so it is bound again for a batch of its own that
        // lands above the dimmed screen.
        bind_block(vev->font, &vev->raster_block);
        draw_message_box(c, message);
        flush_unbind(vev->font, c.width, c.height);
    }

    if (vev->mouse_show)
    {
        set_alpha(g_white, std::min(vev->alpha, 1.0f));
        // The cursor is drawn in full screen or while the mouse is grabbed, and only with the
        // menu's mouse support on.
        if ((info->fullscreen || info->input_driver_grab_mouse_state) && info->menu_mouse_enable)
            display_draw_cursor(display, c.userdata, c.width, c.height, true, g_white,
                                (float)vev->cursor_size, vev->textures[VEV_ICON_POINTER],
                                vev->pointer.x, vev->pointer.y, c.width, c.height);
    }
    // Undoes the full-window viewport set at the start, so that whatever is drawn next gets its
    // usual one.
    video_driver_set_viewport(c.width, c.height, false, true);
}
