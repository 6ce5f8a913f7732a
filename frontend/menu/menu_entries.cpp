// The least entry callbacks and binders, the built-in lists, one menu frame and one action on an
// entry.
#include <cstdlib>
#include <cstring>

#include "menu/menu_cbs_least.h"
#include "menu/menu_driver.h"
#include "menu/menu_entry_types.h"
#include "menu/settings/setting_entry.h"
#include "quorvane/command.h"
#include "quorvane/core_types.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"


static const menu_driver_t *active_driver(void)
{
    return frontend_state_get_ptr()->menu_driver_ctx;
}

static void *active_userdata(void)
{
    return frontend_state_get_ptr()->menu_userdata;
}

// ---- Entry callbacks ----------------------------------------------------------------------

int menu_cbs_default_cancel(const char *, const char *, unsigned, size_t)
{
    // Back one level; at the first level the menu asks to be closed.
    if (menu_entries_get_stack_size() > 1)
    {
        size_t selection = 0;
        menu_entries_pop_stack(&selection, true);
        menu_state_get_ptr()->selection_ptr = selection;
        return 0;
    }
    return -1;
}

// The setting a callback acts on: the entry's own label names it.
static int setting_action(const char *label, unsigned type, unsigned action)
{
    setting_entry_t *setting = label ? setting_find_by_name(label) : nullptr;
    if (!setting)
        return -1;
    return setting_action_dispatch(setting, type, action);
}

int menu_cbs_default_ok(const char *, const char *label, unsigned type, size_t, size_t)
{
    return setting_action(label, type, MENU_ACTION_OK);
}

int menu_cbs_default_start(const char *, const char *label, unsigned type, size_t, size_t)
{
    return setting_action(label, type, MENU_ACTION_START);
}

int menu_cbs_default_select(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)
{
    // Selecting an entry is the same as OK on it.
    return menu_cbs_default_ok(path, label, type, idx, entry_idx);
}

int menu_cbs_default_info(unsigned, const char *)
{
    return -1;
}

int menu_cbs_mixer_volume_start(const char *, const char *, unsigned, size_t, size_t)
{
    return -1;
}

int menu_cbs_core_option_select(const char *, const char *, unsigned, size_t, size_t)
{
    return -1;
}

int menu_cbs_path_select(const char *, const char *, unsigned, size_t, size_t)
{
    return -1;
}

int menu_cbs_achievement_info(unsigned, const char *)
{
    return -1;
}

static int action_left_setting(unsigned type, const char *label, bool)
{
    return setting_action(label, type, MENU_ACTION_LEFT);
}

static int action_right_setting(unsigned type, const char *label, bool)
{
    return setting_action(label, type, MENU_ACTION_RIGHT);
}

static int action_ok_command(const char *, const char *label, unsigned, size_t, size_t)
{
    if (!label)
        return 0;
    if (std::strcmp(label, "resume_content") == 0)
        command_dispatch(COMMAND_RESUME, nullptr);
    else if (std::strcmp(label, "restart_content") == 0)
    {
        command_dispatch(COMMAND_RESET, nullptr);
        command_dispatch(COMMAND_RESUME, nullptr);
    }
    else if (std::strcmp(label, "close_content") == 0)
        frontend_state_get_ptr()->close_content_pending = true;
    else if (std::strcmp(label, "quit_vantric") == 0)
        command_dispatch(COMMAND_QUIT, nullptr);
    return 0;
}

static int action_ok_quick_menu(const char *path, const char *label, unsigned type, size_t idx, size_t entry_idx)
{
    return entry_ok_push_list(path, nullptr, label, type, idx, entry_idx, ACTION_OK_DL_CONTENT_SETTINGS);
}

int menu_cbs_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label, const char *, unsigned)
{
    if (std::strcmp(label, "quick_menu") == 0)
        cbs->action_ok = action_ok_quick_menu;
    else if (std::strcmp(label, "resume_content") == 0 || std::strcmp(label, "restart_content") == 0 ||
             std::strcmp(label, "close_content") == 0 || std::strcmp(label, "quit_vantric") == 0)
        cbs->action_ok = action_ok_command;
    else
        return -1;
    return 0;
}

int menu_cbs_bind_ok_by_type(menu_entry_callbacks_t *, const char *, const char *, unsigned)
{
    return -1;
}

int menu_cbs_bind_cancel(menu_entry_callbacks_t *, unsigned)
{
    return -1;
}

int menu_cbs_bind_scan(menu_entry_callbacks_t *, unsigned)
{
    return -1;
}

int menu_cbs_bind_start_by_label(menu_entry_callbacks_t *, const char *)
{
    return -1;
}

int menu_cbs_bind_start_by_type(menu_entry_callbacks_t *, unsigned)
{
    return -1;
}

int menu_cbs_bind_left(menu_entry_callbacks_t *cbs, const char *, unsigned, const char *)
{
    if (!cbs->setting)
        return -1;
    cbs->action_left = action_left_setting;
    return 0;
}

int menu_cbs_bind_right(menu_entry_callbacks_t *cbs, const char *, unsigned, const char *)
{
    if (!cbs->setting)
        return -1;
    cbs->action_right = action_right_setting;
    return 0;
}

int menu_cbs_bind_deferred_push(menu_entry_callbacks_t *, const char *, unsigned)
{
    return -1;
}

// The value text of a setting entry; every other entry shows its path as its display label.
static void action_get_value_generic(file_list *list, unsigned *spacing, unsigned, unsigned i, const char *,
                                     char *s, size_t len, const char *path, char *s2, size_t len2)
{
    if (!list || i >= list->size)
        return;
    const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)list->list[i].actiondata;
    if (cbs && cbs->setting)
    {
        if (spacing)
            *spacing = 19;
        if (len)
            setting_get_string((setting_entry_t *)cbs->setting, s, len);
        return;
    }
    if (len2 && path)
    {
        size_t n = std::strlen(path);
        if (n >= len2)
            n = len2 - 1;
        std::memcpy(s2, path, n);
        s2[n] = '\0';
    }
}

int menu_cbs_bind_get_value(menu_entry_callbacks_t *cbs, const char *, unsigned)
{
    cbs->action_get_value = action_get_value_generic;
    return 0;
}

int menu_cbs_bind_title(menu_entry_callbacks_t *, const char *, unsigned)
{
    return -1;
}

int menu_cbs_bind_label(menu_entry_callbacks_t *)
{
    return -1;
}

int menu_cbs_bind_sublabel(menu_entry_callbacks_t *, const char *, const char *, unsigned, size_t)
{
    return -1;
}

// ---- Built-in lists -----------------------------------------------------------------------

// The entries of the lists the menu core knows by their label.
bool menu_list_build_builtin(const char *label, file_list *list)
{
    if (!label || !list)
        return false;
    frontend_state_t *st = frontend_state_get_ptr();
    bool content = st->core_type != CORE_TYPE_DUMMY && st->is_inited;
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, list);
    if (std::strcmp(label, "main_menu") == 0)
    {
        if (content)
            menu_entries_append(list, "Quick Menu", "quick_menu", 0, 0, 0, 0);
        menu_entries_append(list, "Quit", "quit_vantric", 0, 0, 0, 0);
    }
    else if (std::strcmp(label, "quick_menu") == 0)
    {
        if (content)
        {
            menu_entries_append(list, "Resume", "resume_content", 0, 0, 0, 0);
            menu_entries_append(list, "Restart", "restart_content", 0, 0, 0, 0);
            menu_entries_append(list, "Close Content", "close_content", 0, 0, 0, 0);
        }
    }
    else
        return false;
    if (menu_state_get_ptr()->selection_ptr >= list->size)
        menu_state_get_ptr()->selection_ptr = list->size ? list->size - 1 : 0;
    return true;
}

static void menu_list_refresh_current(void)
{
    menu_list_build_builtin(menu_entries_get_label(), menu_entries_get_selection_buf_ptr());
}

bool menu_main_list_push(void)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !menu_entries_append(stack, nullptr, "main_menu", 0, 0, 0, 0))
        return false;
    return menu_list_build_builtin("main_menu", menu_entries_get_selection_buf_ptr());
}

int entry_ok_push_list(const char *, const char *, const char *, unsigned, size_t, size_t, unsigned action)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    file_list *entries = menu_entries_get_selection_buf_ptr();
    if (!stack || !entries)
        return -1;
    if (action == ACTION_OK_DL_CONTENT_SETTINGS)
    {
        // The new level keeps the selection to come back to.
        if (!menu_entries_append(stack, "Quick Menu", "quick_menu", 2344, 0, menu_state_get_ptr()->selection_ptr, 0))
            return -1;
        menu_state_get_ptr()->selection_ptr = 0;
        return menu_list_build_builtin("quick_menu", entries) ? 0 : -1;
    }
    // No other list of the menu is built yet.
    return -1;
}

// ---- One frame ----------------------------------------------------------------------------

int menu_entry_action(menu_entry_t *entry, size_t i, unsigned action)
{
    frontend_state_t *st = frontend_state_get_ptr();
    settings_t *settings = host_settings();
    file_list *list = menu_entries_get_selection_buf_ptr();
    size_t size = list ? list->size : 0;
    menu_entry_callbacks_t *cbs = list && i < size ? (menu_entry_callbacks_t *)list->list[i].actiondata : nullptr;
    bool wrap = settings && settings->bools.menu_navigation_wraparound_enable;
    unsigned accel = menu_state_get_ptr()->scroll.acceleration;
    size_t step = 1 + ((accel > 2 ? accel : 2) - 2) / 4;
    const menu_driver_t *driver = active_driver();
    void *ud = active_userdata();
    size_t &sel = menu_state_get_ptr()->selection_ptr;
    int ret = 0;

    switch (action)
    {
    case MENU_ACTION_UP:
        if (size == 0 || (sel == 0 && !wrap))
            break;
        sel = sel >= step ? sel - step : (wrap ? size - 1 : 0);
        if (driver && driver->navigation_set)
            driver->navigation_set(ud, true);
        if (driver && driver->navigation_decrement)
            driver->navigation_decrement(ud);
        break;
    case MENU_ACTION_DOWN:
        if (size == 0 || (sel >= size - 1 && !wrap))
            break;
        if (sel + step < size)
        {
            sel += step;
            if (driver && driver->navigation_set)
                driver->navigation_set(ud, true);
        }
        else if (wrap)
        {
            sel = 0;
            if (driver && driver->navigation_set)
                driver->navigation_set(ud, true);
            if (driver && driver->navigation_clear)
                driver->navigation_clear(ud, false);
        }
        else
        {
            sel = size - 1;
            if (driver && driver->navigation_set_last)
                driver->navigation_set_last(ud);
        }
        if (driver && driver->navigation_increment)
            driver->navigation_increment(ud);
        break;
    case MENU_ACTION_LEFT:
        if (cbs && cbs->action_left)
            ret = cbs->action_left(entry->type, entry->label, false);
        break;
    case MENU_ACTION_RIGHT:
        if (cbs && cbs->action_right)
            ret = cbs->action_right(entry->type, entry->label, false);
        break;
    case MENU_ACTION_OK:
        if (cbs && cbs->action_ok)
            ret = cbs->action_ok(entry->path, entry->label, entry->type, i, entry->entry_idx);
        break;
    case MENU_ACTION_SCAN:
        if (cbs && cbs->action_scan)
            ret = cbs->action_scan(entry->path, entry->label, entry->type, i);
        break;
    case MENU_ACTION_CANCEL:
        if (cbs && cbs->action_cancel)
            ret = cbs->action_cancel(entry->path, entry->label, entry->type, i);
        else if (!cbs)
            // An empty list still goes back (or asks to close at the first level).
            ret = menu_cbs_default_cancel(entry->path, entry->label, entry->type, i);
        break;
    case MENU_ACTION_INFO:
        if (cbs && cbs->action_info)
            ret = cbs->action_info(entry->type, entry->label);
        break;
    case MENU_ACTION_SELECT:
        if (cbs && cbs->action_select)
            ret = cbs->action_select(entry->path, entry->label, entry->type, i, entry->entry_idx);
        break;
    case MENU_ACTION_START:
        if (cbs && cbs->action_start)
            ret = cbs->action_start(entry->path, entry->label, entry->type, i, entry->entry_idx);
        break;
    default:
        break;
    }

    if (!menu_state_get_ptr()->entries_nonblocking_refresh && menu_state_get_ptr()->entries_need_refresh)
    {
        menu_list_refresh_current();
        menu_state_get_ptr()->entries_need_refresh = false;
    }
    if (st->close_content_pending)
    {
        command_dispatch(COMMAND_CLOSE_CONTENT, nullptr);
        menu_list_flush_stack(driver, ud, menu_state_get_ptr(), menu_state_get_ptr()->menu_list, "main_menu", 0);
        menu_list_refresh_current();
        menu_state_get_ptr()->entries_need_refresh = false;
        menu_state_get_ptr()->prevent_populate = false;
        menu_state_get_ptr()->selection_ptr = 0;
        st->close_content_pending = false;
    }
    return ret;
}

int menu_iterate(settings_t *, menu_handle_t *menu, unsigned action, int64_t)
{
    frontend_state_t *st = frontend_state_get_ptr();
    if (!menu)
        return -1;
    menu->msg[0] = '\0';
    st->menu_binding = false;
    if (action != MENU_ACTION_NONE || menu_entries_request(MENU_ENTRIES_NEEDS_REFRESH, nullptr) ||
        menu_state_get_ptr()->framebuffer_dirty)
        menu->state |= MENU_STATE_RENDER;

    size_t size = menu_entries_get_size();
    size_t i = menu_state_get_ptr()->selection_ptr;
    if (size && i > size - 1)
        i = size - 1;
    menu_entry_t entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.path_enabled = true;
    entry.label_enabled = true;
    menu_entry_get(&entry, 0, i, nullptr, false);

    const menu_driver_t *driver = menu->driver_ctx;
    if (!driver || !driver->entry_action)
        return -1;
    if (driver->entry_action(menu->userdata, &entry, i, action) != 0)
        return -1;
    menu->state |= MENU_STATE_POST_ITERATE | MENU_STATE_BLIT;
    if (menu->state & MENU_STATE_POP_STACK)
    {
        size_t keep = menu_state_get_ptr()->selection_ptr;
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
        menu_state_get_ptr()->selection_ptr = keep;
    }
    return 0;
}
