// The menu stack, its entries and their callbacks, the built-in lists, one menu frame and one
// action on an entry.
#include <cstdlib>
#include <cstring>

#include "menu/menu_driver.h"
#include "quorvane/command.h"
#include "quorvane/core_types.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"

static menu_state_t g_menu_state;

menu_state_t *menu_state_get_ptr(void)
{
    return &g_menu_state;
}

static const menu_driver_t *active_driver(void)
{
    return frontend_state_get_ptr()->menu_driver_ctx;
}

static void *active_userdata(void)
{
    return frontend_state_get_ptr()->menu_userdata;
}

static void copy_text(char *dst, size_t size, const char *src)
{
    if (!size)
        return;
    size_t n = src ? std::strlen(src) : 0;
    if (n >= size)
        n = size - 1;
    if (n)
        std::memcpy(dst, src, n);
    dst[n] = '\0';
}

// ---- Menu stack ---------------------------------------------------------------------------

static void menu_list_free_list(const menu_driver_t *driver, file_list *list)
{
    if (!list)
        return;
    for (size_t i = 0; i < list->size; i++)
    {
        if (driver && driver->list_free)
            driver->list_free(list, i, list->size);
        std::free(list->list[i].userdata);
        std::free(list->list[i].actiondata);
        list->list[i].userdata = nullptr;
        list->list[i].actiondata = nullptr;
    }
    file_list_deinit(list);
    std::free(list);
}

void menu_list_free(const menu_driver_t *driver, menu_list_t *list)
{
    if (!list)
        return;
    for (size_t i = 0; list->menu_stack && i < list->menu_stack_size; i++)
        menu_list_free_list(driver, list->menu_stack[i]);
    for (size_t i = 0; list->selection_buf && i < list->selection_buf_size; i++)
        menu_list_free_list(driver, list->selection_buf[i]);
    std::free(list->menu_stack);
    std::free(list->selection_buf);
    std::free(list);
}

menu_list_t *menu_list_new(const menu_driver_t *driver)
{
    menu_list_t *list = (menu_list_t *)std::calloc(1, sizeof(*list));
    if (!list)
        return nullptr;
    list->menu_stack = (file_list **)std::calloc(1, sizeof(file_list *));
    list->selection_buf = (file_list **)std::calloc(1, sizeof(file_list *));
    if (list->menu_stack)
        list->menu_stack_size = 1;
    if (list->selection_buf)
        list->selection_buf_size = 1;
    if (list->menu_stack)
        list->menu_stack[0] = (file_list *)std::calloc(1, sizeof(file_list));
    if (list->selection_buf)
        list->selection_buf[0] = (file_list *)std::calloc(1, sizeof(file_list));
    if (!list->menu_stack || !list->selection_buf || !list->menu_stack[0] || !list->selection_buf[0])
    {
        menu_list_free(driver, list);
        return nullptr;
    }
    return list;
}

file_list *menu_entries_get_menu_stack_ptr(void)
{
    menu_list_t *l = g_menu_state.menu_list;
    return l ? l->menu_stack[0] : nullptr;
}

file_list *menu_entries_get_selection_buf_ptr(void)
{
    menu_list_t *l = g_menu_state.menu_list;
    return l ? l->selection_buf[0] : nullptr;
}

size_t menu_entries_get_stack_size(void)
{
    file_list *s = menu_entries_get_menu_stack_ptr();
    return s ? s->size : 0;
}

size_t menu_entries_get_size(void)
{
    file_list *s = menu_entries_get_selection_buf_ptr();
    return s ? s->size : 0;
}

const char *menu_entries_get_label(void)
{
    file_list *s = menu_entries_get_menu_stack_ptr();
    if (!s || !s->size)
        return nullptr;
    return s->list[s->size - 1].label;
}

// ---- Entry callbacks ----------------------------------------------------------------------

static int action_cancel_default(const char *, const char *, unsigned, size_t)
{
    // Back one level; at the first level the menu asks to be closed.
    if (menu_entries_get_stack_size() > 1)
    {
        size_t selection = 0;
        menu_entries_pop_stack(&selection, true);
        g_menu_state.selection_ptr = selection;
        return 0;
    }
    return -1;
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

static void menu_entry_bind_callbacks(menu_entry_callbacks_t *cbs, const char *path, const char *label,
                                      unsigned type, size_t idx)
{
    if (!label)
        return;
    cbs->action_cancel = action_cancel_default;
    if (std::strcmp(label, "quick_menu") == 0)
        cbs->action_ok = action_ok_quick_menu;
    else if (std::strcmp(label, "resume_content") == 0 || std::strcmp(label, "restart_content") == 0 ||
             std::strcmp(label, "close_content") == 0 || std::strcmp(label, "quit_vantric") == 0)
        cbs->action_ok = action_ok_command;
    const menu_driver_t *driver = active_driver();
    if (driver && driver->bind_init)
        driver->bind_init(cbs, path, label, type, idx);
}

bool menu_entries_append(file_list *list, const char *path, const char *label, unsigned enum_idx, unsigned type,
                         size_t directory_ptr, size_t entry_idx)
{
    if (!list || !label)
        return false;
    if (!file_list_append(list, path, label, type, directory_ptr, entry_idx))
        return false;
    size_t idx = list->size - 1;
    const menu_driver_t *driver = active_driver();
    if (driver && driver->list_insert)
    {
        const char *menu_label = menu_entries_get_label();
        driver->list_insert(active_userdata(), list, path, menu_label && *menu_label ? menu_label : nullptr, label,
                            idx, type);
    }
    file_list_item *item = &list->list[idx];
    std::free(item->actiondata);
    item->actiondata = nullptr;
    menu_entry_callbacks_t *cbs = (menu_entry_callbacks_t *)std::calloc(1, sizeof(*cbs));
    if (!cbs)
        return false;
    cbs->enum_idx = enum_idx;
    item->actiondata = cbs;
    menu_entry_bind_callbacks(cbs, path, label, type, idx);
    return true;
}

bool menu_list_pop_stack(const menu_driver_t *driver, void *userdata, menu_list_t *list, size_t level,
                         size_t *selection)
{
    if (!list || level >= list->menu_stack_size || !list->menu_stack[level])
        return false;
    file_list *stack = list->menu_stack[level];
    if (stack->size)
    {
        size_t last = stack->size - 1;
        if (driver && driver->list_free)
            driver->list_free(stack, last, last);
        std::free(stack->list[last].userdata);
        std::free(stack->list[last].actiondata);
        stack->list[last].userdata = nullptr;
        stack->list[last].actiondata = nullptr;
        file_list_pop(stack, selection);
        if (driver && driver->list_set_selection)
            driver->list_set_selection(userdata, stack);
    }
    return true;
}

void menu_list_flush_stack(const menu_driver_t *driver, void *userdata, menu_state_t *state, menu_list_t *list,
                           const char *label, unsigned type)
{
    bool blocking = false;
    menu_entries_request(MENU_ENTRIES_SET_REFRESH, &blocking);
    if (!list || !list->menu_stack || !list->menu_stack[0])
        return;
    file_list *stack = list->menu_stack[0];
    auto matches = [&]() {
        if (!stack->size)
            return true;
        const file_list_item &top = stack->list[stack->size - 1];
        if (label)
            return top.label && std::strcmp(top.label, label) == 0;
        return top.type == type;
    };
    while (!matches() && stack->size > 1)
    {
        size_t selection = state->selection_ptr;
        if (driver && driver->list_cache)
            driver->list_cache(userdata, 0, 0);
        menu_list_pop_stack(driver, userdata, list, 0, &selection);
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &blocking);
        state->selection_ptr = selection;
    }
}

void menu_entries_pop_stack(size_t *selection, bool animate)
{
    menu_list_t *list = g_menu_state.menu_list;
    if (!list || menu_entries_get_stack_size() <= 1)
        return;
    const menu_driver_t *driver = active_driver();
    bool blocking = false;
    if (animate && driver && driver->list_cache)
        driver->list_cache(active_userdata(), 0, 0);
    menu_list_pop_stack(driver, active_userdata(), list, 0, selection);
    if (animate)
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &blocking);
}

void menu_entry_get(menu_entry_t *entry, size_t i, file_list *list)
{
    if (!list)
        list = menu_entries_get_selection_buf_ptr();
    if (!list || i >= list->size)
        return;
    const file_list_item &item = list->list[i];
    entry->entry_idx = item.entry_idx;
    entry->idx = (unsigned)i;
    entry->type = item.type;
    if (entry->label_enabled)
        copy_text(entry->label, sizeof(entry->label), item.label);
    const menu_entry_callbacks_t *cbs = (const menu_entry_callbacks_t *)item.actiondata;
    if (cbs)
        entry->enum_idx = cbs->enum_idx;
    if (entry->path_enabled && item.path && *item.path)
        copy_text(entry->path, sizeof(entry->path), item.path);
}

// ---- Requests -----------------------------------------------------------------------------

bool menu_entries_request(unsigned request, void *data)
{
    switch (request)
    {
    case MENU_ENTRIES_GET_SETTINGS_LIST:
        if (!data)
            return false;
        *(setting_entry_t **)data = g_menu_state.settings_list;
        return true;
    case MENU_ENTRIES_SET_REFRESH:
    case MENU_ENTRIES_UNSET_REFRESH:
    {
        bool nonblocking = data && *(const bool *)data;
        bool value = request == MENU_ENTRIES_SET_REFRESH;
        if (nonblocking)
            g_menu_state.entries_nonblocking_refresh = value;
        else
            g_menu_state.entries_need_refresh = value;
        return true;
    }
    case MENU_ENTRIES_NEEDS_REFRESH:
        return g_menu_state.entries_need_refresh && !g_menu_state.entries_nonblocking_refresh;
    case MENU_ENTRIES_SET_START:
        if (!data)
            return false;
        g_menu_state.begin = (size_t) * (const uint64_t *)data;
        return true;
    case MENU_ENTRIES_GET_START:
        if (!data)
            return false;
        *(uint64_t *)data = g_menu_state.begin;
        return true;
    case MENU_ENTRIES_LIST_DEINIT:
    {
        file_list *list = (file_list *)data;
        if (!list)
            return false;
        const menu_driver_t *driver = active_driver();
        if (driver && driver->list_clear)
            driver->list_clear(list);
        for (size_t i = 0; i < list->size; i++)
        {
            std::free(list->list[i].actiondata);
            list->list[i].actiondata = nullptr;
        }
        file_list_clear(list);
        return true;
    }
    case MENU_ENTRIES_STACK_IS_DEEP:
        return menu_entries_get_stack_size() > 1;
    default:
        break;
    }
    return true;
}

// ---- Built-in lists -----------------------------------------------------------------------

// The entries of the lists the menu core knows by their label.
static bool menu_list_build_builtin(const char *label, file_list *list)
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
    if (g_menu_state.selection_ptr >= list->size)
        g_menu_state.selection_ptr = list->size ? list->size - 1 : 0;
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
        // The selection to come back to is kept in the level below.
        if (stack->size)
            stack->list[stack->size - 1].directory_ptr = g_menu_state.selection_ptr;
        if (!menu_entries_append(stack, "Quick Menu", "quick_menu", 2344, 0, 0, 0))
            return -1;
        g_menu_state.selection_ptr = 0;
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
    unsigned accel = g_menu_state.scroll_acceleration;
    size_t step = 1 + ((accel > 2 ? accel : 2) - 2) / 4;
    const menu_driver_t *driver = active_driver();
    void *ud = active_userdata();
    size_t &sel = g_menu_state.selection_ptr;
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
            ret = action_cancel_default(entry->path, entry->label, entry->type, i);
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

    if (!g_menu_state.entries_nonblocking_refresh && g_menu_state.entries_need_refresh)
    {
        menu_list_refresh_current();
        g_menu_state.entries_need_refresh = false;
    }
    if (st->close_content_pending)
    {
        command_dispatch(COMMAND_CLOSE_CONTENT, nullptr);
        menu_list_flush_stack(driver, ud, &g_menu_state, g_menu_state.menu_list, "main_menu", 0);
        menu_list_refresh_current();
        g_menu_state.entries_need_refresh = false;
        g_menu_state.prevent_populate = false;
        g_menu_state.selection_ptr = 0;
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
        g_menu_state.framebuffer_dirty)
        menu->state |= MENU_STATE_RENDER;

    size_t size = menu_entries_get_size();
    size_t i = g_menu_state.selection_ptr;
    if (size && i > size - 1)
        i = size - 1;
    menu_entry_t entry;
    std::memset(&entry, 0, sizeof(entry));
    entry.path_enabled = true;
    entry.label_enabled = true;
    menu_entry_get(&entry, i, nullptr);

    const menu_driver_t *driver = menu->driver_ctx;
    if (!driver || !driver->entry_action)
        return -1;
    if (driver->entry_action(menu->userdata, &entry, i, action) != 0)
        return -1;
    menu->state |= MENU_STATE_POST_ITERATE | MENU_STATE_BLIT;
    if (menu->state & MENU_STATE_POP_STACK)
    {
        size_t keep = g_menu_state.selection_ptr;
        size_t selection = 0;
        menu_entries_pop_stack(&selection, false);
        g_menu_state.selection_ptr = keep;
    }
    return 0;
}
