// vev: entry nodes, the horizontal list of playlists, tab and level changes with their
// animations, the lists the driver builds itself, the action filter and the pointer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include <file/file_path.h>

#include "6_menu/drivers/vev/vev.h"
#include "6_menu/drivers/vev/vev_shared.h"

#include "1_base/configuration/configuration.h"
#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "1_base/services/host_sys.h"
#include "1_base/services/paths.h"
#include "1_base/services/platform_info.h"
#include "1_base/tasks/task_image.h"
#include "2_catalogues/core_info/core_info.h"
#include "4_platform/gfx/video/video_driver.h"
#include "5_host/content/thumbnail_path.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_screensaver.h"
#include "6_menu/menu_state.h"
#include <string/stdstring.h>

#include <log/log.h>

// Moves, fades and scales menu rows and tabs by keeping a node of animated numbers beside the list
// entries. A change of tab or level runs in two stages: vev_list_cache copies the rows on screen
// into selection_buf_old while the outgoing list still exists, then vev_populate_entries compares
// depth and tab with the remembered values and slides the copy out and the new list in. Both
// stages share the selection, depth and tab positions held in vev_state_t. Animations keep raw
// pointers into nodes, so row animations are tagged with their list's address and stopped before
// those nodes are freed. User input passes through vev_filter_action before it becomes a menu
// action.
static const char *const kPlaylistExt = "vpl";

// Compares a label with the text of a message id. A null label, or an id without text, counts as
// no match, so callers may pass the label they were given unchecked.
static bool label_is(const char *label, unsigned id)
{
    const char *key = msg_text_get(id);
    return label && key && std::strcmp(label, key) == 0;
}

// Picks the duration and easing at the same index of two parallel tables. A setting beyond the
// tables falls back to the last row: with n = 3, a setting of 7 uses index 2. n must be at least
// 1, because n - 1 would wrap around at zero.
static float move_duration(unsigned setting, const float *durations, const int *easings, unsigned n,
                           int *easing)
{
    unsigned i = setting < n ? setting : n - 1;
    *easing = easings[i];
    return durations[i];
}

// Speed of a selection move within one list. The count passed on must equal the length of both
// tables, here and in the two functions below, since move_duration can't check it.
static float anim_up_down(int *easing)
{
    static const float d[] = {166.66667f, 666.6667f};
    static const int e[] = {EASING_OUT_QUAD, EASING_OUT_EXPO};
    return move_duration(host_settings()->uints.menu_vev_animation_move_up_down, d, e, 2, easing);
}

static float anim_highlight(int *easing)
{
    static const float d[] = {166.66667f, 250.0f, 333.33334f};
    static const int e[] = {EASING_OUT_QUAD, EASING_IN_SINE, EASING_OUT_BOUNCE};
    return move_duration(host_settings()->uints.menu_vev_animation_horizontal_highlight, d, e, 3,
                         easing);
}

static float anim_opening(int *easing)
{
    static const float d[] = {166.66667f, 333.33334f, 500.0f, 666.6667f};
    static const int e[] = {EASING_OUT_QUAD, EASING_OUT_CIRC, EASING_OUT_EXPO, EASING_OUT_BOUNCE};
    return move_duration(host_settings()->uints.menu_vev_animation_opening_main_menu, d, e, 4,
                         easing);
}

// Queues one animation of a float towards target. The engine gets the address itself, so the float
// has to outlive the animation or the animation has to be killed through its tag first.
static void push(float *subject, float target, float duration, int easing, uintptr_t tag)
{
    anim_entry_t e{};
    e.subject = subject;
    e.target_value = target;
    e.duration = duration;
    e.easing = easing;
    e.tag = tag;
    anim_push(&e);
}

// Tag for animations of the driver's own values and of the tabs, as opposed to rows, which use
// their list's address. Killing a list's tag therefore leaves these running.
static const uintptr_t kTagDriver = (uintptr_t)-1;

static unsigned output_height(void)
{
    unsigned w = 0, h = 0;
    video_driver_get_size(&w, &h);
    return h;
}

// ---- Tabs -------------------------------------------------------------------------------------

size_t vev_last_tab_position(const vev_state_t *vev)
{
    // Positions 0 to system_tab_end are the system tabs, with system_tab_end itself included, and
    // the playlists follow. With system_tab_end = 3 and 5 playlists the last position is 8, so
    // this is an index and not a count.
    return vev->horizontal_list.size + vev->system_tab_end;
}

// Returns -1 for a playlist position, which callers use as the test for "not a system tab".
int vev_tab_id(const vev_state_t *vev, size_t p)
{
    return p <= vev->system_tab_end ? vev->tabs[p] : -1;
}

// Finds the node behind a tab position, whichever kind of tab it is. Callers have to handle null,
// which comes back for a position past the last playlist and for a playlist that has no node.
vev_entry_node_t *vev_tab_node(vev_state_t *vev, size_t p)
{
    if (p <= vev->system_tab_end)
    {
        switch (vev->tabs[p])
        {
            case VEV_TAB_SETTINGS:
                return &vev->settings_tab_node;
            case VEV_TAB_HISTORY:
                return &vev->history_tab_node;
            case VEV_TAB_FAVORITES:
                return &vev->favorites_tab_node;
            case VEV_TAB_MUSIC:
                return &vev->music_tab_node;
            case VEV_TAB_IMAGES:
                return &vev->images_tab_node;
            case VEV_TAB_NETPLAY:
                return &vev->netplay_tab_node;
            case VEV_TAB_ADD:
                return &vev->add_tab_node;
            case VEV_TAB_EXPLORE:
                return &vev->explore_tab_node;
            default:
                return &vev->main_menu_node;
        }
    }
    // Playlists start right after the last system tab: with system_tab_end = 3, position 4 is
    // playlist 0. The subtraction can't wrap, because smaller positions have returned above.
    size_t i = p - vev->system_tab_end - 1;
    if (i >= vev->horizontal_list.size)
        return nullptr;
    return (vev_entry_node_t *)vev->horizontal_list.list[i].userdata;
}

// A playlist counts as being in view at the top level of a tab other than main and settings, or at
// depth 4 when reached through the main tab. Playlist tabs have id -1 and so pass the first test.
bool vev_in_playlist_view(const vev_state_t *vev)
{
    if (!vev->is_playlist)
        return false;
    int tab = vev_tab_id(vev, vev->categories_selection_ptr);
    if (vev->depth == 1 && tab != VEV_TAB_MAIN && tab != VEV_TAB_SETTINGS)
        return true;
    return vev->depth == 4 && tab == VEV_TAB_MAIN;
}

// ---- Nodes --------------------------------------------------------------------------------------

static void node_free(vev_entry_node_t *node)
{
    if (!node)
        return;
    std::free(node->fullpath);
    std::free(node);
}

// Zeroed memory matters here: fullpath starts as null, so node_free and the replacement in
// vev_list_insert can free it without a check.
static vev_entry_node_t *node_new(void)
{
    vev_entry_node_t *node = (vev_entry_node_t *)std::calloc(1, sizeof(vev_entry_node_t));
    if (!node)
        log_error("VEV node could not be allocated.\n");
    return node;
}

// Frees the nodes of a list but leaves the entries and the list in place. The userdata pointers
// are nulled, so a second call does no harm. The entries' actiondata is freed only on request,
// since some callers release it themselves.
void vev_free_list_nodes(file_list *list, bool actiondata)
{
    if (!list)
        return;
    uintptr_t tag = (uintptr_t)list;
    // Row animations write straight into these nodes, so they have to stop before the nodes are
    // freed.
    anim_kill_by_tag(&tag);
    for (size_t i = 0; i < list->size; i++)
    {
        node_free((vev_entry_node_t *)list->list[i].userdata);
        list->list[i].userdata = nullptr;
        if (actiondata)
        {
            std::free(list->list[i].actiondata);
            list->list[i].actiondata = nullptr;
        }
    }
}

// Gives a newly inserted entry its node, already at rest in its place for the current selection. A
// later level or tab change overwrites these values with its own starting points. An entry that
// already has a node keeps it, and an empty fullpath leaves the stored path as it was.
void vev_list_insert(void *data, file_list *list, const char *, const char *fullpath, const char *,
                     size_t idx, unsigned)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev || !list || idx >= list->size)
        return;
    vev_entry_node_t *node = (vev_entry_node_t *)list->list[idx].userdata;
    if (!node)
        node = node_new();
    if (!node)
        return;
    if (fullpath && *fullpath)
    {
        // A reused node may still own a path from its previous use.
        std::free(node->fullpath);
        node->fullpath = strdup(fullpath);
    }
    const vev_layout_t &l = vev->layout;
    size_t current = menu_selection_get();
    node->alpha = node->label_alpha = l.i_passive_alpha;
    node->zoom = l.i_passive_zoom;
    node->x = 0;
    node->y = vev_item_y(vev, (int)idx, current);
    if (idx == current)
        node->alpha = node->label_alpha = node->zoom = l.i_active_alpha;
    list->list[idx].userdata = node;
}

void vev_list_clear(file_list *list)
{
    // Leaves actiondata alone, so whoever clears the list has to free it, as clear_for_push does.
    vev_free_list_nodes(list, false);
}

void vev_list_free(file_list *list, size_t, size_t)
{
    vev_list_clear(list);
}

// ---- Horizontal list ----------------------------------------------------------------------------

vev_entry_node_t *vev_horizontal_node_new(vev_state_t *vev, size_t i)
{
    if (i >= vev->horizontal_list.size)
        return nullptr;
    vev_entry_node_t *node = node_new();
    if (!node)
        return nullptr;
    const vev_layout_t &l = vev->layout;
    // Playlist i sits at tab position system_tab_end + 1 + i, the same numbering as in
    // vev_tab_node, and categories_active_idx counts in those positions.
    bool active = (int)(i + vev->system_tab_end + 1) == vev->categories_active_idx;
    node->alpha = active ? l.c_active_alpha : l.c_passive_alpha;
    node->zoom = active ? l.c_active_zoom : l.c_passive_zoom;
    // The previous node is released only once the new one exists, so a failed allocation leaves
    // the entry with the node it had.
    node_free((vev_entry_node_t *)vev->horizontal_list.list[i].userdata);
    vev->horizontal_list.list[i].userdata = node;
    return node;
}

// Fills the horizontal list with the playlist files of the configured directory. When playlists
// are hidden or no directory is set it returns without touching the list, which after a reset
// means that only the system tabs remain.
void vev_build_horizontal_list(vev_state_t *vev)
{
    settings_t *s = host_settings();
    if (!s->bools.content_show_playlists || !*s->paths.playlist_directory)
        return;
    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    info.list = &vev->horizontal_list;
    // The strings are heap copies because menu_list_info_free releases them at the end, whether or
    // not the list could be built.
    info.path = strdup(s->paths.playlist_directory);
    info.label = strdup("playlists_tab");
    info.enum_idx = 3313;
    info.extensions = strdup(kPlaylistExt);
    info.type = 1;
    if (menu_list_build(MENU_LIST_PLAYLIST_FILES, &info, s))
    {
        for (size_t i = 0; i < vev->horizontal_list.size; i++)
            vev_horizontal_node_new(vev, i);
        menu_list_process(&info);
    }
    menu_list_info_free(&info);
}

// Rebuilds the playlist tabs from disk. The order matters: icons are unloaded while their nodes
// still exist, then nodes and actiondata go, then the list, and icons are loaded again only after
// the new nodes are in place.
void vev_reset_horizontal_list(vev_state_t *vev)
{
    vev_unload_playlist_icons(vev);
    vev_free_list_nodes(&vev->horizontal_list, false);
    for (size_t i = 0; i < vev->horizontal_list.size; i++)
    {
        std::free(vev->horizontal_list.list[i].actiondata);
        vev->horizontal_list.list[i].actiondata = nullptr;
    }
    file_list_deinit(&vev->horizontal_list);
    // Tells the next vev_populate_entries to keep the current rows where they are instead of
    // animating a change, provided the depth has not moved either.
    menu_state_get_ptr()->prevent_populate = true;
    vev_build_horizontal_list(vev);
    vev_load_playlist_icons(vev);
}

// ---- Visible range and selection ----------------------------------------------------------------

float vev_list_bottom(const vev_state_t *vev, unsigned height)
{
    // With the core line enabled, rows have to end above the footer, so its margin and one line of
    // text come off the height. Otherwise the full height is usable.
    const settings_t *s = host_settings();
    if (!s || !s->bools.menu_core_enable)
        return (float)height;
    return (float)height - vev->layout.margins_title_bottom - vev->layout.font_size;
}

// Works out which rows of an n-row list are on screen when row k is selected, walking outwards
// from k in both directions. An empty list yields 0 and 0, the same as a list with a single row,
// so callers have to check n or bound their loop by the list size.
void vev_visible_range(const vev_state_t *vev, unsigned height, size_t n, size_t k, size_t *start,
                       size_t *end)
{
    const vev_layout_t &l = vev->layout;
    float spacing = l.icon_spacing_vertical;
    float top = l.margins_screen_top;
    // Without the footer's line a row shows while its top is on the screen; with it, while the
    // whole row (down to the bottom of its icon at the rows' zoom) stays above the line.
    const float bottom = vev_list_bottom(vev, height);
    const float reach =
        bottom < (float)height ? (float)vev->icon_size * (1.0f + l.i_passive_zoom) / 2.0f : 0.0f;
    *start = 0;
    *end = n ? n - 1 : 0;
    if (k > 0)
    {
        float above = vev->depth > 1 ? l.above_item_offset : l.above_subitem_offset;
        for (long i = (long)k - 1; i >= 0; i--)
        {
            // Stops at the first row whose lower edge is above the screen. With spacing 64, top
            // margin 100, icon size 128 and above = -1, row k-2 gives 64 * -3 + 228 = 36 and still
            // shows, while row k-3 gives -28, so start becomes k-2.
            if (spacing * ((float)(i - (long)k) + above) + top + (float)vev->icon_size < 0)
                break;
            *start = (size_t)i;
        }
    }
    unsigned j = 1;
    for (size_t i = k + 1; i < n; i++, j++)
    {
        // Rows below the selection are shifted down by under_item_offset. With an offset of 5,
        // spacing 64, top margin 100, no reach and bottom 720, j = 4 ends at 676 and shows, while
        // j = 5 gives 740 and stops the walk, so end is k+4.
        if (((float)j + l.under_item_offset) * spacing + top + reach > bottom)
            break;
        *end = i;
    }
}

// Tells whether a row is so far off screen that animating it would go unseen. The slack is ten
// icon sizes on either side: with icons of 128 on a height of 720, a row counts as outside above
// -1280 or below 2000. The wide margin keeps rows animated that are about to scroll into view.
static bool outside_window(const vev_state_t *vev, float y, unsigned height)
{
    float top = y + vev->layout.margins_screen_top;
    float big = 10.0f * (float)vev->icon_size;
    return top < -big || top > (float)height + big;
}

// Brings the rows into line with the current selection: alpha, zoom and vertical place, plus the
// index text and the thumbnails that depend on the selected entry. It doesn't change the
// selection, so callers set that first.
void vev_selection_changed(vev_state_t *vev, bool animate)
{
    file_list *list = menu_entries_get_selection_buf_ptr();
    if (!list)
        return;
    uintptr_t tag = (uintptr_t)list;
    // Drops moves still running from an earlier selection, which would otherwise go on writing old
    // targets into the same floats.
    anim_kill_by_tag(&tag);
    menu_state_get_ptr()->begin = 0;
    const vev_layout_t &l = vev->layout;
    size_t current = menu_selection_get();
    unsigned height = output_height();
    int easing = 0;
    float duration = anim_up_down(&easing);
    for (size_t i = 0; i < list->size; i++)
    {
        vev_entry_node_t *node = (vev_entry_node_t *)list->list[i].userdata;
        if (!node)
            continue;
        float ia = l.i_passive_alpha, iz = l.i_passive_zoom;
        float iy = vev_item_y(vev, (int)i, current);
        if (i == current)
        {
            ia = l.i_active_alpha;
            iz = l.i_active_zoom;
            if (vev->entry_idx_enabled)
                std::snprintf(vev->entry_index_str, sizeof(vev->entry_index_str), "%lu/%lu",
                              (unsigned long)(current + 1), (unsigned long)vev->playlist_size);
            if (vev_any_thumbnail_enabled(vev))
            {
                // Playlist and database rows get their thumbnail from the entry itself. In a file
                // browser only entries of type 21 or 22 have a picture to show, and other rows
                // clear the panel so that the previous image doesn't stay beside them.
                if (vev_in_playlist_view(vev) || (vev->depth == 4 && vev->is_db_manager_list))
                {
                    vev_set_thumbnail_content(vev, nullptr);
                    vev_update_thumbnail_image(vev);
                }
                else if (vev->is_file_list)
                {
                    unsigned type = list->list[i].type;
                    if (type == 21 || type == 22)
                    {
                        vev_set_thumbnail_content(vev, "imageviewer");
                        vev_update_thumbnail_image(vev);
                    }
                    else
                    {
                        if (vev->thumbnail_path_data)
                            thumbnail_set_content(vev->thumbnail_path_data, nullptr);
                        thumbnail_reset(&vev->right_thumbnail);
                        thumbnail_reset(&vev->left_thumbnail);
                    }
                }
            }
            vev_update_savestate_thumbnail_path(vev, (unsigned)i);
            vev_update_savestate_thumbnail_image(vev);
        }
        // Rows far outside the window jump to their targets, which keeps a long list from queueing
        // four animations for each of its entries.
        if (!animate || outside_window(vev, iy, height))
        {
            node->alpha = node->label_alpha = ia;
            node->zoom = iz;
            node->y = iy;
            continue;
        }
        push(&node->alpha, ia, duration, easing, tag);
        push(&node->label_alpha, ia, duration, easing, tag);
        push(&node->zoom, iz, duration, easing, tag);
        push(&node->y, iy, duration, easing, tag);
    }
}

// With a push pending the list is about to be replaced, so there is no point in laying out the
// rows it holds now.
void vev_navigation_clear(void *data, bool pending_push)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (vev && !pending_push)
        vev_selection_changed(vev, true);
}

void vev_navigation_set(void *data, bool)
{
    if (data)
        vev_selection_changed((vev_state_t *)data, true);
}

void vev_navigation_set_last(void *data)
{
    vev_navigation_set(data, true);
}

void vev_navigation_alphabet(void *data, size_t *)
{
    vev_navigation_set(data, true);
}

// ---- Level and tab changes ----------------------------------------------------------------------

static void vev_depth_changed(vev_state_t *vev)
{
    const vev_layout_t &l = vev->layout;
    vev->depth = (int)menu_entries_get_stack_size();
    if (vev->depth == vev->old_depth)
        return;
    int dir = vev->depth > vev->old_depth ? 1 : -1;
    unsigned height = output_height();
    int easing = EASING_OUT_QUAD;
    const float d = 166.66667f;

    size_t last = vev_last_tab_position(vev);
    for (size_t p = 0; p <= last; p++)
    {
        vev_entry_node_t *node = vev_tab_node(vev, p);
        if (!node)
            continue;
        // Below the top level only the active tab's icon stays visible; back at depth 1 the others
        // fade in again at their passive alpha.
        float a = (int)p == vev->categories_active_idx ? l.c_active_alpha
                  : vev->depth > 1                     ? 0.0f
                                                       : l.c_passive_alpha;
        push(&node->alpha, a, d, easing, kTagDriver);
    }

    file_list *old = &vev->selection_buf_old;
    uintptr_t old_tag = (uintptr_t)old;
    for (size_t i = 0; i < old->size; i++)
    {
        vev_entry_node_t *node = (vev_entry_node_t *)old->list[i].userdata;
        if (!node)
            continue;
        // Going deeper, the row that was opened keeps its icon visible while its label and the
        // other rows fade out. Its index is relative to the copied window, as vev_list_cache
        // stored it.
        float a = (dir > 0 && i == vev->selection_ptr_old) ? l.i_active_alpha : 0.0f;
        // The two lists mirror each other: with icons of 128 and a step deeper, the old rows end
        // at x = -256 while the new ones start at +256 and move to 0.
        float x = (float)(-2 * vev->icon_size * dir);
        if (outside_window(vev, node->y, height))
        {
            node->alpha = a;
            node->label_alpha = 0;
            node->x = x;
            continue;
        }
        push(&node->alpha, a, d, easing, old_tag);
        push(&node->label_alpha, 0.0f, d, easing, old_tag);
        push(&node->x, x, d, easing, old_tag);
    }

    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t current = menu_selection_get();
    if (list)
    {
        uintptr_t tag = (uintptr_t)list;
        for (size_t i = 0; i < list->size; i++)
        {
            vev_entry_node_t *node = (vev_entry_node_t *)list->list[i].userdata;
            if (!node)
                continue;
            bool sel = i == current;
            // On the way back the selected row keeps the alpha it has, so the entry the user
            // returns to doesn't flash out and in. Other rows start invisible.
            if (dir > 0 || !sel)
                node->alpha = node->label_alpha = 0.0f;
            node->x = (float)(2 * vev->icon_size * dir);
            node->y = vev_item_y(vev, (int)i, current);
            node->zoom = sel ? l.c_active_zoom : l.c_passive_zoom;
            float a = sel ? l.i_active_alpha : l.i_passive_alpha;
            if (outside_window(vev, node->y, height))
            {
                // Rows nobody can see take their final state at once; x must be reset too, as it
                // was moved aside just above.
                node->alpha = node->label_alpha = a;
                node->x = 0;
                continue;
            }
            push(&node->alpha, a, d, easing, tag);
            push(&node->label_alpha, a, d, easing, tag);
            push(&node->x, 0.0f, d, easing, tag);
        }
    }
    vev->old_depth = vev->depth;
    menu_state_get_ptr()->begin = 0;

    int tab = vev_tab_id(vev, vev->categories_selection_ptr);
    if ((tab == VEV_TAB_MAIN || tab == VEV_TAB_SETTINGS) && vev_any_thumbnail_enabled(vev))
    {
        // Thumbnails survive the step to depth 5 and are unloaded on a change to another depth. A
        // playlist or database list then requests the image for its own selection.
        if (vev->depth != 5)
            vev_unload_thumbnails(vev);
        if (vev->is_playlist || vev->is_db_manager_list)
        {
            vev_set_thumbnail_content(vev, nullptr);
            vev_update_thumbnail_image(vev);
        }
    }
    if (vev->depth == 1 || vev->depth == 2)
    {
        int e2 = 0;
        float d2 = anim_opening(&e2);
        // Only the step between the top two levels shifts the whole menu: depth 1 gives x = 0 and
        // a hidden arrow, depth 2 gives minus two icon sizes and an arrow at alpha 1. Deeper
        // levels keep the state of depth 2.
        push(&vev->x, (float)((2 - 2 * vev->depth) * vev->icon_size), d2, e2, kTagDriver);
        push(&vev->arrow_alpha, (float)(vev->depth - 1), d2, e2, kTagDriver);
    }
    vev->old_depth = vev->depth;
}

// Animates a move to a neighbouring tab: highlights the new tab, scrolls the tab row, fades the
// old rows out and brings the new ones in from the side. It relies on vev_list_cache having stored
// both the old and the new tab position.
static void vev_tab_switched(vev_state_t *vev)
{
    settings_t *s = host_settings();
    const vev_layout_t &l = vev->layout;
    int dir = vev->categories_selection_ptr_old < vev->categories_selection_ptr ? 1 : -1;
    // Moves by a single step even on wrap-around, because vev_list_cache has placed the index one
    // short of its goal. Going left from tab 0 with last = 8, it was set to 7 and dir is 1, which
    // lands on 8.
    vev->categories_active_idx += dir;
    int easing = 0;
    float duration = anim_highlight(&easing);
    size_t last = vev_last_tab_position(vev);
    for (size_t p = 0; p <= last; p++)
    {
        vev_entry_node_t *node = vev_tab_node(vev, p);
        if (!node)
            continue;
        bool active = (int)p == vev->categories_active_idx;
        push(&node->alpha, active ? l.c_active_alpha : l.c_passive_alpha, duration, easing,
             kTagDriver);
        push(&node->zoom, active ? l.c_active_zoom : l.c_passive_zoom, duration, easing,
             kTagDriver);
    }
    push(&vev->categories_x_pos,
         -(l.icon_spacing_horizontal * (float)vev->categories_selection_ptr), duration, easing,
         kTagDriver);

    unsigned height = output_height();
    const float d = 166.66667f;
    file_list *old = &vev->selection_buf_old;
    uintptr_t old_tag = (uintptr_t)old;
    size_t first = 0, end = 0;
    // selection_buf_old holds only the rows that were on screen, and selection_ptr_old is relative
    // to that copy, so the range is worked out in the copy's own numbering.
    vev_visible_range(vev, height, old->size, vev->selection_ptr_old, &first, &end);
    for (size_t i = 0; i < old->size; i++)
    {
        vev_entry_node_t *node = (vev_entry_node_t *)old->list[i].userdata;
        if (!node)
            continue;
        float x = -l.icon_spacing_horizontal * (float)dir;
        if (i >= first && i <= end)
        {
            push(&node->alpha, 0.0f, d, EASING_OUT_QUAD, old_tag);
            push(&node->label_alpha, 0.0f, d, EASING_OUT_QUAD, old_tag);
            push(&node->x, x, d, EASING_OUT_QUAD, old_tag);
        }
        else
        {
            node->alpha = node->label_alpha = 0.0f;
            node->x = x;
        }
    }

    if (s->bools.menu_horizontal_animation)
    {
        if (s->bools.menu_dynamic_wallpaper_enable)
        {
            std::string title = vev->title_name;
            // No separator of either kind survives, so the name stays inside the folder.
            for (char &c : title)
                if (c == '/' || c == '\\')
                    c = ' ';
            char path[4096];
            fill_pathname_join(path, s->paths.dynamic_wallpapers_directory, title.c_str(),
                               sizeof(path));
            char *base = (char *)path_basename(path);
            if (base)
                path_remove_extension(base);
            strlcat(path, ".png", sizeof(path));
            // Without a wallpaper named after the title, the application's fallback image is used.
            if (!path_is_valid(path))
                fill_pathname_app_special(path, sizeof(path), 10);
            // Comparing with the path loaded last avoids decoding the same image again when
            // neighbouring tabs share the fallback. The second validity check covers a fallback
            // that doesn't exist, in which case the present background stays.
            if ((!vev->bg_file_path || std::strcmp(path, vev->bg_file_path) != 0) &&
                path_is_valid(path))
            {
                task_push_image_load(path, vev_video_rgba(), 0, menu_wallpaper_loaded, nullptr);
                std::free(vev->bg_file_path);
                vev->bg_file_path = strdup(path);
            }
        }
        file_list *list = menu_entries_get_selection_buf_ptr();
        size_t current = menu_selection_get();
        if (list)
        {
            uintptr_t tag = (uintptr_t)list;
            vev_visible_range(vev, height, list->size, current, &first, &end);
            for (size_t i = 0; i < list->size; i++)
            {
                vev_entry_node_t *node = (vev_entry_node_t *)list->list[i].userdata;
                if (!node)
                    continue;
                float a = i == current ? l.i_active_alpha : l.i_passive_alpha;
                // Starts the new rows invisible and to the side of the movement. Rows outside the
                // visible range are put straight into their final state below, so that none is
                // left hidden at an offset.
                node->alpha = node->label_alpha = 0.0f;
                node->x = l.icon_spacing_horizontal * (float)dir;
                if (i >= first && i <= end)
                {
                    push(&node->alpha, a, d, EASING_OUT_QUAD, tag);
                    push(&node->label_alpha, a, d, EASING_OUT_QUAD, tag);
                    push(&node->x, 0.0f, d, EASING_OUT_QUAD, tag);
                }
                else
                {
                    node->alpha = node->label_alpha = a;
                    node->x = 0;
                }
            }
        }
    }
    // Remembers the tab now laid out. vev_populate_entries compares against it to tell a tab
    // change from a level change, so skipping this would replay the tab animation on the next
    // populate.
    vev->categories_active_idx_old = (unsigned)vev->categories_selection_ptr;
    if (vev_any_thumbnail_enabled(vev))
    {
        vev_unload_thumbnails(vev);
        if (vev->is_playlist)
        {
            vev_set_thumbnail_content(vev, nullptr);
            vev_update_thumbnail_image(vev);
        }
    }
}

static void vev_update_title(vev_state_t *vev)
{
    vev->title_name[0] = '\0';
    size_t p = vev->categories_selection_ptr;
    // A playlist tab's name titles the playlist and its entries' levels; the Quick Menu of a game
    // started from it, and the levels under it, keep their own titles.
    if (p <= vev->system_tab_end || menu_entries_stack_holds_quick_menu())
    {
        menu_entries_get_title(vev->title_name, sizeof(vev->title_name));
        return;
    }
    size_t i = p - vev->system_tab_end - 1;
    if (i < vev->horizontal_list.size && vev->horizontal_list.list[i].path)
    {
        // For a playlist tab the title is the file name without folder and extension:
        // "lists/Puzzle.vpl" becomes "Puzzle". The path of any deeper level is then appended in
        // the space that is left.
        char name[255];
        strlcpy(name, path_basename(vev->horizontal_list.list[i].path), sizeof(name));
        path_remove_extension(name);
        strlcpy(vev->title_name, name, sizeof(vev->title_name));
    }
    size_t len = std::strlen(vev->title_name);
    menu_entries_append_title_path(vev->title_name + len, sizeof(vev->title_name) - len);
}

// Runs once the new list is in place. It classifies the list by its label, refreshes the title and
// then chooses between leaving the layout, animating a level change and animating a tab change.
// The classification has to come first, because the animations and thumbnail updates read the is_*
// flags.
void vev_populate_entries(void *data, const char *, const char *label, unsigned)
{
    vev_state_t *vev = (vev_state_t *)data;
    settings_t *s = host_settings();
    if (!vev || !s)
        return;
    int tab = vev_tab_id(vev, vev->categories_selection_ptr);
    vev->depth = (int)menu_entries_get_stack_size();
    bool tab_playlist = vev->depth == 1 && (tab == VEV_TAB_HISTORY || tab == VEV_TAB_FAVORITES ||
                                            tab == VEV_TAB_MUSIC || tab == VEV_TAB_IMAGES);
    // The history-like tabs count as playlists only at their top level; deeper lists have to match
    // by label. The last label overrules all the others, even on such a tab.
    vev->is_playlist =
        (tab_playlist || label_is(label, 3292) || label_is(label, 2132) || label_is(label, 2131) ||
         label_is(label, 2133) || label_is(label, 2134) || label_is(label, 2135)) &&
        !label_is(label, 2170);
    vev->is_db_manager_list = label_is(label, 2150);
    vev->is_file_list = label_is(label, 3455);
    vev->is_quick_menu = label_is(label, 2171) || label_is(label, 2344);
    vev_update_title(vev);

    menu_state_t *ms = menu_state_get_ptr();
    // A list kept as it is keeps its layout, unless the stack moved while the menu was away (a
    // game started from a playlist leaves its entry's actions): that level change is laid out.
    if (ms->prevent_populate && vev->depth == vev->old_depth)
    {
        // Rows take their places without motion. The flag is cleared on both paths, so it holds
        // for a single populate.
        vev_selection_changed(vev, false);
        ms->prevent_populate = false;
        return;
    }
    ms->prevent_populate = false;
    // An unchanged tab means that the level may have changed. vev_depth_changed checks that itself
    // and does nothing at equal depth.
    if (vev->categories_active_idx_old == vev->categories_selection_ptr)
        vev_depth_changed(vev);
    else
        vev_tab_switched(vev);

    file_list *list = menu_entries_get_selection_buf_ptr();
    if (s->bools.playlist_show_entry_idx && vev->is_playlist && list)
    {
        vev->entry_idx_enabled = true;
        // Stored because vev_selection_changed rewrites the index text on later moves without
        // counting again.
        vev->playlist_size = list->size;
        std::snprintf(vev->entry_index_str, sizeof(vev->entry_index_str), "%lu/%lu",
                      (unsigned long)(menu_selection_get() + 1), (unsigned long)vev->playlist_size);
    }
    else
        vev->entry_idx_enabled = false;

    // Thumbnails are wanted in playlists, database lists and file browsers, except in the quick
    // menu and except below depth 2 on tabs other than main and settings. A playlist at depth 4
    // under the main tab qualifies; the same depth under a playlist tab doesn't. vev_filter_action
    // reads this flag to decide whether START opens the full-screen view.
    vev->thumbnails_wanted =
        !((!vev->is_playlist && !vev->is_db_manager_list && !vev->is_file_list) ||
          vev->is_quick_menu || (vev->depth > 2 && tab != VEV_TAB_MAIN && tab != VEV_TAB_SETTINGS));
    // A file browser starts with an empty panel; an image appears when the selection moves to an
    // entry that has one.
    if (vev->is_file_list)
    {
        if (vev->thumbnail_path_data)
            thumbnail_set_content(vev->thumbnail_path_data, nullptr);
        thumbnail_reset(&vev->right_thumbnail);
        thumbnail_reset(&vev->left_thumbnail);
    }
}

// ---- List cache and tab switching --------------------------------------------------------------

static void vev_copy_visible_entries(vev_state_t *vev, file_list *src, size_t first, size_t last)
{
    file_list *old = &vev->selection_buf_old;
    vev_free_list_nodes(old, true);
    file_list_clear(old);
    // For an empty source the visible range is 0 to 0, and the last test catches it here.
    if (!src || first > last || last >= src->size)
        return;
    if (!file_list_reserve(old, last - first + 1))
        return;
    for (size_t i = first; i <= last; i++)
    {
        const file_list_item &from = src->list[i];
        file_list_item &to = old->list[i - first];
        to.path = from.path ? strdup(from.path) : nullptr;
        to.label = from.label ? strdup(from.label) : nullptr;
        to.alt = from.alt ? strdup(from.alt) : nullptr;
        to.type = from.type;
        to.directory_ptr = from.directory_ptr;
        to.entry_idx = from.entry_idx;
        if (const vev_entry_node_t *node = (const vev_entry_node_t *)from.userdata)
            if (vev_entry_node_t *copy = (vev_entry_node_t *)std::malloc(sizeof(vev_entry_node_t)))
            {
                *copy = *node;
                // The struct copy has just duplicated the pointer, so the path needs its own
                // allocation or both nodes would free the same string.
                copy->fullpath = node->fullpath ? strdup(node->fullpath) : nullptr;
                to.userdata = copy;
            }
        if (from.actiondata)
            if (void *cbs = std::malloc(sizeof(menu_entry_callbacks_t)))
            {
                std::memcpy(cbs, from.actiondata, sizeof(menu_entry_callbacks_t));
                to.actiondata = cbs;
            }
    }
    old->size = last - first + 1;
}

// Has to run before the live list is replaced: it saves the rows on screen for the exit animation
// and, for horizontal moves, steps the tab position with wrap-around and relabels the top of the
// menu stack. The matching animation follows in vev_populate_entries.
void vev_list_cache(void *data, unsigned view, unsigned action)
{
    vev_state_t *vev = (vev_state_t *)data;
    settings_t *s = host_settings();
    if (!vev || !s)
        return;
    file_list *list = menu_entries_get_selection_buf_ptr();
    if (s->bools.menu_horizontal_animation && list)
    {
        size_t sel = menu_selection_get();
        // The selection may lie past the end if the list has shrunk; it is pulled back to the last
        // row, or to 0 for an empty list.
        if (sel >= list->size)
            sel = list->size ? list->size - 1 : 0;
        vev->selection_ptr_old = sel;
        size_t first = 0, last = 0;
        vev_visible_range(vev, output_height(), list->size, sel, &first, &last);
        vev_copy_visible_entries(vev, list, first, last);
        // Converts the selection to the copy's numbering: row 20 with first visible row 17 becomes
        // row 3 of the copy.
        vev->selection_ptr_old -= first;
    }
    else
        vev->selection_ptr_old = 0;

    if (view != MENU_VIEW_HORIZONTAL)
        return;
    vev->categories_selection_ptr_old = vev->categories_selection_ptr;
    size_t last = vev_last_tab_position(vev);
    if (action == MENU_ACTION_LEFT)
    {
        if (vev->categories_selection_ptr == 0)
        {
            vev->categories_selection_ptr = last;
            // One short of the target on purpose, since vev_tab_switched sees the position grow
            // from 0 to last and adds 1. The wrap to the right mirrors this: index 1 with a step
            // of -1 gives 0.
            vev->categories_active_idx = (int)last - 1;
        }
        else
            vev->categories_selection_ptr--;
    }
    else
    {
        if (vev->categories_selection_ptr >= last)
        {
            vev->categories_selection_ptr = 0;
            vev->categories_active_idx = 1;
        }
        else
            vev->categories_selection_ptr++;
    }

    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !stack->size)
        return;
    // Indexed directly by tab id, so the row order has to follow the numeric values of the VEV_TAB
    // constants, and a new tab id needs its own row here.
    static const struct
    {
        unsigned msg;
        unsigned type;
    } tabs[] = {{3316, 108}, {3295, 109}, {3298, 110}, {3301, 111}, {3286, 112},
                {3289, 114}, {3310, 115}, {3307, 117}, {3304, 116}};
    int tab = vev_tab_id(vev, vev->categories_selection_ptr);
    unsigned msg = tab < 0 ? 3292 : tabs[tab].msg;
    unsigned type = tab < 0 ? 170 : tabs[tab].type;
    // Relabels the top of the stack in place instead of pushing, so switching tabs leaves the
    // depth unchanged. The stack owns its label, hence the free and the fresh copy.
    file_list_item &top = stack->list[stack->size - 1];
    std::free(top.label);
    top.label = strdup(msg_text_get(msg));
    top.type = type;
}

// ---- Lists built by the driver ------------------------------------------------------------------

static void clear_for_push(menu_list_info_t *info)
{
    const menu_driver_t *d = menu_state_get_ptr()->menu_driver_ctx;
    if (d && d->list_clear)
        d->list_clear(info->list);
    for (size_t i = 0; i < info->list->size; i++)
    {
        std::free(info->list->list[i].actiondata);
        info->list->list[i].actiondata = nullptr;
    }
    file_list_clear(info->list);
}

// Builds the main menu and the load-content list. It returns 0 for a list it has built and -1 for
// a kind it doesn't handle or for missing arguments. The order of the calls is the order of the
// rows on screen.
int vev_list_push(void *, void *, menu_list_info_t *info, unsigned kind)
{
    settings_t *s = host_settings();
    if (!info || !info->list || !s)
        return -1;
    if (kind == MENU_LIST_MAIN_MENU)
    {
        clear_for_push(info);
        menu_list_filler b{info->list};
        auto action = [&](const char *key) { b.setting(key, MENU_SETTING_FILTER_ACTION); };
        const frontend_state_t *st = frontend_state_get_ptr();
        bool kiosk = s->bools.kiosk_mode_enable;
        // A running core puts the quick menu in the first row. The dummy core counts as no core,
        // so the entry for loading one takes that place if it is enabled.
        if (st->is_inited && st->core_type != CORE_TYPE_DUMMY)
            action("quick_menu");
        else if (s->bools.menu_show_load_core)
            action("load_core");
        if (s->bools.menu_show_load_content)
        {
            action("load_content");
            if (menu_subsystem_count_nonzero())
                action("subsystem_settings");
        }
        action("add_content");
        if (s->bools.menu_show_online_updater && !kiosk)
            action("online_updater");
        // This entry appears only while settings are hidden and a password is set, as the way to
        // bring them back. The kiosk mode entry below follows the same pattern.
        if (!s->bools.content_show_settings && *s->paths.content_show_settings_password)
            action("vev_main_menu_enable_settings");
        if (kiosk && *s->paths.kiosk_mode_password)
            action("menu_disable_kiosk_mode");
        if (s->bools.menu_show_information)
            action("information_list");
        if (s->bools.menu_show_configurations && !kiosk)
            action("configurations_list");
        if (s->bools.menu_show_help)
            action("help_list");
        if (s->bools.menu_show_restart_quorvane)
            action("restart_quorvane");
        if (s->bools.menu_show_quit_quorvane)
            action("quit_quorvane");
        if (s->bools.menu_show_reboot)
            action("reboot");
        if (s->bools.menu_show_shutdown)
            action("shutdown");
        info->need_push = true;
        return 0;
    }
    if (kind == MENU_LIST_LOAD_CONTENT)
    {
        clear_for_push(info);
        // The entry's key is the text of id and its first text is that of id + 2, so add(3455,
        // 166) uses texts 3457 and 3455. An id passed here has to follow that spacing.
        auto add = [&](unsigned id, unsigned type) {
            menu_entries_append(info->list, msg_text_get(id + 2), msg_text_get(id), id, type, 0, 0);
        };
        add(3455, 166);
        core_info_list_t *cores = nullptr;
        if (core_info_get_list(&cores) && cores && core_info_list_get_entry(cores, 0))
            add(2255, 148);
        if (s->bools.content_show_playlists)
            add(3313, 148);
        // If the platform can't list its drives, the file system root is offered, so that browsing
        // still has a starting point.
        if (frontend_driver_parse_drive_list(info->list, true) != 0)
            menu_entries_append(info->list, "/", msg_text_get(2252), 2252, 148, 0, 0);
        if (!s->bools.kiosk_mode_enable)
            add(1954, 148);
        info->need_scroll_indices = true;
        info->need_push = true;
        return 0;
    }
    return -1;
}

size_t vev_list_get_selection(void *data)
{
    vev_state_t *vev = (vev_state_t *)data;
    return vev ? vev->categories_selection_ptr : 0;
}

// The horizontal view counts the playlists alone, without the system tabs. The tabs view returns
// the index of the last system tab, which is one less than their number.
size_t vev_list_get_size(void *data, menu_list_view_t view)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev)
        return 0;
    switch (view)
    {
        case MENU_VIEW_PLAIN:
            return menu_entries_get_stack_size();
        case MENU_VIEW_HORIZONTAL:
            return vev->horizontal_list.size;
        case MENU_VIEW_TABS:
            return vev->system_tab_end;
    }
    return 0;
}

// The tabs view has no list entries behind it and gives null, as does an index past the end. The
// pointer refers into the live list and is valid only until that list changes.
void *vev_list_get_entry(void *data, menu_list_view_t view, unsigned i)
{
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev)
        return nullptr;
    file_list *list = view == MENU_VIEW_PLAIN        ? menu_entries_get_selection_buf_ptr()
                      : view == MENU_VIEW_HORIZONTAL ? &vev->horizontal_list
                                                     : nullptr;
    if (!list || i >= list->size)
        return nullptr;
    return &list->list[i];
}

// ---- Actions and pointer ------------------------------------------------------------------------

unsigned vev_filter_action(vev_state_t *vev, unsigned action)
{
    if (vev->show_fullscreen_thumbnails)
    {
        if (action != MENU_ACTION_NONE)
        {
            vev_hide_fullscreen_thumbnails(vev, true);
            // Closing the full-screen view normally consumes the action. OK and SELECT go on to
            // act on the entry behind it, except in a file browser, where they only close the
            // picture.
            if ((action == MENU_ACTION_OK || action == MENU_ACTION_SELECT) && !vev->is_file_list)
                return action;
        }
        return MENU_ACTION_NONE;
    }
    if ((action == MENU_ACTION_LEFT || action == MENU_ACTION_RIGHT) && vev->depth == 1)
    {
        int64_t now = host_time_usec();
        unsigned accel = menu_state_get_ptr()->scroll.acceleration;
        // While scrolling is accelerated, tab switches are at least 99000 microseconds apart. A
        // repeat 50000 after the last one is dropped and leaves the stored time alone, so the wait
        // isn't prolonged; single presses, with acceleration 0, pass at once.
        if (accel != 0 && now - vev->last_tab_switch_time < 99000)
            return MENU_ACTION_NONE;
        vev->last_tab_switch_time = now;
        return action;
    }
    if (action == MENU_ACTION_START && vev->thumbnails_wanted)
    {
        vev_show_fullscreen_thumbnails(vev, menu_selection_get());
        return MENU_ACTION_NONE;
    }
    return action;
}

// Sends an action through the filter to an entry. Without an entry it reads the selected one into
// a local, which lives just long enough for the call.
static int do_action(vev_state_t *vev, menu_entry_t *entry, unsigned action)
{
    menu_entry_t local{};
    size_t sel = menu_selection_get();
    if (!entry)
    {
        // Filled as a menu frame fills it for entry_action.
        local.path_enabled = local.label_enabled = true;
        menu_entry_get(&local, 0, sel, nullptr, false);
        entry = &local;
    }
    return menu_entry_action(entry, sel, vev_filter_action(vev, action));
}

// Per-frame update: adapts the layout to size and language, then either advances the screensaver
// or handles the pointer. The pointer state is fetched at the very end, so the hit tests above
// work with the position stored by the previous call.
void vev_render(void *data, unsigned width, unsigned height, bool)
{
    vev_state_t *vev = (vev_state_t *)data;
    settings_t *s = host_settings();
    if (!vev || !s)
        return;
    bool large = vev_use_large_layout(width, height);
    float scale = vev_compute_scale_factor(width, large);
    // Rebuilding the context is costly, so it happens only when the layout kind, the scale or the
    // language has changed. Comparing the floats exactly is fine, since the same width and layout
    // give the same scale.
    if (large != vev->last_use_ps3_layout || scale != vev->scale_factor ||
        *msg_language_get_ptr() != vev->font_language)
    {
        vev->use_ps3_layout = vev->last_use_ps3_layout = large;
        vev->scale_factor = scale;
        vev_context_reset_internal(vev, video_driver_is_threaded(), false);
    }

    menu_state_t *ms = menu_state_get_ptr();
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t n = list ? list->size : 0;
    if (vev->screensaver_active)
    {
        if (vev->screensaver)
            screensaver_iterate(vev->screensaver, display_state_get(), anim_get_ptr(),
                                (int)s->uints.menu_screensaver_animation,
                                s->floats.menu_screensaver_animation_speed, 0xF5F5F5, width, height,
                                s->paths.assets_directory);
    }
    else if (vev->pointer.type != 0)
    {
        const int16_t left = (int16_t)vev->layout.margins_screen_left;
        const int16_t top = (int16_t)vev->layout.margins_screen_top;
        const int16_t right = (int16_t)((float)width - vev->layout.margins_screen_left);
        const int16_t x = vev->pointer.x, y = vev->pointer.y;
        size_t sel = menu_selection_get();
        // Rows are hit-tested only between the side margins. The range depends on the height, so a
        // frame without height is skipped.
        if (x > left && x < right && height)
        {
            size_t first = 0, last = 0;
            vev_visible_range(vev, height, n, sel, &first, &last);
            // The check of n is needed because an empty list also reports the range 0 to 0.
            for (size_t i = first; n && i <= last; i++)
            {
                float yi = vev_item_y(vev, (int)i, sel);
                float h = vev->layout.icon_spacing_vertical / 2.0f;
                if (i == sel)
                    h *= vev->layout.active_item_factor;
                // The zone is half open, so neighbouring rows don't both claim a pixel. With top
                // 100 and h = 32, a row at 64 covers 132 to 195 and the next one at 128 starts at
                // 196. The selected row's zone is scaled by active_item_factor.
                int lo = (int)((float)top + yi - h + 0.5f), hi = (int)((float)top + yi + h + 0.5f);
                if (y >= lo && y < hi)
                {
                    menu_input_set_pointer_item(i);
                    break;
                }
            }
        }
        // Pressing in the strip right of the rows scrolls the list, and pressing in the strip
        // above them moves sideways. Left and right are swapped between depth 1, where they change
        // tabs, and deeper levels.
        if (y < top || x > right)
        {
            unsigned action = MENU_ACTION_NONE;
            switch (vev->pointer.press_direction)
            {
                case 1:
                    if (x > right)
                        action = MENU_ACTION_DOWN;
                    break;
                case 2:
                    if (x > right)
                        action = MENU_ACTION_UP;
                    break;
                case 3:
                    if (y < top)
                        action = vev->depth == 1 ? MENU_ACTION_RIGHT : MENU_ACTION_LEFT;
                    break;
                case 4:
                    if (y < top)
                        action = vev->depth == 1 ? MENU_ACTION_LEFT : MENU_ACTION_RIGHT;
                    break;
                default:
                    break;
            }
            if (action != MENU_ACTION_NONE && n)
                do_action(vev, nullptr, action);
        }
    }
    // The list may have shrunk since the last frame, which would leave the first row past its end.
    if (ms->begin >= menu_entries_get_size())
        ms->begin = 0;
    display_set_redraw_pending(false);
    display_set_ticker_active(false);
    display_set_framebuffer_dims(width, height, 0);
    menu_input_pointer_t p{};
    menu_input_get_pointer_state(&p);
    vev->pointer.type = p.type;
    vev->pointer.press_direction = p.press_direction;
    vev->pointer.x = p.x;
    vev->pointer.y = p.y;
}

// Handles the release of a pointer by gesture and zone: left margin, right margin, the area above
// the rows and the rows themselves. ptr is the row under the pointer and may be past the end of
// the list, so it is checked against n before use.
int vev_pointer_up(void *data, unsigned x, unsigned y, unsigned ptr, menu_pointer_gesture_t gesture,
                   menu_entry_callbacks_t *, menu_entry_t *entry, unsigned)
{
    menu_state_t *ms = menu_state_get_ptr();
    vev_state_t *vev = (vev_state_t *)data;
    if (!vev)
        return -1;
    // With a full-screen thumbnail open, any gesture just closes it and has no other effect.
    if (vev->show_fullscreen_thumbnails)
    {
        vev_hide_fullscreen_thumbnails(vev, true);
        return 0;
    }
    unsigned width = 0, height = 0;
    video_driver_get_size(&width, &height);
    const unsigned left = (unsigned)(int16_t)vev->layout.margins_screen_left;
    const unsigned top = (unsigned)(int16_t)vev->layout.margins_screen_top;
    const unsigned right = (unsigned)(int16_t)((float)width - vev->layout.margins_screen_left);
    size_t sel = menu_selection_get();
    size_t n = menu_entries_get_size();
    switch (gesture)
    {
        case MENU_GESTURE_TAP:
        case MENU_GESTURE_SHORT_PRESS:
            // The left margin acts as a back button, except for its top corner, which starts a
            // search.
            if (x < left)
            {
                if (y < top)
                    return menu_search_start() ? 0 : -1;
                return do_action(vev, entry, MENU_ACTION_CANCEL);
            }
            if (x > right)
                return do_action(vev, entry, MENU_ACTION_SELECT);
            if (ptr < n)
            {
                // The first tap on a row only selects it and a tap on the selected row activates
                // it, so choosing another entry takes two taps.
                if (ptr == sel)
                    return do_action(vev, entry, MENU_ACTION_SELECT);
                menu_selection_set(ptr);
                vev_selection_changed(vev, true);
            }
            return 0;
        case MENU_GESTURE_LONG_PRESS:
            // Long press maps to START on the selected row, which vev_filter_action turns into the
            // full-screen thumbnails where they are wanted.
            if (ptr < n && ptr == sel)
                return do_action(vev, entry, MENU_ACTION_START);
            return 0;
        case MENU_GESTURE_SWIPE_UP:
            if (x < left)
                return do_action(vev, entry, MENU_ACTION_SCROLL_DOWN);
            if (x >= right)
                return 0;
            {
                size_t first = 0, last = 0;
                if (height)
                    vev_visible_range(vev, height, n, sel, &first, &last);
                // Pages down by selecting the last visible row. With row 4 selected and rows 2 to
                // 8 visible, the selection goes to 8. If there is no visible row below the
                // selection, it goes to the end of the list.
                if (height && last > sel && last < n)
                {
                    menu_selection_set(last);
                    vev_selection_changed(vev, true);
                }
                else if (n)
                {
                    menu_selection_set(n - 1);
                    const menu_driver_t *d = ms->menu_driver_ctx;
                    if (d && d->navigation_set_last)
                        d->navigation_set_last(vev);
                }
            }
            return 0;
        case MENU_GESTURE_SWIPE_DOWN:
            if (x < left)
                return do_action(vev, entry, MENU_ACTION_SCROLL_UP);
            if (x >= right)
                return 0;
            {
                size_t count = 0;
                unsigned j = 1;
                for (size_t i = sel + 1; i < n; i++, j++)
                {
                    if (((float)j + vev->layout.under_item_offset) *
                                vev->layout.icon_spacing_vertical +
                            vev->layout.margins_screen_top >
                        (float)height)
                        break;
                    count++;
                }
                // Pages up by as many rows as fit below the selection, which is about what a swipe
                // up would advance. With 4 rows fitting, selection 20 goes to 16, while selection
                // 3 goes to the first row.
                if (sel > count)
                {
                    menu_selection_set(sel - count);
                    vev_selection_changed(vev, true);
                }
                else
                {
                    menu_selection_set(0);
                    const menu_driver_t *d = ms->menu_driver_ctx;
                    if (d && d->navigation_set)
                        d->navigation_set(vev, true);
                    if (d && d->navigation_clear)
                        d->navigation_clear(vev, false);
                }
            }
            return 0;
        case MENU_GESTURE_SWIPE_LEFT:
            // Swipes move the content with the finger: at depth 1 a swipe to the left brings in
            // the tab on the right. Swipes that end in the strip above the rows are ignored.
            if (y > top)
                return do_action(vev, entry,
                                 vev->depth == 1 ? MENU_ACTION_RIGHT : MENU_ACTION_LEFT);
            return 0;
        case MENU_GESTURE_SWIPE_RIGHT:
            if (y > top)
                return do_action(vev, entry,
                                 vev->depth == 1 ? MENU_ACTION_LEFT : MENU_ACTION_RIGHT);
            return 0;
        default:
            return 0;
    }
}
