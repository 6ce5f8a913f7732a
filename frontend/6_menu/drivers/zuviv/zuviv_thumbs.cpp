// zuviv: the thumbnails of the selected content, the thumbnail bar with its metadata texts, and
// the fullscreen thumbnail view.
#include "6_menu/drivers/zuviv/zuviv.h"

#include <cstdio>
#include <cstring>

#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/runtime_log.h"
#include "2_catalogues/database/playlist.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/input/menu_input.h"

namespace
{

const float k_fade_ms = 166.66667f;

// Compares the whole core name, case included. A null record counts as not built in, so callers
// need not check it first.
bool builtin_core(const thumbnail_path_data_t *d)
{
    if (!d)
        return false;
    return std::strcmp(d->core_name, "imageviewer") == 0 ||
           std::strcmp(d->core_name, "musicplayer") == 0 ||
           std::strcmp(d->core_name, "movieplayer") == 0;
}

// The order matters: the texture id and the animation's tag are needed before the record is
// zeroed, and an animation left running would go on writing alpha into the cleared record.
// Afterwards the texture is 0, so a second call unloads nothing.
void unload(thumbnail_t *t)
{
    if (t->texture)
        video_driver_texture_unload(&t->texture);
    float *subject = &t->alpha;
    // Fades are tagged with the address of the float they change, so killing by that tag stops
    // what runs on this alpha and leaves other animations alone.
    const uintptr_t tag = (uintptr_t)subject;
    anim_kill_by_tag(&tag);
    std::memset(t, 0, sizeof(*t));
}

// Cuts each string at its first character and resets both sides' modes. The bytes after the first
// stay, so these fields must be read as strings.
void clear_content(thumbnail_path_data_t *d)
{
    d->right_mode = d->left_mode = 0;
    d->content_path[0] = d->label[0] = d->core_name[0] = d->db_name[0] = d->image_name[0] = '\0';
    d->right_path[0] = d->left_path[0] = '\0';
}

bool in_playlist(const zuviv_state_t *st)
{
    return st->is_playlist;
}

// Does not stop an earlier animation on the same float; each caller kills the tag first so that
// two fades do not pull at one value. If the animation cannot be queued the value jumps to its
// target, so the view still ends in the state asked for.
void animate(float *subject, float target, uintptr_t tag)
{
    anim_entry_t e{};
    e.subject = subject;
    e.target_value = target;
    e.duration = k_fade_ms;
    e.easing = 2;
    e.tag = tag;
    if (!anim_push(&e))
        *subject = target;
}

// Counts newlines plus one: "a\nb" is 2, and an empty string is 1, so an empty text still takes up
// a line in the bar.
unsigned count_lines(const char *s)
{
    unsigned n = 1;
    for (; *s; s++)
        if (*s == '\n')
            n++;
    return n;
}

} // namespace

// Side 0 is the right thumbnail and side 1 the left, here and in the requests below. A missing
// state or path record counts as disabled.
bool zuviv_side_enabled(const zuviv_state_t *st, int side)
{
    return st && st->thumbnail_path_data && thumbnail_side_enabled(st->thumbnail_path_data, side);
}

// Pending requests are cancelled before the records are cleared, so that none is left to fill them
// afterwards.
void zuviv_unload_thumbnails(zuviv_state_t *st)
{
    if (!st)
        return;
    thumbnail_cancel_pending();
    unload(&st->thumb_right);
    unload(&st->thumb_left);
}

// Starts requests for both sides from the content already set in thumbnail_path_data, so
// zuviv_set_thumbnail_content() has to run first. It also sets is_builtin_player, which decides
// what happens to the left side here.
void zuviv_update_thumbnail_image(void *data)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    settings_t *s = host_settings();
    if (!st || !st->thumbnail_path_data || !s)
        return;
    // Drops requests made for an earlier selection, so they do not compete with the two made below
    // for the same records.
    thumbnail_cancel_pending();
    playlist_t *playlist = menu_playlist_get_cached();
    const size_t selection = menu_selection_get();
    const unsigned threshold = s->uints.menu_thumbnail_upscale_threshold;
    const bool on_demand = s->bools.network_on_demand_thumbnails;
    thumbnail_request(st->thumbnail_path_data, 0, playlist, selection, &st->thumb_right, threshold,
                      on_demand);
    // The built-in viewer and players show a single picture, the right one. Clearing the left
    // removes whatever a previous selection had put there.
    if (st->is_builtin_player)
        unload(&st->thumb_left);
    else
        thumbnail_request(st->thumbnail_path_data, 1, playlist, selection, &st->thumb_left,
                          threshold, on_demand);
}

// Asks for images only inside a playlist at depth 1 and with at least one side enabled. In other
// cases the thumbnails stay as they are. The second argument is ignored.
void zuviv_refresh_thumbnail_image(void *data, unsigned)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st || !st->thumbnail_path_data)
        return;
    if ((zuviv_side_enabled(st, 0) || zuviv_side_enabled(st, 1)) && in_playlist(st) &&
        st->depth == 1)
        zuviv_update_thumbnail_image(st);
}

// Chooses the content by where the user is: the selected playlist entry, the selected database
// entry, or the one named by text. In the first two cases a non-empty text leaves the content
// unchanged, and only the metadata is refreshed.
void zuviv_set_thumbnail_content(void *data, const char *text)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st)
        return;
    thumbnail_path_data_t *d = st->thumbnail_path_data;
    file_list *list = menu_entries_get_selection_buf_ptr();
    const size_t sel = menu_selection_get();
    if (d && in_playlist(st))
    {
        if (!text || !*text)
        {
            // Type 32 marks an entry that stands for playlist content. Its entry_idx, not its
            // position in the list, is what finds it in the playlist. Other rows clear the
            // content, so no thumbnail of an earlier entry is requested for them.
            if (list && sel < list->size && list->list[sel].type == 32)
                thumbnail_set_content_playlist(d, menu_playlist_get_cached(),
                                               list->list[sel].entry_idx);
            else
                clear_content(d);
        }
    }
    else if (d && st->is_db_list)
    {
        if (!text || !*text)
        {
            menu_entry_t entry{};
            entry.path_enabled = true;
            menu_entry_get(&entry, 0, sel, nullptr, true);
            if (entry.path[0])
            {
                // The record is emptied before the label is written. The image name is filled in
                // after the label because that call is given nothing but the record to work from.
                clear_content(d);
                std::snprintf(d->label, sizeof(d->label), "%.4095s", entry.path);
                thumbnail_fill_content_image_name(d);
                std::snprintf(d->content_path, sizeof(d->content_path), "%.4095s", entry.path);
            }
        }
    }
    else if (d && text)
    {
        // For the image viewer both a full path and a displayed name are needed. If either is
        // empty, the content set earlier stays in place.
        if (std::strcmp(text, "imageviewer") == 0)
        {
            const zuviv_entry_node_t *node =
                list && sel < list->size ? (const zuviv_entry_node_t *)list->list[sel].userdata
                                         : nullptr;
            if (node)
            {
                menu_entry_t entry{};
                entry.path_enabled = true;
                menu_entry_get(&entry, 0, sel, nullptr, true);
                if (entry.path[0] && node->fullpath && *node->fullpath)
                    thumbnail_set_content_image(d, node->fullpath, entry.path);
            }
        }
        else if (*text)
            thumbnail_set_content(d, text);
    }
    // Runs after every branch because the built-in flag is worked out from the core name the
    // branches may just have changed.
    zuviv_refresh_metadata(st);
}

// Rebuilds the texts the thumbnail bar draws, with their line counts. Wrapping and counting happen
// here, so the drawing code only has to add up line heights.
void zuviv_refresh_metadata(zuviv_state_t *st)
{
    settings_t *s = host_settings();
    if (!st || !s)
        return;
    thumbnail_path_data_t *d = st->thumbnail_path_data;
    // Set before the playlist check below, since the built-in viewer and players matter outside
    // playlists too, where the function then leaves the texts alone.
    st->is_builtin_player = builtin_core(d);
    playlist_t *playlist = menu_playlist_get_cached();
    if (!in_playlist(st) || !playlist)
        return;
    file_list *list = menu_entries_get_selection_buf_ptr();
    // Starts as the position in the list and becomes the index in the playlist once the row is
    // known to be an entry.
    size_t i = menu_selection_get();
    const size_t n = list ? list->size : 0;
    bool is_entry = false;
    if (list && i < n && list->list[i].type == 32)
    {
        i = list->list[i].entry_idx;
        is_entry = true;
    }

    // The catalogue text is a format only when its conversions are those of the English text.
    st->entry_index_text[0] = '\0';
    if (s->bools.playlist_show_entry_idx)
    {
        const char *fmt = zuviv_entry_index_format(msg_text_get(3248), "Entry: %lu/%lu");
        // The index counts from 0 and the text from 1: entry_idx 4 in a list of 20 gives "Entry:
        // 5/20". The casts make the arguments match the %lu conversions.
        std::snprintf(st->entry_index_text, sizeof(st->entry_index_text), fmt,
                      (unsigned long)(i + 1), (unsigned long)n);
    }

    // The index is checked against the playlist before it is used, because the list on screen and
    // the cached playlist are separate objects. Without a name, message 50 takes its place.
    const char *core = is_entry && i < playlist_size(playlist)
                           ? playlist_entry_core_name(playlist, playlist_get_index(playlist, i))
                           : nullptr;
    if (!core)
        core = msg_text_get(50);
    std::snprintf(st->core_text, sizeof(st->core_text), "%s %s", msg_text_get(4919),
                  core ? core : "");
    const zuviv_font_t &ff = st->fonts[ZUVIV_FONT_FOOTER];
    auto wrap = st->word_wrap ? st->word_wrap : word_wrap;
    const bool scroll = s->bools.zuviv_scroll_content_metadata;
    if (!scroll)
    {
        // The wrapped text goes through a second buffer, since the wrapper would otherwise write
        // over the string it is reading.
        char wrapped[255];
        // The wrap width is counted in characters, so the pixel width is divided by the glyph
        // width, with 1 as a floor against division by zero. A 400 pixel bar with padding 20 and
        // glyphs 8 wide gives (400 - 80) / 8 = 40 characters.
        const int glyph = ff.glyph_width > 0 ? ff.glyph_width : 1;
        wrap(wrapped, sizeof(wrapped), st->core_text,
             (st->thumbnail_bar_width - 4 * st->sidebar_icon_padding) / glyph, ff.wideglyph_width,
             0);
        std::snprintf(st->core_text, sizeof(st->core_text), "%s", wrapped);
        st->core_lines = count_lines(st->core_text);
    }
    else
        st->core_lines = 1;

    if (is_entry && (s->bools.content_runtime_log || s->bools.content_runtime_log_aggregate) &&
        i < playlist_size(playlist))
    {
        const playlist_entry *e = playlist_get_index(playlist, i);
        // The runtime log is read once per entry; later selections show what it stored.
        if (e && e->runtime_status == PLAYLIST_RUNTIME_UNKNOWN)
        {
            runtime_log_update_playlist_entry(playlist, i, s->paths.runtime_log_directory,
                                              s->paths.playlist_directory,
                                              s->uints.playlist_sublabel_runtime_type == 0,
                                              s->uints.playlist_sublabel_last_played_style,
                                              s->uints.menu_timedate_date_separator);
            // Fetched again so the strings read below come from the entry as it is after the
            // update.
            e = playlist_get_index(playlist, i);
        }
        if (e && e->runtime_str && *e->runtime_str)
            std::snprintf(st->runtime_text, sizeof(st->runtime_text), "%.254s", e->runtime_str);
        if (e && e->last_played_str && *e->last_played_str)
            std::snprintf(st->last_played_text, sizeof(st->last_played_text), "%.254s",
                          e->last_played_str);
    }
    else
    {
        std::snprintf(st->runtime_text, sizeof(st->runtime_text), "%s %s", msg_text_get(4920),
                      msg_text_get(3369));
        std::snprintf(st->last_played_text, sizeof(st->last_played_text), "%s %s",
                      msg_text_get(4921), msg_text_get(3369));
    }
    if (!scroll)
    {
        char wrapped[255];
        // This text wraps at a fixed 30 characters, not at the width of the bar. The runtime text
        // is not wrapped at all, and the bar counts it as one line.
        word_wrap(wrapped, sizeof(wrapped), st->last_played_text, 30, 100, 0);
        std::snprintf(st->last_played_text, sizeof(st->last_played_text), "%s", wrapped);
        st->last_played_lines = count_lines(st->last_played_text);
    }
    else
        st->last_played_lines = 1;
}

// With two images the left one shares the lower half of the bar with the texts, so there is
// something to switch between only when both sides are in use. The test is for "not missing", so
// an image still on its way counts.
bool zuviv_metadata_toggle_available(const zuviv_state_t *st)
{
    return st && in_playlist(st) && st->thumbnail_bar_shown && !st->is_builtin_player &&
           zuviv_side_enabled(st, 1) && st->thumb_left.status != THUMBNAIL_STATUS_MISSING &&
           zuviv_side_enabled(st, 0) && st->thumb_right.status != THUMBNAIL_STATUS_MISSING;
}

// fullscreen_shown drops at once, even when a fade follows. The drawing code goes by the alpha, so
// the view stays visible until that reaches 0.
void zuviv_hide_fullscreen_thumbnails(zuviv_state_t *st, bool animate_it)
{
    if (!st)
        return;
    const uintptr_t tag = (uintptr_t)&st->fullscreen_alpha;
    anim_kill_by_tag(&tag);
    if (animate_it && st->fullscreen_alpha > 0.0f)
        animate(&st->fullscreen_alpha, 0.0f, tag);
    else
        st->fullscreen_alpha = 0.0f;
    st->fullscreen_shown = false;
}

// Resets the view to hidden first, so each early return below leaves it closed and without a fade
// in progress.
void zuviv_show_fullscreen_thumbnails(zuviv_state_t *st)
{
    if (!st)
        return;
    const uintptr_t tag = (uintptr_t)&st->fullscreen_alpha;
    anim_kill_by_tag(&tag);
    st->fullscreen_alpha = 0.0f;
    st->fullscreen_shown = false;
    if (!st->fullscreen_available || st->cursor_in_sidebar || !st->thumbnail_path_data)
        return;
    const bool right = zuviv_side_enabled(st, 0), left = zuviv_side_enabled(st, 1);
    const int rs = st->thumb_right.status, ls = st->thumb_left.status;
    if (st->is_builtin_player)
    {
        // A built-in viewer or player has the right image alone, so that one must be loaded.
        if (!right || rs != THUMBNAIL_STATUS_AVAILABLE)
            return;
    }
    else
    {
        if (!right && !left)
            return;
        // The right image is ready but the left one is enabled and undecided, neither loaded nor
        // known to be missing. Opening now would change the layout from one box to two when it
        // arrived.
        if (rs == THUMBNAIL_STATUS_AVAILABLE && left && ls != THUMBNAIL_STATUS_AVAILABLE &&
            ls != THUMBNAIL_STATUS_MISSING)
            return;
        // Nothing on the right, so the view opens only if the left image is there to fill it.
        if (rs == THUMBNAIL_STATUS_MISSING && (!left || ls != THUMBNAIL_STATUS_AVAILABLE))
            return;
    }
    // Stops the animations tagged with the entry list and the pointer's momentum, so the list does
    // not keep scrolling behind the view.
    const uintptr_t list_tag = (uintptr_t)menu_entries_get_selection_buf_ptr();
    anim_kill_by_tag(&list_tag);
    menu_input_get_ptr()->y_accel = 0.0f;
    st->fullscreen_title[0] = '\0';
    menu_entry_t entry{};
    entry.path_enabled = entry.label_enabled = entry.rich_label_enabled = true;
    menu_entry_get(&entry, 0, st->selection, nullptr, true);
    std::snprintf(st->fullscreen_title, sizeof(st->fullscreen_title), "%.254s",
                  entry.rich_label[0] ? entry.rich_label : entry.path);
    animate(&st->fullscreen_alpha, 1.0f, tag);
    // The drawing code compares this with the current selection and closes the view as soon as
    // they differ.
    st->fullscreen_selection = st->selection;
    st->fullscreen_shown = true;
}

// metadata_override is the opacity of the left image in the lower half: 1 shows the image, 0 the
// texts. The wanted flag holds the target of the next toggle, so it is used first and flipped
// afterwards. A toggle during a fade starts from the value reached so far.
void zuviv_toggle_metadata(zuviv_state_t *st)
{
    if (!st)
        return;
    const uintptr_t tag = (uintptr_t)&st->metadata_override;
    anim_kill_by_tag(&tag);
    animate(&st->metadata_override, st->metadata_override_wanted ? 1.0f : 0.0f, tag);
    st->metadata_override_wanted = !st->metadata_override_wanted;
}

// Centres the icon in the bar with the message under it; d moves both up. With bx 1000, bar width
// 300, h 720, d 0 and a 64 pixel sidebar icon, z is 96 and the icon lands at 1102, 312.
static void draw_no_thumbnail(zuviv_state_t *st, void *ud, unsigned w, unsigned h, int bx,
                              int bar_width, int d)
{
    const int z = (int)(1.5f * (float)st->sidebar_icon_size);
    zuviv_blend(true, ud);
    zuviv_icon(ud, w, h, (unsigned)z, st->icons[ZUVIV_ICON_CORE_INFOS],
               (float)(bx + bar_width / 2 - z / 2), (float)((int)h / 2 - z / 2 - d),
               st->colour_entries_icon);
    zuviv_blend(false, ud);
    const zuviv_font_t &ff = st->fonts[ZUVIV_FONT_FOOTER];
    zuviv_text(ff, msg_text_get(213), (float)(bx + bar_width / 2),
               (float)((int)h / 2 + ff.line_ascender + z / 2 - d), w, h, st->theme->text, 2);
}

void zuviv_draw_thumbnail_bar(zuviv_state_t *st, void *ud, unsigned w, unsigned h,
                              bool content_running, float opacity)
{
    settings_t *s = host_settings();
    if (!st || !s)
        return;
    void *video = video_state_get_ptr()->video_data;
    const zuviv_theme_t *t = st->theme;
    const int p = st->sidebar_icon_padding, c = st->bar_cap_height, hh = st->header_height,
              fh = st->footer_height;
    // wt is the full width and wa the part slid into view. Boxes are sized from wt, so images and
    // texts keep their size while the bar moves in from the right edge.
    const int wt = st->thumbnail_bar_width, wa = (int)st->thumbnail_bar_position;
    const int bx = (int)w - wa, box_x = bx + p, box_w = wt - 2 * p;
    // Height of one of two equal boxes stacked between header and footer, with padding above,
    // between and below. With h 720, p 20, px2 2 and header and footer 60 each, it is 538 / 2 =
    // 269.
    const int o = ((int)h - 3 * p - st->px2 - hh - fh) / 2;
    if (box_w <= 0 || o <= 0)
        return;
    const bool builtin = st->is_builtin_player;
    // True for an image that is enabled and not known to be missing, so one still loading keeps
    // its place and the layout does not jump when it arrives.
    const bool R = st->thumb_right.status != THUMBNAIL_STATUS_MISSING && st->thumbnail_path_data &&
                   zuviv_side_enabled(st, 0);
    const bool L = st->thumb_left.status != THUMBNAIL_STATUS_MISSING && st->thumbnail_path_data &&
                   zuviv_side_enabled(st, 1) && !builtin;

    if (!(content_running && opacity < 1.0f))
    {
        zuviv_quad(ud, w, h, bx, hh + st->px1, wa, c, t->bar_top);
        zuviv_quad(ud, w, h, bx, hh + st->px1 + c, wa, (int)h - 2 * c - hh - fh, t->bar);
        zuviv_quad(ud, w, h, bx, (int)h - fh - st->px1 - c, wa, st->px1 + c, t->bar_bottom);
    }
    int y = hh + st->px1 + p, align = THUMBNAIL_ALIGN_BOTTOM;
    // A built-in viewer or player has no second image and no texts here, so its image is moved to
    // the middle. With the numbers above, y is 60 + 134 + 30 = 224.
    if (!L && builtin)
    {
        if (!R)
        {
            draw_no_thumbnail(st, ud, w, h, bx, wt, 0);
            return;
        }
        y = hh + o / 2 + (int)(1.5f * (float)p);
        align = THUMBNAIL_ALIGN_CENTRE;
    }
    if (R)
        thumbnail_draw(video, w, h, &st->thumb_right, (float)box_x, (float)y, (unsigned)box_w,
                       (unsigned)o, align, 1.0f, 1.0f, nullptr);
    // The message moves up by half a box into the upper part, because the texts still follow in
    // the lower one.
    if (!R && !L && !builtin)
        draw_no_thumbnail(st, ud, w, h, bx, wt, o / 2);
    // Top of the lower box. With the numbers above and px1 1, it is 1 + 40 + 60 + 269 = 370; the
    // upper box ends at 350, one padding earlier.
    const int B = st->px1 + 2 * p + hh + o;
    if (L)
    {
        // With both images the left one sits in the lower box and fades with metadata_override.
        // Alone, it takes the upper box at full opacity and leaves the lower one to the texts.
        if (R)
            thumbnail_draw(video, w, h, &st->thumb_left, (float)box_x, (float)B, (unsigned)box_w,
                           (unsigned)o, THUMBNAIL_ALIGN_TOP, st->metadata_override, 1.0f, nullptr);
        else
            thumbnail_draw(video, w, h, &st->thumb_left, (float)box_x, (float)(hh + st->px1 + p),
                           (unsigned)box_w, (unsigned)o, THUMBNAIL_ALIGN_BOTTOM, 1.0f, 1.0f,
                           nullptr);
    }
    // Once the left image is fully opaque the texts under it would not be seen, so they are not
    // drawn.
    if (builtin || (L && R && st->metadata_override >= 1.0f))
        return;

    const bool from_override = L && R;
    // Image and texts cross-fade: an override of 0.25 draws the image at 0.25 and the texts at
    // 0.75, an alpha byte of 191.
    const float m = from_override ? 1.0f - st->metadata_override : 1.0f;
    // Changes the state's own copy of the colour, which keeps this alpha after the call. Other
    // code drawing with it has to set the alpha it wants.
    zuviv_set_colour_alpha(st->colour_entries_border, m);
    zuviv_quad(ud, w, h, bx + 2 * p, B, wt - 4 * p, st->px1, st->colour_entries_border);
    const uint32_t colour = (t->text & 0xFFFFFF00u) | ((unsigned)(m * 255.0f) & 0xFF);
    const zuviv_font_t &ff = st->fonts[ZUVIV_FONT_FOOTER];
    float ty = (float)(int)(18.0f * st->scale + (float)B);
    const float x = (float)(bx + 2 * p);
    // A null text is skipped without taking up space, so with the entry index turned off the core
    // name moves up to the first row.
    const char *texts[4] = {s->bools.playlist_show_entry_idx ? st->entry_index_text : nullptr,
                            st->core_text, st->runtime_text, st->last_played_text};
    const unsigned lines[4] = {1, st->core_lines, 1, st->last_played_lines};
    for (int k = 0; k < 4; k++)
    {
        if (!texts[k])
            continue;
        if (colour & 0xFF)
            zuviv_text(ff, texts[k], x, ty + (float)ff.line_ascender, w, h, colour, 0);
        // Moves down by the lines of this text plus half a line as a gap: two lines of height 20
        // take 20 + 30 = 50. The heights come from the counts made in zuviv_refresh_metadata().
        if (lines[k])
            ty += (float)((int)(lines[k] - 1) * ff.line_height) +
                  (float)(int)(1.5f * (float)ff.line_height);
    }
    if (from_override)
    {
        const int z = (int)(0.8f * (float)st->sidebar_icon_size);
        float colour_icon[16];
        // A local copy, so the faded alpha does not reach the icons beside the entries.
        std::memcpy(colour_icon, st->colour_entries_icon, sizeof(colour_icon));
        zuviv_set_colour_alpha(colour_icon, 0.8f * m);
        zuviv_blend(true, ud);
        zuviv_icon(ud, w, h, (unsigned)z, st->icons[37], (float)(bx + wt - z - 2 * p),
                   (float)((int)h - p - fh - z), colour_icon);
        zuviv_blend(false, ud);
    }
}

void zuviv_draw_fullscreen_thumbnails(zuviv_state_t *st, void *ud, unsigned w, unsigned h)
{
    if (!st || st->fullscreen_alpha <= 0.0f)
        return;
    const uintptr_t tag = (uintptr_t)&st->fullscreen_alpha;
    // Closes the view without a fade. The animation has to be killed as well, or a fade still
    // running would raise the alpha again.
    auto hide_now = [&]()
    {
        anim_kill_by_tag(&tag);
        st->fullscreen_alpha = 0.0f;
        st->fullscreen_shown = false;
    };
    // The title and images belong to the selection the view was opened on, so moving to another
    // entry closes it at once.
    if (st->fullscreen_shown &&
        (!st->fullscreen_available || st->selection != st->fullscreen_selection))
    {
        hide_now();
        return;
    }
    // Covers the fade out: once the selection has moved on, the remaining frames would show the
    // new entry's images, so they are skipped. The quick menu is exempt from this.
    if (!st->fullscreen_shown && st->selection != st->fullscreen_selection && !st->is_quick_menu)
        return;
    const int hh = st->header_height, fh = st->footer_height;
    const int H = (int)h - hh - st->px1 - fh;
    if (H <= 0 || !w)
        return;
    thumbnail_t *shown[2];
    int k = 0;
    // Left first when both are drawn; boxes are laid out right then left.
    const bool right = st->thumb_right.status == THUMBNAIL_STATUS_AVAILABLE;
    const bool left = st->thumb_left.status == THUMBNAIL_STATUS_AVAILABLE;
    if (!right && !left)
    {
        if (st->fullscreen_shown)
            hide_now();
        return;
    }
    const int e = st->fullscreen_margin, g = e / 3;
    const int y0 = hh + st->px1 + e, u = H - 2 * e;
    // Two images share the width, one takes all of it. With w 1280, e 30 and g 10, t is (1280 - 90
    // - 10) / 2 = 590, and the boxes start at 30 and 660, the second ending 30 before the right
    // edge.
    const int t = (right && left) ? ((int)w - 3 * e - g) / 2 : (int)w - 2 * e;
    if (t <= 0 || u <= 0)
        return;
    float fw[2] = {0, 0}, fhh[2] = {0, 0};
    int bxs[2] = {e, g + 2 * e + t};
    if (right)
        shown[k++] = &st->thumb_right;
    if (left)
        shown[k++] = &st->thumb_left;
    for (int i = 0; i < k; i++)
    {
        const thumbnail_t *th = shown[i];
        // A zero size would divide by zero in the fit below, so the view closes instead.
        if (!th->width || !th->height)
        {
            if (st->fullscreen_shown)
                hide_now();
            return;
        }
        // Fits the image into the box without distortion. 800x600 in a 590x500 box has ratio 1.33
        // against 1.18, so the width is the limit and the height becomes 442.5.
        if ((float)th->width / (float)th->height > (float)t / (float)u)
        {
            fw[i] = (float)t;
            fhh[i] = (float)t / (float)th->width * (float)th->height;
        }
        else
        {
            fhh[i] = (float)u;
            fw[i] = (float)u / (float)th->height * (float)th->width;
        }
    }
    if (k == 2)
    {
        // Each box moves by half the space the other image leaves free, which centres the pair.
        // With t 590 and widths 590 and 400, the first box moves to 125 and the second stays at
        // 660; the images then span 125 to 715 and 755 to 1155, leaving 125 on both sides.
        bxs[0] += (t - (int)fw[1]) / 2;
        bxs[1] -= (t - (int)fw[0]) / 2;
    }
    else
        bxs[0] = e;
    float black[16] = {0};
    zuviv_set_colour_alpha(black, 0.85f * st->fullscreen_alpha);
    zuviv_quad(ud, w, h, 0, hh + st->px1, (int)w, H, black);
    // Copies, because the fade alpha must not be written into the theme's shared arrays.
    float line[16], frame[16];
    std::memcpy(line, st->theme->header_footer_line, sizeof(line));
    std::memcpy(frame, st->theme->bar, sizeof(frame));
    zuviv_set_colour_alpha(line, st->fullscreen_alpha);
    zuviv_set_colour_alpha(frame, st->fullscreen_alpha);
    zuviv_quad(ud, w, h, 0, hh, (int)w, st->px1, line);
    zuviv_quad(ud, w, h, 0, (int)h - fh, (int)w, st->px1, line);
    void *video = video_state_get_ptr()->video_data;
    // Runs backwards, so the box on the right of the screen is drawn first. Index 0 is the right
    // thumbnail when it is loaded, and it takes the box on the left.
    for (int i = k - 1; i >= 0; i--)
    {
        const int x = bxs[i];
        // The frame is placed by the fitted size, not by the box, and reaches g pixels past the
        // image on each side. It must use the same centring as the image drawn over it.
        zuviv_quad(ud, w, h, x + (t - (int)fw[i]) / 2 - g, y0 + (u - (int)fhh[i]) / 2 - g,
                   2 * g + (int)fw[i], 2 * g + (int)fhh[i], frame);
        thumbnail_draw(video, w, h, shown[i], (float)x, (float)y0, (unsigned)t, (unsigned)u,
                       THUMBNAIL_ALIGN_CENTRE, st->fullscreen_alpha, 1.0f, nullptr);
    }
}
