// Select callbacks: the secondary confirm, which performs the entry's OK, right or start.
#include "1_base/services/frontend_state.h"
#include "6_menu/callbacks/menu_cbs.h"
#include "6_menu/menu_driver.h"
#include "6_menu/settings/setting_entry.h"
#include <queues/task_queue.h>

// Maps a secondary confirm onto an action the entry already supports. Both callbacks look the
// entry up by idx in the selection list and read the callbacks attached to it, returning -1 if the
// row or its callbacks are missing. The default one picks an action, from the setting's type first
// and otherwise from the first callback present, and passes it to the menu driver's entry_action.
// The core option variant skips the driver and calls the bound OK callback itself.
int entry_select_default(const char *, const char *, unsigned, size_t idx, size_t)
{
    menu_state_t *ms = menu_state_get_ptr();
    file_list *list = menu_entries_get_selection_buf_ptr();
    if (!list || idx >= list->size)
        return -1;
    const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)list->list[idx].actiondata;
    if (!cbs)
        return -1;
    const setting_entry_t *s = (const setting_entry_t *)cbs->setting;
    unsigned action = MENU_ACTION_NONE;
    unsigned t = s ? s->type : 0;
    if (s && t >= SETTING_TYPE_ACTION && t <= SETTING_TYPE_BIND)
    {
        // These kinds are confirmed even without an OK callback. Other settings in the range, when
        // they have none, step to the next value with the right action instead.
        bool ok_always = t == SETTING_TYPE_ACTION || t == SETTING_TYPE_PATH ||
                         t == SETTING_TYPE_DIR || t == SETTING_TYPE_STRING ||
                         t == SETTING_TYPE_HEX || t == SETTING_TYPE_BIND;
        action = ok_always || cbs->cb_ok ? MENU_ACTION_OK : MENU_ACTION_RIGHT;
    }
    else if (cbs->cb_ok)
        action = MENU_ACTION_OK;
    else if (cbs->cb_right)
        action = MENU_ACTION_RIGHT;
    else if (cbs->cb_start)
        action = MENU_ACTION_START;
    else
    {
        // Nothing to perform counts as success, but the task queue is still serviced, as on the
        // normal path.
        task_queue_check();
        return 0;
    }
    menu_entry_t entry{};
    // Requests the path and label before the entry is filled in.
    entry.path_enabled = true;
    entry.label_enabled = true;
    menu_entry_get(&entry, 0, idx, nullptr, false);
    int ret = -1;
    if (ms->menu_driver_ctx && ms->menu_driver_ctx->entry_action)
        ret = ms->menu_driver_ctx->entry_action(ms->menu_userdata, &entry, idx, action);
    task_queue_check();
    return ret;
}

int entry_select_core_option(const char *path, const char *label, unsigned type, size_t idx, size_t)
{
    // The core option's own OK callback, as bound on the entry.
    file_list *list = menu_entries_get_selection_buf_ptr();
    const menu_entry_callbacks_t *cbs =
        list && idx < list->size ? (const menu_entry_callbacks_t *)list->list[idx].actiondata
                                 : nullptr;
    if (!cbs || !cbs->cb_ok)
        return -1;
    return cbs->cb_ok(path, label, type, idx, 0);
}
