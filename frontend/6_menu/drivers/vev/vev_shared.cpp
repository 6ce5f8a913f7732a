// List start-up and the content-actions binding shared by the vev and zuviv drivers.
#include "6_menu/drivers/vev/vev_shared.h"

#include <cstdlib>
#include <cstring>

#include "1_base/messages/messages.h"
#include "1_base/services/host_config.h"
#include "6_menu/lists/menu_list_builder.h"

// Start-up builds the main menu through the list builder, and the content-actions entry gets a
// push function that uses the same builder. A list info is built, then processed, then freed, and
// that order matters because processing needs the built list. vev_bind_init only stores
// vev_push_content_actions in the callback record; it does not run it.
bool vev_lists_init(void *)
{
    file_list *stack = menu_entries_get_menu_stack_ptr();
    file_list *selection = menu_entries_get_selection_buf_ptr();
    if (!stack || !selection)
        return false;
    if (!menu_entries_append(stack, nullptr, "main_menu", MSG_ID_KEY_MAIN_MENU, 0, 0, 0))
        return false;

    menu_list_info_t info;
    std::memset(&info, 0, sizeof(info));
    info.list = selection;
    info.menu_stack = stack;
    info.label = strdup("main_menu");
    info.enum_idx = MSG_ID_KEY_MAIN_MENU;
    // The && keeps the builder from running when strdup failed. The info is freed further down
    // whether or not the build worked.
    bool ok = info.label && menu_list_build(MENU_LIST_MAIN_MENU, &info, host_settings());
    if (ok)
    {
        info.need_push = true;
        ok = menu_list_process(&info);
    }
    menu_list_info_free(&info);
    return ok;
}

int vev_push_content_actions(menu_list_info_t *info)
{
    if (!info || !menu_list_build(MENU_LIST_PLAYLIST_ENTRY_ACTIONS, info, host_settings()))
        return -1;
    menu_list_process(info);
    menu_list_info_free(info);
    return 0;
}

int vev_bind_init(menu_entry_callbacks_t *cbs, const char *, const char *, unsigned, size_t)
{
    if (!cbs)
        return -1;
    if (cbs->label_msg_id == 0)
        return 0;
    if (cbs->label_msg_id == MSG_ID_KEY_CONTENT_ACTIONS)
    {
        cbs->cb_deferred_push = vev_push_content_actions;
        return 0;
    }
    return -1;
}
