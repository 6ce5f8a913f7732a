// zuviv: the entries layout and scrolling, list changes, keys and pads, the sidebar, the playlist
// tabs, the cursor wiggle and the pointer.
#include "6_menu/drivers/zuviv/zuviv.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <file/file_path.h>
#include <string/stdstring.h>

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "4_platform/gfx/drawing/menu_animation.h"
#include "4_platform/gfx/drawing/menu_display.h"
#include "4_platform/gfx/fonts/font_driver.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/drivers/vev/vev_shared.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/menu_screensaver.h"

namespace
{

// zuviv_entry_action_filter returns these in place of a key that the sidebar has already dealt
// with: B where the key moves the cursor from the sidebar to the entries, A in the other cases.
// zuviv_entry_action passes them on to menu_entry_action like any other action.
enum
{
    ACTION_IGNORED_A = 17,
    ACTION_IGNORED_B = 18
};

// Starts one animation under a tag. When the push fails, the target is written and the callback
// run at once, so state that waits for the callback, such as sidebar_visible, still reaches its
// end value.
void animate(float *subject, float target, float duration, uintptr_t tag,
             anim_callback_t cb = nullptr, void *userdata = nullptr)
{
    anim_entry_t e{};
    e.subject = subject;
    e.target_value = target;
    e.duration = duration;
    e.easing = 2;
    e.tag = tag;
    e.cb = cb;
    e.userdata = userdata;
    if (!anim_push(&e))
    {
        *subject = target;
        if (cb)
            cb(userdata);
    }
}

// Stops the animations that carry this tag. Tags here are addresses of fields or objects, used
// purely as unique numbers, so whoever starts a group of animations must use the same address to
// stop it.
void kill(uintptr_t tag)
{
    anim_kill_by_tag(&tag);
}

// Tag for the animations of the entries' scroll and cursor. It is the address of the current
// entries list, and zuviv_list_free kills the address of the list it gets, so emptying that list
// also stops these animations.
uintptr_t selection_tag(void)
{
    return (uintptr_t)menu_entries_get_selection_buf_ptr();
}

// Gives null both for an index past the end and for an item without a node, so callers need one
// test for the two cases.
zuviv_entry_node_t *node_at(file_list *list, size_t i)
{
    if (!list || i >= list->size)
        return nullptr;
    return (zuviv_entry_node_t *)list->list[i].userdata;
}

// The zeroed memory leaves display_name and fullpath null, so a new node can go to zuviv_node_free
// before either is filled. Null when memory runs out.
zuviv_entry_node_t *node_new(void)
{
    return (zuviv_entry_node_t *)std::calloc(1, sizeof(zuviv_entry_node_t));
}

// Compares with the text of the message in the current language table; a null label or a missing
// message counts as no match.
bool label_is(const char *label, unsigned id)
{
    const char *t = msg_text_get(id);
    return label && t && std::strcmp(label, t) == 0;
}

size_t playlist_count(const zuviv_state_t *st)
{
    return st->horizontal_list.size;
}

// Index of the last sidebar row, not a count. Rows 0 to tab_count are tabs and the playlists
// follow: with a tab_count of 3 and 5 playlists, rows 0-3 are tabs, 4-8 are playlists, and the
// result is 8.
size_t last_row(const zuviv_state_t *st)
{
    return st->tab_count + playlist_count(st);
}

// The title-segment count of the top item of the menu stack (its search terms).
size_t search_filter_count(void)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !stack->size)
        return 0;
    menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)stack->list[stack->size - 1].actiondata;
    return cbs ? cbs->search_term_count : 0;
}

size_t stack_size(void)
{
    return menu_entries_get_stack_size();
}

// Turns the top item of the menu stack into another list, rewriting its label and type in place
// instead of pushing a new item, so the stack keeps its depth when the sidebar row changes.
void sidebar_list_open(zuviv_state_t *st, unsigned label_id, unsigned type)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !stack->size)
        return;
    file_list_item &top = stack->list[stack->size - 1];
    const char *label = msg_text_get(label_id);
    // The copy is made before the old label is freed, so a failed allocation leaves the stack item
    // as it was.
    char *copy = strdup(label ? label : "");
    if (!copy)
        return;
    std::free(top.label);
    top.label = copy;
    top.type = type;
    // list_cache has to run before the refresh, because it copies the rows that are still in the
    // current list, with their scroll, for the fade between the lists. It is reached through the
    // driver record, as the slot is defined further down.
    menu_driver_t const *d = &menu_driver_zuviv;
    if (d->list_cache)
        d->list_cache(st, 0, 0);
    menu_selection_set(0);
    menu_list_refresh_current();
}

struct tab_info_t
{
    // The numbers are message ids; label and type are what sidebar_list_open writes into the top
    // stack item.
    unsigned title;
    unsigned label;
    unsigned type;
};

// Indexed by the values held in st->tabs, not by the sidebar row: zuviv_sidebar_select first looks
// up st->tabs[row] and then this table.
const tab_info_t k_tabs[9] = {{3318, 3316, 108}, {3297, 3295, 109}, {3300, 3298, 110},
                              {3303, 3301, 111}, {3288, 3286, 112}, {3291, 3289, 114},
                              {3312, 3310, 115}, {3309, 3307, 117}, {3306, 3304, 116}};

// Runs when list_alpha has reached 1: the copied rows of the previous list are no longer wanted,
// and the cursor is put at full strength.
void list_open_end(void *userdata)
{
    zuviv_state_t *st = (zuviv_state_t *)userdata;
    st->draw_old_list = false;
    st->cursor_alpha = 1.0f;
}

// The flag drops when the slide has ended, not when it starts, so the sidebar still counts as
// visible, to zuviv_pointer_render as well, while it moves out.
void sidebar_hidden_end(void *userdata)
{
    ((zuviv_state_t *)userdata)->sidebar_visible = false;
}

// Set at the end of the collapse, while zuviv_sidebar_update_collapse clears it at the start of
// the expansion. The flag is therefore false for the whole of both movements.
void collapsed_end(void *userdata)
{
    ((zuviv_state_t *)userdata)->sidebar_collapsed = true;
}

void thumbnail_bar_hidden_end(void *userdata)
{
    ((zuviv_state_t *)userdata)->thumbnail_bar_shown = false;
}

// Slides the thumbnail bar in or out. It is shown only when the caller asks for it, the cursor is
// among the entries and the depth is 1, so cursor_in_sidebar and depth must be up to date before
// the call.
void thumbnail_bar_update(zuviv_state_t *st, bool show, bool animate_it)
{
    // The address of the flag serves as tag for both directions, so a new request first ends the
    // movement still under way.
    kill((uintptr_t)&st->thumbnail_bar_shown);
    if (show && !st->cursor_in_sidebar && st->depth == 1)
    {
        if (!st->thumbnail_bar_shown)
        {
            st->thumbnail_bar_shown = true;
            if (animate_it)
                animate(&st->thumbnail_bar_position, (float)st->thumbnail_bar_width, 133,
                        (uintptr_t)&st->thumbnail_bar_shown);
            else
                st->thumbnail_bar_position = (float)st->thumbnail_bar_width;
        }
        return;
    }
    // When hiding is animated, thumbnail_bar_shown stays true until the callback, and the layout
    // goes on leaving room for the bar until then. A bar that is not shown goes straight to
    // position 0.
    if (animate_it && st->thumbnail_bar_shown)
        animate(&st->thumbnail_bar_position, 0.0f, 133, (uintptr_t)&st->thumbnail_bar_shown,
                thumbnail_bar_hidden_end, st);
    else
    {
        st->thumbnail_bar_position = 0.0f;
        st->thumbnail_bar_shown = false;
    }
}

// Fades the new list in over the copied old one and moves the sidebar: to offset 0 at depth 1, out
// to the left by its own width at deeper levels. st->depth must already hold the new level.
void list_open_animation(zuviv_state_t *st, settings_t *settings)
{
    st->draw_old_list = true;
    st->list_alpha = 0.0f;
    animate(&st->list_alpha, 1.0f, 166, (uintptr_t)&st->list_alpha, list_open_end, st);
    zuviv_sidebar_update_collapse(st, settings, true);
    if (st->depth == 1)
    {
        // Set before the slide starts, so the sidebar counts as visible while it comes in; on the
        // way out sidebar_hidden_end clears it afterwards.
        st->sidebar_visible = true;
        animate(&st->sidebar_offset, 0.0f, 166, (uintptr_t)&st->sidebar_offset);
    }
    else
        animate(&st->sidebar_offset, -st->sidebar_width, 166, (uintptr_t)&st->sidebar_offset,
                sidebar_hidden_end, st);
}

} // namespace

// Frees the node and its two strings but no textures. A playlist node has to go through
// zuviv_unload_playlist_icons first, as refresh_playlist_tabs does, or its icon handles are lost.
void zuviv_node_free(zuviv_entry_node_t *node)
{
    if (!node)
        return;
    std::free(node->display_name);
    std::free(node->fullpath);
    std::free(node);
}

// ---- Text helpers
// ------------------------------------------------------------------------------------

unsigned zuviv_wrap_sublabel(const zuviv_state_t *st, char *dst, size_t dst_size, const char *src,
                             int available)
{
    if (!dst || !dst_size)
        return 0;
    // Emptied before the other checks, so a return of 0 lines also leaves an empty string in dst.
    dst[0] = '\0';
    if (!st || !src || !*src)
        return 0;
    const zuviv_font_t &f = st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL];
    // A font without a measured glyph width counts as one pixel wide, which keeps the division
    // below from dividing by zero.
    const int glyph = f.glyph_width > 0 ? f.glyph_width : 1;
    // The wrap function counts in characters, so the pixels are converted with the width of one
    // glyph: 600 pixels at 12 per glyph give lines of 50.
    const int line_width = available > 0 ? available / glyph : 0;
    // The state may carry its own wrap function; without one the common word_wrap is used.
    auto wrap = st->word_wrap ? st->word_wrap : word_wrap;
    wrap(dst, dst_size, src, line_width, f.wideglyph_width, 0);
    // The count is the line breaks plus one, so text that fits on one line gives 1.
    // zuviv_compute_layout turns this number into the height of the row.
    unsigned lines = 1;
    for (const char *p = dst; *p; p++)
        if (*p == '\n')
            lines++;
    return lines;
}

// Wraps a name by measured pixel widths, where zuviv_wrap_sublabel works with a number of
// characters. Returns the number of lines, 0 for an empty name.
unsigned zuviv_wrap_name(const zuviv_state_t *st, char *dst, size_t dst_size, const char *name,
                         int available)
{
    if (!dst || !dst_size)
        return 0;
    dst[0] = '\0';
    if (!st || !name || !*name)
        return 0;
    // Each character's width, measured once.
    const zuviv_font_t &f = st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL];
    std::vector<int> widths;
    std::vector<size_t> starts;
    for (const char *c = name; *c;)
    {
        const char *next = c + 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so they are taken along with its
        // first byte. Lines are later cut only at the recorded starts, which keeps a character in
        // one piece.
        while (*next && ((unsigned char)*next & 0xC0) == 0x80)
            next++;
        const std::string one(c, (size_t)(next - c));
        starts.push_back((size_t)(c - name));
        widths.push_back(zuviv_text_width(f, one.c_str()));
        c = next;
    }
    // One start more than there are characters: the length of the name. It makes starts[end] valid
    // when a line runs to the end of the name.
    starts.push_back(std::strlen(name));
    std::string out;
    unsigned lines = 0;
    size_t at = 0;
    const size_t n = widths.size();
    while (at < n)
    {
        // The longest run from `at` that fits, one character at least; a break at its last space
        // when the name goes on.
        size_t end = at, space = n;
        int sum = 0;
        // The end == at test takes the first character even if it alone is wider than the room.
        // Without it such a line would be empty and the outer loop would never move on.
        while (end < n && (end == at || sum + widths[end] <= available))
        {
            if (name[starts[end]] == ' ')
                space = end;
            sum += widths[end++];
        }
        // With 10 pixels a character and 50 available, "Abc def" first takes "Abc d"; the name
        // goes on, so the line is cut back to the space at index 3 and becomes "Abc". The next
        // line is "def", and the result is 2. A run without a space is cut where the room ends.
        if (end < n && space != n && space > at)
            end = space;
        if (lines++)
            out += '\n';
        out.append(name + starts[at], starts[end] - starts[at]);
        at = end;
        // The spaces at the break are dropped, so the next line starts with a visible character.
        while (at < n && name[starts[at]] == ' ')
            at++;
    }
    std::snprintf(dst, dst_size, "%s", out.c_str());
    return lines;
}

// Makes the name shown for a playlist from its path: the folder and the extension go, and with
// truncate also everything up to the first "- ". "lists/Maker - System.vpl" gives "Maker -
// System", or "System" when truncated.
void zuviv_playlist_display_name(char *out, size_t size, const char *path, bool truncate)
{
    if (!out || !size)
        return;
    out[0] = '\0';
    if (!path)
        return;
    const char *base = path_basename(path);
    char name[256];
    std::snprintf(name, sizeof(name), "%s", base ? base : path);
    char *dot = std::strrchr(name, '.');
    // A dot in first place is not treated as the start of an extension, so a name such as ".vpl"
    // does not become empty.
    if (dot && dot != name)
        *dot = '\0';
    const char *shown = name;
    if (truncate)
    {
        // The search starts from the left, so "A - B - C" is shortened to "B - C" and not to "C".
        // A name without the dash is shown whole.
        const char *dash = std::strstr(name, "- ");
        if (dash)
            shown = dash + 2;
    }
    std::snprintf(out, size, "%s", shown);
}

// ---- Layout and scrolling
// ---------------------------------------------------------------------------

void zuviv_compute_layout(zuviv_state_t *st, settings_t *settings, size_t count)
{
    if (!st)
        return;
    // The first level has its own side padding; zuviv_pointer_render picks between the same two
    // values, so the rows react where they are laid out.
    const int padding = st->depth <= 1 ? st->list_padding_depth1 : st->list_padding_deeper;
    const int w = (int)st->width;
    file_list *list = menu_entries_get_selection_buf_ptr();
    // Starts at 0 because the loop uses it as a running sum, which gives each node its y and, at
    // the end, the height of the whole list.
    st->entries_height = 0;
    const bool sublabels = settings && settings->bools.menu_show_sublabels;
    const int row_width = zuviv_row_width(st, padding);
    for (size_t i = 0; i < count && list && i < list->size; i++)
    {
        menu_entry_t entry{};
        entry.path_enabled = true;
        entry.rich_label_enabled = true;
        entry.sublabel_enabled = true;
        menu_entry_get(&entry, 0, i, nullptr, true);
        menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)list->list[i].actiondata;
        const unsigned icon = zuviv_entry_icon_number(cbs ? cbs->label_msg_id : 0, entry.type);
        // A playlist with nothing in it still has one row, known by its icon. While the flag is
        // set, zuviv_sidebar_leave refuses to move the cursor into the list.
        st->empty_playlist = st->is_playlist && list->size == 1 && icon == ZUVIV_ICON_CORE_INFOS;
        zuviv_entry_node_t *node = node_at(list, i);
        if (!node)
            continue;
        // Nodes outlive a layout pass, so the height and the wrap results are set back first;
        // otherwise a row that lost its sublabel would stay tall.
        node->height = (unsigned)st->entry_height;
        node->sublabel_lines = 0;
        node->wrap = false;
        // A content entry whose name is cut in its row shows the whole name below it, so that
        // names alike at the start stay apart.
        const char *label = entry.rich_label[0] ? entry.rich_label : entry.path;
        // Applies only to playlist entries without a sublabel of their own, so a real sublabel is
        // never replaced. The label is measured against the room its row leaves, which depends on
        // whether the row has an icon.
        node->name_in_sublabel =
            sublabels && st->is_playlist && !entry.sublabel[0] &&
            list->list[i].type == ENTRY_TYPE_PLAYLIST_ENTRY &&
            (float)zuviv_text_width(st->fonts[ZUVIV_FONT_ENTRIES_LABEL], label) >
                zuviv_label_field(st, row_width,
                                  zuviv_entry_has_icon(cbs ? cbs->label_msg_id : 0, entry.type));
        if (sublabels && (entry.sublabel[0] || node->name_in_sublabel))
        {
            // Height for the label and one sublabel line: with a gap of 10, a scale of 1 and an
            // entry height of 50 the row is 10 + 40 + 50 = 100 high.
            node->height =
                (unsigned)((float)st->sublabel_gap + 40.0f * st->scale + (float)st->entry_height);
            int available = w - 2 * (padding + st->entry_icon_padding);
            // At the first level the sidebar and, if shown, the thumbnail bar stand beside the
            // list and take their width from the text.
            if (st->depth <= 1)
            {
                available -= (int)st->sidebar_width;
                if (st->thumbnail_bar_shown)
                    available -= st->thumbnail_bar_width;
            }
            char wrapped[1024];
            // Only the number of lines is kept from the wrapping; the wrapped text itself is
            // dropped with this local buffer.
            const unsigned lines =
                node->name_in_sublabel
                    ? zuviv_wrap_name(st, wrapped, sizeof(wrapped), label,
                                      row_width - 2 * st->entry_icon_padding)
                    : zuviv_wrap_sublabel(st, wrapped, sizeof(wrapped), entry.sublabel, available);
            node->sublabel_lines = lines;
            if (lines > 1)
            {
                // The first line is already in the height, so 3 lines with a line height of 20 add
                // 40.
                node->wrap = true;
                node->height +=
                    (lines - 1) * (unsigned)st->fonts[ZUVIV_FONT_ENTRIES_SUBLABEL].line_height;
            }
        }
        // Offset from the top of the list without header, padding or scroll;
        // zuviv_scroll_to_selection and zuviv_pointer_render add those themselves.
        node->y = st->entries_height;
        st->entries_height += node->height;
    }
    // Taken over here because the scroll has to be set anew after the heights changed, even if the
    // selected row is the same. zuviv_update_selection would return early in that case.
    st->selection = menu_selection_get();
    zuviv_scroll_to_selection(st, false, node_at(list, st->selection));
}

// Scrolls so that the row of the node stands in the middle of the screen, as far as the ends of
// the list allow. Scroll is 0 at the top of the list and negative further down. A null node leaves
// everything as it is.
void zuviv_scroll_to_selection(zuviv_state_t *st, bool animate_it, const zuviv_entry_node_t *node)
{
    if (!st || !node)
        return;
    const int h = (int)st->height;
    const int visible = h - st->px1 - st->footer_height - st->header_height;
    // Half the screen height minus the middle of the row: with a height of 1000, a header of 100,
    // a padding of 20, and a row at y 800 that is 60 high, 500 - (100 + 20 + 800 + 30) = -450.
    float target = (float)(h / 2 - (st->header_height + st->list_padding_vertical + (int)node->y +
                                    (int)node->height / 2));
    // Keeps the end of the list from rising above the bottom. With 800 visible, 1000 of entries
    // and a padding of 20, a target of -450 would leave 550 of list, so it becomes 800 - 1000 - 40
    // = -240.
    if ((float)visible > (float)st->entries_height + target)
        target = (float)(visible - (int)st->entries_height - 2 * st->list_padding_vertical);
    // Stops an earlier scroll, which would otherwise go on writing st->scroll next to the new one;
    // the pointer's remaining speed is cleared for the same reason.
    kill(selection_tag());
    menu_input_get_ptr()->y_accel = 0.0f;
    // Has to come after the limit above, which turns positive for a short list: 300 of entries in
    // 800 gives 460, and the list must start at 0 instead.
    if (target > 0.0f)
        target = 0.0f;
    if (animate_it)
    {
        // The cursor fades in at the new row while the list scrolls; both share one tag and one
        // duration, so they are stopped together.
        st->cursor_alpha = 0.0f;
        animate(&st->cursor_alpha, 1.0f, 133, selection_tag());
        animate(&st->scroll, target, 133, selection_tag());
    }
    else
    {
        // Without animation there is no old row to fade from, so the old selection is made equal
        // to the new one.
        st->selection_old = st->selection;
        st->scroll = target;
    }
}

// Takes over a selection changed elsewhere: the navigation slots, the pointer and
// zuviv_populate_entries come here after menu_selection_set. An unchanged selection, or a row
// without a node, ends the call at once, so calling it again costs little.
void zuviv_update_selection(zuviv_state_t *st, bool animate_it)
{
    if (!st)
        return;
    const size_t sel = menu_selection_get();
    zuviv_entry_node_t *node = node_at(menu_entries_get_selection_buf_ptr(), sel);
    if (!node || sel == st->selection)
        return;
    // The old row and the old place of the cursor are kept before the new selection overwrites
    // them.
    st->selection_old = st->selection;
    st->cursor_in_sidebar_old = st->cursor_in_sidebar;
    st->selection = sel;
    kill(selection_tag());
    zuviv_scroll_to_selection(st, animate_it, node);

    // With both thumbnail sides off, or no path data, moving the cursor needs no further work.
    if (!st->thumbnail_path_data || (!zuviv_side_enabled(st, 0) && !zuviv_side_enabled(st, 1)))
        return;
    if ((st->is_playlist && st->depth == 1) || (st->depth == 4 && st->is_db_list))
    {
        zuviv_set_thumbnail_content(st, "");
        zuviv_update_thumbnail_image(st);
    }
    else if (st->is_file_browser)
    {
        menu_entry_t entry{};
        menu_entry_get(&entry, 0, sel, nullptr, true);
        // In the file browser, entries of these two types are shown as pictures themselves. For
        // other entries the paths are emptied and the images unloaded, so the last picture does
        // not stay beside an unrelated file.
        if (entry.type == 21 || entry.type == 22)
        {
            zuviv_set_thumbnail_content(st, "imageviewer");
            zuviv_update_thumbnail_image(st);
        }
        else
        {
            thumbnail_path_data_t *d = st->thumbnail_path_data;
            d->system[0] = d->content_path[0] = d->label[0] = d->core_name[0] = d->db_name[0] =
                '\0';
            d->image_name[0] = d->right_path[0] = d->left_path[0] = '\0';
            d->right_mode = d->left_mode = 0;
            zuviv_unload_thumbnails(st);
        }
    }
}

// ---- Sidebar
// ---------------------------------------------------------------------------------------------

float zuviv_sidebar_scroll_target(const zuviv_state_t *st, unsigned video_height)
{
    // Works out where the sidebar has to scroll to bring the selected row to the middle; it
    // changes nothing in the state. The video height is a parameter because zuviv_sidebar_reset
    // passes its own.
    const float h = (float)video_height;
    const size_t e = st->sidebar_selection, c = st->tab_count, p = playlist_count(st);
    float scroll = st->sidebar_scroll;
    // The middle of the row as it stands on screen now, current scroll included. The cast to int
    // matters for row 0, where e - 1 on an unsigned number would be huge. Playlist rows lie lower
    // by the divider between them and the tabs.
    const float y =
        (float)(st->px1 + st->header_height) + scroll +
        (float)(st->sidebar_padding_v + st->sidebar_entry_gap * ((int)e - 1) +
                (int)e * st->sidebar_entry_height + (e > c ? st->px1 + st->sidebar_entry_gap : 0)) +
        (float)st->sidebar_entry_height * 0.5f;
    // Adding the distance to the middle cancels the scroll already inside y: a scroll of -50, a
    // row at 302 and a height of 600 give -50 + 300 - 302 = -52.
    if (y != h * 0.5f)
        scroll += h * 0.5f - y;
    // Height of all rows: c + p + 1 of them with c + p gaps between, plus the divider if there are
    // playlists.
    const float content = (float)(st->sidebar_padding_v + st->sidebar_entry_gap * (int)(c + p) +
                                  (p > 0 ? st->px1 + st->sidebar_entry_gap : 0) +
                                  st->sidebar_entry_height * (int)(c + p + 1));
    const float room = h - (float)(st->px1 + st->header_height + st->footer_height);
    // If the rows would end above the footer, the scroll is set so that they end at the bottom.
    // When all rows fit, this gives a positive value, which the return turns into 0.
    if (room > content + scroll)
        scroll = room - content - (float)st->sidebar_padding_v;
    return scroll > 0.0f ? 0.0f : scroll;
}

// Collapses or expands the sidebar and then brings the thumbnail bar into line. It reads
// cursor_in_sidebar and sidebar_selection, so callers have to set these first.
void zuviv_sidebar_update_collapse(zuviv_state_t *st, settings_t *settings, bool animate_it)
{
    if (!st)
        return;
    const uintptr_t tag = (uintptr_t)&st->sidebar_collapsed;
    kill(tag);
    const bool content = zuviv_row_is_content_tab(st, st->sidebar_selection);
    // The sidebar is collapsed either for good by the setting, or while the cursor is among the
    // entries of a content tab.
    if ((settings && settings->bools.zuviv_collapse_sidebar) || (content && !st->cursor_in_sidebar))
    {
        if (animate_it)
        {
            // The text and the width run for the same time, and both end in collapsed_end; setting
            // the flag twice does no harm.
            animate(&st->sidebar_text_alpha, 0.0f, 133, tag, collapsed_end, st);
            animate(&st->sidebar_width, (float)st->sidebar_width_collapsed, 133, tag, collapsed_end,
                    st);
        }
        else
        {
            st->sidebar_text_alpha = 0.0f;
            st->sidebar_collapsed = true;
            st->sidebar_width = (float)st->sidebar_width_collapsed;
        }
    }
    else
    {
        // Cleared before the expansion, since the sidebar stops being collapsed as soon as it
        // begins to widen.
        st->sidebar_collapsed = false;
        if (animate_it)
        {
            animate(&st->sidebar_text_alpha, 1.0f, 133, tag);
            animate(&st->sidebar_width, (float)st->sidebar_width_expanded, 133, tag);
        }
        else
        {
            st->sidebar_text_alpha = 1.0f;
            st->sidebar_width = (float)st->sidebar_width_expanded;
        }
    }
    thumbnail_bar_update(st, content, animate_it);
}

// Puts the sidebar into its resting state for the current depth, without animation.
void zuviv_sidebar_reset(zuviv_state_t *st, settings_t *settings, unsigned video_height)
{
    if (!st)
        return;
    // Each group of sidebar animations is stopped first, or a running one would overwrite the
    // values set below.
    kill((uintptr_t)&st->sidebar_collapsed);
    kill((uintptr_t)&st->sidebar_offset);
    kill((uintptr_t)&st->thumbnail_bar_shown);
    // This tag belongs to the row change in zuviv_sidebar_select, which animates the sidebar
    // scroll and the cursor, the two values that are set directly below at the first level.
    if (st->depth <= 1)
        kill((uintptr_t)st);
    // Comes before the offset, because the hidden position is minus the width, and the width is
    // settled here.
    zuviv_sidebar_update_collapse(st, settings, false);
    if (st->depth <= 1)
    {
        st->sidebar_offset = 0.0f;
        st->sidebar_visible = true;
        st->cursor_alpha = 1.0f;
        st->sidebar_scroll = zuviv_sidebar_scroll_target(st, video_height);
    }
    else
    {
        st->sidebar_offset = -st->sidebar_width;
        st->sidebar_visible = false;
    }
}

// Moves the cursor from the entries to the sidebar. The tag is chosen by the caller and decides
// what later stops the fade of the cursor.
void zuviv_sidebar_enter(zuviv_state_t *st, settings_t *settings, uintptr_t tag)
{
    if (!st)
        return;
    st->selection_old = st->selection;
    st->cursor_in_sidebar_old = st->cursor_in_sidebar;
    // Has to be set before the collapse update below, which would otherwise still see the cursor
    // among the entries and keep the sidebar narrow on a content tab.
    st->cursor_in_sidebar = true;
    st->cursor_alpha = 0.0f;
    animate(&st->cursor_alpha, 1.0f, 133, tag);
    zuviv_sidebar_update_collapse(st, settings, true);
}

// Moves the cursor from the sidebar to the entries. An empty playlist refuses it, as there is no
// entry to stand on; callers get no sign of that.
void zuviv_sidebar_leave(zuviv_state_t *st, settings_t *settings, uintptr_t tag)
{
    if (!st || st->empty_playlist)
        return;
    zuviv_refresh_metadata(st);
    // Making the old row equal to the current one marks the row change as finished;
    // zuviv_populate_entries animates the opening of a list only when the two are equal.
    st->sidebar_selection_old = st->sidebar_selection;
    st->cursor_in_sidebar_old = st->cursor_in_sidebar;
    st->cursor_alpha = 0.0f;
    animate(&st->cursor_alpha, 1.0f, 133, tag);
    // Cleared before the collapse update, which on a content tab now narrows the sidebar and
    // brings in the thumbnail bar.
    st->cursor_in_sidebar = false;
    zuviv_sidebar_update_collapse(st, settings, true);
}

// Selects a sidebar row and opens its list. Choosing the current row again keeps the old-row
// markers but still opens the list anew.
void zuviv_sidebar_select(zuviv_state_t *st, size_t row)
{
    if (!st)
        return;
    if (row != st->sidebar_selection)
    {
        st->sidebar_selection_old = st->sidebar_selection;
        st->cursor_in_sidebar_old = st->cursor_in_sidebar;
        st->sidebar_selection = row;
        // Ends the scroll and the fade of the previous row change before new ones start under the
        // same tag.
        kill((uintptr_t)st);
    }
    menu_input_get_ptr()->y_accel = 0.0f;
    st->cursor_alpha = 0.0f;
    animate(&st->cursor_alpha, 1.0f, 133, (uintptr_t)st);
    // The target is worked out from st->sidebar_selection, so the new row must already be stored.
    animate(&st->sidebar_scroll, zuviv_sidebar_scroll_target(st, st->height), 133, (uintptr_t)st);
    // Playlist rows all open with the same label and type. Which playlist is meant is told by
    // sidebar_selection alone, as update_title also reads it.
    if (row > st->tab_count)
        sidebar_list_open(st, 3292, 170);
    else
    {
        // A tab number outside the table falls back to the first tab instead of reading past its
        // end.
        const tab_info_t &t = k_tabs[st->tabs[row] < 9 ? st->tabs[row] : 0];
        sidebar_list_open(st, t.label, t.type);
    }
}

// ---- Playlist tabs
// -------------------------------------------------------------------------------------

void zuviv_build_playlist_tabs(zuviv_state_t *st, settings_t *settings)
{
    if (!st || !settings)
        return;
    // Fills st->horizontal_list with the playlist files and gives each one its shown name.
    // refresh_playlist_tabs empties the list before calling this, so that playlists are not listed
    // twice.
    const char *dir = settings->paths.playlist_directory;
    if (settings->bools.content_show_playlists && dir && *dir)
    {
        menu_list_info_t info;
        std::memset(&info, 0, sizeof(info));
        info.list = &st->horizontal_list;
        info.path = strdup(dir);
        info.label = strdup(msg_text_get(3313) ? msg_text_get(3313) : "playlists_tab");
        info.extensions = strdup("vpl");
        info.type_default = 1;
        info.enum_idx = 3313;
        // If any of the three copies failed, the list is not built, but the info is still freed
        // below.
        if (info.path && info.label && info.extensions &&
            menu_list_build(MENU_LIST_PLAYLIST_FILES, &info, settings))
            menu_list_process(&info);
        menu_list_info_free(&info);
    }
    const bool truncate = settings->bools.zuviv_truncate_playlist_name;
    for (size_t i = 0; i < st->horizontal_list.size; i++)
    {
        char name[256];
        zuviv_playlist_display_name(name, sizeof(name), st->horizontal_list.list[i].path, truncate);
        // The shown name goes into alt and the path stays whole, since the icons are looked up by
        // the full name.
        file_list_set_alt(&st->horizontal_list, i, name);
    }
    // Truncating changes the order: "A - Zeta" comes before "B - Alpha" by file name, but "Alpha"
    // comes before "Zeta" once shortened. Without truncation the order is left as built.
    if (truncate && settings->bools.zuviv_sort_after_truncate_playlist_name &&
        st->horizontal_list.size)
        file_list_sort_on_alt(&st->horizontal_list);
}

// The comparison is case-sensitive, and a null path gives false.
static bool ends_with_vpl(const char *path)
{
    const size_t n = path ? std::strlen(path) : 0;
    return n >= 4 && std::strcmp(path + n - 4, ".vpl") == 0;
}

// A playlist's own icon, or the default one, which is loaded once and shared by every playlist
// without an icon of its own (a folder of many playlists would otherwise load it for each).
static void load_playlist_icon(const char *dir, const char *name, const char *suffix,
                               uintptr_t *shared, uintptr_t *id)
{
    // An icon that can't be loaded leaves *id as it was, so the playlist keeps the texture it had.
    char file[512], path[ZUVIV_PATH_MAX];
    std::snprintf(file, sizeof(file), "%s%s", name, suffix);
    fill_pathname_join(path, dir, file, sizeof(path));
    uintptr_t fresh = 0;
    // The playlist's own icon is tried only if the file exists; a missing one leads to the
    // default.
    if (path_is_valid(path))
    {
        if (!display_load_texture_file(file, dir, &fresh, 2, nullptr, nullptr) || !fresh)
            return;
    }
    else
    {
        std::snprintf(file, sizeof(file), "default%s", suffix);
        // The default is loaded when the first playlist needs it. After a failure the handle is
        // put back to 0, so the next playlist tries again.
        if (!*shared &&
            (!display_load_texture_file(file, dir, shared, 2, nullptr, nullptr) || !*shared))
        {
            *shared = 0;
            return;
        }
        fresh = *shared;
    }
    // The earlier texture is released only if it was this playlist's own. Releasing the shared one
    // here would take the icon from the other playlists that use it.
    if (*id && *id != *shared && *id != fresh)
        video_driver_texture_unload(id);
    *id = fresh;
}

// Gives each playlist item a node with its two icons and its shown name. An existing node is used
// again, so the function can be called more than once on the same list.
void zuviv_load_playlist_icons(zuviv_state_t *st)
{
    if (!st)
        return;
    for (size_t i = 0; i < st->horizontal_list.size; i++)
    {
        file_list_item &item = st->horizontal_list.list[i];
        if (!ends_with_vpl(item.path))
            continue;
        zuviv_entry_node_t *node = (zuviv_entry_node_t *)item.userdata;
        if (!node && !(node = node_new()))
            continue;
        item.userdata = node;
        char name[256];
        // Not truncated here, because the icon files carry the full name: "A - B.vpl" looks for "A
        // - B.png" and "A - B-content.png".
        zuviv_playlist_display_name(name, sizeof(name), item.path, false);
        // Joined with the common path join, so the files are found on every platform.
        load_playlist_icon(st->icons_dir, name, ".png", &st->playlist_default_icons[0],
                           &node->icon);
        load_playlist_icon(st->icons_dir, name, "-content.png", &st->playlist_default_icons[1],
                           &node->content_icon);
        std::free(node->display_name);
        // The shown name set by zuviv_build_playlist_tabs comes first, the path stands in for it.
        // The node owns the copy.
        node->display_name = strdup(item.alt ? item.alt : item.path);
    }
}

// Releases the textures of the playlists and keeps the nodes, so zuviv_load_playlist_icons can
// fill them again afterwards.
void zuviv_unload_playlist_icons(zuviv_state_t *st)
{
    if (!st)
        return;
    for (size_t i = 0; i < st->horizontal_list.size; i++)
    {
        zuviv_entry_node_t *node = (zuviv_entry_node_t *)st->horizontal_list.list[i].userdata;
        if (!node || !ends_with_vpl(st->horizontal_list.list[i].path))
            continue;
        // A handle equal to the shared default is skipped, since many nodes may hold it and it is
        // released once, below.
        if (node->icon && node->icon != st->playlist_default_icons[0])
            video_driver_texture_unload(&node->icon);
        if (node->content_icon && node->content_icon != st->playlist_default_icons[1])
            video_driver_texture_unload(&node->content_icon);
        node->icon = node->content_icon = 0;
    }
    // The defaults go last: the loop above needs their handles to tell shared icons from a
    // playlist's own.
    for (uintptr_t &t : st->playlist_default_icons)
    {
        if (t)
            video_driver_texture_unload(&t);
        t = 0;
    }
}

// Reads the playlists anew. The order matters: textures are released through the nodes, nodes are
// freed through the list, and only then is the list itself dropped and built again.
static void refresh_playlist_tabs(zuviv_state_t *st, settings_t *settings)
{
    zuviv_unload_playlist_icons(st);
    for (size_t i = 0; i < st->horizontal_list.size; i++)
    {
        zuviv_node_free((zuviv_entry_node_t *)st->horizontal_list.list[i].userdata);
        st->horizontal_list.list[i].userdata = nullptr;
    }
    file_list_deinit(&st->horizontal_list);
    // The sidebar is renewed but the entries are not, so the next zuviv_populate_entries is told
    // to keep the list and its layout.
    menu_state_get_ptr()->prevent_populate = true;
    zuviv_build_playlist_tabs(st, settings);
    zuviv_load_playlist_icons(st);
}

// ---- Wiggle
// ------------------------------------------------------------------------------------------------

void zuviv_start_wiggle(zuviv_state_t *st, unsigned direction)
{
    // Starts the short shake that shows that the cursor can go no further. Directions are 1 up, 2
    // down, 3 left and 4 right; a shake already running is not started over.
    if (!st || st->wiggle_active || direction < 1 || direction > 4)
        return;
    st->wiggle_direction = direction;
    // The start is kept as current_time divided by 1000, the same unit zuviv_apply_wiggle
    // subtracts it in.
    st->wiggle_start_ms = menu_state_get_ptr()->current_time / 1000;
    // The particles' generator: one seedable source for every random look of the menu.
    st->wiggle_amplitude = (float)(screensaver_rand() % 15 + 10);
    st->wiggle_active = true;
}

void zuviv_apply_wiggle(zuviv_state_t *st, float *x, float *y)
{
    // Moves the given coordinates by the current offset of the shake and leaves them alone when
    // none is running.
    if (!st || !st->wiggle_active)
        return;
    const int64_t t = (menu_state_get_ptr()->current_time / 1000 - st->wiggle_start_ms) / 10;
    // Time is counted in steps of ten, and the shake ends after 15 of them. A negative value, from
    // a clock that went back, ends it too.
    if (t >= 15 || t < 0)
    {
        st->wiggle_active = false;
        return;
    }
    const float tf = (float)t;
    // A fading sine wave: with an amplitude of 20, step 2 gives 20 * 0.497 * 1.0, rounded to 10,
    // and step 5 gives 20 * 0.174 * -0.757, rounded to -3, so the cursor swings back past its
    // place.
    const float offset = std::roundf((float)((double)std::exp(-0.35f * tf) * st->wiggle_amplitude *
                                             (double)std::sin(0.8f * tf)));
    switch (st->wiggle_direction)
    {
        case 1:
            *y -= offset;
            break;
        case 2:
            *y += offset;
            break;
        case 3:
            *x -= offset;
            break;
        case 4:
            *x += offset;
            break;
    }
}

// Tells by the value text of a row whether it is a setting. The key filter asks this at the first
// and last row, where a setting gets no shake on left or right.
bool zuviv_entry_is_setting(size_t selection)
{
    menu_entry_t entry{};
    entry.value_enabled = true;
    menu_entry_get(&entry, 0, selection, nullptr, true);
    file_list *list = menu_entries_get_selection_buf_ptr();
    // The index is checked against the list, because a row without callbacks or outside the list
    // must fall back to the plain value.
    menu_entry_callbacks_t *cbs = list && selection < list->size
                                      ? (menu_entry_callbacks_t *)list->list[selection].actiondata
                                      : nullptr;
    const char *value = (cbs && cbs->label_msg_id == 2020) ? entry.password_value : entry.value;
    static const unsigned onoff[] = {3367, 3366, 3370, 3363};
    // The on and off texts are tested first; a match settles it without looking at the hash.
    for (unsigned id : onoff)
        if (label_is(value, id))
            return true;
    // Other rows are told apart by the hash of the value text: the listed kinds mark rows that are
    // not settings, kind 52 depends on the entry type, and any other text counts as a setting.
    switch (file_type_from_hash(msg_hash_djb2(value)))
    {
        case 1:
        case 2:
        case 6:
        case 20:
        case 21:
        case 30:
        case 33:
        case 40:
        case 41:
        case 51:
        case 99:
            return false;
        case 52:
            return entry.type != 19;
        default:
            return true;
    }
}

// ---- Keys and pads
// ------------------------------------------------------------------------------------------

unsigned zuviv_entry_action_filter(zuviv_state_t *st, settings_t *settings, unsigned action)
{
    // Decides what a key does before the common menu code sees it. The sidebar, the shake and the
    // thumbnails are handled here; what is returned is the action to go on with, which may be the
    // same, an ignored one or none.
    if (!st)
        return action;
    const size_t sel = menu_selection_get();
    const size_t n = menu_entries_get_size();
    const bool wrap = settings && settings->bools.menu_navigation_wraparound_enable;
    // Each end is halved before adding, so the sum can't overflow: 3 and 8 give 1 + 4 = 5.
    const size_t middle = st->first_visible / 2 + st->last_visible / 2;
    // Measured before anything moves the selection; the rules below rely on this first state.
    const bool outside = sel < st->first_visible || sel > st->last_visible;
    // While the full-screen thumbnails are shown, a key just closes them. OK and select go on
    // afterwards in the file browser and the database list, so there they also act on the entry.
    if (st->fullscreen_shown && action != MENU_ACTION_NONE)
    {
        zuviv_hide_fullscreen_thumbnails(st, true);
        if (!((action == MENU_ACTION_OK || action == MENU_ACTION_SELECT) &&
              (st->is_file_browser || st->is_db_list)))
            return MENU_ACTION_NONE;
    }
    st->dialog_wanted = menu_input_dialog_get_display_kb();
    const uintptr_t tag = selection_tag();

    // The row that up and down start from. If the pointer has scrolled the selected row out of
    // view, the middle of the visible rows is used, so the sidebar does not jump back.
    auto sidebar_row = [&]() -> size_t
    {
        size_t row = st->sidebar_selection;
        if (st->cursor_mode && (row < st->sidebar_first_visible || row > st->sidebar_last_visible))
            row = st->sidebar_first_visible / 2 + st->sidebar_last_visible / 2;
        return row;
    };
    // The same rule for the entries. It also ends cursor mode, so the pointer no longer leads
    // until it moves again.
    auto list_rule = [&]()
    {
        if (st->cursor_mode && outside)
            menu_selection_set(middle);
        st->cursor_mode = false;
    };
    const bool filtered = st->is_playlist && search_filter_count() != 0;

    switch (action)
    {
        case MENU_ACTION_UP:
            if (st->cursor_in_sidebar)
            {
                size_t row = sidebar_row();
                // The sidebar goes round at both ends whatever the wraparound setting says; that
                // setting concerns the entries.
                row = row == 0 ? last_row(st) : row - 1;
                zuviv_sidebar_select(st, row);
                st->cursor_mode = false;
                return ACTION_IGNORED_A;
            }
            // Without wraparound the first row is the end of the way, so the cursor shakes. The
            // action is still passed on.
            if (!wrap && sel == 0)
                zuviv_start_wiggle(st, 1);
            list_rule();
            return action;
        case MENU_ACTION_DOWN:
            if (st->cursor_in_sidebar)
            {
                size_t row = sidebar_row();
                // With 8 as the last row, row 8 gives 9 < 9, which is false, and goes back to 0.
                row = row + 1 < last_row(st) + 1 ? row + 1 : 0;
                zuviv_sidebar_select(st, row);
                st->cursor_mode = false;
                return ACTION_IGNORED_A;
            }
            if (!wrap && n && sel == n - 1)
                zuviv_start_wiggle(st, 2);
            list_rule();
            return action;
        case MENU_ACTION_LEFT:
            st->cursor_mode = false;
            if (st->cursor_in_sidebar)
            {
                zuviv_start_wiggle(st, 3);
                return ACTION_IGNORED_A;
            }
            // At the first level left leads into the sidebar; at deeper levels the sidebar is away
            // and the key goes to the entry.
            if (st->depth <= 1)
            {
                zuviv_sidebar_enter(st, settings, tag);
                return ACTION_IGNORED_A;
            }
            if (!wrap && sel == 0 && !zuviv_entry_is_setting(sel))
                zuviv_start_wiggle(st, 2);
            return action;
        case MENU_ACTION_RIGHT:
            st->cursor_mode = false;
            if (st->cursor_in_sidebar)
            {
                zuviv_sidebar_leave(st, settings, tag);
                return ACTION_IGNORED_B;
            }
            // At the first level there is nothing to the right of the entries, so the key ends
            // here with a shake.
            if (st->depth <= 1)
            {
                zuviv_start_wiggle(st, 4);
                return MENU_ACTION_NONE;
            }
            if (!wrap && n && sel == n - 1 && !zuviv_entry_is_setting(sel))
                zuviv_start_wiggle(st, 2);
            return action;
        case MENU_ACTION_OK:
            st->cursor_mode = false;
            // The list of the row is already open, so OK in the sidebar only moves the cursor into
            // it.
            if (st->cursor_in_sidebar)
            {
                zuviv_sidebar_leave(st, settings, tag);
                return ACTION_IGNORED_B;
            }
            return action;
        case MENU_ACTION_CANCEL:
            st->cursor_mode = false;
            // With search terms active on a playlist, cancel goes on to the common code, even from
            // the sidebar, before any of the steps below.
            if (filtered)
                return action;
            if (st->cursor_in_sidebar)
            {
                // In the sidebar, cancel goes to the first row and, once there, does nothing more.
                if (st->sidebar_selection != 0)
                    zuviv_sidebar_select(st, 0);
                return ACTION_IGNORED_A;
            }
            if (stack_size() == 1)
            {
                zuviv_sidebar_enter(st, settings, tag);
                return ACTION_IGNORED_A;
            }
            return action;
        case MENU_ACTION_INFO:
            st->cursor_mode = false;
            // Where the metadata can be switched, the key does that and goes no further; on a
            // playlist with the thumbnail bar shown it is swallowed as well.
            if (zuviv_metadata_toggle_available(st))
            {
                zuviv_toggle_metadata(st);
                return MENU_ACTION_NONE;
            }
            if (st->is_playlist && st->thumbnail_bar_shown)
                return MENU_ACTION_NONE;
            return action;
        case MENU_ACTION_START:
            st->cursor_mode = false;
            // Opens the full-screen thumbnails where zuviv_populate_entries has allowed them and
            // the cursor is among the entries.
            if (!st->cursor_in_sidebar && st->fullscreen_available)
            {
                zuviv_show_fullscreen_thumbnails(st);
                return MENU_ACTION_NONE;
            }
            return action;
        case MENU_ACTION_SCROLL_DOWN:
            if (st->cursor_in_sidebar)
                return ACTION_IGNORED_A;
            // If the pointer has scrolled the selection out of view, paging down starts from the
            // first visible row, and paging up from the last, so it goes on from what is on
            // screen.
            if (st->cursor_mode && outside)
                menu_selection_set(st->first_visible);
            st->cursor_mode = false;
            return action;
        case MENU_ACTION_SCROLL_UP:
            if (st->cursor_in_sidebar)
                return ACTION_IGNORED_A;
            if (st->cursor_mode && outside)
                menu_selection_set(st->last_visible);
            st->cursor_mode = false;
            return action;
        default:
            return action;
    }
}

static int zuviv_entry_action(void *userdata, menu_entry_t *entry, size_t i, unsigned action)
{
    zuviv_state_t *st = (zuviv_state_t *)userdata;
    // The filter has to run before the selection is read, because it may move it, for example to
    // the middle of the visible rows.
    const unsigned filtered = st ? zuviv_entry_action_filter(st, host_settings(), action) : action;
    const size_t sel = menu_selection_get();
    menu_entry_t fresh{};
    // The given entry describes row i. If the selection is now another row, or no entry was given,
    // as zuviv_pointer_up does, the entry is read anew so that the action meets the right row.
    if (sel != i || !entry)
    {
        fresh.path_enabled = fresh.label_enabled = fresh.rich_label_enabled = fresh.value_enabled =
            fresh.sublabel_enabled = true;
        menu_entry_get(&fresh, 0, sel, nullptr, true);
        entry = &fresh;
    }
    return menu_entry_action(entry, sel, filtered);
}

// ---- List slots
// ----------------------------------------------------------------------------------------------

static void zuviv_list_insert(void *data, file_list *list, const char *, const char *fullpath,
                              const char *, size_t idx, unsigned)
{
    // Attaches a node to a new item, or uses the one already there. Positions are not worked out
    // here: layout_dirty leaves that to a later layout of the whole list.
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st || !list || idx >= list->size)
        return;
    zuviv_entry_node_t *node = (zuviv_entry_node_t *)list->list[idx].userdata;
    if (!node)
    {
        node = node_new();
        if (!node)
            return;
        list->list[idx].userdata = node;
    }
    if (fullpath && *fullpath)
    {
        // Copied before the old path is freed, so a failed copy keeps the old one.
        char *copy = strdup(fullpath);
        if (copy)
        {
            std::free(node->fullpath);
            node->fullpath = copy;
        }
    }
    st->layout_dirty = true;
}

static void zuviv_list_free(file_list *list, size_t, size_t)
{
    if (!list)
        return;
    // The list's address is the selection tag, so no scroll or fade goes on for rows that are
    // about to disappear.
    kill((uintptr_t)list);
    for (size_t i = 0; i < list->size; i++)
    {
        zuviv_node_free((zuviv_entry_node_t *)list->list[i].userdata);
        // Set to null so that a clear followed by a free does not release the same node twice.
        list->list[i].userdata = nullptr;
    }
}

static void zuviv_list_clear(file_list *list)
{
    zuviv_list_free(list, 0, 0);
}

// Unlike zuviv_list_free, this also frees actiondata, because in the old list those are copies
// that zuviv_list_cache allocated itself.
static void free_old_list(zuviv_state_t *st)
{
    file_list *old = &st->selection_buf_old;
    for (size_t i = 0; i < old->size; i++)
    {
        zuviv_node_free((zuviv_entry_node_t *)old->list[i].userdata);
        old->list[i].userdata = nullptr;
        std::free(old->list[i].actiondata);
        old->list[i].actiondata = nullptr;
    }
    file_list_clear(old);
}

// Copies the rows now on screen, with their scroll, into selection_buf_old, so they can still be
// drawn once the real list has been replaced.
static void zuviv_list_cache(void *data, unsigned, unsigned)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st)
        return;
    st->selection_old_list = st->selection;
    st->old_list_scroll = st->scroll;
    st->is_playlist_old = st->is_playlist;
    st->layout_dirty = true;

    file_list *list = menu_entries_get_selection_buf_ptr();
    // The earlier copy goes first, even if there is no list to copy, so rows of two lists never
    // mix.
    free_old_list(st);
    if (!list)
        return;
    const float h = (float)st->height;
    const float top = (float)(st->header_height + st->list_padding_vertical);
    const float bottom = h - (float)(st->footer_height + st->header_height);
    float y = top;
    size_t first = 0, visible = 0;
    for (size_t i = 0; i < list->size; i++)
    {
        zuviv_entry_node_t *node = node_at(list, i);
        if (!node)
            continue;
        // The margin of 20 * scale keeps rows just off the edge. With top 120, scroll -200, scale
        // 1 and rows 60 high, the first row gives 60 + 120 - 200 + 20 = 0 and is above; the third,
        // at y 240, gives 120 and is kept, so first is 2.
        const bool below_top = top <= (float)node->height + y + st->scroll + 20.0f * st->scale;
        if (below_top)
        {
            if (y + st->scroll - (float)node->height - 20.0f * st->scale <= bottom)
                visible++;
        }
        else
            first++;
        y += (float)node->height;
    }
    zuviv_entry_node_t *first_node = node_at(list, first);
    // The copy starts at this row, so its offset in the full list is kept along with the scroll.
    st->old_list_top = first_node ? first_node->y : 0;
    for (size_t i = first; i < first + visible && i < list->size; i++)
    {
        const file_list_item &item = list->list[i];
        if (!file_list_append(&st->selection_buf_old, item.path, item.label, item.type,
                              item.directory_ptr, item.entry_idx))
            break;
        // Taken after the append, which may move the array; the new item is the last one.
        file_list_item &copy = st->selection_buf_old.list[st->selection_buf_old.size - 1];
        if (item.alt)
            file_list_set_alt(&st->selection_buf_old, st->selection_buf_old.size - 1, item.alt);
        const zuviv_entry_node_t *src = (const zuviv_entry_node_t *)item.userdata;
        if (src)
        {
            zuviv_entry_node_t *n = node_new();
            if (n)
            {
                *n = *src;
                // The structure copy above also copied the pointers. The path gets its own copy
                // and the shown name is dropped, otherwise both nodes would free the same strings.
                n->fullpath = src->fullpath ? strdup(src->fullpath) : nullptr;
                n->display_name = nullptr;
                copy.userdata = n;
            }
        }
        if (item.actiondata)
        {
            // The copied row gets its own block of callbacks, so it stays valid when the item in
            // the real list is released.
            void *cbs = std::malloc(sizeof(menu_entry_callbacks_t));
            if (cbs)
            {
                std::memcpy(cbs, item.actiondata, sizeof(menu_entry_callbacks_t));
                copy.actiondata = cbs;
            }
        }
    }
}

static void update_title(zuviv_state_t *st)
{
    st->title[0] = '\0';
    // A playlist tab's name titles the playlist and its entries' levels; the Quick Menu and the
    // levels under it keep their own titles there as well.
    if (st->sidebar_selection <= st->tab_count || menu_entries_stack_holds_quick_menu())
        menu_entries_get_title(st->title, sizeof(st->title));
    else
    {
        // Turns the sidebar row into an index in the playlist list: with a tab_count of 3, row 4
        // is playlist 0.
        const size_t k = st->sidebar_selection - st->tab_count - 1;
        const zuviv_entry_node_t *node = node_at(&st->horizontal_list, k);
        // The node's name comes first, then the item's alt name; a playlist with neither gets an
        // empty title.
        const char *name = node && node->display_name
                               ? node->display_name
                               : (k < st->horizontal_list.size && st->horizontal_list.list[k].alt
                                      ? st->horizontal_list.list[k].alt
                                      : "");
        std::snprintf(st->title, sizeof(st->title), "%s", name);
        menu_entries_append_title_path(st->title, sizeof(st->title));
    }
}

static void zuviv_populate_entries(void *data, const char *, const char *label, unsigned)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    settings_t *settings = host_settings();
    if (!st)
        return;
    // Done before the check for a kept list, so the title is renewed even when the entries are
    // not.
    update_title(st);
    menu_state_t *ms = menu_state_get_ptr();
    // A list kept as it is keeps its layout, unless the stack moved while the menu was away (a
    // game started from a playlist leaves its entry's actions): that list is laid out anew.
    if (ms->prevent_populate && (int)stack_size() != st->depth)
        ms->prevent_populate = false;
    if (ms->prevent_populate)
    {
        // The request holds for one call; left set, it would keep the next list from being laid
        // out.
        ms->prevent_populate = false;
        zuviv_update_selection(st, false);
        if (st->is_playlist)
        {
            const size_t count = search_filter_count();
            // A kept playlist may still have been filtered in the meantime. A changed number of
            // search terms means other rows, so the thumbnails are loaded anew.
            if (count != st->search_filter_count)
            {
                zuviv_unload_thumbnails(st);
                if (zuviv_side_enabled(st, 0) || zuviv_side_enabled(st, 1))
                {
                    zuviv_set_thumbnail_content(st, nullptr);
                    zuviv_update_thumbnail_image(st);
                }
                file_list *list = menu_entries_get_selection_buf_ptr();
                // If the search leaves no playlist entry in first place, the list has nothing to
                // stand on: the cursor goes to the sidebar, and empty_playlist keeps it there.
                if (!st->cursor_in_sidebar && (!list || !list->size || list->list[0].type != 32))
                {
                    kill((uintptr_t)&st->cursor_alpha);
                    st->empty_playlist = true;
                    zuviv_sidebar_enter(st, settings, (uintptr_t)&st->cursor_alpha);
                }
                st->search_filter_count = count;
            }
        }
        return;
    }
    // From here the list counts as new: it is marked for layout, and the visible range of the old
    // rows is dropped.
    st->layout_dirty = true;
    st->first_visible = st->last_visible = 0;
    // The old depth has to be saved first, because both the direction and the opening animation
    // compare with it.
    const int old_depth = st->depth;
    st->depth = (int)stack_size();
    // An equal depth, such as a change of sidebar row, also counts as going back.
    st->going_back = st->depth <= old_depth;

    // Being a playlist depends on the new depth and the sidebar row; the thumbnail decisions below
    // use the result.
    st->is_playlist = st->depth == 1 && zuviv_row_is_content_tab(st, st->sidebar_selection);
    st->is_db_list = label_is(label, 2150);
    st->is_file_browser = label_is(label, 3455);
    st->is_quick_menu = label_is(label, 2171) || label_is(label, 2344);

    // Only a change of level is animated this way. While a sidebar row change is still marked by
    // two different rows, the opening animation is left out.
    if (st->depth != old_depth && st->sidebar_selection == st->sidebar_selection_old)
        list_open_animation(st, settings);
    // The Quick Menu keeps the thumbnails already loaded; other lists drop them and load new ones
    // where they show any.
    if (!st->is_quick_menu)
    {
        zuviv_unload_thumbnails(st);
        if ((zuviv_side_enabled(st, 0) || zuviv_side_enabled(st, 1)) &&
            ((st->is_playlist) || (st->depth == 4 && st->is_db_list)))
        {
            zuviv_set_thumbnail_content(st, nullptr);
            zuviv_update_thumbnail_image(st);
        }
    }
    // The key filter reads this to decide whether start opens the full-screen view.
    st->fullscreen_available = (st->is_playlist && st->depth == 1) ||
                               (st->is_db_list && st->depth == 4) || st->is_file_browser;
}

static void zuviv_toggle(void *data, bool)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st)
        return;
    // When the menu is opened or closed, the entries are kept unless a blocking refresh is
    // waiting; zuviv_populate_entries reads the flag.
    menu_state_t *ms = menu_state_get_ptr();
    const bool refresh = ms->entries_need_refresh && !ms->entries_nonblocking_refresh;
    ms->prevent_populate = !refresh;
    if (st->depth <= 1)
    {
        st->sidebar_visible = true;
        st->sidebar_offset = 0.0f;
    }
    // Not animated, so the sidebar has its final width from the start.
    zuviv_sidebar_update_collapse(st, host_settings(), false);
}

static void zuviv_navigation_clear(void *data, bool pending_push)
{
    // With a push pending the current list is about to be replaced, so scrolling it would be of no
    // use.
    if (!pending_push)
        zuviv_update_selection((zuviv_state_t *)data, true);
}

static void zuviv_navigation_set(void *data, bool)
{
    zuviv_update_selection((zuviv_state_t *)data, true);
}

static void zuviv_navigation_set_last(void *data)
{
    zuviv_update_selection((zuviv_state_t *)data, true);
}

static void zuviv_navigation_alphabet(void *data, size_t *)
{
    zuviv_update_selection((zuviv_state_t *)data, true);
}

static size_t zuviv_list_get_selection(void *data)
{
    // This is the row in the sidebar, not the selected entry.
    zuviv_state_t *st = (zuviv_state_t *)data;
    return st ? st->sidebar_selection : 0;
}

static size_t zuviv_list_get_size(void *data, menu_list_view_t view)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st)
        return 0;
    switch (view)
    {
        case MENU_VIEW_PLAIN:
            return stack_size();
        case MENU_VIEW_HORIZONTAL:
            return st->horizontal_list.size;
        // Gives tab_count as it is, which is also the index of the last tab row.
        case MENU_VIEW_TABS:
            return st->tab_count;
        default:
            return 0;
    }
}

static void *zuviv_list_get_entry(void *data, menu_list_view_t view, unsigned i)
{
    // The pointers lead into the lists themselves, so they hold only until that list changes. The
    // tabs have no list item, so they give null.
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st)
        return nullptr;
    if (view == MENU_VIEW_PLAIN)
    {
        file_list *stack = menu_entries_get_menu_stack_ptr();
        return stack && i < stack->size ? &stack->list[i] : nullptr;
    }
    if (view == MENU_VIEW_HORIZONTAL)
        return i < st->horizontal_list.size ? &st->horizontal_list.list[i] : nullptr;
    return nullptr;
}

static int zuviv_environ(unsigned type, void *, void *userdata)
{
    // 0 means the request was handled, -1 that it is not one for this menu or there is no state.
    zuviv_state_t *st = (zuviv_state_t *)userdata;
    if (!st)
        return -1;
    switch (type)
    {
        case MENU_ENV_RESET_HORIZONTAL_LIST:
            refresh_playlist_tabs(st, host_settings());
            return 0;
        case MENU_ENV_MOUSE_CURSOR_SHOW:
            st->mouse_shown = true;
            return 0;
        case MENU_ENV_MOUSE_CURSOR_HIDE:
            st->mouse_shown = false;
            return 0;
        case MENU_ENV_SCREENSAVER_ON:
            st->screensaver_active = true;
            return 0;
        case MENU_ENV_SCREENSAVER_OFF:
            st->screensaver_active = false;
            return 0;
        default:
            return -1;
    }
}

// ---- Pointer
// ------------------------------------------------------------------------------------------------

void zuviv_pointer_render(zuviv_state_t *st, settings_t *settings, unsigned width, unsigned height)
{
    // A reference, not a copy: when the speed in st->pointer is cleared below, the code that reads
    // it afterwards sees 0.
    const zuviv_pointer_t &p = st->pointer;
    const int dx = std::abs(p.x - st->pointer_x_old), dy = std::abs(p.y - st->pointer_y_old);
    // Pointer type 1 must pass a threshold before it takes the lead, so a small jitter does not
    // take it away from the keys; for type 2 any movement is enough.
    if ((p.type == 1 && (dx > st->pointer_threshold || dy > st->pointer_threshold)) ||
        (p.type == 2 && (dx || dy)))
        st->cursor_mode = true;
    st->pointer_x_old = p.x;
    st->pointer_y_old = p.y;

    menu_state_t *ms = menu_state_get_ptr();
    file_list *list = menu_entries_get_selection_buf_ptr();
    const size_t n = list ? list->size : 0;
    const float h = (float)height;
    // Behind the full-screen thumbnails, the on-screen keyboard or a message box the rows do not
    // react.
    if (st->cursor_mode && !st->fullscreen_shown && !menu_input_dialog_get_display_kb() &&
        !st->msgbox_active)
    {
        menu_input_t *in = menu_input_get_ptr();
        if (p.type == 1 || p.pressed)
        {
            // sidebar_offset is 0 or negative, so the border follows the sidebar while it slides.
            const bool over =
                st->sidebar_visible && (float)p.x < st->sidebar_width + st->sidebar_offset;
            if (over != st->pointer_over_sidebar)
            {
                // The speed is cleared when the pointer crosses the border, or the scroll of one
                // column would go on in the other.
                in->y_accel = 0.0f;
                st->pointer.y_accel = 0.0f;
                if (p.type == 1)
                {
                    // With pointer type 1 moving across is enough to move the cursor; with other
                    // types it takes a tap, in zuviv_pointer_up.
                    if (over && !st->cursor_in_sidebar)
                        zuviv_sidebar_enter(st, settings, selection_tag());
                    else if (!over && st->cursor_in_sidebar)
                        zuviv_sidebar_leave(st, settings, selection_tag());
                }
            }
            st->pointer_over_sidebar_old = st->pointer_over_sidebar;
            st->pointer_over_sidebar = over;
        }
        const float accel = st->pointer.y_accel;
        if (!st->pointer_over_sidebar)
        {
            float lo = h -
                       (float)(2 * st->list_padding_vertical + st->px1 + st->footer_height +
                               st->header_height) -
                       (float)st->entries_height;
            st->scroll += accel;
            if (st->scroll < lo)
                st->scroll = lo;
            if (st->scroll > 0.0f)
                st->scroll = 0.0f;
        }
        else if (st->cursor_in_sidebar)
        {
            st->sidebar_scroll += accel;
            if (st->sidebar_scroll > 0.0f)
                st->sidebar_scroll = 0.0f;
        }

        // Entries under the pointer.
        bool found_first = false;
        // Start values that hold if no row reaches past the edges; the loop below narrows them to
        // the rows on screen.
        st->first_visible = 0;
        st->last_visible = n ? n - 1 : 0;
        for (size_t i = 0; i < n; i++)
        {
            const zuviv_entry_node_t *node = node_at(list, i);
            if (!node)
                break;
            // Position on screen: the offset from the layout plus header, padding and scroll.
            const float yi = (float)(st->header_height + st->list_padding_vertical + st->px1) +
                             st->scroll + (float)node->y;
            if (!found_first && yi + (float)node->height > (float)st->header_height)
            {
                st->first_visible = i;
                found_first = true;
            }
            if (yi > h - (float)st->footer_height)
            {
                // The first row below the footer ends the loop, as the rows after it lie lower
                // still.
                st->last_visible = i ? i - 1 : 0;
                break;
            }
            if (!found_first || st->pointer_over_sidebar)
                continue;
            const float padding =
                (float)(st->depth <= 1 ? st->list_padding_depth1 : st->list_padding_deeper);
            const float x0 = padding + st->sidebar_width + st->sidebar_offset;
            const float x1 = (float)width - padding - st->thumbnail_bar_position;
            if ((float)p.x >= x0 && (float)p.x <= x1 && (float)p.y >= yi &&
                (float)p.y <= yi + (float)node->height)
            {
                menu_input_set_pointer_item(i);
                // Selects on hover only while the list is nearly still; otherwise each row passing
                // under the pointer would be selected and scrolled to.
                if (p.type == 1 && !st->cursor_in_sidebar && i != st->selection &&
                    accel > -st->scale && accel < st->scale)
                {
                    menu_selection_set(i);
                    zuviv_update_selection(st, true);
                }
                // A press that is held and not dragged selects its row before it is released, so
                // the long press in zuviv_pointer_up finds it selected.
                if (p.pressed && !p.dragged && p.press_duration > 199999 && i != st->selection)
                {
                    menu_selection_set(i);
                    if (st->cursor_in_sidebar)
                        zuviv_sidebar_leave(st, settings, selection_tag());
                    zuviv_update_selection(st, true);
                }
            }
        }

        // Sidebar rows.
        const size_t rows = last_row(st) + 1;
        st->sidebar_first_visible = 0;
        st->sidebar_last_visible = rows - 1;
        bool first_row = false;
        for (size_t r = 0; r < rows; r++)
        {
            const float yr = (float)r * (float)(st->sidebar_entry_height + st->sidebar_entry_gap) +
                             (float)(st->sidebar_padding_v + st->px1 + st->header_height) +
                             (r > st->tab_count ? (float)(st->sidebar_entry_gap + st->px1) : 0.0f) +
                             st->sidebar_scroll;
            // The gap counts as part of the row, so there is no dead strip between two rows.
            const float row_h = (float)(st->sidebar_entry_height + st->sidebar_entry_gap);
            if (!first_row && yr + row_h > (float)st->header_height)
            {
                st->sidebar_first_visible = r;
                first_row = true;
            }
            if (yr > h - (float)st->footer_height)
            {
                st->sidebar_last_visible = r ? r - 1 : 0;
                break;
            }
            // The row is only remembered here; a tap in zuviv_pointer_up selects it.
            if (st->pointer_over_sidebar && st->cursor_in_sidebar && (float)p.y >= yr &&
                (float)p.y <= yr + row_h)
                st->sidebar_hovered = r;
        }
    }
    // Keeps the first drawn index inside the list after the list has become shorter.
    if (ms->begin >= n)
        ms->begin = 0;
    anim_state_t *anim = anim_get_ptr();
    anim->animation_is_active = false;
    anim->ticker_is_active = false;
}

static int zuviv_pointer_up(void *data, unsigned x, unsigned y, unsigned ptr,
                            menu_pointer_gesture_t gesture, menu_entry_callbacks_t *,
                            menu_entry_t *entry, unsigned)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (!st)
        return -1;
    // Handles the release of the pointer by gesture and place: header and footer cancel, the
    // entries select, the sidebar and the thumbnail bar have their own rules.
    settings_t *settings = host_settings();
    const unsigned w = st->width, h = st->height;
    const size_t sel = menu_selection_get();
    const size_t n = menu_entries_get_size();
    // As with the keys, the gesture that closes the full-screen thumbnails does nothing else.
    if (st->fullscreen_shown)
    {
        menu_input_get_ptr()->y_accel = 0.0f;
        zuviv_hide_fullscreen_thumbnails(st, true);
        return 0;
    }
    const float left = st->sidebar_width + st->sidebar_offset;
    const float right = (float)w - st->thumbnail_bar_position;
    // The column between the sidebar and the thumbnail bar, and an index that exists in the list.
    const bool in_list = ptr < n && (float)x > left && (float)x < right;
    switch (gesture)
    {
        case MENU_GESTURE_TAP:
        case MENU_GESTURE_SHORT_PRESS:
            if ((int)y < st->header_height || (int)y > (int)h - st->footer_height)
                return zuviv_entry_action(st, entry, sel, MENU_ACTION_CANCEL);
            if (in_list)
            {
                menu_selection_set(ptr);
                zuviv_update_selection(st, true);
                // Coming from the sidebar, a tap on an entry only moves the cursor there; it takes
                // another one to open it.
                if (st->cursor_in_sidebar)
                {
                    zuviv_sidebar_leave(st, settings, selection_tag());
                    return 0;
                }
                // A tap selects and opens, a short press only selects. No entry is passed, so
                // zuviv_entry_action reads the one for the new selection.
                if (gesture == MENU_GESTURE_TAP)
                    return zuviv_entry_action(st, nullptr, ptr, MENU_ACTION_SELECT);
                menu_input_get_ptr()->y_accel = 0.0f;
                return 0;
            }
            if ((float)x >= right)
                return zuviv_metadata_toggle_available(st)
                           ? zuviv_entry_action(st, entry, sel, MENU_ACTION_INFO)
                           : 0;
            if ((float)x <= left)
            {
                // The first tap brings the cursor into the sidebar, a later one selects the row
                // under the pointer. The hovered row is checked against the last one, as it was
                // stored earlier and the playlists may have changed since.
                if (!st->cursor_in_sidebar)
                    zuviv_sidebar_enter(st, settings, selection_tag());
                else if (st->sidebar_hovered != st->sidebar_selection &&
                         st->sidebar_hovered <= last_row(st))
                    zuviv_sidebar_select(st, st->sidebar_hovered);
            }
            return 0;
        case MENU_GESTURE_LONG_PRESS:
            // Acts only on the row already selected, so a long press never opens thumbnails of
            // another entry.
            if ((int)y > st->header_height && (int)y < (int)h - st->footer_height && in_list &&
                ptr == sel)
                return zuviv_entry_action(st, entry, sel, MENU_ACTION_START);
            return 0;
        case MENU_GESTURE_SWIPE_LEFT:
            // On a playlist, a swipe to the left pages up and one to the right pages down; pointer
            // type 1 and other lists ignore them.
            if (st->pointer.type != 1 && st->is_playlist && st->depth == 1)
                return zuviv_entry_action(st, nullptr, ptr, MENU_ACTION_SCROLL_UP);
            return 0;
        case MENU_GESTURE_SWIPE_RIGHT:
            if (st->pointer.type != 1 && st->is_playlist && st->depth == 1)
                return zuviv_entry_action(st, nullptr, ptr, MENU_ACTION_SCROLL_DOWN);
            return 0;
        default:
            return 0;
    }
}

static void zuviv_set_thumbnail_system(void *data, char *system, size_t)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    if (st && st->thumbnail_path_data)
        thumbnail_set_system(st->thumbnail_path_data, system, menu_playlist_get_cached());
}

static void zuviv_get_thumbnail_system(void *data, char *system, size_t len)
{
    zuviv_state_t *st = (zuviv_state_t *)data;
    // Without a known system the caller's buffer stays untouched, so the caller has to give it a
    // start value.
    if (!st || !st->thumbnail_path_data || !system || !len || !*st->thumbnail_path_data->system)
        return;
    std::snprintf(system, len, "%s", st->thumbnail_path_data->system);
}

// The driver's record: zuviv.cpp's frame and drawing slots, vev's lists, and the lists' slots here.
static constexpr menu_driver_t make_zuviv(void)
{
    // Value-initialised, so slots that are not assigned below stay null; code that calls an
    // optional slot has to test it, as sidebar_list_open does with list_cache.
    menu_driver_t d{};
    d.render_messagebox = zuviv_render_messagebox;
    d.render = zuviv_render;
    d.frame = zuviv_frame;
    d.init = zuviv_init;
    d.free = zuviv_free;
    d.context_reset = zuviv_context_reset;
    d.context_destroy = zuviv_context_destroy;
    d.lists_init = vev_lists_init;
    d.bind_init = vev_bind_init;
    d.list_push = zuviv_list_push;
    d.ident = "zuviv";
    d.osk_ptr_at_pos = display_osk_ptr_at_pos;
    d.populate_entries = zuviv_populate_entries;
    d.toggle = zuviv_toggle;
    d.navigation_clear = zuviv_navigation_clear;
    d.navigation_set = zuviv_navigation_set;
    d.navigation_set_last = zuviv_navigation_set_last;
    d.navigation_descend_alphabet = zuviv_navigation_alphabet;
    d.navigation_ascend_alphabet = zuviv_navigation_alphabet;
    d.list_insert = zuviv_list_insert;
    d.list_free = zuviv_list_free;
    d.list_clear = zuviv_list_clear;
    d.list_cache = zuviv_list_cache;
    d.list_get_selection = zuviv_list_get_selection;
    d.list_get_size = zuviv_list_get_size;
    d.list_get_entry = zuviv_list_get_entry;
    d.environ = zuviv_environ;
    d.set_thumbnail_system = zuviv_set_thumbnail_system;
    d.get_thumbnail_system = zuviv_get_thumbnail_system;
    d.update_thumbnail_image = zuviv_update_thumbnail_image;
    d.refresh_thumbnail_image = zuviv_refresh_thumbnail_image;
    d.set_thumbnail_content = zuviv_set_thumbnail_content;
    d.pointer_up = zuviv_pointer_up;
    d.entry_action = zuviv_entry_action;
    return d;
}

// constinit makes the compiler build the record, so it is complete before any start-up code runs
// and does not depend on the order in which globals are set up.
constinit const menu_driver_t menu_driver_zuviv = make_zuviv();
