// The OK actions of the families not built yet: the content commands.
#include <cstdlib>
#include <cstring>

#include "menu/menu_cbs_least.h"
#include "menu/menu_driver.h"
#include "quorvane/command.h"
#include "quorvane/frontend_state.h"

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
    else if (std::strcmp(label, "close_content") == 0 || std::strcmp(label, "unload_core") == 0)
        frontend_state_get_ptr()->close_content_pending = true;
    else if (std::strcmp(label, "quit_vantric") == 0 || std::strcmp(label, "quit_quorvane") == 0)
        command_dispatch(COMMAND_QUIT, nullptr);
    return 0;
}

int menu_cbs_bind_ok_by_label(menu_entry_callbacks_t *cbs, const char *label, const char *, unsigned)
{
    if (std::strcmp(label, "resume_content") == 0 || std::strcmp(label, "restart_content") == 0 ||
             std::strcmp(label, "close_content") == 0 || std::strcmp(label, "unload_core") == 0 ||
             std::strcmp(label, "quit_vantric") == 0 ||
             std::strcmp(label, "quit_quorvane") == 0)
        cbs->cb_ok = action_ok_command;
    else
        return -1;
    return 0;
}
