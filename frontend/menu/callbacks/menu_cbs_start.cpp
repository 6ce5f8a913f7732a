// Start callbacks: "reset to default" of the entry's value.
#include "menu/callbacks/menu_cbs.h"
#include "menu/settings/setting_entry.h"

int entry_start_default(const char *, const char *, unsigned type, size_t, size_t)
{
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t sel = menu_state_get_ptr()->selection_ptr;
    if (!list || sel >= list->size)
        return 0;
    const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)list->list[sel].actiondata;
    if (!cbs || !cbs->setting)
        return 0;
    int ret = setting_action_dispatch((setting_entry_t *)cbs->setting, type, MENU_ACTION_START);
    return ret == -1 ? 0 : ret;
}

static int entry_start_playlist_manager(const char *path, const char *label, unsigned type, size_t idx,
                                        size_t entry_idx)
{
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, 81);
}

// The entries whose start resets something of their own are bound where that value lives; here
// only the generic forms are bound.
int menu_entry_bind_start_by_label(menu_entry_callbacks_t *cbs)
{
    (void)cbs;
    return -1;
}

int menu_entry_bind_start_by_type(menu_entry_callbacks_t *cbs, unsigned type)
{
    if (!cbs)
        return -1;
    if (type == 38)
    {
        cbs->cb_start = entry_start_playlist_manager;
        return 0;
    }
    return -1;
}
