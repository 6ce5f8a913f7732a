// The quick menu as the menu builds it until its own list builder exists, and the first push of
// the main menu.
#include <cstdlib>
#include <cstring>

#include "menu/menu_cbs_least.h"
#include "menu/menu_driver.h"
#include "menu/menu_entry_types.h"
#include "messages/messages.h"
#include "menu/settings/setting_entry.h"
#include "quorvane/command.h"
#include "quorvane/core_types.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"


// ---- Built-in lists -----------------------------------------------------------------------

// The entries of the lists the menu core knows by their label.
bool menu_list_build_builtin(const char *label, file_list *list)
{
    if (!label || !list)
        return false;
    frontend_state_t *st = frontend_state_get_ptr();
    bool content = st->core_type != CORE_TYPE_DUMMY && st->is_inited;
    menu_entries_request(MENU_ENTRIES_LIST_DEINIT, list);
    if (std::strcmp(label, "quick_menu") == 0)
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

bool menu_main_list_push(void)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    if (!stack || !menu_entries_append(stack, nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0))
        return false;
    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    info.label = strdup("main_menu");
    info.enum_idx = MSG_ID_KEY_MAIN_MENU;
    info.list = menu_entries_get_selection_buf_ptr();
    info.menu_stack = stack;
    bool ok = info.list && menu_list_build(MENU_LIST_MAIN_MENU, &info, host_settings());
    if (ok)
        menu_list_process(&info);
    menu_list_info_free(&info);
    return ok;
}

