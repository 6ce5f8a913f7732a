// The core lists: the cores that can open a content file, the installed cores, a core's backups
// and the core-option override actions.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "1_base/messages/messages.h"
#include "1_base/services/core_types.h"
#include "1_base/services/frontend_state.h"
#include "2_catalogues/core_info/core_backup.h"
#include "2_catalogues/core_info/core_info.h"
#include "3_core/core_impl.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"
#include "6_menu/settings/setting_entry.h"

int menu_list_parse_supported_cores(menu_list_info_t *info, const char *content_path,
                                    uint32_t other_id, uint32_t current_id)
{
    file_list *list = info->list;
    core_info_list_t *cores = nullptr;
    const core_info_t *supported = nullptr;
    size_t count = 0;
    if (core_info_get_list(&cores) && cores && content_path)
        core_info_list_get_supported_cores(cores, content_path, &supported, &count);
    const frontend_state_t *st = frontend_state_get_ptr();
    const core_info_t *running = nullptr;
    int n = 0;
    for (size_t i = 0; i < count; i++)
    {
        const core_info_t *c = &supported[i];
        if (!c->path || !c->display_name)
            continue;
        if (std::strcmp(c->path, st->path_core) == 0)
        {
            running = c;
            continue;
        }
        if (menu_entries_append(list, c->path, msg_label_key_get(other_id), other_id,
                                ENTRY_TYPE_CORE, 0, 0))
        {
            file_list_set_alt(list, list->size - 1, c->display_name);
            n++;
        }
    }
    if (n)
        file_list_sort_on_alt(list);
    if (running)
    {
        char alt[256];
        std::snprintf(alt, sizeof(alt), "%s (%s)", "Current Core", running->display_name);
        menu_entries_prepend(list, running->path, msg_label_key_get(current_id), current_id,
                             ENTRY_TYPE_CORE);
        file_list_set_alt(list, 0, alt);
        n++;
    }
    if (!n)
    {
        menu_list_append_fixed(list, "no_cores_available", "No Cores Available", ENTRY_TYPE_NONE);
        n = 1;
    }
    return n;
}

int menu_list_parse_core_manager(menu_list_info_t *info)
{
    core_info_list_t *cores = nullptr;
    if (!core_info_get_list(&cores) || !cores)
        return 0;
    std::vector<const core_info_t *> order;
    for (size_t i = 0; i < cores->count; i++)
        if (cores->list[i].path)
            order.push_back(&cores->list[i]);
    std::stable_sort(order.begin(), order.end(),
                     [](const core_info_t *a, const core_info_t *b)
                     { return strcasecmp(a->path, b->path) < 0; });
    int n = 0;
    for (const core_info_t *c : order)
    {
        if (c->display_name && !menu_search_terms_match(c->display_name))
            continue;
        if (!menu_entries_append(info->list, c->path, "", 708, ENTRY_TYPE_CORE_MANAGER_ENTRY, 0, 0))
            continue;
        if (c->display_name)
            file_list_set_alt(info->list, info->list->size - 1, c->display_name);
        n++;
    }
    return n;
}

int menu_list_parse_core_backups(menu_list_info_t *info, bool restore)
{
    setting_entry_t *assets = setting_find_by_name("core_assets_directory");
    setting_entry_t *sep = setting_find_by_name("menu_timedate_date_separator");
    unsigned separator = sep && sep->type == SETTING_TYPE_UINT && sep->value.unsigned_integer
                             ? *sep->value.unsigned_integer
                             : 0;
    const char *format = separator == 1   ? "%04u/%02u/%02u %02u:%02u:%02u"
                         : separator == 2 ? "%04u.%02u.%02u %02u:%02u:%02u"
                                          : "%04u-%02u-%02u %02u:%02u:%02u";
    core_backup_list_t *backups =
        info->path ? core_backup_list_init(
                         info->path, assets && assets->value.string ? assets->value.string : "")
                   : nullptr;
    int n = 0;
    for (size_t i = 0; backups && i < backups->size; i++)
    {
        const core_backup_list_entry_t &b = backups->entries[i];
        if (!b.backup_path || !*b.backup_path)
            continue;
        char text[128];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        int w = std::snprintf(text, sizeof(text), format, b.date.year, b.date.month, b.date.day,
                              b.date.hour, b.date.minute, b.date.second);
#pragma GCC diagnostic pop
        if (b.backup_mode == CORE_BACKUP_MODE_AUTO && w > 0 && (size_t)w < sizeof(text))
            std::snprintf(text + w, sizeof(text) - (size_t)w, " %s", "[Auto]");
        if (!menu_entries_append(
                info->list, text, b.backup_path, restore ? 3636 : 3637,
                restore ? ENTRY_TYPE_CORE_RESTORE_BACKUP : ENTRY_TYPE_CORE_DELETE_BACKUP, 0, 0))
            continue;
        char crc[16];
        std::snprintf(crc, sizeof(crc), "%08x", (unsigned)b.crc);
        file_list_set_alt(info->list, info->list->size - 1, crc);
        n++;
    }
    if (backups)
        core_backup_list_free(backups);
    if (!n)
    {
        menu_list_append_fixed(info->list, "no_core_backups_available", "No Core Backups Available",
                               ENTRY_TYPE_NONE);
        return 1;
    }
    return n;
}

int menu_list_parse_core_option_override(menu_list_info_t *info)
{
    core_host_state_t *chs = core_host_state_get_ptr();
    const frontend_state_t *st = frontend_state_get_ptr();
    file_list *list = info->list;
    if (st->core_type == CORE_TYPE_DUMMY || !chs->core_options)
    {
        menu_list_append_fixed(list, "menu_label_no_settings_found", "No Settings Found",
                               ENTRY_TYPE_NONE);
        return 1;
    }
    int n = 0;
    auto add = [&](const char *key, const char *text, unsigned type)
    {
        if (menu_list_append_fixed(list, key, text, type))
            n++;
    };
    if (st->is_inited)
    {
        add("core_option_override_info", "Active Options File:", ENTRY_TYPE_INFO_LINE);
        if (chs->game_options_active)
        {
            add("game_specific_core_options_remove", "Delete Game Options",
                ENTRY_TYPE_GAME_CORE_OPTIONS_REMOVE);
            if (chs->folder_options_active)
                add("folder_specific_core_options_remove", "Delete Content Directory Options",
                    ENTRY_TYPE_FOLDER_CORE_OPTIONS_REMOVE);
        }
        else
        {
            add("game_specific_core_options_create", "Save Game Options",
                ENTRY_TYPE_GAME_CORE_OPTIONS_CREATE);
            if (chs->folder_options_active)
                add("folder_specific_core_options_remove", "Delete Content Directory Options",
                    ENTRY_TYPE_FOLDER_CORE_OPTIONS_REMOVE);
            else
                add("folder_specific_core_options_create", "Save Content Directory Options",
                    ENTRY_TYPE_FOLDER_CORE_OPTIONS_CREATE);
        }
    }
    add("core_options_reset", "Reset Options", ENTRY_TYPE_CORE_OPTIONS_RESET);
    return n;
}
