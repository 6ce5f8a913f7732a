// The list builder: dispatch of a build request by list kind and the post-processing of the
// built list.
#include "6_menu/lists/menu_list_builder.h"

#include <cstdlib>
#include <cstring>

#include "1_base/messages/messages.h"
#include "1_base/services/frontend_state.h"
#include "5_host/cheevos/cheevos.h"
#include "6_menu/lists/menu_lists.h"
#include "6_menu/menu_driver.h"
#include "6_menu/menu_entry_types.h"

namespace
{
// The kinds served by the settings and information builder, which answer how many entries they
// added; an empty result shows a placeholder.
const uint16_t k_settings_kinds[] = {
    1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  22,  25,  57,  58,  84,
    85,  86,  87,  91,  92,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107,
    108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126,
    127, 128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139, 140, 143, 144, 145, 146, 147, 148,
    149, 152, 153, 154, 155, 156, 157, 158, 159, 160, 164, 165, 172, 173, 174, 175, 181, 185};

bool is_settings_kind(unsigned kind)
{
    for (uint16_t k : k_settings_kinds)
        if (k == kind)
            return true;
    return false;
}

// The placeholder of an empty settings-builder list: its label id, or 0 for none.
unsigned placeholder_id(unsigned kind)
{
    switch (kind)
    {
        case 3:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11:
        case 12:
        case 13:
        case 14:
        case 56:
        case 80:
        case 132:
        case 160:
        case 172:
        case 174:
            return MSG_ID_KEY_NO_ENTRIES_TO_DISPLAY;
        case 57:
        case 58:
            return MSG_ID_KEY_NO_PERFORMANCE_COUNTERS;
        case 85:
            return MSG_ID_KEY_MENU_LABEL_NO_PRESETS_FOUND;
        case 138:
            return MSG_ID_KEY_NO_BT_DEVICES_FOUND;
        case 185:
            return MSG_ID_KEY_NO_NETWORKS_FOUND;
        case 175:
            return 0;
        default:
            return MSG_ID_KEY_MENU_LABEL_NO_SETTINGS_FOUND;
    }
}

// Appends the entry of label id id: label key, display text, type.
void append_by_id(file_list *list, unsigned id, unsigned type)
{
    menu_entries_append(list, msg_text_get(id + 2), msg_label_key_get(id), id, type, 0, 0);
}

// The one entry that echoes the request.
void append_echo(menu_list_info_t *info)
{
    menu_entries_append(info->list, info->path, info->label ? info->label : "", info->enum_idx,
                        info->type, (size_t)info->directory_ptr, 0);
}

bool complete(menu_list_info_t *info)
{
    info->need_scroll_indices = true;
    info->need_push = true;
    return true;
}

bool keeps_list(unsigned kind)
{
    return kind == 20 || kind == 21 || kind == 24 || (kind >= 38 && kind <= 41) || kind == 43 ||
           kind == 186 || kind == 180 || kind == 19 || kind == 79 || kind == 142 || kind == 167;
}
} // namespace

bool menu_list_build(unsigned kind, menu_list_info_t *info, settings_t *settings)
{
    if (!info || !info->list)
        return false;
    if (menu_driver_list_push(info, kind))
        return true;
    if (kind < 1 || kind > MENU_LIST_KIND_LAST)
        return true;
    if (!keeps_list(kind))
        menu_entries_request(MENU_ENTRIES_LIST_DEINIT, info->list);

    switch (kind)
    {
        case MENU_LIST_CDROM_INFO_DETAIL:
        case MENU_LIST_LOAD_DISC:
        case MENU_LIST_KIND_142:
        case MENU_LIST_DATABASE_SETTINGS:
            return true;
        case MENU_LIST_CUSTOM_BIND:
            append_echo(info);
            return true;
        case MENU_LIST_INFO_SCREEN:
            append_echo(info);
            menu_help_push_done();
            return true;
        case MENU_LIST_SETTING_PATH_BROWSER:
        case MENU_LIST_KIND_38:
        case MENU_LIST_KIND_39:
        case MENU_LIST_KIND_40:
        case MENU_LIST_KIND_41:
        case MENU_LIST_KIND_43:
        case MENU_LIST_KIND_186:
            if (kind != MENU_LIST_KIND_186)
                info->need_navigation_clear = true;
            menu_driver_list_cache(info);
            append_echo(info);
            info->need_refresh = true;
            return true;
        case MENU_LIST_NETPLAY_DEFERRED:
            info->need_push = true;
            return true;
        case MENU_LIST_DISC_INFORMATION:
        case MENU_LIST_DUMP_DISC:
            append_by_id(info->list, placeholder_id(kind), ENTRY_TYPE_NONE);
            info->need_selection_reset = true;
            return complete(info);
        case MENU_LIST_BLUETOOTH_SETTINGS:
            append_by_id(info->list, placeholder_id(kind), ENTRY_TYPE_NONE);
            return complete(info);
        case MENU_LIST_ACHIEVEMENT:
            cheevos_menu_populate(info->list, menu_entries_append);
            return complete(info);
        case MENU_LIST_KIND_88:
            cheevos_menu_add_hardcore_entries(info->list, menu_entries_append);
            return complete(info);
        case MENU_LIST_QUICK_MENU:
            if (!menu_list_parse_quick_menu(info->list, settings, false))
                append_by_id(info->list, MSG_ID_KEY_NO_ITEMS, ENTRY_TYPE_NO_ITEMS);
            return complete(info);
        default:
            break;
    }

    bool own = false;
    bool built = menu_own_list_build(kind, info, settings, &own);
    if (own)
        return built;

    if (is_settings_kind(kind))
    {
        int count = menu_settings_list_build(kind, info, settings);
        if (count < 0)
            return false;
        if (count == 0)
        {
            if (unsigned id = placeholder_id(kind))
                append_by_id(info->list, id, ENTRY_TYPE_NONE);
        }
        return complete(info);
    }
    // A kind that no builder claims (an unknown number) builds nothing.
    return false;
}

bool menu_list_process(menu_list_info_t *info)
{
    menu_state_t *ms = menu_state_get_ptr();
    if (!info)
        return true;
    if (info->need_navigation_clear)
    {
        bool pending_push = true;
        menu_driver_request(MENU_REQ_NAVIGATION_CLEAR, &pending_push);
    }
    if (info->need_refresh)
    {
        bool nonblocking = false;
        menu_entries_request(MENU_ENTRIES_SET_REFRESH, &nonblocking);
    }
    if (info->need_sort && info->list)
        file_list_sort_on_alt(info->list);
    if (info->need_scroll_indices && info->list)
        menu_entries_request(MENU_ENTRIES_BUILD_SCROLL_INDICES, info->list);
    if (info->need_selection_reset)
        menu_selection_set(0);
    if (info->need_push)
    {
        if (info->push_no_entries_notice && info->list)
            append_by_id(info->list, MSG_ID_KEY_NO_PLAYLIST_ENTRIES_AVAILABLE,
                         ENTRY_TYPE_EMPTY_NOTICE);
        const menu_driver_t *driver = ms->menu_driver_ctx;
        if (driver && driver->populate_entries)
            driver->populate_entries(ms->menu_userdata, info->path, info->label, info->type);
    }
    return true;
}

void menu_list_builder_install(void)
{
    static const menu_list_builder_hooks hooks = {menu_list_build, menu_list_process};
    menu_list_set_builder_hooks(&hooks);
}
