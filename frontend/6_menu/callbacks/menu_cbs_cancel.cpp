// Cancel callbacks: back one level, after first taking back the last search term.
#include <cstring>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "2_catalogues/content_aids/cheat_manager.h"
#include "4_platform/audio/audio_mixer.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

// Goes back one step by reading the callbacks record of the level on top of the menu stack. While
// that record holds search terms and the list supports search, a cancel drops one term and has the
// list rebuilt in place. Otherwise the level is popped, and the pop can hand back a new selection.
// The binder gives some entries a variant: one flushes the stack to a named list, another stores
// the cheat being edited before the normal cancel runs.
static void play_cancel_sound(void)
{
    settings_t *s = host_settings();
    if (s && s->bools.audio_enable_menu && s->bools.audio_enable_menu_cancel)
        audio_mixer_play_stream(17, 2);
}

// Gives the record, label and type of the top level. The label is the stack item's own pointer,
// not a copy, so it must be used before the level is popped. With no stack or an empty one the
// record and label are null and the type is 107.
static menu_entry_callbacks_t *top_record(const char **label, unsigned *type)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !stack->size)
    {
        *label = nullptr;
        *type = 107;
        return nullptr;
    }
    const file_list_item &top = stack->list[stack->size - 1];
    *label = top.label;
    *type = top.type;
    return (menu_entry_callbacks_t *)top.actiondata;
}

// Takes back the last search term and rebuilds the list without repopulating the driver's view.
static void drop_search_term(menu_entry_callbacks_t *top)
{
    // Lowering the count first makes it the index of the term to remove: with 3 terms it becomes 2
    // and search_terms[2] is emptied. Callers check that the count is above zero, since the index
    // would otherwise fall outside the array.
    top->search_term_count--;
    top->search_terms[top->search_term_count][0] = '\0';
    menu_selection_set(0);
    menu_driver_navigation_set(false);
    bool nonblocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    menu_driver_request(MENU_REQ_SET_PREVENT_POPULATE, nullptr);
}

int entry_cancel_default(const char *, const char *, unsigned, size_t)
{
    menu_state_t *ms = menu_state_get_ptr();
    play_cancel_sound();
    const char *menu_label = nullptr;
    unsigned type = 0;
    menu_entry_callbacks_t *top = top_record(&menu_label, &type);
    // Each cancel takes back one term: after two searches the first two cancels widen the list
    // again and the third leaves it.
    if (top && top->search_term_count > 0 && menu_list_supports_search(menu_label, type))
    {
        drop_search_term(top);
        return 0;
    }
    // The label belongs to the level about to be popped, so it is compared before the pop.
    if (menu_label && (std::strcmp(menu_label, "playlists_tab") == 0 ||
                       std::strcmp(menu_label, "menu_wallpaper") == 0))
        file_browser_mode_set(0);
    // At the first level nothing is popped and the menu asks to be closed, as the run loop expects.
    bool first_level = menu_entries_get_stack_size() <= 1;
    if (!first_level)
    {
        if (ms->menu_driver_ctx && ms->menu_driver_ctx->list_cache)
            ms->menu_driver_ctx->list_cache(ms->menu_userdata, 0, 0);
        // The pop gets the address of a local copy and may change it. The result becomes the
        // menu's selection only after the refresh was requested.
        size_t selection = ms->selection_ptr;
        menu_entries_pop_stack(&selection, false);
        bool nonblocking = false;
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
        ms->selection_ptr = selection;
    }
    menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_PATH, nullptr);
    menu_driver_request(MENU_REQ_UPDATE_SAVESTATE_THUMBNAIL_IMAGE, nullptr);
    return first_level ? -1 : 0;
}

// Leaving a download list goes back to the list it was opened from.
static int entry_cancel_download_list(const char *, const char *, unsigned, size_t)
{
    menu_state_t *ms = menu_state_get_ptr();
    const char *menu_label = nullptr;
    unsigned type = 0;
    menu_entry_callbacks_t *top = top_record(&menu_label, &type);
    const char *ml = menu_label ? menu_label : "";
    const char *target = "add_content";
    if (std::strcmp(ml, "core_updater") == 0)
    {
        // Only the core updater list takes back a search term first; the other download lists are
        // left at once.
        if (top && top->search_term_count > 0)
        {
            drop_search_term(top);
            return 0;
        }
        target = "online_updater";
    }
    else if (std::strcmp(ml, "deferred_core_content_dirs_list") == 0 ||
             std::strcmp(ml, "download_core_content_dirs") == 0 ||
             std::strcmp(ml, "deferred_core_content_list") == 0)
        target = "online_updater";
    menu_list_flush_stack(ms->menu_driver_ctx, ms->menu_userdata, menu_state_get_ptr(),
                          ms->menu_list, target, 0);
    return 0;
}

// Leaving the cheat-details list keeps the edits: the working copy goes back into its cheat.
static int entry_cancel_cheat_details(const char *path, const char *label, unsigned type,
                                      size_t idx)
{
    // The copy comes before the default cancel, which may pop the level whose edits are being
    // kept.
    if (const cheat_manager_t *cm = cheat_manager_get())
        cheat_manager_copy_from_working(cm->working_cheat.idx);
    return entry_cancel_default(path, label, type, idx);
}

int menu_entry_bind_cancel(menu_entry_callbacks_t *cbs, unsigned type)
{
    if (!cbs)
        return -1;
    if (type == ENTRY_TYPE_CORE_UPDATER_ENTRY || type == ENTRY_TYPE_CORE_CONTENT_DIR_ENTRY ||
        type == ENTRY_TYPE_CORE_CONTENT_ENTRY)
    {
        cbs->cb_cancel = entry_cancel_download_list;
        return 0;
    }
    // The cheat-detail entries: every third id from "cheat_idx" to "cheat_delete".
    uint32_t id = cbs->label_msg_id;
    // The offsets 0, 3, 6 and so on up to 72 match, 25 ids in all; offset 4 leaves a remainder of
    // 1 and is skipped. The lower bound is tested first because the unsigned subtraction would
    // wrap for a smaller id.
    if (id >= MSG_ID_KEY_CHEAT_IDX && id <= MSG_ID_KEY_CHEAT_IDX + 72 &&
        (id - MSG_ID_KEY_CHEAT_IDX) % 3 == 0)
        cbs->cb_cancel = entry_cancel_cheat_details;
    return -1;
}
