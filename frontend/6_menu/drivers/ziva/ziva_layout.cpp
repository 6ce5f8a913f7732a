// Layout: every size derives from one base unit (212 times the menu scale factor); the fonts, the
// navigation bar's place, the list-view mode, the entry boxes, the scroll bar and the scroll
// target of the selection.
#include "6_menu/drivers/ziva/ziva.h"

#include "5_host/content/thumbnail_path.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "1_base/services/paths.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/fonts/font_driver.h"

namespace
{

// Returns 0 without a font, which font_make reads as not measured.
int font_width(font_handle_t *font, const char *text)
{
    return font ? font_driver_get_message_width(font, text, std::strlen(text), 1.0f) : 0;
}

// Replaces one font and measures it. It can be called repeatedly on the same structure, since the
// previous font is released first.
void font_make(ziva_font_t *f, float size, const char *sample, const char *wide_sample,
               bool threaded)
{
    // Unbinding has to come before the free, while the font it refers to still exists.
    ziva_font_unbind(f);
    if (f->font)
        font_driver_free(f->font);
    f->font = nullptr;
    settings_t *s = host_settings();
    char path[4096] = "";
    if (s && *s->paths.assets_directory)
    {
        strlcpy(path, s->paths.assets_directory, sizeof(path));
        size_t n = std::strlen(path);
        if (n && path[n - 1] != '/')
            strlcat(path, "/", sizeof(path));
        // The theme font holds Latin, Greek and Cyrillic letters; other scripts take the package's.
        const char *fallback = app_language_fallback_font(*msg_language_get_ptr());
        if (fallback)
        {
            strlcat(path, "pkg/", sizeof(path));
            strlcat(path, fallback, sizeof(path));
        }
        else
            strlcat(path, "ziva/font.ttf", sizeof(path));
    }
    // A missing font file makes the font driver fall back to its built-in font.
    f->font = display_font_init(display_state_get(), path, size, threaded);
    // An estimate of three quarters of the size, so 30 gives 23, stands until the sample text
    // yields a measured width.
    f->glyph_width = (int)(size * 0.75f + 0.5f);
    int w = font_width(f->font, sample);
    if (w > 0)
        f->glyph_width = w;
    // Wide glyph width as a percentage of the normal one: 30 against 15 gives 200. It stays 100
    // when there is no wide sample or either measurement fails.
    f->wide_glyph_width = 100;
    if (wide_sample)
    {
        int wide = font_width(f->font, wide_sample);
        if (wide > 0 && w > 0)
            f->wide_glyph_width = wide * 100 / w;
    }
    int h = f->font ? font_driver_get_line_height(f->font, 1.0f) : 0;
    int a = f->font ? font_driver_get_line_ascender(f->font, 1.0f) : 0;
    int c = f->font ? font_driver_get_line_centre_offset(f->font, 1.0f) : 0;
    // Unknown or negative measurements become 0, so the layout sums built on them never shrink.
    f->line_height = h > 0 ? h : 0;
    f->line_ascender = a > 0 ? a : 0;
    f->line_centre_offset = c > 0 ? c : 0;
    f->usage = 0;
}

// Gives a glyph to measure for the languages wrapped between any two glyphs, null for the rest.
// ziva_layout derives wide_wrap from that, so adding a language here also changes how its text is
// wrapped.
const char *wide_sample_for_language(void)
{
    const uint32_t *lang = msg_language_get_ptr();
    switch (lang ? *lang : 0)
    {
        case MSG_LANGUAGE_JAPANESE:
            return "\xE6\xBC\xA2";
        case MSG_LANGUAGE_KOREAN:
            return "\xEB\xA9\x94";
        case MSG_LANGUAGE_CHINESE_SIMPLIFIED:
            return "\xE4\xB8\xBB";
        case MSG_LANGUAGE_CHINESE_TRADITIONAL:
            return "\xE8\x8F\x9C";
        default:
            return nullptr;
    }
}

// Decides whether the text has to make room for an icon. A playlist without a picture of its own
// falls back to the general playlist icon, and the index is checked before each array access.
bool entry_has_icon(const ziva_handle_t *zv, const ziva_node_t *node)
{
    switch (node->icon_kind)
    {
        case ZIVA_ICON_KIND_TEXTURE:
            return node->icon_index < ZIVA_ICON_COUNT && zv->icons[node->icon_index] != 0;
        case ZIVA_ICON_KIND_EXPLORE:
            return true;
        case ZIVA_ICON_KIND_PLAYLIST:
            return (node->icon_index < zv->playlist_icon_count &&
                    zv->playlist_icons[node->icon_index].texture) ||
                   zv->icons[ZIVA_ICON_PLAYLIST] != 0;
        default:
            return false;
    }
}

// The number of sublabel lines of entry i at text width t.
unsigned sublabel_lines(ziva_handle_t *zv, file_list *list, size_t i, int t, bool has_icon)
{
    menu_entry_t entry{};
    entry.sublabel_enabled = true;
    menu_entry_get(&entry, 0, i, list, true);
    if (!entry.sublabel[0])
        return 0;
    // Padding and icon come off before the width is counted in characters: 600 less 10 and 70
    // leaves 520, which at 13 per glyph is 40 characters a line.
    int width = t - (int)zv->m.sublabel_padding - (has_icon ? (int)zv->m.icon_size : 0);
    int glyph = zv->font_hint.glyph_width > 0 ? zv->font_hint.glyph_width : 1;
    // The wrapped text is thrown away; only the line count matters for the entry's height.
    char wrapped[ZIVA_WRAP_BUFFER];
    return ziva_wrap(zv, wrapped, sizeof(wrapped), entry.sublabel, width / glyph);
}

} // namespace

// Wraps src into dst and returns the number of lines, 0 when there is no text, no memory or no
// room. Any dst of nonzero size ends up terminated.
unsigned ziva_wrap(ziva_handle_t *zv, char *dst, size_t dst_size, const char *src, int line_width)
{
    if (!dst || !dst_size)
        return 0;
    dst[0] = '\0';
    if (!src || !*src)
        return 0;
    if (line_width < 1)
        line_width = 1;
    // Wide wrapping may add a line feed between any two glyphs: room for one after each byte.
    const size_t len = std::strlen(src);
    // The two bytes beyond the doubled length leave room for the terminator: 10 bytes of text get
    // 22.
    const size_t big_size = len * 2 + 2;
    char *big = (char *)std::malloc(big_size);
    if (!big)
        return 0;
    const int wide = zv ? zv->font_hint.wide_glyph_width : 100;
    if (zv && zv->wide_wrap)
        word_wrap_wide(big, big_size, src, line_width, wide, 0);
    else
        word_wrap(big, big_size, src, line_width, wide, 0);
    size_t n = std::strlen(big);
    if (n >= dst_size)
    {
        // Cut after the last whole line that fits.
        size_t cut = dst_size - 1;
        while (cut > 0 && big[cut] != '\n')
            cut--;
        // The line feed at the cut is left out too, so no empty line is counted. If not even the
        // first line fits, the result is empty with 0 lines.
        n = cut;
    }
    std::memcpy(dst, big, n);
    dst[n] = '\0';
    std::free(big);
    if (!n)
        return 0;
    // One line plus one for each line feed kept, so text with two line feeds counts as 3.
    unsigned lines = 1;
    for (size_t i = 0; i < n; i++)
        lines += dst[i] == '\n';
    return lines;
}

// Needs unit and last_scale to be set beforehand. Sizes are cut to whole pixels: a unit of 212
// gives icons of 70, a system bar of 30, a margin of 23 and a header of 70 + 30 = 100.
void ziva_layout_metrics(ziva_handle_t *zv, unsigned width, unsigned height, bool show_nav,
                         bool auto_rotate)
{
    const float u = zv->unit;
    const float scale = zv->last_scale;
    ziva_metrics_t &m = zv->m;
    // A square screen counts as portrait.
    zv->portrait = height >= width;
    m.title_bar_height = (unsigned)(u / 3.0f);
    m.icon_size = (unsigned)(u / 3.0f);
    m.sys_bar_height = (unsigned)(u / 7.0f);
    m.sys_bar_icon_size = (unsigned)(u / 7.0f);
    m.header_shadow_height = (unsigned)(u / 36.0f);
    m.selection_shadow_height = (unsigned)(u / 30.0f);
    m.margin = (unsigned)(u / 9.0f);
    m.sys_bar_margin = (unsigned)(u / 12.0f);
    m.sublabel_gap = (unsigned)(u / 42.0f);
    m.sublabel_padding = (unsigned)(u / 20.0f);
    // Never thinner than one pixel: scale 2.6 gives 3, scale 0.5 gives 1.
    m.divider_width = scale > 1.0f ? (unsigned)(scale + 0.5f) : 1u;
    m.nav_bar_size = (unsigned)(u / 3.0f);
    m.nav_marker_height = m.nav_bar_size >> 4;
    m.cursor_size = (unsigned)(u / 3.0f);
    m.header_height = m.title_bar_height + m.sys_bar_height;
    // The dimension the bar does not use is set to 0, so other code can subtract both width and
    // height without asking where the bar is.
    if (!show_nav)
    {
        m.location = ZIVA_NAV_HIDDEN;
        m.nav_bar_width = m.nav_bar_height = 0;
    }
    else if (zv->portrait || !auto_rotate)
    {
        m.location = ZIVA_NAV_BOTTOM;
        m.nav_bar_height = m.nav_bar_size;
        m.nav_bar_width = 0;
    }
    else
    {
        m.location = ZIVA_NAV_RIGHT;
        m.nav_bar_width = m.nav_bar_size;
        m.nav_bar_height = 0;
    }
}

// Places the header's items from the right edge inwards, each taking its room from what the former
// left. Positions of hidden items stay 0. The two limits let the system row and the title row end
// earlier than the screen does.
ziva_header_layout_t ziva_header_layout(const ziva_handle_t *zv, unsigned width, bool battery_shown,
                                        int battery_width, bool clock_shown, int clock_width,
                                        int sys_limit, int title_limit)
{
    const ziva_metrics_t &m = zv->m;
    const int edge = (int)width - (int)m.nav_bar_width, margin = (int)m.sys_bar_margin;
    ziva_header_layout_t r{};
    r.sys_right = std::min(edge, sys_limit);
    r.title_right = std::min(edge, title_limit);
    int used = 0;
    if (battery_shown)
    {
        // With a right edge of 1000, margin 17, icon 30 and text 40, the text starts at 943 and
        // the icon at 913, using 87 in all.
        r.battery_text_x = r.sys_right - battery_width - margin;
        r.battery_icon_x = r.battery_text_x - (int)m.sys_bar_icon_size;
        used = battery_width + margin + (int)m.sys_bar_icon_size;
    }
    int clock_used = 0;
    if (clock_shown)
    {
        // The battery already keeps its distance from the edge; without it the clock has to add
        // that margin itself. In the example above, a clock 60 wide starts at 853.
        const int tw = clock_width + (battery_shown ? 0 : margin);
        r.clock_text_x = r.sys_right - used - tw;
        clock_used = tw + margin;
    }
    r.core_field = r.sys_right - used - clock_used - 2 * margin;
    // Search sits outermost with the view switch one icon further in; ziva_pointer_up tests taps
    // against this same order, so both must change together.
    r.search_x = r.title_right - (int)m.icon_size;
    r.switch_view_x = r.search_x - (int)m.icon_size;
    return r;
}

// Rebuilds everything that depends on the screen size, scale or language. The list view comes last
// because its picture boxes need the metrics as well as the line heights of the new fonts.
void ziva_layout(ziva_handle_t *zv, unsigned width, unsigned height, bool threaded)
{
    ziva_layout_metrics(zv, width, height, zv->last_show_nav_bar, zv->last_auto_rotate_nav_bar);
    display_set_header_height(zv->m.header_height);
    const float u = zv->unit;
    const char *wide = wide_sample_for_language();
    zv->font_language = *msg_language_get_ptr();
    zv->wide_wrap = wide != nullptr;
    font_make(&zv->font_title, u / 7.0f, "a", wide, threaded);
    font_make(&zv->font_list, u / 9.0f, "a", wide, threaded);
    font_make(&zv->font_hint, u / 11.0f, "t", wide, threaded);
    // Texts and widths measured with the old fonts are discarded.
    zv->battery_text[0] = zv->clock_text[0] = '\0';
    zv->battery_width = zv->clock_width = 0;
    ziva_update_list_view(zv, width, height);
    zv->need_compute = true;
}

// Not a pure query: when the playlist's mode is 0 and the general setting is off, it switches that
// setting on and marks the configuration as modified. Mode 1 answers no, other modes yes.
bool ziva_secondary_available(ziva_handle_t *zv)
{
    const thumbnail_path_data_t *pd = zv->thumbnail_path_data;
    settings_t *s = host_settings();
    if (!pd || !s)
        return false;
    if (pd->left_mode != 0 && pd->left_mode != 1)
        return true;
    if (pd->left_mode == 1)
        return false;
    if (s->uints.menu_left_thumbnails == 0)
    {
        // The value chosen differs from the main picture's setting: 3 if that one is 1, otherwise
        // 1.
        s->uints.menu_left_thumbnails = s->uints.menu_thumbnails == 1 ? 3 : 1;
        s->modified = true;
    }
    return s->uints.menu_left_thumbnails != 0;
}

namespace
{

// Rounds halves up, 2.5 to 3, and turns negative sizes into 0 so they cannot wrap to huge unsigned
// values.
unsigned round_u(float v)
{
    return v > 0.0f ? (unsigned)(v + 0.5f) : 0;
}

// Picks the view and, as a side effect, sets primary_thumbnail. Mode 0 defers to the general
// setting and mode 1 means no picture.
unsigned choose_view(ziva_handle_t *zv, const settings_t *s)
{
    zv->primary_thumbnail = false;
    if (!zv->is_playlist)
        return ZIVA_VIEW_PLAIN;
    const thumbnail_path_data_t *pd = zv->thumbnail_path_data;
    if (pd && s)
        zv->primary_thumbnail = (pd->right_mode != 0 && pd->right_mode != 1) ||
                                (pd->right_mode == 0 && s->uints.menu_thumbnails != 0);
    if (!zv->primary_thumbnail || !s)
        return ZIVA_VIEW_PLAYLIST;
    if (zv->portrait)
    {
        // Indexed by the stored setting. The table lengths are tied to the wrap limits in
        // ziva_switch_thumbnail_view; a value out of range gives the plain playlist view.
        static const unsigned portrait[] = {ZIVA_VIEW_PLAYLIST, ZIVA_VIEW_LIST_SMALL,
                                            ZIVA_VIEW_LIST_MEDIUM, ZIVA_VIEW_DUAL_ICON};
        const unsigned v = s->uints.dudarozudi_thumbnail_view_portrait;
        return v < 4 ? portrait[v] : (unsigned)ZIVA_VIEW_PLAYLIST;
    }
    static const unsigned landscape[] = {ZIVA_VIEW_PLAYLIST, ZIVA_VIEW_LIST_SMALL,
                                         ZIVA_VIEW_LIST_MEDIUM, ZIVA_VIEW_LIST_LARGE,
                                         ZIVA_VIEW_DESKTOP};
    const unsigned v = s->uints.dudarozudi_thumbnail_view_landscape;
    return v < 5 ? landscape[v] : (unsigned)ZIVA_VIEW_PLAYLIST;
}

} // namespace

// Derives the view and everything sized from it. Order matters: the view decides the side margins
// and the status bar, and the picture box and the second picture depend on those.
void ziva_update_list_view(ziva_handle_t *zv, unsigned width, unsigned height)
{
    settings_t *s = host_settings();
    zv->view = choose_view(zv, s);
    zv->landscape_optimization = false;
    zv->landscape_entry_margin = zv->landscape_entry_padding = 0;
    const unsigned opt = s ? s->uints.dudarozudi_landscape_layout_optimization : 0;
    // Setting 1 narrows the list in every landscape view, setting 2 only in views without list
    // pictures.
    if (!zv->portrait && (opt == 1 || (opt == 2 && zv->view <= ZIVA_VIEW_PLAYLIST)))
    {
        // The list is limited to 4:3 of the screen height and centred. Width 2000, bar 70 and
        // height 900 leave (2000 - 70 - 1200) / 2 = 365 a side; with margin 23 that splits into 23
        // of padding and 342 of outer margin.
        const float border =
            ((float)width - (float)zv->m.nav_bar_width - (float)height * 1.3333334f) * 0.5f;
        if (border > 1.0f)
        {
            zv->landscape_optimization = true;
            zv->landscape_entry_padding = (unsigned)std::min((float)zv->m.margin, border);
            zv->landscape_entry_margin = (unsigned)(border - (float)zv->landscape_entry_padding);
        }
    }

    // The desktop view's status bar.
    {
        uintptr_t tag = (uintptr_t)&zv->status.alpha;
        // A fade still running would overwrite the alpha reset below.
        anim_kill_by_tag(&tag);
        zv->status.text[0] = zv->status.runtime_fallback[0] = zv->status.last_played_fallback[0] =
            '\0';
        zv->status.alpha = zv->status.delay_timer = 0.0f;
        zv->status.height = 0;
        zv->status.selection = 0;
        zv->status.cached = false;
        zv->status.enabled = zv->view == ZIVA_VIEW_DESKTOP && s && s->bools.playlist_show_sublabels;
        if (zv->status.enabled)
        {
            zv->status.height = (unsigned)((float)zv->font_hint.line_height * 1.6f + 0.5f);
            const char *disabled = msg_text_get(3369);
            std::snprintf(zv->status.runtime_fallback, sizeof(zv->status.runtime_fallback), "%s %s",
                          msg_text_get(4920), disabled);
            std::snprintf(zv->status.last_played_fallback, sizeof(zv->status.last_played_fallback),
                          "%s %s", msg_text_get(4921), disabled);
        }
    }

    // The thumbnail box of the view.
    const float four_thirds = 1.3333333f;
    const int hint = zv->font_hint.line_height, list = zv->font_list.line_height;
    unsigned tw = 0, th = 0;
    switch (zv->view)
    {
        case ZIVA_VIEW_LIST_SMALL:
            th = zv->m.icon_size;
            tw = round_u((float)th * four_thirds);
            break;
        case ZIVA_VIEW_LIST_MEDIUM:
        {
            // As high as an entry with three sublabel lines, before its last bit of spacing, so
            // the picture lines up with full text. Hint 20, list 25 and unit 212 give 106.
            const int v = (int)((float)(3 * hint + list) + zv->unit / 10.0f);
            th = v > 0 ? (unsigned)v : 0;
            tw = round_u((float)th * four_thirds);
            break;
        }
        case ZIVA_VIEW_LIST_LARGE:
        {
            const int v = 6 * hint + 2 * list;
            th = v > 0 ? (unsigned)v : 0;
            tw = round_u((float)th * four_thirds);
            break;
        }
        case ZIVA_VIEW_DUAL_ICON:
        {
            // Two columns with a margin on both sides and one between: 1080 wide with margin 23
            // leaves 1011, so each picture is 505 wide and 379 high.
            const long b = (long)width - 3L * zv->m.margin - 2L * zv->landscape_entry_margin -
                           (long)zv->m.nav_bar_width;
            if (b > 1)
            {
                tw = (unsigned)(b >> 1);
                th = round_u((float)tw * 0.75000006f);
            }
            break;
        }
        case ZIVA_VIEW_DESKTOP:
        {
            // Two pictures stacked in the side bar, with three margins around and between them;
            // here the height is fixed first and the width follows.
            const long a = (long)height - 3L * zv->m.margin - (long)ziva_bottom_reserved(zv) -
                           (long)zv->m.header_height;
            th = a > 1 ? (unsigned)(a >> 1) : 0;
            tw = round_u((float)th * four_thirds);
            break;
        }
        default:
            break;
    }
    zv->thumbnail_width = tw;
    zv->thumbnail_height = th;

    zv->secondary_thumbnail = false;
    if (zv->view >= ZIVA_VIEW_LIST_SMALL && zv->view <= ZIVA_VIEW_LIST_LARGE)
    {
        if (s && s->bools.dudarozudi_dual_thumbnail_list_view_enable &&
            ziva_secondary_available(zv))
        {
            const float p = zv->portrait ? (float)(int)(zv->unit / 36.0f) : (float)zv->m.margin;
            const float room = (float)width -
                               2.0f * (float)(zv->landscape_entry_margin + zv->m.margin) -
                               (float)zv->m.nav_bar_width - 2.0f * (p + (float)tw);
            // A second picture is allowed only if the text keeps more width than both pictures
            // take. In portrait with unit 212 and pictures 93 wide, a 480 screen leaves 238
            // against 186 and passes; 400 leaves 158 and does not.
            zv->secondary_thumbnail = 2.0f * (float)tw < room;
        }
    }
    else if (zv->view == ZIVA_VIEW_DUAL_ICON || zv->view == ZIVA_VIEW_DESKTOP)
    {
        // Called for its side effect of switching the second picture's setting on; these views
        // reserve the place whatever it answers.
        ziva_secondary_available(zv);
        zv->secondary_thumbnail = true;
    }

    zv->thumbnail_stream_delay = zv->view == ZIVA_VIEW_DESKTOP ? 166.66667f : 83.333336f;
    thumbnail_set_stream_delay(zv->thumbnail_stream_delay);
    // The largest size_t value, which no list index reaches, marks that no entry is recorded.
    zv->dual_thumbnail_selection = (size_t)-1;
    zv->need_compute = true;
}

// Needs content_height to be current. Since it also clears the dragging flag, a new layout during
// a drag ends that drag.
void ziva_scrollbar_geometry(ziva_handle_t *zv, unsigned height)
{
    const float view = (float)height - (float)ziva_bottom_reserved(zv) - (float)zv->m.header_height;
    zv->scrollbar.width = (int)(zv->unit / 36.0f);
    zv->scrollbar.x = zv->scrollbar.y = zv->scrollbar.height = 0;
    zv->scrollbar.active = zv->scrollbar.dragging = false;
    if (view > 0.0f && view < zv->content_height)
    {
        zv->scrollbar.active = true;
        // The length is in proportion to the share shown, less a gap at both ends: 1000 of 4000
        // visible gives 250 - 10 = 240 with a width of 5. Very long lists stop at a length equal
        // to the width.
        const int h = (int)(view * view / zv->content_height) - 2 * zv->scrollbar.width;
        zv->scrollbar.height = std::max(zv->scrollbar.width, h);
    }
}

// Stacks the entries from y = 0 and leaves the total in content_height. Positions are relative to
// the list, without header or scrolling, which the drawing and hit tests add.
void ziva_compute_entries(ziva_handle_t *zv, file_list *list, unsigned width, unsigned height)
{
    const float u = zv->unit;
    const float e =
        (float)width - 2.0f * (float)zv->landscape_entry_margin - (float)zv->m.nav_bar_width;
    const int margin = (int)zv->m.margin;
    const float tw = (float)zv->thumbnail_width, th = (float)zv->thumbnail_height;
    const bool thumb_list = zv->view >= ZIVA_VIEW_LIST_SMALL && zv->view <= ZIVA_VIEW_LIST_LARGE;
    // Room beside a list thumbnail: the margin in landscape, the scroll bar in portrait when
    // there is a second picture on the right.
    const float beside =
        !zv->portrait ? (float)margin : (zv->secondary_thumbnail ? (float)(int)(u / 36.0f) : 0.0f);
    float divider = (float)zv->m.divider_width;
    if (zv->landscape_optimization)
        divider *= 2.0f;
    float y = 0.0f;
    const size_t n = list ? list->size : 0;
    for (size_t i = 0; i < n; i++)
    {
        ziva_node_t *node = ziva_node_at(list, i);
        // An entry without a node ends the layout, and the total then covers only the entries
        // before it.
        if (!node)
            break;
        node->entry_width = e;
        node->x = (float)zv->landscape_entry_margin;
        node->y = y;
        const float line = (float)zv->font_list.line_height;
        switch (zv->view)
        {
            case ZIVA_VIEW_DUAL_ICON:
                node->text_height = line;
                node->entry_height = th + line + u / 5.0f;
                break;
            case ZIVA_VIEW_DESKTOP:
                // The list starts right of the picture side bar and loses the same amount of
                // width, so its right edge stays in place.
                node->x = (float)zv->landscape_entry_margin + tw + 2.0f * (float)margin + divider;
                node->entry_width = e - tw - 2.0f * (float)margin - divider;
                node->text_height = line;
                node->entry_height = u / 7.0f + line;
                break;
            default:
            {
                int t;
                bool icon = false;
                if (zv->view == ZIVA_VIEW_PLAIN)
                {
                    t = (int)(e - 2.0f * (float)margin - 2.0f * (float)zv->landscape_entry_padding);
                    icon = entry_has_icon(zv, node);
                }
                else if (zv->view == ZIVA_VIEW_PLAYLIST)
                    t = (int)(e - 2.0f * (float)margin - 2.0f * (float)zv->landscape_entry_padding);
                else
                    t = (int)(e - 2.0f * (float)margin -
                              (tw + beside) * (zv->secondary_thumbnail ? 2.0f : 1.0f));
                const unsigned lines = sublabel_lines(zv, list, i, t, icon);
                node->text_height = (float)lines * (float)zv->font_hint.line_height + line;
                float h = u / 10.0f + node->text_height;
                // Short text cannot make the entry lower than its picture: with one sublabel line
                // the text needs 66 and a 106 picture wins, then 21 of spacing is added.
                if (thumb_list && h < th)
                    h = th;
                node->entry_height = h + u / 10.0f;
                break;
            }
        }
        y += node->entry_height;
    }
    zv->content_height = y;
    ziva_scrollbar_geometry(zv, height);
}

// Returns the scroll position that puts the selected entry's middle at the middle of the visible
// area. It sums entry heights, so ziva_compute_entries must have run for this list.
float ziva_scroll_target(ziva_handle_t *zv, file_list *list, size_t selection, unsigned height)
{
    const float half =
        ((float)height - (float)ziva_bottom_reserved(zv) - (float)display_get_header_height()) *
        0.5f;
    float centre = 0.0f;
    const size_t n = list ? list->size : 0;
    for (size_t i = 0; i < n && i < selection; i++)
    {
        ziva_node_t *node = ziva_node_at(list, i);
        if (!node)
            break;
        centre += node->entry_height;
    }
    ziva_node_t *sel = ziva_node_at(list, selection);
    if (sel)
        centre += sel->entry_height * 0.5f;
    // Entries near the top cannot be centred and give 0. With entries of 100 and half the view at
    // 400, selection 10 has its middle at 1050 and scrolls to 650, while selection 2 at 250 stays
    // at 0.
    return half > centre ? 0.0f : centre - half;
}
