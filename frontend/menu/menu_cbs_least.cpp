// The entry callbacks of the families not built yet: OK for the content commands, scan, left
// and right on a setting, a setting's own value text, and binders for titles, rich labels and
// sublabels that bind nothing.
#include <cstdlib>
#include <cstring>

#include "menu/menu_cbs_least.h"
#include "menu/menu_driver.h"
#include "menu/menu_entry_types.h"
#include "menu/settings/setting_entry.h"
#include "messages/messages.h"
#include "quorvane/command.h"
#include "quorvane/frontend_state.h"
#include "quorvane/host_config.h"

// ---- Entry callbacks ----------------------------------------------------------------------

// The setting a callback acts on: the entry's own label names it.
static int setting_action(const char *label, unsigned type, unsigned action)
{
    setting_entry_t *setting = label ? setting_find_by_name(label) : nullptr;
    if (!setting)
        return -1;
    return setting_action_dispatch(setting, type, action);
}

static int action_left_setting(unsigned type, const char *label, bool, size_t)
{
    return setting_action(label, type, MENU_ACTION_LEFT);
}

static int action_right_setting(unsigned type, const char *label, bool, size_t)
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

int menu_cbs_bind_scan(menu_entry_callbacks_t *, unsigned)
{
    return -1;
}

int menu_cbs_bind_left(menu_entry_callbacks_t *cbs, const char *, unsigned, const char *)
{
    if (!cbs->setting)
        return -1;
    cbs->cb_left = action_left_setting;
    return 0;
}

int menu_cbs_bind_right(menu_entry_callbacks_t *cbs, const char *, unsigned, const char *)
{
    if (!cbs->setting)
        return -1;
    cbs->cb_right = action_right_setting;
    return 0;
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
    cbs->cb_value_text = action_get_value_generic;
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

