// The first push of the main menu.
#include <cstdlib>
#include <cstring>

#include "1_base/messages/messages.h"
#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "1_base/services/host_config.h"
#include "5_host/commands/command.h"
#include "6_menu/lists/menu_list_builder.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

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
