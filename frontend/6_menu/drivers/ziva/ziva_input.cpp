// Pointer, gestures and navigation: the scroll-bar grab, hover and press-and-hold, touch
// feedback, what taps, presses and swipes do, the navigation bar's tabs, the translation of menu
// actions and the scroll animations of the navigation slots.
#include "6_menu/drivers/ziva/ziva.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "1_base/configuration/configuration.h"
#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "5_host/commands/command.h"
#include "5_host/content/task_content.h"
#include "6_menu/input/menu_input.h"
#include "6_menu/menu_driver.h"

namespace
{

// A press held this long, 200 ms, moves the selection in ziva_pointer_hover;
// ziva_touch_feedback_update uses the same span to bring its highlight to full strength, so both
// finish together.
const int64_t PRESS_SELECT_USEC = 200000;
// An action value the menu core applies nothing for.
const unsigned ZIVA_ACTION_IGNORED = 19;
// The least time between two tab switches while a direction is held, just under 300 ms;
// ziva_translate_action drops repeats that come sooner.
const int64_t TAB_REPEAT_USEC = 299000;
// Scroll durations in milliseconds: the short one snaps the list back to its press position or to
// the top, the longer one follows the selection and pages on swipes.
const float SCROLL_FAST_MS = 83.333336f;
const float SCROLL_MS = 166.66667f;

file_list *current_list(void)
{
    return menu_entries_get_selection_buf_ptr();
}

void screen_size(const ziva_handle_t *zv, unsigned *w, unsigned *h)
{
    *w = zv->last_width;
    *h = zv->last_height;
}

// Both ends of the visible range are inclusive. The actions below use this to avoid working on an
// entry the user has scrolled away from.
bool selection_visible(const ziva_handle_t *zv)
{
    const size_t sel = menu_state_get_ptr()->selection_ptr;
    return sel >= zv->first_visible && sel <= zv->last_visible;
}

bool is_listing(const ziva_handle_t *zv)
{
    return zv->is_playlist || zv->is_file_list || zv->is_dropdown;
}

bool pointer_active(const ziva_handle_t *zv)
{
    return zv->pointer.type != MENU_POINTER_NONE;
}

// The left and right edges are exclusive, the top and bottom inclusive. The unsigned sizes are
// cast to int before subtracting, so a screen smaller than its bars gives a negative limit and not
// a huge one. With w 1000, a bar of 70 and a margin of 100, x must be 101 to 829.
bool in_list_area(const ziva_handle_t *zv, int x, int y, unsigned w, unsigned h)
{
    const int left = (int)zv->landscape_entry_margin;
    const int right = (int)w - (int)zv->m.nav_bar_width - (int)zv->landscape_entry_margin;
    const int top = (int)zv->m.header_height;
    const int bottom = (int)h - (int)ziva_bottom_reserved(zv);
    return x > left && x < right && y >= top && y <= bottom;
}

// Runs when the scroll animation ends, and is called directly by ziva_animate_scroll when none
// could be queued. A target of 0 is also a real entry index, so scroll_target means something only
// together with scroll_animation_active.
void scroll_done(void *userdata)
{
    ziva_handle_t *zv = (ziva_handle_t *)userdata;
    zv->scroll_animation_active = false;
    zv->scroll_target = 0;
}

// Takes the list out of motion for good: the running animation, the pointer's leftover speed and
// the record of where the list was heading all go, or one of them would keep moving scroll_y or
// misreport a scroll.
void stop_scroll(ziva_handle_t *zv)
{
    uintptr_t tag = (uintptr_t)&zv->scroll_y;
    anim_kill_by_tag(&tag);
    menu_input_get_ptr()->y_accel = 0.0f;
    zv->scroll_animation_active = false;
    zv->scroll_target = 0;
}

// Gestures without a ready entry pass null and have it read here. The action then takes the same
// path as a key press, so ziva_translate_action applies to pointer input too.
int apply(menu_entry_t *entry, size_t idx, unsigned action)
{
    menu_entry_t local{};
    if (!entry)
    {
        local.label_enabled = local.value_enabled = local.path_enabled = true;
        menu_entry_get(&local, 0, idx, nullptr, false);
        entry = &local;
    }
    return ziva_entry_action(ziva_active(), entry, idx, action);
}

} // namespace

// The address of the float serves as the animation tag, so a new fade replaces the one running on
// the same value instead of competing with it. With a duration of zero or a failed push the value
// jumps straight to its target.
void ziva_fade_to(float *subject, float target)
{
    uintptr_t tag = (uintptr_t)subject;
    anim_kill_by_tag(&tag);
    const float duration = thumbnail_get_fade_duration();
    anim_entry_t e{};
    e.subject = subject;
    e.target_value = target;
    e.duration = duration;
    e.easing = EASING_OUT_QUAD;
    e.tag = tag;
    if (duration <= 0.0f || !anim_push(&e))
        *subject = target;
}

// The viewer is closed and made transparent first, so each early return below leaves it shut.
void ziva_fullscreen_open(ziva_handle_t *zv, size_t i)
{
    if (!zv)
        return;
    uintptr_t tag = (uintptr_t)&zv->fullscreen_alpha;
    anim_kill_by_tag(&tag);
    zv->fullscreen_alpha = 0.0f;
    zv->fullscreen_shown = false;
    if (zv->view < ZIVA_VIEW_LIST_SMALL || zv->view >= ZIVA_VIEW_COUNT)
        return;
    // An entry must be on screen to be opened, except in the desktop view, whose side bar shows
    // the selection's pictures even when the entry itself is scrolled out.
    if (zv->view != ZIVA_VIEW_DESKTOP && !(i >= zv->first_visible && i <= zv->last_visible))
        return;
    file_list *list = current_list();
    const ziva_node_t *node = ziva_node_at(list, i);
    if (!node)
        return;
    // With the first picture available, a wanted second one must be settled, either available or
    // missing. With the first missing, the second has to be available: missing plus available
    // opens, missing plus missing does not.
    const int p = node->primary.status, q = node->secondary.status;
    if (p == THUMBNAIL_STATUS_AVAILABLE)
    {
        if (zv->secondary_thumbnail && q != THUMBNAIL_STATUS_AVAILABLE &&
            q != THUMBNAIL_STATUS_MISSING)
            return;
    }
    else if (p == THUMBNAIL_STATUS_MISSING)
    {
        if (!zv->secondary_thumbnail || q != THUMBNAIL_STATUS_AVAILABLE)
            return;
    }
    // A picture still on its way opens the viewer, which closes again at the next frame.
    stop_scroll(zv);
    menu_entry_t entry{};
    entry.label_enabled = entry.rich_label_enabled = entry.path_enabled = true;
    menu_entry_get(&entry, 0, i, list, true);
    // The rich label is preferred as the title, with the path as the substitute when it is empty.
    const char *title = entry.rich_label[0] ? entry.rich_label : entry.path;
    std::snprintf(zv->fullscreen_title, sizeof(zv->fullscreen_title), "%s", title);
    zv->fullscreen_selection = i;
    zv->fullscreen_shown = true;
    ziva_fade_to(&zv->fullscreen_alpha, 1.0f);
}

// The shown flag drops at once even when the picture still fades, so input goes to the list again
// while the alpha runs down to 0.
void ziva_fullscreen_hide(ziva_handle_t *zv, bool fade)
{
    if (!zv)
        return;
    uintptr_t tag = (uintptr_t)&zv->fullscreen_alpha;
    anim_kill_by_tag(&tag);
    if (fade && zv->fullscreen_alpha > 0.0f)
        ziva_fade_to(&zv->fullscreen_alpha, 0.0f);
    else
        zv->fullscreen_alpha = 0.0f;
    zv->fullscreen_shown = false;
}

void ziva_switch_thumbnail_view(ziva_handle_t *zv)
{
    settings_t *s = host_settings();
    if (!zv || !s || zv->view < ZIVA_VIEW_PLAYLIST || zv->view >= ZIVA_VIEW_COUNT ||
        !zv->primary_thumbnail)
        return;
    // Done before the view changes, while first_visible and last_visible still describe the list
    // the user is looking at.
    ziva_selection_into_view(zv);
    s->modified = true;
    // Each orientation keeps its own setting; the reference lets one increment serve both.
    unsigned &setting = zv->portrait ? s->uints.dudarozudi_thumbnail_view_portrait
                                     : s->uints.dudarozudi_thumbnail_view_landscape;
    // The last index of the matching table in choose_view: four views in portrait, five in
    // landscape. Adding a view there means raising this too. In landscape 3 becomes 4, then 4
    // wraps to 0; a stored value above the range also goes to 0.
    const unsigned last = zv->portrait ? 3 : 4;
    setting = setting >= last ? 0 : setting + 1;
    // Must be read before ziva_update_list_view, which overwrites the flag.
    const bool had_secondary = zv->secondary_thumbnail;
    ziva_update_list_view(zv, zv->last_width, zv->last_height);
    // Pictures are dropped when the new view shows none or has lost its second one; otherwise the
    // nodes would go on holding textures that are no longer drawn.
    if (zv->view < ZIVA_VIEW_LIST_SMALL || (had_secondary && !zv->secondary_thumbnail))
    {
        file_list *list = current_list();
        for (size_t i = 0; list && i < list->size; i++)
            ziva_node_thumbnails_reset(ziva_node_at(list, i));
    }
    ziva_transition_start(zv);
    zv->need_compute = true;
}

// Sole way to start an animated scroll here. Pointer speed and any earlier animation are cancelled
// first, since both would write scroll_y as well.
void ziva_animate_scroll(ziva_handle_t *zv, float target, float duration)
{
    menu_input_get_ptr()->y_accel = 0.0f;
    uintptr_t tag = (uintptr_t)&zv->scroll_y;
    anim_kill_by_tag(&tag);
    anim_entry_t e{};
    e.subject = &zv->scroll_y;
    e.target_value = target;
    e.duration = duration;
    e.easing = EASING_IN_OUT_QUAD;
    e.tag = tag;
    e.cb = scroll_done;
    e.userdata = zv;
    zv->scroll_animation_active = true;
    // Remembers the selection at the start, which lets later key presses see that an entry still
    // off screen is already being scrolled to.
    zv->scroll_target = menu_state_get_ptr()->selection_ptr;
    if (!anim_push(&e))
    {
        // Without an animation the list jumps to the target, and the callback is run by hand so
        // the active flag does not stay set.
        zv->scroll_y = target;
        scroll_done(zv);
    }
}

// Moves the selection to the middle of what is shown rather than moving the list, so keys continue
// from where the user has scrolled.
void ziva_selection_into_view(ziva_handle_t *zv)
{
    menu_state_t *ms = menu_state_get_ptr();
    const size_t sel = ms->selection_ptr;
    // A selection the list is still scrolling to counts as visible. Without this, a second key
    // press during the animation would throw the selection back to the middle of the old position.
    if (selection_visible(zv) || (zv->scroll_animation_active && zv->scroll_target == sel))
        return;
    // Each end is halved before adding, so the sum cannot overflow: entries 4 to 10 give 5 + 2 =
    // 7.
    ms->selection_ptr = zv->last_visible / 2 + zv->first_visible / 2;
    const size_t n = menu_entries_get_size();
    // The visible range may be older than a list that has since shrunk. An empty list leaves the
    // value as computed.
    if (n && ms->selection_ptr >= n)
        ms->selection_ptr = n - 1;
}

// Returns 0 for back, 1 to count for the tabs, count + 1 for resume and -1 for no hit. Only the
// coordinate along the bar is examined, so the caller has to rule out the header and list areas
// first.
int ziva_nav_hit(const ziva_handle_t *zv, unsigned x, unsigned y, unsigned width, unsigned height)
{
    if (zv->m.location == ZIVA_NAV_HIDDEN)
        return -1;
    const unsigned count =
        zv->nav_tab_count > ZIVA_MENU_TABS_MAX ? (unsigned)ZIVA_MENU_TABS_MAX : zv->nav_tab_count;
    const unsigned cells = count + 2;
    const unsigned along = zv->m.location == ZIVA_NAV_BOTTOM ? width : height;
    const unsigned cell = along / cells;
    // A bar shorter than its cell count has no cell to hit.
    if (cell < 1)
        return -1;
    const unsigned pos = zv->m.location == ZIVA_NAV_BOTTOM ? x : y;
    unsigned index = pos / cell;
    // Integer division leaves a few pixels over, and they belong to the last cell: width 1003 with
    // 3 tabs gives 5 cells of 200, so x 1002 yields index 5 and is pulled back to 4.
    if (index >= cells)
        index = cells - 1;
    if (zv->m.location == ZIVA_NAV_RIGHT)
    {
        // Resume at the top, back at the bottom, menu tabs between in order.
        if (index == 0)
            return (int)count + 1;
        if (index == cells - 1)
            return 0;
        return (int)index;
    }
    return (int)index;
}

// Rebuilds the bar's state from the current page label, which may be null, and the depth of the
// menu stack.
void ziva_nav_tabs_build(ziva_handle_t *zv, const char *label)
{
    settings_t *s = host_settings();
    frontend_state_t *st = frontend_state_get_ptr();
    // Keeps the former tab before the loop below replaces nav_active.
    zv->nav_last_active = zv->nav_active;
    zv->back_tab = {ZIVA_ICON_TAB_BACK, 1, menu_entries_get_stack_size() > 1};
    zv->resume_tab = {ZIVA_ICON_TAB_RESUME, 2,
                      content_state_get_ptr()->has_set_core && st->core_type != CORE_TYPE_DUMMY};
    // Table order is bar order. The kind stays fixed while a tab's index shifts, so code looking
    // for a certain page has to go by kind.
    static const struct
    {
        unsigned icon, kind;
        const char *label;
    } all[] = {{ZIVA_ICON_TAB_MAIN, 1, "main_menu"},
               {ZIVA_ICON_TAB_PLAYLISTS, 2, "playlists_tab"},
               {ZIVA_ICON_TAB_SETTINGS, 3, "settings_tab"}};
    unsigned n = 0;
    for (const auto &t : all)
    {
        // Without the playlists tab the settings tab moves from index 2 to 1. Missing settings
        // count as playlists hidden.
        if (t.kind == 2 && !(s && s->bools.content_show_playlists))
            continue;
        const bool match = label && !std::strcmp(label, t.label);
        zv->tabs[n] = {t.icon, t.kind, match};
        // When no label matches, as on a page that is not a tab, nav_active keeps its earlier
        // index although no tab is marked on.
        if (match)
            zv->nav_active = n;
        n++;
    }
    zv->nav_tab_count = n;
    // An index kept from a longer bar may now lie past the end: 2 becomes 1 once only two tabs
    // remain.
    if (zv->nav_active >= n)
        zv->nav_active = n ? n - 1 : 0;
}

// These strings have to equal the labels in ziva_nav_tabs_build, which compares them to find the
// active tab. An unknown kind yields the main menu.
static const char *tab_label(unsigned kind)
{
    return kind == 2 ? "playlists_tab" : kind == 3 ? "settings_tab" : "main_menu";
}

// Left and right compute the target from the active tab and ignore the argument; other actions use
// it as given. Returns 0 when the page was refreshed or the tab is already on, -1 on failure.
int ziva_switch_tab(ziva_handle_t *zv, unsigned action, int target)
{
    zv->nav_wrapped = false;
    zv->tab_switch_in_progress = false;
    const int count = (int)(zv->nav_tab_count > ZIVA_MENU_TABS_MAX ? (unsigned)ZIVA_MENU_TABS_MAX
                                                                   : zv->nav_tab_count);
    if (count <= 0)
        return -1;
    const int active = (int)(zv->nav_active < (unsigned)count ? zv->nav_active : 0);
    if (action == MENU_ACTION_LEFT)
    {
        target = active - 1;
        // Stepping left from tab 0 of 3 lands on 2, and nav_wrapped records that the move went
        // round the end, which the indices alone would show as a jump to the right.
        if (target < 0)
        {
            target = count - 1;
            zv->nav_wrapped = true;
        }
    }
    else if (action == MENU_ACTION_RIGHT)
    {
        target = active + 1;
        if (target >= count)
        {
            target = 0;
            zv->nav_wrapped = true;
        }
    }
    if (target < 0 || target >= count)
        return -1;
    // Both conditions are needed: an index merely kept from before has its tab marked off, and
    // choosing that tab must still open its page.
    if (target == active && zv->tabs[target].on)
        return 0;
    menu_state_t *ms = menu_state_get_ptr();
    if (!ms->menu_list || !ms->menu_list->menu_stack || !ms->menu_list->menu_stack[0])
        return -1;
    bool flushed = false;
    // Deeper levels go first, because the code below turns whatever item is on top of the stack
    // into the tab's page. The top is therefore fetched only after the flush.
    if (menu_entries_get_stack_size() > 1)
    {
        menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, ms, ms->menu_list,
                              "main_menu", 108);
        flushed = true;
    }
    file_list *top = menu_entries_get_menu_stack_ptr();
    if (!top || !top->size)
        return -1;
    file_list_item *item = &top->list[top->size - 1];
    const unsigned kind = zv->tabs[target].kind;
    // The item owns its label as a heap string, so the old one is freed and the new one has to be
    // a copy, not the literal itself.
    std::free(item->label);
    item->label = strdup(tab_label(kind));
    item->type = kind == 2 ? 118 : 108;
    // The old index belonged to the list being replaced.
    ms->selection_ptr = 0;
    zv->tab_switch_in_progress = flushed;
    return menu_list_refresh_current() ? 0 : -1;
}

// Turns an action into what this driver wants the core to do, carrying out some of it here. It may
// move the selection or replace the whole page, so callers must read selection_ptr afterwards.
unsigned ziva_translate_action(ziva_handle_t *zv, unsigned action)
{
    menu_state_t *ms = menu_state_get_ptr();
    // The menu core hands every frame's "no action" here too: only a real action closes the viewer.
    if (zv->fullscreen_shown && action != MENU_ACTION_NONE)
    {
        ziva_fullscreen_hide(zv, true);
        // OK and select close the viewer and still act on the entry; other actions are used up by
        // closing it.
        if (action != MENU_ACTION_OK && action != MENU_ACTION_SELECT)
            return MENU_ACTION_NONE;
    }
    const bool top_level = menu_entries_get_stack_size() <= 1;
    const bool nav_shown = zv->m.location != ZIVA_NAV_HIDDEN;
    switch (action)
    {
        case MENU_ACTION_UP:
        case MENU_ACTION_DOWN:
            ziva_selection_into_view(zv);
            return action;
        case MENU_ACTION_LEFT:
        case MENU_ACTION_RIGHT:
            if (nav_shown && top_level && zv->nav_tab_count)
            {
                const int64_t now = menu_time_usec();
                // Acceleration is nonzero while a direction is held, so a held key changes tab
                // about every 299 ms while separate presses pass without delay.
                if (ms->scroll.acceleration != 0 &&
                    now - zv->last_tab_switch_time < TAB_REPEAT_USEC)
                    return MENU_ACTION_NONE;
                zv->last_tab_switch_time = now;
                ziva_switch_tab(zv, action, -1);
                return ZIVA_ACTION_IGNORED;
            }
            if (is_listing(zv))
            {
                ziva_selection_into_view(zv);
                return action;
            }
            // Outside listings left and right can change a value, so they are dropped when the
            // user cannot see the entry concerned.
            return selection_visible(zv) ? action : (unsigned)MENU_ACTION_NONE;
        case MENU_ACTION_OK:
        case MENU_ACTION_SELECT:
            return selection_visible(zv) ? action : (unsigned)MENU_ACTION_NONE;
        case MENU_ACTION_SCAN:
        case MENU_ACTION_INFO:
        case MENU_ACTION_START:
            // A playlist takes over these actions: start opens the picture viewer, scan changes
            // the thumbnail view, and info does nothing.
            if (zv->is_playlist)
            {
                if (action == MENU_ACTION_START)
                    ziva_fullscreen_open(zv, ms->selection_ptr);
                else if (action == MENU_ACTION_SCAN)
                    ziva_switch_thumbnail_view(zv);
                return MENU_ACTION_NONE;
            }
            return selection_visible(zv) ? action : (unsigned)MENU_ACTION_NONE;
        case MENU_ACTION_CANCEL:
            // With no bar to tap, cancel on a top-level page leads back to the main tab. If that
            // tab is already on, the action passes through unchanged.
            if (!nav_shown && top_level && zv->nav_tab_count)
            {
                for (unsigned i = 0; i < zv->nav_tab_count; i++)
                    if (zv->tabs[i].kind == 1 && !zv->tabs[i].on)
                    {
                        ziva_switch_tab(zv, MENU_ACTION_NONE, (int)i);
                        return MENU_ACTION_NONE;
                    }
            }
            return action;
        case MENU_ACTION_SCROLL_DOWN:
            // On the playlists tab the scroll actions become right and left, after the selection
            // has been brought on screen.
            if (zv->is_playlists_tab)
            {
                ziva_selection_into_view(zv);
                return MENU_ACTION_RIGHT;
            }
            // Paging starts from the edge of the visible range if the selection is off screen: the
            // first entry when going down, the last when going up. A scroll already heading for
            // the selection is left to finish.
            if (!selection_visible(zv) &&
                !(zv->scroll_animation_active && zv->scroll_target == ms->selection_ptr))
                ms->selection_ptr = zv->first_visible;
            return action;
        case MENU_ACTION_SCROLL_UP:
            if (zv->is_playlists_tab)
            {
                ziva_selection_into_view(zv);
                return MENU_ACTION_LEFT;
            }
            if (!selection_visible(zv) &&
                !(zv->scroll_animation_active && zv->scroll_target == ms->selection_ptr))
                ms->selection_ptr = zv->last_visible;
            return action;
        default:
            return action;
    }
}

// Entry point for keys and, through apply, for gestures. Without a handle the action goes to the
// core untranslated.
int ziva_entry_action(void *userdata, menu_entry_t *entry, size_t i, unsigned action)
{
    ziva_handle_t *zv = (ziva_handle_t *)userdata;
    if (!zv)
        return menu_entry_action(entry, i, action);
    unsigned translated = ziva_translate_action(zv, action);
    menu_state_t *ms = menu_state_get_ptr();
    const size_t sel = ms->selection_ptr;
    menu_entry_t fresh{};
    // Translation may have moved the selection, for example from entry 40 to 7, and the action
    // must then reach entry 7 with its own data. The replacement is declared outside this block
    // because entry points to it during the call below.
    if (sel != i || !entry)
    {
        fresh.label_enabled = fresh.value_enabled = fresh.path_enabled = true;
        menu_entry_get(&fresh, 0, sel, nullptr, false);
        entry = &fresh;
    }
    return menu_entry_action(entry, sel, translated);
}

// Tests one entry against the pointer; when it lies inside, that index is published to the menu
// core and the press logic runs. Dragging the scroll bar or having the viewer open suspends this.
void ziva_pointer_hover(ziva_handle_t *zv, size_t i, const ziva_node_t *node, unsigned width,
                        unsigned height)
{
    if (!pointer_active(zv) || zv->scrollbar.dragging || zv->fullscreen_shown)
        return;
    const int x = zv->pointer.x, y = zv->pointer.y;
    if (!in_list_area(zv, x, y, width, height))
        return;
    // Converts the list position to a screen position: header 100, scroll 250 and node y 300 put
    // the entry's top at 150.
    const float top = (float)zv->m.header_height - zv->scroll_y + node->y;
    if (!((float)x > node->x && (float)x < node->x + node->entry_width && (float)y > top &&
          (float)y < top + node->entry_height))
        return;
    menu_input_set_pointer_item(i);
    menu_input_get_ptr()->ptr = (unsigned)i;
    if (zv->pointer.pressed && !zv->pointer.dragged && zv->pointer_armed)
    {
        zv->touch_feedback_index = (unsigned)i;
        // Holding for 200 ms selects the entry. Disarming makes that happen once per press;
        // ziva_pointer_down arms it again.
        if (zv->pointer.press_duration >= PRESS_SELECT_USEC)
        {
            menu_state_get_ptr()->selection_ptr = i;
            zv->pointer_armed = false;
        }
    }
}

// Strength follows the press time, so 100 ms gives 0.5. The pointer must still be on the entry
// where the feedback began, otherwise the highlight fades.
void ziva_touch_feedback_update(ziva_handle_t *zv, unsigned width, unsigned height)
{
    const bool on = pointer_active(zv) && zv->pointer.pressed && !zv->pointer.dragged &&
                    !zv->scrollbar.dragging && !zv->fullscreen_shown &&
                    in_list_area(zv, zv->pointer.x, zv->pointer.y, width, height) &&
                    menu_input_get_ptr()->ptr == zv->touch_feedback_index;
    if (on)
    {
        float a = (float)zv->pointer.press_duration / (float)PRESS_SELECT_USEC;
        zv->touch_feedback_alpha = a > 1.0f ? 1.0f : a;
        // The selection shows its own highlight.
        if (menu_state_get_ptr()->selection_ptr == zv->touch_feedback_index)
            zv->touch_feedback_alpha = 0.0f;
        return;
    }
    // Milliseconds are turned into microseconds to match the constant: a 16 ms frame takes off
    // 0.08, so a full highlight needs 200 ms to vanish.
    zv->touch_feedback_alpha -= anim_frame_delta_ms() * 1000.0f / (float)PRESS_SELECT_USEC;
    if (zv->touch_feedback_alpha < 0.0f)
        zv->touch_feedback_alpha = 0.0f;
}

int ziva_pointer_down(void *data, unsigned x, unsigned y, unsigned, menu_entry_callbacks_t *,
                      menu_entry_t *, unsigned)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return -1;
    // Kept so that pointer_left_right can return the list to this position after a gesture that
    // changed a value.
    zv->scroll_y_at_press = zv->scroll_y;
    zv->pointer_start_x = (int16_t)x;
    zv->pointer_start_y = (int16_t)y;
    zv->touch_feedback_index = 0;
    zv->touch_feedback_alpha = 0.0f;
    zv->scrollbar.dragging = false;
    zv->pointer_armed = true;
    if (!zv->scrollbar.active)
        return 0;
    unsigned w, h;
    screen_size(zv, &w, &h);
    const int iy = (int)y, ix = (int)x;
    if (iy < (int)zv->m.header_height || iy > (int)h - (int)ziva_bottom_reserved(zv))
        return 0;
    const int margin = (int)zv->m.margin;
    // The grab zone reaches left of the thin bar to make it easier to hit, and ends at the bar's
    // right edge. With margin 20 it reaches 40; in landscape with rotation on, a narrow entry
    // margin widens it to 60, or to 80 less the entry padding.
    int sx = 2 * margin;
    settings_t *s = host_settings();
    if (!zv->portrait && s && s->bools.dudarozudi_auto_rotate_nav_bar)
    {
        if ((int)zv->landscape_entry_margin <= margin)
            sx = 3 * margin;
        else if ((int)zv->landscape_entry_margin <= 2 * margin)
            sx = 4 * margin - (int)zv->landscape_entry_padding;
    }
    if (ix < zv->scrollbar.x - sx || ix > zv->scrollbar.x + zv->scrollbar.width)
        return 0;
    int sv = 2 * margin;
    // A short bar gets extra reach above and below: margin 20 and height 8 give 40 + 12 = 52.
    if (zv->scrollbar.height < margin)
        sv += margin - zv->scrollbar.height;
    if (iy < zv->scrollbar.y - sv || iy > zv->scrollbar.y + zv->scrollbar.height + sv)
        return 0;
    // A running scroll would fight the drag over scroll_y, so it ends before the drag begins.
    stop_scroll(zv);
    zv->scrollbar.dragging = true;
    return 0;
}

// Changes a value by swiping, only on the entry already selected, so a swipe over another one has
// no effect.
static int pointer_left_right(ziva_handle_t *zv, unsigned ptr, unsigned action)
{
    menu_state_t *ms = menu_state_get_ptr();
    if (ptr >= menu_entries_get_size() || ptr != ms->selection_ptr)
        return 0;
    int ret = apply(nullptr, ptr, action);
    // Read again after the action, since the kind of value has to be judged from its present
    // state.
    menu_entry_t entry{};
    entry.value_enabled = entry.label_enabled = true;
    menu_entry_get(&entry, 0, ptr, nullptr, true);
    const unsigned kind = ziva_value_kind(zv, &entry);
    if (kind == ZIVA_VALUE_TEXT || kind == ZIVA_VALUE_SWITCH_ON || kind == ZIVA_VALUE_SWITCH_OFF)
        ziva_animate_scroll(zv, zv->scroll_y_at_press, SCROLL_FAST_MS);
    return ret;
}

// Tried in order: tab change at the top level, paging in listings, start in the core updater,
// value change elsewhere. A swipe left asks for the next tab, hence the reversed direction.
static int pointer_swipe(ziva_handle_t *zv, unsigned y, unsigned ptr, bool left)
{
    unsigned w, h;
    screen_size(zv, &w, &h);
    const size_t sel = menu_state_get_ptr()->selection_ptr;
    if (zv->m.location != ZIVA_NAV_HIDDEN && menu_entries_get_stack_size() <= 1)
        return apply(nullptr, sel, left ? MENU_ACTION_RIGHT : MENU_ACTION_LEFT);
    if (is_listing(zv))
    {
        if (y < h / 2)
            return apply(nullptr, sel, left ? MENU_ACTION_SCROLL_UP : MENU_ACTION_SCROLL_DOWN);
        float view = (float)h - (float)ziva_bottom_reserved(zv) - (float)zv->m.header_height;
        // A page is the visible height or a tenth of the content, whichever is larger: with 1000
        // visible, 5000 of content moves by 1000 and 30000 by 3000.
        float page = view > zv->content_height * 0.1f ? view : zv->content_height * 0.1f;
        ziva_animate_scroll(zv, left ? zv->scroll_y - page : zv->scroll_y + page, SCROLL_MS);
        return 0;
    }
    if (zv->is_core_updater)
        return apply(nullptr, sel, MENU_ACTION_START);
    return pointer_left_right(zv, ptr, left ? MENU_ACTION_LEFT : MENU_ACTION_RIGHT);
}

int ziva_pointer_up(void *data, unsigned x, unsigned y, unsigned ptr,
                    menu_pointer_gesture_t gesture, menu_entry_callbacks_t *, menu_entry_t *entry,
                    unsigned)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return -1;
    menu_input_t *in = menu_input_get_ptr();
    // Letting go of the scroll bar, or touching the open viewer, uses up the gesture. Both checks
    // precede the switch, so the entry underneath is not activated as well.
    if (zv->scrollbar.dragging)
    {
        in->y_accel = 0.0f;
        zv->scrollbar.dragging = false;
        return 0;
    }
    if (zv->fullscreen_shown)
    {
        in->y_accel = 0.0f;
        ziva_fullscreen_hide(zv, true);
        return 0;
    }
    unsigned w, h;
    screen_size(zv, &w, &h);
    menu_state_t *ms = menu_state_get_ptr();
    const size_t sel = ms->selection_ptr;
    const unsigned header = zv->m.header_height;
    const unsigned right_bar = zv->m.nav_bar_width, bottom_bar = zv->m.nav_bar_height;
    switch (gesture)
    {
        case MENU_GESTURE_TAP:
        case MENU_GESTURE_SHORT_PRESS:
            if (y < header && x < w - right_bar)
            {
                // Pages without header buttons use the whole header as a back button.
                if (!zv->is_playlist && !zv->is_file_list && !zv->is_core_updater)
                    return apply(entry, sel, MENU_ACTION_CANCEL);
                const unsigned icon = zv->m.icon_size;
                if (x > w - right_bar - icon)
                    return menu_search_start() ? 0 : -1;
                const unsigned buttons = zv->is_playlist && zv->primary_thumbnail ? 3 : 2;
                // One more slot than there are buttons to press is kept from acting as back. With
                // w 1000, no side bar and icons of 70 on a playlist with pictures, search is above
                // 930, the view switch above 860, 791 to 860 does nothing, and 790 or less goes
                // back.
                if (x <= w - right_bar - buttons * icon || icon * buttons > w)
                    return apply(entry, sel, MENU_ACTION_CANCEL);
                if (buttons == 3 && x > w - right_bar - 2 * icon)
                    ziva_switch_thumbnail_view(zv);
                return 0;
            }
            if (y < h - bottom_bar - zv->status.height && x < w - right_bar)
            {
                if (ptr >= menu_entries_get_size())
                    return 0;
                if (!(x > zv->landscape_entry_margin &&
                      x < w - zv->landscape_entry_margin - right_bar))
                    return 0;
                // The desktop view's side bar opens the selection's pictures.
                if (zv->view == ZIVA_VIEW_DESKTOP &&
                    x < zv->landscape_entry_margin + zv->thumbnail_width + 2 * zv->m.margin)
                {
                    ziva_fullscreen_open(zv, sel);
                    return 0;
                }
                ziva_node_t *node = ziva_node_at(current_list(), ptr);
                if (!node)
                    return 0;
                const float top = (float)header - zv->scroll_y + node->y;
                // The index comes from the last hover and need not match this point, so the
                // entry's box is checked again before acting.
                if (!((float)x > node->x && (float)x < node->x + node->entry_width &&
                      (float)y >= top && (float)y <= top + node->entry_height))
                    return 0;
                if (gesture == MENU_GESTURE_TAP)
                {
                    // The selection is set before the action, because ziva_entry_action works on
                    // the selected entry and not on the index it is given.
                    ms->selection_ptr = ptr;
                    return apply(nullptr, ptr, MENU_ACTION_SELECT);
                }
                // A short press selects without activating; clearing the speed keeps the list from
                // gliding on.
                ms->selection_ptr = ptr;
                in->y_accel = 0.0f;
                return 0;
            }
            {
                const int cell = ziva_nav_hit(zv, x, y, w, h);
                if (cell < 0)
                    return 0;
                if (cell == 0)
                    return zv->back_tab.on ? apply(entry, sel, MENU_ACTION_CANCEL) : 0;
                if ((unsigned)cell == zv->nav_tab_count + 1)
                {
                    if (!zv->resume_tab.on)
                        return 0;
                    return command_dispatch(COMMAND_MENU_TOGGLE, nullptr) ? 0 : -1;
                }
                // Cells count the back button as 0, so tab indices are one lower.
                return ziva_switch_tab(zv, MENU_ACTION_NONE, cell - 1);
            }
        case MENU_GESTURE_LONG_PRESS:
            // Works on the selected entry only; ziva_pointer_hover has normally selected it
            // earlier in the same press. In a playlist the start action then opens the viewer.
            if (ptr != sel || ptr >= menu_entries_get_size())
                return 0;
            return apply(entry, sel, zv->is_core_updater ? MENU_ACTION_INFO : MENU_ACTION_START);
        case MENU_GESTURE_SWIPE_LEFT:
            return pointer_swipe(zv, y, ptr, true);
        case MENU_GESTURE_SWIPE_RIGHT:
            return pointer_swipe(zv, y, ptr, false);
        default:
            return 0;
    }
}

// Scrolls to the selection held at the time of the call, so it has to be updated beforehand. A
// false flag leaves the list where it is.
void ziva_navigation_set(void *data, bool scroll)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv || !scroll)
        return;
    ziva_animate_scroll(zv,
                        ziva_scroll_target(zv, current_list(), menu_state_get_ptr()->selection_ptr,
                                           zv->last_height),
                        SCROLL_MS);
}

// Returns the list to its start, both the first index and, animated, the scroll position.
void ziva_navigation_clear(void *data, bool)
{
    ziva_handle_t *zv = (ziva_handle_t *)data;
    if (!zv)
        return;
    menu_state_get_ptr()->begin = 0;
    ziva_animate_scroll(zv, 0.0f, SCROLL_FAST_MS);
}

void ziva_navigation_set_last(void *data)
{
    ziva_navigation_set(data, true);
}

void ziva_navigation_alphabet(void *data, size_t *)
{
    ziva_navigation_set(data, true);
}
